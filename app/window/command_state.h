#pragma once
// SetCommandState: switches the main window's commands to one of the five command states
// by the rules of the command table. During a drill (the current operation contains
// "Drill Down" or is "Drill Across") nothing changes. On success the state word is
// recorded in AppState::commandState and pending window events run; an error while
// switching shows its text in a plain message box and ends the switch.
#include <QString>

#include "app/app_state.h"
#include "ui/interaction.h"

namespace vl::window {

class ActionRegistry;

void SetCommandState(ActionRegistry& registry, AppState& app, Interaction& ui,
                     const QString& stateWord);

// The same switch without the drill rule: for the drill itself, which sets the menus of
// the report it opened while its operation is still in progress.
void ApplyCommandState(ActionRegistry& registry, AppState& app, Interaction& ui,
                       const QString& stateWord);

}  // namespace vl::window
