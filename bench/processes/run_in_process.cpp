// Velmora's side of "a single-statement report: the run, timed inside the process, against
// the engine's own client's time for the same statement" (compare_processes.py inprocess
// times psql's \timing beside it). The program's command-line session (the one `velmora
// --run` starts: no window, the offscreen platform, the settings the environment points
// at) runs REPORT_FILE as --run does (open, run, write the result to OUT_FILE), RUNS
// times, and prints per run, in seconds:
//
//   open O run R loaded L statements S whole W
//
// O: from the step's start to the run's start (the report read, the family opened: the
// logins and the catalogue); R: from the run's start to its end (the calculation pass
// done); L: from the run's start to its result rows loaded (the calculation pass begins);
// S: the statements' own times on the worker (the statement log); W: the whole step, the
// result file written. Each run opens the report anew, as a --run process does.
//
//   run_in_process REPORT_FILE OUT_FILE [RUNS]
#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "query/report_run.h"
#include "shell/headless.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "ui/qt_interaction.h"

using namespace vl;

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    if (argc < 3) {
        std::fprintf(stderr, "usage: run_in_process REPORT_FILE OUT_FILE [RUNS]\n");
        return 2;
    }
    // Absolute, as --run makes them: opening a report makes the application folder current.
    const QString report = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;

    window::StartupServices services = program::programServices();
    // The program's steps; the command line's session puts its own composition in place
    // of their window's, so the window's interaction is never used.
    QtInteraction windowUi;
    program::ProgramSteps steps(windowUi);
    window::StartupOptions o;
    o.splash = false;
    o.runFile = report;
    o.outFile = out;
    reports::HeadlessInteraction ui(
        [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    reports::CommandLineSession started = reports::startCommandLineSession(o, services, steps, ui);
    if (!started.session || !started.bench) {
        std::fprintf(stderr, "the command line did not start (%d)\n", started.code);
        return 1;
    }
    reports::ReportWorkbench& bench = *started.bench;

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    for (int i = 0; i < runs; ++i) {
        QString why;
        QStringList incomplete;
        const Clock::time_point begin = Clock::now();
        const bool ok = bench.batch().runSingle(report, out, false, &why, &incomplete);
        const Clock::time_point end = Clock::now();
        const query::RunSummary& run = bench.run().summary();
        if (!ok || run.calculatedSeconds == 0) {
            std::fprintf(stderr, "the run failed: %s\n", qPrintable(why));
            return 1;
        }
        std::printf("open %.4f run %.4f loaded %.4f statements %.4f whole %.4f\n",
                    seconds(run.started - begin), run.calculatedSeconds, run.loadedSeconds,
                    bench.statements().totalSeconds(), seconds(end - begin));
        std::fflush(stdout);
    }
    return 0;
}
