/*
 * Creates the menus and the toolbar buttons from the command table and routes a triggered action
 * by its name to a handler. build walks the table once and files the actions and menus under their
 * names. Handlers live in a hash of their own, checked against the table and not against the built
 * actions, so attach works before build as well as after it. trigger is where the two meet, for a
 * click and for a direct call alike.
 */
#include "app/window/action_registry.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace vl::window {

ActionRegistry::ActionRegistry(QWidget* owner, Guard guard)
    : QObject(owner), owner_(owner), guard_(std::move(guard)) {}

void ActionRegistry::build(QMenuBar* bar, QToolBar* toolbar) {
    for (const CommandSpec& spec : commandTable()) {
        switch (spec.kind) {
            case CommandKind::Menu: {
                QMenu* m = bar->addMenu(spec.caption);
                m->setObjectName(spec.name);
                m->menuAction()->setObjectName(spec.name);
                // Entries and separators find their menu through this hash, so a menu's line must
                // come before theirs in the table.
                menus_.insert(spec.name, m);
                actions_.insert(spec.name, m->menuAction());
                break;
            }
            case CommandKind::Separator: {
                // value gives nullptr for a menu name not filed yet, and the separator is then
                // dropped.
                if (QMenu* m = menus_.value(spec.menu)) m->addSeparator();
                break;
            }
            case CommandKind::Entry:
            case CommandKind::ToolButton: {
                auto* a = new QAction(spec.caption, owner_);
                a->setObjectName(spec.name);
                if (!spec.shortcut.isEmpty()) {
                    a->setShortcut(QKeySequence(spec.shortcut, QKeySequence::PortableText));
                    a->setShortcutContext(Qt::WindowShortcut);
                }
                if (spec.alwaysDisabled) a->setEnabled(false);
                if (spec.hidden) a->setVisible(false);
                const QString name = spec.name;
                // The lambda keeps the name and not a handler, so a handler attached or replaced
                // after build is the one that runs.
                connect(a, &QAction::triggered, this, [this, name] { trigger(name); });
                actions_.insert(spec.name, a);
                if (spec.kind == CommandKind::ToolButton) {
                    a->setData(spec.name);  // the button's key
                    if (toolbar) toolbar->addAction(a);
                } else if (QMenu* m = menus_.value(spec.menu)) {
                    m->addAction(a);
                }
                break;
            }
        }
    }
}

QAction* ActionRegistry::action(const QString& name) const { return actions_.value(name); }

QMenu* ActionRegistry::menu(const QString& name) const { return menus_.value(name); }

bool ActionRegistry::attach(const QString& name, Handler handler) {
    const CommandSpec* spec = findCommand(name);
    // A menu's name is accepted, but build connects only entries and tool buttons, so a menu's
    // handler runs only through a direct call of trigger.
    if (!spec || spec->alwaysDisabled || spec->kind == CommandKind::Separator) return false;
    handlers_.insert(name, std::move(handler));
    return true;
}

QStringList ActionRegistry::unattached() const {
    QStringList out;
    for (const CommandSpec& spec : commandTable()) {
        if (spec.kind != CommandKind::Entry && spec.kind != CommandKind::ToolButton) continue;
        if (spec.alwaysDisabled || spec.hidden) continue;  // nothing a user can choose
        if (!handlers_.contains(spec.name)) out << spec.name;
    }
    return out;
}

void ActionRegistry::trigger(const QString& name) {
    const auto it = handlers_.constFind(name);
    if (it == handlers_.constEnd()) return;
    const Handler handler = it.value();  // a copy: the handler may re-attach itself
    if (guard_) {
        guard_(name, handler);
    } else {
        // Without a guard, whatever the handler throws passes on to the caller of trigger.
        handler();
    }
}

}  // namespace vl::window
