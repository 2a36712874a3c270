#pragma once
// Wires the report run into the main window's commands: "Run &Report" (mnuCreateReport,
// F2), "Clear Rows and Run" (mnuClearAndRun) and the toolbar button whose key is
// "Run Report" (MainWindow::toolbarButtonClick triggers the registry's "Run Report").
// The start-up composition calls it once, after the window has built its actions:
//
//   query::RunEnv env{app,   errors, reportGrid, family, statusDisplay, window.panels(),
//                     timer, keys,   runHost,    busy,   &runWindow};
//   query::ReportRun run(env);  // env and run live as long as the window
//   query::attachRunCommands(window.actions(), run);
//
// (reports::ReportWorkbench builds its RunEnv so; use its run() there.)
//
// Success: all three handlers are attached (an attached handler is replaced) and true is
// returned. A name the registry does not know attaches nothing and makes the result
// false; the others are attached anyway. `run` must outlive the registry's handlers.
#include "app/window/action_registry.h"
#include "query/report_run.h"

namespace vl::query {

// The registry names the run answers to.
inline const QString kRunReportMenu = QStringLiteral("mnuCreateReport");
inline const QString kClearAndRunMenu = QStringLiteral("mnuClearAndRun");
inline const QString kRunReportButton = QStringLiteral("Run Report");

bool attachRunCommands(window::ActionRegistry& actions, ReportRun& run);

}  // namespace vl::query
