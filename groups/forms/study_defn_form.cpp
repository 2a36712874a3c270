/*
 * Shows a modal Qt window for entering a study's table name and description, and leaves every
 * decision to the logic object behind it. exec copies the logic's texts into the two boxes,
 * pressOK copies them back and lets the logic judge them, and reject has the logic clear them. The
 * factory at the end builds a new dialog per call, placed over whichever window is active at that
 * moment.
 */
#include "groups/forms/study_defn_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vl {

StudyDefnDialog::StudyDefnDialog(Interaction& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("StudyDefn"));
    setWindowTitle(QStringLiteral("Study Names"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("DBMS Table Name for Study"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("(no blanks or punctuation):"), this), 1, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("StudyTableNameLabel"));
    grid->addWidget(name_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 2, 0);
    descrip_ = new QLineEdit(this);
    descrip_->setObjectName(QStringLiteral("StudyDescriptionLabel"));
    grid->addWidget(descrip_, 2, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("StudyNamesOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("StudyNamesCancel"));
    grid->addWidget(ok, 3, 0);
    grid->addWidget(cancel, 3, 1);
    connect(ok, &QPushButton::clicked, this, [this] { pressOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void StudyDefnDialog::pressOK() {
    // Both texts go into the logic before its check, because the check reads the logic's own
    // fields and not the boxes.
    logic().tableName = name_->text();
    logic().description = descrip_->text();
    if (logic().pressOK(ui_)) accept();
}

// Overridden so that the Escape key, which Qt routes to reject, clears the logic just as the
// Cancel button does.
void StudyDefnDialog::reject() {
    logic().pressCancel();
    QDialog::reject();
}

int StudyDefnDialog::exec() {
    name_->setText(logic().tableName);
    descrip_->setText(logic().description);
    return QDialog::exec() == QDialog::Accepted ? 1 : 0;
}

StudyDefnFormFactory qtStudyDefnFormFactory(Interaction& ui) {
    // The dialog stands over the window it is asked from (the maximised Browser, or the
    // main window for the panels' Create Study): without a parent the desktop would
    // stack it, and activate windows, as it pleases.
    return [&ui] {
        // A modal window comes first, since a dialog parented elsewhere could open behind it. `ui`
        // is captured by reference, so it must outlive the factory and its dialogs.
        QWidget* over = QApplication::activeModalWidget();
        if (!over) over = QApplication::activeWindow();
        return std::make_unique<StudyDefnDialog>(ui, over);
    };
}

}  // namespace vl
