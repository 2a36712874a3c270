/*
 * Applies one command state to the window by asking ruleFor about each command in the table and
 * setting the matching action in the registry. SetCommandState adds only the drill check before it
 * hands over to ApplyCommandState. The registry must be built first, since a missing action counts
 * as an error.
 */
#include "app/window/command_state.h"

#include <QAction>
#include <QCoreApplication>

#include <exception>

#include "app/errors.h"
#include "app/window/action_registry.h"
#include "app/window/command_table.h"

namespace vl::window {

void SetCommandState(ActionRegistry& registry, AppState& app, Interaction& ui,
                     const QString& stateWord) {
    if (isDrillOperation(app.currentOperation)) return;
    ApplyCommandState(registry, app, ui, stateWord);
}

void ApplyCommandState(ActionRegistry& registry, AppState& app, Interaction& ui,
                       const QString& stateWord) {
    try {
        for (const CommandSpec& spec : commandTable()) {
            if (spec.kind == CommandKind::Separator) continue;
            QAction* a = registry.action(spec.name);
            // Commands earlier in the table keep their new setting when this throws, while
            // commandState keeps its old word.
            if (!a) throw VlError(errnum::kInvalidArgument, "No command named " + spec.name);
            if (const auto on = ruleFor(spec, stateWord, app.printerAvailable)) a->setEnabled(*on);
        }
        // An unknown word is not recorded, though always-disabled commands have been switched off
        // by then.
        if (stateIndex(stateWord)) app.commandState = stateWord;
    } catch (const std::exception& e) {
        ui.msgBox(QString::fromLocal8Bit(e.what()));
        return;
    }
    QCoreApplication::processEvents();
}

}  // namespace vl::window
