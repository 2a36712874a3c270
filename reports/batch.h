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
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "ui/interaction.h"

namespace vl::reports {

inline const QString kBatchModule = QStringLiteral("Batch");

struct BatchHooks {
    // The save question for the report in the window (SaveChangedReport): the batch
    // closes it, so unsaved work is offered for saving first; Cancel runs no batch.
    std::function<Answer()> saveChangedReport;
    // OpenReportSub for the current report name (errors climb out as VlError).
    std::function<void()> openReport;
    // DoCreateReport; true when the run completed (the report has results).
    std::function<bool()> runReport;
    // What the last run has to say about a report it completed (columns that returned no
    // rows); a non-empty note becomes a line of the log after the run's time.
    std::function<QString()> runNote;
    // Why the result of the report just run is not the whole report; empty when it is.
    std::function<QStringList()> incompleteReasons;
    // The messages the interaction has shown so far, where it records them (a windowless
    // run): those shown during a failed step are part of its reason.
    std::function<QStringList()> messagesShown;
    // Copy Report to a file with the batch options (column and row headers, entire
    // report, tab-delimited, or comma-delimited when `comma`); true when written.
    std::function<bool(const QString& path, bool comma)> copyToFile;
    std::function<void()> clearandhide;
    std::function<void()> closeReport;
    std::function<void()> refreshFamilyList;
    std::function<void()> refreshWindow;
    std::function<void()> processEvents;
    std::function<void()> clearStatus;
    std::function<QDateTime()> now;  // default: the clock
    // Whether the last run was cancelled (not failed), and whether the batch was asked to
    // stop (a signal on the command line, or a cancelled run): the batch then marks the
    // report "Report cancelled." in its log, writes no result file for it, runs nothing
    // more and still closes its log.
    std::function<bool()> runCancelled;
    std::function<bool()> stopRequested;
};

// What a batch did.
struct BatchSummary {
    bool started = false;  // a name was accepted and the log created
    QString name;
    QString logPath;
    int reports = 0;       // report files tried
    int ran = 0;           // reports that ran and were saved whole
    int failed = 0;        // reports that failed to open, run or save
    int incomplete = 0;    // reports saved with a result that is not the whole report
    QStringList resultFiles;  // every result written, incomplete ones included
    QString logProblem;  // why the batch log could not be written (empty: it was)
    bool cancelled = false;  // a run was cancelled; the reports after it were not tried
    // One text per report that failed or is incomplete: its file, what happened, the
    // error log, and the reason on the lines after it.
    QStringList problems;
};

class BatchRunner {
public:
    BatchRunner(ErrorHandler& errors, AppState& app, const Settings& settings, Interaction& ui,
                BatchHooks hooks);

    // mnuBatch: the save question (Cancel stops), current operation "Run Batch", then
    // DoRunBatchReports.
    BatchSummary mnuBatch_Click();
    BatchSummary DoRunBatchReports();

    BatchHooks& hooks() { return hooks_; }

    // One report outside the report folder, through the same open, run and copy as a
    // batch step (for the command line): the result goes to `outPath`. False when the
    // report failed; `why` then says what failed, names the error log and gives the
    // reason on the lines after it. A result written but not whole returns true with its
    // reasons in `incomplete`.
    bool runSingle(const QString& reportPath, const QString& outPath, bool comma,
                   QString* why = nullptr, QStringList* incomplete = nullptr);

    // "Started at " uses the system's general date format.
    static QString generalDate(const QDateTime& t);
    // The four-digit result number: Monthly + 1 -> "Monthly0001.txt".
    static QString resultFileName(const QString& batchName, int number);

private:
    QDateTime now() const;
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
    BatchHooks hooks_;
    int shownBefore_ = 0;  // messages shown before the last guarded step
};

}  // namespace vl::reports
