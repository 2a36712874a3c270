#pragma once
// The window's sides of the workbench's report procedures: clearandhide and globalRestart
// (reports::RestartWindow), the lifecycle (reports::LifecycleWindow), New Report
// (reports::NewReportWindow) and the batch (reports::BatchWindow), over the main window,
// the report area, the headings and the star diagram of one report window.
namespace vl::reports {

struct ReportWindow;

// Creates the four sides (owned by the session), attaches them to the workbench of
// `work` and makes the restart side the session's (Session::restartWindow). Call once,
// after the star diagram is attached; the sides find it (or its absence) at each call.
// They detach themselves, and clear Session::restartWindow, when the session lets them go
// (before the workbench).
void attachWindowSides(ReportWindow& work);

}  // namespace vl::reports
