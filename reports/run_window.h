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
//
// The rest is not here: the family display is locked during a run by the run's window side
// (query::RunWindow, attached by the window session), the report area refuses drops
// itself, and the command state disables every command that would change the report.
#include <QString>

#include <functional>

#include "app/window/main_window.h"
#include "query/report_run.h"
#include "ui/interaction.h"

namespace vl::reports {

// The question asked before a command that would end the run.
QString abortRunQuestion();

// What the window's report side (window::WindowReport) asks the run before it lets the
// user go on; the window's report side calls it from its own answers.
class RunInWindow {
  public:
    RunInWindow(window::MainWindow& window, query::ReportRun& run, Interaction& ui)
        : window_(window), run_(run), ui_(ui) {}
    // Esc: true when a run was on and is asked to stop.
    bool cancel();
    // Before a command: true holds Close, New and Open Report back while a run is on (the
    // question is asked; Yes triggers the command again once the run has ended).
    bool holdCommand(const QString& name);
    // Before the save question of the window's close: true while a run is on (the
    // question is asked; Yes closes the window again once the run has ended).
    bool holdClose();

  private:
    // Yes: the run is asked to stop and `then` runs once every handler under way (the
    // run's among them) has returned.
    void askToCancel(std::function<void()> then);

    window::MainWindow& window_;
    query::ReportRun& run_;
    Interaction& ui_;
};

}  // namespace vl::reports
