#pragma once
// Groups whose constraint holds "#" inside a quoted literal, run on a real database: a
// store group naming stores "City #k" (the sample's store names) next to a literal with a
// doubled quote, and a period group used as the time group of an AvgPeriodSum column. For
// types other than ACCESS the date delimiters "#" become quotes; a "#" inside a literal
// must stay, or the statement breaks or selects other rows.
#include "groups/group_store.h"
#include "tests/query/run_fixture.h"

namespace vltest {

inline void runHashLiteralScenario(RunFixture& f, QSqlDatabase& hand) {
    QStringList names;
    {
        QSqlQuery q(hand);
        ASSERT_TRUE(
            q.exec("SELECT \"STORE_NAME\" FROM \"STORE\" WHERE \"STORE_KEY\" IN (3, 7) "
                   "ORDER BY \"STORE_KEY\""))
            << q.lastError().text().toStdString();
        while (q.next()) names << q.value(0).toString().trimmed();
    }
    ASSERT_EQ(names.size(), 2);
    ASSERT_TRUE(names[0].contains('#') && names[1].contains('#')) << names.join(", ").toStdString();
    // Longer than one stored piece, so a piece ends inside a literal.
    const QString stores =
        "[STORE].[STORE_NAME] IN ('" + names[0] + "', 'O''Hare #99', '" + names[1] + "')";
    const QString mondays = "[PERIOD].[DAY_NAME] IN ('Monday') AND [PERIOD].[WEEKEND] <> 'Yes #'";
    vl::Connection& connection = *f.meta.connection;
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "STORE_GP", "Public", "Two Stores", stores));
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "PERIOD_GP", "Public", "Mondays", mondays));

    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef sales;
    sales.atoms = {"DOLLAR_SALES"};
    sales.base["STORE"] = "Two Stores";
    DataColDef perMonday;
    perMonday.agg = "AvgPeriodSum";
    perMonday.atoms = {"UNIT_SALES"};
    perMonday.base["PERIOD"] = "Mondays";
    r.data = {sales, perMonday};
    f.define(r);
    f.run->DoCreateReport();
    for (const QString& m : f.meta.ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f.run->summary().completed);
    EXPECT_TRUE(f.meta.errors.reportSQL.contains("'O''Hare #99'"))
        << f.meta.errors.reportSQL.toStdString();
    EXPECT_TRUE(f.meta.errors.reportSQL.contains("'Yes #'"));

    const QString joins =
        " FROM \"SALES_FACT\" f JOIN \"STORE\" s ON f.\"STORE_KEY\" = s.\"STORE_KEY\""
        " JOIN \"PERIOD\" t ON f.\"PERIOD_KEY\" = t.\"PERIOD_KEY\"";
    const auto two = handQuery(hand,
                               "SELECT s.\"SALES_REGION\", SUM(f.\"DOLLAR_SALES\")" + joins +
                                   " WHERE s.\"STORE_KEY\" IN (3, 7) GROUP BY 1",
                               1);
    const auto monday = handQuery(hand,
                                  "SELECT s.\"SALES_REGION\", SUM(f.\"UNIT_SALES\")" + joins +
                                      " WHERE t.\"DAY_NAME\" = 'Monday' GROUP BY 1",
                                  1);
    const auto mondayCount =
        handQuery(hand, "SELECT 'x', COUNT(*) FROM \"PERIOD\" WHERE \"DAY_NAME\" = 'Monday'", 1);
    const double days = mondayCount.at("x")[0].toDouble();
    ASSERT_GT(days, 0);
    ASSERT_FALSE(two.empty());
    ASSERT_EQ(f.resultRows(), int(monday.size()));
    int storeRows = 0;
    for (int row = 73; row < 73 + f.resultRows(); ++row) {
        const QString region = f.rowKey(row);
        SCOPED_TRACE(region.toStdString());
        const auto s = two.find(region);
        if (s == two.end()) {
            EXPECT_TRUE(f.grid.isEmpty(f.companion(5), row));
        } else {
            ++storeRows;
            EXPECT_TRUE(near(f.grid.value(f.companion(5), row).number, s->second[0].toDouble()));
        }
        EXPECT_TRUE(
            near(f.grid.value(f.companion(6), row).number, monday.at(region)[0].toDouble() / days));
    }
    EXPECT_EQ(storeRows, int(two.size()));
}

}  // namespace vltest
