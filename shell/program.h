#pragma once
// The program's composition: the start-up services the program runs with, wired to the
// report subsystem (window and command line) and the sample warehouse. main() and the
// wiring test build the program through this one function.
#include "shell/startup.h"

namespace vl {
class QtInteraction;
}
namespace vl::reports {
struct ReportWindow;
}

namespace vl::program {

// The desktop's services (window::defaultServices) with the sample warehouse's first run
// and --sample DIR, the report window attached to every window session (the dialogs
// parented to its main window) and the scheduled runs of the command line. When
// `attached` is given, each window session's report window is handed to it.
window::StartupServices programServices(QtInteraction& ui,
                                        reports::ReportWindow** attached = nullptr);

}  // namespace vl::program
