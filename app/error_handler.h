#pragma once
// The central error protocol. A procedure that fails records its name and module and
// hands the error to ErrorHandler::HandleError, which classifies it, shows it and/or
// writes a diagnostic log, and answers retry, next or leave, or raises one of the
// program's abort errors, which climb to the procedure owning the operation.
//
// Procedure expresses the protocol in code:
//
//   Procedure p(handler, "readfamily", "Orlin1");
//   p.step([&] { IG_Orlin1_ReadFamily(...); });   // retry re-runs, next goes on,
//   p.step([&] { LoginConnect(...); });           // leave skips the later steps
//   // exit section: plain code after the steps
//
// An error raised by HandleError itself leaves step() as an exception; the caller's own
// Procedure applies the protocol to it in turn.
//
// The operations that own abort errors run under their typed name, which the handler
// checks (the procedure and module names come from the owners' table):
//
//   Procedure p(handler, Operation::CloseReport);  // "CloseReport", module "Reports"
#include <QDateTime>
#include <QString>
#include <QTextStream>

#include <array>
#include <functional>
#include <vector>

#include "app/app_state.h"
#include "app/errors.h"
#include "app/settings.h"
#include "ui/interaction.h"

namespace vl {

enum class Decision { Retry, Next, Leave };

// The operations that own the program's abort errors. An abort error climbs out of every
// procedure until it reaches the procedure of its owner, which handles it: "Abort Report"
// the run, "Abort Open or New Report" (and a login failure) the two opens and a batch,
// "Abort Close Report" the close, "Abort Batch Report" the batch. None: an ordinary
// procedure.
enum class Operation {
    None,
    CreateReport,        // DoCreateReport
    OpenBlankReport,     // DoOpenBlankReport
    OpenExistingReport,  // DoOpenExistingReport
    CloseReport,         // CloseReport
    RunBatchReports,     // DoRunBatchReports
};

// The procedure and module names of an owning operation, as the diagnostic log and the
// messages show them (empty for None).
struct OperationNames {
    QString procedure;
    QString module;
};
const OperationNames& operationNames(Operation op);

struct ErrorState {
    int32_t number = 0;
    QString source;
    QString description;
    int32_t lastSystemError = 0;
    std::vector<EngineErrorEntry> engineErrors;
    QString failingProcedure;
    QString failingModule;
    Operation failingOperation = Operation::None;  // the failing procedure, when an owner
    QString contextInfo;          // explains the next error; cleared by every HandleError
    QString bugDescription;       // "Report a Bug"; cleared once logged
    QString lastSQL;              // last SQL of the metadata and group code
    QString reportSQL;            // SQL of the last report run
    QString lastLogFile;          // the last diagnostic log written
    QString lastLogProblem;       // why the last log could not be written (then no lastLogFile)
    QString reportedDescription;  // of the last error shown or logged (aborts leave it)
    // The message an unattended batch step did not show: the error message the window
    // would have shown (type, number, description, context), or a message a procedure
    // leaves out in a batch. The first one since the batch cleared it is kept; the batch
    // quotes it as the reason a report failed.
    QString unshownMessage;
    std::array<QString, 11> lastActions;  // entry 0 newest
};

// The category text of an error number (the classification table of the handler).
QString errorCategory(int32_t number);

// The diagnostic log's file name for a moment: days since 30 December 1899, "_",
// seconds since midnight rounded, ".txt" (for example 36510_45296.txt).
QString debugLogFileName(const QDateTime& when);

class ErrorHandler {
  public:
    ErrorHandler(AppState& app, const Settings& settings, const InstallationSettings& install,
                 ErrorState& state, Interaction& ui);

    // Records the failing procedure, its module and (for an owner) its operation, then
    // HandleError.
    Decision handle(const VlError& error, const QString& procedure, const QString& module,
                    Operation operation = Operation::None);
    // Classifies the error (failing procedure and module already set in the state).
    // Throws VlError for the abort errors it raises, ProgramEnd during start-up.
    Decision HandleError(const VlError& error);

    // Writes the diagnostic log (owner-only) and remembers it as the last log file; true
    // when written. A failure names the file and the reason in lastLogProblem, shows it
    // in a plain message box (none while a batch runs: the batch log tells it) and
    // abandons the log.
    bool WriteDebugLog(const QString& path, bool messageShown);
    // Pushes an action name onto the last-actions list.
    void RecordAction(const QString& action);
    // Copies the engine errors of the error being handled; returns their count.
    int GetDataErrors(std::vector<EngineErrorEntry>& out) const;

    // "Report a Bug": asks for a description and writes a log without a message box.
    void ReportBug();

    // The report's definition and grid contents for the log (set by the report code).
    void setReportDataWriter(std::function<void(QTextStream&, bool messageShown)> writer) {
        reportData_ = std::move(writer);
    }
    // The clock (tests fix it).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setVersion(QString version) { version_ = std::move(version); }
    // Where the error logs of a batch run go instead of the Results folder (one report
    // of a batch run by a process of its own, whose batch moves them into place); empty:
    // the Results folder.
    void setBatchLogFolder(QString folder) { batchLogFolder_ = std::move(folder); }

    ErrorState& state() { return state_; }
    AppState& app() { return app_; }
    Interaction& ui() { return ui_; }
    const Settings& settings() const { return settings_; }

  private:
    [[noreturn]] void raise(int32_t offset, const QString& description);
    Decision abortRule();
    QString logFolder() const;
    // The log's text written to `path`; false with lastLogProblem set when it was not.
    bool writeLog(const QString& path, bool messageShown);

    AppState& app_;
    const Settings& settings_;
    const InstallationSettings& install_;
    ErrorState& state_;
    Interaction& ui_;
    std::function<void(QTextStream&, bool)> reportData_;
    std::function<QDateTime()> clock_;
    QString version_;
    QString batchLogFolder_;
};

// One procedure under the protocol (see the header comment).
class Procedure {
  public:
    Procedure(ErrorHandler& handler, QString name, QString module)
        : handler_(handler), name_(std::move(name)), module_(std::move(module)) {}
    // The procedure of an operation that owns abort errors, under its names.
    Procedure(ErrorHandler& handler, Operation operation)
        : handler_(handler),
          name_(operationNames(operation).procedure),
          module_(operationNames(operation).module),
          operation_(operation) {}

    // Runs `fn` unless the procedure is leaving. Returns true when the procedure goes on
    // (the step succeeded or the decision was next), false when it is leaving.
    bool step(const std::function<void()>& fn);
    // Ends the procedure normally: the remaining steps are skipped.
    void leave() { leaving_ = true; }
    bool leaving() const { return leaving_; }
    const QString& name() const { return name_; }

  private:
    ErrorHandler& handler_;
    QString name_;
    QString module_;
    Operation operation_ = Operation::None;
    bool leaving_ = false;
};

}  // namespace vl
