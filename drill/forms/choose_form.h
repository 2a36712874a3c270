#pragma once
// The Choose window ("Choose Drill Analysis Report"): the sorted two-column list
// lstChoose (target name, title) and the OK button cmdOK that closes it. The form only
// shows the ChooseList and records the line the user selected; an OK without a selected
// line, or closing the window, chooses nothing.
#include <QDialog>

#include <memory>

#include "drill/drill_analysis.h"

class QTreeWidget;
class QPushButton;

namespace vl::drill {

class QtChooseForm : public ChooseForm {
  public:
    QtChooseForm(ChooseList& list, QWidget* parent);
    ~QtChooseForm() override;
    int exec() override;

    QDialog* dialog() const { return dialog_.get(); }
    QTreeWidget* listWidget() const { return lst_; }
    QPushButton* okButton() const { return ok_; }

  private:
    std::unique_ptr<QDialog> dialog_;
    QTreeWidget* lst_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace vl::drill
