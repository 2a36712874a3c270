#pragma once
// The program's composition: the start-up services and steps the program runs with,
// wired to the report subsystem (window and command line) and the sample warehouse.
// main() and the wiring test build the program through these.
#include "shell/startup.h"

namespace vl {
class QtInteraction;
}
namespace vl::reports {
struct ReportWindow;
}

namespace vl::program {

// The desktop's services (window::defaultServices) with the sample warehouse's
// --sample DIR.
window::StartupServices programServices();

// The program's start-up steps: the sample warehouse on a first run, the metadata store,
// the settings and the data workspace of the shell, the report window attached to every
// window session (the dialogs parented to its main window) and the scheduled runs of the
// command line. When `attached` is given, each window session's report window is handed
// to it. `ui` outlives the steps.
class ProgramSteps final : public window::StartupSteps {
  public:
    explicit ProgramSteps(QtInteraction& ui, reports::ReportWindow** attached = nullptr)
        : ui_(ui), attached_(attached) {}
    void prepareSample(window::Session& s) override;
    void createMetadataStore(window::Session& s) override;
    void setupRegistryInfo(window::Session& s) override;
    void openEnvironment(window::Session& s) override;
    void attachSubsystems(window::Session& s) override;
    int runHeadless(const window::StartupOptions& options,
                    const window::StartupServices& services) override;

  private:
    QtInteraction& ui_;
    reports::ReportWindow** attached_;
};

}  // namespace vl::program
