/*
 * Checks the grid model through its public calls: what a cell shows and accepts, which of several
 * settings applies, and how copying, pasting, inserting, deleting and sorting move data. Each test
 * builds its own grid, so no state passes from one test to another. Two helpers carry much of the
 * work: reportDefaults lays down the report grid's settings, and gridErrorOf runs a call that must
 * be refused and hands back the error text. Calls take the column first and the row second,
 * counted from 1, with column 0 and row 0 holding the headers. Several tests first cause a refusal
 * and then read the grid again, because a refused call must leave it as it was.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <array>
#include <cmath>

#include "app/errors.h"
#include "grid/grid_model.h"

namespace vl::grid {
namespace {

// Expects a grid error and returns its description.
template <class F>
QString gridErrorOf(F&& f) {
    // An exception of another type is not caught here and fails the test through GoogleTest.
    try {
        f();
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), errnum::kGridError);
        return e.description();
    }
    // Reached only when f returned normally. The empty string returned afterwards also fails a
    // contains check on the message.
    ADD_FAILURE() << "no grid error";
    return {};
}

// The report grid's blank settings: number cells everywhere, text cells in rows 1-72.
void reportDefaults(GridModel& g) {
    // The order matters, since a later setting wins over an earlier one: the whole grid comes
    // first, then rows 1 to 72, then row 72 on its own. In another order the wider settings would
    // cover the narrower ones.
    g.setCellFormat(Block::all(), CellFormat::number(2));
    g.setAlignment(Block::all(), HAlign::Right);
    g.setCellFormat(Block::rows(1, 72), CellFormat::text(5000, true));
    g.setCellFormat(Block::rows(72, 72), CellFormat::staticText(true, true));
}

TEST(GridNumbers, FormatTable) {
    struct Case {
        CellFormat fmt;
        double v;
        const char* shown;
    };
    // Halves round away from zero here, so 2.5 shows as 3. The minus sign goes before the currency
    // sign, as in -$3.00, and thousands are grouped only where the format asks for it.
    const Case cases[] = {
        {CellFormat::number(2), 1234.567, "1234.57"},
        {CellFormat::number(0), 2.5, "3"},
        {CellFormat::number(1), -0.04, "0.0"},  // no "-0.0"
        {CellFormat::number(3), -1.5, "-1.500"},
        {CellFormat::number(2, true), 1234567.891, "1,234,567.89"},
        {CellFormat::number(0, true), 999, "999"},
        {CellFormat::number(0, true), -1000, "-1,000"},
        {CellFormat::number(2, true, true), 1234.5, "$1,234.50"},
        {CellFormat::number(2, false, true), -3, "-$3.00"},
        {CellFormat::number(7), 1.23456, "1.235"},  // decimals clamp to 3
        {CellFormat::integer(), 2.5, "3"},
        {CellFormat::integer(), -7.4, "-7"},
        {CellFormat::text(), 0.1, "0.1"},
        {CellFormat::text(), 1e21, "1e+21"},
        {CellFormat::staticText(), 12, "12"},
    };
    for (const Case& c : cases) {
        // A new grid for each case, so that no format or value is left over from the case before.
        GridModel g;
        g.setCellFormat(Block::cell(2, 3), c.fmt);
        g.setNumber(2, 3, c.v);
        EXPECT_EQ(g.text(2, 3), c.shown) << c.v;
    }
}

TEST(GridNumbers, TextIntoNumberCells) {
    GridModel g;
    // Thousands separators and currency sign are on, which are the forms the inputs below use.
    g.setCellFormat(Block::all(), CellFormat::number(2, true, true));
    const std::array<std::pair<const char*, double>, 5> parsed = {{
        {"1234.5", 1234.5}, {" -3.402823e35 ", -3.402823e35}, {"$1,234.50", 1234.5},
        {"-$7", -7}, {".5", 0.5}}};
    for (auto [in, v] : parsed) {
        // The same cell is used again, so a parsed number must fully replace the previous value.
        g.setText(1, 1, in);
        const CellValue cv = g.value(1, 1);
        ASSERT_EQ(cv.kind, CellValue::Kind::Number) << in;
        EXPECT_DOUBLE_EQ(cv.number, v) << in;
    }
    // Text that is not a number is kept as it is: nothing pasted is lost.
    for (const char* in : {"East", "1,2,", "12abc", "nan", "inf"}) {
        // Words that a C conversion would read as numbers, nan and inf, count as text, and so does
        // a number with trailing letters or a stray comma.
        g.setText(1, 1, in);
        EXPECT_EQ(g.text(1, 1), in);
        EXPECT_EQ(g.value(1, 1).kind, CellValue::Kind::Text) << in;
    }
    // Changing the type reinterprets what is held.
    g.setCellFormat(Block::cell(2, 2), CellFormat::text());
    g.setText(2, 2, "2.5");
    // The text 2.5 becomes a number under the new format and then rounds to 3.
    g.setCellFormat(Block::cell(2, 2), CellFormat::number(0));
    EXPECT_EQ(g.text(2, 2), "3");
    // NaN is refused even when set from code, so a cell cannot come to hold it by this call.
    EXPECT_TRUE(gridErrorOf([&] { g.setNumber(1, 1, std::nan("")); }).contains("not a number"));
}

TEST(GridCells, InputRulesByType) {
    GridModel g;
    // The last two arguments are the lowest and highest number that may be typed.
    g.setCellFormat(Block::cell(1, 1), CellFormat::number(2, false, false, -10, 10));
    g.setCellFormat(Block::cell(2, 1), CellFormat::text(5));
    g.setCellFormat(Block::cell(3, 1), CellFormat::staticText());
    g.setCellFormat(Block::cell(4, 1), CellFormat::integer(0, 100));
    EXPECT_TRUE(g.acceptsInput(1, 1, "9.5"));
    EXPECT_FALSE(g.acceptsInput(1, 1, "11"));
    EXPECT_FALSE(g.acceptsInput(1, 1, "abc"));
    EXPECT_TRUE(g.acceptsInput(2, 1, "abcde"));
    EXPECT_FALSE(g.acceptsInput(2, 1, "abcdef"));
    // A static text cell takes no typed input.
    EXPECT_FALSE(g.acceptsInput(3, 1, "x"));
    // Accepted although 100.4 is above 100: the limit of an integer cell is not applied to the
    // unrounded number.
    EXPECT_TRUE(g.acceptsInput(4, 1, "100.4"));
    EXPECT_FALSE(g.acceptsInput(4, 1, "-1"));
    g.setText(2, 1, "abcdefgh");  // longer than the maximum: cut to it
    EXPECT_EQ(g.text(2, 1), "abcde");
    // The limits of -10 and 10 hold for typed input only.
    g.setNumber(1, 1, 500);  // code may set any finite number
    EXPECT_EQ(g.text(1, 1), "500.00");
}

TEST(GridSettings, MostRecentCoveringSettingWins) {
    GridModel g;
    reportDefaults(g);
    // Row 5 lies in the text rows and row 73 below them, while row 72 has the newest of the three
    // default settings.
    EXPECT_EQ(g.cellFormat(7, 5).type, CellType::Text);
    EXPECT_EQ(g.cellFormat(7, 5).maxLength, 5000);
    EXPECT_EQ(g.cellFormat(7, 72).type, CellType::StaticText);
    EXPECT_TRUE(g.cellFormat(7, 72).wordWrap);
    EXPECT_EQ(g.cellFormat(7, 73).type, CellType::Number);
    EXPECT_EQ(g.alignment(500, 10000), HAlign::Right);

    // A column setting made later beats the older row settings, also in rows 1-72.
    g.setCellFormat(Block::columns(5, 5), CellFormat::integer());
    EXPECT_EQ(g.cellFormat(5, 10).type, CellType::Integer);
    EXPECT_EQ(g.cellFormat(5, 9000).type, CellType::Integer);
    EXPECT_EQ(g.cellFormat(6, 10).type, CellType::Text);
    // A later row setting beats it again; a cell setting beats everything older.
    g.setCellFormat(Block::rows(10, 10), CellFormat::number(3));
    EXPECT_EQ(g.cellFormat(5, 10).decimals, 3);
    // Block::range takes left column, top row, right column, bottom row: columns 4 to 6 in rows 80
    // and 81.
    g.setTextColor(Block::range(4, 80, 6, 81), 0xff0000);
    EXPECT_EQ(g.textColor(5, 81), 0xff0000u);
    EXPECT_EQ(g.textColor(5, 82), 0u);
    // The newer column setting beats even the smaller block in column 5, while column 4 keeps the
    // block's colour.
    g.setTextColor(Block::columns(5, 5), 0x009600);
    EXPECT_EQ(g.textColor(5, 81), 0x009600u);
    EXPECT_EQ(g.textColor(4, 81), 0xff0000u);

    // The current-cell cursor resolves to the block the settings go to.
    g.setCurrentCell(kAll, 73);
    EXPECT_EQ(g.currentBlock(), Block::rows(73, 73));
    g.setCurrentCell(4, 73);
    // The block end has no effect until block mode is on, so the current block is still the single
    // cell at first.
    g.setBlockEnd(6, 80);
    EXPECT_EQ(g.currentBlock(), Block::cell(4, 73));
    g.setBlockMode(true);
    EXPECT_EQ(g.currentBlock(), Block::range(4, 73, 6, 80));
    g.setAlignment(g.currentBlock(), HAlign::Left);
    EXPECT_EQ(g.alignment(6, 80), HAlign::Left);
    EXPECT_EQ(g.alignment(7, 80), HAlign::Right);
}

TEST(GridBlockText, RoundTripsEveryCell) {
    GridModel g;
    reportDefaults(g);
    const QString longText(5000, u'x');
    g.setText(1, 1, "Report Descriptor:");
    g.setText(2, 1, "1 Sales by region");
    g.setText(4, 1, longText);           // column 3 stays empty between filled cells
    g.setText(2, 2, "two\nlines");        // a lone LF survives inside a cell
    g.setText(4, 3, "  padded  ");
    g.setText(3, 72, "Sum of{CR}Sales");
    g.setNumber(4, 73, 1234.5);
    g.setText(2, 74, "East");             // text in a number cell
    const Block b = Block::range(1, 1, 4, 74);
    const QString text = g.blockText(b);
    // Each of the 74 rows ends in CR LF, the last one included. The lone line feed inside a cell
    // is not counted.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 74);
    EXPECT_TRUE(text.endsWith("\r\n"));
    // The empty third column leaves two TABs in a row; without it the later fields would move one
    // column to the left.
    EXPECT_TRUE(text.startsWith("Report Descriptor:\t1 Sales by region\t\t" + longText + "\r\n"));

    // The second grid needs the same settings, because they decide whether a pasted field becomes
    // a number or a text.
    GridModel h;
    reportDefaults(h);
    const PasteResult pr = h.pasteBlockText(b, text);
    EXPECT_FALSE(pr.clipped);
    // The CR LF at the end closes row 74 and does not start an empty row 75.
    EXPECT_EQ(pr.textRows, 74);
    EXPECT_EQ(pr.textCols, 4);
    for (int r = 1; r <= 74; ++r)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(h.text(c, r), g.text(c, r)) << c << "," << r;
    // The text is exactly as long as the maximum length, so it must not be cut.
    EXPECT_EQ(h.text(4, 1).size(), 5000);
    EXPECT_EQ(h.value(4, 73).number, 1234.5);
    // Copying the pasted grid gives the same text again, which covers the whole block at once.
    EXPECT_EQ(h.blockText(b), text);
    EXPECT_EQ(h.lastUsedRow(), 74);
    EXPECT_EQ(h.lastUsedCol(), 4);

    // Whole columns give the used rows only.
    EXPECT_EQ(g.blockText(Block::columns(2, 2)).count(QStringLiteral("\r\n")), 74);
    // A TAB inside a cell is written as it is and splits into two cells on paste.
    g.setText(1, 5, "a\tb");
    GridModel k;
    k.pasteBlockText(Block::range(1, 1, 3, 1), g.blockText(Block::range(1, 5, 1, 5)));
    EXPECT_EQ(k.text(1, 1), "a");
    EXPECT_EQ(k.text(2, 1), "b");
}

TEST(GridBlockText, PasteLargerThanBlockIsClipped) {
    GridModel g;
    // Two cells just outside the target block, one to the right and one below, must survive; the
    // third lies inside and is overwritten.
    g.setText(3, 2, "keep");
    g.setText(1, 3, "keep too");
    g.setText(2, 1, "old");
    const PasteResult pr = g.pasteBlockText(Block::range(1, 1, 2, 2), "a\tb\tc\r\nd\t\tf\r\ng\r\n");
    // The result gives both the size of the text, 3 by 3, and the part that fitted, 2 by 2.
    EXPECT_TRUE(pr.clipped);
    EXPECT_EQ(pr.textRows, 3);
    EXPECT_EQ(pr.textCols, 3);
    EXPECT_EQ(pr.pastedRows, 2);
    EXPECT_EQ(pr.pastedCols, 2);
    EXPECT_EQ(g.text(1, 1), "a");
    EXPECT_EQ(g.text(2, 1), "b");
    EXPECT_EQ(g.text(2, 2), "");  // an empty field clears its cell
    EXPECT_EQ(g.text(3, 1), "");
    EXPECT_EQ(g.text(3, 2), "keep");
    EXPECT_EQ(g.text(1, 3), "keep too");

    // At the edge of the grid the capacity clips as well.
    const PasteResult edge = g.pasteBlockText(Block::range(499, 9999, 500, 10000),
                                              "1\t2\t3\r\n4\t5\t6\r\n7\t8\t9");
    EXPECT_TRUE(edge.clipped);
    // The block starts at column 499 and row 9999, so the second field of the second line, 5,
    // lands in the last cell.
    EXPECT_EQ(g.text(500, 10000), "5");
    EXPECT_EQ(g.lastUsedRow(), 10000);
    EXPECT_EQ(g.lastUsedCol(), 500);
}

TEST(GridRows, InsertAndDeleteMoveCellsNotReferences) {
    GridModel g;
    reportDefaults(g);
    // Column D holds 1, 2 and 3 in rows 73 to 75, and E75 reads the 3, giving 30.
    g.setNumber(4, 73, 1);
    g.setNumber(4, 74, 2);
    g.setNumber(4, 75, 3);
    g.setFormula(Block::cell(5, 75), "D75*10");
    g.setRowHeight(74, 999);
    EXPECT_EQ(g.value(5, 75).number, 30);

    g.insertRows(74);
    EXPECT_EQ(g.text(4, 74), "");
    EXPECT_EQ(g.cellFormat(4, 74).type, CellType::Number);  // the grid's setting, not a neighbour's
    // The old row 74 now stands in row 75, and its height moved along with it.
    EXPECT_EQ(g.value(4, 75).number, 2);
    EXPECT_EQ(g.rowHeight(75), 999);
    // The formula moved with its cell to E76 and still reads D75 (now the value 2).
    EXPECT_EQ(g.formula(5, 76), "D75*10");
    EXPECT_EQ(g.value(5, 76).number, 20);

    // Removes the value 1 and the blank row just inserted. The value 2 moves up to row 73, and the
    // formula moves from row 76 to row 74.
    g.deleteRows(73, 74);
    EXPECT_EQ(g.value(4, 73).number, 2);
    EXPECT_EQ(g.formula(5, 74), "D75*10");
    EXPECT_EQ(g.value(5, 74).number, 0);  // D75 is empty now
    EXPECT_EQ(g.lastUsedRow(), 74);
    // Rows 1-72 keep their text type when rows below move.
    EXPECT_EQ(g.cellFormat(4, 72).type, CellType::StaticText);
    EXPECT_EQ(g.cellFormat(4, 73).type, CellType::Number);
    EXPECT_EQ(g.formulaCount(), 1);
    // A formula goes away with its row and must not stay in the count.
    g.deleteRows(74, 74);
    EXPECT_EQ(g.formulaCount(), 0);

    // An insert that would push data off the end is refused and changes nothing.
    g.setText(1, 10000, "last");
    // Taken before the refused insert, so that a partial shift would show up.
    const QString before = g.blockText(Block::columns(1, 4));
    EXPECT_TRUE(gridErrorOf([&] { g.insertRows(80); }).contains("row 10000 holds data"));
    EXPECT_EQ(g.blockText(Block::columns(1, 4)), before);
    g.clearBlock(Block::cell(1, 10000));
    // With the last row empty the same kind of insert is accepted.
    g.insertRows(80, 5);
    // Three rows from 9999 on would reach row 10001, so this is refused although the last rows are
    // empty.
    gridErrorOf([&] { g.insertRows(9999, 3); });
}

TEST(GridCols, InsertDeleteAndCopy) {
    GridModel g;
    reportDefaults(g);
    g.setText(4, 11, "Fact");
    g.setText(5, 11, "Dim");
    g.setText(6, 11, "Other");
    g.setColWidth(5, 2000);
    g.setCellFormat(Block::columns(5, 5), CellFormat::number(0, true));
    g.setNumber(5, 73, 12345);
    // Two columns go in before column 5: the old column 5 becomes 7, with its text, format and
    // width.
    g.insertCols(5, 2);
    EXPECT_EQ(g.text(5, 11), "");
    EXPECT_EQ(g.text(7, 11), "Dim");
    EXPECT_EQ(g.text(7, 73), "12,345");
    EXPECT_EQ(g.colWidth(7), 2000);
    EXPECT_EQ(g.colWidth(5), kDefaultColWidth);
    // The new column has the grid's two decimals, not the none of the column that was pushed
    // aside.
    EXPECT_EQ(g.cellFormat(5, 73).decimals, 2);

    // Takes the inserted columns out again, so the data must be back where it began.
    g.deleteCols(5, 6);
    EXPECT_EQ(g.text(5, 11), "Dim");
    EXPECT_EQ(g.text(6, 11), "Other");
    EXPECT_EQ(g.text(5, 73), "12,345");

    // Copy whole columns: values, formulas (text kept) and settings.
    g.setTextColor(Block::cell(5, 73), 0xff0000);
    g.setFormula(Block::cell(5, 74), "E73+1");
    // The target is given by its top left cell, column 20 and row 1.
    g.copyBlock(Block::columns(5, 5), 20, 1);
    EXPECT_EQ(g.text(20, 11), "Dim");
    EXPECT_EQ(g.text(20, 73), "12,345");
    EXPECT_EQ(g.textColor(20, 73), 0xff0000u);
    EXPECT_EQ(g.cellFormat(20, 9000).thousands, true);
    EXPECT_EQ(g.formula(20, 74), "E73+1");
    // The copied formula still reads E73, so it gives 12345+1, not a value based on column 20.
    EXPECT_EQ(g.value(20, 74).number, 12346);
    EXPECT_EQ(g.cellFormat(20, 11), g.cellFormat(5, 11));  // the later column setting

    // Overlapping copy reads a snapshot.
    GridModel o;
    for (int c = 1; c <= 4; ++c) o.setNumber(c, 1, c);
    // Columns 1 to 3 go to columns 2 to 4. Copying cell by cell from the left would read cells
    // already overwritten and give 1 1 1 1.
    o.copyBlock(Block::range(1, 1, 3, 1), 2, 1);
    EXPECT_EQ(o.blockText(Block::range(1, 1, 4, 1)), "1\t1\t2\t3\r\n");

    // Three columns from 499 on would end at 501.
    EXPECT_TRUE(gridErrorOf([&] { g.copyBlock(Block::range(1, 1, 3, 1), 499, 1); })
                    .contains("passes the end"));
    g.setText(500, 80, "edge");
    // Column 500 holds data that the insert would push off the grid.
    gridErrorOf([&] { g.insertCols(4); });
    EXPECT_EQ(g.text(500, 80), "edge");
}

TEST(GridSort, StableByThreeKeys) {
    GridModel g;
    reportDefaults(g);
    // region, product, amount, original position tag
    const char* rows[][4] = {
        {"East", "b", "10", "r1"}, {"West", "a", "5", "r2"},  {"east", "a", "10", "r3"},
        {"East", "a", "7", "r4"},  {"", "a", "1", "r5"},      {"West", "a", "5", "r6"},
        {"East", "b", "10", "r7"}, {"East", "a", "", "r8"},   {"10", "z", "3", "r9"},
    };
    // These are number cells, so 10 is stored as a number, while East stays a text.
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k) g.setText(4 + k, 73 + i, rows[i][k]);
    g.setText(9, 73, "outside");
    const SortKey keys[] = {{4, SortOrder::Ascending}, {5, SortOrder::Ascending},
                            {6, SortOrder::Descending}};
    g.sortRows(Block::range(4, 73, 7, 81), keys);
    QStringList tags;
    for (int r = 73; r <= 81; ++r) tags << g.text(7, r);
    // Number before texts; "East" and "east" are equal ignoring case, so amount decides and
    // r1/r7 (equal in all keys) keep their order; empty amounts and empty regions come last.
    EXPECT_EQ(tags.join(","), "r9,r3,r4,r8,r1,r7,r2,r6,r5");
    EXPECT_EQ(g.text(9, 73), "outside");  // columns outside the block do not move

    // Sorts the result of the first sort, so equal amounts keep that order: r3 comes before r1 and
    // r7. The empty amount of r8 is last in descending order too.
    const SortKey desc[] = {{6, SortOrder::Descending}};
    g.sortRows(Block::range(4, 73, 7, 81), desc);
    tags.clear();
    for (int r = 73; r <= 81; ++r) tags << g.text(7, r);
    EXPECT_EQ(tags.join(","), "r3,r1,r7,r4,r2,r6,r9,r5,r8");

    // Refused are no key at all, more than three keys, and a key in a column beyond the grid.
    gridErrorOf([&] { g.sortRows(Block::range(4, 73, 7, 81), {}); });
    const SortKey four[] = {{4}, {5}, {6}, {7}};
    gridErrorOf([&] { g.sortRows(Block::range(4, 73, 7, 81), four); });
    const SortKey off[] = {{501}};
    gridErrorOf([&] { g.sortRows(Block::range(4, 73, 7, 81), off); });
}

TEST(GridCapacity, OutOfRangeThrowsAndChangesNothing) {
    GridModel g;
    EXPECT_EQ(g.maxCols(), 500);
    EXPECT_EQ(g.maxRows(), 10000);
    g.setText(500, 10000, "corner");
    EXPECT_TRUE(gridErrorOf([&] { g.setText(501, 1, "x"); }).contains("column 501"));
    EXPECT_TRUE(gridErrorOf([&] { g.setNumber(1, 10001, 1); }).contains("row 10001"));
    gridErrorOf([&] { (void)g.text(-2, 1); });
    // The block passes the edge by one column and is refused as a whole; the check on cell (1, 1)
    // below shows that no part of it was set.
    gridErrorOf([&] { g.setCellFormat(Block::range(1, 1, 501, 1), CellFormat::number()); });
    gridErrorOf([&] { g.deleteRows(0, 3); });
    // Row 0 is the header row: it can take a text but no formula.
    gridErrorOf([&] { g.setFormula(Block::cell(1, 0), "1"); });
    gridErrorOf([&] { g.setTopLeft(4, 10001); });
    gridErrorOf([&] { g.setMaxCols(0); });
    gridErrorOf([&] { g.setColWidth(3, -1); });
    EXPECT_EQ(g.text(500, 10000), "corner");
    EXPECT_EQ(g.cellFormat(1, 1).type, CellType::Text);

    g.setMaxRows(20000);
    g.setText(1, 20000, "far");
    EXPECT_EQ(g.lastUsedRow(), 20000);
    g.setMaxRows(10000);  // a smaller capacity drops what lies beyond it
    // Row 20000 is gone, while the corner text in row 10000 is still there.
    EXPECT_EQ(g.lastUsedRow(), 10000);
    g.reset();
    EXPECT_EQ(g.lastUsedRow(), 0);
    EXPECT_EQ(g.lastUsedCol(), 0);
}

TEST(GridLayout, WidthsHeadersAndMeasurer) {
    GridModel g;
    // Column 4 is labelled A and row 72 is labelled 1; columns and rows before them have no label.
    g.setHeaderOrigin(4, 72);
    EXPECT_EQ(g.colHeaderText(3), "");
    EXPECT_EQ(g.colHeaderText(4), "A");
    // Column 30 is the 27th from the origin, and so AA.
    EXPECT_EQ(g.colHeaderText(30), "AA");
    EXPECT_EQ(g.rowHeaderText(72), "1");
    EXPECT_EQ(g.rowHeaderText(73), "2");
    EXPECT_EQ(g.rowHeaderText(71), "");
    // Column 0 shows the row labels: 10000-72+1 = 9929.
    EXPECT_EQ(g.text(0, 10000), "9929");
    // A text set in row 0 replaces the generated letter.
    g.setText(4, 0, "Mine");
    EXPECT_EQ(g.colHeaderText(4), "Mine");

    // Ten units a character make the expected widths independent of fonts.
    g.setTextMeasurer(std::make_shared<FixedWidthMeasurer>(10));
    g.setText(4, 73, "abc");
    g.setText(4, 74, "abcdefg\nab");
    g.setNumber(5, 73, 1234.5);
    // Lines in a cell are measured one by one: the longest, abcdefg, has seven characters.
    EXPECT_EQ(g.maxTextWidth(4), 70);
    // Limited to row 73, so only abc counts; the header Mine would have given 40.
    EXPECT_EQ(g.maxTextWidth(4, 73, 73), 30);
    EXPECT_EQ(g.maxTextWidth(5), 60);  // "1234.5": the default cell is a text cell
    EXPECT_EQ(g.maxTextWidth(0), 40);  // "9929"
    EXPECT_EQ(g.textWidth("abcd"), 40);
    g.setColWidth(0, 900);
    EXPECT_EQ(g.colWidth(0), 900);
    g.setRowHeight(72, 1200);
    EXPECT_EQ(g.rowHeight(72), 1200);
    EXPECT_EQ(columnName(1), "A");
    EXPECT_EQ(columnName(26), "Z");
    EXPECT_EQ(columnName(27), "AA");
    // There are 26 names of one letter and 676 of two, so the first with three is number 703.
    EXPECT_EQ(columnName(703), "AAA");
    EXPECT_EQ(columnNumber("aa"), 27);
    // Zero means that the text is not a column name.
    EXPECT_EQ(columnNumber("A1"), 0);
}

// Keeps what the grid reports in the order it arrives, so a test can count the reports as well as
// read them.
struct Recorder : GridObserver {
    std::vector<GridChange::Kind> changes;
    std::vector<std::pair<int, int>> topLefts;
    void gridChanged(const GridChange& c) override { changes.push_back(c.kind); }
    void topLeftChanged(int c, int r) override { topLefts.emplace_back(c, r); }
};

TEST(GridNotify, TopLeftAndSuspendedRepaint) {
    GridModel g;
    Recorder rec;
    g.addObserver(&rec);
    g.setActiveCell(4, 72);
    // Moves the view so that the active cell, column 4 and row 72, is at the top left, which makes
    // one report.
    g.scrollActiveToTopLeft();
    g.setTopLeft(4, 72);  // unchanged: no second report
    ASSERT_EQ(rec.topLefts.size(), 1u);
    EXPECT_EQ(rec.topLefts[0], std::make_pair(4, 72));
    EXPECT_EQ(g.leftCol(), 4);

    // Drops what the earlier steps may have reported, so that the counts below start from zero.
    rec.changes.clear();
    g.suspendRepaint();
    for (int r = 1; r <= 100; ++r) g.setNumber(1, r, r);
    g.insertRows(5);
    // While repainting is suspended, 100 set cells and an inserted row must report nothing;
    // resuming then makes a single report for the whole grid.
    EXPECT_TRUE(rec.changes.empty());
    g.resumeRepaint();
    ASSERT_EQ(rec.changes.size(), 1u);
    EXPECT_EQ(rec.changes[0], GridChange::Kind::All);

    g.setSelection(Block::columns(5, 7));
    EXPECT_TRUE(g.hasSelection());
    // A selection of whole columns covers each row, whatever the capacity is.
    EXPECT_TRUE(g.selection().allRows());
    EXPECT_EQ(g.selection().col2, 7);
    g.clearSelection();
    EXPECT_FALSE(g.hasSelection());
    g.removeObserver(&rec);
    g.setNumber(1, 1, 5);
    // Still the one report from resuming: neither the selection steps nor the change after
    // removing the observer added another.
    EXPECT_EQ(rec.changes.size(), 1u);
}

}  // namespace
}  // namespace vl::grid
