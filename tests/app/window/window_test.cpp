// The main window's own events and commands on real widgets (offscreen).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <stdexcept>

#include "app/error_handler.h"
#include "app/window/about_box.h"
#include "app/window/command_table.h"
#include "app/window/help_commands.h"
#include "app/window/main_window.h"
#include "app/window/splash.h"
#include "app/window/window_commands.h"
#include "tests/support/panel_window_status.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace {

using namespace vl::window;

// The report side as the window calls it: counts the calls and answers as it is told.
struct RecordingReport final : WindowReport {
    // Each counter goes up once per call, so a test can tell a call made twice from one made once.
    int expands = 0, ends = 0, zeros = 0, saveQuestions = 0;
    vl::Answer saveAnswer = vl::Answer::No;
    bool activityOn = false;  // Esc stops it (and does nothing else)
    int activityStops = 0;
    QStringList holding;  // the commands held back
    QString caption = "Sales";

    void expandReport() override { ++expands; }
    void jumpToResultEnd() override { ++ends; }
    void positionSpreadToZero() override { ++zeros; }
    vl::Answer saveChangedReport() override {
        ++saveQuestions;
        return saveAnswer;
    }
    // Returning true tells the window that Esc has been used up. The flag is cleared on the way,
    // so a second Esc finds no activity, gets false and goes on to expand the report.
    bool cancelActivity() override {
        if (!activityOn) return false;
        activityOn = false;
        ++activityStops;
        return true;
    }
    // True keeps the named command's handler from running.
    bool holdCommand(const QString& name) override { return holding.contains(name); }
    QString reportCaption() override { return caption; }
};

// Builds the window with its error handler and brings it to the state it has after start-up. The
// order of the members matters: errors is given the five objects above it, and the window is given
// errors. The report stands before the window too, so an attached report outlives it.
class WindowTest : public ::testing::Test {
  protected:
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errorState;
    vl::ScriptedInteraction ui;
    vl::ErrorHandler errors{app, settings, install, errorState, ui};
    RecordingReport report;  // attached by the tests that use it
    vltest::PanelWindowStatus status;
    MainWindow window{app, ui, status, &errors};
    // -1 means that the program has not been ended. 0 would not do, because it is the code of a
    // normal exit.
    int ended = -1;

    void SetUp() override {
        app.applicationFolder = vltest::freshDir("appfolder");
        // Replaces the real end of the program, so that leaving it only records the code and the
        // test process goes on.
        window.hooks().endProgram = [this](int code) { ended = code; };
        // Handlers go in before the form is loaded and shown. Tests that need their own file
        // opener or memory reader call this again with another context, and the newer handlers
        // take the place of these.
        installWindowCommands(window, &errors, WindowCommandContext{});
        window.formLoad();
        window.showMain();
    }
};

// SetUp has already run formLoad and showMain, so there is nothing left to do here but look at the
// result.
TEST_F(WindowTest, FormLoadSetsTheStartingState) {
    EXPECT_EQ(window.windowTitle(), "Velmora");
    EXPECT_EQ(app.reportAreaMode, "Half");
    EXPECT_EQ(app.reportStorageKind, "Q");
    EXPECT_EQ(app.databaseType, "ACCESS");
    EXPECT_FALSE(app.startup);
    EXPECT_EQ(app.commandState, "CLOSE REPORT");
    // The first resize shows toolbar and status bar with the five panels.
    EXPECT_TRUE(window.toolbar()->isVisible());
    EXPECT_TRUE(window.statusWidget()->isVisible());
    // The panels are found by object name, so renaming one breaks this lookup.
    for (const char* key : {"Prompt", "Variable", "Family", "Date", "Time"})
        EXPECT_NE(window.statusWidget()->findChild<QWidget*>(key), nullptr) << key;
    EXPECT_GE(status.cleared, 1);  // through the window's status writer
    auto* date = window.statusWidget()->findChild<QLabel*>("Date");
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->text().isEmpty());
}

// Each Esc calls expandReport and flips app.reportExpanded, so the report side hears of both
// directions. The window asks cancelActivity first; only when that returns false does the toggle
// happen.
TEST_F(WindowTest, EscTogglesTheExpandedReportTwice) {
    window.attachReport(report);
    QTest::keyClick(window.workArea(), Qt::Key_Escape);
    EXPECT_EQ(report.expands, 1);
    EXPECT_TRUE(app.reportExpanded);
    QTest::keyClick(window.workArea(), Qt::Key_Escape);
    EXPECT_EQ(report.expands, 2);
    EXPECT_FALSE(app.reportExpanded);
    // While an activity is on, Esc stops it and does nothing else.
    report.activityOn = true;
    QTest::keyClick(window.workArea(), Qt::Key_Escape);
    EXPECT_EQ(report.activityStops, 1);
    EXPECT_EQ(report.expands, 2);
    EXPECT_FALSE(app.reportExpanded);
}

// Follows the report side through its whole life: none, attached, refused a second time, holding a
// command back, giving the title, and detached.
TEST_F(WindowTest, TheReportSideIsAttachedOnceAndHoldsCommandsBack) {
    EXPECT_FALSE(window.reportAttached());
    // Without a report side Esc only switches the report area's mode.
    QTest::keyClick(window.workArea(), Qt::Key_Escape);
    EXPECT_TRUE(app.reportExpanded);
    window.attachReport(report);
    EXPECT_TRUE(window.reportAttached());
    RecordingReport other;
    // Even a different object is refused while one is attached.
    EXPECT_THROW(window.attachReport(other), std::logic_error);

    int runs = 0;
    window.actions().attach("Run Report", [&] { ++runs; });
    // The hold is asked for at each trigger, so clearing the list is enough to let the same
    // command through.
    report.holding = QStringList{"Run Report"};
    window.actions().trigger("Run Report");
    EXPECT_EQ(runs, 0);
    report.holding.clear();
    window.actions().trigger("Run Report");
    EXPECT_EQ(runs, 1);

    // An open report's caption is the window's title.
    app.commandState = "RUN REPORT";
    app.reportChanged = true;
    window.refreshTitle();
    EXPECT_EQ(window.windowTitle(), windowTitleFor("Sales", true));
    // The state is still RUN REPORT and the report still counts as changed, but with no report
    // side to give a caption the title falls back to the program's name.
    window.detachReport();
    window.refreshTitle();
    EXPECT_EQ(window.windowTitle(), "Velmora");
}

TEST_F(WindowTest, CtrlEAndBackspaceMoveTheGridButBackspaceStaysInTextBoxes) {
    window.attachReport(report);
    auto* grid = new QWidget;
    // A plain QWidget does not accept keyboard focus by default.
    grid->setFocusPolicy(Qt::StrongFocus);
    // The window puts the grid under its report frame, whose Qt ownership then deletes it; the
    // text box below likewise goes under the family area.
    window.setReportGrid(grid);
    window.makeRptSpreadVisible(true);
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Backspace);
    EXPECT_EQ(report.ends, 1);
    EXPECT_EQ(report.zeros, 1);

    auto* box = new QLineEdit("abc");
    window.setFamilyDisplay(box);
    // The key must reach the box as ordinary editing: "abc" loses its last letter, and the count
    // of moves to zero stays at 1.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(report.zeros, 1);
    EXPECT_EQ(box->text(), "ab");
}

// Both ways out, the Exit command and closing the window, ask the report side first, and Cancel
// stops either of them.
TEST_F(WindowTest, ExitAsksTheSaveQuestionAndCancelKeepsRunning) {
    window.attachReport(report);
    report.saveAnswer = vl::Answer::Cancel;
    window.actions().action("mnuExit")->trigger();
    EXPECT_EQ(report.saveQuestions, 1);
    EXPECT_EQ(ended, -1);
    EXPECT_TRUE(window.isVisible());

    // Closing the window asks too.
    window.close();
    EXPECT_EQ(report.saveQuestions, 2);
    EXPECT_TRUE(window.isVisible());

    report.saveAnswer = vl::Answer::No;
    window.actions().action("mnuExit")->trigger();
    // The count goes from 2 to 3, not to 4: Exit also takes the window away, and that must not ask
    // the question a second time.
    EXPECT_EQ(report.saveQuestions, 3);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(window.isVisible());
}

// The button's key decides what runs; an unknown key is passed over silently.
TEST_F(WindowTest, ToolbarRunsTheReportOnlyForItsKey) {
    int runs = 0;
    window.actions().attach("Run Report", [&] { ++runs; });
    window.toolbarButtonClick("Something Else");
    EXPECT_EQ(runs, 0);
    window.toolbarButtonClick("Run Report");
    EXPECT_EQ(runs, 1);
    // The calls above name the key directly and work in CLOSE REPORT. The real button is a
    // QAction, which ignores trigger() while disabled, so the state has to switch the command on
    // first.
    window.setCommandState("RUN REPORT");
    window.toolbar()->actions().first()->trigger();
    EXPECT_EQ(runs, 2);
}

// Qt does not support exceptions that leave a handler and pass through its event loop, so the
// registry has to stop them. Three kinds are tried: the program's own error, a standard exception
// and the request to end the program.
TEST_F(WindowTest, HandlersNeverLetExceptionsThrough) {
    window.actions().attach("mnuSave", [] { throw vl::VlError(53, "File not found"); });
    window.actions().attach("mnuSaveAs", [] { throw std::runtime_error("plain failure"); });
    window.actions().attach("mnuBatch", [] { throw vl::ProgramEnd(3); });
    window.actions().trigger("mnuSave");
    ASSERT_EQ(ui.messages().size(), 1u);
    // Only the start of the message is fixed: the type and number worked out from error 53. The
    // command's name is recorded as the failing procedure.
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = DOS File error\nNumber = 53\n"))
        << ui.messages()[0].toStdString();
    EXPECT_EQ(errorState.failingProcedure, "mnuSave");
    window.actions().trigger("mnuSaveAs");
    ASSERT_EQ(ui.messages().size(), 2u);
    // A standard exception carries no number, so its text is shown as it is.
    EXPECT_EQ(ui.messages()[1], "plain failure");
    // Neither error ended the program. ProgramEnd does, and its code 3 arrives at the endProgram
    // hook.
    EXPECT_EQ(ended, -1);
    window.actions().trigger("mnuBatch");
    EXPECT_EQ(ended, 3);
}

// Attaching makes the window's own areas the parents of the two widgets, so hiding or moving an
// area takes its widget along.
TEST_F(WindowTest, ReportAreaAttachesInsideItsFrameAndHidesWithIt) {
    auto* grid = new QWidget;
    auto* star = new QWidget;
    window.setReportGrid(grid);
    window.setFamilyDisplay(star);
    EXPECT_EQ(grid->parentWidget(), window.reportFrame());
    EXPECT_EQ(star->parentWidget(), window.familyArea());
    window.makeRptSpreadVisible(true);
    EXPECT_TRUE(window.reportFrame()->isVisible());
    EXPECT_TRUE(grid->isVisible());
    // Half: the diagram's area above, the report frame from 0.4 of the height down.
    const QRect work = window.workArea()->rect();
    const auto half = reportFrameRect(work.size(), false);
    ASSERT_TRUE(half);
    EXPECT_EQ(window.reportFrame()->geometry(), *half);
    // The upper area is as high as the frame's top edge, so the two areas share the height without
    // overlapping.
    EXPECT_EQ(window.familyArea()->geometry().height(), half->top());
    app.reportAreaMode = "Full";
    // The mode is a plain field that nobody watches, so the new layout appears only after this
    // call.
    window.layoutWorkArea();
    // The right side is an optional; if it were empty the comparison would fail, so no separate
    // check is needed.
    EXPECT_EQ(window.reportFrame()->geometry(), reportFrameRect(work.size(), true));
    EXPECT_FALSE(window.familyArea()->isVisible());
    window.makeRptSpreadVisible(false);
    EXPECT_FALSE(window.reportFrame()->isVisible());
    EXPECT_FALSE(grid->isVisible());
}

// The margin m is one hundredth of the height. The width is W - 2m in both modes, 1280 - 16 =
// 1264. For H = 650 in half mode the top is 6.5 + 260 = 266.5, rounded to 267, and the height is
// 390 - 13 = 377.
TEST(WindowGeometry, ReportFrameFollowsTheWorkArea) {
    struct Case {
        QSize work;
        bool full;
        QRect frame;
    } cases[] = {
        // H = 800, m = 8: half from m + 0.4H = 328, 0.6H - 2m = 464 high; full from 2m.
        {{1280, 800}, false, QRect(8, 328, 1264, 464)},
        {{1280, 800}, true, QRect(8, 16, 1264, 784)},
        // H = 650, m = 6.5: the edges round to whole pixels.
        {{1024, 650}, false, QRect(7, 267, 1011, 377)},
        {{1024, 650}, true, QRect(7, 13, 1011, 637)},
    };
    for (const Case& c : cases) {
        const auto r = reportFrameRect(c.work, c.full);
        ASSERT_TRUE(r) << c.work.width();
        EXPECT_EQ(*r, c.frame) << c.work.width() << " " << c.full;
        // The full frame reaches the very bottom: 16 + 784 = 800. One pixel more from rounding
        // would put it outside the work area.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.work).contains(*r));
    }
    // No room for a frame: nothing, so the last layout stays.
    EXPECT_FALSE(reportFrameRect(QSize(0, 500), false));
    // A zero in either direction is enough to give no rectangle, in half mode as well as in full.
    EXPECT_FALSE(reportFrameRect(QSize(500, 0), true));
}

TEST(WindowGeometry, SeparatorLineAndCentring) {
    // usable = 1000 - 40 - 20 = 940 -> 0.3 * 9.4 = 2.82
    EXPECT_DOUBLE_EQ(separatorLineY(1000, 40, 20), 1000 - 20 - 2.82);
    // A window smaller than its bars: the usable height counts as 0.
    EXPECT_DOUBLE_EQ(separatorLineY(50, 40, 20), 30);
    // Halves round up: (1024 - 421) / 2 = 301.5 gives 302, and (768 - 241) / 2 = 263.5 gives 264.
    EXPECT_EQ(centredTopLeft(QSize(1024, 768), QSize(421, 241)), QPoint(302, 264));
    EXPECT_EQ(centredTopLeft(QSize(800, 600), QSize(800, 600)), QPoint(0, 0));
}

// The About box's figures, computed here from a copy of the machine's own meminfo.
TEST_F(WindowTest, AboutBoxShowsThisMachinesMemory) {
    // Memory use changes from moment to moment. Reading one frozen copy gives the test and the box
    // the same figures, so they can be compared exactly.
    const QString copy = vltest::freshDir("meminfo") + "/meminfo";
    ASSERT_TRUE(QFile::copy("/proc/meminfo", copy));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    qint64 total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The file pads its columns with several spaces; simplified() reduces them to one, so that
        // the number is always the second part. The empty piece after the last newline has fewer
        // than two parts and is skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        const qint64 v = parts[1].toLongLong();
        if (parts[0] == "MemTotal:") total = v;
        if (parts[0] == "MemAvailable:") avail = v;
        if (parts[0] == "SwapTotal:") swapTotal = v;
        if (parts[0] == "SwapFree:") swapFree = v;
    }
    ASSERT_GT(total, 0);
    const int load = int(std::lround((1.0 - double(avail) / total) * 100));
    // A machine without swap has a total of 0, which must give 0 percent instead of a division by
    // zero.
    const int pageUse =
        swapTotal > 0 ? int(std::lround((1.0 - double(swapFree) / swapTotal) * 100)) : 0;
    // The file counts in units of 1024 bytes, while an Mb here is 1,000,000 bytes. The integer
    // division drops the remainder.
    const qint64 mb = avail * 1024 / 1000000;

    WindowCommandContext ctx;
    ctx.version = "1.2.3";
    ctx.memory = [copy] { return readMemoryFigures(copy); };
    installWindowCommands(window, &errors, ctx);
    bool shown = false;
    // The script runs when the box is opened, so it has to be registered before the command is
    // triggered.
    ui.onForm("frmAbout", [&](vl::NamedForm& form) {
        auto& about = dynamic_cast<AboutForm&>(form).box();
        shown = true;
        EXPECT_EQ(about.windowTitle(), "About...");
        EXPECT_EQ(about.titleText(), "Velmora");
        EXPECT_EQ(about.versionText(), "Version 1.2.3");
        EXPECT_EQ(about.memoryLoadGauge(), load);
        EXPECT_EQ(about.pageFileGauge(), pageUse);
        EXPECT_EQ(about.freeText(), QString::number(mb) + " Mb Free");
        return 1;
    });
    window.actions().trigger("mnuAbout");
    // Without this flag the test would pass even if the box never opened, because the checks
    // inside the script would not run.
    EXPECT_TRUE(shown);

    // The live file gives a memory load within a point of the copy's.
    const auto live = readMemoryFigures();
    ASSERT_TRUE(live.has_value());
    // The slack allows for memory use that has moved since the copy was taken.
    EXPECT_NEAR(live->memoryLoadPercent, load, 2);
}

TEST(MemoryFigures, SwapFiguresAndMissingValues) {
    const auto f = memoryFiguresFromMeminfo(
        "MemTotal: 8000000 kB\nMemFree: 1000000 kB\nMemAvailable: 2000000 kB\n"
        "SwapTotal: 2000000 kB\nSwapFree: 500000 kB\n");
    ASSERT_TRUE(f.has_value());
    // 1 - 2000000 / 8000000 gives 75. MemAvailable is preferred where it exists: MemFree would
    // have given 87.5.
    EXPECT_EQ(f->memoryLoadPercent, 75);
    EXPECT_EQ(f->pageFileUsePercent, 75);
    EXPECT_EQ(f->mbFree, 2048);  // available memory: 2000000 kB = 2,048,000,000 bytes
    // No swap: nothing used, yet free memory is what is available, not 0; no MemAvailable:
    // MemFree stands in.
    const auto g =
        memoryFiguresFromMeminfo("MemTotal: 1000 kB\nMemFree: 250 kB\nSwapTotal: 0 kB\n");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->memoryLoadPercent, 75);
    EXPECT_EQ(g->pageFileUsePercent, 0);
    EXPECT_EQ(g->mbFree, 0);  // 250 kB is less than one Mb
    const auto noSwap = memoryFiguresFromMeminfo(
        "MemTotal: 16000000 kB\nMemFree: 900000 kB\nMemAvailable: 9000000 kB\n"
        "SwapTotal: 0 kB\n");
    ASSERT_TRUE(noSwap.has_value());
    EXPECT_EQ(noSwap->mbFree, 9216);
    // Text without usable figures and a file that cannot be read both give an empty result, not
    // zeros that could pass for real values.
    EXPECT_FALSE(memoryFiguresFromMeminfo("garbage").has_value());
    EXPECT_FALSE(readMemoryFigures("/no/such/file").has_value());
}

// The opener's answer decides whether a message appears. The folder is set after the commands are
// installed, which works because it is read only when the command runs.
TEST_F(WindowTest, BooksOnlineAndHelpOpenTheirFilesAndReportFailure) {
    QList<QUrl> opened;
    bool succeed = false;
    WindowCommandContext ctx;
    ctx.openDocument = [&](const QUrl& u) {
        opened << u;
        return succeed;
    };
    installWindowCommands(window, &errors, ctx);
    app.applicationFolder = "/opt/velmora";
    window.actions().trigger("mnuBooksOnline");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), "/opt/velmora/orlin.pdf");
    ASSERT_EQ(ui.shown().size(), 1u);
    const vl::ShownDialog& d = ui.shown()[0];
    EXPECT_EQ(d.title, "Velmora Books Online");
    EXPECT_EQ(d.icon, vl::Icon::Exclamation);
    EXPECT_EQ(d.text,
              "Books Online couldn't start the Acrobat reader.\n\nYou may need to:\n\n"
              "          Install the Acrobat reader\n"
              "          Make sure file Orlin.PDF is in directory /opt/velmora\n\n"
              "Please consult the printed documentation for more information.");

    succeed = true;
    // The slash at the end must not be doubled; the path comes out the same as before.
    app.applicationFolder = "/opt/velmora/";
    window.actions().trigger("mnuBooksOnline");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].toLocalFile(), "/opt/velmora/orlin.pdf");
    // Still the one message from the failed attempt: a successful opening says nothing.
    EXPECT_EQ(ui.shown().size(), 1u);
}

// Goes through the places in turn, adding one file at a time: none, then the installed page, then
// the one beside the program as well.
TEST_F(WindowTest, HelpOpensTheBundledPageBesideOrInstalledAndSaysWhenItIsMissing) {
    QList<QUrl> opened;
    WindowCommandContext ctx;
    ctx.openDocument = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    installWindowCommands(window, &errors, ctx);
    const QString prefix = vltest::freshDir("help-prefix");
    QDir(prefix).mkpath("bin");
    // Both places are worked out from this folder: help/ inside it, and share/velmora/help/ next
    // to it under the same prefix.
    app.programFolder = prefix + "/bin";

    // Missing everywhere: a message, and the opener is not asked (it may report success).
    window.actions().trigger("mnuHelpSearch");
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].title, "Velmora Help");
    EXPECT_EQ(ui.shown()[0].text,
              "The help file " + prefix + "/bin/help/index.html could not be opened.");

    // Installed layout: <prefix>/share/velmora/help/index.html.
    QDir(prefix).mkpath("share/velmora/help");
    QFile installed(prefix + "/share/velmora/help/index.html");
    // Opening for writing creates an empty file. That is enough, since only its presence decides
    // which page is chosen.
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    window.actions().trigger("mnuHelpSearch");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), prefix + "/share/velmora/help/index.html");

    // A page beside the program (the build) wins.
    QDir(prefix).mkpath("bin/help");
    QFile beside(prefix + "/bin/help/index.html");
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    window.actions().trigger("mnuHelpSearch");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].toLocalFile(), prefix + "/bin/help/index.html");
    EXPECT_EQ(ui.shown().size(), 1u);
}

}  // namespace

namespace {

// The bundled help page stays in step with the menus: every command a user can reach has
// its entry (captions without their access-key "&").
TEST(HelpPage, DescribesEveryCommandOfTheMenus) {
    QFile page(VELMORA_HELP_PAGE);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString html = QString::fromUtf8(page.readAll());
    int checked = 0;
    for (const vl::window::CommandSpec& c : vl::window::commandTable()) {
        // Leaves out whatever a user cannot choose: items that are not plain entries, hidden ones,
        // those disabled in every state, and those without a caption.
        if (c.kind != vl::window::CommandKind::Entry || c.hidden || c.alwaysDisabled ||
            c.caption.isEmpty())
            continue;
        // A copy, so that removing the access key does not alter the command table. "C&hart" is
        // looked for as "Chart".
        QString caption = c.caption;
        caption.remove('&');
        if (caption.endsWith("...")) caption.chop(3);
        // A plain, case-sensitive search of the page's source: the caption must stand there in one
        // piece, with no markup inside it.
        EXPECT_TRUE(html.contains(caption)) << caption.toStdString();
        ++checked;
    }
    // Guards against passing with nothing checked, should the table or the filter above ever leave
    // the loop almost empty.
    EXPECT_GT(checked, 40);
    EXPECT_TRUE(html.contains("Ctrl+N"));
}

}  // namespace
