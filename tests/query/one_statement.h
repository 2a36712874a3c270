#pragma once
// The report run's statements go through the read-only session one statement at a time,
// on a real database: a text with a second statement and a write are refused, whether
// they come straight to the run's openResults or out of a report cell through the whole
// run, and no table changes; the program's own writes (a group) still go through.
#include "groups/group_store.h"
#include "tests/query/run_fixture.h"

namespace vltest {

inline qlonglong handCount(QSqlDatabase& hand, const QString& table) {
    QSqlQuery q(hand);
    if (!q.exec("SELECT COUNT(*) FROM \"" + table + "\"") || !q.next()) {
        ADD_FAILURE() << "count of " << table.toStdString() << ": "
                      << q.lastError().text().toStdString();
        return -1;
    }
    return q.value(0).toLongLong();
}

inline void runOneStatementScenario(RunFixture& f, QSqlDatabase& hand) {
    const qlonglong groups = handCount(hand, "STORE_GP");
    const qlonglong facts = handCount(hand, "SALES_FACT");
    ASSERT_GT(groups, 0);
    const QString sales =
        handQuery(hand, "SELECT 'x', SUM(\"DOLLAR_SALES\") FROM \"SALES_FACT\"", 1)
            .at("x")[0]
            .toString();

    for (const QString sql : {
             "SELECT [STORE_KEY] FROM [STORE]; DELETE FROM [STORE_GP]",
             "SELECT [STORE_KEY] FROM [STORE];\rDELETE FROM [STORE_GP] WHERE [STORE_KEY] >= 0;",
             "DELETE FROM [STORE_GP] WHERE [STORE_KEY] >= 0",
             "UPDATE [SALES_FACT] SET [DOLLAR_SALES] = 0 WHERE [DOLLAR_SALES] > 0",
             "DROP TABLE [STORE_GP]",
         }) {
        SCOPED_TRACE(sql.toStdString());
        f.meta.ui.clearRecord();
        EXPECT_EQ(f.openResults(sql), nullptr);
        EXPECT_FALSE(f.meta.ui.messages().empty());
    }

    // A Field Name cell that closes the aggregate and appends statements.
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef bad;
    bad.atoms = {
        "DOLLAR_SALES]) as Col1 FROM [SALES_FACT]; DELETE FROM [STORE_GP] WHERE "
        "[STORE_KEY] >= 0; UPDATE [SALES_FACT] SET [DOLLAR_SALES] = 0; SELECT "
        "Sum([SALES_FACT].[DOLLAR_SALES"};
    r.data = {bad};
    f.meta.ui.clearRecord();
    f.define(r);
    f.run->DoCreateReport();
    EXPECT_FALSE(f.run->summary().completed);
    EXPECT_EQ(f.resultRows(), 0);

    EXPECT_EQ(handCount(hand, "STORE_GP"), groups);
    EXPECT_EQ(handCount(hand, "SALES_FACT"), facts);
    EXPECT_EQ(handQuery(hand, "SELECT 'x', SUM(\"DOLLAR_SALES\") FROM \"SALES_FACT\"", 1)
                  .at("x")[0]
                  .toString(),
              sales);

    // The writes the program makes go through their own connection, one statement each.
    vl::Connection& connection = *f.meta.connection;
    f.meta.ui.clearRecord();
    EXPECT_FALSE(connection.ExecuteStatement(
        "INSERT INTO [STORE_GP] ([STORE_KEY]) VALUES (90); DELETE FROM [STORE_GP]"));
    EXPECT_EQ(handCount(hand, "STORE_GP"), groups);
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "STORE_GP", "Public", "Small Stores",
                                         "[STORE].[SQUARE_FEET] < 20000"));
    EXPECT_EQ(handCount(hand, "STORE_GP"), groups + 1);
    f.meta.ui.clearRecord();
    DataColDef small;
    small.atoms = {"DOLLAR_SALES"};
    small.base["STORE"] = "Small Stores";
    r.data = {small};
    f.define(r);
    f.run->DoCreateReport();
    for (const QString& m : f.meta.ui.messages()) ADD_FAILURE() << m.toStdString();
    EXPECT_TRUE(f.run->summary().completed);
}

}  // namespace vltest
