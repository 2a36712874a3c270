#pragma once
// The drill commands wired to the report workbench (reports/workbench.h): the lifecycle's
// save question, chooser, open and drill-across counts, the workbench's run, grid and
// family model, New Report's blank report, and globalRestart's drill values. The caller
// gives what the workbench does not own: the command-state applier of the window and the
// status bar.
//
// The objects hold references to the workbench and its environment, which must outlive
// them.
#include <functional>
#include <memory>

#include "reports/restart.h"
#include "drill/drill_across.h"
#include "drill/drill_analysis.h"
#include "reports/workbench.h"

namespace vl::drill {

struct DrillWiring {
    AppState& app;
    ErrorHandler& errors;
    Interaction& ui;
    const Settings& settings;
    reports::RestartHooks& restartHooks;
    // Applies a command state to the menus even during a drill.
    std::function<void(const QString& state)> applyCommandState;
    std::function<void(const QString& prompt, const QString& variable)> status;
    // DoOpenBlankReport of the current family; it must call DrillAcross::InsertDrillAcrossCols
    // after the blank report is set up. Unset: the workbench's New Report, whose
    // drill-across step makeDrillParts fills.
    std::function<void()> openBlankReport;
};

struct DrillParts {
    std::unique_ptr<DrillAnalysis> analysis;
    std::unique_ptr<DrillAcross> across;
};

// Builds both commands on the workbench and fills RestartHooks::drillValue, the
// workbench's drill-across chooser button, New Report's drill-across column insertion and
// the lifecycle's end of a pending drill across (New Report, Open Report, Close).
DrillParts makeDrillParts(reports::ReportWorkbench& bench, const DrillWiring& w);

}  // namespace vl::drill
