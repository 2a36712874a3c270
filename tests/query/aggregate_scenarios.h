#pragma once
// Aggregate scenarios run through the whole run and calculation pass on every backend, each
// figure shown compared with hand-written SQL on the same database ("NAME" quoting works
// on both).
#include "tests/query/calc_run_fixture.h"

namespace vltest {

inline const QString kAggregateJoins =
    " FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\""
    " JOIN \"STORE\" s ON f.\"STORE_KEY\" = s.\"STORE_KEY\""
    " JOIN \"PERIOD\" t ON f.\"PERIOD_KEY\" = t.\"PERIOD_KEY\""
    " JOIN \"PROMOTION\" m ON f.\"PROMOTION_KEY\" = m.\"PROMOTION_KEY\"";

// One run of the break-totals report: the database type to build the statements for and
// the Exception of its Sum column (empty: none).
struct BreakTotalsPhase {
    QString type;
    QString exception;
};

// Region x department with a break on the region: a Sum, an Avg and a Count Distinct
// column. Rows show their own figures; a break row and the grand total show the average
// over the group's fact rows and the group's distinct count (never a mean of averages
// nor a sum of distinct counts). With rows removed by a restriction, the average covers
// the remaining rows' fact rows and a distinct count that the remaining rows cannot give
// stays empty. `fresh` makes a new run fixture for each phase.
inline void runBreakTotalsScenario(MetaFixture& meta, QSqlDatabase& hand,
                                   const std::function<CalcRunFixture&()>& fresh,
                                   const std::vector<BreakTotalsPhase>& phases) {
    const QString keys = "s.\"SALES_REGION\", p.\"DEPARTMENT\"";
    const QString figures =
        ", SUM(f.\"DOLLAR_SALES\"), AVG(f.\"DOLLAR_SALES\"), COUNT(DISTINCT f.\"PRODUCT_KEY\"), "
        "COUNT(f.\"DOLLAR_SALES\"), COUNT(f.\"PRODUCT_KEY\")";
    auto rows =
        vltest::handQuery(hand, "SELECT " + keys + figures + kAggregateJoins + " GROUP BY 1, 2", 2);
    auto regions = vltest::handQuery(
        hand, "SELECT s.\"SALES_REGION\"" + figures + kAggregateJoins + " GROUP BY 1", 1);
    auto all = vltest::handQuery(hand, "SELECT 'x'" + figures + kAggregateJoins, 1);
    ASSERT_FALSE(rows.empty());
    // The figures tell the rules apart: a distinct count is less than the count, and a
    // region's distinct count less than the sum of its rows' distinct counts.
    const auto& anyRow = rows.begin()->second;
    EXPECT_LT(anyRow[2].toDouble(), anyRow[4].toDouble());
    double rowsDistinct = 0;
    for (const auto& [k, v] : rows) rowsDistinct += v[2].toDouble();
    EXPECT_LT(all.at("x")[2].toDouble(), rowsDistinct);

    for (const BreakTotalsPhase& ph : phases) {
        SCOPED_TRACE(ph.type.toStdString() + " " + ph.exception.toStdString());
        meta.app.databaseType = ph.type;
        CalcRunFixture& f = fresh();
        ReportDef r;
        r.headers = {{"STORE", "SALES_REGION"}, {"PRODUCT", "DEPARTMENT"}};
        DataColDef sum, avg, distinct;
        sum.atoms = {"DOLLAR_SALES"};
        avg.agg = "Avg";
        avg.atoms = {"DOLLAR_SALES"};
        distinct.agg = "Count Distinct";
        distinct.atoms = {"PRODUCT_KEY"};
        r.data = {sum, avg, distinct};
        f.define(r);
        f.rg.SetBreakFiller(4, "Total *");
        f.rg.SetException(6, ph.exception);
        f.run->DoCreateReport();
        for (const QString& m : meta.ui.messages()) ADD_FAILURE() << m.toStdString();
        meta.ui.clearRecord();
        ASSERT_TRUE(f.run->summary().completed);
        EXPECT_EQ(meta.app.commandState, vl::cmdstate::kRun);

        // Walk the shown rows: data rows against their own figures, each break row
        // against the figures of the rows above it.
        struct Acc {
            double sum = 0, count = 0;
            int rows = 0;
        } group, grand;
        int dataRows = 0, breaks = 0;
        const int last = f.grid.lastUsedRow();
        for (int row = 73; row <= last; ++row) {
            const std::string at = "row " + std::to_string(row);
            if (!f.isBreak(row)) {
                const QString key = f.rowKey(row);
                ASSERT_TRUE(rows.count(key)) << key.toStdString();
                const auto& v = rows.at(key);
                expectShown(f.shown(6, row), v[0].toDouble(), at + " Sum");
                expectShown(f.shown(7, row), v[1].toDouble(), at + " Avg");
                expectShown(f.shown(8, row), v[2].toDouble(), at + " Count Distinct");
                for (Acc* a : {&group, &grand}) {
                    a->sum += v[0].toDouble();
                    a->count += v[3].toDouble();
                    ++a->rows;
                }
                ++dataRows;
                continue;
            }
            const QString label = f.grid.text(4, row);
            const bool isGrand = label == "Grand Break By";
            const Acc& a = isGrand ? grand : group;
            QString region;
            int under = int(rows.size());  // hand rows of the group
            std::optional<double> distinctWant = all.at("x")[2].toDouble();
            if (!isGrand) {
                ASSERT_TRUE(label.startsWith("Total ")) << label.toStdString();
                region = label.mid(6);
                under = 0;
                for (const auto& [k, v] : rows) under += k.startsWith(region + "|") ? 1 : 0;
                distinctWant = regions.at(region)[2].toDouble();
                ++breaks;
            }
            if (a.rows != under) distinctWant.reset();  // rows were removed
            expectShown(f.shown(6, row), a.sum, at + " Sum total " + label.toStdString());
            expectShown(f.shown(7, row), a.sum / a.count, at + " Avg total " + label.toStdString());
            expectShown(f.shown(8, row), distinctWant,
                        at + " Count Distinct total " + label.toStdString());
            if (!isGrand && ph.exception.isEmpty()) {
                // The group's own average, which is not the mean of its rows' averages.
                expectShown(f.shown(7, row), regions.at(region)[1].toDouble(), at);
            }
            group = Acc{};
        }
        if (ph.exception.isEmpty()) {
            EXPECT_EQ(dataRows, int(rows.size()));
            EXPECT_EQ(breaks, int(regions.size()));
        } else {
            EXPECT_EQ(dataRows, 3);
        }
        ASSERT_TRUE(f.isBreak(last));
        EXPECT_EQ(f.grid.text(4, last), "Grand Break By");
    }
}

}  // namespace vltest
