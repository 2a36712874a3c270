#pragma once
// The dialog "CopyReport" ("Copy Report"). It mirrors the options of a CopyReportLogic:
// exec() loads the defaults, shows the dialog modally and returns 1 after OK, 0 after
// Cancel (also Esc and the window's close button, which cancel).
#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "reports/copy_report.h"
#include "ui/interaction.h"

namespace vl::reports {

class CopyReportForm : public QDialog, public NamedForm {
public:
    explicit CopyReportForm(CopyReportLogic& logic, QWidget* parent = nullptr);

    QString formName() const override { return QStringLiteral("CopyReport"); }
    int exec() override;
    // Dialog load without showing the window (also the first part of exec()).
    void load();
    // The buttons, as a click on them does.
    void clickOK();
    void reject() override;

    CopyReportLogic& logic() { return logic_; }
    QButtonGroup* headersGroup() const { return headers_; }
    QButtonGroup* scopeGroup() const { return scope_; }
    QButtonGroup* destinationGroup() const { return destination_; }
    QButtonGroup* formatGroup() const { return format_; }
    QLineEdit* fileNameBox() const { return fileName_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void push();  // logic -> widgets
    void pull();  // widgets -> logic

    CopyReportLogic& logic_;
    QButtonGroup* scope_;        // Option3D2
    QButtonGroup* headers_;      // Option3D1
    QButtonGroup* destination_;  // Option3D3
    QButtonGroup* format_;       // Option3D4
    QLineEdit* fileName_;        // CopyReportFileName
    QPushButton* ok_;            // OKButton
    QPushButton* cancel_;        // Command1
};

}  // namespace vl::reports
