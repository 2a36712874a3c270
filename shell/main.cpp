// The program's entry: creates the Qt application and hands over to the start-up
// sequence (shell/startup.h) with the desktop's services.
#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/program.h"
#include "shell/startup.h"
#include "shell/sample_startup.h"
#include "ui/qt_interaction.h"

namespace {

void nameTheApplication() {
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    QCoreApplication::setApplicationVersion(VELMORA_VERSION);
}

// --help, --sample DIR and a refused command line open no window: they run on a core
// application, so a shell without a display runs them too.
std::optional<int> runWithoutWindow(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (!vl::window::runsWithoutWindow(args)) return std::nullopt;
    QCoreApplication app(argc, argv);
    nameTheApplication();
    return vl::window::runWithoutWindow(QCoreApplication::arguments(),
                                        vl::sample::runSampleCommand);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = runWithoutWindow(argc, argv)) return *code;
    // Scheduled runs (--batch, --run, a batch's --batch-step) never open a window: the offscreen platform needs
    // no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0 || std::strcmp(argv[i], "--run") == 0 ||
            std::strcmp(argv[i], "--batch-step") == 0 ||
            std::strcmp(argv[i], "--add-family") == 0 || std::strcmp(argv[i], "--check-family") == 0)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    nameTheApplication();

    vl::QtInteraction ui;
    return vl::window::velmoraMain(app, vl::program::programServices(ui), ui);
}
