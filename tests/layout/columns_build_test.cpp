// Building columns by drag and drop on the sample's Retail Sales family: drops that insert,
// append and refuse, companions, formula renumbering, deletes, hides and group drops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/layout/columns_fixture.h"

namespace vl::layout {
namespace {

using ::testing::ElementsAre;

TEST(DragText, RoundTripAndRefusals) {
    const DragValues v{"Group", "", "", "", 0, "West Region", 2, true};
    EXPECT_EQ(DragValues::fromMimeText(v.toMimeText()), v);
    EXPECT_EQ(v.toMimeText(), "VELMORA-DRAG\tGroup\t\t\t\t0\tWest Region\t2\t1");
    EXPECT_FALSE(DragValues::fromMimeText("Dollar_Sales"));
    EXPECT_FALSE(DragValues::fromMimeText("VELMORA-DRAG\tField\tA\tB\tSum\t1\t\t-1"));
    EXPECT_FALSE(DragValues::fromMimeText("VELMORA-DRAG\tField\tA\tB\tSum\tx\t\t-1\t0"));
}

TEST(FormulaLetters, RenumberingAndReferences) {
    struct Case {
        const char* formula;
        int p;
        const char* inserted;
        const char* deleted;
    } cases[] = {
        {"A+C", 5, "A+D", "A+B"},              // B is grid column 5
        {"A+C", 4, "B+D", "A+B"},              // inserting before A moves both
        {"A+C", 7, "A+C", "A+C"},              // right of every reference
        {"(B-A)/C", 6, "(B-A)/D", "(B-A)/C"},  // C itself stays
        {"Y+Z", 5, "Z+AA", "X+Y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renumberFormulaForInsert(c.formula, c.p), c.inserted) << c.formula << " " << c.p;
        EXPECT_EQ(renumberFormulaForDelete(c.formula, c.p), c.deleted) << c.formula << " " << c.p;
    }
    EXPECT_EQ(letterNaming("A+C", 6), QChar('C'));
    EXPECT_FALSE(letterNaming("A+C", 5));
    EXPECT_EQ(columnLetter(4), "A");
    EXPECT_EQ(columnLetter(30), "AA");
}

TEST_F(ColumnsTest, FirstDropsOfABlankReport) {
    // An attribute on a blank report becomes the first row header.
    EXPECT_EQ(append(attribute("PRODUCT", "BRAND")), 4);
    EXPECT_EQ(rg.columnCount(), 1);
    EXPECT_EQ(rg.attributeCount(), 1);
    const QStringList rows = {"PRODUCT", "BRAND", "10", "", "", "", "False", "False", "None"};
    for (int r = row::kTableName; r <= row::kSortPriority; ++r)
        EXPECT_EQ(rg.cellText(4, r), rows[r - row::kTableName]) << r;
    EXPECT_EQ(rg.GetFormatSpec(4), "0");
    EXPECT_EQ(rg.GetStatus(4), "empty");
    EXPECT_EQ(rg.GetAtomCount(4), "1");
    EXPECT_EQ(rg.cellText(4, row::kHeading), "BRAND");
    EXPECT_EQ(m().alignment(4, row::kHeading), grid::HAlign::Left);
    EXPECT_TRUE(app.reportChanged);
    EXPECT_THAT(states, ElementsAre("SOME COLUMNS REPORT"));

    // A fact field right of the last column is appended as a Sum with its companion.
    EXPECT_EQ(append(fact("Dollar_Sales")), 5);
    ASSERT_EQ(rg.columnCount(), 2);
    const int s = rg.stride();  // 17
    EXPECT_EQ(rg.GetAggregationType(5), "Sum");
    EXPECT_EQ(rg.GetColDataType(5), 6);
    EXPECT_EQ(rg.GetFormatSpec(5), "$#,##0.00");
    EXPECT_EQ(rg.GetColField(5 + s), "Dollar_Sales");
    EXPECT_EQ(rg.GetColTable(5 + s), "SALES_FACT");
    EXPECT_EQ(rg.GetStatus(5 + s), "empty");
    for (int d = 0; d < 5; ++d) {
        const QString expected = cellFor(d, family.dimensions[size_t(d)].defaultGroup);
        EXPECT_EQ(baseCell(5, d), expected);
        EXPECT_EQ(baseCell(5 + s, d), expected);
    }
    EXPECT_EQ(baseCell(5, 0), "PERIOD!!!All Periods***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\");
    EXPECT_EQ(rg.cellText(5, row::kHeading), "Sum of\rDollar_Sales");
    EXPECT_EQ(m().rowHeight(row::kHeading), 190 * 2 + 50);
}

TEST_F(ColumnsTest, DropsInsideColumnsInsertBeforeThemAndKeepCompanionsInStep) {
    append(attribute("PRODUCT", "BRAND"));
    append(attribute("STORE", "SALES_REGION"));
    append(fact("Dollar_Sales"));  // grid 6
    append(fact("Unit_Sales"));    // grid 7
    ASSERT_EQ(rg.columnCount(), 4);

    // A fact field dropped inside data column 7 goes before it.
    EXPECT_EQ(drop(fact("Dollar_Cost"), inside(7)), 7);
    EXPECT_EQ(rg.GetColField(6), "Dollar_Sales");
    EXPECT_EQ(rg.GetColField(7), "Dollar_Cost");
    EXPECT_EQ(rg.GetColField(8), "Unit_Sales");
    // Every panel stays N + 15 wide: each companion sits at its column + S.
    const int s = rg.stride();
    EXPECT_EQ(s, 20);
    for (int c = 6; c <= 8; ++c) EXPECT_EQ(rg.GetColField(c + s), rg.GetColField(c)) << c;

    // An attribute dropped onto a data column becomes the third row header (grid 6).
    EXPECT_EQ(drop(attribute("PERIOD", "PERIOD_DATE"), inside(8)), 6);
    EXPECT_EQ(rg.attributeCount(), 3);
    EXPECT_EQ(rg.GetColField(6), "PERIOD_DATE");
    EXPECT_EQ(rg.GetColDataType(6), 8);  // the family's date field
    EXPECT_EQ(rg.GetFormatSpec(6), "mmm d, yyyy");
    EXPECT_EQ(rg.GetColField(7), "Dollar_Sales");
    const int s2 = rg.stride();
    for (int c = 7; c <= 9; ++c) EXPECT_EQ(rg.GetColField(c + s2), rg.GetColField(c)) << c;

    // An attribute dropped inside a row header goes before it.
    EXPECT_EQ(drop(attribute("CUSTOMER", "SEGMENT"), inside(5)), 5);
    EXPECT_EQ(rg.GetColField(5), "SEGMENT");
    EXPECT_EQ(rg.GetColField(6), "SALES_REGION");
    EXPECT_EQ(rg.attributeCount(), 4);
}

TEST_F(ColumnsTest, DropsThatFindNoPlaceChangeNothing) {
    append(attribute("PRODUCT", "BRAND"));
    append(fact("Dollar_Sales"));
    // Results on the grid, and a clean report.
    m().setText(4, 73, "Acme");
    m().setNumber(5, 73, 12.5);
    app.reportChanged = false;
    states.clear();
    const QString before = snapshot();
    struct Case {
        const char* what;
        DragValues drop;
        int x;
    } cases[] = {
        {"fact on a row header", fact("Unit_Sales"), inside(4)},
        {"fact on the header column", fact("Unit_Sales"), rg.model().colWidth(0) / 2},
        {"fact on a column border", fact("Unit_Sales"), leftEdge(5)},
        {"a study", {"Study", "", "", "", 0, "WESTSTORES", 2, false}, inside(5)},
        {"an unknown kind", {"Table", "SALES_FACT", "", "", 0, "", -1, false}, inside(5)},
        {"a group outside the columns", group("2023", 0), rightOfEnd()},
        {"a group on the header column", group("2023", 0), 10},
        {"a group on a row header", group("2023", 0), inside(4)},
        {"a base group on a row header", group("West Region", 2, true), inside(4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drop(c.drop, c.x), 0) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_FALSE(app.reportChanged) << c.what;
        EXPECT_TRUE(states.isEmpty()) << c.what;
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ColumnsTest, CalculatedFieldGetsOneCompanionPerAtom) {
    append(attribute("PRODUCT", "BRAND"));
    EXPECT_EQ(append(fact("Margin*")), 5);
    const int s = rg.stride();
    EXPECT_EQ(rg.GetAggregationType(5), "Calculation");
    EXPECT_EQ(rg.GetColField(5), "Margin");
    EXPECT_EQ(rg.GetAtomCount(5), "3,(A-B)/C");
    EXPECT_EQ(rg.GetFormatSpec(5), "0.00%");
    const QStringList atoms = {"DOLLAR_SALES", "DOLLAR_COST", "DOLLAR_SALES"};
    for (int b = 1; b <= 3; ++b) {
        EXPECT_EQ(rg.GetColField(5 + b * s), atoms[b - 1]);
        EXPECT_EQ(rg.GetColTable(5 + b * s), "SALES_FACT");
        EXPECT_EQ(baseCell(5 + b * s, 2), cellFor(2, "All Stores"));
    }
    EXPECT_TRUE(rg.GetColField(5 + 4 * s).isEmpty());

    // Rebuilding the companions from the visible columns gives the same atoms.
    for (int b = 1; b <= 3; ++b) rg.SetColField(5 + b * s, QString());
    builder.DistributeColumnNames();
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(rg.GetColField(5 + b * s), atoms[b - 1]);

    // A calculation the family does not know is reported by name.
    rg.SetColField(5, "Shrinkage");
    builder.DistributeColumnNames();
    EXPECT_THAT(ui.messages(),
                ElementsAre("Error in reading report.  Could not find definition for calculation "
                            "= Shrinkage."));
}

TEST_F(ColumnsTest, InsertRenumbersColumnFormulasAndDeleteRefusesWhatAFormulaNames) {
    append(attribute("PRODUCT", "BRAND"));  // A (grid 4)
    append(fact("Dollar_Sales"));           // B
    append(fact("Unit_Sales"));             // C
    append(fact("Dollar_Cost"));            // D
    append(fact("Discount_Amount"));        // E
    nextFormula = "A+C";
    EXPECT_EQ(append(fact("Report Columns*")), 9);  // F holds A+C
    EXPECT_EQ(rg.GetAggregationType(9), "Column Calculation");
    EXPECT_EQ(rg.cellText(9, row::kHeading), "Column\rCalculation of\rA+C");
    EXPECT_TRUE(rg.GetColField(9 + rg.stride()).isEmpty());  // no atoms

    // Inserting before B (grid 5) moves C to D.
    EXPECT_EQ(drop(fact("Unit_Sales"), inside(5)), 5);
    EXPECT_EQ(rg.GetColField(10), "A+D");

    // D (grid 7) is named by the formula in G: refused, nothing changes.
    const QString before = snapshot();
    EXPECT_FALSE(builder.DeleteCol(7));
    EXPECT_THAT(ui.messages(),
                ElementsAre("You are trying to delete column D which is pointed to by a formula "
                            "in column G. Operation cancelled."));
    EXPECT_EQ(snapshot(), before);

    // Deleting C (grid 6), which no formula names, renumbers the formula back.
    EXPECT_TRUE(builder.DeleteCol(6));
    EXPECT_EQ(rg.columnCount(), 6);
    EXPECT_EQ(rg.GetColField(9), "A+C");
    EXPECT_EQ(rg.GetColField(6), "Unit_Sales");
    const int s = rg.stride();
    for (int c = 5; c <= 8; ++c) EXPECT_EQ(rg.GetColField(c + s), rg.GetColField(c)) << c;
}

TEST_F(ColumnsTest, DeleteCommandClearsResultsAndEndsInOpenReport) {
    append(attribute("PRODUCT", "BRAND"));
    append(fact("Dollar_Sales"));
    append(fact("Unit_Sales"));
    for (int r = 73; r <= 75; ++r) {
        m().setText(4, r, QString("Brand %1").arg(r));
        m().setNumber(5, r, r);
        m().setNumber(6, r, r == 74 ? 0 : r);
    }
    m().setText(6, 74, QString());  // row 74 has only Dollar_Sales

    // No report column selected.
    m().setActiveCell(2, 72);
    builder.mnuDelete_Click();
    EXPECT_THAT(ui.messages(), ElementsAre("Please select a Report column header first"));

    // Deleting Dollar_Sales leaves row 74 blank: it goes.
    m().setSelection(grid::Block::columns(5, 5));
    builder.mnuDelete_Click();
    EXPECT_EQ(rg.columnCount(), 2);
    EXPECT_EQ(rg.GetColField(5), "Unit_Sales");
    EXPECT_EQ(m().text(4, 74), "Brand 75");
    EXPECT_EQ(m().lastUsedRow(), 74);
    EXPECT_TRUE(app.reportChanged);
    EXPECT_THAT(builderStatuses, ElementsAre("Report Changed |Please re-run Report"));

    // Deleting the only row header clears every result first.
    m().setSelection(grid::Block::columns(4, 4));
    builder.mnuDelete_Click();
    EXPECT_EQ(rg.attributeCount(), 0);
    EXPECT_EQ(rg.GetColField(4), "Unit_Sales");
    EXPECT_TRUE(m().text(4, 73).isEmpty());
    EXPECT_TRUE(m().text(4, 74).isEmpty());

    // Deleting the last column: back to "OPEN REPORT".
    states.clear();
    m().setSelection(grid::Block::columns(4, 4));
    builder.mnuDelete_Click();
    EXPECT_EQ(rg.columnCount(), 0);
    EXPECT_THAT(states, ElementsAre("OPEN REPORT"));
    EXPECT_EQ(m().lastUsedCol(), 2);  // only the labels and report-level values are left

    // A drop on a report that still shows results asks for a new run.
    builderStatuses.clear();
    app.resultsPresent = true;
    append(attribute("PRODUCT", "BRAND"));
    EXPECT_THAT(builderStatuses, ElementsAre("|Please re-run Report"));
}

TEST_F(ColumnsTest, HideTogglesAndMarksTheHeading) {
    append(attribute("PRODUCT", "BRAND"));
    append(fact("Dollar_Sales"));
    m().setActiveCell(3, 72);
    builder.mnuHideColumn_Click();
    EXPECT_THAT(ui.messages(), ElementsAre("Please select a spreadsheet column header first"));

    m().setSelection(grid::Block::columns(4, 5));
    builder.mnuHideColumn_Click();
    EXPECT_EQ(rg.GetHideFlag(4), "True");
    EXPECT_EQ(rg.cellText(4, row::kHeading), "BRAND\r (Hidden)");
    EXPECT_EQ(rg.cellText(5, row::kHeading), "Sum of\rDollar_Sales\r(Hidden)");
    builder.mnuHideColumn_Click();
    EXPECT_EQ(rg.GetHideFlag(5), "False");
    EXPECT_EQ(rg.cellText(5, row::kHeading), "Sum of\rDollar_Sales");
    EXPECT_EQ(checks, (std::vector<bool>{true, true, false, false}));
}

TEST_F(ColumnsTest, GroupDropsSetComparisonOrWithShiftBaseGroups) {
    append(attribute("PRODUCT", "BRAND"));
    append(fact("Dollar_Sales"));  // grid 5
    append(fact("Unit_Sales"));    // grid 6
    const int s = rg.stride();

    // Without Shift: the comparison (versus) group of the period dimension.
    EXPECT_EQ(drop(group("2023", 0), inside(5)), 5);
    const QString versus = "PERIOD!!!2023***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\";
    EXPECT_EQ(rg.versusGroupCell(5, 0), versus);
    EXPECT_EQ(rg.versusGroupCell(5 + s, 0), versus);
    EXPECT_EQ(baseCell(5, 0), cellFor(0, "All Periods"));
    EXPECT_EQ(rg.cellText(5, row::kHeading), "Sum of\rDollar_Sales\rfor 2023");
    EXPECT_EQ(rg.cellText(6, row::kHeading), "Sum of\rUnit_Sales\rfor All Periods");

    // Dropping the report's base group as comparison removes it again.
    drop(group("All Periods", 0), inside(5));
    EXPECT_TRUE(rg.versusGroupCell(5, 0).isEmpty());
    EXPECT_TRUE(rg.versusGroupCell(5 + s, 0).isEmpty());

    // Shift held as the drag began: the base group, of the column and its atoms only.
    drop(group("West Region", 2, /*shift=*/true), inside(6));
    EXPECT_EQ(baseCell(6, 2), cellFor(2, "West Region"));
    EXPECT_EQ(baseCell(6 + s, 2), cellFor(2, "West Region"));
    EXPECT_EQ(baseCell(5, 2), cellFor(2, "All Stores"));
    EXPECT_TRUE(rg.versusGroupCell(6, 2).isEmpty());
    // The flag the grid's mouse press leaves works the same way and is cleared by the drop.
    rg.onMouseDown(1, 1, 0, 0);
    drop(group("East Region", 2), inside(5));
    EXPECT_EQ(baseCell(5, 2), cellFor(2, "East Region"));
    EXPECT_FALSE(rg.shiftAtDragStart());
    drop(group("Superstores", 2), inside(5));
    EXPECT_EQ(rg.versusGroupCell(5, 2), "STORE!!!Superstores***[STORE_KEY]=[STORE_KEY]\\\\\\");
    EXPECT_TRUE(ui.messages().empty());
}

// The formula entry of a dropped column calculation removes the column when cancelled:
// the report is as before, with no cell of the removed column left behind.
TEST_F(ColumnsTest, CancelledColumnCalculationLeavesNothingBehind) {
    append(attribute("PRODUCT", "BRAND"));  // A (grid 4)
    append(fact("Dollar_Sales"));           // B (grid 5)
    const QString atEnd = snapshot();
    cancelFormula = true;
    append(fact("Report Columns*"));
    EXPECT_EQ(snapshot(), atEnd);
    EXPECT_EQ(rg.lastReportCol(), 5);

    // The same before B: B moves back to grid 5 with its own data type.
    drop(fact("Report Columns*"), inside(5));
    EXPECT_EQ(snapshot(), atEnd);
    EXPECT_EQ(rg.GetColField(5), "Dollar_Sales");
}

TEST_F(ColumnsTest, GroupDropRefusalsAndHeadingQuestions) {
    append(fact("Dollar_Sales"));  // grid 4
    nextFormula = "A*2";
    append(fact("Report Columns*"));  // grid 5
    const QString before = snapshot();
    app.reportChanged = false;
    EXPECT_EQ(drop(group("2023", 0), inside(5)), 0);
    EXPECT_THAT(ui.messages(),
                ElementsAre("You cannot drag a comparison group to a column computation."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(app.reportChanged);

    // A comparison group on a column with a user heading asks whether to drop it.
    ui.clearRecord();
    rg.SetColumnHead(4, "Sales\nThis Year");
    ui.answer(Answer::Yes);
    drop(group("2023", 0), inside(4));
    EXPECT_THAT(ui.messages(),
                ElementsAre("This column (A) has a user defined heading which will not change to "
                            "reflect the edit you just made. Do you want the correct system "
                            "supplied heading instead?"));
    EXPECT_TRUE(rg.ColumnHead(4).isEmpty());

    // A base group on the first data column asks about all user headings; No keeps them.
    ui.clearRecord();
    rg.SetColumnHead(5, "Double");
    rg.setDrillDownConstraint("[PRODUCT].[BRAND]='Acme'");
    ui.answer(Answer::OK);
    ui.answer(Answer::No);
    drop(group("2022", 0, true), inside(4));
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0],
              "Since you are changing a group definition for this report, the row constraints "
              "from the previous report are being removed.");
    EXPECT_EQ(ui.messages()[1],
              "You have changed one of the base groups for this report and at least one of the "
              "column headings is user defined.  Do you want to change all of these headings to "
              "the correct system supplied headings?");
    EXPECT_EQ(rg.ColumnHead(5), "Double");
    EXPECT_TRUE(rg.drillDownConstraint().isEmpty());
    EXPECT_EQ(baseCell(4, 0), cellFor(0, "2022"));
}

TEST_F(ColumnsTest, DimensionConflictReportsOnlyTheFirst) {
    append(attribute("PERIOD", "YEAR"));         // A
    append(attribute("STORE", "SALES_REGION"));  // B
    append(fact("Dollar_Sales"));                // C
    append(fact("Unit_Sales"));                  // D
    ui.clearRecord();
    drop(group("West Region", 2), inside(7));  // D compared on STORE: conflict with B
    EXPECT_THAT(ui.messages(),
                ElementsAre("Warning. You have used the STORE dimension in column B and in the "
                            "comparison group in column D. Although your report will be correct, "
                            "it may have many blank cells.  Consider removing column B."));
    ui.clearRecord();
    drop(group("2023", 0), inside(6));  // C compared on PERIOD: A conflicts first
    EXPECT_THAT(ui.messages(),
                ElementsAre("Warning. You have used the PERIOD dimension in column A and in the "
                            "comparison group in column C. Although your report will be correct, "
                            "it may have many blank cells.  Consider removing column A."));
}

TEST_F(ColumnsTest, ConflictOnTheTimeDimensionChangesTheRunsAggregates) {
    append(attribute("PERIOD", "YEAR"));
    append(fact("Dollar_Sales"));
    drop(group("2023", 0), inside(5));
    ui.clearRecord();
    EXPECT_TRUE(builder.CheckDimensionConflict(kCallerCreateReport));
    EXPECT_THAT(ui.messages(),
                ElementsAre("Warning. You have used the PERIOD dimension in column A and in the "
                            "comparison group in column B. AvgPeriodSum and AvgPeriodCount are "
                            "being interpreted as Sum and Count, respectively."));
    // Not the time dimension: no message, no flag.
    rg.setVersusGroupCell(5, 0, QString());
    rg.setVersusGroupCell(5 + rg.stride(), 0, QString());
    rg.SetColTable(4, "STORE");
    drop(group("West Region", 2), inside(5));
    ui.clearRecord();
    EXPECT_FALSE(builder.CheckDimensionConflict(kCallerCreateReport));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ColumnsTest, ExpandSwitchesBetweenHalfAndFull) {
    app.reportExpanded = false;
    builder.ExpandReport();
    app.reportExpanded = true;
    builder.ExpandReport();
    EXPECT_THAT(modes, ElementsAre("Full", "Half"));
}

}  // namespace
}  // namespace vl::layout
