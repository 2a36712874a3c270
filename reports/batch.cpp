#include "reports/batch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <cerrno>
#include <cstring>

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

QString seconds(qint64 ms) {
    return QString::asprintf("%.2f", static_cast<float>(ms) / 1000.0f);
}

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

}  // namespace

BatchRunner::BatchRunner(ErrorHandler& errors, AppState& app, const Settings& settings,
                         Interaction& ui, BatchHooks hooks)
    : errors_(errors), app_(app), settings_(settings), ui_(ui), hooks_(std::move(hooks)) {}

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
    if (hooks_.clearandhide) hooks_.clearandhide();
    if (!guardedStep([&] {
            if (hooks_.openReport) hooks_.openReport();
            return true;
        })) {
        fail("The report " + reportPath + " failed to open.");
    } else if (!guardedStep([&] { return hooks_.runReport && hooks_.runReport(); })) {
        if (hooks_.runCancelled && hooks_.runCancelled())
            fail("The run of " + reportPath + " was cancelled.");
        else
            fail("The report " + reportPath + " failed to run.");
    } else if (!guardedStep(
                   [&] { return hooks_.copyToFile && hooks_.copyToFile(outPath, comma); })) {
        fail("The result of " + reportPath + " could not be written to " + outPath + ".");
    } else if (hooks_.stopRequested && hooks_.stopRequested()) {
        // Stopped while the file was written: no partial result stays.
        QFile::remove(outPath);
        fail("The run of " + reportPath + " was cancelled.");
    } else {
        ok = true;
        if (incomplete && hooks_.incompleteReasons) *incomplete = hooks_.incompleteReasons();
    }
    app_.reportChanged = false;
    app_.reportIsNew = false;
    if (hooks_.closeReport) hooks_.closeReport();
    app_.flags.reportOpening = false;
    return ok;
}

BatchSummary BatchRunner::mnuBatch_Click() {
    if (hooks_.saveChangedReport && hooks_.saveChangedReport() == Answer::Cancel) return {};
    app_.currentOperation = QStringLiteral("Run Batch");
    return DoRunBatchReports();
}

BatchSummary BatchRunner::DoRunBatchReports() {
    BatchSummary summary;
    const auto events = [&] {
        if (hooks_.processEvents) hooks_.processEvents();
    };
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
            int counter = 0;
            QString lastErrorLog;
            for (const QString& file : files) {
                if (hooks_.stopRequested && hooks_.stopRequested()) {
                    summary.cancelled = true;
                    break;
                }
                ++summary.reports;
                // Error logs are named by the second: let the clock pass the second of the
                // last one so that no error log replaces another.
                if (!lastErrorLog.isEmpty()) {
                    for (int i = 0; i < 120 && results + QLatin1Char('/') +
                                                       debugLogFileName(
                                                           QDateTime::currentDateTime()) ==
                                                   lastErrorLog;
                         ++i)
                        QThread::msleep(10);
                }
                app_.reportName = file;
                log.line("Report : " + file);
                if (hooks_.clearandhide) hooks_.clearandhide();
                QElapsedTimer timer;
                timer.start();
                log.line("Started at " + generalDate(now()));
                app_.currentOperation = QStringLiteral("Run Batch");
                events();

                // The error log this report leads to, or one written here when the error
                // protocol wrote none (an abort raised without a message); when no log
                // could be written, why not.
                const auto errorFile = [&](const QString& what, const QString& reason) {
                    ErrorState& st = errors_.state();
                    if (st.lastLogFile.isEmpty() && st.lastLogProblem.isEmpty()) {
                        const bool was = app_.flags.batchRunning;
                        app_.flags.batchRunning = true;
                        const QString path =
                            results + QLatin1Char('/') + debugLogFileName(QDateTime::currentDateTime());
                        st.contextInfo = "Report " + file + " " + what +
                                         (reason.isEmpty() ? QString() : " " + oneLine(reason));
                        errors_.WriteDebugLog(path, false);
                        st.contextInfo.clear();
                        app_.flags.batchRunning = was;
                    }
                    if (st.lastLogFile.isEmpty()) return "none. " + st.lastLogProblem;
                    lastErrorLog = st.lastLogFile;
                    return lastErrorLog;
                };
                // A failure's lines: where its error log is and why it failed.
                const auto failed = [&](const QString& line, const QString& what) {
                    ++summary.failed;
                    const QString reason = failureReason();
                    const QString errorLog = errorFile(what, reason);
                    log.line(line + errorLog);
                    if (!reason.isEmpty()) log.line("Reason : " + oneLine(reason));
                    const QString where = errorLog.startsWith(QLatin1String("none. "))
                                              ? errorLog.mid(6)
                                              : "error log " + errorLog;
                    summary.problems << "Report " + file + " " + what.chopped(1) + " (" + where +
                                            ")." + indented(reason);
                };

                errors_.state().lastLogFile.clear();
                errors_.state().lastLogProblem.clear();
                bool openFailed = false;
                openFailed = !guardedStep([&] {
                    if (hooks_.openReport) hooks_.openReport();
                    return true;
                });
                if (openFailed) {
                    log.line(QStringLiteral("Report failed to open. "));
                    failed(QStringLiteral("Error file : "), QStringLiteral("failed to open."));
                } else {
                    log.line("Open Report : " + seconds(timer.elapsed()) + " secs");
                    if (hooks_.refreshFamilyList) hooks_.refreshFamilyList();
                    events();
                    timer.restart();
                    const bool ran =
                        guardedStep([&] { return hooks_.runReport && hooks_.runReport(); });
                    if (!ran && hooks_.runCancelled && hooks_.runCancelled()) {
                        summary.cancelled = true;
                        log.line(QStringLiteral("Report cancelled."));
                    } else if (!ran) {
                        failed(QStringLiteral("Report failed to run. Error in : "),
                               QStringLiteral("failed to run."));
                    } else {
                        log.line("Run Report : " + seconds(timer.elapsed()) + " secs");
                        if (hooks_.runNote)
                            if (const QString note = hooks_.runNote(); !note.isEmpty())
                                log.line(note);
                        if (hooks_.refreshWindow) hooks_.refreshWindow();
                        ++counter;
                        const QString result = resultFileName(name, counter);
                        log.line("Saved as Report : " + result);
                        const QString path = results + QLatin1Char('/') + result;
                        const bool saved = guardedStep([&] {
                            // Written since the name was accepted: kept, never replaced.
                            if (QFileInfo::exists(path))
                                throw VlError(errnum::kFileExists,
                                              "The result file " + QDir::toNativeSeparators(path) +
                                                  " exists already and is not replaced.",
                                              kBatchModule);
                            return hooks_.copyToFile && hooks_.copyToFile(path, false);
                        });
                        if (hooks_.stopRequested && hooks_.stopRequested()) {
                            // Stopped while the file was written: no partial result stays.
                            if (saved) QFile::remove(path);
                            summary.cancelled = true;
                            log.line(QStringLiteral("Report cancelled."));
                        } else if (saved) {
                            summary.resultFiles << result;
                            const QStringList reasons = hooks_.incompleteReasons
                                                            ? hooks_.incompleteReasons()
                                                            : QStringList();
                            if (reasons.isEmpty()) {
                                ++summary.ran;
                            } else {
                                ++summary.incomplete;
                                for (const QString& r : reasons)
                                    log.line("Report incomplete : " + r);
                                summary.problems << "The result of " + file + " (" + result +
                                                        ") is incomplete:" +
                                                        indented(reasons.join(QLatin1Char('\n')));
                            }
                        } else {
                            failed(QStringLiteral("Report failed to save. Error in : "),
                                   QStringLiteral("failed to save."));
                        }
                    }
                }
                events();
                log.line(QString());
                if (summary.cancelled) break;
            }
            // 5.
            app_.reportChanged = false;
            app_.reportIsNew = false;
            if (hooks_.clearStatus) hooks_.clearStatus();
        }
    }
    // 6.
    app_.flags.batchRunning = false;
    if (hooks_.closeReport) hooks_.closeReport();
    if (!log.close()) {
        summary.logProblem = "The batch log " + QDir::toNativeSeparators(summary.logPath) +
                             " could not be written: " + log.problem() + ".";
        ui_.msgBox(summary.logProblem, Buttons::OK, Icon::Exclamation);
    }
    app_.flags.reportOpening = false;
    return summary;
}

}  // namespace vl::reports
