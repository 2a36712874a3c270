// The command table in every state, written out here independently of the program's
// table, checked against the real actions of a real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>

#include "app/app_state.h"
#include "app/window/action_registry.h"
#include "app/window/command_state.h"
#include "app/window/main_window.h"
#include "tests/support/panel_window_status.h"
#include "ui/scripted_interaction.h"

namespace {

using vl::window::MainWindow;

// The order here is the column order of Row::rules. The state at index s is judged by the
// character at index s, so moving a state means moving that column in every row of kTable too.
const char* const kStates[5] = {"RUNNING REPORT", "OPEN REPORT", "SOME COLUMNS REPORT",
                                "RUN REPORT", "CLOSE REPORT"};

// One command and what it must be in the five states. For mnuSelDel, "DDDDE" means off at indexes
// 0 to 3 and on at index 4, CLOSE REPORT. P follows app.printerAvailable, and - expects whatever
// the action was before the switch. A character outside E, D, P and - matches no case in the check
// and so counts as off.
struct Row {
    const char* control;
    const char* rules;  // RUNNING, OPEN, SOME COLUMNS, RUN, CLOSE: E, D, P or -
};

// The state table as the program's users know it. While a report runs, New and Open ask
// whether to cancel it (so they stay on) and every command that changes the report is off.
const Row kTable[] = {
    {"Run Report", "DDEED"},
    {"Chart", "DDDED"},
    {"mnuFile", "EEEEE"},
    {"mnuNewReport", "EEEEE"},
    {"mnuopen", "EEEEE"},
    {"mnuClose", "EEEED"},
    {"mnuSave", "DDEED"},
    {"mnuSaveAs", "DDEED"},
    {"mnuSelDel", "DDDDE"},
    {"mnuSQL", "DDDED"},
    {"mnuTiming", "DDDED"},
    {"mnuPrint", "DDPPD"},
    {"mnuSetup", "DDPPD"},
    {"mnuDrillDown", "DDEED"},
    {"mnuDrillAcross", "DDEED"},
    {"mnuBatch", "DEEEE"},
    {"mnuCopyReport", "DDEED"},
    {"mnuChart", "DDDED"},
    {"mnuCreateReport", "DDEED"},
    {"mnuClearAndRun", "DDDED"},
    {"mnuExit", "EEEEE"},
    {"mnuEdit", "DEEEE"},
    {"mnuTitle", "DDEED"},
    {"mnuDelete", "DDEED"},
    {"mnuHideColumn", "DDEED"},
    {"mnuFormat", "DDEED"},
    {"mnuColEdit", "DDEED"},
    {"mnuSortDesc", "DDEED"},
    {"mnuSortAsc", "DDEED"},
    {"mnuRemoveSort", "DDEED"},
    {"mnuBreak", "DDEED"},
    {"mnuClearBreak", "DDEED"},
    {"mnuException", "DDEED"},
    {"mnuDefineDrillDown", "DDEED"},
    {"mnuRemoveDDConstraints", "DDEED"},
    {"mnuCreateStudyfromReport", "DDDED"},
    {"mnuRemoveStudy", "DDDED"},
    {"mnuOptions", "DEEEE"},
    {"mnuAgg", "DDEED"},
    {"mnuSequences", "DDEED"},
    {"mnuComp", "DDEED"},
    // Never enabled in any state.
    {"mnuCut", "DDDDD"},
    {"mnuCopy", "DDDDD"},
    {"mnuPaste", "DDDDD"},
    {"mnuReset", "DDDDD"},
};

// Builds a new main window for each test, with its own application state, scripted dialogs and
// status object. The window comes last because its constructor is handed the other three. Members
// are destroyed in reverse order, so it also goes before the objects it was given.
class CommandStateTest : public ::testing::Test {
  protected:
    vl::AppState app;
    vl::ScriptedInteraction ui;
    vltest::PanelWindowStatus status;
    MainWindow window{app, ui, status};

    // Looks a command up by name; menus such as mnuFile and the toolbar keys go through the same
    // lookup. ASSERT_NE cannot be used in a function that returns a value, so an unknown name is
    // only recorded as a failure and a null pointer still comes back to the caller.
    QAction* act(const char* name) {
        QAction* a = window.actions().action(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Writes the enabled flags directly, past the state table, so app.commandState keeps its old
    // value. Only the commands in kTable are touched.
    void setAll(bool on) {
        for (const Row& r : kTable) act(r.control)->setEnabled(on);
    }
};

// Runs 2 printer settings x 5 states x 2 starting positions, 20 switches in all, and checks the
// whole table after each one. app.currentOperation is left alone, because a drill operation in it
// would keep CLOSE REPORT from being applied.
TEST_F(CommandStateTest, EveryStateEnablesExactlyTheTable) {
    for (bool printer : {true, false}) {
        // Must be set before the switch, which is when the P entries get their value. mnuPrint is
        // "DDPPD": in SOME COLUMNS REPORT (index 2) it is on with a printer and off without one.
        app.printerAvailable = printer;
        for (int s = 0; s < 5; ++s) {
            // Start from both extremes so that "unchanged" is seen to leave either.
            for (bool before : {true, false}) {
                // A command the switch forgot would keep this value and fail in one of the two
                // passes. For example, a D entry left untouched passes when everything starts off
                // but fails when everything starts on.
                setAll(before);
                window.setCommandState(kStates[s]);
                EXPECT_EQ(app.commandState, QString(kStates[s]));
                for (const Row& r : kTable) {
                    bool expected = false;
                    switch (r.rules[s]) {
                        case 'E':
                            expected = true;
                            break;
                        case 'D':
                            expected = false;
                            break;
                        case 'P':
                            expected = printer;
                            break;
                        case '-':
                            expected = before;
                            break;
                    }
                    // Always-disabled entries stay off even when someone switched them on.
                    EXPECT_EQ(act(r.control)->isEnabled(), expected)
                        << r.control << " in " << kStates[s] << " printer=" << printer
                        << " before=" << before;
                }
            }
        }
    }
    // The code that applies a state is handed the dialogs as well, so this makes sure that none of
    // the switches put up a message.
    EXPECT_TRUE(ui.messages().empty());
}

// While one of four drill operations is current, the window ignores a switch to CLOSE REPORT and
// stays in RUN REPORT. The name has to match as a whole: "Drill Across Denied" begins with "Drill
// Across" and still lets the report close.
TEST_F(CommandStateTest, DrillOperationsKeepTheMenus) {
    app.printerAvailable = true;
    window.setCommandState("RUN REPORT");
    struct Case {
        const char* op;
        bool keeps;
    } cases[] = {{"Drill Down", true},           {"Define Drill Down", true},
                 {"Drill Down Report", true},    {"Drill Across", true},
                 {"Drill Across Denied", false}, {"Open New Report", false}};
    for (const Case& c : cases) {
        // Every case starts from RUN REPORT, where mnuSave is on and mnuSelDel is off. CLOSE
        // REPORT reverses both, so these two actions show whether the switch took place.
        window.setCommandState("RUN REPORT");
        app.currentOperation = c.op;
        window.setCommandState("CLOSE REPORT");
        EXPECT_EQ(act("mnuSave")->isEnabled(), c.keeps) << c.op;
        EXPECT_EQ(act("mnuSelDel")->isEnabled(), !c.keeps) << c.op;
        EXPECT_EQ(app.commandState, QString(c.keeps ? "RUN REPORT" : "CLOSE REPORT")) << c.op;
        // The drill's own switch for the report it opened applies the table all the same.
        window.setCommandState("RUN REPORT");
        // Set again so that the check of currentOperation below depends on ApplyCommandState
        // alone, whatever the window's own switches did with the value.
        app.currentOperation = c.op;
        // Goes straight to the registry and the application state, without the window's test for
        // drill operations. Even for "Drill Down", which kept mnuSave on a moment ago, the save
        // command now goes off.
        vl::window::ApplyCommandState(window.actions(), app, ui, "CLOSE REPORT");
        EXPECT_FALSE(act("mnuSave")->isEnabled()) << c.op;
        EXPECT_TRUE(act("mnuSelDel")->isEnabled()) << c.op;
        EXPECT_EQ(app.commandState, QString("CLOSE REPORT")) << c.op;
        EXPECT_EQ(app.currentOperation, QString(c.op));
        // The next case opens with a switch to RUN REPORT, which should run with no operation
        // pending.
        app.currentOperation.clear();
    }
}

// The menu has to open in this state because mnuOptions, which sits in it, is on ("DEEEE", index
// 1). The column commands in the same menu have D at that index.
TEST_F(CommandStateTest, OpenReportEnablesEditMenuButNoColumnCommand) {
    window.setCommandState("OPEN REPORT");
    EXPECT_TRUE(act("mnuEdit")->isEnabled());
    for (const char* c : {"mnuTitle", "mnuDelete", "mnuHideColumn", "mnuFormat", "mnuColEdit",
                          "mnuSortDesc", "mnuSortAsc", "mnuRemoveSort", "mnuBreak", "mnuClearBreak",
                          "mnuException", "mnuDefineDrillDown", "mnuRemoveDDConstraints",
                          "mnuCreateStudyfromReport", "mnuRemoveStudy"})
        EXPECT_FALSE(act(c)->isEnabled()) << c;
}

TEST_F(CommandStateTest, MenuBarHoldsEveryCommandWithItsCaptionAndShortcut) {
    // A null caption or shortcut is not compared. An empty shortcut is compared, and means that
    // the action must have none.
    struct Entry {
        const char* menu;
        const char* control;
        const char* caption;
        const char* shortcut;
    } entries[] = {
        {"mnuFile", "mnuNewReport", "&New Report", "Ctrl+N"},
        {"mnuFile", "mnuopen", "&Open Report", "Ctrl+O"},
        {"mnuFile", "mnuClose", "&Close Report", ""},
        {"mnuFile", "mnuSave", "&Save Report", "Ctrl+S"},
        {"mnuFile", "mnuSaveAs", "Save Report &As", ""},
        {"mnuFile", "mnuSelDel", "&Delete Report", ""},
        {"mnuFile", "mnuBatch", "Run &Batch", ""},
        {"mnuFile", "mnuCreateReport", "Run &Report", "F2"},
        {"mnuFile", "mnuDrillDown", "Drill Analysis", "F4"},
        {"mnuFile", "mnuDrillAcross", "Drill Across", "F5"},
        {"mnuFile", "mnuExit", nullptr, ""},
        {"mnuFile", "mnuSQL", "Show SQL", ""},
        {"mnuFile", "mnuTiming", "Show Timing", ""},
        {"mnuFile", "mnuPrint", "Print", ""},
        {"mnuFile", "mnuSetup", "Print Setup", ""},
        {"mnuFile", "mnuCopyReport", "&Copy Report", ""},
        {"mnuFile", "mnuChart", "C&hart", ""},
        {"mnuFile", "mnuClearAndRun", "Clear Rows and Run", ""},
        {"mnuEdit", "mnuTitle", "Report &Title", ""},
        {"mnuEdit", "mnuDelete", "&Delete Column", "Del"},
        {"mnuEdit", "mnuHideColumn", "&Hide Column", ""},
        {"mnuEdit", "mnuFormat", "&Format Column Data", ""},
        {"mnuEdit", "mnuColEdit", "&Edit Column Heading", ""},
        {"mnuEdit", "mnuSortDesc", "&Sort Descending", ""},
        {"mnuEdit", "mnuSortAsc", "Sort &Ascending", ""},
        {"mnuEdit", "mnuRemoveSort", "Remove Sort", ""},
        {"mnuEdit", "mnuBreak", "Set Break Rows", ""},
        {"mnuEdit", "mnuClearBreak", "Clear Break Rows", ""},
        {"mnuEdit", "mnuException", "Define E&xceptions", ""},
        {"mnuEdit", "mnuDefineDrillDown", "Define D&rill Analysis", ""},
        {"mnuEdit", "mnuRemoveDDConstraints", "Remove Drill Analysis Constraints", ""},
        {"mnuEdit", "mnuCreateStudyfromReport", "Create Study from Report", ""},
        {"mnuEdit", "mnuRemoveStudy", "Remove Study from Report", ""},
        {"mnuEdit", "mnuOptions", nullptr, ""},
        {"mnuAgg", "mnuSum", "&Sum", ""},
        {"mnuAgg", "mnuCount", "&Count", ""},
        {"mnuAgg", "mnuCountDistinct", "Count Distinct", ""},
        {"mnuAgg", "mnuAvg", "&Avg", ""},
        {"mnuAgg", "mnumin", "Mi&n", ""},
        {"mnuAgg", "mnuMax", "Ma&x", ""},
        {"mnuAgg", "mnuAvgPeriodSum", "AvgPeriodSum", ""},
        {"mnuAgg", "mnuAvgPeriodCount", "AvgPeriodCount", ""},
        {"mnuSequences", "mnuRank", "&Rank", ""},
        {"mnuSequences", "mnuCume", "&Cume", ""},
        {"mnuSequences", "mnuMovingAvg", "Moving &Avg", ""},
        {"mnuSequences", "mnuMovingSum", "Moving &Sum", ""},
        {"mnuSequences", "mnuTertile", "&Tertiles", ""},
        {"mnuSequences", "mnuQuartile", "&Quartiles", ""},
        {"mnuSequences", "mnuValue", "&Value", ""},
        {"mnuSequences", "mnuReset", "Reset on Break", ""},
        {"mnuComp", "mnuDiff", "&Difference of", ""},
        {"mnuComp", "mnuRatio", "&Ratio of", ""},
        {"mnuComp", "mnuIndex", "&Index of", ""},
        {"mnuComp", "mnuIndexDiff", "Index Difference of", ""},
        {"mnuComp", "mnuPercent", "&Percent of", ""},
        {"mnuComp", "mnuPercentDiff", "Percent Difference of", ""},
        {"mnuComp", "mnuShare", "&Share", ""},
        {"mnuComp", "mnuNoCompare", "&No Comparison", ""},
        {"mnuComp", "mnuReverse", "Re&verse Comparison", ""},
        {"mnuHelp", "mnuReportBug", "&Report a Bug", ""},
        {"mnuHelp", "mnuHelpSearch", nullptr, nullptr},
        {"mnuHelp", "mnuBooksOnline", nullptr, ""},
        {"mnuHelp", "mnuAbout", nullptr, ""},
    };
    for (const Entry& e : entries) {
        QMenu* menu = window.actions().menu(e.menu);
        // Fatal, because the menu is dereferenced a few lines on. The action gets the same
        // treatment, as act() can return null.
        ASSERT_NE(menu, nullptr) << e.menu;
        QAction* a = act(e.control);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), QString(e.control));
        // Checks membership only, so entries may change places within a menu without failing here.
        EXPECT_TRUE(menu->actions().contains(a)) << e.control << " not in " << e.menu;
        if (e.caption) {
            EXPECT_EQ(a->text(), QString(e.caption)) << e.control;
        }
        if (e.shortcut) {
            // PortableText reads names such as "Ctrl+N" and "Del" the same way on every platform
            // and in every language.
            EXPECT_EQ(a->shortcut(), QKeySequence(QString(e.shortcut), QKeySequence::PortableText))
                << e.control;
        }
        // This is the action's own flag, so the menu does not have to be open.
        EXPECT_TRUE(a->isVisible()) << e.control;
    }
    // The About box is the Help menu's last entry.
    EXPECT_EQ(window.actions().menu("mnuHelp")->actions().last()->objectName(), "mnuAbout");
    // Two entries are never shown.
    EXPECT_FALSE(act("mnuAggNavigation")->isVisible());
    EXPECT_EQ(act("mnuAggNavigation")->text(), "Turn Off Aggregate Navigation");
    EXPECT_FALSE(act("mnuOneYrGrowth")->isVisible());
    EXPECT_EQ(act("mnuOneYrGrowth")->text(), "One Yr Monthly &Growth");
    // The toolbar has two buttons, keyed "Run Report" and "Chart".
    const QList<QAction*> buttons = window.toolbar()->actions();
    // Fatal, since the two lines below index the list. The key of a button is kept in its action's
    // data, apart from the text shown.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->data().toString(), "Run Report");
    EXPECT_EQ(buttons[1]->data().toString(), "Chart");
}

// attach() answers whether the handler was taken. It refuses a command that is disabled in every
// state as well as a name the registry does not know.
TEST_F(CommandStateTest, AlwaysDisabledEntriesTakeNoHandlerAndUnknownNamesAreRefused) {
    EXPECT_FALSE(window.actions().attach("mnuCut", [] {}));
    EXPECT_FALSE(window.actions().attach("mnuReset", [] {}));
    EXPECT_FALSE(window.actions().attach("mnuNoSuchThing", [] {}));
    int runs = 0;
    EXPECT_TRUE(window.actions().attach("mnuSave", [&] { ++runs; }));
    // QAction ignores trigger() while it is disabled, so the handler can run only in a state that
    // has mnuSave on.
    window.setCommandState("RUN REPORT");
    act("mnuSave")->trigger();
    EXPECT_EQ(runs, 1);
    // unattached() names the commands still without a handler: mnuSave leaves the list once it has
    // one, while mnuSaveAs, given none here, stays on it.
    EXPECT_FALSE(window.actions().unattached().contains("mnuSave"));
    EXPECT_TRUE(window.actions().unattached().contains("mnuSaveAs"));
}

}  // namespace
