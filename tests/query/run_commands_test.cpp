// The run's commands on a real main window: the menu entries and the toolbar button run
// the report through the window's own registry and guard.
#include <gtest/gtest.h>

#include "app/window/main_window.h"
#include "query/run_commands.h"
#include "tests/query/run_fixture.h"
#include "tests/support/panel_window_status.h"

namespace {

TEST(RunCommands, MenusAndToolbarButtonRunTheReport) {
    vltest::MetaFixture meta("run_commands", true, 500);
    ASSERT_TRUE(meta.read(vl::sample::kSalesFamily));
    meta.ui.clearRecord();
    vltest::RunFixture f(meta);
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}};
    vltest::DataColDef d;
    d.atoms = {"DOLLAR_SALES"};
    r.data = {d};
    f.define(r);

    vltest::PanelWindowStatus status;
    vl::window::MainWindow window(meta.app, meta.ui, status, meta.handler.get());
    ASSERT_TRUE(vl::query::attachRunCommands(window.actions(), *f.run));
    for (const QString& name :
         {vl::query::kRunReportMenu, vl::query::kClearAndRunMenu, vl::query::kRunReportButton})
        EXPECT_TRUE(window.actions().isAttached(name)) << name.toStdString();

    // The toolbar button: a first run fetches the column.
    window.toolbarButtonClick("Run Report");
    EXPECT_EQ(f.run->summary().statements, 1);
    const int rows = f.resultRows();
    ASSERT_GT(rows, 0);
    EXPECT_EQ(meta.app.commandState, vl::cmdstate::kRun);

    // Run Report (F2) with nothing pending only recalculates.
    window.actions().trigger(vl::query::kRunReportMenu);
    EXPECT_EQ(f.run->summary().statements, 0);
    EXPECT_EQ(f.calcRuns, 2);
    EXPECT_EQ(meta.errors.lastActions[0], "Run Report");
    EXPECT_EQ(meta.errors.lastActions[1], "Run Report");  // the command, then the run

    // Clear Rows and Run empties the rows and fetches everything again.
    window.actions().trigger(vl::query::kClearAndRunMenu);
    EXPECT_EQ(f.run->summary().statements, 1);
    EXPECT_EQ(f.resultRows(), rows);
    EXPECT_EQ(meta.errors.lastActions[2], "Clear Rows and Run");
    EXPECT_TRUE(meta.ui.messages().empty());
}

}  // namespace
