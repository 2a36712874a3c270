// The window's side of "loading a result into the window within 1.2x of --run to a file":
// one process that starts the program's window offscreen on the settings the environment
// points at, opens a local report file through the report chooser, runs it (Run Report,
// as a user would) and ends. compare_processes.py window times this process beside
// `velmora --run` of the same report, both whole processes. Dialogs take their default
// answers (the cut message's OK). Prints the phases' seconds on the standard output.
//
//   window_load REPORT_FILE
//   window_load --write-wide QUERY_FOLDER   writes the sample's wide report (wide.qry,
//                                           tools/sample_reports.h) there
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "query/report_run.h"
#include "query/setup_cells.h"
#include "reports/chooser.h"
#include "reports/text_codec.h"
#include "shell/headless.h"
#include "shell/report_window.h"
#include "shell/startup.h"
#include "tools/sample_reports.h"
#include "ui/scripted_interaction.h"

using namespace vl;

namespace {

// The program's start-up steps without the sample's first run: the shell's metadata store,
// settings and data workspace on the environment's settings, and the report window.
class BenchSteps final : public window::StartupSteps {
  public:
    explicit BenchSteps(reports::ReportWindow*& work) : work_(work) {}
    void prepareSample(window::Session&) override {}
    void createMetadataStore(window::Session& s) override { window::createMetaStore(s); }
    void setupRegistryInfo(window::Session& s) override { window::shellSetupRegistryInfo(s); }
    void openEnvironment(window::Session& s) override { window::openDataEnvironment(s); }
    void attachSubsystems(window::Session& s) override {
        work_ = &reports::attachInteractiveReports(s);
    }
    int runHeadless(const window::StartupOptions&, const window::StartupServices&) override {
        return 2;  // the bench opens the window only
    }

  private:
    reports::ReportWindow*& work_;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_load REPORT_FILE | --write-wide QUERY_FOLDER\n");
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--write-wide") && argc > 2) {
        const sample::SampleReport wide = sample::wideReport();
        QFile out(QString::fromLocal8Bit(argv[2]) + "/" + wide.fileName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        out.write(reports::encodeReportText(wide.definitionText));
        return out.flush() ? 0 : 1;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).fileName();
    ScriptedInteraction ui;
    reports::ReportWindow* work = nullptr;
    window::StartupServices sv = window::defaultServices();
    sv.probePrinter = [] { return true; };
    BenchSteps steps(work);
    window::StartupOptions o;
    o.splash = false;
    int code = 0;
    auto session = window::startVelmora(ui, sv, steps, o, &code, QString());
    if (!session || !work) {
        std::fprintf(stderr, "the window did not start (%d)\n", code);
        return 1;
    }
    session->window->resize(1200, 800);
    session->window->show();
    QCoreApplication::processEvents();
    const double started = clock.elapsed() / 1000.0;

    bool found = false;
    ui.onForm("frmOpenRep", [&](NamedForm& f) {
        reports::ReportChooser& c = static_cast<reports::ChooserForm&>(f).chooser();
        for (int i = 0; i < c.tree().size(); ++i)
            if (c.tree().node(i).tag.endsWith("|" + file)) {
                c.nodeClick(i);
                found = c.cmdOpenRep();
                return 1;
            }
        return 0;
    });
    session->window->actions().trigger(QStringLiteral("mnuopen"));
    if (!found) {
        std::fprintf(stderr, "the chooser does not list %s\n", qPrintable(file));
        return 1;
    }
    const double opened = clock.elapsed() / 1000.0;
    session->window->actions().trigger(QStringLiteral("mnuCreateReport"));
    QCoreApplication::processEvents();  // the filled grid painted once
    const double ran = clock.elapsed() / 1000.0;
    const query::RunSummary& sum = work->bench.run().summary();
    if (!sum.completed) {
        std::fprintf(stderr, "the run did not complete\n");
        return 1;
    }
    std::printf("start %.3f s, open %.3f s, run %.3f s; %d rows shown of %d fetched\n", started,
                opened - started, ran - opened, query::resultRowCount(work->bench.grid()),
                sum.rowsFetched);
    return 0;
}
