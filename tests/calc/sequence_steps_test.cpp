// Ranks, tertile and quartile labels, cumulative and moving values over a small filled
// report grid; the expected values are worked out here from the values themselves.
#include "calc/sequence_steps.h"

#include "app/status_display.h"
#include "app/utility.h"
#include "calc/calc_report.h"
#include "layout/formula_columns.h"
#include "metadata/family_model.h"
#include "tests/layout/column_removal.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <vector>

#include "layout/formats.h"
#include "tests/layout/layout_fixture.h"
#include "tests/support/recording_calc_host.h"
#include "tests/support/recording_status_host.h"

namespace vl::calc {
namespace {

using grid::Block;
using layout::ReportGrid;
namespace row = layout::row;

// These are grid columns, not positions among the report's own columns: column 1 carries the break
// mark, and the three report columns start at 4.
constexpr int kHeader = 4;
constexpr int kData = 5;
constexpr int kOther = 6;

// A report with one row header (grid column 4) and two data columns (5 and 6).
class SequenceTest : public layout::LayoutTest {
  protected:
    // One attribute among three columns makes column 4 the row header and leaves 5 and 6 as data
    // columns. The tests rely on this split, since the steps treat a header differently from a
    // data column with the same display type.
    SequenceTest() {
        rg.setColumnCount(3);
        rg.setAttributeCount(1);
        rg.SetColField(kHeader, "Region");
        for (int c : {kData, kOther}) {
            rg.SetColField(c, "Sales");
            rg.SetAggregationType(c, "Sum");
            rg.SetFormatSpec(c, "0");
            // Result cells show whole numbers, so the texts below read as the values.
            m().setCellFormat(Block::range(c, row::kFirstResult, c, 400),
                              grid::CellFormat::number(0));
        }
    }

    // One result row per value: header "R<i>", the value in column 5 (nullopt: empty),
    // and i in column 6 so a row can be followed through a sort.
    void fill(const std::vector<std::optional<double>>& values) {
        // A nullopt leaves the cell unwritten instead of storing 0, because an empty cell and a
        // zero rank differently. Column 6 is filled even then, so a row without a value can still
        // be followed.
        for (size_t i = 0; i < values.size(); ++i) {
            const int r = row::kFirstResult + int(i);
            m().setText(kHeader, r, QStringLiteral("R%1").arg(i));
            if (values[i]) m().setNumber(kData, r, *values[i]);
            m().setNumber(kOther, r, double(i));
        }
    }
    // Turns an existing row into a break row by overwriting its mark, header and value. Column 6
    // keeps the index that fill() wrote, so call this after fill(), or fill() would put the
    // ordinary header and value back.
    void breakRow(int r, double value) {
        m().setText(1, r, "break");
        m().setText(kHeader, r, "Total");
        m().setNumber(kData, r, value);
    }
    int lastRow() const { return rg.model().lastUsedRow(); }
    // Reads the displayed texts, not the stored numbers, so the results depend on the cell formats
    // set in the constructor. It runs to the last used row, so a row that a step wrongly added or
    // dropped changes the length of the list.
    QStringList column(int c) const {
        QStringList out;
        for (int r = row::kFirstResult; r <= lastRow(); ++r) out << rg.model().text(c, r);
        return out;
    }
};

// ---- Ranks ----

TEST_F(SequenceTest, RankTiesShareTheLowerNumberAndEmptyCellsGetNone) {
    // Descending order is 50, 40, 40, 30, empty. Both 40s take rank 2, and 30 takes 4 because
    // three values are greater. The returned 5 counts the row with the empty cell as well.
    fill({40, 30, std::nullopt, 50, 40});
    rg.SetDisplayType(kData, "Rank");
    EXPECT_EQ(RanksAndLabels(rg, handler, "MSSQL"), 5);
    EXPECT_EQ(column(kData), (QStringList{"1", "2", "2", "4", ""}));
    // Whole rows moved: the row of 50 was the fourth (header R3).
    EXPECT_EQ(column(kHeader), (QStringList{"R3", "R0", "R4", "R1", "R2"}));
    EXPECT_EQ(m().cellFormat(kData, 73).type, grid::CellType::Integer);
    EXPECT_EQ(m().alignment(kData, 74), grid::HAlign::Right);
    // Automatic recalculation must be on again when the step returns, or later changes to the grid
    // would not recalculate by themselves.
    EXPECT_TRUE(m().autoRecalc());
}

// Checks ranks against their definition on data with several ties. For 7 the greater values are 9,
// 9 and 12, so both 7s must show 4; for 1 there are ten greater values, so it shows 11.
TEST_F(SequenceTest, RankEqualsOnePlusTheNumberOfGreaterValues) {
    const std::vector<double> values{7, 3, 7, 9, 3, 3, 1, 9, 5, 12, 3};
    std::vector<std::optional<double>> in(values.begin(), values.end());
    fill(in);
    rg.SetDisplayType(kData, "Rank");
    RanksAndLabels(rg, handler, "ACCESS");
    for (int r = row::kFirstResult; r <= lastRow(); ++r) {
        // The rank has overwritten the value in column 5, so the original is looked up through the
        // index in column 6, which moved with its row during the sort.
        const double v = values[size_t(m().value(kOther, r).number)];
        const int greater =
            int(std::count_if(values.begin(), values.end(), [&](double x) { return x > v; }));
        EXPECT_EQ(m().value(kData, r).number, 1 + greater) << "value " << v;
    }
}

// ---- Tertiles and quartiles ----

TEST(PositionalLabels, BandsOfTheDataRowCount) {
    // 9 data rows: T = 10, bands below 10/3 and 20/3.
    QStringList t;
    // Position 3 is below 3.33 and so still High, 4 to 6 are below 6.67 and so Medium, and 7
    // onwards is Low.
    for (int c = 1; c <= 9; ++c) t << tertileLabel(c, 9);
    EXPECT_EQ(t, (QStringList{"High", "High", "High", "Medium", "Medium", "Medium", "Low", "Low",
                              "Low"}));
    // 8 data rows: T = 9, bands below 9/4, 18/4, 27/4.
    QStringList q;
    // The edges are 2.25, 4.5 and 6.75, so each quartile gets two of the eight positions.
    for (int c = 1; c <= 8; ++c) q << quartileLabel(c, 8);
    EXPECT_EQ(q, (QStringList{"1st", "1st", "2nd", "2nd", "3rd", "3rd", "4th", "4th"}));
    // Band edges that fall on whole positions belong to the next band (c < T / 3).
    EXPECT_EQ(tertileLabel(1, 2), "Medium");  // T = 3: 1 < 1 is false
    EXPECT_EQ(tertileLabel(1, 3), "High");    // T = 4
    EXPECT_EQ(tertileLabel(2, 5), "Medium");  // T = 6: 2 < 2 is false
}

struct LabelCase {
    const char* name;
    const char* display;
    // The order must be descending, because the expected labels are listed by position and the
    // step sorts the rows before it labels them.
    std::vector<double> values;  // already descending
    QStringList expected;
};

class LabelTable : public SequenceTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTable, Labels) {
    const LabelCase& k = GetParam();
    std::vector<std::optional<double>> in;
    for (double v : k.values) in.push_back(v);
    fill(in);
    rg.SetDisplayType(kData, k.display);
    // Unlike a rank, a label is text, so the step must also switch the cells to a static text
    // format.
    RanksAndLabels(rg, handler, "MSSQL");
    EXPECT_EQ(column(kData), k.expected);
    EXPECT_EQ(m().cellFormat(kData, 73).type, grid::CellType::StaticText);
}

// The tie cases show that a value equal to the one above it takes over that row's label, whatever
// band its own position falls in. In TertileLongTie the 5s fill positions 2 to 8; position 2 is
// High, so all of them are High and no row is Medium. In QuartileTieAcrossEdge the second 30
// stands at position 7, which would be 4th, but it keeps the 3rd of position 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTable,
    ::testing::Values(
        LabelCase{"TertilesOfNine",
                  "Tertile",
                  {90, 80, 70, 60, 50, 40, 30, 20, 10},
                  {"High", "High", "High", "Medium", "Medium", "Medium", "Low", "Low", "Low"}},
        LabelCase{"TertileTieWithLastHigh",
                  "Tertile",
                  {90, 80, 70, 70, 50, 40, 30, 20, 10},
                  {"High", "High", "High", "High", "Medium", "Medium", "Low", "Low", "Low"}},
        LabelCase{"TertileTieWithLastMedium",
                  "Tertile",
                  {90, 80, 70, 60, 50, 40, 40, 20, 10},
                  {"High", "High", "High", "Medium", "Medium", "Medium", "Medium", "Low", "Low"}},
        // A run of equal values across a whole band keeps one label.
        LabelCase{"TertileLongTie",
                  "Tertile",
                  {10, 5, 5, 5, 5, 5, 5, 5, 1},
                  {"High", "High", "High", "High", "High", "High", "High", "High", "Low"}},
        LabelCase{"QuartilesOfEight",
                  "Quartile",
                  {80, 70, 60, 50, 40, 30, 20, 10},
                  {"1st", "1st", "2nd", "2nd", "3rd", "3rd", "4th", "4th"}},
        // 50.2 and 49.8 both read "50" in the format "0".
        LabelCase{"QuartileTieInTheFormat",
                  "Quartile",
                  {80, 70, 60, 50.2, 49.8, 30, 20, 10},
                  {"1st", "1st", "2nd", "2nd", "2nd", "3rd", "4th", "4th"}},
        LabelCase{"QuartileTieAcrossEdge",
                  "Quartile",
                  {80, 70, 60, 50, 40, 30, 30, 10},
                  {"1st", "1st", "2nd", "2nd", "3rd", "3rd", "3rd", "4th"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SequenceTest, BreakRowsSortLastAndAreNotLabelledOrCounted) {
    fill({10, 30, 20, 40});
    breakRow(75, 999);  // replaces the row of 20
    rg.SetDisplayType(kData, "Quartile");
    // Only the three data rows are counted. With the break row included, T would be 5 and the band
    // edges would move.
    EXPECT_EQ(RanksAndLabels(rg, handler, "MSSQL"), 3);
    // Data rows 40, 30, 10 (T = 4: 1st below 1, 2nd below 2, 3rd below 3), the break row last.
    EXPECT_EQ(column(kData), (QStringList{"2nd", "3rd", "4th", "999"}));
    // The break row stays last although 999 is the largest value in the column, so the mark
    // outranks the value in the sort.
    EXPECT_EQ(column(1), (QStringList{"", "", "", "break"}));
    EXPECT_EQ(column(kHeader), (QStringList{"R3", "R1", "R0", "Total"}));
}

TEST_F(SequenceTest, RedBrickComputesRanksAndTertilesWithoutComparison) {
    // Without a comparison the step sorts the rows but keeps the values. The second call therefore
    // still finds 3, 2, 1 in the cells and can replace them with ranks.
    fill({1, 3, 2});
    rg.SetDisplayType(kData, "Rank");
    RanksAndLabels(rg, handler, "REDBRICK");
    EXPECT_EQ(column(kData), (QStringList{"3", "2", "1"}));  // sorted, not replaced
    rg.SetCompareType(kData, "Ratio");
    RanksAndLabels(rg, handler, "REDBRICK");
    EXPECT_EQ(column(kData), (QStringList{"1", "2", "3"}));
    // Only the tertile depends on the comparison here: a quartile is computed by this step for
    // REDBRICK even with an empty compare type.
    EXPECT_FALSE(labelsComputedHere("REDBRICK", "Tertile", ""));
    EXPECT_TRUE(labelsComputedHere("REDBRICK", "Quartile", ""));
    EXPECT_TRUE(labelsComputedHere("ORACLE", "Tertile", ""));
}

TEST_F(SequenceTest, ExceptionColumnsAreSortedAndHandedOn) {
    fill({1, 3, 2});
    rg.SetException(kOther, "1,1,0,0,0,G");
    rg.SetDisplayType(kData, "MovingAvg(3)");  // no sort for a moving function
    // The callback records its arguments and checks the grid while it runs, because the sort order
    // at the moment of the hand-over is what the receiver works with.
    std::vector<std::pair<int, int>> calls;
    RanksAndLabels(rg, handler, "MSSQL", [&](int j, int n0) {
        calls.emplace_back(j, n0);
        EXPECT_EQ(m().text(kOther, 73), "2");  // sorted by that column first
    });
    // The moving column must not trigger a call, so there is a single entry: the exception column
    // with its three rows.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{kOther, 3}}));
    // The rows stay in descending order of column 6 after the call, so the values that were 1, 3,
    // 2 now read 2, 3, 1.
    EXPECT_EQ(column(kData), (QStringList{"2", "3", "1"}));
}

// ---- Cumulative and moving values ----

// The expected moving value at each numeric position, from the values alone.
std::vector<double> naiveMoving(const std::vector<double>& v, int n, bool average) {
    // An independent reference that adds up every window afresh, so an error in carrying a running
    // sum along cannot hide in it.
    std::vector<double> out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The comparison comes first because the subtraction is unsigned and would wrap around
        // near the start. For n = 3, index 1 starts at 0 and covers two values, while index 4
        // starts at 2 and covers three.
        const size_t from = i + 1 >= size_t(n) ? i + 1 - size_t(n) : 0;
        double s = 0;
        for (size_t k = from; k <= i; ++k) s += v[k];
        // The divisor is the number of values really in the window, so the first averages are not
        // pulled down by positions that don't exist.
        out.push_back(average ? s / double(i - from + 1) : s);
    }
    return out;
}

TEST_F(SequenceTest, CumeSkipsBreakRowsAndNonNumbers) {
    fill({10, std::nullopt, 30, 5});
    // A text that reads as an amount still counts: "$20" adds 20 to the 10 above it and the cell
    // becomes 30.
    m().setText(kData, 74, "$20");
    m().setText(kOther, 76, "n/a");  // the other column is left alone
    breakRow(75, 100);
    rg.SetDisplayType(kData, "Cume");
    // This goes into a row below the filled ones. It neither changes nor stops the step, and it
    // extends the used rows, so column() returns five entries.
    m().setText(kData, 77, "abc");
    EXPECT_EQ(SequentialFunctions(rg, handler, "MSSQL"), 1);
    // The total passes over the break row's 100 unchanged: 10, 10 + 20 = 30, then 30 + 5 = 35.
    EXPECT_EQ(column(kData), (QStringList{"10", "30", "100", "35", "abc"}));
    EXPECT_EQ(m().text(kOther, 76), "n/a");
}

TEST_F(SequenceTest, MovingAverageOfThree) {
    fill({10, 20, 30, 40});
    rg.SetDisplayType(kData, "MovingAvg(3)");
    SequentialFunctions(rg, handler, "MSSQL");
    // The window grows until it holds three values: 10, then 30 / 2, 60 / 3 and 90 / 3.
    EXPECT_EQ(column(kData), (QStringList{"10", "15", "20", "30"}));
}

TEST_F(SequenceTest, MovingWindowsAgainstDirectSums) {
    const std::vector<double> values{4, 8, 15, 16, 23, 42, 7, 1, 9};
    // The window of 20 is longer than the nine values, so it never slides and gives a running
    // average. The name without parentheses checks the default size of 3.
    for (const auto& [display, n, average] :
         std::vector<std::tuple<QString, int, bool>>{{"MovingSum(2)", 2, false},
                                                     {"MovingSum(4)", 4, false},
                                                     {"MovingAvg(5)", 5, true},
                                                     {"MovingAvg(20)", 20, true},
                                                     {"MovingSum", 3, false}}) {
        SCOPED_TRACE(display.toStdString());
        // The step writes its results over the values, so each round has to start from cleared
        // rows and fresh input.
        m().clearBlock(Block::rows(row::kFirstResult, lastRow() + 1));
        std::vector<std::optional<double>> in(values.begin(), values.end());
        fill(in);
        rg.SetDisplayType(kData, display);
        // Results are stored as written in this format, which rounds them to three decimals; the
        // tolerance below allows for that. For example, 115 / 7 is stored as 16.429.
        rg.SetFormatSpec(kData, "0.000");
        SequentialFunctions(rg, handler, "MSSQL");
        const std::vector<double> expected = naiveMoving(values, n, average);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(m().value(kData, row::kFirstResult + int(i)).number, expected[i], 0.0005)
                << i;
    }
}

TEST_F(SequenceTest, MovingWindowRunsOnAcrossBreakRows) {
    fill({10, 20, 0, 30, 40});
    breakRow(75, 500);
    rg.SetDisplayType(kData, "MovingSum(2)");
    rg.SetFormatSpec(kData, "");  // written as "0"
    SequentialFunctions(rg, handler, "MSSQL");
    // The break row neither enters the window nor empties it: the value after it is 20 + 30 = 50.
    EXPECT_EQ(column(kData), (QStringList{"10", "30", "500", "50", "70"}));
}

TEST_F(SequenceTest, MovingValuesKeepFormatOrNumberForPercent) {
    fill({0.125, 0.25, 0.5});
    rg.SetDisplayType(kData, "MovingAvg(2)");
    rg.SetFormatSpec(kData, "0.00%");
    SequentialFunctions(rg, handler, "MSSQL");
    EXPECT_DOUBLE_EQ(m().value(kData, 74).number, 0.1875);  // not rounded to a format
    EXPECT_DOUBLE_EQ(m().value(kData, 75).number, 0.375);

    // The second data set has only two rows, so the third row of the first would otherwise stay in
    // the column.
    m().clearBlock(Block::rows(row::kFirstResult, lastRow()));
    fill({1000, 2002});
    rg.SetFormatSpec(kData, "#,##0");
    SequentialFunctions(rg, handler, "MSSQL");
    EXPECT_DOUBLE_EQ(m().value(kData, 74).number, 1501);  // 1500.5 written in "#,##0"
}

TEST_F(SequenceTest, SequentialFunctionsLeaveRowHeadersAndRedBrickColumns) {
    fill({1, 2});
    // A row header is not accumulated even when it carries the display type, so 5 and 6 must come
    // through as they are.
    rg.SetDisplayType(kHeader, "Cume");
    m().setNumber(kHeader, 73, 5);
    m().setNumber(kHeader, 74, 6);
    rg.SetDisplayType(kData, "Cume");
    rg.SetDisplayType(kOther, "Cume");
    rg.SetCompareType(kOther, "Index");
    m().setNumber(kOther, 73, 2);
    m().setNumber(kOther, 74, 3);
    // The result counts computed columns. Only column 6 qualifies, since its compare type brings
    // the work back to this step, while column 5 has none.
    EXPECT_EQ(SequentialFunctions(rg, handler, "REDBRICK"), 1);
    EXPECT_EQ(column(kHeader), (QStringList{"5.00", "6.00"}));
    EXPECT_EQ(column(kData), (QStringList{"1", "2"}));  // computed by the database
    EXPECT_EQ(column(kOther), (QStringList{"2", "5"}));
    EXPECT_TRUE(m().autoRecalc());
}

// The steps in their place in the calculation pass: the visible values come from the atom
// companions, then ranks and running totals replace them.
TEST_F(SequenceTest, CalcReportRanksAndCumulates) {
    const int s = rg.stride();
    const std::vector<double> sales{30, 50, 10, 50};
    for (size_t i = 0; i < sales.size(); ++i) {
        const int r = row::kFirstResult + int(i);
        m().setText(kHeader, r, QStringLiteral("R%1").arg(i));
        m().setNumber(kData + s, r, sales[i]);
        m().setNumber(kOther + s, r, double(i + 1));
    }
    rg.SetDisplayType(kData, "Rank");
    rg.SetDisplayType(kOther, "Cume");
    ScriptedKeyState keys;
    vltest::RecordingStatusHost statusHost;
    StatusDisplay status{app, ui, keys, statusHost};
    RecordingStatusBar bar;
    TaskTimer timer;
    layout::Formats formats{rg, handler};
    vltest::RecordingColumnRemoval removal;
    layout::FormulaColumns formulas{rg, handler, formats, status, timer, removal};
    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc(env);
    // Ranking sorts by Sales, but the running total must still follow fetch order. Accumulated in
    // the sorted order R1, R3, R0, R2, it would leave 7 in the row of R0 instead of 1.
    calc.CalcReport();
    // Fetch order restored; ranks by Sales descending with the tie sharing 1.
    EXPECT_EQ(column(kHeader), (QStringList{"R0", "R1", "R2", "R3"}));
    EXPECT_EQ(column(kData), (QStringList{"3", "1", "4", "1"}));
    EXPECT_EQ(column(kOther), (QStringList{"1", "3", "6", "10"}));
}

// A missing closing parenthesis is tolerated. An unreadable size gives 1, where each moving value
// is just the value itself, and a size too large for the grid is capped at its row count.
TEST(MovingWindowSize, FromTheDisplayType) {
    EXPECT_EQ(movingWindowSize("MovingAvg(5)"), 5);
    EXPECT_EQ(movingWindowSize("MovingSum(12)"), 12);
    EXPECT_EQ(movingWindowSize("MovingSum"), 3);
    EXPECT_EQ(movingWindowSize("MovingSum(7"), 7);
    EXPECT_EQ(movingWindowSize("MovingAvg(x)"), 1);
    EXPECT_EQ(movingWindowSize("MovingAvg(99999999999)"), layout::kGridRows);
}

}  // namespace
}  // namespace vl::calc
