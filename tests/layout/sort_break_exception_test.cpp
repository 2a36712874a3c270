// The sort, break-row and exception commands on a real report grid: what they write into
// the setup area, the questions and refusals they show, and the Exceptn dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <ostream>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/status_display.h"
#include "grid/text_measurer.h"
#include "layout/forms/exceptn_form.h"
#include "layout/report_grid.h"
#include "layout/sort_break_exception.h"
#include "tests/support/recording_status_host.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

// gtest finds this printer through the type of its argument, so it has to stand in the global
// namespace, where QString is declared, and not inside vl::layout.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vl::layout {
namespace {

// Also keeps the default text each input box offered.
class Ui : public ScriptedInteraction {
  public:
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override {
        defaults.push_back(defaultText);
        return ScriptedInteraction::inputBox(prompt, title, defaultText);
    }
    std::vector<QString> defaults;
};

// A typical test sets up a small report, puts the active cell on a column, calls a command with
// env and then reads the outcome from grid cells, shown messages, the list of last actions and the
// host's records.
class SortBreakCommandTest : public ::testing::Test {
  protected:
    SortBreakCommandTest() {
        app.applicationFolder = vltest::freshDir(QStringLiteral("app"));
        rg.model().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(100));
        rg.ClearSetupArea(PrintingSpecs::defaults(QStringLiteral("Arial")));
    }

    // n report columns, a of them row headers, all Sort Priority "None"; `rows` result rows.
    void report(int n, int a, int rows = 0) {
        rg.setColumnCount(n);
        rg.setAttributeCount(a);
        // A blank report leaves this row empty. Writing None into each report column gives sorts()
        // a full word for it.
        for (int c = 4; c < 4 + n; ++c) rg.SetSortPriority(c, kSortNone);
        // The cell text carries the row's original number, so after rows are deleted it shows
        // which ones moved up.
        for (int r = 73; r < 73 + rows; ++r) rg.model().setText(4, r, QStringLiteral("v%1").arg(r));
    }
    // With one column there is an active cell on the heading row but no selected block; a second
    // column selects the whole range. The single-column case clears the selection, since a block
    // left from an earlier call could still count as the chosen columns.
    void select(int c1, int c2 = 0) {
        if (c2 > 0)
            rg.model().setSelection(grid::Block::columns(c1, c2));
        else
            rg.model().clearSelection();
        rg.model().setActiveCell(c1, 72);
    }
    QString sorts() {
        QStringList s;
        for (int c = 4; c <= rg.lastReportCol(); ++c) s << rg.GetSortPriority(c);
        return s.join(' ');
    }
    // Index 0 is the newest action; an action recorded earlier has a higher index.
    QString lastAction() const { return state.lastActions[0]; }

    // Members are built in the order written here, and later ones take earlier ones: the handler
    // takes app, settings, install, state and ui, the grid takes the handler, and env takes the
    // grid, the handler and the host. Moving one above what it takes would hand it an object not
    // yet built.
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    Ui ui;
    ScriptedKeyState keys;
    ErrorHandler handler{app, settings, install, state, ui};
    ReportGrid rg{handler};
    RecordingStatusBar bar;
    vltest::RecordingStatusHost statusHost;
    StatusDisplay status{app, ui, keys, statusHost};
    NoBusyPointer noBusy;
    // Records the headings' flags and the runs.
    struct Host final : SortBreakHost {
        void buildColLabels(bool flag) override { headings.push_back(flag); }
        void runReport() override { ++runs; }
        std::vector<bool> headings;
        int runs = 0;
    } host;
    SortBreakEnv env{rg, handler, status, bar, noBusy, host};
    std::vector<bool>& headings = host.headings;
    int& runs = host.runs;
};

TEST_F(SortBreakCommandTest, SortTogglesAndKeepsOneSortedColumn) {
    report(3, 1);
    select(5);
    mnuSortAsc_Click(env);
    EXPECT_EQ(lastAction(), "Sort Ascending");
    EXPECT_EQ(sorts(), "None Ascending None");
    // The same order on the same column switches the sort off; a different order replaces it, and
    // sorting another column sets the first one back to None.
    mnuSortAsc_Click(env);
    EXPECT_EQ(sorts(), "None None None") << "sorting B ascending twice leaves it unsorted";
    mnuSortAsc_Click(env);
    select(6);
    mnuSortDesc_Click(env);
    EXPECT_EQ(lastAction(), "Sort Descending");
    EXPECT_EQ(sorts(), "None None Descending");
    mnuSortAsc_Click(env);
    EXPECT_EQ(sorts(), "None None Ascending") << "the other order replaces, it does not toggle";
    EXPECT_EQ(headings, std::vector<bool>(5, true));
    EXPECT_TRUE(ui.messages().empty());

    mnuRemoveSort_Click(env);
    EXPECT_EQ(lastAction(), "Remove Sort");
    EXPECT_EQ(sorts(), "None None None");
    mnuRemoveSort_Click(env);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Please select an explicitly sorted column for this command to make sense.");
}

TEST_F(SortBreakCommandTest, SortingOffersToRemoveBreakRows) {
    report(4, 3, 4);
    rg.SetBreakFiller(4, "Total *");
    rg.SetBreakFiller(5, "Sub *");
    grid::GridModel& m = rg.model();
    // A mark in column 1 makes rows 74 and 75 break rows; the fillers in columns 4 and 5 are the
    // specifications behind them.
    m.setText(1, 74, kBreakMark);
    m.setText(1, 75, kBreakMark);
    m.setText(4, 74, "Total v73");
    select(7);

    // No leaves both the sort and the break specifications as they were. Yes clears the fillers,
    // deletes the marked rows and sets the sort.
    ui.answer(Answer::No);
    mnuSortAsc_Click(env);
    EXPECT_EQ(sorts(), "None None None None");
    EXPECT_EQ(rg.GetBreakFiller(4), "Total *");

    ui.answer(Answer::Yes);
    mnuSortAsc_Click(env);
    const std::vector<QString> expected(
        2,
        "Sorting is incompatible with the Break Row specified in column A. Do you want to "
        "proceed by removing all Break Row specifications?");
    EXPECT_EQ(ui.messages(), expected) << "asked once per command";
    EXPECT_EQ(rg.GetBreakFiller(4), "");
    EXPECT_EQ(rg.GetBreakFiller(5), "");
    EXPECT_EQ(sorts(), "None None None Ascending");
    // Rows 73 and 76 stay; the two break rows between them are gone.
    EXPECT_EQ(m.lastUsedRow(), 74);
    EXPECT_EQ(m.text(4, 73), "v73");
    EXPECT_EQ(m.text(4, 74), "v76");
}

TEST_F(SortBreakCommandTest, EveryCommandNeedsASelectedReportColumn) {
    report(2, 1);
    using Cmd = void (*)(SortBreakEnv&);
    for (Cmd cmd : {&mnuSortAsc_Click, &mnuSortDesc_Click, &mnuRemoveSort_Click, &mnuBreak_Click,
                    &mnuClearBreak_Click, &mnuException_Click}) {
        ui.clearRecord();
        // The report has columns 4 and 5, so column 2 lies outside it, and each command has to
        // refuse it with the same message.
        select(2);
        cmd(env);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0], "Please select a spreadsheet column header first");
    }
    EXPECT_EQ(sorts(), "None None");
}

TEST_F(SortBreakCommandTest, BreakRowRefusals) {
    struct Case {
        int n, a, col;
        QString message;
    };
    // Row headers start at column 4. With one header, a break on column 4 would follow each row;
    // with three, column 6 is the last header; with two, column 6 is already a data column.
    const Case cases[] = {
        {2, 1, 4,
         "It only makes sense to define a break row when there are two or more row headers. With "
         "only one row header you would get a break row after every row."},
        {4, 3, 6,
         "You are asking for a break row to be defined on the rightmost row heading column. This "
         "would result in a break row on every line. Try setting the break row on one of the "
         "columns to the left."},
        {4, 2, 6, "Break rows can only be defined on a row heading column."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.col);
        ui.clearRecord();
        report(k.n, k.a);
        // The sort on the last report column would make the command ask whether to remove it. No
        // answer is scripted, and the single message shows that the refusal comes first.
        rg.SetSortPriority(4 + k.n - 1, kSortDescending);
        select(k.col);
        mnuBreak_Click(env);
        EXPECT_EQ(lastAction(), "Break Row");
        ASSERT_EQ(ui.messages().size(), 1u) << "refused before the sort question";
        EXPECT_EQ(ui.messages()[0], k.message);
        EXPECT_EQ(rg.GetBreakFiller(k.col), "");
        EXPECT_EQ(rg.GetSortPriority(4 + k.n - 1), kSortDescending) << "nothing changes";
    }
}

TEST_F(SortBreakCommandTest, BreakRowRemovesSortAndRunsAgain) {
    report(4, 2, 2);
    app.resultsPresent = true;
    rg.SetSortPriority(7, kSortAscending);
    select(4);
    // The command needs two replies: Yes to the question about the sort in column 7, which the
    // message calls D, and a label for the input box.
    ui.answer(Answer::Yes);
    ui.typeInput(QStringLiteral("Total *"));
    mnuBreak_Click(env);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Break rows are incompatible with the user specified sort in column D. Do you want "
              "to proceed by removing the sort specification? This will also cause the report to "
              "be run.");
    EXPECT_EQ(ui.defaults, std::vector<QString>{"Break By *"});
    EXPECT_EQ(rg.GetBreakFiller(4), "Total *");
    EXPECT_EQ(sorts(), "None None None None");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Report Changed ");
    EXPECT_EQ(bar.panelText(panel::kVariable), "Please re-run Report");

    // Again on the same column: the old label is offered; no sort, so no run.
    ui.typeInput(QStringLiteral("By *"));
    mnuBreak_Click(env);
    EXPECT_EQ(ui.defaults.back(), "Total *");
    EXPECT_EQ(rg.GetBreakFiller(4), "By *");
    EXPECT_EQ(runs, 1);
}

TEST_F(SortBreakCommandTest, BlankBreakLabelAndCancel) {
    report(3, 2);
    select(4);
    // An empty string means OK with a blank label, while nullopt, used at the end, means Cancel.
    // The command has to tell them apart, because the first may remove the break and the second
    // must not.
    ui.typeInput(QString());
    ui.answer(Answer::No);
    mnuBreak_Click(env);
    EXPECT_EQ(ui.messages().back(),
              "You supplied a blank label (which is OK). Do you mean to remove Break Rows?");
    // An empty filler stands for no break at all, so a break with a blank label has to be stored
    // as white space.
    EXPECT_FALSE(rg.GetBreakFiller(4).isEmpty()) << "No keeps a break with a blank label";
    EXPECT_EQ(rg.GetBreakFiller(4).trimmed(), "");

    ui.typeInput(QString());
    ui.answer(Answer::Yes);
    mnuBreak_Click(env);
    EXPECT_EQ(rg.GetBreakFiller(4), "") << "Yes removes the break";

    rg.SetBreakFiller(4, "Keep *");
    ui.typeInput(std::nullopt);
    mnuBreak_Click(env);
    EXPECT_EQ(rg.GetBreakFiller(4), "Keep *") << "cancel changes nothing";
}

TEST_F(SortBreakCommandTest, ClearBreakRows) {
    report(3, 2, 3);
    select(4);
    mnuClearBreak_Click(env);
    EXPECT_EQ(lastAction(), "Clear Break Row");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0], "Please select a column on which a break has been defined.");

    rg.SetBreakFiller(4, "Total *");
    rg.model().setText(1, 74, kBreakMark);
    mnuClearBreak_Click(env);
    EXPECT_EQ(rg.GetBreakFiller(4), "");
    EXPECT_EQ(rg.model().lastUsedRow(), 74);
    EXPECT_EQ(rg.model().text(4, 74), "v75");
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(headings.back(), true);
}

// ---- Exceptn ----

struct OkCase {
    // The name becomes part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    int top;
    const char* m;
    int bottom;
    const char* n;
    bool nulls, omit;
    const char* outcome;  // the definition, or the message shown
};

class ExceptnOk : public SortBreakCommandTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(ExceptnOk, ChecksAndEncodes) {
    const OkCase& k = GetParam();
    ExceptnLogic l(handler, app);
    // Loading an empty definition first gives the two null settings a starting value of off. A
    // rerun is then expected exactly when one of them is switched on.
    l.load(QString());
    l.topOption = k.top;
    l.text1 = QString::fromLatin1(k.m);
    l.bottomOption = k.bottom;
    l.text2 = QString::fromLatin1(k.n);
    l.restrictToNulls = k.nulls;
    l.omitNulls = k.omit;
    const bool closed = l.ok();
    EXPECT_EQ(lastAction(), "OK Exception Definition");
    if (closed) {
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(l.definition(), QString::fromLatin1(k.outcome));
        EXPECT_EQ(app.currentOperation, kSetExceptionOperation);
        EXPECT_EQ(l.rerunReport(), k.nulls || k.omit);
    } else {
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0], QString::fromLatin1(k.outcome));
        EXPECT_FALSE(l.closed());
    }
}

// Sums are checked for options 2 and 3: 60 + 50 = 110 is refused, 60 + 40 = 100 passes. Under
// option 4 the number M must exceed N, while the texts b and a pass. With no option chosen M and N
// are not checked; they are written as 0, or left blank when omit nulls is on. M may not hold a
// comma, which also separates the fields of the definition.
INSTANTIATE_TEST_SUITE_P(
    Table, ExceptnOk,
    ::testing::Values(
        OkCase{"Nothing", 0, "5", 0, "", false, false, "0,0,0,0,0,G,0,0"},
        OkCase{"PercentSum110", 2, "60", 2, "50", false, false,
               "M + N cannot be greater than 100."},
        OkCase{"PercentSum100", 2, "60", 2, "40", false, false, "2,60,2,40,0,G,0,0"},
        OkCase{"ContributionSum", 3, "70", 3, "31", false, false,
               "M + N cannot be greater than 100."},
        OkCase{"AboveBelowOrder", 4, "10", 4, "20", false, false, "M must be greater than N."},
        OkCase{"AboveBelowText", 4, "b", 4, "a", false, false, "4,b,4,a,0,G,0,0"},
        OkCase{"OnlyOmit", 0, "x", 0, "y", false, true, "0,,0,,0,G,0,1"},
        OkCase{"NoM", 1, "", 0, "", false, false, "Please enter a value for M."},
        OkCase{"TextM", 1, "ten", 0, "", false, false, "Please enter a numeric value for M."},
        OkCase{"NoN", 1, "3", 2, "", false, false, "Please enter a value for N."},
        OkCase{"TextN", 0, "", 3, "x", false, false, "Please enter a numeric value for N."},
        OkCase{"CommaM", 4, "1,000", 0, "", false, false, "M cannot contain a comma."},
        OkCase{"BothNulls", 1, "3", 0, "", true, true,
               "You cannot restrict the report to null values at the same time as omitting null "
               "values. Please turn one or both settings off."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SortBreakCommandTest, ExceptnLoadsADefinition) {
    ExceptnLogic l(handler, app);
    // The fields are the top option, M, the bottom option, N, restrict to exceptions, the colour
    // letter (G for green, R for red), restrict to nulls and omit nulls. The empty fourth field
    // loads as an empty N.
    l.load("1,10,0,,1,R,0,0");
    EXPECT_EQ(l.topOption, 1);
    EXPECT_EQ(l.text1, "10");
    EXPECT_EQ(l.bottomOption, 0);
    EXPECT_EQ(l.text2, "");
    EXPECT_TRUE(l.restrictToExceptions);
    EXPECT_FALSE(l.highGreen);
    EXPECT_FALSE(l.restrictToNulls);
    EXPECT_FALSE(l.omitNulls);
    // Unchanged check boxes: no rerun.
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.definition(), "1,10,0,,1,R,0,0");
    EXPECT_FALSE(l.rerunReport());
}

TEST_F(SortBreakCommandTest, DefineExceptionsWritesEverySelectedColumn) {
    report(4, 1, 3);
    app.resultsPresent = true;
    rg.SetException(5, "1,3,0,,0,G,0,0");
    select(5, 6);
    QString loaded;
    // The callback plays the user while the form is open and returns the form's result, 1 for
    // accepted and 0 for not. The cast to a reference throws if another type of form is shown.
    ui.onForm("Exceptn", [&](NamedForm& form) {
        ExceptnLogic& l = dynamic_cast<ExceptnForm&>(form).logic();
        loaded = l.text1;
        l.topOption = 0;
        l.omitNulls = true;
        return l.ok() ? 1 : 0;
    });
    mnuException_Click(env);
    // The newest action is first: defining starts, OK is recorded inside the dialog, and the rows
    // are deleted last. They go because omit nulls changed from off to on, which calls for a
    // rerun.
    EXPECT_EQ(lastAction(), "Delete All Rows");
    EXPECT_EQ(state.lastActions[1], "OK Exception Definition");
    EXPECT_EQ(state.lastActions[2], "Define Exceptions");
    EXPECT_EQ(loaded, "3") << "the dialog starts from the first selected column";
    EXPECT_EQ(rg.GetException(5), "0,,0,,0,G,0,1");
    EXPECT_EQ(rg.GetException(6), "0,,0,,0,G,0,1");
    EXPECT_EQ(rg.GetException(7), "");
    EXPECT_LT(rg.model().lastUsedRow(), 73) << "the set of rows changes: results deleted";
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(headings, std::vector<bool>{true});

    // Cancel records nothing.
    app.reportChanged = false;
    ui.onForm("Exceptn", [](NamedForm& form) {
        dynamic_cast<ExceptnForm&>(form).logic().cancel();
        return 0;
    });
    mnuException_Click(env);
    EXPECT_EQ(app.currentOperation, kCancelExceptionOperation);
    EXPECT_EQ(rg.GetException(5), "0,,0,,0,G,0,1");
    EXPECT_FALSE(app.reportChanged);
}

TEST_F(SortBreakCommandTest, DialogShowsAndCollectsTheDefinition) {
    ExceptnDialog dialog(handler, app);
    // The logic holds the definition and showLogic copies it to the controls; OK goes the other
    // way and collects the controls before checking them.
    dialog.logic().load("2,25,1,3,0,R,1,0");
    dialog.showLogic();
    EXPECT_TRUE(dialog.topOption(2)->isChecked());
    EXPECT_EQ(dialog.text1()->text(), "25");
    EXPECT_TRUE(dialog.bottomOption(1)->isChecked());
    EXPECT_EQ(dialog.text2()->text(), "3");
    EXPECT_TRUE(dialog.red()->isChecked());
    EXPECT_TRUE(dialog.restrictToNulls()->isChecked());
    EXPECT_FALSE(dialog.omitNulls()->isChecked());

    // A refused OK keeps the dialog open.
    dialog.text1()->clear();
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.logic().closed());
    EXPECT_EQ(ui.messages().back(), "Please enter a value for M.");

    dialog.text1()->setText("30");
    dialog.green()->setChecked(true);
    dialog.restrictToNulls()->setChecked(false);
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.logic().accepted());
    EXPECT_EQ(dialog.logic().definition(), "2,30,1,3,0,G,0,0");
    // Restrict to nulls went from on to off; switching it off calls for a rerun just as switching
    // it on does.
    EXPECT_TRUE(dialog.logic().rerunReport());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SortBreakCommandTest, AttachesTheSixCommandsByControlName) {
    report(2, 1);
    std::map<QString, std::function<void()>> attached;
    // The callback stands in for the menu: it keeps each function under its control name and
    // returns true. The functions take no arguments, so they work on the env passed here.
    const int n = attachSortBreakExceptionCommands(
        [&](const QString& name, std::function<void()> fn) {
            attached[name] = std::move(fn);
            return true;
        },
        env);
    EXPECT_EQ(n, 6);
    for (const char* name : {"mnuSortAsc", "mnuSortDesc", "mnuRemoveSort", "mnuBreak",
                             "mnuClearBreak", "mnuException"})
        EXPECT_TRUE(attached.count(name)) << name;
    select(5);
    attached["mnuSortDesc"]();
    EXPECT_EQ(sorts(), "None Descending");
}

}  // namespace
}  // namespace vl::layout
