/*
 * Builds the Format Finder window and passes its events to the logic object it inherits. A double
 * click looks up the sample in the logic and copies the logic's box into the line edit; OK copies
 * the other way before the logic settles the result. While the window is open the line edit holds
 * the current text, and the logic's box catches up on OK.
 */
#include "layout/fmt_finder_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::layout {

FmtFinderDialog::FmtFinderDialog(ErrorHandler& handler, AppState& app, QWidget* parent)
    : QDialog(parent), FmtFinderForm(handler, app) {
    setObjectName(QStringLiteral("FmtFinder"));
    setWindowTitle(QStringLiteral("Format Finder"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sample Formats:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("FormatList"));
    // List rows must stay in sample order, because the double click handler passes the row number
    // to chooseSample() as the sample index.
    list_->addItems(logic().sampleTexts());
    layout->addWidget(list_);
    layout->addWidget(new QLabel(QStringLiteral("Double Click a format or type your own:"), this));
    result_ = new QLineEdit(this);
    result_->setObjectName(QStringLiteral("FormatResult"));
    layout->addWidget(result_);
    auto* buttons = new QHBoxLayout();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (logic().chooseSample(list_->row(item))) {
            result_->setText(logic().resultBox());
            ok_->setFocus();
        }
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // The user may have typed since the last double click, so the text is copied before ok()
        // reads the box.
        logic().setResultBox(result_->text());
        logic().ok();
        QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// QDialog also sends Escape and the title bar's close button here, so each of these records a
// cancel.
void FmtFinderDialog::reject() {
    logic().cancel();
    result_->clear();
    QDialog::reject();
}

int FmtFinderDialog::exec() { return QDialog::exec(); }

}  // namespace vl::layout
