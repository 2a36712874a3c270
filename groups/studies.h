#pragma once
// Studies: saved key sets of one dimension. A study is a one-column table of the
// dimension's key values ([key] INTEGER, bracketed so that servers that fold unquoted
// names keep the key column's case) listed in STUDY_DICT. Module DATA for the
// statements, Orlin1 for the naming and the base group cells.
//
// Statements become the last SQL with their origin prefix; quoted values have their
// quotes doubled; keys are written as plain decimal integers (a report value that is not
// a whole number is never written). A failing statement goes through the error protocol
// and the function returns its failure value; what was written before stays written.
// Refusals show their message through the interaction seam and change nothing.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/interaction.h"

namespace vl {
class Connection;
class ErrorHandler;
struct AppState;
struct FamilyModel;
namespace layout {
class ReportGrid;
}

// The logic of the study name dialog (form "StudyDefn", caption "Study Names").
class StudyDefnLogic {
  public:
    QString tableName;    // StudyTableNameLabel
    QString description;  // StudyDescriptionLabel

    // StudyNamesOK_Click: the first problem is shown and the dialog stays open (false);
    // otherwise the dialog closes with the name and description (true).
    bool pressOK(Interaction& ui);
    // StudyNamesCancel_Click: both texts empty, dialog closed.
    void pressCancel();
    bool accepted() const { return accepted_; }

    // The problem of a name and description, or nothing when both are acceptable.
    static std::optional<QString> problem(const QString& name, const QString& description);

  private:
    bool accepted_ = false;
};

// The form as the interaction seam sees it; this base has no window (exec() answers 0).
// groups/forms/study_defn_form.h shows the real dialog.
class StudyDefnForm : public NamedForm {
  public:
    QString formName() const override { return QStringLiteral("StudyDefn"); }
    int exec() override { return 0; }
    StudyDefnLogic& logic() { return logic_; }

  private:
    StudyDefnLogic logic_;
};
using StudyDefnFormFactory = std::function<std::unique_ptr<StudyDefnForm>()>;

// What the study commands need from the window: the family display's STUDIES lists and
// tabs, the report's group caption and its run. Required: the window implements it (a
// test a recording class); it must outlive the StudyServices that hold it.
class StudyView {
  public:
    virtual ~StudyView() = default;
    // The panel's STUDIES list of a dimension read again.
    virtual void refreshStudies(int dimension) = 0;
    // Shows the panel's STUDIES tab of a dimension.
    virtual void selectStudiesTab(int dimension) = 0;
    // Rebuilds the group caption (FillInGroupPanel).
    virtual void fillInGroupPanel() = 0;
    // DoCreateReport.
    virtual void runReport() = 0;
};

// What the study commands need.
struct StudyServices {
    ErrorHandler& handler;
    AppState& app;
    Connection& connection;
    FamilyModel& model;
    layout::ReportGrid* grid = nullptr;
    StudyDefnFormFactory makeForm;  // empty: the windowless form
    StudyView& view;
};

struct StudyName {
    QString name;
    QString description;
};

enum class SetOperation { Union, Intersection, Difference };
// "Union", "Intersection", "Difference" (the display's pending operation); else nothing.
std::optional<SetOperation> setOperationFromWord(const QString& word);

// The merge of two ascending key lists: A u B, A n B or A minus B, ascending.
std::vector<qint64> mergeStudyKeys(const std::vector<qint64>& a, const std::vector<qint64>& b,
                                   SetOperation op);

// ---- Naming ----
// BuildStudyTable: the name dialog until a name is accepted; an existing study of that
// name (case-insensitive) is deleted when the user agrees to overwrite it. Nothing after
// Cancel.
std::optional<StudyName> BuildStudyTable(ErrorHandler& handler, Connection& connection,
                                         const StudyDefnFormFactory& makeForm);
inline std::optional<StudyName> BuildStudyTable(StudyServices& s) {
    return BuildStudyTable(s.handler, s.connection, s.makeForm);
}
// CheckBuildStudyTable: Yes (no clash, or the old study was deleted), No or Cancel.
Answer CheckBuildStudyTable(Connection& connection, const QString& name);

// ---- Statements ----
bool CreateStudySQL(Connection& connection, const QString& study, const QString& keyColumn,
                    const QString& logPrefix);
// The keys of the browsed table's rows satisfying `where` (without " WHERE "; may be empty).
bool CreateStudyClick(Connection& connection, const QString& study, const QString& keyColumn,
                      const QString& browseTable, const QString& where);
// One more than the largest STUDY_KEY (1 for the first study); 0 when the statement failed.
int maxvalBuildStudy(Connection& connection);
bool BuildStudyInsert(Connection& connection, int number, const QString& study,
                      const QString& dimension, const QString& description);
bool InsertStudyVal(Connection& connection, const QString& study, const QString& keyColumn,
                    qint64 value);
bool CreateStudyFromRpt(Connection& connection, const QString& study, qint64 value);
// Removes the dictionary row; drops the table when the database has one of that name.
bool DeleteStudy(Connection& connection, const QString& study);

struct StudyRecords {
    QString firstKey, secondKey;  // the first column of each study table
    std::vector<qint64> first, second;
};
// GetStudyRec: both studies' key columns and ascending keys; a study without column or
// rows shows "Study <name> is empty. Operation cancelled." and gives nothing.
std::optional<StudyRecords> GetStudyRec(Connection& connection, const QString& first,
                                        const QString& second);

// ---- Base group cells (module Orlin1) ----
// DeleteStudyName: in column 2 a cell whose study is `study` loses the marker and name;
// in a report column the name after the marker goes. True when the cell changed.
bool DeleteStudyName(layout::ReportGrid& grid, int column, int dimension, const QString& study);

// ---- Handlers ----
// CreateStudy_Click on panel `dimension`: the set operation of the two dragged studies.
bool CreateStudy_Click(StudyServices& s, int dimension, const QString& firstArg,
                       const QString& secondArg, const QString& operationWord);
// DeleteStudy_Click: `entry` is the selected STUDIES entry ("name: description").
bool DeleteStudy_Click(StudyServices& s, int dimension, const std::optional<QString>& entry);
// mnuCreateStudyfromReport_Click: a study of the keys in the selected attribute column.
bool mnuCreateStudyfromReport_Click(StudyServices& s);
// mnuRemoveStudy_Click: `focusedDimension` is the panel whose list has the focus.
bool mnuRemoveStudy_Click(StudyServices& s, std::optional<int> focusedDimension);

}  // namespace vl
