#pragma once
// The main window's commands as data: every menu, menu entry and toolbar button with its
// control name, caption, shortcut and place, and the rule by which each command state
// enables it. The window builds its menus from this table (ActionRegistry) and
// SetCommandState applies the rules; nothing else lists commands.
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vl::window {

// How one command state treats a command.
enum class Rule : char {
    Enabled,    // E
    Disabled,   // D
    IfPrinter,  // P: enabled exactly when a printer is available
    Unchanged,  // -: left as it is
};

// The five command states in the order of CommandSpec::rules.
enum class StateIndex { Running = 0, Open = 1, SomeColumns = 2, Run = 3, Close = 4 };

// Maps a state word ("RUN REPORT", ...) to its index; nothing for an unknown word.
std::optional<StateIndex> stateIndex(const QString& stateWord);

enum class CommandKind { Menu, Entry, Separator, ToolButton };

struct CommandSpec {
    CommandKind kind = CommandKind::Entry;
    QString name;      // control name (objectName), e.g. "mnuSave"; a tool button's key
    QString caption;   // with the "&" of its access key
    QString shortcut;  // portable text for QKeySequence ("Ctrl+N", "F2", "Del"), may be empty
    QString menu;      // control name of the menu that holds it; empty for top menus/buttons
    // Per state (StateIndex order). Commands the state table does not name stay Unchanged.
    std::array<Rule, 5> rules{Rule::Unchanged, Rule::Unchanged, Rule::Unchanged, Rule::Unchanged,
                              Rule::Unchanged};
    bool alwaysDisabled = false;  // present, never enabled, does nothing
    bool hidden = false;          // never shown
};

// The whole table, menus before their entries, in menu-bar order.
const std::vector<CommandSpec>& commandTable();

// The entry of `name`, or nullptr.
const CommandSpec* findCommand(const QString& name);

// What `stateWord` asks of command `spec`: true = enable, false = disable, nothing = leave
// it. Always-disabled entries are always false. An unknown state word leaves everything.
std::optional<bool> ruleFor(const CommandSpec& spec, const QString& stateWord,
                            bool printerAvailable);

// True when the current operation is a drill, during which the menus stay as they are.
bool isDrillOperation(const QString& currentOperation);

}  // namespace vl::window
