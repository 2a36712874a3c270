#pragma once
// The Aggregates, Comparisons and Sequences menus: what a selected report column
// computes. Each command records its definition in the setup area (Aggregation Type,
// Compare Type, Display Type, Reverse Flag, Exception, Break Filler, Format Spec and the
// user heading), creates or removes the comparison companions (panels m + 1 .. 2m that
// carry the versus groups), clears the column's results and rebuilds the headings. The
// double click on a column calculation edits its formula again.
//
//   ColumnFunctions fns(grid, family, handler, ui, busy, view);
//   attachColumnFunctionCommands(window.actions(), fns);   // every entry by control name
//
// Success. A command changes only the selected columns (and, for an aggregate on row
// headers, the row-header count and every result row); the report must be run again.
// Refusals (no selected column, an aggregate on a calculation, a comparison without a
// versus group, ...) are message boxes with the texts below and return false; the columns
// handled before the refusal keep their change, the later ones are not touched.
//
// Errors. EnterAggFn, EnterDisplayFn and EnterCompareFn run under the error protocol with
// their names and the module "Orlin1"; mnuReverse_Click, mnuMovingSum_Click,
// mnuMovingAvg_Click and SS_DblClick with the main window's module "frmMain". A failing
// grid call goes to ErrorHandler::HandleError (retry, next or leave); an abort error it
// raises climbs out. A group cell without "!!!" or "***" shows the constraint message and
// fails its step the same way. Repainting suspended by a command is resumed on every way
// out.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "layout/report_grid.h"
#include "ui/busy_pointer.h"

namespace vl {
class ErrorHandler;
class Interaction;
struct AppState;
struct FamilyModel;
}  // namespace vl

namespace vl::layout {

inline const QString kMainWindowModule = QStringLiteral("frmMain");

// Messages of the column functions.
namespace fnmsg {
inline const QString kSelectHeader =
    QStringLiteral("Please select a spreadsheet column header first");
inline const QString kSelectColumn = QStringLiteral("Please select a column first.");
inline const QString kAggOnLeftHeaders = QStringLiteral(
    "You may only apply an aggregate operator to a row header if they are placed to the "
    "right of other row headers. Delete these headers and drag in new ones.");
inline const QString kCalculationPrefix =
    QStringLiteral("You cannot change a calculation column to a ");
inline const QString kNeedVersusGroup = QStringLiteral(
    "You must first drag at least one group name to the\ntarget column before selecting a "
    "comparison function.");
inline const QString kReverseNeedsComparison =
    QStringLiteral("You can only reverse a column containing a comparison.");
inline const QString kMovingTooSmall =
    QStringLiteral("The number of rows must be at least 2. Try again.");
inline const QString kMovingSumPrompt =
    QStringLiteral("Enter the number of rows over which to sum.");
inline const QString kMovingAvgPrompt =
    QStringLiteral("Enter the number of rows over which to average.");
// The user-heading question for the column with the given letter.
QString userHeadingQuestion(const QString& letter);
}  // namespace fnmsg

// The Format Spec a comparison sets; nothing for "Difference" (and unknown names), which
// leave the format as it is.
std::optional<QString> compareFormatSpec(const QString& compareType);

// The moving window a user typed: its leading number rounded to an integer (0 when the
// text does not start with a number); nothing for an empty answer.
std::optional<int> movingWindowAnswer(const QString& text);

// What the commands need of the report around them. Required: the report workbench
// implements it (tests a recording one); the commands keep a reference, so it outlives
// them.
class FunctionView {
  public:
    virtual ~FunctionView() = default;
    // DisplayStatusBar (nullopt keeps a panel's text).
    virtual void status(const std::optional<QString>& prompt,
                        const std::optional<QString>& variable) = 0;
    // EnterColumnCalculation: asks again for the formula of a column calculation.
    virtual void enterColumnCalculation(int column) = 0;
};

// One menu entry: its control name and the call it makes.
struct FunctionCommand {
    QString control;  // "mnuSum", "mnuDiff", ...
    std::function<void(class ColumnFunctions&)> run;
};

// Every entry of the three menus, in menu order ("Reset on Break" is not among them: it
// is always disabled and does nothing).
const std::vector<FunctionCommand>& functionCommands();

class ColumnFunctions {
  public:
    // All references must outlive the object.
    ColumnFunctions(ReportGrid& grid, const FamilyModel& family, ErrorHandler& handler,
                    Interaction& ui, BusyPointer& busy, FunctionView& view);

    // Runs the command of a control name as its menu entry does (records the log label
    // first); false for a name that is none of the entries.
    bool trigger(const QString& control);

    // Records a log label as the last user action (the entries do this first).
    void recordAction(const QString& label);

    // ---- Aggregates ----
    // The aggregate `name` on the selected columns (row 14). Selected row headers that end
    // at the last row header become data columns for every aggregate other than "Sum",
    // "Avg" and "AvgPeriodSum" (every result row is then deleted). "Count" and "Count
    // Distinct" set the Format Spec "0". A Break Filler on a changed column is emptied and
    // the break rows deleted. False when refused.
    bool EnterAggFn(const QString& name);
    // The "Count Distinct" entry, on every database type.
    bool countDistinctCommand();

    // ---- Sequences ----
    // Display Type `name` ("" for the plain value) on the selected data columns; the
    // Exception is emptied. Row headers are passed over. False when refused.
    bool EnterDisplayFn(const QString& name);
    // Moving Sum / Moving Avg: asks for the window (default "10") until it is at least 2;
    // an empty answer or Cancel changes nothing. Records "MovingSum(n)" / "MovingAvg(n)".
    bool mnuMovingSum_Click();
    bool mnuMovingAvg_Click();

    // ---- Comparisons ----
    // Compare Type `name` on the selected data columns, or "None" to remove it. A
    // comparison moves each versus group from the base companions 1..m to new comparison
    // companions m + 1 .. 2m (which also carry the base groups) and sets the Format Spec
    // of the type; "None" moves the versus groups back, clears the comparison companions
    // and restores the field's format from the family. False when refused.
    bool EnterCompareFn(const QString& name);
    // Toggles the Reverse Flag of every column of the selected block.
    bool mnuReverse_Click();

    // ---- Grid ----
    // A double click on a column calculation edits its formula again; other cells: nothing.
    void SS_DblClick(int col, int row);

  private:
    bool select();
    void askUserHeading(int c);
    int atomCount(int c) const;
    QString dimensionTable(int d, const GroupCell& cell) const;
    void deleteBreakRows();
    void convertRowHeaders(int first);
    void applyComparison(int c, const QString& name);
    void removeComparison(int c);
    QString familyFormat(const QString& field) const;
    bool movingCommand(const QString& kind, const QString& prompt, const QString& procedure);
    void status(const std::optional<QString>& prompt, const std::optional<QString>& variable);
    void busy(bool on);
    void markChanged();

    ReportGrid& grid_;
    const FamilyModel& family_;
    ErrorHandler& handler_;
    AppState& app_;
    Interaction& ui_;
    BusyPointer& busy_;
    FunctionView& view_;
};

// Attaches every entry of functionCommands() through `attach(controlName, handler)`;
// returns the control names that `attach` refused.
std::vector<QString> attachColumnFunctionCommands(
    const std::function<bool(const QString&, std::function<void()>)>& attach,
    ColumnFunctions& functions);

// The same over the main window's ActionRegistry (or anything with
// bool attach(const QString&, std::function<void()>)); it also routes the report grid's
// double click to SS_DblClick.
template <class Registry>
std::vector<QString> attachColumnFunctionCommands(Registry& registry, ColumnFunctions& functions,
                                                  ReportGrid& grid) {
    grid.setDoubleClickHandler([&functions](int col, int row) { functions.SS_DblClick(col, row); });
    return attachColumnFunctionCommands(
        [&registry](const QString& name, std::function<void()> handler) {
            return registry.attach(name, std::move(handler));
        },
        functions);
}

}  // namespace vl::layout
