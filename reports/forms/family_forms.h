#pragma once
// The windows of the family dialogs over their logic (reports/family_dialogs.h):
//
// NewFamilyForm ("NewFamily", caption "New Family from Database"): the connection boxes
// and Connect, the fact table list, the family name, fact caption and database name,
// the dimensions found with a row to join one by hand, the measures (a check box to
// keep each, its name and an editable format), the time dimension with its date field
// and format, the problems and notes, OK and Cancel. Every change goes to the logic at
// once and the window shows the logic's state again. OK writes through the logic and
// closes the window only when the family was written (result 1).
//
// CheckFamilyForm ("CheckFamily", caption "Check Family"): the family list, Check, the
// findings one per line, Close.
#include <QDialog>

#include "reports/family_dialogs.h"
#include "ui/interaction.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace vl::reports {

class NewFamilyForm : public QDialog, public NamedForm {
  public:
    explicit NewFamilyForm(NewFamilyLogic& logic, QWidget* parent = nullptr);

    QString formName() const override { return QStringLiteral("NewFamily"); }
    int exec() override;
    // The window filled from the logic without showing it (also the first step of exec()).
    void load();
    // The buttons, as a click on them does.
    void clickConnect();
    void clickOK();
    void reject() override;

    NewFamilyLogic& logic() { return logic_; }
    QComboBox* databaseTypeBox() const { return type_; }
    QLineEdit* fileBox() const { return file_; }
    QLineEdit* hostBox() const { return host_; }
    QLineEdit* portBox() const { return port_; }
    QLineEdit* databaseBox() const { return database_; }
    QLineEdit* userBox() const { return user_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* moreConnectionBox() const { return more_; }
    QPushButton* connectButton() const { return connect_; }
    QComboBox* factTableBox() const { return fact_; }
    QLineEdit* familyNameBox() const { return name_; }
    QLineEdit* factCaptionBox() const { return caption_; }
    QLineEdit* databaseNameBox() const { return dbName_; }
    // Columns: table, fact key, dimension key, found by.
    QTableWidget* dimensionsTable() const { return dims_; }
    QComboBox* joinTableBox() const { return joinTable_; }
    QComboBox* joinFactKeyBox() const { return joinFactKey_; }
    QComboBox* joinDimensionKeyBox() const { return joinDimKey_; }
    QPushButton* joinButton() const { return join_; }
    // Columns: use (check box), name, format (editable).
    QTableWidget* measuresTable() const { return measures_; }
    QComboBox* timeDimensionBox() const { return time_; }
    QComboBox* dateFieldBox() const { return dateField_; }
    QLineEdit* dateFormatBox() const { return dateFormat_; }
    QPlainTextEdit* problemsBox() const { return problems_; }
    QPushButton* okButton() const { return ok_; }

  private:
    void push();            // logic -> widgets, but for the connection boxes
    void pushConnection();  // logic -> the connection boxes
    void pushStatus();      // logic -> the problems and the OK button
    void pullConnection();
    void showConnectionRows();
    void measureEdited(int row, int column);

    NewFamilyLogic& logic_;
    bool pushing_ = false;
    QComboBox* type_;
    QWidget* fileRow_;
    QWidget* serverRows_;
    QLineEdit* file_;
    QPushButton* browse_;
    QLineEdit *host_, *port_, *database_, *user_, *password_, *more_;
    QPushButton* connect_;
    QComboBox* fact_;
    QLineEdit *name_, *caption_, *dbName_;
    QTableWidget* dims_;
    QComboBox *joinTable_, *joinFactKey_, *joinDimKey_;
    QPushButton* join_;
    QTableWidget* measures_;
    QComboBox *time_, *dateField_;
    QLineEdit* dateFormat_;
    QPlainTextEdit* problems_;
    QPushButton *ok_, *cancel_;
};

class CheckFamilyForm : public QDialog, public NamedForm {
  public:
    explicit CheckFamilyForm(CheckFamilyLogic& logic, QWidget* parent = nullptr);

    QString formName() const override { return QStringLiteral("CheckFamily"); }
    int exec() override;
    void load();
    void clickCheck();

    CheckFamilyLogic& logic() { return logic_; }
    QComboBox* familyBox() const { return family_; }
    QPushButton* checkButton() const { return check_; }
    QPlainTextEdit* findingsBox() const { return findings_; }

  private:
    void push();

    CheckFamilyLogic& logic_;
    bool pushing_ = false;
    QComboBox* family_;
    QPushButton* check_;
    QPlainTextEdit* findings_;
    QLabel* verdict_;
};

}  // namespace vl::reports
