/*
 * Runs ErrorHandler and Procedure against real log files in a folder of the test's own and a
 * scripted user. When a step throws, its Procedure hands the error to the handler, whose decision
 * is to retry the step, go on with the next, leave the procedure or raise an abort for an outer
 * procedure to deal with. The flags in AppState steer that decision and also settle whether a box
 * is shown and where a log goes, so tests set flags and queue answers before the failing step.
 * ErrorState carries the details from the failing step to the message, the log and the checks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/app/qt_print.h"

#include <QDir>
#include <QFile>

#include "app/error_handler.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl {
namespace {

// The clock is fixed so that log names can be predicted: 16 December 1999 is day 36510 counted
// from 30 December 1899, and 12:34:56 is 43200 + 2040 + 56 = 45296 seconds, which gives
// 36510_45296.txt.
const QDateTime kNow(QDate(1999, 12, 16), QTime(12, 34, 56));

// Numbers are picked at the edges of the ranges, where a wrong bound or a wrong row order shows
// up. For example 3039 and 3048 are JET errors while 3040 and 3047 between them are DOS File
// errors, and 3247 is an ODBC error between the JET errors 3246 and 3248.
TEST(ErrorCategory, FirstMatchingRowWins) {
    const std::pair<int32_t, const char*> cases[] = {
        {40000, "RDO Object Error"},
        {41000, "RDO Object Error"},
        {20470, "CommonDialog Control error"},
        {28671, "CommonDialog Control error"},
        {1, "Miscellaneous error"},
        {51, "Miscellaneous error"},
        {77, "Miscellaneous error"},
        {481, "Miscellaneous error"},
        {485, "Miscellaneous error"},
        {521, "Miscellaneous error"},
        {52, "DOS File error"},
        {76, "DOS File error"},
        {3040, "DOS File error"},
        {3047, "DOS File error"},
        {3052, "DOS File error"},
        {260, "DDE and Form related error"},
        {428, "DDE and Form related error"},
        {482, "Printer error"},
        {484, "Printer error"},
        {35600, "Win95 Custom Control error"},
        {35620, "Win95 Custom Control error"},
        {32751, "CommonDialog Control error"},
        {32755, "CommonDialog Control error"},
        {32766, "CommonDialog Control error"},
        {31001, "CommonDialog Control error"},
        {31003, "OLE container Control error"},
        {31050, "OLE container Control error"},
        {30000, "Grid Control error"},
        {30017, "Grid Control error"},
        {2420, "Query error"},
        {2448, "Query error"},
        {3060, "Query error"},
        {3078, "Query error"},
        {3145, "Query error"},
        {3184, "Query error"},
        {3194, "Query error"},
        {3000, "JET & ISAM etc error"},
        {3039, "JET & ISAM etc error"},
        {3048, "JET & ISAM etc error"},
        {3053, "JET & ISAM etc error"},
        {3157, "JET & ISAM etc error"},
        {3195, "JET & ISAM etc error"},
        {3246, "JET & ISAM etc error"},
        {3248, "JET & ISAM etc error"},
        {3255, "JET & ISAM etc error"},
        {3300, "JET & ISAM etc error"},
        {3499, "JET & ISAM etc error"},
        {3608, "JET & ISAM etc error"},
        {3622, "JET & ISAM etc error"},
        {3146, "ODBC error"},
        {3156, "ODBC error"},
        {3231, "ODBC error"},
        {3238, "ODBC error"},
        {3247, "ODBC error"},
        {3254, "ODBC error"},
        {3299, "ODBC error"},
        {3500, "Replication error"},
        {3607, "Replication error"},
        {3623, "Replication error"},
        {-1, "User defined Errors"},
        {appError(kAbortReport), "User defined Errors"},
        {0, "Unrecognised error"},
        {429, "Unrecognised error"},
        {31002, "Unrecognised error"},
        {3624, "Unrecognised error"},
        {99999, "Unrecognised error"},
    };
    // The number is streamed into the failure text because the loop reports each mismatch from
    // this same place.
    for (auto [n, cat] : cases) EXPECT_EQ(errorCategory(n), cat) << n;
}

TEST(DebugLogName, DaysAndSecondsSinceMidnight) {
    EXPECT_EQ(debugLogFileName(kNow), "36510_45296.txt");
    // The extra 600 ms make 45296.6 seconds, which are rounded to 45297 and not cut off at 45296.
    EXPECT_EQ(debugLogFileName(QDateTime(QDate(1999, 12, 16), QTime(12, 34, 56, 600))),
              "36510_45297.txt");
}

// Holds everything the handler works on. The handler sees later changes to these objects, so a
// test can set a flag or a path after SetUp; they are declared before it and therefore outlive it.
struct HandlerFixture : ::testing::Test {
    AppState app;
    Settings settings;
    InstallationSettings install;
    // Filled in while an error is handled and still readable afterwards, which is how tests learn
    // the number, the failing procedure and the log path.
    ErrorState state;
    // Plays the user: answers are queued ahead of the failing step and taken in order, and what
    // was shown is kept for the checks.
    ScriptedInteraction ui;
    std::unique_ptr<ErrorHandler> h;
    QString appDir;

    void SetUp() override {
        // The folder carries the name of the running test, so logs of one test cannot be counted
        // by another.
        appDir = vltest::freshDir(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Logs go straight into this folder outside a batch; during a batch they go into Results
        // below localQueryPath.
        app.applicationFolder = appDir;
        settings.localQueryPath = appDir + "/Query";
        settings.metadataPath = "/meta/VLMETA.MDB";
        settings.systemDB = "/meta/NodalGrp.MDW";
        install.supportAddress = "help@example.org";
        h = std::make_unique<ErrorHandler>(app, settings, install, state, ui);
        // With the time standing still, all logs a test writes into one folder get the same name.
        // A test that checks for a second log there has to remove the first one before.
        h->setClock([] { return kNow; });
        h->setVersion("2.3.4");
    }

    // Every log file written below `dir`, recursively.
    QStringList logsUnder(const QString& dir) const {
        QStringList out;
        QDir d(dir);
        // Leaving out "." and ".." keeps the recursion finite; a listed "." would make the
        // function enter the same folder again and again.
        for (const QFileInfo& fi :
             d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (fi.isDir())
                out << logsUnder(fi.filePath());
            else if (fi.suffix() == "txt")
                out << fi.filePath();
        }
        return out;
    }
    // A file that cannot be opened reads as empty text. A check that some text is absent therefore
    // needs a check beside it that the log has content.
    static QString read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // Runs `fn` as the only step of a procedure named `name`.
    bool runAs(const QString& name, const std::function<void()>& fn) {
        Procedure p(*h, name, "Orlin1");
        // The result is false when the step failed and the procedure is left. An abort meant for
        // an outer procedure, or the end of the program, comes out of here as an exception
        // instead.
        return p.step(fn);
    }
    // Runs the step as a typed operation, which can own aborts; its procedure and module names
    // come from the operation's own table.
    bool runAs(Operation owner, const std::function<void()>& fn) {
        Procedure p(*h, owner);
        return p.step(fn);
    }
};

// Throws what a step under test fails with. The default text serves tests that look only at the
// number or at the flow.
void fail(int32_t n, const QString& text = "Something broke") { throw VlError(n, text, "Engine"); }

// The plain case, with no flag set: one box, one log in the application folder, and the rest of
// the procedure is skipped.
TEST_F(HandlerFixture, MessageAndLogForAPlainError) {
    // Context is put in place before the failing step. It appears in both the message and the log
    // and is then emptied, so it cannot be attached to a later, unrelated error.
    state.contextInfo = "Family Sales does not have a defined database!";
    int after = 0;
    {
        Procedure p(*h, "readfamily", "Orlin1");
        p.step([] { fail(3078, "The table FACT was not found."); });
        p.step([&] { ++after; });  // leave: skipped
    }
    EXPECT_EQ(after, 0);
    const QString log = appDir + "/36510_45296.txt";
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Type = Query error\nNumber = 3078\nDescription = The table FACT was not found.\n"
              "Context Information (Family Sales does not have a defined database!)\n"
              "\n(Error log will be filed in " +
                  log +
                  ".)\n\n"
                  "Please contact your Database administrator for help. \n");
    EXPECT_EQ(ui.shown()[0].title, "Error Information");
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::OKCancel);
    EXPECT_EQ(ui.shown()[0].icon, Icon::Exclamation);
    // Comparing the whole list also shows that no second log was written elsewhere below the
    // folder.
    EXPECT_EQ(logsUnder(appDir), QStringList{log});
    EXPECT_EQ(state.lastLogFile, log);
    EXPECT_TRUE(state.contextInfo.isEmpty());
    EXPECT_EQ(state.failingProcedure, "readfamily");
    EXPECT_TRUE(read(log).contains("Context Information (Family Sales does not have"));
}

// In debug mode the button picks the decision: Retry runs the same step again, Ignore goes on with
// the next step and Abort leaves the procedure.
TEST_F(HandlerFixture, DebugModeButtonsRetryIgnoreAbort) {
    settings.debugFlag = true;
    int tries = 0, after = 0;
    // The first failure takes Retry and the second takes Ignore, so the step runs twice, two boxes
    // appear and the following step runs once.
    ui.answer(Answer::Retry);
    ui.answer(Answer::Ignore);
    {
        Procedure p(*h, "SetUpCol", "Orlin1");
        p.step([&] {
            ++tries;
            fail(9, "Subscript out of range");
        });
        p.step([&] { ++after; });
    }
    EXPECT_EQ(tries, 2);  // retried once, then next
    EXPECT_EQ(after, 1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::AbortRetryIgnore);
    // The debug message ends with the support address from the installation settings, where the
    // normal one names the database administrator.
    EXPECT_TRUE(ui.messages()[0].endsWith(".)\n\nPlease email the file to help@example.org. \n"));

    // Empties the record of shown boxes so that the count below covers the Abort case alone.
    ui.clearRecord();
    ui.answer(Answer::Abort);
    after = 0;
    {
        Procedure p(*h, "SetUpCol", "Orlin1");
        p.step([&] { fail(9); });
        p.step([&] { ++after; });
    }
    EXPECT_EQ(after, 0);
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST_F(HandlerFixture, OutsideDebugModeAnyButtonLeaves) {
    // Cancel is the answer worth testing here: the box offers OK and Cancel, but the choice has no
    // influence on the flow outside debug mode.
    ui.answer(Answer::Cancel);
    int after = 0;
    // This procedure is not put in a block of its own because leaving() is asked after its steps
    // have run.
    Procedure p(*h, "SetUpCol", "Orlin1");
    p.step([] { fail(9); });
    p.step([&] { ++after; });
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(p.leaving());
}

// While a report runs, the innermost procedure reports the error and raises an abort. The middle
// one passes it on without a box or a log, and CreateReport, which owns the abort, stops it and
// skips its own remaining steps.
TEST_F(HandlerFixture, ErrorDeepInARunShowsOnceAndUnwindsToDoCreateReport) {
    app.flags.reportRunning = true;
    bool innerRest = false, middleRest = false, runRest = false, runExit = false;
    {
        Procedure run(*h, Operation::CreateReport);
        run.step([&] {
            Procedure middle(*h, "LoadResults", "Orlin1");
            middle.step([&] {
                Procedure inner(*h, "MergeRow", "Orlin1");
                inner.step([] { fail(3021, "No current record."); });
                inner.step([&] { innerRest = true; });
            });
            middle.step([&] { middleRest = true; });
        });
        run.step([&] { runRest = true; });
        // Stands outside a step on purpose: a leaving procedure skips its steps, but the code
        // after them still runs because the owner does not let the abort out.
        runExit = true;  // the exit section of DoCreateReport
    }
    EXPECT_FALSE(innerRest);
    EXPECT_FALSE(middleRest);
    EXPECT_FALSE(runRest);
    EXPECT_TRUE(runExit);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = JET & ISAM etc error\nNumber = 3021\n"));
    EXPECT_EQ(logsUnder(appDir).size(), 1);
    // The log names the place where the error began, not the procedures that it passed on its way
    // out.
    EXPECT_TRUE(read(logsUnder(appDir)[0])
                    .contains("Error occured in Module:Orlin1 and procedure:MergeRow"));
}

struct AbortCase {
    const char* name;
    // Relative code of the abort; appError turns it into the number that is thrown and compared.
    int32_t offset;
    Operation owner;
    bool ownerGoesOn;  // decision next at the owner
};

// Raises each abort two procedures below its owner with no flag set. The procedures in between
// must pass it on, and neither they nor the owner may show a box or write a log.
TEST_F(HandlerFixture, EachAbortErrorReachesItsOwnerSilently) {
    const AbortCase cases[] = {
        {"abort report", kAbortReport, Operation::CreateReport, false},
        {"abort open at blank", kAbortOpen, Operation::OpenBlankReport, false},
        {"abort open at existing", kAbortOpen, Operation::OpenExistingReport, false},
        {"login failure", kLoginFailure, Operation::OpenExistingReport, false},
        {"abort close", kAbortClose, Operation::CloseReport, true},
        {"abort batch", kAbortBatch, Operation::RunBatchReports, true},
    };
    for (const auto& c : cases) {
        // Boxes of an earlier round must not count against this one, as the check for silence
        // below looks at the whole record.
        ui.clearRecord();
        bool afterAtOwner = false, afterInner = false;
        int32_t seenAtOwner = 0;
        {
            Procedure owner(*h, c.owner);
            owner.step([&] {
                Procedure outer(*h, "globalRestart", "Orlin1");
                outer.step([&] {
                    Procedure inner(*h, "readfamily", "Orlin1");
                    inner.step([&] { fail(appError(c.offset), "any"); });
                    inner.step([&] { afterInner = true; });
                });
            });
            // Read between the owner's two steps, so it is the number that arrived at the owner,
            // after both inner procedures have dealt with it.
            seenAtOwner = state.number;
            owner.step([&] { afterAtOwner = true; });
        }
        EXPECT_FALSE(afterInner) << c.name;
        // Whether the owner's next step runs depends on the operation: CloseReport and
        // RunBatchReports carry on after their abort, while creating or opening a report is left.
        EXPECT_EQ(afterAtOwner, c.ownerGoesOn) << c.name;
        EXPECT_EQ(seenAtOwner, appError(c.offset)) << c.name;
        EXPECT_TRUE(ui.shown().empty()) << c.name;
    }
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
}

// The owner of an abort is its typed operation, not a procedure that happens to carry the
// same name; the owner's procedure and module names still reach the log from its table.
TEST_F(HandlerFixture, AbortOwnersAreOperationsNotProcedureNames) {
    bool afterAtNamesake = false;
    // This procedure has the owner's name but no operation, so it raises the abort further. With
    // nothing around it to stop the abort, it reaches the test as a VlError.
    EXPECT_THROW(
        {
            Procedure namesake(*h, "DoCreateReport", "Orlin1");
            namesake.step([&] { fail(appError(kAbortReport), "any"); });
            namesake.step([&] { afterAtNamesake = true; });
        },
        VlError);
    EXPECT_FALSE(afterAtNamesake);

    // The names each operation must bring to the log although the caller passes only the
    // operation.
    const struct {
        Operation op;
        const char* procedure;
        const char* module;
    } owners[] = {{Operation::CreateReport, "DoCreateReport", "Orlin1"},
                  {Operation::OpenBlankReport, "DoOpenBlankReport", "Reports"},
                  {Operation::OpenExistingReport, "DoOpenExistingReport", "Reports"},
                  {Operation::CloseReport, "CloseReport", "Reports"},
                  {Operation::RunBatchReports, "DoRunBatchReports", "Batch"}};
    for (const auto& o : owners) {
        // All rounds write the same file name, so the old log has to go first; otherwise the count
        // of one could be met by a log from the round before.
        for (const QString& f : logsUnder(appDir)) QFile::remove(f);
        EXPECT_FALSE(runAs(o.op, [] { fail(3021, "No current record."); })) << o.procedure;
        ASSERT_EQ(logsUnder(appDir).size(), 1) << o.procedure;
        EXPECT_TRUE(read(logsUnder(appDir)[0])
                        .contains(QString("Error occured in Module:%1 and procedure:%2")
                                      .arg(o.module, o.procedure)))
            << o.procedure;
        EXPECT_EQ(state.failingOperation, o.op);
    }
    // With no operation there is no name to give, and the lookup yields an empty one.
    EXPECT_TRUE(operationNames(Operation::None).procedure.isEmpty());
}

// A procedure that passes an abort on raises it with the description belonging to that abort; the
// text of the error it received, here "whatever", is dropped.
TEST_F(HandlerFixture, RaisedAbortCarriesItsOwnDescription) {
    try {
        runAs("globalRestart", [] { fail(appError(kAbortOpen), "whatever"); });
        // Reached only if nothing was thrown, and then fails the test, since the checks in the
        // handler below would be skipped without notice.
        FAIL() << "no abort raised";
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), appError(kAbortOpen));
        EXPECT_EQ(e.description(), "Abort Open or New Report");
    }
}

// While a report opens, an ordinary error becomes an abort of the opening. The inner procedure
// shows and logs it; the owner then leaves without reporting it a second time.
TEST_F(HandlerFixture, ErrorWhileOpeningRaisesAbortOpenAfterOneMessage) {
    app.flags.reportOpening = true;
    bool after = false;
    {
        Procedure owner(*h, Operation::OpenExistingReport);
        owner.step([&] { runAs("GetRepDefFromFile", [] { fail(53, "File not found"); }); });
        owner.step([&] { after = true; });
    }
    EXPECT_FALSE(after);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(logsUnder(appDir).size(), 1);
}

// In a batch nobody is there to answer, so errors go to a log below Results without a box. The
// batch goes on although CreateReport around the failing step was given up.
TEST_F(HandlerFixture, BatchErrorsAreLoggedInResultsAndTheBatchGoesOn) {
    app.flags.batchRunning = true;
    int reportsRun = 0;
    {
        Procedure batch(*h, Operation::RunBatchReports);
        batch.step([&] {
            Procedure run(*h, Operation::CreateReport);
            run.step([&] { runAs("LoadResults", [] { fail(3021); }); });
        });
        // Stands for the next report of the batch; it has to run although the step before it
        // failed.
        batch.step([&] { ++reportsRun; });
    }
    EXPECT_EQ(reportsRun, 1);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_EQ(logsUnder(appDir), QStringList{appDir + "/Query/Results/36510_45296.txt"});

    // With no local report path the current folder takes its place.
    settings.localQueryPath.clear();
    // The current folder belongs to the whole process, so it is kept here and put back below
    // before other tests run.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(appDir);
    runAs(Operation::RunBatchReports, [] { fail(3021); });
    QDir::setCurrent(cwd);
    // Compared after the old folder is back in force. A log path stored relative to the current
    // folder would now resolve to the wrong place and fail the check.
    EXPECT_EQ(QFileInfo(state.lastLogFile).absoluteFilePath(),
              QFileInfo(appDir + "/Results/36510_45296.txt").absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(appDir + "/Results/36510_45296.txt"));
}

// Follows three aborts through CreateReport up to the batch. CreateReport owns only the first and
// ends it there; the login and opening aborts travel on to the batch. In each case the batch takes
// its next step.
TEST_F(HandlerFixture, AbortsInsideABatchMoveOnToTheNextReport) {
    app.flags.batchRunning = true;
    // An abort handled silently by DoCreateReport is still logged in a batch (nobody
    // sees the run end); the errors that pass DoCreateReport on are not.
    const struct {
        int32_t offset;
        // Number of log files expected after the round: 1 where CreateReport ends the abort
        // itself, 0 where the batch does.
        int logs;
    } cases[] = {{kAbortReport, 1}, {kLoginFailure, 0}, {kAbortOpen, 0}};
    for (const auto& c : cases) {
        // The fixed clock gives each round the same file name, so a log left over from the first
        // case would spoil the expected count of 0 in the next two.
        for (const QString& f : logsUnder(appDir)) QFile::remove(f);
        int next = 0;
        {
            Procedure batch(*h, Operation::RunBatchReports);
            batch.step([&] {
                Procedure run(*h, Operation::CreateReport);
                run.step([&] { runAs("LoadResults", [&] { fail(appError(c.offset)); }); });
            });
            batch.step([&] { ++next; });
        }
        EXPECT_EQ(next, 1) << c.offset;
        EXPECT_EQ(logsUnder(appDir).size(), c.logs) << c.offset;
        for (const QString& f : logsUnder(appDir))
            EXPECT_TRUE(f.startsWith(appDir + "/Query/Results/")) << f.toStdString();
    }
    EXPECT_TRUE(ui.shown().empty());
}

// Suppressing an error hides it from the user, but a batch still records it. Only while a report
// closes is the log left out as well.
TEST_F(HandlerFixture, InABatchASuppressedErrorIsLoggedUnlessAReportCloses) {
    app.flags.batchRunning = true;
    const struct {
        const char* name;
        bool closing;
        int logs;
    } cases[] = {{"suppressed error", false, 1}, {"suppressed error while closing", true, 0}};
    for (const auto& c : cases) {
        for (const QString& f : logsUnder(appDir)) QFile::remove(f);
        // Set anew in each round because handling an error uses the flag up.
        app.flags.suppressNextError = true;
        app.flags.reportClosing = c.closing;
        // It is left quietly, without aborting the batch's report.
        EXPECT_FALSE(runAs("SetCommandState", [] { fail(9); })) << c.name;
        EXPECT_EQ(logsUnder(appDir).size(), c.logs) << c.name;
        EXPECT_TRUE(ui.shown().empty()) << c.name;
        EXPECT_FALSE(app.flags.suppressNextError) << c.name;
    }
}

// Closing takes precedence over the logging that a batch otherwise does: no box, no log and no
// abort, just the end of this procedure.
TEST_F(HandlerFixture, BatchErrorWhileClosingIsNotLogged) {
    app.flags.batchRunning = true;
    app.flags.reportClosing = true;
    bool after = false;
    {
        // Nothing surrounds this procedure, so an abort raised from it would escape and fail the
        // test.
        Procedure p(*h, "ClearSetupArea", "Orlin1");
        p.step([] { fail(30001); });
        p.step([&] { after = true; });
    }
    EXPECT_FALSE(after);  // leave, no abort
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
}

// The flag covers exactly one error. Once that is swallowed, the next error is shown as usual.
TEST_F(HandlerFixture, SuppressNextErrorSwallowsOneErrorSilently) {
    app.flags.suppressNextError = true;
    runAs("SetCommandState", [] { fail(9); });
    EXPECT_FALSE(app.flags.suppressNextError);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
    // The next one is reported again.
    runAs("SetCommandState", [] { fail(9); });
    EXPECT_EQ(ui.messages().size(), 1u);
}

// Suppression takes away the box and the log, not the abort: the failure in LoadResults still ends
// CreateReport, whose second step must not run on incomplete results.
TEST_F(HandlerFixture, SuppressedErrorDuringARunStillAbortsTheRun) {
    app.flags.suppressNextError = true;
    app.flags.reportRunning = true;
    bool after = false;
    {
        Procedure run(*h, Operation::CreateReport);
        run.step([&] { runAs("LoadResults", [] { fail(3021); }); });
        run.step([&] { after = true; });
    }
    EXPECT_FALSE(after);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
    // The owner's own handling of the abort consumed the flag.
    EXPECT_FALSE(app.flags.suppressNextError);
}

// Opening alone turns an error into an abort, and closing in a batch leaves the procedure. With
// both flags set the decision is to go on, so the remaining clean-up steps still run.
TEST_F(HandlerFixture, ClosingWhileOpeningGoesOnQuietly) {
    app.flags.reportOpening = true;
    app.flags.reportClosing = true;
    bool after = false;
    {
        Procedure p(*h, "clearandhide", "Orlin1");
        p.step([] { fail(30001); });
        p.step([&] { after = true; });
    }
    EXPECT_TRUE(after);  // decision next
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
}

// Cancelling a file dialog arrives as an error number of its own. It is not reported, but the
// procedure is left, so steps that follow the choice of a file do not run.
TEST_F(HandlerFixture, CancelledFileDialogIsSilent) {
    bool after = false;
    {
        Procedure p(*h, "cmdMetaPath_Click", "Registry");
        p.step([] { fail(errnum::kFileDialogCancelled, "Cancel was selected."); });
        p.step([&] { after = true; });
    }
    EXPECT_FALSE(after);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(logsUnder(appDir).isEmpty());
}

// During startup an error cannot be survived. The box and the log come first, and only then does
// ProgramEnd leave the step, so the user learns why the program stops.
TEST_F(HandlerFixture, StartupErrorEndsTheProgramAfterTheReport) {
    app.startup = true;
    EXPECT_THROW(runAs("SetupRegistryInfo", [] { fail(3044, "Not a valid path."); }), ProgramEnd);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(logsUnder(appDir).size(), 1);
}

TEST_F(HandlerFixture, ReportABugWithAndWithoutDescription) {
    // Queued before the call because ReportBug asks for the description itself.
    ui.typeInput(QString("Totals are wrong"));
    h->ReportBug();
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, ShownDialog::Kind::Input);
    EXPECT_EQ(ui.shown()[0].text, "Please type a (short) description of the bug.");
    // The report counts as an action of its own, which is why it also shows up as the last action
    // in the log it writes.
    EXPECT_EQ(app.currentOperation, "Report a Bug");
    EXPECT_EQ(state.lastActions[0], "Report a Bug");
    const QString first = read(state.lastLogFile);
    EXPECT_TRUE(
        first.contains("\nUser's Bug Description: Totals are wrong\nLast Action: Report a Bug\n"));
    // The description is cleared after the log is written; otherwise the next log would repeat it.
    EXPECT_TRUE(state.bugDescription.isEmpty());

    // The second log gets the same name, so the first is removed to make sure that the text read
    // below comes from the second call.
    QFile::remove(state.lastLogFile);
    ui.clearRecord();
    // Cancelling the input box does not cancel the report: the log is still written, only without
    // the line for the description.
    ui.typeInput(std::nullopt);  // cancelled
    h->ReportBug();
    EXPECT_TRUE(ui.messages().empty());
    const QString second = read(state.lastLogFile);
    EXPECT_FALSE(second.isEmpty());
    EXPECT_FALSE(second.contains("User's Bug Description"));
}

// Pins the complete text of a log, blank lines and spelling included. A change to the wording or
// the order of the log has to be made in the expected text too.
TEST_F(HandlerFixture, DebugLogLinesInOrder) {
    app.currentOperation = "Open Existing Report";
    app.reportName = "Weekly";
    app.familyName = "Retail";
    app.databaseDescription = "Warehouse";
    app.databaseType = "INFORMIX";
    app.connectionData = "DSN=dw;UID=ann;PWD=hunter2";
    // Twelve actions go in but eleven are kept: A11 stands at index 0 and A1 at index 10, while A0
    // has dropped out.
    for (int i = 0; i < 12; ++i) h->RecordAction(QString("A%1").arg(i));
    state.lastSQL = "SELECT 1";
    state.reportSQL = "SELECT [x] FROM [t]";
    // The writer supplies the last part of the log. Its marker line shows both where that part
    // lands and which value the handler passes for `shown`.
    h->setReportDataWriter([](QTextStream& out, bool shown) {
        out << "REPORT DATA shown=" << (shown ? "yes" : "no") << "\n";
    });
    try {
        // Two engine entries are attached so that the log must list both of them, in the order
        // given.
        throw VlError(3146, "ODBC--call failed.", "DAO.Database",
                      {{3146, "ODBC--call failed.", "DAO"}, {-1, "[server] bad login", "ODBC"}});
    } catch (const VlError& e) {
        // The error goes to HandleError directly, without a Procedure, so the test enters the
        // names that a Procedure would otherwise have recorded.
        state.failingProcedure = "LoginConnect";
        state.failingModule = "DATA";
        state.contextInfo = "ctx";
        h->HandleError(e);
    }
    const QString expected =
        "Debug Log as of Thursday, December 16, 1999 12:34:56\n"
        "Version Number : 2.3.4\n"
        "Context Information (ctx)\n"
        "\n"
        "Error number: 3146\n"
        "Error message: ODBC--call failed.\n"
        "Error Source: DAO.Database\n"
        "Error message form DLL: 0\n"
        "\n"
        "Last Action: Open Existing Report\n"
        "Action(0) = A11\nAction(1) = A10\nAction(2) = A9\nAction(3) = A8\nAction(4) = A7\n"
        "Action(5) = A6\nAction(6) = A5\nAction(7) = A4\nAction(8) = A3\nAction(9) = A2\n"
        "Action(10) = A1\n"
        "Error occured in Module:DATA and procedure:LoginConnect\n"
        "\n"
        "The MetaDatabase is :/meta/VLMETA.MDB\n"
        "The SystemDB is :/meta/NodalGrp.MDW\n"
        "\n"
        "The Family is:Retail\n"
        "The Database is:Warehouse of type INFORMIX\n"
        "The Path/DSN is:DSN=dw;UID=ann;PWD=****\n"
        "\n"
        "The database error(s) follow:(lowest level errors come first!)\n"
        "Number,Description,Source,SQLRetCode,SQLState\n"
        "3146\nODBC--call failed.\nDAO\n"
        "-1\n[server] bad login\nODBC\n"
        "\n"
        "The Local Report Path is :" +
        settings.localQueryPath +
        "\n"
        "The report Name : Weekly\n"
        "lastSQL: SELECT 1\n"
        "ReportSQL:SELECT [x] FROM [t]\n"
        "\n"
        "REPORT DATA shown=yes\n";
    EXPECT_EQ(read(state.lastLogFile), expected);

    std::vector<EngineErrorEntry> errs;
    // The engine entries of the last error can still be fetched after it was handled; the result
    // is their count, 2.
    EXPECT_EQ(h->GetDataErrors(errs), 2);
    EXPECT_EQ(errs[1].description, "[server] bad login");
}

// While a drill down is being defined, the log names the target report in place of the open one.
TEST_F(HandlerFixture, DebugLogNamesTheDrillTargetAndSkipsOptionalLines) {
    app.currentOperation = "Define Drill Down";
    app.reportName = "Weekly";
    app.drillDownReportName = "Detail";
    state.number = 5;
    // Written directly with no error thrown, so the number comes from what was placed in the
    // state, and the empty context leaves out its line altogether.
    h->WriteDebugLog(appDir + "/x.txt", false);
    const QString log = read(appDir + "/x.txt");
    EXPECT_TRUE(log.contains("\nThe report Name : Detail\n"));
    EXPECT_FALSE(log.contains("Weekly"));
    EXPECT_FALSE(log.contains("Context Information"));
    EXPECT_TRUE(
        log.startsWith("Debug Log as of Thursday, December 16, 1999 12:34:56\n"
                       "Version Number : 2.3.4\n\nError number: 5\n"));
}

// Passwords can come in through the connection data, the context and the error text. All three are
// filled here, in URL, braced and plain form.
TEST_F(HandlerFixture, PasswordsNeverAppearInClear) {
    app.connectionData = "postgresql://ann:hunter2@db/dw";
    // The braces allow a semicolon inside the value. Masking that stops at the first semicolon
    // would leave the second half behind, which is why the log is also searched for that half
    // alone.
    state.contextInfo = "Connect failed for DSN=dw;PWD={hun;ter2}";
    runAs("LoginConnect", [] { fail(3151, "ODBC connect failed: UID=ann;PWD=hunter2;"); });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_FALSE(ui.messages()[0].contains("hunter2"));
    EXPECT_FALSE(ui.messages()[0].contains("hun;ter2"));
    EXPECT_TRUE(ui.messages()[0].contains("PWD=****"));
    const QString log = read(state.lastLogFile);
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("ter2"));
}

// Covers spaces around the equals sign, mixed case, braces, quotes and an unquoted value with a
// blank in it.
TEST_F(HandlerFixture, PasswdValuesAreMaskedInEveryForm) {
    const QString shapes[] = {"passwd=s3cr3t7", "PASSWD = s3cr3t7;", "Passwd={s3c;r3t7}",
                              "passwd='s3c r3t7'", "passwd=s3c r3t7;UID=ann"};
    for (const QString& shape : shapes) {
        SCOPED_TRACE(shape.toStdString());
        ui.clearRecord();
        // The connection data shows up only in the log, the error text in both outputs, so each
        // shape passes through both routes.
        app.connectionData = "host=db " + shape;
        runAs("LoginConnect", [&] { fail(3151, "connect failed: user=ann " + shape); });
        ASSERT_EQ(ui.messages().size(), 1u);
        const QString log = read(state.lastLogFile);
        // The part before the password must survive, so masking cannot pass the test by dropping
        // the whole line.
        ASSERT_TRUE(log.contains("The Path/DSN is:host=db ")) << log.toStdString();
        for (const QString& text : {ui.messages()[0], log}) {
            // The value is searched for in pieces, since masking that ends at a blank or a
            // semicolon would leave only one of them.
            EXPECT_FALSE(text.contains("3c")) << text.toStdString();
            EXPECT_FALSE(text.contains("r3t7")) << text.toStdString();
            EXPECT_TRUE(text.contains("****")) << text.toStdString();
        }
    }
}

// The log is written before the message: the message names the log only when it was
// written, and otherwise the file and why it is missing, in the same box. The log is the
// owner's only.
TEST_F(HandlerFixture, TheMessageOnlyPointsAtALogThatWasWritten) {
    // With this mask a newly made file would normally be readable by everyone (0666 less 022 is
    // 0644). The log must end up as 0600 all the same.
    const mode_t before = ::umask(022);
    runAs("readfamily", [] { fail(3078, "The table FACT was not found."); });
    ASSERT_EQ(ui.messages().size(), 1u);
    const QString log = appDir + "/36510_45296.txt";
    EXPECT_TRUE(ui.messages()[0].contains("(Error log will be filed in " + log + ".)"));
    EXPECT_TRUE(read(log).startsWith("Debug Log as of"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    // The mask 0777 keeps just the permission bits and drops the file type that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(before);

    // The application folder below a regular file: no log can be written there.
    QFile(appDir + "/blocker").open(QIODevice::WriteOnly);
    // A regular file cannot hold entries, so creating a log below it fails whatever rights the
    // user running the tests has.
    app.applicationFolder = appDir + "/blocker/app";
    // The batch case further down logs below this path, so it has to be blocked as well.
    settings.localQueryPath = appDir + "/blocker/Query";
    ui.clearRecord();
    runAs("readfamily", [] { fail(3078, "The table FACT was not found."); });
    ASSERT_EQ(ui.messages().size(), 1u) << ui.messages().back().toStdString();
    const QString message = ui.messages()[0];
    EXPECT_FALSE(message.contains("will be filed")) << message.toStdString();
    EXPECT_TRUE(message.contains("The error log " + app.applicationFolder +
                                 "/36510_45296.txt could not be written: "))
        << message.toStdString();
    // Emptied on failure, so the path of the earlier, successful log is not mistaken for this
    // one's.
    EXPECT_TRUE(state.lastLogFile.isEmpty());
    EXPECT_FALSE(state.lastLogProblem.isEmpty());

    // During a batch: no box at all; the problem is kept for the batch log.
    ui.clearRecord();
    app.flags.batchRunning = true;
    // CreateReport does not stop the abort that a plain error raises in a batch; it goes on
    // towards the batch, and here it reaches the test.
    EXPECT_THROW(
        runAs(Operation::CreateReport, [] { fail(3078, "The table FACT was not found."); }),
        VlError);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(state.lastLogFile.isEmpty());
    EXPECT_TRUE(state.lastLogProblem.contains("could not be written"))
        << state.lastLogProblem.toStdString();
}

// Called directly, WriteDebugLog reports its failure in a box of its own with just an OK button
// and returns normally. When an error is being handled, the same problem is told inside the
// error's message.
TEST_F(HandlerFixture, UnwritableLogShowsItsOwnErrorAndGoesOn) {
    QFile(appDir + "/blocker").open(QIODevice::WriteOnly);
    h->WriteDebugLog(appDir + "/blocker/sub/log.txt", false);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::OK);
    EXPECT_FALSE(ui.messages()[0].isEmpty());
}

// Of the fifteen recorded actions 0 to 14, the newest stands at index 0 and number 4 at index 10;
// the four oldest are gone.
TEST_F(HandlerFixture, LastActionsKeepElevenNewestFirst) {
    for (int i = 0; i < 15; ++i) h->RecordAction(QString::number(i));
    EXPECT_EQ(state.lastActions[0], "14");
    EXPECT_EQ(state.lastActions[10], "4");
}

}  // namespace
}  // namespace vl
