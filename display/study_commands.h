#pragma once
// The wiring of the study commands into the main window and the star display's dimension
// panels (the study logic itself is in groups/studies.h).
//
//   attachStudyCommands(window.actions(), studies, display);  // the two menu entries
//   connectStudyButtons(display, studies);  // after each drawschema that creates panels
//
// Both keep references: `studies` and `display` must outlive the window's actions and
// the panels' buttons. Every handler's errors have been through the error protocol.
#include "groups/studies.h"

namespace vl::window {
class ActionRegistry;
}
namespace vl::display {
class StarDisplay;
}

namespace vl {

// "mnuCreateStudyfromReport" and "mnuRemoveStudy" (the dimension whose panel list has the
// focus is the one whose study is removed). False when an entry could not be attached.
bool attachStudyCommands(window::ActionRegistry& actions, StudyServices& studies,
                         display::StarDisplay& display);

// The CreateStudy and DeleteStudy buttons of every panel the display has now (panels
// already connected are skipped): the set operation of the two study boxes with the
// pending operation, and the deletion of the selected STUDIES entry.
void connectStudyButtons(display::StarDisplay& display, StudyServices& studies);

}  // namespace vl
