#pragma once
// Drill analysis: from rows of a finished report to a more detailed target report
// restricted to them.
//
// - mnuDefineDrillDown_Click ("Define Drill Down"): the report chooser picks a target
//   report; its name goes into Drill Down Report (row 27) of every selected column.
// - mnuDrillDown_Click ("Drill Down", F4): the selected cells, or the exception-coloured
//   cells of the active column, give the drill-down constraint (drill/drill_constraint.h),
//   kept in the report grid; the target report opens in drill-down mode with the source's
//   report-level base groups as drill values (drillValue) and its next run fetches only
//   those rows.
// - mnuRemoveDDConstraints_Click ("Remove Drill Down Constraints"): drops the constraint
//   and runs the report again.
//
// DrillAnalysis is plain logic over the report grid and the application state. The
// window and the steps other subsystems own (the report chooser, the save question, the
// opening of a report, the run) come in through DrillWindow and DrillReport
// (drill/drill_host.h).
//
// Outcomes. Refusals are messages and a false result, nothing changed. Failures of the
// steps go to the error protocol under the command's procedure name (module "Orlin1");
// an abort error it raises leaves the command as VlError. Grid repainting that a command
// suspends is resumed on every way out.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "drill/drill_constraint.h"
#include "drill/drill_host.h"
#include "layout/report_grid.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl::drill {

inline const QString kModule = QStringLiteral("Orlin1");

// Messages.
inline const QString kSelectColumnFirst =
    QStringLiteral("Please select a spreadsheet column header first");
inline const QString kSelectWithinReport =
    QStringLiteral("Please select within the report boundaries to do that.");
inline const QString kRunBeforeDrill =
    QStringLiteral("You must run the report before invoking Drill analysis.");
inline const QString kNoDrillTargets = QStringLiteral(
    "There are no reports defined as Drill Analysis targets for the column(s) you selected.");
inline const QString kChooseTargetCaption =
    QStringLiteral(" Choose a target report for the selected column");

// The Choose window's list: lines "target name" + TAB + "title", sorted, one per counted
// target (equal targets of different columns appear once each).
class ChooseList {
  public:
    ChooseList() = default;
    ChooseList(const QStringList& targets, const std::function<QString(const QString&)>& title);

    const QStringList& lines() const { return lines_; }
    void select(int line) { selected_ = line; }
    int selected() const { return selected_; }
    // The text before the TAB of the selected line; nothing when no line is selected.
    std::optional<QString> chosenTarget() const;

    static inline const QString kCaption = QStringLiteral("Choose Drill Analysis Report");

  private:
    QStringList lines_;
    int selected_ = -1;
};

// The Choose window as the interaction seam sees it (form name "Choose"). This base has
// no window: exec() answers 0. drill/forms/choose_form.h is the Qt window.
class ChooseForm : public NamedForm {
  public:
    explicit ChooseForm(ChooseList& list) : list_(list) {}
    QString formName() const override { return QStringLiteral("Choose"); }
    int exec() override { return 0; }
    ChooseList& list() { return list_; }

  private:
    ChooseList& list_;
};

struct DrillEnv {
    AppState& app;
    ErrorHandler& errors;
    Interaction& ui;
    layout::ReportGrid& grid;
    const Settings& settings;
    BusyPointer& busy;  // the hourglass while the drill target opens
};

// What the last mnuDrillDown_Click found (for the caller's status and for tests).
struct DrillDownResult {
    std::vector<DrillCell> cells;  // the cells used, in column then row order
    QStringList targets;           // the target list
    QString target;                // the target opened ("" when none)
    QString constraint;            // the drill-down constraint left in force
    bool opened = false;
};

class DrillAnalysis {
  public:
    // `report` and `window` must outlive the command.
    DrillAnalysis(DrillEnv env, DrillReport& report, DrillWindow& window);

    // "Define D&rill Analysis". True when a target was written into the selected columns.
    bool mnuDefineDrillDown_Click();
    // "Drill Analysis" (F4). True when the target report was opened.
    bool mnuDrillDown_Click();
    // "Remove Drill Analysis Constraints".
    void mnuRemoveDDConstraints_Click();

    // The drill value of dimension slot j (0..19): the source report's report-level base
    // group at the last drill (globalRestart's DrillSide::drillValue).
    QString drillValue(int j) const;
    const DrillDownResult& lastDrill() const { return last_; }

    // The cells a drill uses: with a selected block, every non-empty cell of its data
    // columns within the report and of its result rows; without one, the non-empty cells
    // of the active column painted in a colour other than black. The active cell selected
    // alone (as a click leaves it) is no block. Needs ColumnSelect's range (call after a
    // successful ColumnSelect).
    std::vector<DrillCell> cellsToUse() const;
    // The columns the cells come from (the block's data columns, or the active column).
    std::vector<int> chosenColumns() const;
    // The row-header columns of the report in grid order.
    std::vector<RowHeader> rowHeaders() const;

  private:
    QString titleOf(const QString& name) const;
    void setStatus(const QString& prompt, const QString& variable);
    std::optional<QString> pickTarget(const QStringList& targets);

    DrillEnv env_;
    DrillReport& report_;
    DrillWindow& window_;
    std::array<QString, layout::kMaxDimensions> drillValues_;
    DrillDownResult last_;
};

}  // namespace vl::drill
