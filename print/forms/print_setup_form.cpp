/*
 * Builds the print setup dialog and moves its values between the widgets and a PrintSetupLogic.
 * Each exec() first copies the logic's fields into the widgets; OK copies them back and lets the
 * logic decide whether the dialog may close. Values travel as plain text in both directions, so
 * judging the numbers is left to the logic.
 */
#include "print/forms/print_setup_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::print {

PrintSetupForm::PrintSetupForm(PrintSetupLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("PrintSetup"));
    setWindowTitle(QStringLiteral("Print Setup"));
    setModal(true);

    fontList_ = new QListWidget(this);
    fontList_->setObjectName(QStringLiteral("FontList"));
    auto* grid = new QGridLayout;
    // Adds one grid row of label, edit box and unit. The object name given here is the key by
    // which box() finds the edit later, so the two must stay in step.
    auto numberBox = [&](const char* name, const char* label, const char* unit, int row) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QLatin1String(label), this), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(new QLabel(QLatin1String(unit), this), row, 2);
        return box;
    };
    header_ = numberBox("HeaderSizeBox", "Header Size", "points", 0);
    footer_ = numberBox("FooterSizeBox", "Footer Size", "points", 1);
    title_ = numberBox("TitleSizeBox", "Title Size", "points", 2);
    columnHeading_ = numberBox("ColumnHeadingSizeBox", "Column Heading Size", "points", 3);
    body_ = numberBox("BodySizeBox", "Body Size", "points", 4);
    extraGap_ = numberBox("ExtraColGapBox", "Extra Column Gap", "points", 5);
    margin_ = numberBox("PageMarginBox", "Page Margin", "inches", 6);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Font"), this));
    left->addWidget(fontList_);
    auto* top = new QHBoxLayout;
    // The stretch factor gives extra width to the font list, while the number grid keeps its
    // natural width.
    top->addLayout(left, 1);
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { okClicked(); });
    // Goes through reject() rather than straight to the base class, so that the logic learns of
    // the cancel.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// Returns null when no edit box has that object name.
QLineEdit* PrintSetupForm::box(const QString& objectName) const {
    return findChild<QLineEdit*>(objectName);
}

// Empties the list before refilling it, since the dialog can be run repeatedly and the fonts would
// otherwise pile up. The stored font is selected and scrolled into view only on an exact match.
void PrintSetupForm::push() {
    const PrintSetupFields& f = logic_.fields();
    fontList_->clear();
    fontList_->addItems(logic_.fontList());
    const auto found = fontList_->findItems(f.font, Qt::MatchExactly);
    if (!found.isEmpty()) {
        fontList_->setCurrentItem(found.first());
        fontList_->scrollToItem(found.first());
    }
    header_->setText(f.headerSize);
    footer_->setText(f.footerSize);
    title_->setText(f.titleSize);
    columnHeading_->setText(f.columnHeadingSize);
    body_->setText(f.bodySize);
    extraGap_->setText(f.extraColGap);
    margin_->setText(f.pageMargin);
}

void PrintSetupForm::pull() {
    PrintSetupFields& f = logic_.fields();
    // A font that the list does not hold stays as loaded until the user picks one.
    if (QListWidgetItem* item = fontList_->currentItem())
        f.font = item->text();
    else if (fontList_->count() > 0)
        f.font.clear();
    // The texts are stored as typed, even if they are not numbers.
    f.headerSize = header_->text();
    f.footerSize = footer_->text();
    f.titleSize = title_->text();
    f.columnHeadingSize = columnHeading_->text();
    f.bodySize = body_->text();
    f.extraColGap = extraGap_->text();
    f.pageMargin = margin_->text();
}

// The pull comes first because ok() judges the logic's fields, not the widgets. When it refuses,
// the dialog stays open with the user's entries intact.
void PrintSetupForm::okClicked() {
    pull();
    if (logic_.ok()) QDialog::accept();
}

// Qt also calls this override for Esc and the window's close button, so recording the cancel here
// covers those ways out as well as the Cancel button.
void PrintSetupForm::reject() {
    logic_.cancel();
    QDialog::reject();
}

// Pushing on every run shows what the logic loaded since the form was built or last shown.
int PrintSetupForm::exec() {
    push();
    return QDialog::exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace vl::print
