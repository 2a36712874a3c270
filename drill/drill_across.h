#pragma once
// Drill across: the columns of the current report carried into a new report of another
// family in the same database, so that measures of two fact tables stand side by side.
//
// - mnuDrillAcross_Click ("Drill Across", F5): refused with "Drilling across is not
//   permitted in this database." when the family's DrillAcrossOK? flag is off
//   (action "Drill Across Denied", nothing changed). Otherwise takes the snapshot of the
//   report (the setup block rows 11 to 71 of every report and companion column, N, A,
//   each dimension slot's table and report-level base group) and opens the report chooser
//   in the mode "Drill Across" (drillacrossreport).
// - cmdDARep_Click: the chooser's "Drill Across" button on a family node: that family
//   becomes the current one and a blank report of it opens (DoOpenBlankReport).
// - InsertDrillAcrossCols: called by DoOpenBlankReport once the blank report is set up;
//   pastes the snapshot, carries each base group to the target dimension of the same
//   table name, moves the columns' versus and base group cells to the mapped slots, marks every
//   column "empty" so the next run fetches everything, and writes the origin counts into column 3
//   of rows 8 and 10. Does nothing unless a drill across is pending.
//
// DrillAcross is plain logic over the report grid, the family model (the source family
// when the snapshot is taken, the target family once the blank report is set up) and the
// application state; the window and the report side's steps come in through DrillWindow
// and DrillReport (drill/drill_host.h). Failures go to the error protocol under the
// procedure's own name (module "Orlin1"); an abort error leaves as VlError.
#include <QString>
#include <QStringList>

#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "drill/drill_host.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"
#include "ui/interaction.h"

namespace vl::drill {

inline const QString kDrillAcrossDenied =
    QStringLiteral("Drilling across is not permitted in this database.");
inline const QString kDrillAcrossMark = QStringLiteral("drill across");

// What the source report hands to the new one.
struct DrillAcrossSnapshot {
    int lastCol = 0;         // the last used grid column of the source
    QString text;            // block rows 11..71 x columns 4..lastCol (TAB / CR LF)
    int columns = 0;         // N of the source; 0: no drill across pending
    int attributes = 0;      // A of the source
    QStringList tables;      // per source slot: dimension table
    QStringList baseGroups;  // per source slot: report-level base group (column 2)
};

struct DrillAcrossEnv {
    AppState& app;
    ErrorHandler& errors;
    Interaction& ui;
    layout::ReportGrid& grid;
    const FamilyModel& family;
};

class DrillAcross {
  public:
    // `report` and `window` must outlive the command.
    DrillAcross(DrillAcrossEnv env, DrillReport& report, DrillWindow& window);

    // "Drill Across" (F5). False when refused.
    bool mnuDrillAcross_Click();
    // Empties the drill-down constraint and shows the chooser in the mode "Drill Across".
    void drillacrossreport();
    // The chooser's "Drill Across" button with the selected family node's tag. True: the
    // chooser is to be hidden.
    bool cmdDARep_Click(const QString& familyTag);
    // See the header comment. True when columns were inserted.
    bool InsertDrillAcrossCols();

    // A snapshot waits for its blank report.
    bool pending() const { return pending_; }
    // New Report, Open Report, Close and drill analysis: no drill across any more.
    void cancel();
    const DrillAcrossSnapshot& snapshot() const { return snap_; }
    // Source slot -> target slot of the same table name (-1 when the target lacks it),
    // as the last insertion found it.
    const std::vector<int>& slotMap() const { return slotMap_; }

    // Takes the snapshot of the report in the grid (part of mnuDrillAcross_Click).
    void takeSnapshot();

  private:
    DrillAcrossEnv env_;
    DrillReport& report_;
    DrillWindow& window_;
    DrillAcrossSnapshot snap_;
    std::vector<int> slotMap_;
    bool pending_ = false;
};

}  // namespace vl::drill
