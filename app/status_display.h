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
// On F10 + Yes, or when the run was asked to stop (setStopRequested: the window's Cancel
// and Esc, a signal on the command line), it deletes the result rows, sets the command
// state "SOME COLUMNS REPORT" and throws VlError(appError(kAbortReport), "Abort Report"),
// which the error protocol carries to DoCreateReport. Nothing else throws.
#include <QString>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "ui/interaction.h"
#include "ui/status_bar.h"

namespace vl {

class StatusDisplay {
  public:
    StatusDisplay(AppState& app, Interaction& ui, const KeyState& keys)
        : app_(app), ui_(ui), keys_(keys) {}

    // Lets pending window events run (QCoreApplication::processEvents in the program).
    void setProcessEvents(std::function<void()> fn) { hooks_.processEvents = std::move(fn); }
    // Deletes the result rows of the report grid (DeleteAllRows).
    void setDeleteAllRows(std::function<void()> fn) { hooks_.deleteAllRows = std::move(fn); }
    // Applies a command state to the menus (SetCommandState); app.commandState is set first.
    void setCommandStateApplier(std::function<void(const QString&)> fn) {
        hooks_.applyCommandState = std::move(fn);
    }
    // Refreshes the window that holds the bar (after "No" to the abort question).
    void setWindowRefresh(std::function<void()> fn) { hooks_.refreshWindow = std::move(fn); }
    // Whether the running report was asked to stop (the report run sets it).
    void setStopRequested(std::function<bool()> fn) { hooks_.stopRequested = std::move(fn); }
    // The clock of the throttle in milliseconds (tests set it; default a steady clock).
    void setClock(std::function<qint64()> msNow) { hooks_.clock = std::move(msNow); }
    static constexpr qint64 kThrottleMs = 100;

    // What the setters above set (the wiring test checks them).
    struct Hooks {
        std::function<void()> processEvents;
        std::function<void()> deleteAllRows;
        std::function<void(const QString&)> applyCommandState;
        std::function<void()> refreshWindow;
        std::function<bool()> stopRequested;
        std::function<qint64()> clock;
    };
    const Hooks& hooks() const { return hooks_; }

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
    Hooks hooks_;
    qint64 lastRepaint_ = -1;  // the clock at the last repaint during a run, -1: none yet
    QString prompt_;
    QString variable_;
    int repaintRequest_ = 0;  // 0 or 10
};

}  // namespace vl
