#pragma once
// The main window's actions, built once from the command table (command_table.h). Each
// menu, menu entry and the toolbar button exists exactly once here, under its control
// name. The subsystem that owns a command attaches its handler by name:
//
//   registry.attach("mnuSave", [&] { reports.SaveReport(); });
//
// A triggered action runs its handler through the guard given at construction, so no
// exception ever reaches the Qt event loop. An action without a handler does nothing.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/window/command_table.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace vl::window {

class ActionRegistry : public QObject {
  public:
    using Handler = std::function<void()>;
    // Runs a handler for the command `name`, catching whatever it throws.
    using Guard = std::function<void(const QString& name, const Handler& handler)>;

    explicit ActionRegistry(QWidget* owner, Guard guard);

    // Creates the menus and entries in `bar` and the tool button in `toolbar`, in table order.
    void build(QMenuBar* bar, QToolBar* toolbar);

    // The action of a command (a menu's own action for menus); nullptr for unknown names.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // Sets (or replaces) the handler of a command. Returns false, attaching nothing, for an
    // unknown name or an entry that is always disabled.
    bool attach(const QString& name, Handler handler);
    bool isAttached(const QString& name) const { return handlers_.contains(name); }
    // Entries a user can choose and the tool button that have no handler yet, in table
    // order.
    QStringList unattached() const;

    // Runs the command's handler through the guard, as a click would (even when the action
    // is disabled: callers check isEnabled when that matters). Unknown or unattached: nothing.
    void trigger(const QString& name);

  private:
    QWidget* owner_;
    Guard guard_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, Handler> handlers_;
};

}  // namespace vl::window
