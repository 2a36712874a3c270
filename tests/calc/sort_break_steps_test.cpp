// The final sort and break rows with group and grand totals, through the whole calculation
// pass where the order of the steps matters.
#include "calc/sort_break_steps.h"
#include "calc/calc_report.h"
#include "calc/exception_steps.h"
#include "metadata/family_model.h"
#include "tests/layout/formula_fixture.h"
#include "tests/support/recording_calc_host.h"

#include <array>

namespace vl::calc {
namespace {

using grid::Block;

class SortBreakTest : public layout::FormulaTest {
  protected:
    // Row-header column c gets the given texts from row 73 down.
    void headers(int c, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) m().setText(c, 73 + i, texts[i]);
    }
    // Reads through the last used row, so added break rows are included and their blank cells
    // appear as empty entries, which explains the trailing separators in the joined texts below.
    QStringList column(int c) {
        QStringList out;
        for (int r = 73; r <= m().lastUsedRow(); ++r) out << m().text(c, r);
        return out;
    }

    // The order of these members matters: C++ initialises them as declared, env takes the three
    // above it, and calc takes env.
    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc{env};
};

TEST_F(SortBreakTest, ColumnSortIsStableForTies) {
    struct Case {
        QString priority;
        QString order;
    };
    // Equal values keep their fetch order in both directions. Descending is therefore not the
    // ascending list reversed: R1 still comes before R3, and R2 before R4.
    for (const Case& k :
         {Case{"Ascending", "R2 R4 R1 R3 R5"}, Case{"Descending", "R5 R1 R3 R2 R4"}}) {
        SCOPED_TRACE(k.priority.toStdString());
        m().clearBlock(Block::rows(73, 90));
        // Reset for each round, so that a true afterwards can only come from this pass.
        app.columnSortApplied = false;
        report(2, 1, 5);
        dataColumn(5, "Sum");
        const double v[5] = {20, 10, 20, 10, 30};
        for (int i = 0; i < 5; ++i) atom(5, 1, 73 + i, v[i]);
        rg.SetSortPriority(5, k.priority);
        calc.CalcReport();
        EXPECT_EQ(column(4).join(' '), k.order);
        EXPECT_TRUE(app.columnSortApplied);
        // Values travel with their rows.
        for (int r = 73; r <= 77; ++r)
            EXPECT_EQ(m().value(5, r).number, v[m().text(4, r).mid(1).toInt() - 1]);
    }
}

TEST_F(SortBreakTest, PercentColumnSortsOnNumbersAndDateHeadersSortWithoutOne) {
    report(2, 1, 4);
    headers(4, {"a", "b", "c", "d"});
    rg.SetFormatSpec(5, "0.0%");
    rg.SetSortPriority(5, "Descending");
    // As the display forms leave a percent column: static texts ending in "%".
    m().setCellFormat(Block::range(5, 73, 5, 76), grid::CellFormat::staticText());
    m().setText(5, 73, "5.0%");
    m().setText(5, 74, "100.0%");
    m().setText(5, 76, "40.0%");
    // The step returns the sorted column. The order shows a comparison by number, 100, 40, 5,
    // where a text comparison would put "5.0%" first; the empty cell of row c goes last.
    EXPECT_EQ(FinalSortStep(env), 5);
    EXPECT_EQ(column(4).join(' '), "b d a c");
    // The percent text has become a number in percent units, 100 and not 1.
    EXPECT_EQ(m().value(5, 73).number, 100);
    EXPECT_TRUE(app.columnSortApplied);

    // No sorted column: a date row header sorts the rows ascending.
    rg.SetSortPriority(5, "None");
    app.columnSortApplied = false;
    rg.SetColDataType(4, 8);
    const double serial[4] = {45000, 44000, 46000, 44500};
    for (int i = 0; i < 4; ++i) m().setNumber(4, 73 + i, serial[i]);
    // Zero means that no data column was sorted, yet the flag is still set because the rows did
    // move.
    EXPECT_EQ(FinalSortStep(env), 0);
    EXPECT_EQ(column(4).join(' '), "44000.00 44500.00 45000.00 46000.00");
    EXPECT_TRUE(app.columnSortApplied);
}

TEST_F(SortBreakTest, BreakRowsOnTwoLevelRowHeaderWithGroupAndGrandTotals) {
    report(4, 2, 5);
    headers(4, {"East", "East", "East", "West", "West"});
    headers(5, {"a", "b", "c", "d", "e"});
    dataColumn(6, "Sum");
    dataColumn(7, "Avg");
    const double sum[5] = {1, 2, 3, 4, 5};
    const double avg[5] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i) {
        atom(6, 1, 73 + i, sum[i]);
        atom(7, 1, 73 + i, avg[i]);
    }
    rg.SetBreakFiller(4, "Total *");
    // An average's totals come from the fact rows (the hook); each call answers with
    // a value that names its group.
    std::vector<std::array<int, 4>> calls;
    // The hook's result encodes its arguments, so a total in the grid can be traced to its call:
    // 73 to 75 with one header gives 102, 77 to 78 gives 101, and 73 to 79 with none gives 6.
    host.groupTotals = [&](int companion, int first, int last, int headers) {
        calls.push_back({companion, first, last, headers});
        return std::optional<double>(100 * headers + last - first);
    };
    calc.CalcReport();

    const int avgAtom = 7 + rg.stride();
    // The West group starts at 77 because East's break row already occupies 76, so groups are
    // totalled while rows are being inserted. The Sum column makes no calls, as its totals come
    // from its own atoms.
    EXPECT_EQ(calls, (std::vector<std::array<int, 4>>{
                         {avgAtom, 73, 75, 1}, {avgAtom, 77, 78, 1}, {avgAtom, 73, 79, 0}}));
    EXPECT_EQ(column(1).join('|'), "|||break|||break|break");
    EXPECT_EQ(column(4).join('|'), "East|East|East|Total East|West|West|Total West|Grand Break By");
    EXPECT_EQ(column(5).join('|'), "a|b|c||d|e||");
    // The grand total is 15, the sum of the five data rows; adding the break rows' 6 and 9 as well
    // would double it.
    const double sums[8] = {1, 2, 3, 6, 4, 5, 9, 15};
    const double avgs[8] = {10, 20, 30, 102, 40, 50, 101, 6};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(m().value(6, 73 + i).number, sums[i]);
        EXPECT_DOUBLE_EQ(m().value(7, 73 + i).number, avgs[i]);
    }
    EXPECT_EQ(m().value(2, 76).number, 31) << "after the row of sequence number 30";
    // The grand total's number is far above those of the other rows, which keeps it last when
    // ordered by this column.
    EXPECT_EQ(m().value(2, 80).number, 999999);
}

TEST_F(SortBreakTest, NestedBreakColumnsTotalTheirOwnGroups) {
    report(4, 3, 4);
    headers(4, {"E", "E", "E", "W"});
    headers(5, {"NY", "NY", "NJ", "CA"});
    headers(6, {"a", "b", "c", "d"});
    dataColumn(7, "Sum");
    for (int i = 0; i < 4; ++i) atom(7, 1, 73 + i, i + 1);
    rg.SetBreakFiller(4, "Region *");
    rg.SetBreakFiller(5, "State *");
    // The step is called without the full pass, so the formulas have to be set and calculated
    // first; the break rows need the atoms' visible values.
    const BreakOutcome out = [&] {
        formulas.SetFormulasAndRecalc(bar, 1);
        return BreakRowsStep(env);
    }();
    // Three State rows and two Region rows; the grand total row is not in this count. A group of
    // one row, such as NJ, gets its break row too.
    EXPECT_EQ(out.breakRows, 5);
    EXPECT_EQ(column(4).join('|'), "E|E|E|E|E|Region E|W|W|Region W|Grand Break By");
    EXPECT_EQ(column(5).join('|'), "NY|NY|State NY|NJ|State NJ||CA|State CA||");
    QStringList totals;
    for (int r = 73; r <= m().lastUsedRow(); ++r) totals << QString::number(m().value(7, r).number);
    // Each level adds up data rows only: Region E is 1 + 2 + 3 = 6, without the State totals of 3
    // and 3 that lie between them.
    EXPECT_EQ(totals.join(' '), "1 2 3 3 3 6 4 4 4 10");

    // Running the step again (the second cycle) makes the same rows, not a second set.
    BreakRowsStep(env);
    EXPECT_EQ(column(4).join('|'), "E|E|E|E|E|Region E|W|W|Region W|Grand Break By");
}

TEST(AggregateAtom, CombinesByAggregationType) {
    const std::vector<double> v{4, 1, 7};
    EXPECT_EQ(aggregateAtom("Sum", v), 12);
    EXPECT_EQ(aggregateAtom("Count", v), 12);
    EXPECT_EQ(aggregateAtom("Calculation", v), 12);
    EXPECT_EQ(aggregateAtom("AvgPeriodSum", v), 12);
    EXPECT_EQ(aggregateAtom("Max", v), 7);
    EXPECT_EQ(aggregateAtom("Min", v), 1);
    // A mean of averages and a sum of distinct counts are no totals: never a number.
    EXPECT_FALSE(aggregateAtom("Avg", v));
    EXPECT_FALSE(aggregateAtom("Count Distinct", v));
    // An unknown type yields the number 0, while an empty list yields no value at all, so callers
    // must tell the two apart.
    EXPECT_EQ(aggregateAtom("Unknown", v), 0);
    EXPECT_FALSE(aggregateAtom("Sum", {}));
}

}  // namespace
}  // namespace vl::calc
