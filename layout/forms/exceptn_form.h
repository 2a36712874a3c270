#pragma once
// The "Exception Conditions" window (form "Exceptn"): the panels "Choose Top Exception
// Condition:" (Option3D1(0..4), Text1 "M= "), "Choose Bottom Exception Condition:"
// (Option3D2(0..4), Text2 "N= ") and "Choose Display Method:" (Check3D2, Check3D1, Check3D3,
// "High Values are" HighValueColorOption(0) "Green" / (1) "Red"), with OKButton and Cancel.
// The controls only collect input: OK copies them into ExceptnLogic, which checks them and
// keeps the definition; a refused OK leaves the window open. Closing it counts as Cancel.
#include <QDialog>

#include <array>

#include "layout/sort_break_exception.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vl::layout {

class ExceptnDialog : public QDialog, public ExceptnForm {
  public:
    ExceptnDialog(ErrorHandler& handler, AppState& app, QWidget* parent = nullptr);
    int exec() override;
    void showLogic() override;

    QRadioButton* topOption(int i) const { return top_[i]; }
    QRadioButton* bottomOption(int i) const { return bottom_[i]; }
    QLineEdit* text1() const { return text1_; }
    QLineEdit* text2() const { return text2_; }
    QCheckBox* restrictToExceptions() const { return check2_; }
    QCheckBox* restrictToNulls() const { return check1_; }
    QCheckBox* omitNulls() const { return check3_; }
    QRadioButton* green() const { return green_; }
    QRadioButton* red() const { return red_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void reject() override;

  private:
    void collect();

    std::array<QRadioButton*, 5> top_{};
    std::array<QRadioButton*, 5> bottom_{};
    QLineEdit* text1_;
    QLineEdit* text2_;
    QCheckBox* check2_;
    QCheckBox* check1_;
    QCheckBox* check3_;
    QRadioButton* green_;
    QRadioButton* red_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace vl::layout
