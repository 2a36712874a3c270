// Drill analysis on the report workbench, wired as the window wires it: a sample report
// opened by the lifecycle, its target chosen in the report chooser, the target opened in
// drill-down mode and run, and a Save that writes the target, not the source.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QUuid>

#include "drill/drill_wiring.h"
#include "reports/chooser.h"
#include "tests/query/run_fixture.h"
#include "tests/reports/lifecycle_fixture.h"

using namespace vltest;
using vl::grid::Block;

// A window without widgets: the command states the drill applies are recorded, the
// Choose window is the windowless form, the rest shows nothing.
struct RecordedDrillWindow : vl::drill::DrillWindow {
    void applyCommandState(const QString& state) override { applied << state; }
    void status(const QString&, const QString&) override {}
    void showFamily(const QString&) override {}
    void refresh() override {}
    std::unique_ptr<vl::drill::ChooseForm> makeChooseForm(vl::drill::ChooseList& list) override {
        return std::make_unique<vl::drill::ChooseForm>(list);
    }
    void expandReport() override {}
    void clearExpandedDimension() override {}
    bool legendShown() const override { return false; }
    void setLegend(int, const QString&) override {}
    void fillInGroupPanel() override {}
    void buildColLabels() override {}
    QStringList applied;
};

TEST(DrillWorkbench, DefineDrillAndRunTheTargetThroughTheLifecycle) {
    WorkbenchFixture w("drill-workbench");
    RecordedDrillWindow window;
    const QStringList& applied = window.applied;
    vl::drill::DrillWiring wiring{w.app, *w.handler, w.ui, w.settings, window};
    vl::drill::DrillParts drill = vl::drill::makeDrillParts(*w.bench, wiring);
    vl::layout::ReportGrid& g = w.bench->grid();

    // Sales by region and department.
    w.app.familyName = vl::sample::kSalesFamily;
    w.app.reportName = "rep00001.qry";
    w.app.reportStorageKind = "Q";
    w.app.currentOperation = "Open Existing Report";
    ASSERT_TRUE(w.life().DoOpenExistingReport());
    const QByteArray sourceFile = readAll(w.query + "/rep00001.qry");

    // The target of the sales column, picked in the chooser's By Report view.
    g.model().setSelection(Block::columns(6, 6));
    QStringList listed;
    w.ui.onForm("frmOpenRep", [&](vl::NamedForm& form) {
        auto& ch = dynamic_cast<vl::reports::ChooserForm&>(form).chooser();
        EXPECT_EQ(ch.caption(), " Choose a target report for the selected column");
        EXPECT_EQ(ch.openButtonText(), "Define Drill Analysis");
        for (int i = 0; i < ch.tree().size(); ++i) {
            listed << ch.tree().node(i).tag;
            if (ch.tree().node(i).tag.endsWith("|rep00003.qry")) {
                ch.nodeClick(i);
                ch.cmdOpenRep();
            }
        }
        return 1;
    });
    ASSERT_TRUE(drill.analysis->mnuDefineDrillDown_Click());
    EXPECT_EQ(g.GetDrillDownReport(6), "rep00003.qry");
    EXPECT_EQ(g.GetDrillDownReport(7), "");
    EXPECT_EQ(w.app.drillDownReportName, "rep00003.qry");

    // Run, then drill from the (West, Beverages) row.
    w.app.reportChanged = false;
    ASSERT_TRUE(w.bench->runReport());
    int row = 0;
    for (int r = 73; r <= vl::query::lastResultRow(g); ++r)
        if (g.cellText(4, r) == "West" && g.cellText(5, r) == "Beverages") row = r;
    ASSERT_GT(row, 0);
    g.model().setSelection(Block::range(6, row, 6, row));
    w.ui.clearRecord();
    ASSERT_TRUE(drill.analysis->mnuDrillDown_Click());
    for (const QString& m : w.ui.messages()) ADD_FAILURE() << m.toStdString();
    const QString constraint =
        "(([STORE].[SALES_REGION] = 'West' AND [PRODUCT].[DEPARTMENT] = 'Beverages'))";
    EXPECT_EQ(g.drillDownConstraint(), constraint);
    EXPECT_EQ(w.app.reportName, "rep00003.qry");
    EXPECT_EQ(g.headerValue(vl::layout::row::kReportTitle), "Beverages in the West");
    EXPECT_EQ(applied.last(), vl::cmdstate::kSomeColumns);

    // The target's statement carries the constraint; its rows match the hand query.
    ASSERT_TRUE(w.bench->runReport());
    EXPECT_TRUE(w.errors.reportSQL.contains(constraint));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(w.folder + "/RETAIL.MDB");
        ASSERT_TRUE(db.open());
        auto want = handQuery(db,
                              "SELECT s.CITY, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
                              "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY "
                              "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY "
                              "WHERE s.SALES_REGION = 'West' AND p.DEPARTMENT = 'Beverages' "
                              "GROUP BY 1",
                              1);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(vl::query::resultRowCount(g), int(want.size()));
        for (int r = 73; r <= vl::query::lastResultRow(g); ++r) {
            const QString city = g.cellText(4, r);
            ASSERT_TRUE(want.count(city)) << city.toStdString();
            EXPECT_TRUE(near(g.model().value(5 + g.stride(), r).number, want[city][0].toDouble()))
                << city.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    // Saving now writes the target's file; the source report stays as it was.
    w.app.currentOperation.clear();
    EXPECT_TRUE(w.life().SaveReport());
    EXPECT_EQ(readAll(w.query + "/rep00001.qry"), sourceFile);
}
