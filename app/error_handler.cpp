/*
 * Turns thrown errors into a choice between retrying, going on and leaving. Procedure::step runs a
 * piece of work and hands a failure, as a VlError, to ErrorHandler::handle, which records the
 * failing procedure in the shared ErrorState before HandleError reads it. HandleError decides from
 * the error number, the operation and the flags in AppState whether to show a message and write a
 * log, then returns a Decision or throws an abort error that climbs to the enclosing step. The log
 * is gathered mainly from the two state objects, redacted as one text and written by
 * writeFileWhole.
 */
#include "app/error_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <new>

#include "app/file_write.h"
#include "app/redact.h"

namespace vl {

namespace {

struct Range {
    int32_t lo, hi;
};

// Both bounds count as inside, so a single number is written as a pair such as {3052, 3052}.
bool inAny(int32_t n, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (n >= r.lo && n <= r.hi) return true;
    return false;
}

bool ownsAbortOpen(Operation op) {
    return op == Operation::RunBatchReports || op == Operation::OpenBlankReport ||
           op == Operation::OpenExistingReport;
}

}  // namespace

// The ranges do not overlap, and a number in a gap of one list is picked up by another: 3247 lies
// between 3239-3246 and 3248-3253 and becomes an ODBC error. Zero matches no range and is not
// negative, so it ends as unrecognised.
QString errorCategory(int32_t n) {
    if (inAny(n, {{40000, 41000}})) return "RDO Object Error";
    if (inAny(n, {{20470, 28671}})) return "CommonDialog Control error";
    if (inAny(n, {{1, 51}, {77, 99}, {444, 481}, {485, 521}})) return "Miscellaneous error";
    if (inAny(n, {{52, 76}, {3040, 3047}, {3052, 3052}})) return "DOS File error";
    if (inAny(n, {{260, 428}})) return "DDE and Form related error";
    if (inAny(n, {{482, 484}})) return "Printer error";
    if (inAny(n, {{35600, 35620}})) return "Win95 Custom Control error";
    if (inAny(n, {{32751, 32766}, {31001, 31001}})) return "CommonDialog Control error";
    if (inAny(n, {{31003, 31050}})) return "OLE container Control error";
    if (inAny(n, {{30000, 30017}})) return "Grid Control error";
    if (inAny(n, {{2420, 2448}, {3060, 3145}, {3184, 3194}})) return "Query error";
    if (inAny(n, {{3000, 3039},
                  {3048, 3051},
                  {3053, 3059},
                  {3157, 3183},
                  {3195, 3230},
                  {3239, 3246},
                  {3248, 3253},
                  {3255, 3298},
                  {3300, 3499},
                  {3608, 3622}}))
        return "JET & ISAM etc error";
    if (inAny(n, {{3146, 3156}, {3231, 3238}, {3247, 3247}, {3254, 3254}, {3299, 3299}}))
        return "ODBC error";
    if (inAny(n, {{3500, 3607}, {3623, 3623}})) return "Replication error";
    if (n < 0) return "User defined Errors";
    return "Unrecognised error";
}

// For 16 December 1999 at 12:34:56 the seconds are 12 * 3600 + 34 * 60 + 56 = 45296, which gives
// 36510_45296.txt. Milliseconds round to the nearest second, so from 23:59:59.500 the second part
// is 86400 while the day stays the same.
QString debugLogFileName(const QDateTime& when) {
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    const QTime t = when.time();
    const double secs = t.hour() * 3600 + t.minute() * 60 + t.second() + t.msec() / 1000.0;
    return QString::number(days) + "_" + QString::number(std::llround(secs)) + ".txt";
}

// Keeps references to the five objects, not copies: they must outlive the handler, and later
// changes to settings or flags take effect at the next error.
ErrorHandler::ErrorHandler(AppState& app, const Settings& settings,
                           const InstallationSettings& install, ErrorState& state, Interaction& ui)
    : app_(app),
      settings_(settings),
      install_(install),
      state_(state),
      ui_(ui),
      clock_([] { return QDateTime::currentDateTime(); }),
      version_(QStringLiteral(VELMORA_VERSION)) {}

// The statics last until the program ends, so the returned references stay valid. The switch has
// no default, which lets a compiler warn about an operation left out; the final return serves
// values outside the enum.
const OperationNames& operationNames(Operation op) {
    static const OperationNames none;
    static const OperationNames create{QStringLiteral("DoCreateReport"), QStringLiteral("Orlin1")};
    static const OperationNames blank{QStringLiteral("DoOpenBlankReport"),
                                      QStringLiteral("Reports")};
    static const OperationNames existing{QStringLiteral("DoOpenExistingReport"),
                                         QStringLiteral("Reports")};
    static const OperationNames close{QStringLiteral("CloseReport"), QStringLiteral("Reports")};
    static const OperationNames batch{QStringLiteral("DoRunBatchReports"), QStringLiteral("Batch")};
    switch (op) {
        case Operation::None:
            return none;
        case Operation::CreateReport:
            return create;
        case Operation::OpenBlankReport:
            return blank;
        case Operation::OpenExistingReport:
            return existing;
        case Operation::CloseReport:
            return close;
        case Operation::RunBatchReports:
            return batch;
    }
    return none;
}

// The state is filled first because the ownership tests in HandleError and abortRule read
// failingOperation. As an abort climbs, each enclosing procedure overwrites these three fields
// with its own.
Decision ErrorHandler::handle(const VlError& error, const QString& procedure, const QString& module,
                              Operation operation) {
    state_.failingProcedure = procedure;
    state_.failingModule = module;
    state_.failingOperation = operation;
    return HandleError(error);
}

// Adds the offset to the base: kAbortReport gives -2147221504 + 1000 = -2147220504. The exception
// leaves handle() and the step() that called it, so the next enclosing step judges it by its own
// operation.
void ErrorHandler::raise(int32_t offset, const QString& description) {
    throw VlError(appError(offset), description, QStringLiteral("Velmora"));
}

// Decides what giving up means after a message. During start-up the program ends; during a run or
// an opening the abort climbs to its owner; otherwise just the failing procedure leaves. The
// checks are independent: a failure in CreateReport passes the first but still raises Abort Open
// if a report is opening.
Decision ErrorHandler::abortRule() {
    if (app_.startup) throw ProgramEnd(1);
    const Operation op = state_.failingOperation;
    if (app_.flags.reportRunning && op != Operation::CreateReport)
        raise(kAbortReport, "Abort Report");
    if (app_.flags.reportOpening && !ownsAbortOpen(op))
        raise(kAbortOpen, "Abort Open or New Report");
    return Decision::Leave;
}

// Each branch returns a path ending in a slash, since the caller appends the file name directly.
// In a batch a folder that was set wins over Results; trailing slashes are stripped first, so
// "/logs//" becomes "/logs/".
QString ErrorHandler::logFolder() const {
    if (app_.flags.batchRunning && !batchLogFolder_.isEmpty()) {
        QString base = batchLogFolder_;
        while (base.endsWith('/')) base.chop(1);
        return base + '/';
    }
    if (app_.flags.batchRunning) {
        QString base =
            settings_.localQueryPath.isEmpty() ? QDir::currentPath() : settings_.localQueryPath;
        while (base.endsWith('/')) base.chop(1);
        return base + "/Results/";
    }
    QString base = app_.applicationFolder;
    if (!base.endsWith('/')) base += '/';
    return base;
}

// Settles message and log first, then writes and shows, then picks the decision. The answer to a
// shown message replaces any earlier decision; a silent error keeps Leave, or the Next set by its
// case, unless a flag below overrides it.
Decision ErrorHandler::HandleError(const VlError& error) {
    bool message = true;
    bool log = true;
    Decision decision = Decision::Leave;
    state_.number = error.number();
    state_.source = error.source();
    state_.description = error.description();
    state_.lastSystemError = error.systemError();
    state_.engineErrors = error.engineErrors();

    const QString category = errorCategory(error.number());
    const Operation op = state_.failingOperation;
    const OperationFlags& f = app_.flags;

    // A cancelled file dialog is silent and leaves the procedure.
    if (error.number() == errnum::kFileDialogCancelled) message = log = false;

    // The program's own numbers. An abort error raised here passes to the caller of the
    // failing procedure at once: nothing is shown or logged for it.
    if (error.number() < 0) {
        // Both numbers are negative here, so the difference cannot overflow. An offset without a
        // case, such as kBadDimensionTable, keeps message and log on.
        switch (error.number() - kAppErrorBase) {
            case kReportBug:
                message = false;
                break;
            case kLoginFailure:
                if (!ownsAbortOpen(op)) raise(kLoginFailure, "Login failure");
                message = log = false;
                break;
            case kAbortReport:
                // Below the owner each procedure throws the abort again. Outside a batch it ends
                // quietly at the owner, where the unchanged Leave skips the remaining steps.
                if (op != Operation::CreateReport) raise(kAbortReport, "Abort Report");
                message = log = false;
                break;
            case kAbortOpen:
                if (!ownsAbortOpen(op)) raise(kAbortOpen, "Abort Open or New Report");
                message = log = false;
                break;
            case kAbortClose:
                if (op != Operation::CloseReport) raise(kAbortClose, "Abort Close Report");
                message = log = false;
                // Next instead of Leave lets the close carry on with the steps after the aborted
                // one.
                decision = Decision::Next;
                break;
            case kAbortBatch:
                if (op != Operation::RunBatchReports) raise(kAbortBatch, "Abort Batch Report");
                message = log = false;
                decision = Decision::Next;
                break;
            default:
                break;
        }
    }

    // Quiet conditions.
    if (f.suppressNextError) message = log = false;
    if (op != Operation::CloseReport && f.reportOpening && f.reportClosing && !f.batchRunning)
        message = log = false;
    // Shared by the message box and the text kept for a batch, so both read alike. It quotes
    // contextInfo and so has to run before that is cleared at the end.
    const auto messageText = [&] {
        QString t = "Type = " + category + "\n" + "Number = " + QString::number(error.number()) +
                    "\n" + "Description = " + redactSecrets(error.description()) + "\n";
        if (!state_.contextInfo.isEmpty())
            t += "Context Information (" + redactSecrets(state_.contextInfo) + ")\n";
        return t;
    };
    if (op != Operation::RunBatchReports && f.batchRunning) {
        // Batches run unattended: nobody sees a message, so every error below the batch
        // is logged, even one that would otherwise pass silently; none while a report
        // closes. The message is kept for the batch to quote.
        if (message && state_.unshownMessage.isEmpty()) state_.unshownMessage = messageText();
        // Has to follow the test above, which uses message to tell whether there was a text worth
        // keeping.
        message = false;
        log = !f.reportClosing;
    }

    if (message || log) state_.reportedDescription = error.description();
    QString text;
    if (message) text = messageText();
    if (log) {
        const QString path = logFolder() + debugLogFileName(clock_());
        // The log is written before the message is shown, so that the message only points
        // at a log that exists and otherwise tells why there is none.
        if (!message) {
            // Without a message to carry the reason, WriteDebugLog reports a failed write itself.
            // The other branch calls writeLog directly and puts the reason into the text, so the
            // user sees one box instead of two.
            WriteDebugLog(path, false);
        } else {
            text += writeLog(path, true) ? "\n(Error log will be filed in " + path + ".)\n\n"
                                         : "\n(" + state_.lastLogProblem + ")\n\n";
            text += settings_.debugFlag
                        ? "Please email the file to " + install_.supportAddress + ". "
                        : QStringLiteral("Please contact your Database administrator for help. ");
            text += "\n";
        }
    }

    if (message) {
        // Retry and Ignore are offered and obeyed only with debugFlag. OK and Cancel both lead to
        // abortRule, as Abort does.
        const Answer a =
            ui_.msgBox(text, settings_.debugFlag ? Buttons::AbortRetryIgnore : Buttons::OKCancel,
                       Icon::Exclamation, "Error Information");
        if (settings_.debugFlag && a == Answer::Retry)
            decision = Decision::Retry;
        else if (settings_.debugFlag && a == Answer::Ignore)
            decision = Decision::Next;
        else
            decision = abortRule();
    } else {
        if (f.suppressNextError) {
            // The raise comes before the flag is cleared, so the flag is still set when the abort
            // reaches CreateReport, whose own pass through here clears it.
            if (f.reportRunning && op != Operation::CreateReport)
                raise(kAbortReport, "Abort Report");
            app_.flags.suppressNextError = false;
            decision = Decision::Leave;
        } else if (op != Operation::CloseReport && f.reportOpening && f.reportClosing) {
            decision = Decision::Next;
        } else if (f.batchRunning && !f.reportClosing) {
            // A failure below the batch unwinds to the batch's own procedure. On the way the
            // switch above throws Abort Batch on before any logging, so the climb adds no further
            // logs.
            if (op != Operation::RunBatchReports) raise(kAbortBatch, "Abort Batch Report");
            decision = Decision::Next;
        }
    }
    // Dropped once the message and the log have quoted it; kept longer, it would be attached to
    // the next, unrelated error.
    state_.contextInfo.clear();
    return decision;
}

// Collects the whole text in memory first, so that redaction sees all of it before a byte goes to
// disk. messageShown matters only to the report writer, which receives it unchanged.
bool ErrorHandler::writeLog(const QString& path, bool messageShown) {
    QString body;
    QTextStream out(&body);
    // The C locale keeps day and month names in English whatever the user's language.
    const QLocale c = QLocale::c();
    const QDateTime now = clock_();
    out << "Debug Log as of " << c.toString(now, "dddd, MMMM dd, yyyy hh:mm:ss") << "\n";
    out << "Version Number : " << version_ << "\n";
    if (!state_.contextInfo.isEmpty())
        out << "Context Information (" << state_.contextInfo << ")\n";
    out << "\n";
    out << "Error number: " << state_.number << "\n";
    out << "Error message: " << state_.description << "\n";
    out << "Error Source: " << state_.source << "\n";
    out << "Error message form DLL: " << state_.lastSystemError << "\n";
    out << "\n";
    if (!state_.bugDescription.isEmpty()) {
        out << "User's Bug Description: " << state_.bugDescription << "\n";
        // Cleared so that the log of a later error does not repeat this description.
        state_.bugDescription.clear();
    }
    out << "Last Action: " << app_.currentOperation << "\n";
    // The bound must match the size of lastActions; entry 0 is the newest.
    for (int i = 0; i < 11; ++i) out << "Action(" << i << ") = " << state_.lastActions[i] << "\n";
    out << "Error occured in Module:" << state_.failingModule
        << " and procedure:" << state_.failingProcedure << "\n";
    out << "\n";
    out << "The MetaDatabase is :" << settings_.metadataPath << "\n";
    out << "The SystemDB is :" << settings_.systemDB << "\n";
    out << "\n";
    out << "The Family is:" << app_.familyName << "\n";
    out << "The Database is:" << app_.databaseDescription << " of type " << app_.databaseType
        << "\n";
    // Written here as it stands. The redaction of the whole body must therefore stay between this
    // line and the write.
    out << "The Path/DSN is:" << app_.connectionData << "\n";
    out << "\n";
    out << "The database error(s) follow:(lowest level errors come first!)\n";
    out << "Number,Description,Source,SQLRetCode,SQLState\n";
    for (const auto& e : state_.engineErrors)
        out << e.number << "\n" << e.description << "\n" << e.source << "\n";
    out << "\n";
    out << "The Local Report Path is :" << settings_.localQueryPath << "\n";
    const QString& op = app_.currentOperation;
    // The open report is named whatever the user did last (the star diagram's tab
    // commands follow every open); a drill target while one is being chosen.
    if (op == "Define Drill Down")
        out << "The report Name : " << app_.drillDownReportName << "\n";
    else if (op == "Open Existing Report" || op == "Choose Drill Down Report" ||
             op == "Save Query" || !app_.reportName.isEmpty())
        out << "The report Name : " << app_.reportName << "\n";
    out << "lastSQL: " << state_.lastSQL << "\n";
    out << "ReportSQL:" << state_.reportSQL << "\n";
    out << "\n";
    // The writer is optional, and calling an empty std::function would throw in the middle of
    // error handling.
    if (reportData_) reportData_(out, messageShown);
    out.flush();

    // Passwords never reach the file in clear, whatever line carried them.
    const QString safe = redactSecrets(body);
    // Both are reset so that afterwards just one is filled: the file on success, the problem on
    // failure.
    state_.lastLogFile.clear();
    state_.lastLogProblem.clear();
    const QString folder = QFileInfo(path).absolutePath();
    QString why;
    // writeFileWhole does not create folders, so a missing one, such as Results before its first
    // log, is made here. mkpath also succeeds when the folder exists.
    if (!QDir().mkpath(folder))
        why = "the folder " + QDir::toNativeSeparators(folder) + " cannot be created";
    else
        why = writeFileWhole(path, safe.toUtf8(), FileMode::AlwaysPrivate);
    if (!why.isEmpty()) {
        state_.lastLogProblem = "The error log " + QDir::toNativeSeparators(path) +
                                " could not be written: " + why + ".";
        return false;
    }
    state_.lastLogFile = path;
    return true;
}

bool ErrorHandler::WriteDebugLog(const QString& path, bool messageShown) {
    if (writeLog(path, messageShown)) return true;
    // Nobody watches a batch: its log tells what became of the error log.
    if (!app_.flags.batchRunning) ui_.msgBox(state_.lastLogProblem, Buttons::OK, Icon::None, {});
    return false;
}

void ErrorHandler::RecordAction(const QString& action) {
    // Runs from the old end down, so each entry is copied before it is overwritten; the oldest
    // drops out. Counting upwards would spread entry 0 over the whole list.
    for (int i = 10; i > 0; --i) state_.lastActions[i] = state_.lastActions[i - 1];
    state_.lastActions[0] = action;
}

// Replaces whatever `out` held. The list stays until the next HandleError and is empty, with a
// count of 0, for an error without engine entries.
int ErrorHandler::GetDataErrors(std::vector<EngineErrorEntry>& out) const {
    out = state_.engineErrors;
    return static_cast<int>(out.size());
}

// Uses the error path to get a log: the thrown kReportBug turns the message off but leaves the log
// on. The action is recorded first, so it appears as Action(0). A cancelled input box counts as an
// empty description and the log is still written.
void ErrorHandler::ReportBug() {
    app_.currentOperation = "Report a Bug";
    RecordAction("Report a Bug");
    Procedure p(*this, "mnuReportBug_Click", "Orlin1");
    p.step([&] {
        const auto text = ui_.inputBox("Please type a (short) description of the bug.", {}, {});
        state_.bugDescription = text.value_or(QString());
        throw VlError(appError(kReportBug), "Report a Bug", "Velmora");
    });
}

// Retry runs `fn` again from its start, so `fn` must bear being repeated after a partial run. Next
// returns true just as success does, so a caller cannot tell the two apart.
bool Procedure::step(const std::function<void()>& fn) {
    if (leaving_) return false;
    for (;;) {
        Decision d;
        try {
            fn();
            return true;
        } catch (const VlError& e) {
            // An exception thrown by handle() is not caught by the clauses beside this one; it
            // leaves step() at once.
            d = handler_.handle(e, name_, module_, operation_);
        } catch (const ProgramEnd&) {
            // ProgramEnd derives from std::exception, so without this clause the last one would
            // turn it into an ordinary error and the program would not end.
            throw;
        } catch (const std::bad_alloc&) {
            // Needs its own clause ahead of std::exception, its base, to keep number 7 instead of
            // the general 5.
            d = handler_.handle(VlError(errnum::kOutOfMemory, "Out of memory"), name_, module_,
                                operation_);
        } catch (const std::exception& e) {
            d = handler_.handle(VlError(errnum::kInvalidArgument, QString::fromLocal8Bit(e.what())),
                                name_, module_, operation_);
        }
        if (d == Decision::Retry) continue;
        if (d == Decision::Next) return true;
        leaving_ = true;
        return false;
    }
}

}  // namespace vl
