// Column selection, row and column clearing, widths, scrolling and grid events.
#include <functional>

#include "tests/layout/layout_fixture.h"

namespace vl::layout {
namespace {

using grid::Block;

// A block is accepted only when its first column is a report column; its end is then cut back to
// the last one. With report columns 4..8, block 6..12 becomes 6..8, while 2..6 is refused although
// it overlaps the report.
TEST_F(LayoutTest, ColumnSelectClampsToTheReportColumns) {
    rg.setColumnCount(5);  // report columns 4..8
    rg.setAttributeCount(2);
    struct Case {
        int col1, col2;  // selected block; col2 == 0: no block, col1 is the active column
        bool ok;
        int first, last;
    };
    const Case cases[] = {
        {4, 8, true, 4, 8},  {5, 6, true, 5, 6},  {6, 12, true, 6, 8},  {8, 30, true, 8, 8},
        {2, 6, false, 0, 0}, {3, 3, false, 0, 0}, {9, 10, false, 0, 0}, {1, 500, false, 0, 0},
        {7, 0, true, 7, 7},  {3, 0, false, 0, 0}, {9, 0, false, 0, 0},  {4, 0, true, 4, 4},
    };
    for (const Case& k : cases) {
        // Drops the block of the previous case, so that the cases with col2 == 0 really fall back
        // to the active column.
        m().clearSelection();
        m().setActiveCell(k.col1, 80);
        if (k.col2 != 0) m().setSelection(Block::columns(k.col1, k.col2));
        // Taken before the call because a refused selection must leave the earlier range as it
        // was, not reset it to 0.
        const int firstBefore = rg.firstSelectedCol();
        const int lastBefore = rg.lastSelectedCol();
        ASSERT_EQ(rg.ColumnSelect(), k.ok) << k.col1 << ".." << k.col2;
        if (k.ok) {
            EXPECT_EQ(rg.firstSelectedCol(), k.first) << k.col1 << ".." << k.col2;
            EXPECT_EQ(rg.lastSelectedCol(), k.last) << k.col1 << ".." << k.col2;
        } else {
            EXPECT_EQ(rg.firstSelectedCol(), firstBefore);
            EXPECT_EQ(rg.lastSelectedCol(), lastBefore);
        }
    }
    // A refusal is reported by the return value alone; no message box appears.
    EXPECT_TRUE(ui.shown().empty());
}

// The cached column range follows the column and attribute counts only at the next successful
// ColumnSelect, not when the counts are set.
TEST_F(LayoutTest, ColumnSelectRefreshesTheRangeOnlyWhenItSucceeds) {
    rg.setColumnCount(3);
    rg.setAttributeCount(1);
    m().setActiveCell(5, 72);
    ASSERT_TRUE(rg.ColumnSelect());
    // First report column, first data column, last report column: with 3 columns and 1 row header
    // that is 4, 4 + 1 = 5 and 4 + 3 - 1 = 6.
    EXPECT_EQ(rg.columnRange(), (ColumnRange{4, 5, 6}));

    rg.setColumnCount(6);
    rg.setAttributeCount(2);
    m().setActiveCell(2, 72);
    ASSERT_FALSE(rg.ColumnSelect());
    // The counts are now 6 and 2, but column 2 was refused, so the range still describes the old
    // layout. Selecting column 9 below brings it to 4, 6, 9.
    EXPECT_EQ(rg.columnRange(), (ColumnRange{4, 5, 6}));
    m().setActiveCell(9, 72);
    ASSERT_TRUE(rg.ColumnSelect());
    EXPECT_EQ(rg.columnRange(), (ColumnRange{4, 6, 9}));

    // With no report columns even column 4, normally the first one, can't be selected.
    rg.setColumnCount(0);
    rg.setAttributeCount(0);
    m().setActiveCell(4, 72);
    EXPECT_FALSE(rg.ColumnSelect());
}

TEST_F(LayoutTest, ClearDataColClearsTheColumnAndEveryCompanionOnly) {
    // N = 3: S = 18; companions of column 5 at 23, 41 (59 lies past the last used column).
    fillResults(3, 1, 50, 80);
    // Marks the column, both companions and the neighbours on either side of each, so that a
    // stride wrong by one would show up as a changed neighbour.
    for (int c : {4, 5, 6, 22, 23, 24, 40, 41, 42}) {
        rg.SetStatus(c, "full");
        rg.SetColField(c, QStringLiteral("F%1").arg(c));
    }
    rg.SetStatus(23, "");  // an empty Status stays empty
    // Formats a display format and an exception left on the result cells.
    m().setCellFormat(Block::range(5, 73, 5, 80), grid::CellFormat::number(0, true, true));
    m().setAlignment(Block::range(41, 73, 41, 80), grid::HAlign::Left);
    m().setTextColor(Block::range(23, 75, 23, 75), 0xFF0000);
    // A formula is cell content apart from the text, so clearing has to remove it too; it is
    // checked separately below.
    m().setFormula(Block::cell(41, 76), "1+1");

    rg.ClearDataCol(5);

    for (int c : {5, 23, 41}) {
        for (int r = 73; r <= 80; ++r) {
            EXPECT_EQ(m().text(c, r), "") << c << "," << r;
            // Clearing also puts back the default look of a result cell, so that formats left by
            // an earlier run don't carry over to the next one.
            EXPECT_EQ(m().cellFormat(c, r), resultCellFormat()) << c << "," << r;
            EXPECT_EQ(m().alignment(c, r), grid::HAlign::Right);
            EXPECT_EQ(m().textColor(c, r), 0u);
        }
        EXPECT_EQ(rg.GetColField(c), QStringLiteral("F%1").arg(c));  // definition kept
    }
    EXPECT_EQ(m().formula(41, 76), "");
    EXPECT_EQ(rg.GetStatus(5), "empty");
    EXPECT_EQ(rg.GetStatus(23), "");
    EXPECT_EQ(rg.GetStatus(41), "empty");
    // Every other column keeps its results and Status.
    for (int c = 1; c <= 50; ++c) {
        if (c == 5 || c == 23 || c == 41) continue;
        for (int r = 73; r <= 80; ++r)
            ASSERT_EQ(m().text(c, r), QStringLiteral("%1:%2").arg(c).arg(r)) << c << "," << r;
    }
    for (int c : {4, 6, 22, 24, 40, 42}) EXPECT_EQ(rg.GetStatus(c), "full") << c;
    // The suspend and resume calls inside ClearDataCol must balance, or the grid would stop
    // repainting.
    EXPECT_FALSE(m().repaintSuspended());
}

// Without result rows there is nothing to clear, and Status stays "full" in both the column and
// its companion (5 + 17 = 22).
TEST_F(LayoutTest, ClearDataColWithoutResultsChangesNothing) {
    rg.setColumnCount(2);
    rg.SetStatus(5, "full");
    rg.SetStatus(22, "full");
    rg.ClearDataCol(5);
    EXPECT_EQ(rg.GetStatus(5), "full");
    EXPECT_EQ(rg.GetStatus(22), "full");
}

// Unlike ClearDataCol, this clears the definition in the setup rows as well, and it doesn't follow
// the stride to the companions.
TEST_F(LayoutTest, ClearEntireColEmptiesOneColumnWhole) {
    fillResults(3, 1, 30, 78);
    for (int r = 11; r <= 72; ++r) m().setText(5, r, QStringLiteral("s%1").arg(r));
    m().setText(23, 12, "companion");
    m().setCellFormat(Block::range(5, 73, 5, 78), grid::CellFormat::integer());

    rg.ClearEntireCol(5);

    for (int r = 1; r <= 78; ++r) ASSERT_EQ(m().text(5, r), "") << r;
    // Rows 1..72 go back to the setup format and rows from 73 on to the result format, so the two
    // areas need separate checks.
    for (int r = 1; r <= 72; ++r) {
        ASSERT_EQ(m().cellFormat(5, r), setupCellFormat()) << r;
    }
    for (int r = 73; r <= 78; ++r) EXPECT_EQ(m().cellFormat(5, r), resultCellFormat());
    // Column 23 is 5 + 18, the first companion of column 5; both its definition and its results
    // survive.
    EXPECT_EQ(m().text(23, 12), "companion");
    EXPECT_EQ(m().text(23, 73), "23:73");
    EXPECT_EQ(m().text(4, 73), "4:73");
    EXPECT_EQ(m().text(6, 78), "6:78");
    EXPECT_EQ(m().text(1, 11), "Table Name:");
}

TEST_F(LayoutTest, DeleteAllRowsRemovesResultsAndMarksEveryColumnEmpty) {
    fillResults(2, 1, 45, 300);
    // Columns 6, 23 and 40 lie outside the report columns 4..5 and their companions, yet they are
    // reset too: the sweep isn't limited to the current report.
    for (int c : {4, 5, 6, 22, 23, 40}) rg.SetStatus(c, "full");
    rg.SetStatus(24, "");
    m().setFormula(Block::cell(5, 90), "2*3");

    rg.DeleteAllRows();

    // Row 70 holds the last setup label in column 1, and rows 71 and 72 are blank here, so it
    // becomes the last used row once the results are gone.
    EXPECT_EQ(m().lastUsedRow(), 70);
    for (int c : {4, 5, 6, 22, 23, 40}) EXPECT_EQ(rg.GetStatus(c), "empty") << c;
    // Only a Status that had a value turns into "empty"; a blank one stays blank.
    EXPECT_EQ(rg.GetStatus(24), "");
    EXPECT_EQ(rg.GetStatus(3), "");  // column 3 is not a report column
    EXPECT_EQ(state.lastActions[0], "Delete All Rows");
    EXPECT_FALSE(m().repaintSuspended());
    // Automatic recalculation must be on when the call returns, or later formulas would keep stale
    // values.
    EXPECT_TRUE(m().autoRecalc());
    EXPECT_EQ(m().formulaCount(), 0);
}

// Rows 72 and 12 lie above the results, 77 lies past the last used row and 0 is no row at all;
// each call is ignored without a message.
TEST_F(LayoutTest, DeleteRowOnlyDeletesResultRows) {
    fillResults(2, 1, 6, 76);
    rg.DeleteRow(72);
    rg.DeleteRow(12);
    rg.DeleteRow(77);
    rg.DeleteRow(0);
    EXPECT_EQ(m().lastUsedRow(), 76);
    EXPECT_EQ(m().text(1, 12), "Field Name:");
    rg.DeleteRow(74);
    EXPECT_EQ(m().text(4, 73), "4:73");
    // Each text carries its original row number, so "4:75" in row 74 shows that the rows below
    // moved up by one.
    EXPECT_EQ(m().text(4, 74), "4:75");
    EXPECT_EQ(m().text(4, 75), "4:76");
    EXPECT_EQ(m().lastUsedRow(), 75);
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(LayoutTest, RemoveBlankRowsKeepsRowsWithAnyDataText) {
    // Report columns 4..7: row header 4, data columns 5..7; column 8 lies outside the report.
    rg.setColumnCount(4);
    rg.setAttributeCount(1);
    const char* headers[] = {"East", "North", "South", "West", "Zone 9", "Zone 10"};
    // Row headers don't count as data, so North (row 74) and Zone 9 (row 77) are removed although
    // their headers are filled.
    for (int i = 0; i < 6; ++i) m().setText(4, 73 + i, headers[i]);
    m().setNumber(5, 73, 12.5);
    m().setText(7, 75, "n/a");
    m().setNumber(6, 76, 0);    // a zero shows "0.00": kept
    m().setText(8, 77, "out");  // outside the data columns: row 77 is blank
    m().setText(6, 78, "x");

    rg.RemoveBlankRows();

    EXPECT_EQ(m().text(4, 73), "East");
    EXPECT_EQ(m().text(4, 74), "South");
    EXPECT_EQ(m().text(4, 75), "West");
    EXPECT_EQ(m().text(4, 76), "Zone 10");
    // The zero entered in row 76 is now in row 75, because one blank row above it was removed.
    EXPECT_EQ(m().text(6, 75), "0.00");
    EXPECT_EQ(m().lastUsedRow(), 76);
    EXPECT_EQ(m().text(1, 70), "Base Group19:");
}

// Both report columns are row headers, so there is no data column that could keep a row.
TEST_F(LayoutTest, RemoveBlankRowsWithOnlyRowHeadersDeletesEveryResultRow) {
    rg.setColumnCount(2);
    rg.setAttributeCount(2);
    for (int r = 73; r <= 90; ++r) {
        m().setText(4, r, "h");
        m().setText(5, r, "k");
    }
    rg.RemoveBlankRows();
    EXPECT_EQ(m().lastUsedRow(), 70);
}

// The result is the largest number of lines in one report heading: column 5 has five. The seven
// lines in column 8 don't count, since the report ends at column 7.
TEST_F(LayoutTest, CountRowZeroPrintLinesTakesTheTallestReportHeading) {
    EXPECT_EQ(rg.CountRowZeroPrintLines(), 0);  // no report columns
    rg.setColumnCount(4);
    m().setText(4, 72, "Sum of\rSales");
    m().setText(5, 72, "Rank of\rSum of\rSales\rfor 1997\rvs. 1996");
    m().setText(6, 72, "Avg of\r\nCost\nfor West");
    // Column 7 has no heading (one line); column 8 lies outside the report.
    m().setText(8, 72, "1\r2\r3\r4\r5\r6\r7");
    EXPECT_EQ(rg.CountRowZeroPrintLines(), 5);
    // Only column 4 is left in the report, and its heading has two lines.
    rg.setColumnCount(1);
    EXPECT_EQ(rg.CountRowZeroPrintLines(), 2);
}

TEST_F(LayoutTest, SetColWidthOnlyGrowsWithoutReset) {
    // 100 twips per character.
    rg.setColumnCount(1);
    m().setText(4, 72, "Sum of\rSales");  // widest line 6 chars: 600
    m().setText(4, 73, "abcdefgh");       // 800 + 200 = 1000
    m().setText(4, 80, "abcdefghijklm");  // 1300 + 200 = 1500
    m().setColWidth(4, 5000);

    // Without reset the fitted width of 1500 is only a lower limit, so the wider 5000 stays.
    rg.SetColWidth(4, false);
    EXPECT_EQ(m().colWidth(4), 5000);

    m().setColWidth(4, 900);
    rg.SetColWidth(4, false);
    EXPECT_EQ(m().colWidth(4), 1500);

    m().setColWidth(4, 5000);
    // With reset the fitted width is applied even when it narrows the column.
    rg.SetColWidth(4, true);
    EXPECT_EQ(m().colWidth(4), 1500);

    m().clearBlock(Block::range(4, 73, 4, 80));
    m().setText(4, 81, "x");  // keeps a result row: 100 + 200 = 300
    rg.SetColWidth(4, true);
    EXPECT_EQ(m().colWidth(4), 800);  // heading 600 + 200
    EXPECT_FALSE(m().repaintSuspended());

    // Growing also fits the heading's widest line, so no heading shows cut off.
    m().setColWidth(4, 400);
    m().setText(4, 72, "Sum of\rDollar_Sales");  // 12 chars: 1200 + 200
    rg.SetColWidth(4, false);
    EXPECT_EQ(m().colWidth(4), 1400);
}

// Fits a column to a single cell: ten characters at 100 twips plus 60 give 1060.
TEST_F(LayoutTest, SetColWidthFromCellAddsSixtyAndNeverNarrows) {
    m().setText(9, 100, "abcdefghij");  // 1000 + 60
    m().setColWidth(9, 700);
    rg.SetColWidthFromCell(9, 100, true);
    EXPECT_EQ(m().colWidth(9), 1060);
    m().setColWidth(9, 3000);
    rg.SetColWidthFromCell(9, 100, false);
    EXPECT_EQ(m().colWidth(9), 3000);
    // Starts below the margin of 60, so treating the empty cell as text of width 0 would visibly
    // widen the column.
    m().setColWidth(9, 10);
    rg.SetColWidthFromCell(9, 101, true);  // empty cell: unchanged
    EXPECT_EQ(m().colWidth(9), 10);
    EXPECT_FALSE(m().repaintSuspended());
}

TEST_F(LayoutTest, WidthOperationsLeaveACallersSuspendInPlace) {
    m().setText(9, 100, "abc");
    m().suspendRepaint();
    rg.SetColWidthFromCell(9, 100, true);
    rg.SetColWidth(9, true);
    rg.ClearDataCol(9);
    // Each of the three calls may end only its own suspension. Resuming unconditionally would turn
    // repainting on in the middle of a caller's longer update.
    EXPECT_TRUE(m().repaintSuspended());
    m().resumeRepaint();
}

// Scrolling left of column 4 or above row 72 moves the view and the active cell back to column 4,
// row 72. One coordinate out of range is enough: 10, 71 snaps, while the corner 4, 72 itself is
// allowed.
TEST_F(LayoutTest, ScrollGuardSnapsBackToTheHeadingCorner) {
    struct Case {
        int col, row;
        bool snaps;
    };
    for (const Case& k : {Case{2, 80, true}, Case{10, 71, true}, Case{1, 1, true},
                          Case{4, 72, false}, Case{12, 300, false}}) {
        // Parks the active cell far away, so that it shows whether the guard moved it.
        m().setActiveCell(20, 400);
        m().setTopLeft(k.col, k.row);
        if (k.snaps) {
            EXPECT_EQ(m().leftCol(), 4) << k.col << "," << k.row;
            EXPECT_EQ(m().topRow(), 72) << k.col << "," << k.row;
            EXPECT_EQ(m().activeCol(), 4);
            EXPECT_EQ(m().activeRow(), 72);
        } else {
            EXPECT_EQ(m().leftCol(), k.col);
            EXPECT_EQ(m().topRow(), k.row);
            EXPECT_EQ(m().activeCol(), 20);
        }
    }
    // The guard works only while the grid is visible; PositionSpreadToZero goes to the corner even
    // when it is hidden.
    rg.setGridVisible(false);
    m().setTopLeft(2, 5);
    EXPECT_EQ(m().leftCol(), 2);
    EXPECT_EQ(m().topRow(), 5);
    rg.PositionSpreadToZero();
    EXPECT_EQ(m().leftCol(), 4);
    EXPECT_EQ(m().topRow(), 72);
}

TEST_F(LayoutTest, GridEventsSetTheShiftFlagAndReachTheirHandlers) {
    rg.onMouseDown(1, 1, 10, 10);
    EXPECT_TRUE(rg.shiftAtDragStart());
    // Taking the flag also clears it, so one drag can't pass its shift state on to the next;
    // shiftAtDragStart only looks.
    EXPECT_TRUE(rg.takeShiftAtDragStart());
    EXPECT_FALSE(rg.shiftAtDragStart());
    rg.onMouseDown(1, 4, 0, 0);  // any shift-state bit
    EXPECT_TRUE(rg.shiftAtDragStart());
    // The flag is still set from the press before, so this shows that a press without shift bits
    // clears it.
    rg.onMouseDown(2, 0, 0, 0);
    EXPECT_FALSE(rg.shiftAtDragStart());

    rg.onDoubleClick(5, 80);  // no handler yet: nothing
    rg.onDrop(1, 2);
    std::vector<std::pair<int, int>> clicks, drops;
    rg.setDoubleClickHandler([&](int c, int r) { clicks.push_back({c, r}); });
    rg.setDropHandler([&](int x, int y) { drops.push_back({x, y}); });
    rg.onDoubleClick(5, 80);
    rg.onDrop(1500, 320);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{5, 80}}));
    EXPECT_EQ(drops, (std::vector<std::pair<int, int>>{{1500, 320}}));
}

TEST_F(LayoutTest, ColumnsAndRowsOutsideTheGridFailThroughTheProtocolAndChangeNothing) {
    fillResults(3, 1, 30, 80);
    for (int c = 4; c <= 6; ++c) rg.SetStatus(c, "full");
    m().setColWidth(5, 2222);
    // A text snapshot of the whole grid, compared after each failing call to prove that nothing
    // was written before the column or row was checked.
    const QString before = m().blockText(Block::all());
    struct Case {
        const char* procedure;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"ClearEntireCol", [&] { rg.ClearEntireCol(grid::kAll); }},  // not "every column"
        {"ClearEntireCol", [&] { rg.ClearEntireCol(501); }},
        {"ClearDataCol", [&] { rg.ClearDataCol(0); }},
        {"ClearDataCol", [&] { rg.ClearDataCol(grid::kAll); }},
        {"SetColWidth", [&] { rg.SetColWidth(501, true); }},
        {"SetColWidth", [&] { rg.SetColWidth(grid::kAll, false); }},
        {"SetColWidthFromCell", [&] { rg.SetColWidthFromCell(5, 10001, true); }},
        {"SetColWidthFromCell", [&] { rg.SetColWidthFromCell(grid::kAll, 80, false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.procedure);
        ui.clearRecord();
        // Two cases in a row can name the same procedure, so a name left over from the previous
        // case would hide a missing report.
        state.failingProcedure.clear();
        k.call();
        EXPECT_EQ(state.number, errnum::kGridError);
        EXPECT_EQ(state.failingProcedure, k.procedure);
        EXPECT_EQ(state.failingModule, "Orlin1");
        // One failure gives exactly one message; the call then returns normally instead of
        // throwing to its caller.
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].contains("Grid Control error"));
        EXPECT_EQ(m().blockText(Block::all()), before);
        EXPECT_EQ(m().colWidth(5), 2222);
        EXPECT_EQ(m().colWidth(4), grid::kDefaultColWidth);
        // The error path must leave repainting on as well.
        EXPECT_FALSE(m().repaintSuspended());
    }
    // Rows outside the results are no error: DeleteRow ignores them.
    ui.clearRecord();
    rg.DeleteRow(10001);
    rg.DeleteRow(-3);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_EQ(m().blockText(Block::all()), before);
}

}  // namespace
}  // namespace vl::layout
