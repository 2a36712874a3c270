// The blank report: labels, cell settings, printing specs; readers and writers; group cells.
#include <QFile>

#include "app/errors.h"
#include "tests/layout/layout_fixture.h"
#include "tests/layout/setup_labels.h"

namespace vl::layout {
namespace {

using grid::CellType;
using grid::HAlign;

// A group's number is its row minus 31 for the versus groups and minus 51 for the base groups, so
// row 62 gives 62 - 51 = 11. The samples cover both ends of each run and, at rows 40 and 41, the
// step from one digit to two.
TEST_F(LayoutTest, ColumnOneLabelsOfRowsOneToSeventy) {
    for (int r = 1; r <= 30; ++r)
        EXPECT_EQ(m().text(1, r), QString(vltest::kSetupHeaderLabels[r - 1])) << "row " << r;
    EXPECT_EQ(m().text(1, 31), "Versus Dim Group0:");
    EXPECT_EQ(m().text(1, 40), "Versus Dim Group9:");
    EXPECT_EQ(m().text(1, 41), "Versus Dim Group10:");
    EXPECT_EQ(m().text(1, 50), "Versus Dim Group19:");
    EXPECT_EQ(m().text(1, 51), "Base Group0:");
    EXPECT_EQ(m().text(1, 62), "Base Group11:");
    EXPECT_EQ(m().text(1, 70), "Base Group19:");
    EXPECT_EQ(m().text(1, 71), "");
    EXPECT_EQ(m().text(1, 72), "");
    // Nothing else is written: the last used cell is a label or the printing specs.
    EXPECT_EQ(m().lastUsedRow(), 70);
    EXPECT_EQ(m().lastUsedCol(), 2);
}

TEST_F(LayoutTest, BlankReportCellSettings) {
    const grid::CellFormat setup = m().cellFormat(5, 11);
    EXPECT_EQ(setup.type, CellType::Text);
    EXPECT_EQ(setup.maxLength, 5000);
    EXPECT_TRUE(setup.multiLine);
    EXPECT_EQ(m().cellFormat(200, 1).type, CellType::Text);
    EXPECT_EQ(m().cellFormat(1, 71).type, CellType::Text);

    const grid::CellFormat heading = m().cellFormat(4, 72);
    EXPECT_EQ(heading.type, CellType::StaticText);
    EXPECT_TRUE(heading.topAlign);
    EXPECT_TRUE(heading.wordWrap);

    for (auto [c, r] : {std::pair{4, 73}, {1, 73}, {500, 10000}, {37, 5000}}) {
        const grid::CellFormat f = m().cellFormat(c, r);
        EXPECT_EQ(f.type, CellType::Number);
        EXPECT_EQ(f.minimum, -3.402823e35);
        EXPECT_EQ(f.maximum, 3.402823e35);
        EXPECT_EQ(f.decimals, 2);
        EXPECT_FALSE(f.currency);
        EXPECT_FALSE(f.thousands);
        EXPECT_EQ(m().alignment(c, r), HAlign::Right);
    }
    // Two decimals round what is shown, so 1234.567 reads as 1234.57. The text 4e35 is a valid
    // number but lies above the maximum of 3.402823e35, so the cell refuses it.
    m().setNumber(4, 73, 1234.567);
    EXPECT_EQ(m().text(4, 73), "1234.57");
    EXPECT_FALSE(m().acceptsInput(4, 74, "4e35"));

    EXPECT_EQ(m().maxCols(), 500);
    EXPECT_EQ(m().maxRows(), 10000);
    // Column letters start at column 4 and row numbers at row 72. Column 30 is the 27th from
    // there, one past Z, hence AA; row 73 is 73 - 71 = 2.
    EXPECT_EQ(m().colHeaderText(4), "A");
    EXPECT_EQ(m().colHeaderText(30), "AA");
    EXPECT_EQ(m().rowHeaderText(72), "1");
    EXPECT_EQ(m().rowHeaderText(73), "2");
    EXPECT_TRUE(m().interaction().arrowsExitEditing);
    EXPECT_FALSE(m().interaction().autoClipboard);
    EXPECT_TRUE(m().interaction().userResizeCols);
    EXPECT_TRUE(m().interaction().userResizeRows);

    EXPECT_EQ(m().text(2, 28), "Arial,8,8,14,10,10,0.5,12");
    // The blank report opens on its heading row and column A.
    EXPECT_EQ(m().activeCol(), 4);
    EXPECT_EQ(m().activeRow(), 72);
    EXPECT_EQ(m().leftCol(), 4);
    EXPECT_EQ(m().topRow(), 72);
    EXPECT_TRUE(ui.shown().empty());
}

// The width is one and a half times 4 x 250 = 1000 twips, which gives 1500. The measurer is
// replaced before the clear so that the width checked below rests on it.
TEST_F(LayoutTest, HeaderColumnIsOneAndAHalfItsWidestLabel) {
    // Widest row label is "9929" (row 10000 counted from row 72): 4 chars x 250 twips.
    m().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(250));
    rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
    EXPECT_EQ(m().colWidth(0), 1500);
}

TEST_F(LayoutTest, ClearSetupAreaEmptiesAUsedGridButKeepsCounts) {
    rg.setColumnCount(3);
    rg.setAttributeCount(1);
    rg.setDimensionCount(4);
    m().setText(6, 12, "Sales");
    m().setText(9, 900, "x");
    m().setFormula(grid::Block::cell(8, 80), "1+2");
    m().setCellFormat(grid::Block::cell(8, 81), grid::CellFormat::number(0, true, true));
    m().setColWidth(6, 4000);
    m().setHeaderOrigin(1, 1);
    rg.setDrillDownConstraint("([Time].[Year]='1997')");
    PrintingSpecs specs = PrintingSpecs::defaults("Courier");
    specs.marginPoints = 54;
    specs.bodySize = 9;

    rg.ClearSetupArea(specs);
    EXPECT_EQ(m().text(6, 12), "");
    EXPECT_EQ(m().text(9, 900), "");
    EXPECT_EQ(m().formulaCount(), 0);
    EXPECT_EQ(m().cellFormat(8, 81).decimals, 2);
    EXPECT_EQ(m().colWidth(6), grid::kDefaultColWidth);
    EXPECT_EQ(m().colHeaderText(4), "A");
    // The changed specs appear in the sixth and seventh fields: the body size 9, and the margin of
    // 54 points written as inches, 54 / 72 = 0.75.
    EXPECT_EQ(m().text(2, 28), "Courier,8,8,14,10,9,0.75,12");
    EXPECT_EQ(rg.drillDownConstraint(), "");
    EXPECT_EQ(rg.columnCount(), 3);
    EXPECT_EQ(rg.attributeCount(), 1);
    EXPECT_EQ(rg.dimensionCount(), 4);
}

// ClearSetupArea looks at the name of the current operation, so the name has to be set before the
// clear. Drill Down keeps the constraint; Open Existing Report lets the same call empty it.
TEST_F(LayoutTest, DrillDownKeepsItsRowConstraint) {
    rg.setDrillDownConstraint("([Time].[Year]='1997')");
    app.currentOperation = "Drill Down";
    rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
    EXPECT_EQ(rg.drillDownConstraint(), "([Time].[Year]='1997')");
    app.currentOperation = "Open Existing Report";
    rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
    EXPECT_EQ(rg.drillDownConstraint(), "");
}

// ---- Readers and writers ----

TEST_F(LayoutTest, ReadersAndWritersUseTheirRows) {
    using Writer = void (ReportGrid::*)(int, const QString&);
    using Reader = QString (ReportGrid::*)(int) const;
    struct Case {
        int row;
        Writer write;
        Reader read;
        const char* value;
    };
    // Rows 13, 25 and 28 are left out. The data type is an integer and is checked after the loop,
    // the column head converts its line breaks and has a test of its own, and the printing specs
    // sit in column 2 instead of in a report column.
    const Case cases[] = {
        {11, &ReportGrid::SetColTable, &ReportGrid::GetColTable, "Product"},
        {12, &ReportGrid::SetColField, &ReportGrid::GetColField, "Brand Name"},
        {14, &ReportGrid::SetAggregationType, &ReportGrid::GetAggregationType, "Count Distinct"},
        {15, &ReportGrid::SetCompareType, &ReportGrid::GetCompareType, "Index Difference"},
        {16, &ReportGrid::SetDisplayType, &ReportGrid::GetDisplayType, "MovingAvg(3)"},
        {17, &ReportGrid::SetReverseFlag, &ReportGrid::GetReverseFlag, "True"},
        {18, &ReportGrid::SetHideFlag, &ReportGrid::GetHideFlag, "False"},
        {19, &ReportGrid::SetSortPriority, &ReportGrid::GetSortPriority, "Descending"},
        {20, &ReportGrid::SetException, &ReportGrid::GetException, "> 100|red"},
        {21, &ReportGrid::SetResetBy, &ReportGrid::GetResetBy, "-1"},
        {22, &ReportGrid::SetBreakBy, &ReportGrid::GetBreakBy, "-1"},
        {23, &ReportGrid::SetBreakFiller, &ReportGrid::GetBreakFiller, "Total for *"},
        {24, &ReportGrid::SetFormatSpec, &ReportGrid::GetFormatSpec, "$#,##0.00"},
        {26, &ReportGrid::SetTimeType, &ReportGrid::GetTimeType, "YTD"},
        {27, &ReportGrid::SetDrillDownReport, &ReportGrid::GetDrillDownReport, "By Store"},
        {29, &ReportGrid::SetStatus, &ReportGrid::GetStatus, "full"},
        {30, &ReportGrid::SetAtomCount, &ReportGrid::GetAtomCount, "2,A/B"},
    };
    for (const Case& k : cases) {
        (rg.*k.write)(7, k.value);
        // The raw cell is read as well as the reader's result, because a writer and a reader that
        // shared the same wrong row would still agree with each other. Column 8 must stay empty,
        // which catches a write that spills to the right.
        EXPECT_EQ(m().text(7, k.row), QString(k.value)) << "row " << k.row;
        EXPECT_EQ((rg.*k.read)(7), QString(k.value)) << "row " << k.row;
        EXPECT_EQ(m().text(8, k.row), "") << "row " << k.row;
    }
    rg.SetColDataType(7, 8);
    EXPECT_EQ(m().text(7, 13), "8");
    EXPECT_EQ(rg.GetColDataType(7), 8);
}

TEST_F(LayoutTest, DataTypeIsTheIntegerValueOfItsText) {
    // The reader accepts text that is not a plain integer: a blank in front is skipped, "7.0"
    // gives 7, and empty or non-numeric text gives 0 rather than an error. A result of 0 can
    // therefore mean that no type was entered.
    for (auto [text, code] :
         {std::pair{"10", 10}, {"6", 6}, {"", 0}, {" 12", 12}, {"7.0", 7}, {"memo", 0}}) {
        m().setText(5, 13, text);
        EXPECT_EQ(rg.GetColDataType(5), code) << text;
    }
}

// The replacement happens on reading, not on writing. The cell is written once and the database
// type changes between reads, so the type has to be looked up at each call.
TEST_F(LayoutTest, TableNameBlanksBecomeUnderscoresExceptOnAccess) {
    rg.SetColTable(5, "Sales Fact");
    for (auto [type, expected] : {std::pair{"ACCESS", "Sales Fact"},
                                  {"INFORMIX", "Sales_Fact"},
                                  {"MSSQL", "Sales_Fact"},
                                  {"SYBASE", "Sales_Fact"},
                                  {"REDBRICK", "Sales_Fact"},
                                  {"ORACLE", "Sales_Fact"}}) {
        app.databaseType = type;
        EXPECT_EQ(rg.GetColTable(5), QString(expected)) << type;
    }
    EXPECT_EQ(m().text(5, 11), "Sales Fact");  // the cell itself is unchanged
}

TEST_F(LayoutTest, ColumnHeadTurnsCrMarkersIntoCarriageReturns) {
    m().setText(5, 25, "Total{CR}Sales");
    EXPECT_EQ(rg.ColumnHead(5), QString("Total\rSales"));
    m().setText(5, 25, "{CR}A{CR}{CR}B");
    EXPECT_EQ(rg.ColumnHead(5), QString("\rA\r\rB"));
    m().setText(5, 25, "");
    EXPECT_EQ(rg.ColumnHead(5), "");

    // On writing, each kind of line break becomes one marker. The pair CR LF counts as a single
    // break; treated as two it would add an empty line. Reading back gives carriage returns alone,
    // so the original kind of break is lost.
    rg.SetColumnHead(6, "Line 1\r\nLine 2\rLine 3\nLine 4");
    EXPECT_EQ(m().text(6, 25), "Line 1{CR}Line 2{CR}Line 3{CR}Line 4");
    EXPECT_EQ(rg.ColumnHead(6), QString("Line 1\rLine 2\rLine 3\rLine 4"));
}

TEST_F(LayoutTest, ReaderOutsideTheGridThrowsTheGridError) {
    try {
        rg.GetColField(501);
        FAIL() << "no error";
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), errnum::kGridError);
    }
}

// ---- Group cells ----

TEST(GroupCellText, ComposeAndParseRoundTrip) {
    // The fields are the dimension table, the group, the join and the study, in that order. In the
    // cell "!!!" ends the table, "***" ends the group and three backslashes end the join; each
    // pair of backslashes in these literals is one character.
    const GroupCell base{"Time", "1997", "[TimeKey]=[TimeKey]", "Top Stores"};
    EXPECT_EQ(base.compose(), "Time!!!1997***[TimeKey]=[TimeKey]\\\\\\Top Stores");
    // The past part starts with the "***" itself, so putting it behind a table, "!!!" and a new
    // group gives a whole cell again.
    EXPECT_EQ(base.pastPart(), "***[TimeKey]=[TimeKey]\\\\\\Top Stores");
    const GroupCellParse p = parseGroupCell(base.compose());
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p.cell, base);

    // joinText puts both field names in brackets, which keeps a name with a blank in one piece. An
    // empty study still leaves the three backslashes at the end of the composed text.
    const GroupCell versus{"Product Dim", "All Products", joinText("Prod Key", "ProdKey"), ""};
    EXPECT_EQ(versus.compose(), "Product Dim!!!All Products***[Prod Key]=[ProdKey]\\\\\\");
    EXPECT_EQ(*parseGroupCell(versus.compose()).cell, versus);
}

TEST(GroupCellText, PartsOfCellsInEveryShape) {
    struct Case {
        const char* text;
        bool ok;
        const char* table;
        const char* group;
        const char* join;
        const char* study;
    };
    // Each separator counts where it first appears after the one before it, and later repeats
    // belong to the text that follows. So a group that itself contains "***" is cut at that point,
    // and a second set of backslashes stays in the study. The first two separators are required;
    // the backslashes are optional.
    const Case cases[] = {
        {"T!!!G***[a]=[b]\\\\\\S", true, "T", "G", "[a]=[b]", "S"},
        {"T!!!G***[a]=[b]", true, "T", "G", "[a]=[b]", ""},  // no backslashes
        {"!!!***", true, "", "", "", ""},
        {"T!!!Group with *** inside***[a]=[b]\\\\\\", true, "T", "Group with ", " inside***[a]=[b]",
         ""},
        {"T!!!G***J\\\\\\S\\\\\\X", true, "T", "G", "J", "S\\\\\\X"},
        {"", false, "", "", "", ""},
        {"TG***[a]=[b]\\\\\\", false, "", "", "", ""},  // no "!!!"
        {"T!!!G[a]=[b]\\\\\\", false, "", "", "", ""},  // no "***"
        {"T***G!!![a]=[b]", false, "", "", "", ""},     // "***" only before "!!!"
    };
    for (const Case& k : cases) {
        const GroupCellParse p = parseGroupCell(k.text);
        ASSERT_EQ(p.ok(), k.ok) << k.text;
        if (!k.ok) {
            EXPECT_EQ(p.error,
                      "An error has been encountered in the formulation of a constraint. It is "
                      "probably due to the database table or field names being very long. ");
            continue;
        }
        EXPECT_EQ(p.cell->dimensionTable, QString(k.table)) << k.text;
        EXPECT_EQ(p.cell->groupText, QString(k.group)) << k.text;
        EXPECT_EQ(p.cell->joinText, QString(k.join)) << k.text;
        EXPECT_EQ(p.cell->studyText, QString(k.study)) << k.text;
    }
    EXPECT_EQ(pastPart("T!!!G***J\\\\\\"), QString("***J\\\\\\"));
    EXPECT_FALSE(pastPart("T!!!G").has_value());
}

TEST_F(LayoutTest, ReportLevelBaseGroupIsTheTextBeforeTheBackslashes) {
    // Column 2 holds the report-level group of dimension d in row 51 + d, so rows 51 and 52 are
    // dimensions 0 and 1, and dimension 3 is row 54.
    m().setText(2, 51, "All Years");
    m().setText(2, 52, "West\\\\\\Top Stores");
    EXPECT_EQ(rg.reportBaseGroup(0).group, "All Years");
    EXPECT_EQ(rg.reportBaseGroup(0).study, "");
    EXPECT_EQ(rg.reportBaseGroup(1).group, "West");
    EXPECT_EQ(rg.reportBaseGroup(1).study, "Top Stores");
    EXPECT_EQ(rg.reportBaseGroup(2).group, "");

    // Without a study the backslashes are left out here, unlike in GroupCell::compose, which
    // writes them even when the study is empty.
    rg.setReportBaseGroup(3, {"1997", ""});
    EXPECT_EQ(m().text(2, 54), "1997");
    rg.setReportBaseGroup(3, {"1997", "Study A"});
    EXPECT_EQ(m().text(2, 54), "1997\\\\\\Study A");

    // Per-column cells take the full text unchanged. Versus group 19 is in row 31 + 19 = 50, right
    // above base group 0 in row 51, so an offset that is wrong by one would hit the other kind of
    // group.
    rg.setBaseGroupCell(6, 0, "Time!!!1997***[T]=[T]\\\\\\");
    rg.setVersusGroupCell(6, 19, "Time!!!1996***[T]=[T]\\\\\\");
    EXPECT_EQ(m().text(6, 51), "Time!!!1997***[T]=[T]\\\\\\");
    EXPECT_EQ(m().text(6, 50), "Time!!!1996***[T]=[T]\\\\\\");
    EXPECT_EQ(rg.baseGroupCell(6, 0), m().text(6, 51));
    EXPECT_EQ(rg.versusGroupCell(6, 19), m().text(6, 50));
}

TEST_F(LayoutTest, MalformedGroupCellIsShownOnceAndLoggedQuietly) {
    rg.setBaseGroupCell(6, 2, "Store!!!West");  // no "***"
    bool after = false;
    GroupCell read;
    // Procedure runs each step under the error handler. When a step raises, step returns false and
    // later steps are skipped, so code after a failed read does not work on the empty GroupCell.
    Procedure p(handler, "explicitcolbasegroup", "DATA");
    const bool went_on = p.step([&] { read = readGroupCellOrRaise(rg.baseGroupCell(6, 2), ui); });
    p.step([&] { after = true; });

    EXPECT_FALSE(went_on);
    EXPECT_FALSE(after);                  // the procedure is left
    ASSERT_EQ(ui.messages().size(), 1u);  // no second "Error Information" box
    EXPECT_EQ(ui.messages()[0],
              "An error has been encountered in the formulation of a constraint. It is probably "
              "due to the database table or field names being very long. ");
    EXPECT_EQ(state.number, appError(kReportBug));
    EXPECT_EQ(state.failingProcedure, "explicitcolbasegroup");
    ASSERT_FALSE(state.lastLogFile.isEmpty());
    EXPECT_TRUE(QFile::exists(state.lastLogFile));

    // A well-formed cell reads without any message.
    ui.clearRecord();
    rg.setBaseGroupCell(6, 2, "Store!!!West***[S]=[S]\\\\\\");
    EXPECT_EQ(readGroupCellOrRaise(rg.baseGroupCell(6, 2), ui).groupText, "West");
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(LayoutTest, ReportDefinitionBlockTextSurvivesABlankReport) {
    // A report as a save writes it: header values, per-column rows with words that look
    // like numbers, group cells with backslashes, a 5,000-character text, empty cells
    // between filled ones, a heading with line breaks, results in number cells.
    rg.setColumnCount(3);
    rg.setAttributeCount(1);
    rg.setHeaderValue(row::kReportDescriptor, "Sales, by region");
    rg.setHeaderValue(row::kNumberOfColumns, "3");
    m().setText(kOriginCountCol, row::kNumberOfColumns, "2");
    rg.setHeaderValue(row::kReportTitle, "  Sales \\ \"Q1\"  ");
    rg.setReportBaseGroup(0, {"All Stores", "Study 7"});
    // With 3 columns and 1 attribute the stride is 18, as in the base group test below, so the
    // loop fills columns 4, 5, 6, 23, 24 and 42. Column 41 stays empty and leaves a gap between
    // filled cells.
    const int s = rg.stride();
    for (int c : {4, 5, 6, 5 + s, 6 + s, 6 + 2 * s}) {
        rg.SetColTable(c, "Sales Fact");
        rg.SetColDataType(c, 6);
        rg.SetFormatSpec(c, c == 6 ? "0.00%" : "0");
        rg.SetResetBy(c, "-1");
        rg.SetReverseFlag(c, "False");
        rg.SetAtomCount(c, "2,A/B");
        rg.setBaseGroupCell(c, 3, "Store!!!West***[StoreKey]=[StoreKey]\\\\\\Study 7");
    }
    rg.SetColumnHead(5, "Total\nSales");
    rg.SetException(6, QString(5000, u'>'));
    rg.setVersusGroupCell(6 + 2 * s, 3, "Store!!!East***[StoreKey]=[StoreKey]\\\\\\");
    m().setText(4, row::kHeading, "Region");
    m().setText(5, row::kHeading, "Sum of\rSales");
    m().setText(4, 73, "East");
    m().setNumber(5, 73, 1234.5);
    m().setText(4, 75, "0012");  // a number cell reads it as a number
    m().setNumber(6 + 2 * s, 74, -0.25);

    const grid::Block used = grid::Block::range(1, 1, m().lastUsedCol(), m().lastUsedRow());
    const QString text = m().blockText(used);

    ReportGrid fresh(handler);
    fresh.model().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(100));
    fresh.ClearSetupArea(PrintingSpecs::defaults(QStringLiteral("Arial")));
    const grid::PasteResult pr = fresh.model().pasteBlockText(used, text);
    EXPECT_FALSE(pr.clipped);
    for (int r = 1; r <= used.row2; ++r)
        for (int c = 1; c <= used.col2; ++c)
            ASSERT_EQ(fresh.model().text(c, r), m().text(c, r)) << c << "," << r;
    EXPECT_EQ(fresh.model().blockText(used), text);
    EXPECT_EQ(fresh.GetException(6).size(), 5000);
    EXPECT_EQ(fresh.ColumnHead(5), "Total\rSales");
    EXPECT_EQ(fresh.reportBaseGroup(0).study, "Study 7");
    EXPECT_EQ(fresh.GetFormatSpec(6), "0.00%");
    // The number itself is compared, since equal display text could hide a value stored as text or
    // rounded to two decimals.
    EXPECT_EQ(fresh.model().value(5, 73).number, 1234.5);
}

}  // namespace
}  // namespace vl::layout

namespace vl::layout {
namespace {

TEST_F(LayoutTest, BaseGroupCellsOfDataColumnsAndCompanions) {
    // N = 3, A = 1: data columns 5 and 6, S = 18; companions 23, 24, 41, 42.
    rg.setColumnCount(3);
    rg.setAttributeCount(1);
    const QString all = "Time!!!All***[T]=[T]\\\\\\";
    const QString y97 = "Time!!!1997***[T]=[T]\\\\\\";
    for (int c : {5, 23, 41}) rg.setBaseGroupCell(c, 1, all);
    for (int c : {6, 24}) rg.setBaseGroupCell(c, 1, y97);
    rg.setBaseGroupCell(42, 1, "broken");
    rg.setBaseGroupCell(4, 1, all);  // a row header is never written

    const QString y98 = "Time!!!1998***[T]=[T]\\\\\\";
    // The last argument restricts the change to cells whose present group is All. Columns 5, 23
    // and 41 match; 6 and 24 hold 1997, and the cell of column 42 cannot be parsed and so has no
    // group to match. The report-level cell in row 52 takes the new group as well.
    rg.writeBaseGroupCells(1, "1998", y98, QString("All"));
    EXPECT_EQ(m().text(2, 52), "1998");
    for (int c : {5, 23, 41}) EXPECT_EQ(rg.baseGroupCell(c, 1), y98) << c;
    for (int c : {6, 24}) EXPECT_EQ(rg.baseGroupCell(c, 1), y97) << c;
    EXPECT_EQ(rg.baseGroupCell(42, 1), "broken");
    EXPECT_EQ(rg.baseGroupCell(4, 1), all);
    EXPECT_EQ(rg.baseGroupCell(5, 0), "");  // other dimensions untouched

    // Without an old group to match, the six data and companion cells are overwritten, the
    // unreadable one included.
    rg.writeBaseGroupCells(1, "All", all);
    for (int c : {5, 6, 23, 24, 41, 42}) EXPECT_EQ(rg.baseGroupCell(c, 1), all) << c;
    EXPECT_EQ(m().text(2, 52), "All");
}

TEST_F(LayoutTest, EmptyResetAndBreakByBecomeMinusOne) {
    // Two report columns are 4 and 5, so column 6 is the first that must be left alone. A value
    // already present, here 3, is kept.
    rg.setColumnCount(2);
    rg.SetResetBy(4, "3");
    rg.fillEmptyResetAndBreakBy();
    EXPECT_EQ(rg.GetResetBy(4), "3");
    EXPECT_EQ(rg.GetBreakBy(4), "-1");
    EXPECT_EQ(rg.GetResetBy(5), "-1");
    EXPECT_EQ(rg.GetBreakBy(5), "-1");
    EXPECT_EQ(rg.GetResetBy(6), "");  // not a report column
}

}  // namespace
}  // namespace vl::layout
