/*
 * Connects two menu entries and the panels' study buttons to the click functions that do the work.
 * Handlers look up focus, box text and the selected item at click time, so they act on what the
 * panels show then. Button handlers swallow a VlError through guarded, while the menu handlers let
 * it pass to their caller.
 */
#include "display/study_commands.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/errors.h"
#include "app/window/action_registry.h"
#include "display/star_display.h"

namespace vl {

namespace {

std::optional<int> focusedDimension(display::StarDisplay& display) {
    for (int i = 0; i < display.panelCount(); ++i)
        if (QListWidget* l = display.dimensionList(i); l && l->hasFocus()) return i;
    return std::nullopt;
}

// A control that is missing or is not a QLineEdit reads as empty text, just like an empty box.
QString boxText(display::StarDisplay& display, int i, const QString& name) {
    auto* box = qobject_cast<QLineEdit*>(display.studyControl(i, name));
    return box ? box->text() : QString();
}

// Button clicks come straight from the event loop: an abort error stops here, after the
// error protocol has shown it.
template <typename Fn>
void guarded(Fn fn) {
    try {
        fn();
    } catch (const VlError&) {
    }
}

}  // namespace

bool attachStudyCommands(window::ActionRegistry& actions, StudyServices& studies,
                         display::StarDisplay& display) {
    // Both results are taken before they are combined, so a failed first entry does not keep the
    // second from being attached.
    const bool a = actions.attach(QStringLiteral("mnuCreateStudyfromReport"),
                                  [&studies] { mnuCreateStudyfromReport_Click(studies); });
    const bool b = actions.attach(QStringLiteral("mnuRemoveStudy"), [&studies, &display] {
        // The study left the report's definition.
        if (mnuRemoveStudy_Click(studies, focusedDimension(display)))
            studies.app.reportChanged = true;
    });
    return a && b;
}

void connectStudyButtons(display::StarDisplay& display, StudyServices& studies) {
    for (int i = 0; i < display.panelCount(); ++i) {
        auto* create =
            qobject_cast<QPushButton*>(display.studyControl(i, QStringLiteral("CreateStudy")));
        auto* remove =
            qobject_cast<QPushButton*>(display.studyControl(i, QStringLiteral("DeleteStudy")));
        // The mark on the create button stands for the pair; without it, a second call would
        // connect both again and one click would run its command twice.
        if (!create || !remove || create->property("vlStudyConnected").toBool()) continue;
        create->setProperty("vlStudyConnected", true);
        // The panel index is copied because the loop variable is gone by the time of a click.
        QObject::connect(create, &QPushButton::clicked, &display, [&display, &studies, i] {
            guarded([&] {
                CreateStudy_Click(studies, i, boxText(display, i, QStringLiteral("FirstStudyArg")),
                                  boxText(display, i, QStringLiteral("SecondStudyArg")),
                                  display.state().pendingSetOperation);
            });
        });
        QObject::connect(remove, &QPushButton::clicked, &display, [&display, &studies, i] {
            QListWidgetItem* item = display.dimensionList(i)->currentItem();
            guarded([&] {
                DeleteStudy_Click(studies, i,
                                  item ? std::optional<QString>(item->text()) : std::nullopt);
            });
        });
    }
}

}  // namespace vl
