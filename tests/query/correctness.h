#pragma once
// The correctness scenario run on every backend: a report over two dimensions with a
// Sum, a Count, an Avg, a column with a versus group, an AvgPeriodSum, a column under its
// own base group, a calculated measure and a column calculation over two columns (four
// statements merged into one set of rows), then a column added after the run that
// fetches only its own atoms. Every value loaded and every value shown is compared with
// a hand-written query on the same database. The run calls the program's own
// calculation pass.
#include "calc/calc_report.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "tests/layout/column_removal.h"
#include "tests/query/run_fixture.h"

namespace vltest {

// `q` quotes an identifier for the hand-written queries ("NAME" on both backends).
inline void runCorrectnessScenario(RunFixture& f, QSqlDatabase& hand) {
    ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    DataColDef count;
    count.agg = "Count";
    count.atoms = {"UNIT_SALES"};
    DataColDef avg;
    avg.agg = "Avg";
    avg.atoms = {"DOLLAR_COST"};
    DataColDef versus;
    versus.atoms = {"DOLLAR_SALES"};
    versus.versus["PERIOD"] = "2023";
    DataColDef perPeriod;
    perPeriod.agg = "AvgPeriodSum";
    perPeriod.atoms = {"UNIT_SALES"};
    perPeriod.base["PERIOD"] = "2022";
    DataColDef west;
    west.atoms = {"DISCOUNT_AMOUNT"};
    west.base["STORE"] = "West Region";
    DataColDef margin;  // report column I
    margin.agg = "Calculation";
    margin.atoms = {"DOLLAR_SALES", "DOLLAR_COST"};
    margin.formula = "A-B";
    DataColDef columnCalc;  // over the Sum (C) and the calculated measure (I)
    columnCalc.agg = "Column Calculation";
    columnCalc.formula = "C-(2*I)";
    r.data = {sum, count, avg, versus, perPeriod, west, margin, columnCalc};
    f.define(r);

    // The shown values come from the calculation pass the program runs after each run.
    vl::layout::Formats formats(f.rg, *f.meta.handler);
    vltest::RecordingColumnRemoval removal;
    vl::layout::FormulaColumns formulas(f.rg, *f.meta.handler, formats, f.status, f.timer, removal);
    RunCalcHost calcHost(f.run);
    vl::calc::CalcEnv calcEnv{f.meta.app, *f.meta.handler, f.rg,    f.meta.model, formulas, formats,
                              f.status,   f.bar,           f.timer, calcHost,     f.busy};
    vl::calc::ReportCalc calc(calcEnv);
    f.calcPass = [&] {
        calc.CalcReport();
        EXPECT_EQ(calc.summary().cycles, 2) << "the column calculation takes a second cycle";
    };

    f.run->DoCreateReport();
    for (const QString& m : f.meta.ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f.run->summary().completed);
    EXPECT_EQ(f.run->summary().statements, 4);  // sum+count+avg, versus, per period, west
    EXPECT_EQ(f.meta.app.commandState, vl::cmdstate::kRun);
    EXPECT_EQ(f.states.last(), vl::cmdstate::kRun);
    EXPECT_TRUE(f.meta.app.resultsPresent);
    EXPECT_EQ(f.calcRuns, 1);

    const QString joins =
        " FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\""
        " JOIN \"STORE\" s ON f.\"STORE_KEY\" = s.\"STORE_KEY\""
        " JOIN \"PERIOD\" t ON f.\"PERIOD_KEY\" = t.\"PERIOD_KEY\""
        " JOIN \"PROMOTION\" m ON f.\"PROMOTION_KEY\" = m.\"PROMOTION_KEY\"";
    const QString keys = "p.\"DEPARTMENT\", s.\"SALES_REGION\"";
    auto all =
        handQuery(hand,
                  "SELECT " + keys +
                      ", SUM(f.\"DOLLAR_SALES\"), COUNT(f.\"UNIT_SALES\"), AVG(f.\"DOLLAR_COST\")"
                      ", SUM(f.\"DOLLAR_SALES\") - SUM(f.\"DOLLAR_COST\")"
                      ", SUM(f.\"DOLLAR_SALES\") - 2 * (SUM(f.\"DOLLAR_SALES\") - "
                      "SUM(f.\"DOLLAR_COST\"))" +
                      joins + " GROUP BY " + keys,
                  2);
    auto y2023 = handQuery(hand,
                           "SELECT " + keys + ", SUM(f.\"DOLLAR_SALES\")" + joins +
                               " WHERE t.\"YEAR\" = 2023 GROUP BY " + keys,
                           2);
    auto days2022 =
        handQuery(hand, "SELECT 'x', COUNT(*) FROM \"PERIOD\" WHERE \"YEAR\" = 2022", 1);
    const double days = days2022["x"][0].toDouble();
    EXPECT_EQ(days, 365.0);
    auto y2022 = handQuery(hand,
                           "SELECT " + keys + ", SUM(f.\"UNIT_SALES\")" + joins +
                               " WHERE t.\"YEAR\" = 2022 GROUP BY " + keys,
                           2);
    auto westQ = handQuery(hand,
                           "SELECT " + keys + ", SUM(f.\"DISCOUNT_AMOUNT\")" + joins +
                               " WHERE s.\"SALES_REGION\" IN ('West') GROUP BY " + keys,
                           2);

    const int first = vl::layout::row::kFirstResult;
    const int rows = f.resultRows();
    ASSERT_EQ(rows, int(all.size()));
    const int c1 = 6;  // first data column: 2 row headers at 4 and 5
    auto number = [&](int col, int row) -> std::optional<double> {
        const auto v = f.grid.value(col, row);
        if (v.kind == vl::grid::CellValue::Kind::Empty) return std::nullopt;
        EXPECT_EQ(v.kind, vl::grid::CellValue::Kind::Number) << col << "," << row;
        return v.number;
    };
    // The fetched atom (companion) and the shown value of a plain aggregate column.
    auto expectValue = [&](int col, int row, const std::map<QString, std::vector<QVariant>>& q,
                           const QString& key, int field, double scale, const char* what) {
        const auto got = number(col, row);
        auto it = q.find(key);
        if (it == q.end()) {
            EXPECT_FALSE(got) << what << " " << key.toStdString();
            return;
        }
        ASSERT_TRUE(got) << what << " " << key.toStdString();
        EXPECT_TRUE(near(*got, it->second[field].toDouble() / scale))
            << what << " " << key.toStdString() << ": " << *got << " vs "
            << it->second[field].toDouble() / scale;
    };
    auto expectCell = [&](int col, int row, const std::map<QString, std::vector<QVariant>>& q,
                          const QString& key, int field, double scale, const char* what) {
        expectValue(f.companion(col), row, q, key, field, scale, what);
        expectValue(col, row, q, key, field, scale, what);
    };
    for (int row = first; row < first + rows; ++row) {
        const QString key = f.rowKey(row);
        if (row > first) {
            const QStringList a = f.rowKey(row - 1).split('|'), b = key.split('|');
            EXPECT_TRUE(a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]))
                << "rows must stay in key order";
        }
        expectCell(c1, row, all, key, 0, 1, "Sum");
        expectCell(c1 + 1, row, all, key, 1, 1, "Count");
        expectCell(c1 + 2, row, all, key, 2, 1, "Avg");
        expectCell(c1 + 3, row, y2023, key, 0, 1, "versus 2023");
        expectCell(c1 + 4, row, y2022, key, 0, days, "AvgPeriodSum");
        expectCell(c1 + 5, row, westQ, key, 0, 1, "West");
        expectValue(c1 + 6, row, all, key, 3, 1, "calculated measure");
        expectValue(c1 + 7, row, all, key, 4, 1, "column calculation");
    }
    EXPECT_LT(westQ.size(), all.size());  // the West statement merged into fewer rows

    // Running again without changes sends nothing and only recalculates.
    f.run->DoCreateReport();
    EXPECT_EQ(f.run->summary().statements, 0);
    EXPECT_EQ(f.calcRuns, 2);

    // A column added after the run fetches only its own atom.
    DataColDef tv;
    tv.agg = "Max";
    tv.atoms = {"UNIT_SALES"};
    tv.base["PROMOTION"] = "TV Promotions";
    const int added = appendDataColumn(f.rg, f.meta.model, tv);
    f.run->DoCreateReport();
    for (const QString& m : f.meta.ui.messages()) ADD_FAILURE() << m.toStdString();
    EXPECT_EQ(f.run->summary().statements, 1);
    auto tvQ = handQuery(hand,
                         "SELECT " + keys + ", MAX(f.\"UNIT_SALES\")" + joins +
                             " WHERE m.\"MEDIA_TYPE\" IN ('TV') GROUP BY " + keys,
                         2);
    ASSERT_EQ(f.resultRows(), int(all.size()));
    for (int row = first; row < first + rows; ++row) {
        const QString key = f.rowKey(row);
        expectCell(added, row, tvQ, key, 0, 1, "added Max");
        expectCell(c1, row, all, key, 0, 1, "Sum after the added column");
        expectValue(c1 + 7, row, all, key, 4, 1, "column calculation after the added column");
    }
    f.calcPass = nullptr;  // the calculation pass above ends here
}

}  // namespace vltest
