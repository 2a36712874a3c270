#pragma once
// The print setup dialog "PrintSetup" ("Print Setup"). It shows the fields of a
// PrintSetupLogic and forwards OK and Cancel to it: OK closes the dialog only when the
// logic accepts the fields (exec() then returns 1); Cancel, Esc and the window's close
// button record the cancel and return 0.
#include <QDialog>

#include "print/print_setup_logic.h"
#include "ui/interaction.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace vl::print {

class PrintSetupForm : public QDialog, public NamedForm {
  public:
    explicit PrintSetupForm(PrintSetupLogic& logic, QWidget* parent = nullptr);

    QString formName() const override { return QStringLiteral("PrintSetup"); }
    int exec() override;
    void reject() override;

    // Logic -> widgets (the first part of exec()); widgets -> logic.
    void push();
    void pull();
    // The OK button's handler (also reachable without showing the window).
    void okClicked();

    QListWidget* fontList() const { return fontList_; }
    QLineEdit* box(const QString& objectName) const;

  private:
    PrintSetupLogic& logic_;
    QListWidget* fontList_;
    QLineEdit* header_;
    QLineEdit* footer_;
    QLineEdit* title_;
    QLineEdit* columnHeading_;
    QLineEdit* body_;
    QLineEdit* extraGap_;
    QLineEdit* margin_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace vl::print
