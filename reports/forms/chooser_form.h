#pragma once
// The report chooser's window (frmOpenRep): the "Viewing Order" frame with opRep and opFam,
// the tree tv and the buttons cmdOpenRep, cmdNewRep, cmdDelRep and cmdDARep on one spot,
// over ReportChooser (reports/new_close.h). The window closes when an action has run.
#include <functional>

#include "reports/new_close.h"

class QWidget;

namespace vl::reports {

class QtChooserForm : public ChooserForm {
  public:
    // `showStatus` writes the chooser's messages to the main window's status bar.
    QtChooserForm(ReportChooser& chooser, QWidget* parent,
                  std::function<void(const QString&)> showStatus = {})
        : ChooserForm(chooser), parent_(parent), showStatus_(std::move(showStatus)) {}
    int exec() override;

  private:
    QWidget* parent_;
    std::function<void(const QString&)> showStatus_;
};

}  // namespace vl::reports
