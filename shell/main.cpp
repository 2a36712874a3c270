// The program's entry: creates the Qt application and hands over to the start-up
// sequence (shell/startup.h) with the desktop's services.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/program.h"
#include "shell/sample_startup.h"
#include "shell/startup.h"
#include "ui/qt_interaction.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(leak_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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

// A scheduled run (cron, a service) often has no XDG_RUNTIME_DIR; Qt's platform then takes
// <temp>/runtime-<user> and warns about it on every run, into the scheduler's mail or log.
// Naming that same folder keeps the run quiet and changes nothing else: Qt still creates
// it owner-only and still warns when its permissions are wrong.
void nameTheDefaultRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const passwd* user = getpwuid(geteuid());
    const QString name =
        user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
    const QByteArray folder =
        QDir::toNativeSeparators(QDir::tempPath() + "/runtime-" + name).toLocal8Bit();
    setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = runWithoutWindow(argc, argv)) return *code;
    // Scheduled runs (--batch, --run, a batch's --batch-step) never open a window: the offscreen
    // platform needs no display.
    bool scheduled = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0 || std::strcmp(argv[i], "--run") == 0 ||
            std::strcmp(argv[i], "--batch-step") == 0 ||
            std::strcmp(argv[i], "--add-family") == 0 ||
            std::strcmp(argv[i], "--check-family") == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            nameTheDefaultRuntimeFolder();
            scheduled = true;
        }
    QApplication app(argc, argv);
    nameTheApplication();

    vl::QtInteraction ui;
    vl::program::ProgramSteps steps(ui);
    const int code = vl::window::velmoraMain(app, vl::program::programServices(), steps, ui);
    // A scheduled run has closed its session, files and connections by now. Tearing the
    // application down would only load the font configuration (Qt's font database reads
    // it on destruction when nothing used it), most of 8 ms of a short run; the sanitizer
    // builds still tear down, for their leak check.
    if (scheduled && !kSanitized) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
