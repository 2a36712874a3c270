#pragma once
// The Format Finder window: the list "Sample Formats:" (FormatList), the box "Double Click
// a format or type your own:" (FormatResult) and the buttons OK (OKButton) and Cancel
// (CancelButton). A double click puts the sample's format into the box and moves the focus
// to OK; OK and Cancel go to FmtFinderLogic, which keeps the result. Closing the window
// counts as Cancel. Modal.
#include <QDialog>

#include "layout/fmt_finder.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace vl::layout {

class FmtFinderDialog : public QDialog, public FmtFinderForm {
  public:
    FmtFinderDialog(ErrorHandler& handler, AppState& app, QWidget* parent = nullptr);
    int exec() override;

    QListWidget* formatList() const { return list_; }
    QLineEdit* formatResult() const { return result_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void reject() override;

  private:
    QListWidget* list_;
    QLineEdit* result_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace vl::layout
