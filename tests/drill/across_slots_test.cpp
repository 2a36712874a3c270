// The column insertion of a drill across between families whose shared dimensions stand
// in different slots, and with a dimension the target lacks.
#include <gtest/gtest.h>

#include "app/error_handler.h"
#include "drill/drill_across.h"
#include "layout/report_grid.h"
#include "tests/drill/recording_drill.h"
#include "ui/scripted_interaction.h"

namespace {

vl::FamilyDimension dim(const QString& name) {
    vl::FamilyDimension d;
    d.name = name;
    d.key = name + "_KEY";
    d.factKey = name + "_KEY";
    d.joinText = "[" + d.factKey + "]=[" + d.key + "]";
    return d;
}

QString cell(const QString& table, const QString& group) {
    return table + "!!!" + group + "***[" + table + "_KEY]=[" + table + "_KEY]\\\\\\";
}

}  // namespace

TEST(DrillAcrossSlots, GroupsFollowTheirTableToItsSlot) {
    vl::AppState app;
    vl::ScriptedInteraction ui;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ErrorHandler handler(app, settings, install, errors, ui);
    vl::layout::ReportGrid grid(handler);
    grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
    vl::FamilyModel family;
    family.dimensions = {dim("TIME"), dim("SHOP"), dim("PROMO")};

    // One row header and one data column with one companion (S = 2 + 15).
    grid.setColumnCount(2);
    grid.setAttributeCount(1);
    grid.setDimensionCount(3);
    const int c = 5, j = c + grid.stride();
    grid.SetColTable(4, "SHOP");
    grid.SetColField(4, "REGION");
    grid.SetStatus(4, "full");
    for (int k : {c, j}) {
        grid.SetColTable(k, "SALES");
        grid.SetColField(k, "AMOUNT");
        grid.SetStatus(k, "full");
        grid.setVersusGroupCell(k, 0, cell("TIME", "2023"));
        grid.setVersusGroupCell(k, 2, cell("PROMO", "TV"));
        for (int s = 0; s < 3; ++s)
            grid.setBaseGroupCell(k, s, cell(family.dimensions[s].name, "All"));
    }
    grid.setReportBaseGroup(0, {"2023", ""});
    grid.setReportBaseGroup(1, {"West ", "WESTSTORES"});
    grid.setReportBaseGroup(2, {"TV", ""});

    vltest::RecordingDrill drill;
    drill.legends = true;
    const QStringList& legends = drill.legendOrder;
    vl::drill::DrillAcross across({app, handler, ui, grid, family}, drill, drill);
    app.currentOperation = "Drill Across";
    across.takeSnapshot();
    ASSERT_TRUE(across.pending());

    // The blank report of the target family: SHOP first, TIME second, no PROMO.
    grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
    grid.resetCounts();
    family.dimensions = {dim("SHOP"), dim("TIME"), dim("STOCKROOM")};
    for (int s = 0; s < 3; ++s) grid.setReportBaseGroup(s, {"All", ""});
    ASSERT_TRUE(across.InsertDrillAcrossCols());

    EXPECT_EQ(across.slotMap(), std::vector<int>({1, 0, -1}));
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.attributeCount(), 1);
    EXPECT_EQ(grid.reportBaseGroup(0).compose(), "West\\\\\\WESTSTORES");
    EXPECT_EQ(grid.reportBaseGroup(1).group, "2023");
    EXPECT_EQ(grid.reportBaseGroup(2).group, "All");
    EXPECT_EQ(legends, QStringList({"1:TIME Groups (2023)", "0:SHOP Groups (West)"}));
    for (int k : {c, j}) {
        // The TIME versus group moved to TIME's slot; PROMO's stays where it was.
        EXPECT_EQ(grid.versusGroupCell(k, 0), "") << k;
        EXPECT_EQ(grid.versusGroupCell(k, 1), cell("TIME", "2023")) << k;
        EXPECT_EQ(grid.versusGroupCell(k, 2), cell("PROMO", "TV")) << k;
        // Base cells move with them, so each slot's versus and base cells name one table.
        EXPECT_EQ(grid.baseGroupCell(k, 0), cell("SHOP", "All")) << k;
        EXPECT_EQ(grid.baseGroupCell(k, 1), cell("TIME", "All")) << k;
        EXPECT_EQ(grid.baseGroupCell(k, 2), cell("PROMO", "All")) << k;
        EXPECT_EQ(grid.GetStatus(k), "empty") << k;
    }
    EXPECT_EQ(grid.GetStatus(4), "empty");
    EXPECT_EQ(grid.GetColTable(4), "SHOP");
    // Inserted once: a second blank report gets nothing.
    EXPECT_FALSE(across.InsertDrillAcrossCols());
}
