#pragma once
// DisplayStatusBar: writes the current step to a status bar, repainting only when a text
// changed (or a family or force is given), lets pending window events run after each
// repaint, and, while a report runs, is where F10 aborts the run.
//
// On F10 + Yes it deletes the result rows, sets the command state "SOME COLUMNS REPORT"
// and throws VlError(appError(kAbortReport), "Abort Report"), which the error protocol
// carries to DoCreateReport. Nothing else throws.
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
    void setProcessEvents(std::function<void()> fn) { processEvents_ = std::move(fn); }
    // Deletes the result rows of the report grid (DeleteAllRows).
    void setDeleteAllRows(std::function<void()> fn) { deleteAllRows_ = std::move(fn); }
    // Applies a command state to the menus (SetCommandState); app.commandState is set first.
    void setCommandStateApplier(std::function<void(const QString&)> fn) {
        applyCommandState_ = std::move(fn);
    }
    // Refreshes the window that holds the bar (after "No" to the abort question).
    void setWindowRefresh(std::function<void()> fn) { refreshWindow_ = std::move(fn); }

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

    AppState& app_;
    Interaction& ui_;
    const KeyState& keys_;
    std::function<void()> processEvents_;
    std::function<void()> deleteAllRows_;
    std::function<void(const QString&)> applyCommandState_;
    std::function<void()> refreshWindow_;
    QString prompt_;
    QString variable_;
    int repaintRequest_ = 0;  // 0 or 10
};

}  // namespace vl
