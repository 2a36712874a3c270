// The program's entry: creates the Qt application and hands over to the start-up
// sequence (app/window/startup.h) with the desktop's services.
#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "app/window/startup.h"
#include "reports/headless.h"
#include "ui/qt_interaction.h"

int main(int argc, char** argv) {
    // Scheduled runs (--batch, --run) never open a window: the offscreen platform needs
    // no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0 || std::strcmp(argv[i], "--run") == 0 ||
            std::strcmp(argv[i], "--add-family") == 0 || std::strcmp(argv[i], "--check-family") == 0)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    QCoreApplication::setApplicationVersion(VELMORA_VERSION);

    vl::QtInteraction ui;
    vl::window::StartupServices services = vl::window::defaultServices();
    services.attachSubsystems = [&ui](vl::window::Session& s) {
        ui.setParent(s.window.get());
        vl::reports::attachInteractiveReports(s);
    };
    services.runHeadless = vl::reports::runHeadless;
    return vl::window::velmoraMain(app, std::move(services), ui);
}
