#pragma once
// Batch runs (DoRunBatchReports, module "Batch"): every local report file of the report
// folder is opened and run in turn without the user's help, each result is written as a
// tab-delimited text file and a log records what happened with timings.
//
// Files, all in the Results folder below the report folder:
//   <batch>.txt            the batch log
//   <batch>0001.txt ...    the results, numbered over the reports that ran
//   <days>_<seconds>.txt   the error logs of the error protocol
//
// A report that fails to open or to run is logged with the name of its error log and
// the reason (the message the window would have shown, "Reason : " line) and the batch
// goes on with the next file; no message box is shown while a report is opened or run.
// A report whose result is written but is not the whole report (reports/run_outcome.h)
// is incomplete: one "Report incomplete : " line per reason follows its "Saved as
// Report" line, and it is counted apart from the complete ones.
// A batch name that already has a log is refused with "The Batch name must be unique in
// the Results directory!" and asked again, and so is a name whose numbered results would
// replace a file there; nothing existing is overwritten. Every write is checked: a batch
// log that could not be written is said at the end (and in the summary), a report whose
// error log could not be written is logged with the reason.
// A Results folder or batch log that cannot be created ends the batch with a message.
//
// Parallel batches (setParallel, the command line's --jobs N): up to N reports run at
// once, each in a process of its own (the program started with --batch-step, which opens,
// runs and saves one report through exactly the steps below and hands its log lines back);
// the first report runs in the batch's own process, through the same step, while the other
// processes start. The batch takes them in report order: result numbers, result files, the
// log and the summary are those of a sequential batch; only the times differ. Each process
// has its own connections, error protocol and report grid, which is why processes and not
// threads: the run's state and the database connections belong to one report each. The
// results and error logs are written into a hidden folder of the Results folder first and
// moved into place in report order (an error log whose name, the second it was written, is
// taken gets the next free second); the folder is removed at the end. A stop
// (stopRequested) ends the reports' processes; the report in order when it came is "Report
// cancelled." and nothing after it is written.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "ui/interaction.h"

class QProcess;

namespace vl::reports {

inline const QString kBatchModule = QStringLiteral("Batch");

// The report the batch opens, runs and copies, one after another. Required: the report
// workbench implements it (over its lifecycle, run and grid); the runner keeps a
// reference, so the host outlives it.
class BatchHost {
  public:
    virtual ~BatchHost() = default;
    // The save question for the report in the window (SaveChangedReport): the batch
    // closes it, so unsaved work is offered for saving first; Cancel runs no batch.
    virtual Answer saveChangedReport() = 0;
    // OpenReportSub for the current report name (errors climb out as VlError).
    virtual void openReport() = 0;
    // DoCreateReport; true when the run completed (the report has results).
    virtual bool runReport() = 0;
    // What the last run has to say about a report it completed (columns that returned no
    // rows); a non-empty note becomes a line of the log after the run's time.
    virtual QString runNote() = 0;
    // Why the result of the report just run is not the whole report; empty when it is.
    virtual QStringList incompleteReasons() = 0;
    // Copy Report to a file with the batch options (column and row headers, entire
    // report, tab-delimited, or comma-delimited when `comma`); true when written.
    virtual bool copyToFile(const QString& path, bool comma) = 0;
    virtual void clearandhide() = 0;
    virtual void closeReport() = 0;
    // Pending events between the reports, and the status bar cleared at the end.
    virtual void processEvents() = 0;
    virtual void clearStatus() = 0;
    // Whether the last run was cancelled (not failed), and whether the batch was asked to
    // stop (a signal on the command line, or a cancelled run): the batch then marks the
    // report "Report cancelled." in its log, writes no result file for it, runs nothing
    // more and still closes its log.
    virtual bool runCancelled() = 0;
    virtual bool stopRequested() = 0;
    // The statements the last run sent, as a script of the engine's own client (empty:
    // none), for BatchSummary::statements.
    virtual QString runStatements() = 0;
};

// The window's side of a batch: the repaints only a main window has. Optional: the
// window session attaches its implementation once (shell/), which detaches itself before
// it goes; the command line has none and the batch skips these steps.
class BatchWindow {
  public:
    virtual ~BatchWindow() = default;
    virtual void refreshFamilyList() = 0;  // the family list repainted as a report opens
    virtual void refreshWindow() = 0;      // the window repainted after each report ran
};

// The batch's optional notifications and seams; an unset hook is skipped.
struct BatchHooks {
    // The messages the interaction has shown so far, where it records them (a windowless
    // run): those shown during a failed step are part of its reason.
    std::function<QStringList()> messagesShown;
    std::function<QDateTime()> now;  // default: the clock
};

// What a batch did.
struct BatchSummary {
    bool started = false;  // a name was accepted and the log created
    QString name;
    QString logPath;
    int reports = 0;          // report files tried
    int ran = 0;              // reports that ran and were saved whole
    int failed = 0;           // reports that failed to open, run or save
    int incomplete = 0;       // reports saved with a result that is not the whole report
    QStringList resultFiles;  // every result written, incomplete ones included
    QString logProblem;       // why the batch log could not be written (empty: it was)
    bool cancelled = false;   // a run was cancelled; the reports after it were not tried
    // One text per report that failed or is incomplete: its file, what happened, the
    // error log, and the reason on the lines after it.
    QStringList problems;
    // The statements each report's run sent, with their times, report after report:
    // "-- Report : <file>" and the run's script (StatementLog::script).
    QString statements;
};

// What became of one report of a batch.
enum class BatchStepOutcome { Saved, Incomplete, OpenFailed, RunFailed, SaveFailed, Cancelled };

// The batch log's side of one report: its lines as they come, and the result's place.
struct BatchStepSink {
    std::function<void(const QString&)> line;
    // The report ran: takes the next result number, logs "Saved as Report : " + its name
    // and returns the path to write the result to.
    std::function<QString()> takeResult;
};

struct BatchStep {
    BatchStepOutcome outcome = BatchStepOutcome::OpenFailed;
    QString errorLog;        // the error log the report's log lines name (empty: none)
    QString problem;         // a failure's text for BatchSummary::problems
    QStringList incomplete;  // why a saved result is not the whole report
    QString statements;      // what its run sent (BatchHooks::runStatements); empty: no run
};

// How a parallel batch starts the process of one report: the program and the arguments
// that go before the step's own (--batch-step FILE --out PATH --logs FOLDER).
struct BatchProcess {
    QString program;
    QStringList arguments;
    // A process started for report FILE before the batch had its work folder (`program`
    // with the arguments and --batch-step FILE --out - --logs -), whose start-up runs
    // while this one's does and which then waits on its standard input for the rest of
    // its step (stepRequest); null when there is none for FILE: the batch starts one.
    std::function<std::unique_ptr<QProcess>(const QString& file)> started;
    // What a report's process wrote on its standard error (its messages), in report order.
    std::function<void(const QByteArray&)> errors;
};

// The step protocol: one line per log line ("L " + text), the result's place ("S"), the
// error log the lines name ("E " + path), a failure's problem text ("P " + text), each
// reason of an incomplete result ("I " + text), the statements the run sent ("Q " +
// script, when it sent any) and the outcome ("O Saved", "O RunFailed", ...); backslashes,
// CRs and LFs of a text are written as \\, \r and \n.
QString stepProtocolLine(const QString& kind, const QString& text = {});

// What a process started with --out - --logs - waits for: the result's path and the
// folder of its error logs, one line each, escaped as the protocol's texts; and the two
// read back (nothing when the text does not hold both).
QByteArray stepRequest(const QString& resultPath, const QString& logFolder);
std::optional<std::pair<QString, QString>> readStepRequest(const QByteArray& text);

// What the window's status bar tells once a batch is done: the reports written whole,
// failed and cut (saved with a result that is not the whole report), "Batch Monthly: 5
// written, 1 failed, 0 cut. Log: ", and the log's full path (or why there is no log).
std::pair<QString, QString> batchSummaryTexts(const BatchSummary& summary);

class BatchRunner {
  public:
    BatchRunner(ErrorHandler& errors, AppState& app, const Settings& settings, Interaction& ui,
                BatchHost& host, BatchHooks hooks = {});

    // mnuBatch: the save question (Cancel stops), current operation "Run Batch", then
    // DoRunBatchReports.
    BatchSummary mnuBatch_Click();
    BatchSummary DoRunBatchReports();

    BatchHooks& hooks() { return hooks_; }
    // The window's side, set once when the window is attached (null: none).
    void attachWindow(BatchWindow& window) { window_ = &window; }
    void detachWindow() { window_ = nullptr; }
    BatchWindow* window() const { return window_; }

    // One report outside the report folder, through the same open, run and copy as a
    // batch step (for the command line): the result goes to `outPath`. False when the
    // report failed; `why` then says what failed, names the error log and gives the
    // reason on the lines after it. A result written but not whole returns true with its
    // reasons in `incomplete`.
    bool runSingle(const QString& reportPath, const QString& outPath, bool comma,
                   QString* why = nullptr, QStringList* incomplete = nullptr);

    // Up to `jobs` reports at once (1: one after the other, in this process), each in a
    // process started as `process` says.
    void setParallel(int jobs, BatchProcess process);

    // One report of a parallel batch, in its own process (--batch-step): opened, run and
    // saved to `resultPath` exactly as a batch step, with error logs written into
    // `logFolder`. Each of its log lines, the result's place and the outcome go to `send`
    // as lines of the step protocol (stepProtocolLine).
    BatchStep runBatchStep(const QString& reportFile, const QString& resultPath,
                           const QString& logFolder,
                           const std::function<void(const QString&)>& send);

    // "Started at " uses the system's general date format.
    static QString generalDate(const QDateTime& t);
    // The four-digit result number: Monthly + 1 -> "Monthly0001.txt".
    static QString resultFileName(const QString& batchName, int number);

  private:
    QDateTime now() const;
    // One report: "Report : " to the save (not the empty line after it); error logs the
    // batch writes itself go into `logFolder`.
    BatchStep runStep(const QString& file, const QString& logFolder, BatchStepSink& sink);
    // A report's outcome in the summary (`result`: the name of its result, if saved).
    static void count(const BatchStep& step, const QString& file, const QString& result,
                      BatchSummary& summary);
    // The reports of a batch by up to jobs_ processes at once.
    void runAside(const QStringList& files, const QString& name, const QString& results,
                  const std::function<void(const QString&)>& line, BatchSummary& summary);
    // One step of a report under the protocol with the batch-running flag on: false when
    // it failed (an error reached the batch or `fn` answered false).
    bool guardedStep(const std::function<bool()>& fn);
    // Why the last guarded step failed: the message the window would have shown, then
    // the messages shown during the step; empty when nothing was said.
    QString failureReason() const;

    ErrorHandler& errors_;
    AppState& app_;
    const Settings& settings_;
    Interaction& ui_;
    BatchHost& host_;
    BatchHooks hooks_;
    BatchWindow* window_ = nullptr;
    int jobs_ = 1;
    BatchProcess process_;
    int shownBefore_ = 0;  // messages shown before the last guarded step
};

}  // namespace vl::reports
