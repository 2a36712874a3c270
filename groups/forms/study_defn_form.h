#pragma once
// The study name dialog "StudyDefn" (caption "Study Names") as a Qt window. It mirrors the
// two text boxes of a StudyDefnLogic; OK runs the logic's checks (the dialog stays open
// on a refused name), Cancel empties both texts.
#include <QDialog>

#include "groups/studies.h"

class QLineEdit;

namespace vl {

class StudyDefnDialog : public QDialog, public StudyDefnForm {
  public:
    StudyDefnDialog(Interaction& ui, QWidget* parent = nullptr);
    int exec() override;
    void reject() override;
    QLineEdit* tableNameBox() const { return name_; }       // StudyTableNameLabel
    QLineEdit* descriptionBox() const { return descrip_; }  // StudyDescriptionLabel
    void pressOK();                                         // StudyNamesOK_Click

  private:
    Interaction& ui_;
    QLineEdit* name_;
    QLineEdit* descrip_;
};

// The factory for StudyServices / BrowserServices: the Qt dialog asking through `ui`.
StudyDefnFormFactory qtStudyDefnFormFactory(Interaction& ui);

}  // namespace vl
