#pragma once
// DisplayStatusBar: writes the current step to a status bar, repainting only when a text
// changed (or a family or force is given), lets pending window events run after each
// repaint, and, while a report runs, is where F10 aborts the run.
//
// While a report runs the bar is repainted at most once per throttle interval (100 ms):
// a step that follows too soon is remembered and shown by the first call after the
// interval (a force or a family repaints at once). A run's texts thus stay those of its
// steps ("Query row n") without one repaint per row.
//
// On F10 + Yes, or when the attached run was asked to stop (AbortableRun: the window's
// Cancel and Esc, a signal on the command line), it deletes the result rows, sets the
// command state "SOME COLUMNS REPORT" and throws VlError(appError(kAbortReport), "Abort
// Report"), which the error protocol carries to DoCreateReport. Nothing else throws.
#include <QString>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "ui/interaction.h"
#include "ui/status_bar.h"

namespace vl {

// What the status display needs of the program around it. Required: the session passes
// the program's event loop (tests a recording host); the display keeps a reference, so
// the host outlives it.
class StatusHost {
  public:
    virtual ~StatusHost() = default;
    // Lets pending window events run after a repaint (QCoreApplication::processEvents).
    virtual void processEvents() = 0;
};

// The report run as the abort sees it. The run attaches itself for its lifetime
// (query/report_run.h), so no composition can leave it out; with none attached nothing
// stops and F10's abort deletes no rows.
class AbortableRun {
  public:
    virtual ~AbortableRun() = default;
    // Whether the run was asked to stop (the window's Cancel and Esc, a signal).
    virtual bool stopRequested() const = 0;
    // Deletes the result rows of the report grid (DeleteAllRows).
    virtual void deleteResultRows() = 0;
};

// The window around the bar. Optional: the window session attaches it once the main
// window is built and detaches it before the window goes; the command line has no menus
// and no window and attaches none, and the display then skips these steps.
class StatusWindow {
  public:
    virtual ~StatusWindow() = default;
    // SetCommandState on the menus (app.commandState is set first).
    virtual void applyCommandState(const QString& state) = 0;
    // Refreshes the window that holds the bar (after "No" to the abort question).
    virtual void refreshWindow() = 0;
};

class StatusDisplay {
  public:
    StatusDisplay(AppState& app, Interaction& ui, const KeyState& keys, StatusHost& host)
        : app_(app), ui_(ui), keys_(keys), host_(host) {}

    // The run whose abort DisplayStatusBar carries out (null: none).
    void attachRun(AbortableRun* run) { run_ = run; }
    const AbortableRun* attachedRun() const { return run_; }

    // The window's side (null: none, as on the command line).
    void attachWindow(StatusWindow* window) { window_ = window; }
    const StatusWindow* attachedWindow() const { return window_; }
    // The clock of the throttle in milliseconds (tests set it; default a steady clock).
    void setClock(std::function<qint64()> msNow) { clock_ = std::move(msNow); }
    static constexpr qint64 kThrottleMs = 100;

    // While a report runs and F10 is held down: asks "Do you want to abort running
    // report?"; true on Yes (nothing else is done), false otherwise (after No the window
    // is refreshed).
    bool askAbort();

    // `prompt` / `variable` nullopt: keep the remembered text. `family` given: write the
    // "Family" panel too.
    void DisplayStatusBar(StatusBar& bar, const std::optional<QString>& prompt,
                          const std::optional<QString>& variable,
                          const std::optional<QString>& family = std::nullopt, bool force = false);

    // Form_Activate: remember the texts the bar shows now.
    void rememberPanels(const StatusBar& bar);

    const QString& rememberedPrompt() const { return prompt_; }
    const QString& rememberedVariable() const { return variable_; }

  private:
    void pollAbort();
    qint64 now() const;

    AppState& app_;
    Interaction& ui_;
    const KeyState& keys_;
    StatusHost& host_;
    AbortableRun* run_ = nullptr;
    StatusWindow* window_ = nullptr;
    std::function<qint64()> clock_;
    qint64 lastRepaint_ = -1;  // the clock at the last repaint during a run, -1: none yet
    QString prompt_;
    QString variable_;
    int repaintRequest_ = 0;  // 0 or 10
};

}  // namespace vl
