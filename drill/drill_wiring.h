#pragma once
// The drill commands wired to the report workbench (reports/workbench.h): the lifecycle's
// save question, chooser, open and drill-across counts, the workbench's run, grid and
// family model, New Report's blank report, and globalRestart's drill values: the parts'
// DrillReport. The caller gives what the workbench does not own: the window the commands
// run in (DrillWindow, drill/drill_host.h), which must outlive the parts.
//
// The objects hold references to the workbench and its environment, which must outlive
// them (the parts' side detaches itself from the workbench when it goes).
#include <memory>

#include "drill/drill_across.h"
#include "drill/drill_analysis.h"
#include "reports/restart.h"
#include "reports/workbench.h"

namespace vl::drill {

struct DrillWiring {
    AppState& app;
    ErrorHandler& errors;
    Interaction& ui;
    const Settings& settings;
    DrillWindow& window;
};

struct DrillParts {
    // The report side the commands use, over the workbench; it outlives them.
    std::unique_ptr<DrillReport> report;
    std::unique_ptr<DrillAnalysis> analysis;
    std::unique_ptr<DrillAcross> across;
    // The workbench's side of both (reports::DrillSide), over the two: attached to the
    // workbench while it exists, detached when it goes.
    std::unique_ptr<reports::DrillSide> side;
};

// Builds both commands on the workbench and attaches their DrillSide to it: globalRestart's
// drill values, the workbench's drill-across chooser button, New Report's drill-across
// column insertion and the lifecycle's end of a pending drill across (New Report, Open
// Report, Close).
DrillParts makeDrillParts(reports::ReportWorkbench& bench, const DrillWiring& w);

}  // namespace vl::drill
