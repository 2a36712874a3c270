// The program's entry: creates the Qt application and hands over to the start-up
// sequence (app/window/startup.h) with the desktop's services.
#include <QApplication>

#include "app/window/startup.h"
#include "reports/report_attach.h"
#include "ui/qt_interaction.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    QCoreApplication::setApplicationVersion(VELMORA_VERSION);

    vl::QtInteraction ui;
    vl::window::StartupServices services = vl::window::defaultServices();
    services.attachSubsystems = [&ui](vl::window::Session& s) {
        ui.setParent(s.window.get());
        vl::reports::attachReportWork(s);
    };
    return vl::window::velmoraMain(app, std::move(services), ui);
}
