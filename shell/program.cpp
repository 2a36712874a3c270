#include "shell/program.h"

#include "shell/headless.h"
#include "shell/sample_startup.h"
#include "ui/qt_interaction.h"

namespace vl::program {

window::StartupServices programServices(QtInteraction& ui, reports::ReportWindow** attached) {
    window::StartupServices services = window::defaultServices();
    sample::addSampleServices(services);
    services.attachSubsystems = [&ui, attached](window::Session& s) {
        ui.setParent(s.window.get());
        reports::ReportWindow& w = reports::attachInteractiveReports(s);
        if (attached) *attached = &w;
    };
    services.runHeadless = reports::runHeadless;
    return services;
}

}  // namespace vl::program
