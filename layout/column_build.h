#pragma once
// Building report columns by drag and drop: the drop on the report grid (SS_DragDrop),
// inserting, setting up and deleting report columns with their companion columns, the
// Delete and Hide commands, rebuilding atom companions after an open, the dimension
// conflict warning, applying a dropped group to a column, the half / full report layout
// switch Plain logic over the ReportGrid and the FamilyModel;
// the status bar and the formula entry of a column calculation come in through the
// required ColumnHost; what only a window has (command state, menu check marks, the star
// diagram's panels, the report area's size) comes in through the optional ColumnWindow,
// and without one those steps are skipped.
//
// Errors. Every named operation runs under the error protocol with its own name and the
// module "Orlin1": a failing grid call goes to HandleError (retry, next or leave); an abort
// error climbs out. Refusals the user must see (a group dropped on a column calculation,
// a delete that a column formula forbids, no selected column) are message boxes and
// return values, never exceptions. A drop that finds no place changes nothing at all.
#include <QString>

#include <optional>

#include "layout/drag_values.h"
#include "layout/report_grid.h"
#include "ui/busy_pointer.h"

namespace vl {
class ErrorHandler;
class Interaction;
struct AppState;
struct FamilyModel;
class DateFieldTable;
}  // namespace vl

namespace vl::layout {

// The letter of a grid column as the user sees it: grid column 4 is "A", 30 is "AA".
QString columnLetter(int gridCol);

// Column formulas name grid column 4 + (L - 'A') by the capital letter L.
// After inserting a column before grid column p: every letter naming p or a later column
// becomes the next letter ("Z" becomes "AA"). Other characters are unchanged.
QString renumberFormulaForInsert(const QString& formula, int p);
// After deleting grid column p: every letter naming a column right of p becomes the
// previous letter.
QString renumberFormulaForDelete(const QString& formula, int p);
// The first letter of `formula` that names grid column p; nothing when none does.
std::optional<QChar> letterNaming(const QString& formula, int p);

// What column building needs of the report around it. Required: the report workbench
// implements it (tests a recording one); the builder keeps a reference, so the host
// outlives it.
class ColumnHost {
  public:
    virtual ~ColumnHost() = default;
    // DisplayStatusBar: nothing keeps a panel's text.
    virtual void status(const std::optional<QString>& prompt,
                        const std::optional<QString>& variable) = 0;
    // EnterColumnCalculation: asks for and stores the formula of a column calculation
    // just dropped; a cancelled entry deletes the column again.
    virtual void enterColumnCalculation(int column) = 0;
};

// The window's side of column building: the menus, the star diagram's panels and the
// report area. Optional: the window implements it (shell/) and attaches it once it is
// built; the command line has no window and attaches none, and the builder then skips
// these steps. The window owns it and detaches it before it goes.
class ColumnWindow {
  public:
    virtual ~ColumnWindow() = default;
    // SetCommandState: switches the window's commands to `state`.
    virtual void setCommandState(const QString& state) = 0;
    // The Hide Column check mark.
    virtual void setHideChecked(bool checked) = 0;
    // Empties a study argument box of the open dimension panel (the Delete command
    // empties the one that has the focus): 1 the first, 2 the second.
    virtual void clearStudyArgument(int which) = 0;
    // ExpandReport's window side: the report area's size, the family list and its
    // legend, the open dimension panel and its study choice (union / intersection /
    // difference and arguments). Without a star diagram the panels' steps do nothing and
    // no panel shows studies.
    virtual void setSpreadSize(SpreadMode mode) = 0;
    virtual void enableFamilyList(bool enabled) = 0;
    virtual void showOpenDimensionPanel(bool shown) = 0;
    virtual bool openPanelShowsStudies() const = 0;
    virtual void clearStudyChoice() = 0;
};

// Which control has the focus when Delete is chosen.
enum class DeleteFocus { Grid, FirstStudyArg, SecondStudyArg, Other };

// Callers of CheckDimensionConflict.
inline const QString kCallerDragDrop = QStringLiteral("ReportGrid_DragDrop");
inline const QString kCallerCreateReport = QStringLiteral("CreateReport");

class ColumnBuilder {
  public:
    // All references must outlive the builder. `dateFields` may be null (no date field);
    // `busy` shows the hourglass while columns are built.
    ColumnBuilder(ReportGrid& grid, const FamilyModel& family, const DateFieldTable* dateFields,
                  ErrorHandler& handler, Interaction& ui, BusyPointer& busy, ColumnHost& host);

    // The window's side (null: none, as on the command line).
    void attachWindow(ColumnWindow* window) { window_ = window; }
    ColumnWindow* window() const { return window_; }

    // The drop of a dragged item at x (twips from the grid's left edge, the header column
    // included) and y. Field drops insert or append a column, group drops change the
    // target data column's groups; a drop that finds no place (a group on a row header
    // included), a study or anything else changes nothing. Returns the grid column
    // inserted or changed, or 0.
    int SS_DragDrop(const DragValues& drop, int x, int y);

    // Inserts an empty report column before p in every panel and renumbers the column
    // formulas (only when N > 0 and 4 <= p <= 4 + N). N grows by one.
    void InsertCol(int p);
    // Writes the setup rows of the new column p from `drop`.
    void SetUpCol(int p, const DragValues& drop);
    // Deletes report column p and its companions; refused (false, with a message) when a
    // column formula refers to it.
    bool DeleteCol(int p);

    // The Delete Column and Hide Column commands.
    void mnuDelete_Click(DeleteFocus focus = DeleteFocus::Grid);
    void mnuHideColumn_Click();

    // Rebuilds the atom companions of every data column (after a report is opened).
    void DistributeColumnNames();
    // Warns about a row header and a comparison group on the same dimension; true when
    // the caller "CreateReport" must read AvgPeriodSum / AvgPeriodCount as Sum / Count.
    bool CheckDimensionConflict(const QString& caller);
    bool dimensionConflict() const { return conflict_; }

    // Applies `group` of dimension index `dimension` to column c as its comparison group
    // ("Alt") or base group ("Base").
    void ReplaceGroupName(int c, const QString& kind, const QString& group, int dimension);

    // Switches between the half and the full report layout (the caller inverts the
    // expanded flag afterwards, as Esc does).
    void ExpandReport();

    // The grid column under x in the current column walk (0 when none).
    int columnAt(int x) const;

    // Where a drop of `drop` at x would go, as SS_DragDrop finds it: a field is inserted
    // before `column` (one past the last report column: after it), a group lands on
    // `column`; column 0 when the drop would be refused there.
    struct DropTarget {
        int column = 0;
        bool insert = false;
    };
    DropTarget dropTarget(const DragValues& drop, int x) const;
    // Why a drop of `drop` is refused, for the status bar.
    static QString refusedDropText(const DragValues& drop);

  private:
    struct Walk {
        int col;
        int left;
        int right;
    };
    std::vector<Walk> walk() const;
    int insertionColumn(const DragValues& drop, int x) const;
    void setUpBaseGroups(int col);
    void writeAtomCompanion(int col, const QString& table, const QString& field);
    int atomCount(int c) const;
    int groupRowOf(int c, int dimension) const;
    bool anyVersusGroup(int c) const;
    void clearVersus(int c, int d);
    void status(const QString& prompt, const QString& variable);
    void busy(bool on);

    ReportGrid& grid_;
    const FamilyModel& family_;
    const DateFieldTable* dateFields_;
    ErrorHandler& handler_;
    AppState& app_;
    Interaction& ui_;
    BusyPointer& busy_;
    ColumnHost& host_;
    ColumnWindow* window_ = nullptr;
    bool conflict_ = false;
};

}  // namespace vl::layout
