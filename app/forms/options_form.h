#pragma once
// The settings dialog "Options" ("Velmora Registry Information"). It mirrors the fields
// of an OptionsLogic and forwards every event to it. exec() activates the logic and shows
// the dialog; it returns 1 after OK, 0 after Cancel. When the user chooses to end the
// program, exec() closes the dialog and throws ProgramEnd.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>

#include "app/errors.h"
#include "app/options_logic.h"
#include "ui/interaction.h"

namespace vl {

class OptionsForm : public QDialog, public NamedForm {
  public:
    // `printerFonts` gives the printer's font list when the dialog activates.
    OptionsForm(OptionsLogic& logic, std::function<QStringList()> printerFonts,
                QWidget* parent = nullptr);

    QString formName() const override { return QStringLiteral("Options"); }
    int exec() override;
    // Activation without showing the window (also the first part of exec()).
    void activate();

    // Ends the dialog as its Cancel button does (also Esc and the window's close button).
    void reject() override;

    OptionsLogic& logic() { return logic_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pull();  // widgets -> logic
    void push();  // logic -> widgets
    void run(const std::function<void()>& fn);
    static void paint(QLineEdit* box, const OptionsLogic::Box& b);

    OptionsLogic& logic_;
    std::function<QStringList()> printerFonts_;
    std::optional<ProgramEnd> pendingEnd_;
    bool pushing_ = false;

    QLabel* lblDate_;
    QLabel* lblTime_;
    QComboBox* cmbFont_;
    QCheckBox* ckEuro_;
    QLineEdit* txQP_;
    QLineEdit* tbxSystemDB_;
    QPushButton* cmdSysMDW_;
    QLineEdit* txMP_;
    QPushButton* cmdMetaPath_;
    QLineEdit* txPG_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace vl
