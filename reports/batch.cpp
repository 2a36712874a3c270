#include "reports/batch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/errors.h"
#include "app/redact.h"
#include "reports/lifecycle.h"
#include "reports/text_codec.h"

namespace vl::reports {

namespace {

const QString kPrompt = QStringLiteral(
    "Enter a name for this batch run. Your user name and the date will be stored separately.");
const QString kNotUnique =
    QStringLiteral("The Batch name must be unique in the Results directory!");

// The first result name of a batch of `reports` reports that is taken in the Results
// folder, or nothing.
QString takenResultName(const QString& results, const QString& name, int reports) {
    for (int n = 1; n <= reports; ++n) {
        const QString result = BatchRunner::resultFileName(name, n);
        if (QFileInfo::exists(results + QLatin1Char('/') + result) ||
            QFileInfo(results + QLatin1Char('/') + result).isSymLink())
            return result;
    }
    return {};
}

// A report's part of the batch's statements (BatchSummary::statements).
QString statementsOfReport(const QString& file, const QString& script) {
    return "-- Report : " + file + QLatin1Char('\n') +
           (script.isEmpty() ? QStringLiteral("-- No statement was sent.\n") : script) +
           QLatin1Char('\n');
}

QString seconds(qint64 ms) { return QString::asprintf("%.2f", static_cast<float>(ms) / 1000.0f); }

// A batch name names files in the Results folder: it must not lead anywhere else.
bool safeBatchName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.startsWith(QLatin1Char('.')) && !name.contains(QChar(0));
}

// A reason on one line of the batch log: its lines joined by "; ".
QString oneLine(const QString& text) {
    QStringList parts;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral("; "));
}

// A reason below the line that names the report, each of its lines indented.
QString indented(const QString& text) {
    QString out;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty()) out += QStringLiteral("\n  ") + t;
    }
    return out;
}

bool isAscii(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() >= 0x80) return false;
    return true;
}

// The log is one text in one encoding, chosen for the whole of it as for every report
// file. Lines are written as they come; a line that changes the choice (a name without
// a Windows-1252 letter after names with one) rewrites the log in the new encoding, so
// the file never mixes two encodings. An ASCII line cannot change the choice (every line
// ends with CR LF) and has the same bytes in both.
class BatchLog {
  public:
    // The log is created new, for its owner only: it names the reports and error logs.
    bool create(const QString& path) {
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void line(const QString& text) {
        if (!file_.isOpen() || !problem_.isEmpty()) return;
        const QString added = text + QStringLiteral("\r\n");
        text_ += added;
        bool ok = true;
        errno = 0;
        if (isAscii(added)) {
            const QByteArray bytes = added.toLatin1();
            ok = file_.write(bytes) == bytes.size();
            written_ += bytes;
        } else {
            const QByteArray bytes = encodeReportText(text_);
            if (bytes.startsWith(written_)) {
                const QByteArray tail = bytes.mid(written_.size());
                ok = file_.write(tail) == tail.size();
            } else {
                ok = file_.seek(0) && file_.write(bytes) == bytes.size() &&
                     file_.resize(bytes.size());
            }
            written_ = bytes;
        }
        ok = ok && file_.flush();
        // The first failure stays the log's problem: the lines after it would leave gaps.
        if (!ok)
            problem_ = errno ? QString::fromLocal8Bit(std::strerror(errno)) : file_.errorString();
    }
    // Closes the log; false when a line or the close failed (problem() says why).
    bool close() {
        if (!file_.isOpen()) return problem_.isEmpty();
        errno = 0;
        if (!file_.flush() && problem_.isEmpty())
            problem_ = errno ? QString::fromLocal8Bit(std::strerror(errno)) : file_.errorString();
        file_.close();
        // A log that holds nothing would only keep the batch's name from being used again.
        if (!problem_.isEmpty() && QFileInfo(file_.fileName()).size() == 0) file_.remove();
        return problem_.isEmpty();
    }
    QString error() const { return file_.errorString(); }
    const QString& problem() const { return problem_; }

  private:
    QFile file_;
    QString text_;
    QByteArray written_;
    QString problem_;
};

const char* const kOutcomes[] = {"Saved",     "Incomplete", "OpenFailed",
                                 "RunFailed", "SaveFailed", "Cancelled"};
constexpr int kOutcomeCount = 6;

QString escapeStepText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += ch;
    }
    return out;
}

QString unescapeStepText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        out += next == QLatin1Char('n')   ? QChar('\n')
               : next == QLatin1Char('r') ? QChar('\r')
                                          : next;
    }
    return out;
}

// An error log of a report's process, moved from the process's folder into the Results
// folder under its own name, or, when that is taken, the name of the next free second.
// The new path, or empty with `why` set.
QString placeErrorLog(const QString& staged, const QString& results, QString* why) {
    const QFileInfo fi(staged);
    QString target = results + QLatin1Char('/') + fi.fileName();
    const QStringList parts = fi.completeBaseName().split(QLatin1Char('_'));
    bool daysOk = false, secsOk = false;
    const qint64 days = parts.size() == 2 ? parts[0].toLongLong(&daysOk) : 0;
    qint64 secs = parts.size() == 2 ? parts[1].toLongLong(&secsOk) : 0;
    for (int tries = 0;
         tries < 1000 && (QFileInfo::exists(target) || QFileInfo(target).isSymLink()); ++tries) {
        if (!daysOk || !secsOk) break;
        ++secs;
        target = results + QLatin1Char('/') + QString::number(days) + QLatin1Char('_') +
                 QString::number(secs) + QStringLiteral(".txt");
    }
    if (!QFile::rename(staged, target)) {
        if (why)
            *why = "the error log " + QDir::toNativeSeparators(staged) + " could not be moved to " +
                   QDir::toNativeSeparators(target);
        return {};
    }
    return target;
}

}  // namespace

QString stepProtocolLine(const QString& kind, const QString& text) {
    return text.isEmpty() ? kind : kind + QLatin1Char(' ') + escapeStepText(text);
}

QByteArray stepRequest(const QString& resultPath, const QString& logFolder) {
    return (escapeStepText(resultPath) + QLatin1Char('\n') + escapeStepText(logFolder) +
            QLatin1Char('\n'))
        .toUtf8();
}

std::optional<std::pair<QString, QString>> readStepRequest(const QByteArray& text) {
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (lines.size() < 3 || lines[0].isEmpty() || lines[1].isEmpty()) return std::nullopt;
    return std::pair{unescapeStepText(lines[0]), unescapeStepText(lines[1])};
}

BatchRunner::BatchRunner(ErrorHandler& errors, AppState& app, const Settings& settings,
                         Interaction& ui, BatchHost& host, BatchHooks hooks)
    : errors_(errors),
      app_(app),
      settings_(settings),
      ui_(ui),
      host_(host),
      hooks_(std::move(hooks)) {}

QDateTime BatchRunner::now() const {
    return hooks_.now ? hooks_.now() : QDateTime::currentDateTime();
}

QString BatchRunner::generalDate(const QDateTime& t) {
    return QLocale::system().toString(t, QLocale::ShortFormat);
}

QString BatchRunner::resultFileName(const QString& batchName, int number) {
    return batchName + QString::number(number).rightJustified(4, QLatin1Char('0')) +
           QStringLiteral(".txt");
}

QString BatchRunner::failureReason() const {
    QStringList parts;
    const QString unshown = errors_.state().unshownMessage.trimmed();
    if (!unshown.isEmpty()) parts << unshown;
    if (hooks_.messagesShown) {
        const QStringList shown = hooks_.messagesShown();
        for (int i = shownBefore_; i < shown.size(); ++i) parts << shown[i].trimmed();
    }
    return parts.join(QLatin1Char('\n'));
}

bool BatchRunner::guardedStep(const std::function<bool()>& fn) {
    errors_.state().unshownMessage.clear();
    shownBefore_ = hooks_.messagesShown ? int(hooks_.messagesShown().size()) : 0;
    Procedure p(errors_, Operation::RunBatchReports);
    bool ok = false;
    bool threw = false;
    app_.flags.batchRunning = true;
    const bool goesOn = p.step([&] {
        try {
            ok = fn();
        } catch (const VlError&) {
            threw = true;
            throw;
        }
    });
    app_.flags.batchRunning = false;
    return ok && !threw && goesOn;
}

bool BatchRunner::runSingle(const QString& reportPath, const QString& outPath, bool comma,
                            QString* why, QStringList* incomplete) {
    // What failed, its error log or why there is none, and the reason on the lines after
    // it (the error's own words when nothing more was kept).
    const auto fail = [&](const QString& text) {
        const ErrorState& st = errors_.state();
        const QString reason = failureReason();
        if (why)
            *why = text +
                   (reason.isEmpty() && !st.reportedDescription.isEmpty()
                        ? " " + redactSecrets(st.reportedDescription)
                        : QString()) +
                   (!st.lastLogFile.isEmpty()      ? " (error log " + st.lastLogFile + ")"
                    : !st.lastLogProblem.isEmpty() ? " (" + st.lastLogProblem + ")"
                                                   : QString()) +
                   indented(reason);
        return false;
    };
    if (incomplete) incomplete->clear();
    app_.reportStorageKind = QStringLiteral("Q");
    app_.flags.reportOpening = true;
    app_.currentOperation = QStringLiteral("Run Batch");
    app_.reportName = QFileInfo(reportPath).absoluteFilePath();
    errors_.state().lastLogFile.clear();
    errors_.state().lastLogProblem.clear();
    errors_.state().reportedDescription.clear();
    bool ok = false;
    host_.clearandhide();
    if (!guardedStep([&] {
            host_.openReport();
            return true;
        })) {
        fail("The report " + reportPath + " failed to open.");
    } else if (!guardedStep([&] { return host_.runReport(); })) {
        if (host_.runCancelled())
            fail("The run of " + reportPath + " was cancelled.");
        else
            fail("The report " + reportPath + " failed to run.");
    } else if (!guardedStep([&] { return host_.copyToFile(outPath, comma); })) {
        fail("The result of " + reportPath + " could not be written to " + outPath + ".");
    } else if (host_.stopRequested()) {
        // Stopped while the file was written: no partial result stays.
        QFile::remove(outPath);
        fail("The run of " + reportPath + " was cancelled.");
    } else {
        ok = true;
        if (incomplete) *incomplete = host_.incompleteReasons();
    }
    app_.reportChanged = false;
    app_.reportIsNew = false;
    host_.closeReport();
    app_.flags.reportOpening = false;
    return ok;
}

BatchStep BatchRunner::runStep(const QString& file, const QString& logFolder, BatchStepSink& sink) {
    const auto events = [&] { host_.processEvents(); };
    BatchStep step;
    app_.reportName = file;
    sink.line("Report : " + file);
    host_.clearandhide();
    QElapsedTimer timer;
    timer.start();
    sink.line("Started at " + generalDate(now()));
    app_.currentOperation = QStringLiteral("Run Batch");
    events();

    // The error log this report leads to, or one written here when the error protocol
    // wrote none (an abort raised without a message); when no log could be written, why
    // not.
    const auto errorFile = [&](const QString& what, const QString& reason) {
        ErrorState& st = errors_.state();
        if (st.lastLogFile.isEmpty() && st.lastLogProblem.isEmpty()) {
            const bool was = app_.flags.batchRunning;
            app_.flags.batchRunning = true;
            const QString path =
                logFolder + QLatin1Char('/') + debugLogFileName(QDateTime::currentDateTime());
            st.contextInfo = "Report " + file + " " + what +
                             (reason.isEmpty() ? QString() : " " + oneLine(reason));
            errors_.WriteDebugLog(path, false);
            st.contextInfo.clear();
            app_.flags.batchRunning = was;
        }
        if (st.lastLogFile.isEmpty()) return "none. " + st.lastLogProblem;
        step.errorLog = st.lastLogFile;
        return step.errorLog;
    };
    // A failure's lines: where its error log is and why it failed.
    const auto failed = [&](BatchStepOutcome outcome, const QString& line, const QString& what) {
        step.outcome = outcome;
        const QString reason = failureReason();
        const QString errorLog = errorFile(what, reason);
        sink.line(line + errorLog);
        if (!reason.isEmpty()) sink.line("Reason : " + oneLine(reason));
        const QString where = errorLog.startsWith(QLatin1String("none. "))
                                  ? errorLog.mid(6)
                                  : "error log " + errorLog;
        step.problem =
            "Report " + file + " " + what.chopped(1) + " (" + where + ")." + indented(reason);
    };

    errors_.state().lastLogFile.clear();
    errors_.state().lastLogProblem.clear();
    const bool openFailed = !guardedStep([&] {
        host_.openReport();
        return true;
    });
    if (openFailed) {
        sink.line(QStringLiteral("Report failed to open. "));
        failed(BatchStepOutcome::OpenFailed, QStringLiteral("Error file : "),
               QStringLiteral("failed to open."));
    } else {
        sink.line("Open Report : " + seconds(timer.elapsed()) + " secs");
        if (window_) window_->refreshFamilyList();
        events();
        timer.restart();
        const bool ran = guardedStep([&] { return host_.runReport(); });
        step.statements = host_.runStatements();
        if (!ran && host_.runCancelled()) {
            step.outcome = BatchStepOutcome::Cancelled;
            sink.line(QStringLiteral("Report cancelled."));
        } else if (!ran) {
            failed(BatchStepOutcome::RunFailed, QStringLiteral("Report failed to run. Error in : "),
                   QStringLiteral("failed to run."));
        } else {
            sink.line("Run Report : " + seconds(timer.elapsed()) + " secs");
            if (const QString note = host_.runNote(); !note.isEmpty()) sink.line(note);
            if (window_) window_->refreshWindow();
            const QString path = sink.takeResult();
            const bool saved = guardedStep([&] {
                // Written since the name was accepted: kept, never replaced.
                if (QFileInfo::exists(path))
                    throw VlError(errnum::kFileExists,
                                  "The result file " + QDir::toNativeSeparators(path) +
                                      " exists already and is not replaced.",
                                  kBatchModule);
                return host_.copyToFile(path, false);
            });
            if (host_.stopRequested()) {
                // Stopped while the file was written: no partial result stays.
                if (saved) QFile::remove(path);
                step.outcome = BatchStepOutcome::Cancelled;
                sink.line(QStringLiteral("Report cancelled."));
            } else if (saved) {
                step.incomplete = host_.incompleteReasons();
                step.outcome = step.incomplete.isEmpty() ? BatchStepOutcome::Saved
                                                         : BatchStepOutcome::Incomplete;
                for (const QString& r : step.incomplete) sink.line("Report incomplete : " + r);
            } else {
                failed(BatchStepOutcome::SaveFailed,
                       QStringLiteral("Report failed to save. Error in : "),
                       QStringLiteral("failed to save."));
            }
        }
    }
    events();
    return step;
}

void BatchRunner::count(const BatchStep& step, const QString& file, const QString& result,
                        BatchSummary& summary) {
    switch (step.outcome) {
        case BatchStepOutcome::Saved:
            summary.resultFiles << result;
            ++summary.ran;
            break;
        case BatchStepOutcome::Incomplete:
            summary.resultFiles << result;
            ++summary.incomplete;
            summary.problems << "The result of " + file + " (" + result + ") is incomplete:" +
                                    indented(step.incomplete.join(QLatin1Char('\n')));
            break;
        case BatchStepOutcome::Cancelled:
            summary.cancelled = true;
            break;
        default:
            ++summary.failed;
            summary.problems << step.problem;
            break;
    }
}

BatchSummary BatchRunner::mnuBatch_Click() {
    if (host_.saveChangedReport() == Answer::Cancel) return {};
    app_.currentOperation = QStringLiteral("Run Batch");
    return DoRunBatchReports();
}

BatchSummary BatchRunner::DoRunBatchReports() {
    BatchSummary summary;
    app_.reportStorageKind = QStringLiteral("Q");
    app_.flags.reportOpening = true;
    BatchLog log;
    const QString results = resultsFolder(settings_);
    const QString folder = folderOrCurrent(settings_.localQueryPath);
    const QStringList files = reportFilesIn(folder);

    // 2. The name: asked until it is new (or the user gives none).
    QString name;
    for (;;) {
        const std::optional<QString> typed = ui_.inputBox(kPrompt);
        name = typed.value_or(QString()).trimmed();
        if (name.isEmpty()) break;
        if (!safeBatchName(name)) {
            ui_.msgBox(QStringLiteral("The Batch name cannot contain \"/\" or \"\\\" or begin "
                                      "with \".\"."),
                       Buttons::OK, Icon::Exclamation);
            continue;
        }
        if (checkDir(results) && !QDir().mkpath(results)) {
            ui_.msgBox("The Results folder " + QDir::toNativeSeparators(results) +
                           " cannot be created. The batch is not run.",
                       Buttons::OK, Icon::Exclamation);
            name.clear();
            break;
        }
        if (QFileInfo::exists(results + QLatin1Char('/') + name + QStringLiteral(".txt"))) {
            ui_.msgBox(kNotUnique);
            continue;
        }
        // The results are numbered after the name: none may replace a file already there
        // (the log or a result of another batch: "Night" + 1 is the log of "Night0001").
        const QString taken = takenResultName(results, name, int(files.size()));
        if (!taken.isEmpty()) {
            ui_.msgBox("The Batch name " + name + " would write a result over " + taken +
                           " in the Results directory. Please choose another name.",
                       Buttons::OK, Icon::Exclamation);
            continue;
        }
        break;
    }

    if (!name.isEmpty()) {
        summary.name = name;
        summary.logPath = results + QLatin1Char('/') + name + QStringLiteral(".txt");
        // 3. The log: created new, never replacing a file.
        if (!log.create(summary.logPath)) {
            ui_.msgBox("The batch log " + QDir::toNativeSeparators(summary.logPath) +
                           " cannot be created: " + log.error() + ". The batch is not run.",
                       Buttons::OK, Icon::Exclamation);
        } else {
            summary.started = true;
            const auto line = [&log](const QString& text) { log.line(text); };
            if (jobs_ > 1 && !process_.program.isEmpty() && files.size() > 1) {
                runAside(files, name, results, line, summary);
            } else {
                int counter = 0;
                QString lastErrorLog;
                for (const QString& file : files) {
                    if (host_.stopRequested()) {
                        summary.cancelled = true;
                        break;
                    }
                    ++summary.reports;
                    // Error logs are named by the second: let the clock pass the second
                    // of the last one so that no error log replaces another.
                    if (!lastErrorLog.isEmpty()) {
                        for (int i = 0;
                             i < 120 && results + QLatin1Char('/') +
                                                debugLogFileName(QDateTime::currentDateTime()) ==
                                            lastErrorLog;
                             ++i)
                            QThread::msleep(10);
                    }
                    QString result;
                    BatchStepSink sink{line, [&] {
                                           ++counter;
                                           result = resultFileName(name, counter);
                                           log.line("Saved as Report : " + result);
                                           return results + QLatin1Char('/') + result;
                                       }};
                    const BatchStep step = runStep(file, results, sink);
                    if (!step.errorLog.isEmpty()) lastErrorLog = step.errorLog;
                    count(step, file, result, summary);
                    summary.statements += statementsOfReport(file, step.statements);
                    log.line(QString());
                    if (summary.cancelled) break;
                }
            }
            // 5.
            app_.reportChanged = false;
            app_.reportIsNew = false;
            host_.clearStatus();
        }
    }
    // 6.
    app_.flags.batchRunning = false;
    host_.closeReport();
    if (!log.close()) {
        summary.logProblem = "The batch log " + QDir::toNativeSeparators(summary.logPath) +
                             " could not be written: " + log.problem() + ".";
        ui_.msgBox(summary.logProblem, Buttons::OK, Icon::Exclamation);
    }
    app_.flags.reportOpening = false;
    return summary;
}

void BatchRunner::setParallel(int jobs, BatchProcess process) {
    jobs_ = jobs < 1 ? 1 : jobs;
    process_ = std::move(process);
}

BatchStep BatchRunner::runBatchStep(const QString& reportFile, const QString& resultPath,
                                    const QString& logFolder,
                                    const std::function<void(const QString&)>& send) {
    app_.reportStorageKind = QStringLiteral("Q");
    app_.flags.reportOpening = true;
    // The error protocol creates the folder when it writes a log: a report that fails
    // nothing leaves no folder to remove.
    errors_.setBatchLogFolder(logFolder);
    BatchStepSink sink{
        [&](const QString& text) { send(stepProtocolLine(QStringLiteral("L"), text)); },
        [&] {
            send(QStringLiteral("S"));
            return resultPath;
        }};
    const BatchStep step = runStep(reportFile, logFolder, sink);
    if (!step.errorLog.isEmpty()) send(stepProtocolLine(QStringLiteral("E"), step.errorLog));
    if (!step.problem.isEmpty()) send(stepProtocolLine(QStringLiteral("P"), step.problem));
    for (const QString& r : step.incomplete) send(stepProtocolLine(QStringLiteral("I"), r));
    if (!step.statements.isEmpty()) send(stepProtocolLine(QStringLiteral("Q"), step.statements));
    send(stepProtocolLine(QStringLiteral("O"), QString::fromLatin1(kOutcomes[int(step.outcome)])));
    app_.reportChanged = false;
    app_.reportIsNew = false;
    app_.flags.batchRunning = false;
    host_.closeReport();
    errors_.setBatchLogFolder(QString());
    app_.flags.reportOpening = false;
    return step;
}

void BatchRunner::runAside(const QStringList& files, const QString& name, const QString& results,
                           const std::function<void(const QString&)>& line, BatchSummary& summary) {
    // The processes write into a hidden folder of the Results folder (a batch name never
    // begins with "."): on the same file system, so a result is moved, not copied.
    QTemporaryDir stage(results + QStringLiteral("/.batch-XXXXXX"));
    struct Job {
        QString file, out, logs;
        std::unique_ptr<QProcess> process;
        bool done = false;
        QString failure;   // why the process did not finish its report
        QString protocol;  // the step protocol of the report run in this process
    };
    std::vector<Job> jobs(size_t(files.size()));
    int next = 0;
    int running = 0;
    // Waiting sleeps in the event loop until a process ends (or a stop is looked for).
    QEventLoop pause;
    const auto start = [&](int i) {
        Job& j = jobs[size_t(i)];
        const QString base = stage.path() + QLatin1Char('/') + QString::number(i + 1);
        j.file = files[i];
        j.out = base + QStringLiteral(".txt");
        j.logs = base + QStringLiteral("-logs");
        if (!stage.isValid()) {
            j.failure =
                "its work folder could not be created in " + QDir::toNativeSeparators(results);
            j.done = true;
            return;
        }
        j.process = process_.started ? process_.started(j.file) : nullptr;
        const bool waiting = j.process != nullptr;
        if (!waiting) j.process = std::make_unique<QProcess>();
        QProcess* p = j.process.get();
        QObject::connect(p, &QProcess::finished, p, [&j, &running, &pause] {
            if (!j.done) --running;
            j.done = true;
            pause.quit();
        });
        QObject::connect(p, &QProcess::errorOccurred, p,
                         [&j, &running, p](QProcess::ProcessError e) {
                             if (e != QProcess::FailedToStart || j.done) return;
                             j.failure = "its process could not be started: " + p->errorString();
                             --running;
                             j.done = true;
                         });
        ++running;
        if (!waiting) {
            p->start(process_.program,
                     process_.arguments + QStringList{QStringLiteral("--batch-step"), j.file,
                                                      QStringLiteral("--out"), j.out,
                                                      QStringLiteral("--logs"), j.logs});
            return;
        }
        // It ended before it had its step (its start-up failed: it has said why).
        if (p->state() == QProcess::NotRunning) {
            if (p->error() == QProcess::FailedToStart)
                j.failure = "its process could not be started: " + p->errorString();
            --running;
            j.done = true;
            return;
        }
        p->write(stepRequest(j.out, j.logs));
        p->closeWriteChannel();
    };
    const auto fill = [&] {
        while (next < int(jobs.size()) && running < jobs_) start(next++);
    };

    // A stop ends every report's process (each cancels its run and writes nothing); the
    // report in order is then the cancelled one and nothing after it is taken.
    bool stopping = false;
    const auto stopAll = [&] {
        stopping = true;
        for (Job& other : jobs)
            if (other.process && other.process->state() != QProcess::NotRunning)
                other.process->terminate();
    };
    // The first report runs in this process, which has started already, while the
    // others' processes start: through the same step, into the same work folder.
    if (stage.isValid() && !host_.stopRequested()) {
        Job& first = jobs.front();
        const QString base = stage.path() + QStringLiteral("/1");
        first.file = files.front();
        first.out = base + QStringLiteral(".txt");
        first.logs = base + QStringLiteral("-logs");
        next = 1;
        running = 1;
        fill();
        runBatchStep(first.file, first.out, first.logs, [&first](const QString& protocolLine) {
            first.protocol += protocolLine + QLatin1Char('\n');
        });
        // The step ends as a batch step ends; this batch still has reports to take.
        app_.flags.reportOpening = true;
        first.done = true;
        --running;
    }
    int counter = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!stopping && host_.stopRequested()) stopAll();
        if (stopping && !jobs[i].process && !jobs[i].done) break;
        if (!stopping) fill();
        Job& j = jobs[i];
        while (!j.done) {
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
            if (!stopping && host_.stopRequested()) stopAll();
            if (!stopping) fill();
        }
        ++summary.reports;
        // The block's lines as the process sent them; `result` marks the place of the
        // result's line, whose number only the batch knows.
        struct Line {
            bool result = false;
            QString text;
        };
        std::vector<Line> lines;
        QString errorLog;
        QString outcome;
        BatchStep step;
        QString script;
        if (j.process || !j.protocol.isEmpty()) {
            QString protocol = j.protocol;
            if (j.process) {
                j.process->waitForFinished(-1);
                if (process_.errors) process_.errors(j.process->readAllStandardError());
                protocol = QString::fromUtf8(j.process->readAllStandardOutput());
            }
            for (const QString& raw : protocol.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString kind = raw.section(QLatin1Char(' '), 0, 0);
                const QString text = unescapeStepText(raw.mid(kind.size() + 1));
                if (kind == u"L")
                    lines.push_back({false, text});
                else if (kind == u"S")
                    lines.push_back({true, {}});
                else if (kind == u"E")
                    errorLog = text;
                else if (kind == u"P")
                    step.problem = text;
                else if (kind == u"I")
                    step.incomplete << text;
                else if (kind == u"Q")
                    script = text;
                else if (kind == u"O")
                    outcome = text;
            }
            if (outcome.isEmpty() && j.failure.isEmpty() && j.process)
                j.failure = j.process->exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("its process ended abnormally")
                                : "its process ended with code " +
                                      QString::number(j.process->exitCode()) +
                                      " before the report was finished";
        }
        // The error log moves into the Results folder; the lines name it there.
        QString placedLog;
        if (!errorLog.isEmpty()) {
            QString why;
            placedLog = placeErrorLog(errorLog, results, &why);
            if (placedLog.isEmpty()) placedLog = "none. " + why + ".";
        }
        QString result;
        bool opened = false;
        bool resultTaken = false;
        for (const Line& l : lines) {
            if (l.result) {
                resultTaken = true;
                ++counter;
                result = resultFileName(name, counter);
                line("Saved as Report : " + result);
                continue;
            }
            opened = opened || l.text.startsWith(QLatin1String("Open Report : "));
            line(errorLog.isEmpty() ? l.text : QString(l.text).replace(errorLog, placedLog));
        }
        BatchStepOutcome got = BatchStepOutcome::OpenFailed;
        for (int k = 0; k < kOutcomeCount; ++k)
            if (outcome == QLatin1String(kOutcomes[k])) got = BatchStepOutcome(k);
        if (!errorLog.isEmpty()) step.problem.replace(errorLog, placedLog);
        step.outcome = got;
        if (outcome.isEmpty()) {
            // The process ended without its report's outcome: the block says so, at the
            // step the report had reached (a stop of the batch ended it: cancelled).
            if (lines.empty()) {
                line("Report : " + j.file);
                line("Started at " + generalDate(now()));
            }
            const QString why = "none. The report was not finished: " + j.failure + ".";
            const QString where = "Report " + j.file + " %1 (" + why.mid(6) + ").";
            if (stopping) {
                step.outcome = BatchStepOutcome::Cancelled;
                line(QStringLiteral("Report cancelled."));
            } else if (!opened) {
                step.outcome = BatchStepOutcome::OpenFailed;
                line(QStringLiteral("Report failed to open. "));
                line("Error file : " + why);
                step.problem = where.arg(QStringLiteral("failed to open"));
            } else if (!resultTaken) {
                step.outcome = BatchStepOutcome::RunFailed;
                line("Report failed to run. Error in : " + why);
                step.problem = where.arg(QStringLiteral("failed to run"));
            } else {
                step.outcome = BatchStepOutcome::SaveFailed;
                line("Report failed to save. Error in : " + why);
                step.problem = where.arg(QStringLiteral("failed to save"));
            }
        }
        if (step.outcome == BatchStepOutcome::Saved ||
            step.outcome == BatchStepOutcome::Incomplete) {
            const QString target = results + QLatin1Char('/') + result;
            const QFileInfo staged(j.out);
            const QString stagedPage = staged.path() + QLatin1Char('/') +
                                       staged.completeBaseName() + QStringLiteral(".html");
            const QFileInfo fi(target);
            const QString page =
                fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".html");
            // QFile::rename never replaces a file: a result written since the name was
            // accepted is kept.
            if (QFile::rename(j.out, target)) {
                if (QFileInfo::exists(stagedPage)) QFile::rename(stagedPage, page);
            } else {
                const QString why = "The result file " + QDir::toNativeSeparators(target) +
                                    (QFileInfo::exists(target)
                                         ? QStringLiteral(" exists already and is not replaced")
                                         : QStringLiteral(" could not be written"));
                step.outcome = BatchStepOutcome::SaveFailed;
                line("Report failed to save. Error in : none. " + why + ".");
                step.problem = "Report " + j.file + " failed to save (" + why + ").";
            }
        }
        count(step, j.file, result, summary);
        summary.statements += statementsOfReport(j.file, script);
        line(QString());
        j.process.reset();
        if (summary.cancelled) break;
    }
    if (stopping) summary.cancelled = true;
    // Processes that were still running end before their work folder goes.
    for (Job& other : jobs)
        if (other.process) {
            other.process->terminate();
            other.process->waitForFinished(-1);
        }
}

std::pair<QString, QString> batchSummaryTexts(const BatchSummary& s) {
    const QString prompt = "Batch " + s.name + ": " + QString::number(s.ran) + " written, " +
                           QString::number(s.failed) + " failed, " + QString::number(s.incomplete) +
                           " cut" + (s.cancelled ? QStringLiteral(", cancelled") : QString()) +
                           ". ";
    // Only a log that was written is pointed at.
    if (!s.logProblem.isEmpty()) return {prompt, s.logProblem};
    return {prompt + QStringLiteral("Log: "),
            QDir::toNativeSeparators(QFileInfo(s.logPath).absoluteFilePath())};
}

}  // namespace vl::reports
