// clearandhide and globalRestart over recording stand-ins for the family and report
// parts, with the real error protocol.
#include <gtest/gtest.h>

#include <QMap>

#include <stdexcept>

#include "app/error_handler.h"
#include "reports/restart.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace {

using namespace vl::reports;

// Each test sets the operation and the report and family names in the shared AppState, runs a
// restart procedure and checks what it did. The recording fakes write into the fixture's lists:
// calls for globalRestart, steps for clearandhide, writes and legends for the base groups. Because
// the busy pointer, the report and the window share calls, a single comparison shows how their
// work interleaves. SetUp attaches the window and the drill side; a RestartProcedures built
// without that step shows the windowless behaviour.
struct Write {
    int dim;
    QString reportLevel;
    QString column;
    // Empty for a new report; on a drill down, the base group in force before the drill, such as
    // "All Stores".
    std::optional<QString> onlyWhere;
};

// Members are initialised in declaration order and several are handed earlier ones, so app through
// ui must stay above errors, and calls above busy.
class RestartTest : public ::testing::Test {
  protected:
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errorState;
    vl::ScriptedInteraction ui;
    vl::ErrorHandler errors{app, settings, install, errorState, ui};
    QStringList calls;
    // The hourglass, recorded among the hooks' calls.
    struct RecordedBusy final : vl::BusyPointer {
        explicit RecordedBusy(QStringList& c) : calls(c) {}
        void setBusy(bool on) override { calls << (on ? "busy" : "normal"); }
        QStringList& calls;
    } busy{calls};
    std::vector<Write> writes;
    QStringList legends;
    // clearandhide's steps, the window's and the report's, in their order.
    QStringList steps;
    // The first value is the family name that globalRestart compares with app.familyName; the
    // second is the title seen in the "header" and "shown" records.
    ReportHeader header{"Retail", "Sales by Store", "Sales", 3, 1};
    QMap<int, QString> baseGroups{{0, "All Stores"}, {1, "All Years"}};
    bool singleDimension = false;

    // The report side, recorded into the fixture.
    struct RecordingReport final : RestartReport {
        explicit RecordingReport(RestartTest& test) : t(test) {}
        void resetCounts() override { t.steps << "counts"; }
        // Throws whatever `failing` says, after recording the step, so each clearandhide that
        // reaches the report also checks that "setup" still follows.
        void clearFamilyModel() override {
            t.steps << "model";
            throw std::runtime_error("model trouble");  // the report's steps fail too
        }
        void clearSetupArea() override { t.steps << "setup"; }
        void positionSpreadToZero() override { t.calls << "zero"; }
        ReportHeader getReportToSpread(const QString& name) override {
            t.calls << "load " + name;
            return t.header;
        }
        void applyHeader(const ReportHeader& h) override { t.calls << "header " + h.title; }
        void readfamily() override { t.calls << "readfamily"; }
        // The position in this vector is the index j used by the other hooks: 0 is Store, 1 is
        // Time. The third value is the join text that ends up after *** in the written column.
        std::vector<DimensionInfo> dimensions() override {
            return {{"Store", "Store_GP", "Fact.StoreKey = Store.StoreKey"},
                    {"Time", "Time_GP", "Fact.TimeKey = Time.TimeKey"}};
        }
        // The blanks around All Stores must be trimmed by the caller: the tests expect "All
        // Stores" in the cell and in the legend.
        QString defaultGroupName(const QString& table) override {
            return table == "Store_GP" ? QString("  All Stores ") : QString("All Years");
        }
        QString reportBaseGroup(int j) override { return t.baseGroups.value(j); }
        // Keeps the groups in step with the write, so after a drill reportBaseGroup(0) answers
        // "Boston" instead of "All Stores".
        void writeBaseGroupCells(int j, const QString& r, const QString& c,
                                 const std::optional<QString>& only) override {
            t.writes.push_back({j, r, c, only});
            t.baseGroups[j] = r;
        }
        void fixUpColumns() override { t.calls << "fixup"; }
        bool singleDimensionDisplay() override { return t.singleDimension; }
        RestartTest& t;
    } report{*this};
    // The window side, recorded into the fixture; with `failing` two of clearandhide's
    // steps throw.
    bool failing = false;
    // A step is recorded before it throws, so a failed step still shows in the list. One step
    // throws a VlError and another a plain runtime_error, which covers both kinds of exception.
    struct RecordingWindow final : RestartWindow {
        explicit RecordingWindow(RestartTest& test) : t(test) {}
        void hideReport() override { t.steps << "report"; }
        void hideFamilyDisplay() override {
            t.steps << "family";
            if (t.failing) throw vl::VlError(30001, "grid trouble");
        }
        void removeFamilyPanels() override {
            t.steps << "panels";
            if (t.failing) throw std::runtime_error("panel trouble");
        }
        void clearFamilyLists() override { t.steps << "lists"; }
        void clearTitles() override { t.steps << "titles"; }
        void resetDisplayState() override { t.steps << "display"; }
        // The window shows the title the report took.
        void showHeader(const ReportHeader& h) override { t.calls << "shown " + h.title; }
        // Replaces the list instead of adding to it, so a second restart in one test can be
        // checked without clearing.
        void setLegendLabels(const QStringList& l) override { t.legends = l; }
        void fillInGroupPanel() override { t.calls << "grouppanel"; }
        RestartTest& t;
    } window{*this};
    // The drill's side: the values chosen at the last drill.
    struct DrillValues final : DrillSide {
        QString drillValue(int j) override {
            return j == 0 ? QString(" Boston ") : QString("1996");
        }
        bool drillAcrossFromChooser(const QString&) override { return false; }
        void insertDrillAcrossColumns() override {}
        void cancelDrillAcross() override {}
    } drill;
    RestartProcedures restart{app, errors, ui, busy, report};

    void SetUp() override {
        app.applicationFolder = vltest::freshDir("restart");
        restart.attachWindow(window);
        restart.attachDrill(drill);
    }
};

TEST_F(RestartTest, NewReportWritesTheDefaultGroupsAndLegends) {
    app.currentOperation = "Open New Report";
    app.reportChanged = true;
    restart.globalRestart();
    EXPECT_TRUE(app.reportIsNew);
    EXPECT_FALSE(app.reportChanged);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].reportLevel, "All Stores");
    // The text is dimension!!!group***join followed by three backslashes; the literal doubles each
    // of them.
    EXPECT_EQ(writes[0].column, "Store!!!All Stores***Fact.StoreKey = Store.StoreKey\\\\\\");
    EXPECT_FALSE(writes[0].onlyWhere.has_value());
    EXPECT_EQ(writes[1].column, "Time!!!All Years***Fact.TimeKey = Time.TimeKey\\\\\\");
    EXPECT_EQ(legends, (QStringList{"Store: All Stores", "Time: All Years"}));
    EXPECT_EQ(calls, (QStringList{"busy", "readfamily", "grouppanel", "normal"}));

    singleDimension = true;
    restart.globalRestart();
    EXPECT_EQ(legends, QStringList{"Dimensions"});
}

TEST_F(RestartTest, ExistingReportOfAnotherFamilyAbortsTheOpen) {
    app.currentOperation = "Open Existing Report";
    app.reportName = "sales.qry";
    app.familyName = "Finance";
    try {
        restart.globalRestart();
        FAIL() << "the open was not aborted";
    } catch (const vl::VlError& e) {
        EXPECT_EQ(e.number(), vl::appError(vl::kAbortOpen));
    }
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "The Family name in the report does not match the Name in the Family itself.");
    EXPECT_FALSE(calls.contains("readfamily"));
    EXPECT_EQ(calls.last(), "normal");  // the pointer comes back even on abort
}

TEST_F(RestartTest, ExistingReportLoadsReadsAndFixesUp) {
    app.currentOperation = "Open Existing Report";
    app.reportName = "sales.qry";
    app.familyName = "Retail";
    app.reportIsNew = true;
    restart.globalRestart();
    EXPECT_EQ(calls,
              (QStringList{"busy", "zero", "load sales.qry", "header Sales by Store",
                           "shown Sales by Store", "readfamily", "fixup", "grouppanel", "normal"}));
    // An existing report keeps its own base groups, so the legends are set without a write.
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(app.reportIsNew);
    EXPECT_EQ(legends, (QStringList{"Store: All Stores", "Time: All Years"}));
}

TEST_F(RestartTest, DrillDownRestrictsColumnsThatKeptTheOldBaseGroup) {
    app.currentOperation = "Drill Down";
    app.reportName = "top.qry";
    // Both names are set so that the load record shows which one a drill opens: the detail report,
    // not the top one.
    app.drillDownReportName = "detail.qry";
    app.familyName = "Retail";
    restart.globalRestart();
    EXPECT_TRUE(calls.contains("load detail.qry"));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].reportLevel, "Boston");
    EXPECT_EQ(writes[0].column, "Store!!!Boston***Fact.StoreKey = Store.StoreKey\\\\\\");
    // The group from before the drill goes along as the condition: Store moves from "All Stores"
    // to "Boston", Time from "All Years" to "1996".
    EXPECT_EQ(writes[0].onlyWhere, std::optional<QString>("All Stores"));
    EXPECT_EQ(writes[1].onlyWhere, std::optional<QString>("All Years"));
    EXPECT_EQ(legends, (QStringList{"Store: Boston", "Time: 1996"}));
}

TEST_F(RestartTest, BatchTakesTheFamilyFromTheReport) {
    app.currentOperation = "Run Batch";
    app.reportName = "monthly.qry";
    // The same kind of mismatch aborts an open; a batch run takes "Retail" from the header and
    // shows no message.
    app.familyName = "Other";
    restart.globalRestart();
    EXPECT_EQ(app.familyName, "Retail");
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(calls.contains("fixup"));
    EXPECT_FALSE(app.reportIsNew);
}

TEST_F(RestartTest, OtherOperationsOnlyClearTheFlags) {
    app.currentOperation = "Save Query";
    app.reportIsNew = app.reportChanged = true;
    restart.globalRestart();
    EXPECT_FALSE(app.reportIsNew);
    EXPECT_FALSE(app.reportChanged);
    EXPECT_EQ(calls, (QStringList{"busy", "normal"}));
}

TEST_F(RestartTest, ClearAndHideRunsEveryStepWhateverFails) {
    failing = true;
    app.columnSortApplied = true;
    restart.clearandhide();
    // The family and panels steps throw through `failing`, the model step by itself; the list is
    // complete all the same. The report's three steps run between the window's lists and titles.
    EXPECT_EQ(steps, (QStringList{"report", "family", "panels", "lists", "counts", "model", "setup",
                                  "titles", "display"}));
    EXPECT_FALSE(app.columnSortApplied);
    EXPECT_TRUE(ui.messages().empty());

    // Without a window (the command line) only the report's steps run; without a
    // workbench only the window's.
    steps.clear();
    RestartProcedures windowless{app, errors, ui, busy, report};
    windowless.clearandhide();
    EXPECT_EQ(steps, (QStringList{"counts", "model", "setup"}));
    steps.clear();
    // `failing` is still set, so the family and panels steps throw here too, and the later ones
    // must still run.
    clearWindowOnly(app, &window);
    EXPECT_EQ(steps, (QStringList{"report", "family", "panels", "lists", "titles", "display"}));
}

TEST_F(RestartTest, WithoutAWindowTheReportStillRestarts) {
    RestartProcedures windowless{app, errors, ui, busy, report};
    app.currentOperation = "Open Existing Report";
    app.reportName = "sales.qry";
    app.familyName = "Retail";
    windowless.globalRestart();
    // Compared with the run that has a window, "shown" and "grouppanel" drop out; the rest keeps
    // its order.
    EXPECT_EQ(calls, (QStringList{"busy", "zero", "load sales.qry", "header Sales by Store",
                                  "readfamily", "fixup", "normal"}));
    EXPECT_TRUE(legends.isEmpty());
    EXPECT_FALSE(app.reportIsNew);
}

}  // namespace
