// Drill across over the sample warehouse: "Store Inventory" may not drill across,
// "Retail Sales" carries its columns into a new "Store Inventory" report, which then runs
// both fact tables side by side (compared with hand-written SQL).
#include <gtest/gtest.h>

#include "tests/drill/drill_fixture.h"

using namespace vltest;

namespace {

// Drives a whole drill across without windows. A click on the menu opens the recorded chooser,
// onChooser answers it with chooseFamily, and blankReport then stands in for the opening of the
// target report and calls back into InsertDrillAcrossCols. The callbacks capture this, so a
// fixture must stay where it was built.
struct AcrossFixture {
    explicit AcrossFixture(const QString& dir, const QString& family) : f(dir, family) {
        RecordingDrill& h = f.drill;
        h.onChooser = [this](const QString&) {
            // An empty chooseFamily plays a user who closes the chooser without picking a family.
            if (!chooseFamily.isEmpty()) across->cmdDARep_Click(chooseFamily);
        };
        h.counts = [this](int n, int a) { f.setCounts(n, a); };
        h.legends = true;
        // DoOpenBlankReport for the chosen family: the blank report (globalRestart in the
        // current operation "Drill Across"), then the column insertion.
        h.blankReport = [this] {
            f.grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
            // The counts are set to zero on both sides of globalRestart, so the insertion starts
            // from a report without columns whatever the restart leaves there. across is looked up
            // when the callback runs, which is why it may be assigned further down.
            f.setCounts(0, 0);
            f.restart.globalRestart();
            f.setCounts(0, 0);
            across->InsertDrillAcrossCols();
        };
        // The search reads f.meta.model at the time of the call, so after the switch of family it
        // answers from the target's dimensions. An unknown group table gives an empty name.
        f.report.defaultGroup = [this](const QString& groupTable) {
            for (const auto& d : f.meta.model.dimensions)
                if (d.groupTable == groupTable) return d.defaultGroup;
            return QString();
        };
        across = std::make_unique<vl::drill::DrillAcross>(
            vl::drill::DrillAcrossEnv{f.meta.app, *f.meta.handler, f.meta.ui, f.grid, f.meta.model},
            f.drill, f.drill);
    }
    // The order of the members matters: f comes first because the references below bind into
    // f.drill, and across is destroyed before f, from whose parts it was built.
    DrillFixture f;
    std::unique_ptr<vl::drill::DrillAcross> across;
    QString chooseFamily;
    const QStringList& chooserModes = f.drill.chooserModes;
    const QStringList& prompts = f.drill.prompts;
    std::map<int, QString>& legends = f.drill.legendTexts;
};

}  // namespace

// The refusal must leave no trace beyond its message and the logged action: no chooser, no change
// of operation, nothing pending and the same grid text.
TEST(DrillAcross, RefusedWhereTheFamilyForbidsIt) {
    AcrossFixture a("drill_across_denied", vl::sample::kInventoryFamily);
    ASSERT_FALSE(a.f.meta.model.drillAcrossAllowed);
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef onHand;
    onHand.table = "INVENTORY_FACT";
    onHand.atoms = {"QUANTITY_ON_HAND"};
    r.data = {onHand};
    a.f.define(r);
    a.f.meta.app.currentOperation = "Open Existing Report";
    // A family is chosen all the same: should the chooser open in spite of the refusal, the drill
    // would go on and the checks below would show it.
    a.chooseFamily = vl::sample::kSalesFamily;
    const QString before = a.f.grid.model().blockText(vl::grid::Block::range(1, 1, 60, 72));

    EXPECT_FALSE(a.across->mnuDrillAcross_Click());
    EXPECT_EQ(a.f.meta.ui.messages(),
              std::vector<QString>({"Drilling across is not permitted in this database."}));
    EXPECT_EQ(a.f.meta.errors.lastActions[0], "Drill Across Denied");
    EXPECT_TRUE(a.chooserModes.isEmpty());
    EXPECT_EQ(a.f.meta.app.currentOperation, "Open Existing Report");
    EXPECT_EQ(a.f.grid.model().blockText(vl::grid::Block::range(1, 1, 60, 72)), before);
    EXPECT_FALSE(a.across->pending());
}

// Follows two columns from the sales report into the inventory report, first comparing the grid
// cells and settings, then running the result. The report has its row header in column 4 and its
// data in columns 5 and 6.
TEST(DrillAcross, CarriesTheColumnsIntoTheOtherFamily) {
    AcrossFixture a("drill_across_ok", vl::sample::kSalesFamily);
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    DataColDef versus;
    versus.atoms = {"DOLLAR_SALES"};
    versus.versus["PERIOD"] = "2023";
    r.data = {sum, versus};
    // These groups belong to the report, not to the two columns. The hand-written SQL at the end
    // has no filter on store or promotion, so they are tested as settings that are carried over or
    // dropped.
    r.reportBase["STORE"] = "East Region";
    r.reportBase["PROMOTION"] = "TV Promotions";
    a.f.define(r);
    ASSERT_TRUE(a.f.runReport());
    // Keeps the non-empty cells of the source under keys such as "5,20" for column 5, row 20. The
    // status row is left out because the carried columns are expected to lose their run status.
    const std::map<QString, QString> sourceCells = [&] {
        std::map<QString, QString> out;
        for (int c = 4; c <= a.f.grid.model().lastUsedCol(); ++c)
            for (int row = 11; row <= 71; ++row)
                if (row != vl::layout::row::kStatus && !a.f.grid.cellText(c, row).isEmpty())
                    out[QString("%1,%2").arg(c).arg(row)] = a.f.grid.cellText(c, row);
        return out;
    }();
    a.f.meta.app.reportExpanded = true;
    const int& expands = a.f.drill.expands;
    a.chooseFamily = vl::sample::kInventoryFamily;

    ASSERT_TRUE(a.across->mnuDrillAcross_Click());
    EXPECT_EQ(a.f.meta.errors.lastActions[0], "Drill Across");
    EXPECT_EQ(a.f.meta.app.currentOperation, "Drill Across");
    EXPECT_EQ(a.chooserModes, QStringList({"Drill Across"}));
    EXPECT_EQ(a.prompts, QStringList({"Open Drill Across Report", ""}));
    EXPECT_EQ(expands, 1);
    EXPECT_FALSE(a.f.meta.app.reportExpanded);
    EXPECT_FALSE(a.across->pending());

    // The new report belongs to the target family and holds the source's columns.
    const vl::FamilyModel& inv = a.f.meta.model;
    EXPECT_EQ(inv.familyName, vl::sample::kInventoryFamily);
    EXPECT_EQ(a.f.meta.app.familyName, vl::sample::kInventoryFamily);
    EXPECT_EQ(a.f.grid.columnCount(), 3);
    EXPECT_EQ(a.f.grid.attributeCount(), 1);
    EXPECT_EQ(a.f.grid.columnCount(), 3);
    EXPECT_EQ(a.f.grid.cellText(3, vl::layout::row::kNumberOfColumns), "3");
    EXPECT_EQ(a.f.grid.cellText(3, vl::layout::row::kNumberOfAttributes), "1");
    // Takes "5,20" apart again into column and row. Since the source's empty cells were not
    // stored, this proves that nothing was lost, not that nothing was added.
    for (const auto& [at, text] : sourceCells) {
        const int c = at.section(',', 0, 0).toInt(), row = at.section(',', 1, 1).toInt();
        EXPECT_EQ(a.f.grid.cellText(c, row), text) << at.toStdString();
    }
    for (int c = 4; c <= a.f.grid.model().lastUsedCol(); ++c) {
        const QString st = a.f.grid.GetStatus(c);
        EXPECT_TRUE(st.isEmpty() || st == "empty") << c << " " << st.toStdString();
    }
    EXPECT_EQ(a.f.grid.GetStatus(4), "empty");
    EXPECT_EQ(a.f.grid.GetStatus(6 + a.f.stride()), "empty");

    // Base groups follow the table names; PROMOTION has no place in the target.
    const std::vector<int> map = {0, 1, 2, -1, -1};
    EXPECT_EQ(a.across->slotMap(), map);
    const int store = inv.dimensionIndex("STORE"), supplier = inv.dimensionIndex("SUPPLIER");
    EXPECT_EQ(a.f.grid.reportBaseGroup(store).group, "East Region");
    EXPECT_EQ(a.f.grid.reportBaseGroup(supplier).group, inv.dimensions[supplier].defaultGroup);
    EXPECT_EQ(a.legends[store], "STORE Groups (East Region)");
    EXPECT_EQ(a.f.grid.cellText(3, vl::layout::baseGroupRow(store)), "drill across");
    EXPECT_EQ(a.f.grid.cellText(3, vl::layout::baseGroupRow(supplier)), "");

    // The new report runs: each column still joins its own fact table; an inventory
    // column added beside them joins the other.
    DataColDef onHand;
    onHand.table = "INVENTORY_FACT";
    onHand.atoms = {"QUANTITY_ON_HAND"};
    const int added = appendDataColumn(a.f.grid, inv, onHand);
    // The operation is still "Drill Across" from the click; clearing it makes this an ordinary
    // run.
    a.f.meta.app.currentOperation.clear();
    ASSERT_TRUE(a.f.runReport());
    for (const QString& m : a.f.meta.ui.messages()) ADD_FAILURE() << m.toStdString();
    auto sales = handQuery(a.f.hand(),
                           "SELECT s.SALES_REGION, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
                           "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY GROUP BY 1",
                           1);
    auto sales2023 = handQuery(a.f.hand(),
                               "SELECT s.SALES_REGION, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
                               "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY JOIN PERIOD t ON "
                               "f.PERIOD_KEY = t.PERIOD_KEY WHERE t.YEAR = 2023 GROUP BY 1",
                               1);
    auto stock = handQuery(a.f.hand(),
                           "SELECT s.SALES_REGION, SUM(f.QUANTITY_ON_HAND) FROM INVENTORY_FACT f "
                           "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY GROUP BY 1",
                           1);
    ASSERT_EQ(a.f.resultRows(), int(sales.size()));
    const int S = a.f.stride();
    // Fetched numbers stand one stride to the right of the report column they belong to.
    auto value = [&](int col, int row) { return a.f.grid.model().value(col + S, row).number; };
    for (int row = a.f.firstResult(); row <= a.f.lastResult(); ++row) {
        const QString key = a.f.grid.cellText(4, row);
        EXPECT_TRUE(near(value(5, row), sales[key][0].toDouble())) << key.toStdString();
        EXPECT_TRUE(near(value(6, row), sales2023[key][0].toDouble())) << key.toStdString();
        EXPECT_TRUE(near(value(added, row), stock[key][0].toDouble())) << key.toStdString();
    }
}

// Even without a choice the click returns true and drops the old drill-down constraint, but it
// must not leave a snapshot for a later report to pick up.
TEST(DrillAcross, ChooserClosedWithoutAFamilyLeavesNothingPending) {
    AcrossFixture a("drill_across_cancel", vl::sample::kSalesFamily);
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    r.data = {sum};
    a.f.define(r);
    a.f.grid.setDrillDownConstraint("(([STORE].[SALES_REGION] = 'East'))");
    ASSERT_TRUE(a.across->mnuDrillAcross_Click());
    EXPECT_EQ(a.f.grid.drillDownConstraint(), "");
    EXPECT_FALSE(a.across->pending());
    EXPECT_EQ(a.across->snapshot().columns, 0);
    // A later blank report gets no columns.
    a.f.meta.app.currentOperation = "Drill Across";
    // The operation name alone is not enough to trigger an insertion; without a pending drill the
    // call returns false.
    EXPECT_FALSE(a.across->InsertDrillAcrossCols());
}

// A column carried across keeps its constraint on a dimension the target family lacks;
// after the run the user is reminded of it.
TEST(DrillAcross, ConstraintsOnDimensionsTheTargetLacksAreRecalled) {
    AcrossFixture a("drill_across_hidden", vl::sample::kSalesFamily);
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef tv;
    tv.atoms = {"DOLLAR_SALES"};
    // The filter belongs to this column itself and so travels with it, although the inventory
    // family has no PROMOTION.
    tv.base["PROMOTION"] = "TV Promotions";
    DataColDef all;
    all.atoms = {"UNIT_SALES"};
    r.data = {tv, all};
    a.f.define(r);
    ASSERT_TRUE(a.f.runReport());
    EXPECT_TRUE(a.f.meta.ui.messages().empty()) << "PROMOTION is a dimension of the source";
    a.chooseFamily = vl::sample::kInventoryFamily;
    ASSERT_TRUE(a.across->mnuDrillAcross_Click());
    ASSERT_EQ(a.f.meta.model.familyName, vl::sample::kInventoryFamily);
    a.f.meta.ui.clearRecord();
    a.f.meta.app.currentOperation.clear();
    ASSERT_TRUE(a.f.runReport());
    // Column letters count from the first report column: the region is A, the filtered sales are
    // B. C has no filter and must cause no message.
    EXPECT_EQ(a.f.meta.ui.messages(),
              std::vector<QString>({"Don't forget that Column B is from the table SALES_FACT and "
                                    "contains the constraint 'TV Promotions' on a hidden "
                                    "dimension."}));
}
