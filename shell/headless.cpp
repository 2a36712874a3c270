#include "shell/headless.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include "app/file_write.h"
#include "connection/dialect.h"
#include "connection/login_dialog.h"
#include "query/run_commands.h"
#include "reports/forms/chooser_form.h"
#include "reports/lifecycle.h"
#include "shell/family_commands.h"
#include "shell/report_window.h"

namespace vl::reports {

void HeadlessInteraction::write(const QString& kind, const QString& text) {
    if (!sink_) return;
    for (const QString& line : text.split(QLatin1Char('\n'))) sink_(kind + ": " + line);
}

Answer HeadlessInteraction::msgBox(const QString& text, Buttons buttons, Icon, const QString&) {
    messages_ << text;
    write(QStringLiteral("Message"), text);
    switch (buttons) {
        case Buttons::OK:
            return Answer::OK;
        case Buttons::OKCancel:
            return Answer::OK;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        case Buttons::YesNoCancel:
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::RetryCancel:
            return Answer::Cancel;
    }
    return Answer::OK;
}

std::optional<QString> HeadlessInteraction::inputBox(const QString& prompt, const QString&,
                                                     const QString&) {
    if (inputs_.empty()) {
        write(QStringLiteral("Question left unanswered"), prompt);
        return std::nullopt;
    }
    QString t = inputs_.front();
    inputs_.pop_front();
    return t;
}

std::optional<QString> HeadlessInteraction::openFileDialog(const FileDialogSpec& spec) {
    write(QStringLiteral("File dialog cancelled"), spec.title);
    return std::nullopt;
}

std::optional<QString> HeadlessInteraction::saveFileDialog(const FileDialogSpec& spec) {
    write(QStringLiteral("File dialog cancelled"), spec.title);
    return std::nullopt;
}

int HeadlessInteraction::showForm(NamedForm& form) {
    write(QStringLiteral("Form cancelled"), form.formName());
    return 0;
}

namespace {

// The run's window side: the menus follow the command state and, in the interactive
// window, the star diagram takes no drags or double clicks while a run goes (they would
// change the running report). Detaches itself from the run before it goes.
class WindowRun final : public query::RunWindow {
  public:
    WindowRun(query::RunEnv& env, window::MainWindow& window, bool lockFamily)
        : env_(env), w_(window), lockFamily_(lockFamily) {
        env_.window = this;
    }
    ~WindowRun() override { env_.window = nullptr; }
    void applyCommandState(const QString& state) override {
        w_.setCommandState(state);
        if (!lockFamily_) return;
        if (QWidget* family = w_.familyArea()) family->setEnabled(state != cmdstate::kRunning);
    }

  private:
    query::RunEnv& env_;
    window::MainWindow& w_;
    bool lockFamily_;
};

// The workbench's forms in the interactive window: the Qt chooser over the window and the
// Login dialog. Detaches itself from the workbench before it goes.
class WindowForms final : public WorkbenchForms {
  public:
    WindowForms(ReportWorkbench& bench, window::MainWindow& window) : b_(bench), w_(window) {
        b_.attachForms(this);
    }
    ~WindowForms() override { b_.attachForms(nullptr); }
    std::unique_ptr<NamedForm> makeChooserForm(ReportChooser& chooser) override {
        return std::make_unique<ChooserQtForm>(chooser, &w_);
    }
    std::unique_ptr<LoginForm> makeLoginForm(ErrorHandler& handler, AppState& app) override {
        return qtLoginFormFactory()(handler, app);
    }

  private:
    ReportWorkbench& b_;
    window::MainWindow& w_;
};

// The workbench's commands and hooks on the main window.
void attachWorkbenchToWindow(window::Session& s, ReportWorkbench& b, bool interactive) {
    window::MainWindow& w = *s.window;
    if (interactive) s.attachments.push_back(std::make_shared<WindowForms>(b, w));
    window::ActionRegistry& a = w.actions();
    ReportLifecycle& life = b.lifecycle();
    a.attach("mnuopen", [&life] { life.mnuopen_Click(); });
    a.attach("mnuSave", [&life] { life.SaveReport(); });
    a.attach("mnuSaveAs", [&life] { life.SaveAsReport(); });
    a.attach("mnuSelDel", [&life] { life.SelectReportsToDelete(); });
    a.attach("mnuClose", [&life] { life.mnuClose_Click(); });
    // The batch closes the open report: unsaved work is offered for saving first, and
    // Cancel runs no batch.
    a.attach("mnuBatch", [&b, &life, &s] {
        if (life.SaveChangedReport() == Answer::Cancel) return;
        const BatchSummary sum = b.batch().mnuBatch_Click();
        // The status bar tells what the batch did and where its log is.
        if (sum.started) {
            const auto [prompt, path] = batchSummaryTexts(sum);
            s.status->DisplayStatusBar(s.window->panels(), prompt, path);
        }
    });
    a.attach("mnuNewReport", [&b] { b.newReport().mnuNewReport_Click(); });
    // The run: Run Report, Clear Rows and Run and the toolbar button.
    s.attachments.push_back(std::make_shared<WindowRun>(b.run().env(), w, interactive));
    query::attachRunCommands(a, b.run());
}

}  // namespace

ReportWorkbench& attachReportWorkbench(window::Session& s, bool interactive) {
    WorkbenchEnv env{s.errors,      s.app,        s.settings, s.ui,    *s.meta,
                     *s.connection, *s.status,    s.panels(), s.timer, *s.keys,
                     s.busy,        s.blankSpecs, {}};
    env.statements = &s.statements;
    auto bench = std::make_shared<ReportWorkbench>(env);
    ReportWorkbench& b = *bench;
    s.attachments.push_back(bench);
    if (s.window) attachWorkbenchToWindow(s, b, interactive);
    s.restart = &b.restart();
    return b;
}

QString refusedStatementsPath(const QString& reportPath, const QString& sqlPath) {
    const QFileInfo sql(sqlPath);
    const bool reportFile =
        sql.suffix().compare(QLatin1String("qry"), Qt::CaseInsensitive) == 0 ||
        (sql.exists() && QFileInfo(sql.canonicalFilePath())
                                 .suffix()
                                 .compare(QLatin1String("qry"), Qt::CaseInsensitive) == 0) ||
        (!reportPath.isEmpty() && sql.exists() &&
         sql.canonicalFilePath() == QFileInfo(reportPath).canonicalFilePath());
    if (reportFile)
        return "--sql " + QDir::toNativeSeparators(sqlPath) +
               " is a report file (.qry): the statements are not written over report definitions.";
    return {};
}

QString refusedOutputPath(const QString& reportPath, const QString& outPath) {
    const QFileInfo out(outPath);
    const QFileInfo report(reportPath);
    const auto isReportFile = [](const QFileInfo& f) {
        return f.suffix().compare(QLatin1String("qry"), Qt::CaseInsensitive) == 0;
    };
    // The same file under another name (a link) counts as the same file.
    bool same = out.absoluteFilePath() == report.absoluteFilePath();
    if (!same && out.exists() && report.exists()) {
        struct stat a {
        }, b{};
        same = ::stat(QFile::encodeName(out.absoluteFilePath()).constData(), &a) == 0 &&
               ::stat(QFile::encodeName(report.absoluteFilePath()).constData(), &b) == 0 &&
               a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    if (same)
        return "--out " + QDir::toNativeSeparators(outPath) +
               " is the report being run: the result would replace its definition.";
    if (isReportFile(out) || (out.exists() && isReportFile(QFileInfo(out.canonicalFilePath()))))
        return "--out " + QDir::toNativeSeparators(outPath) +
               " is a report file (.qry): results are not written over report definitions.";
    return {};
}

namespace {

// SIGINT and SIGTERM during a scheduled run: the handler only writes the signal's number
// into a pipe; a thread of its own reads it and stops the run, which interrupts the
// statement in flight from there. The run then ends as cancelled and the command line
// says so and exits with 128 + the signal's number.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signo) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    if (signalPipe[1] >= 0) (void)!::write(signalPipe[1], &b, 1);
    errno = saved;
}

class StopSignals {
  public:
    StopSignals() {
        if (::pipe(signalPipe) != 0) return;
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        watcher_ = std::thread([this] {
            unsigned char b = 0;
            for (;;) {
                const ssize_t n = ::read(signalPipe[0], &b, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || b == 0) return;  // 0: the run is over
                int none = 0;
                signal_.compare_exchange_strong(none, int(b));
                const std::lock_guard<std::mutex> lock(runMutex_);
                if (run_) run_->requestStop();
            }
        });
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        if (!watcher_.joinable()) return;
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        const unsigned char end = 0;
        (void)!::write(signalPipe[1], &end, 1);
        watcher_.join();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    // The run the signals stop (a signal that came before it stops it as it starts).
    void watch(query::ReportRun* run) {
        const std::lock_guard<std::mutex> lock(runMutex_);
        run_ = run;
        if (run && signal_.load() != 0) run->requestStop();
    }
    int signal() const { return signal_.load(); }

  private:
    std::thread watcher_;
    std::atomic<int> signal_{0};
    std::mutex runMutex_;  // the run is not let go while a signal stops it
    query::ReportRun* run_ = nullptr;
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

QString signalName(int signo) {
    return signo == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}

}  // namespace

namespace {

// The command line's start-up steps: the program's, with its own composition (one
// workbench, one report grid, no window) in place of the window's, and, to describe an
// own warehouse (--add-family), a metadata database that may be missing or empty.
class CommandLineSteps final : public window::StartupSteps {
  public:
    CommandLineSteps(window::StartupSteps& program, const window::StartupOptions& o,
                     CommandLineSession& out, HeadlessInteraction& ui)
        : program_(program), ownWarehouse_(!o.addFamily.isEmpty()), out_(out), ui_(ui) {}

    void prepareSample(window::Session& s) override {
        program_.prepareSample(s);
        // Describing an own warehouse needs no sample: a missing metadata database or
        // workgroup file at the configured paths is created empty.
        if (ownWarehouse_) prepareOwnMetadata(s);
    }
    void createMetadataStore(window::Session& s) override {
        program_.createMetadataStore(s);
        if (ownWarehouse_ && s.meta) s.meta->acceptNoFamilies(true);
    }
    void setupRegistryInfo(window::Session& s) override { program_.setupRegistryInfo(s); }
    void openEnvironment(window::Session& s) override { program_.openEnvironment(s); }
    void attachSubsystems(window::Session& s) override {
        out_.bench = &attachReportWorkbench(s, false);
        // A failed step quotes the messages shown during it as its reason.
        HeadlessInteraction* ui = &ui_;
        out_.bench->batch().hooks().messagesShown = [ui] { return ui->messages(); };
    }
    int runHeadless(const window::StartupOptions& options,
                    const window::StartupServices& services) override {
        return program_.runHeadless(options, services);
    }

  private:
    window::StartupSteps& program_;
    const bool ownWarehouse_;
    CommandLineSession& out_;
    HeadlessInteraction& ui_;
};

// A parallel batch's start-up: the program's steps, and before the data workspace opens,
// the processes of the batch's first reports (the first report runs in the batch's own
// process), each told to wait for the rest of its step.
class EarlyBatchSteps final : public window::StartupSteps {
  public:
    EarlyBatchSteps(window::StartupSteps& program, const window::StartupOptions& o, int jobs,
                    std::vector<std::pair<QString, std::unique_ptr<QProcess>>>& early)
        : program_(program), o_(o), jobs_(jobs), early_(early) {}

    void prepareSample(window::Session& s) override { program_.prepareSample(s); }
    void createMetadataStore(window::Session& s) override { program_.createMetadataStore(s); }
    void setupRegistryInfo(window::Session& s) override { program_.setupRegistryInfo(s); }
    void openEnvironment(window::Session& s) override {
        const QStringList files = reportFilesIn(folderOrCurrent(s.settings.localQueryPath));
        for (qsizetype k = 1; k < std::min<qsizetype>(jobs_, files.size()); ++k) {
            auto p = std::make_unique<QProcess>();
            QStringList args;
            if (o_.html) args << QStringLiteral("--html");
            args << QStringLiteral("--batch-step") << files[k] << QStringLiteral("--out")
                 << QStringLiteral("-") << QStringLiteral("--logs") << QStringLiteral("-");
            p->start(QCoreApplication::applicationFilePath(), args);
            early_.emplace_back(files[k], std::move(p));
        }
        program_.openEnvironment(s);
    }
    void attachSubsystems(window::Session& s) override { program_.attachSubsystems(s); }
    int runHeadless(const window::StartupOptions& options,
                    const window::StartupServices& services) override {
        return program_.runHeadless(options, services);
    }

  private:
    window::StartupSteps& program_;
    const window::StartupOptions& o_;
    const int jobs_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>>& early_;
};

}  // namespace

CommandLineSession startCommandLineSession(const window::StartupOptions& o,
                                           const window::StartupServices& services,
                                           window::StartupSteps& steps, HeadlessInteraction& ui) {
    CommandLineSession out;
    CommandLineSteps own(steps, o, out, ui);
    out.session = window::startWithoutWindow(ui, services, own, o, &out.code);
    return out;
}

int runHeadless(const window::StartupOptions& options, const window::StartupServices& services,
                window::StartupSteps& steps) {
    StopSignals stopSignals;
    QTextStream err(stderr);
    QTextStream out(stdout);
    HeadlessInteraction ui([&err](const QString& line) {
        err << line << "\n";
        err.flush();
    });
    window::StartupOptions o = options;
    o.splash = false;
    // Paths on the command line are the caller's, relative to the working directory it
    // started in; reading a family later makes the application folder the current one.
    if (!o.runFile.isEmpty()) o.runFile = QFileInfo(o.runFile).absoluteFilePath();
    // "-" (a batch step's): given later on the standard input.
    const auto later = [&o](const QString& path) {
        return !o.batchStep.isEmpty() && path == QLatin1String("-");
    };
    if (!o.outFile.isEmpty() && !later(o.outFile))
        o.outFile = QFileInfo(o.outFile).absoluteFilePath();
    if (!o.addFamily.isEmpty() && dialectFor(o.databaseType).fileDatabase)
        o.connect = QFileInfo(o.connect).absoluteFilePath();
    if (!o.runFile.isEmpty()) {
        const QString refused = refusedOutputPath(o.runFile, o.outFile);
        if (!refused.isEmpty()) {
            err << refused << "\n";
            return kExitBadArguments;
        }
    }
    if (!o.sqlFile.isEmpty()) {
        o.sqlFile = QFileInfo(o.sqlFile).absoluteFilePath();
        const QString refused = refusedStatementsPath(o.runFile, o.sqlFile);
        if (!refused.isEmpty()) {
            err << refused << "\n";
            return kExitBadArguments;
        }
    }
    if (!o.stepLogs.isEmpty() && !later(o.stepLogs))
        o.stepLogs = QFileInfo(o.stepLogs).absoluteFilePath();
    // A parallel batch starts the processes of its first reports as soon as its settings
    // name them, before it opens its data workspace and reads a family: their start-ups
    // then run beside the rest of its own, and each waits for the rest of its step (the
    // result's path and the error logs' folder, in the batch's work folder: --out -
    // --logs -), which the batch sends once its name is accepted.
    const int jobs = o.jobs == 0 ? QThread::idealThreadCount() : o.jobs;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> early;
    // Those the batch did not take (it did not start, or stopped first) are told so by
    // the end of their input and end by themselves, not killed in their start-up.
    struct EndUntaken {
        std::vector<std::pair<QString, std::unique_ptr<QProcess>>>& processes;
        ~EndUntaken() {
            for (auto& [file, process] : processes) {
                if (!process || process->state() == QProcess::NotRunning) continue;
                process->closeWriteChannel();
                if (!process->waitForFinished(30000)) {
                    process->kill();
                    process->waitForFinished(1000);
                }
            }
        }
    } endUntaken{early};
    EarlyBatchSteps startingEarly(steps, o, jobs, early);
    const bool startEarly = !o.batchName.isEmpty() && jobs > 1;
    CommandLineSession started = startCommandLineSession(
        o, services, startEarly ? static_cast<window::StartupSteps&>(startingEarly) : steps, ui);
    std::unique_ptr<window::Session>& session = started.session;
    ReportWorkbench* bench = started.bench;
    // A start-up that ended the program (settings, metadata database, engine) ran no
    // report: its own code, never one that a report's outcome could also give.
    if (stopSignals.signal() != 0) {
        err << "Cancelled by " << signalName(stopSignals.signal())
            << " while the program started.\n";
        return 128 + stopSignals.signal();
    }
    if (!session || !bench) return kExitNotStarted;
    bench->setAlsoWebPages(o.html);
    stopSignals.watch(&bench->run());
    struct Unwatch {
        StopSignals& s;
        ~Unwatch() { s.watch(nullptr); }
    } unwatch{stopSignals};
    // What the command line says when a signal stopped it.
    const auto cancelled = [&](const QString& what) {
        const int signo = stopSignals.signal();
        const query::RunSummary& sum = bench->run().summary();
        err << "Cancelled by " << signalName(signo) << ": " << what;
        if (sum.cancelled && !sum.cancelledDuring.isEmpty())
            err << " (" << sum.cancelledDuring << ")";
        err << ". Nothing was written for it.\n";
        err.flush();
        return 128 + signo;
    };

    if (!o.addFamily.isEmpty()) return runAddFamily(o, *session, out, err);
    if (!o.checkFamily.isEmpty()) return runCheckFamily(o, *session, out, err);

    // The statements the runs sent, with their times; true when written (or not asked).
    const auto writeStatements = [&](const QString& script) {
        if (o.sqlFile.isEmpty()) return true;
        const QString why = writeFileWhole(o.sqlFile, script.toUtf8(), FileMode::Private);
        if (why.isEmpty()) return true;
        err << "The statements could not be written to " << QDir::toNativeSeparators(o.sqlFile)
            << ": " << why << ".\n";
        return false;
    };

    if (!o.batchStep.isEmpty()) {
        // One report of a parallel batch: its log lines go to the batch that started it.
        // A process started before the batch had its work folder reads the rest of its
        // step now; given none (the batch did not start), it ends without a word.
        QString outFile = o.outFile, logs = o.stepLogs;
        if (later(outFile)) {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) return 0;
            const auto request = readStepRequest(in.readAll());
            if (!request) return 0;
            std::tie(outFile, logs) = *request;
        }
        const BatchStep step = bench->batch().runBatchStep(
            o.batchStep, outFile, logs,
            [&out](const QString& protocolLine) { out << protocolLine << "\n"; });
        out.flush();
        return writeStatements(step.statements) ? 0 : 1;
    }

    if (!o.batchName.isEmpty()) {
        ui.prepareInput(o.batchName);
        if (o.jobs != 1) {
            BatchProcess process;
            process.program = QCoreApplication::applicationFilePath();
            if (o.html) process.arguments << QStringLiteral("--html");
            process.errors = [&err](const QByteArray& text) {
                err << QString::fromUtf8(text);
                err.flush();
            };
            process.started = [&early](const QString& file) -> std::unique_ptr<QProcess> {
                for (auto& [report, p] : early)
                    if (p && report == file) return std::move(p);
                return nullptr;
            };
            bench->batch().setParallel(o.jobs == 0 ? QThread::idealThreadCount() : o.jobs,
                                       std::move(process));
        }
        const BatchSummary sum = bench->batch().mnuBatch_Click();
        const bool statementsWritten = !sum.started || writeStatements(sum.statements);
        if (stopSignals.signal() != 0)
            return cancelled("the batch " + sum.name + " was running " +
                             QDir::toNativeSeparators(session->app.reportName) + "; its log " +
                             QDir::toNativeSeparators(sum.logPath) + " says how far it came");
        if (!statementsWritten) return 1;
        if (!sum.started) {
            err << "The batch " << o.batchName << " was not run.\n";
            return 3;
        }
        for (const QString& problem : sum.problems) err << problem << "\n";
        err.flush();
        out << "Batch " << sum.name << ": " << sum.reports << " reports, " << sum.ran
            << " written, " << sum.failed << " failed, " << sum.incomplete << " incomplete.";
        // Only a log that was written is pointed at.
        if (sum.logProblem.isEmpty())
            out << " Log: " << QDir::toNativeSeparators(sum.logPath) << "\n";
        else
            out << " " << sum.logProblem << "\n";
        if (sum.failed > 0 || !sum.logProblem.isEmpty()) return 1;
        return sum.incomplete > 0 ? kExitIncomplete : 0;
    }
    // A report named relative to a folder that does not hold it is looked for in the
    // report folder (by its file name) and in the application folder, where the sample
    // reports are: "--run Query/rep00001.qry" works from any folder.
    if (!QFileInfo::exists(o.runFile) && QFileInfo(options.runFile).isRelative()) {
        const QString name = QFileInfo(options.runFile).fileName();
        for (const QString& candidate :
             {session->settings.localQueryPath + QLatin1Char('/') + name,
              session->app.applicationFolder + QLatin1Char('/') + options.runFile}) {
            if (QFileInfo::exists(candidate)) {
                o.runFile = QFileInfo(candidate).absoluteFilePath();
                break;
            }
        }
    }
    QString why;
    QStringList incomplete;
    const bool ok = bench->batch().runSingle(o.runFile, o.outFile, o.comma, &why, &incomplete);
    const bool statementsWritten = writeStatements(bench->statements().script());
    if (stopSignals.signal() != 0)
        return cancelled("the run of " + QDir::toNativeSeparators(o.runFile) + " was cancelled");
    if (!statementsWritten) return 1;
    if (!ok) {
        err << why << "\n";
        return 1;
    }
    const QString written = QDir::toNativeSeparators(QFileInfo(o.outFile).absoluteFilePath());
    if (!incomplete.isEmpty()) {
        err << "The result of " << o.runFile << " is incomplete:\n";
        for (const QString& r : incomplete) err << "  " << r << "\n";
        err.flush();
        out << "Written, incomplete: " << written << "\n";
        return kExitIncomplete;
    }
    out << "Written: " << written << "\n";
    return 0;
}

}  // namespace vl::reports

namespace vl::reports {

ReportWindow& attachInteractiveReports(window::Session& session) {
    return attachReportWindow(session, attachReportWorkbench(session, true));
}

}  // namespace vl::reports
