#pragma once
// The report run in the main window while it is on: the window stays live (the run waits
// for its worker with the event loop served), so this keeps what the user can do then to
// what cannot spoil the run.
//
// - Esc stops the run (as the progress strip's Cancel does); F10 asks "Do you want to
//   abort running report?" (the run's own poll, app/status_display.h).
// - Close Report, New Report and Open Report, and Exit or the window's close button, ask
//   "Do you want to abort running report?" first: No lets the run go on and the command
//   does nothing; Yes cancels the run and, once it has ended, the command runs as it
//   would have (with its save question).
// - The family display takes no drags or clicks while the run is on (the report area
//   refuses drops itself; the command state disables every command that would change
//   the report).
#include "app/window/main_window.h"
#include "reports/workbench.h"

namespace vl::reports {

// The question asked before a command that would end the run.
QString abortRunQuestion();

void attachRunToWindow(window::MainWindow& window, ReportWorkbench& bench, Interaction& ui);

}  // namespace vl::reports
