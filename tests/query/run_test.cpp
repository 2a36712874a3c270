// The report run on the SQLite sample warehouse: values against hand-written SQL, key
// order of merged rows, and what every kind of bad input leaves behind.
#include <gtest/gtest.h>

#include "query/setup_cells.h"
#include "tests/query/correctness.h"
#include "tests/query/hash_literal.h"
#include "tests/query/one_statement.h"

using vltest::DataColDef;
using vltest::MetaFixture;
using vltest::ReportDef;
using vltest::RunFixture;

namespace {

class ReportRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        meta_ = std::make_unique<MetaFixture>(QString("run_") + info->name(), true, 3000);
        ASSERT_TRUE(meta_->read(vl::sample::kSalesFamily));
        meta_->ui.clearRecord();
        f_ = std::make_unique<RunFixture>(*meta_);
        hand_ = QSqlDatabase::addDatabase("QSQLITE", QString("hand_") + info->name());
        hand_.setDatabaseName(meta_->warehouse());
        ASSERT_TRUE(hand_.open());
    }
    void TearDown() override {
        const QString name = hand_.connectionName();
        hand_.close();
        hand_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Every Status of the report's columns and companions.
    QStringList statuses() const {
        QStringList out;
        for (int c = 4; c <= f_->grid.lastUsedCol(); ++c)
            if (!f_->rg.GetStatus(c).isEmpty()) out << f_->rg.GetStatus(c);
        return out;
    }
    static ReportDef simple(const QString& table, const QString& field) {
        ReportDef r;
        r.headers = {{table, field}};
        DataColDef d;
        d.atoms = {"DOLLAR_SALES"};
        r.data = {d};
        return r;
    }

    std::unique_ptr<MetaFixture> meta_;
    std::unique_ptr<RunFixture> f_;
    QSqlDatabase hand_;
};

TEST_F(ReportRunTest, ValuesEqualHandWrittenSql) { vltest::runCorrectnessScenario(*f_, hand_); }

// A "#" inside a group's quoted literal is a character of the value, for the file type and
// for a server type (whose SQL the file database runs as well).
// The report run's statements are one statement each on a read-only session.
TEST_F(ReportRunTest, ReportStatementsAreSingleAndReadOnly) {
    vltest::runOneStatementScenario(*f_, hand_);
}

TEST_F(ReportRunTest, HashInsideAGroupLiteralStaysAsTyped) {
    vltest::runHashLiteralScenario(*f_, hand_);
}
TEST_F(ReportRunTest, HashInsideAGroupLiteralStaysForServerTypes) {
    meta_->app.databaseType = "MSSQL";
    vltest::runHashLiteralScenario(*f_, hand_);
}

// Month numbers 1..12 are merged in numeric order: a second statement finds every row of
// the first instead of inserting "10" after "1".
TEST_F(ReportRunTest, NumericKeysMergeInNumericOrder) {
    ReportDef r = simple("PERIOD", "MONTH_NUMBER");
    DataColDef west;
    west.atoms = {"UNIT_SALES"};
    west.base["STORE"] = "West Region";
    r.data.push_back(west);
    f_->define(r);
    f_->run->DoCreateReport();
    ASSERT_TRUE(f_->run->summary().completed);
    EXPECT_EQ(f_->run->summary().statements, 2);
    ASSERT_EQ(f_->resultRows(), 12);
    for (int m = 1; m <= 12; ++m) {
        const int row = 72 + m;
        EXPECT_EQ(f_->grid.text(4, row), QString::number(m));
        EXPECT_FALSE(f_->grid.isEmpty(f_->companion(5), row)) << m;
        EXPECT_FALSE(f_->grid.isEmpty(f_->companion(6), row)) << m;
    }
}

// A report without a row heading does not run; the status bar says what is missing.
TEST_F(ReportRunTest, ReportWithoutARowHeadingSaysWhyItDoesNotRun) {
    ReportDef r = simple("STORE", "SALES_REGION");
    r.headers.clear();
    f_->define(r);
    f_->run->DoCreateReport();
    EXPECT_TRUE(meta_->ui.messages().empty());
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f_->resultRows(), 0);
    EXPECT_EQ(f_->bar.panelText("Prompt"), "Nothing to run: ");
    EXPECT_EQ(f_->bar.panelText("Variable"),
              "drag a dimension field into the report as a row heading");
    EXPECT_FALSE(meta_->app.flags.reportRunning);

    // With a row heading the same report runs and the prompt is cleared.
    f_->define(simple("STORE", "SALES_REGION"));
    f_->run->DoCreateReport();
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kRun);
    EXPECT_EQ(f_->bar.panelText("Prompt"), "");
}

TEST_F(ReportRunTest, MissingGroupStopsTheRun) {
    ReportDef r = simple("STORE", "SALES_REGION");
    r.data[0].base["PRODUCT"] = "No Such Group";
    f_->define(r);
    f_->run->DoCreateReport();
    EXPECT_EQ(meta_->ui.messages(),
              (std::vector<QString>{
                  "Couldn't find the group No Such Group. Consider changing your report."}));
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f_->calcRuns, 0);
    EXPECT_EQ(f_->resultRows(), 0);
    EXPECT_EQ(f_->rg.GetStatus(f_->companion(5)), "empty");  // fetched again next time
    EXPECT_FALSE(meta_->app.flags.reportRunning);
}

TEST_F(ReportRunTest, IncompatibleRowHeaderStopsTheRun) {
    ReportDef r = simple("PRODUCT", "DEPARTMENT");
    r.headers.push_back({"SUPPLIER", "COUNTRY"});
    f_->define(r);
    f_->run->DoCreateReport();
    EXPECT_EQ(
        meta_->ui.messages(),
        (std::vector<QString>{"The attribute COUNTRY cannot be used as a row header because it is "
                              "incompatible with column C. You must remove one of them."}));
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f_->rg.GetStatus(f_->companion(6)), "empty");
}

TEST_F(ReportRunTest, MalformedGroupCellStopsTheRun) {
    f_->define(simple("PRODUCT", "DEPARTMENT"));
    f_->rg.setBaseGroupCell(f_->companion(5), 2, "STORE All Stores");
    f_->run->DoCreateReport();
    ASSERT_FALSE(meta_->ui.messages().empty());
    EXPECT_EQ(meta_->ui.messages()[0], vl::query::cellmsg::kConstraint);
    EXPECT_EQ(meta_->errors.failingProcedure, "explicitcolbasegroup");
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f_->rg.GetStatus(f_->companion(5)), "empty");
    EXPECT_EQ(f_->resultRows(), 0);
}

TEST_F(ReportRunTest, RejectedStatementEndsTheRunThroughTheErrorProtocol) {
    // The report's own names are checked before anything is sent; a stored group naming a
    // field the dimension lacks reaches the database, which refuses the statement.
    QSqlQuery q(hand_);
    ASSERT_TRUE(
        q.exec("INSERT INTO PRODUCT_GP (PRODUCT_KEY, PRODUCT_GRP_NAME, PRODUCT_OWNER, "
               "PRODUCT_TYPE, PRODUCT_SQL) VALUES (1, 'Missing Field', 'Public', '', "
               "'[PRODUCT].[NO_SUCH_FIELD] IN (''x'')')"));
    ReportDef r = simple("PRODUCT", "DEPARTMENT");
    r.data[0].base["PRODUCT"] = "Missing Field";
    f_->define(r);
    f_->run->DoCreateReport();
    ASSERT_EQ(meta_->ui.messages().size(), 1u);
    EXPECT_TRUE(meta_->ui.messages()[0].contains("NO_SUCH_FIELD"))
        << meta_->ui.messages()[0].toStdString();
    EXPECT_TRUE(meta_->errors.lastSQL.startsWith("CreateReport: SELECT [PRODUCT].[DEPARTMENT]"));
    EXPECT_TRUE(meta_->errors.lastSQL.contains("NO_SUCH_FIELD"));
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f_->rg.GetStatus(f_->companion(5)), "empty");
    EXPECT_EQ(f_->calcRuns, 0);
    EXPECT_FALSE(meta_->app.flags.reportRunning);
}

// When no statement returns rows the result is empty: the message names the first
// column and every atom is fetched again next time. A later statement without rows keeps
// the rows already shown and only its column stays empty.
TEST_F(ReportRunTest, EmptyResultOnlyWhenNoStatementReturnsRows) {
    ReportDef r = simple("PRODUCT", "DEPARTMENT");
    DataColDef none;
    none.atoms = {"UNIT_SALES"};
    none.base["PERIOD"] = "Holiday 2023";
    none.base["PROMOTION"] = "No Promotion";
    none.base["STORE"] = "West Region";
    r.data.push_back(none);
    f_->define(r);
    // No Holiday sale in a region that does not exist: the drill constraint empties it.
    vl::layout::ReportGrid& s = f_->rg;
    f_->drill = "([PRODUCT].[DEPARTMENT] IN ('No Department'))";
    f_->run->DoCreateReport();
    EXPECT_EQ(meta_->ui.messages(), (std::vector<QString>{"No rows were returned for column B."}));
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    for (const QString& st : statuses()) EXPECT_EQ(st, "empty");
    EXPECT_EQ(f_->calcRuns, 0);

    // Rows already shown stay when a later statement finds nothing.
    f_->drill.clear();
    meta_->ui.clearRecord();
    s.SetStatus(f_->companion(6), "full");  // fetched later
    f_->run->DoCreateReport();
    ASSERT_TRUE(f_->run->summary().completed);
    const int rows = f_->resultRows();
    ASSERT_GT(rows, 0);
    s.SetStatus(f_->companion(6), "empty");
    f_->drill = "([PRODUCT].[DEPARTMENT] IN ('No Department'))";
    f_->run->DoCreateReport();
    EXPECT_TRUE(meta_->ui.messages().empty());
    EXPECT_TRUE(f_->run->summary().completed);
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kRun);
    EXPECT_EQ(f_->run->summary().note, "No rows were returned for column C.");
    EXPECT_EQ(f_->resultRows(), rows);
    // Fetched, the one without rows too: running again sends nothing.
    EXPECT_EQ(s.GetStatus(f_->companion(5)), "full");
    EXPECT_EQ(s.GetStatus(f_->companion(6)), "full");
    for (int row = 73; row < 73 + rows; ++row) EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
}

TEST_F(ReportRunTest, MoreRowsThanTheGridHoldsIsReportedAsCut) {
    f_->grid.setMaxRows(172);  // room for 100 result rows
    f_->define(simple("CUSTOMER", "CUSTOMER_ID"));
    f_->run->DoCreateReport();
    const auto distinct = vltest::handQuery(
        hand_,
        "SELECT 'x', COUNT(DISTINCT c.\"CUSTOMER_ID\") FROM \"SALES_FACT\" f JOIN \"CUSTOMER\" c "
        "ON f.\"CUSTOMER_KEY\" = c.\"CUSTOMER_KEY\"",
        1);
    const int all = distinct.at("x")[0].toInt();
    ASSERT_GT(all, 100);
    EXPECT_EQ(f_->resultRows(), 100);
    EXPECT_EQ(f_->run->summary().rowsCut, all - 100);
    ASSERT_EQ(meta_->ui.messages().size(), 1u);
    EXPECT_TRUE(meta_->ui.messages()[0].startsWith("The report was cut"))
        << meta_->ui.messages()[0].toStdString();
    EXPECT_TRUE(meta_->ui.messages()[0].contains(QString::number(all - 100)));
    // The rows shown are the first ones in key order.
    const auto lowest = vltest::handQuery(
        hand_,
        "SELECT 'x', MIN(c.\"CUSTOMER_ID\") FROM \"SALES_FACT\" f JOIN \"CUSTOMER\" c "
        "ON f.\"CUSTOMER_KEY\" = c.\"CUSTOMER_KEY\"",
        1);
    EXPECT_EQ(f_->grid.text(4, 73), lowest.at("x")[0].toString());
}

TEST_F(ReportRunTest, F10AbortLeavesNoRows) {
    f_->define(simple("CUSTOMER", "CUSTOMER_ID"));
    // A clock that moves a second per look: every step of the run repaints (and polls).
    qint64 ms = 0;
    f_->status.setClock([&] { return ms += 1000; });
    int repaints = 0;
    f_->statusHost.onEvents = [&] {
        if (++repaints == 20) f_->keys.hold(vl::Key::F10, true);
    };
    meta_->ui.answer(vl::Answer::Yes);
    f_->run->DoCreateReport();
    EXPECT_EQ(meta_->ui.messages(), (std::vector<QString>{"Do you want to abort running report?"}));
    EXPECT_EQ(f_->resultRows(), 0);
    EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kSomeColumns);
    for (const QString& st : statuses()) EXPECT_EQ(st, "empty");
    EXPECT_FALSE(meta_->app.flags.reportRunning);
    EXPECT_EQ(f_->calcRuns, 0);
}

TEST_F(ReportRunTest, ClearRowsAndRunFetchesEverythingAgain) {
    f_->define(simple("PRODUCT", "DEPARTMENT"));
    vl::query::mnuCreateReport_Click(*f_->run);
    const int rows = f_->resultRows();
    ASSERT_GT(rows, 0);
    vl::query::mnuClearAndRun_Click(*f_->run);
    EXPECT_EQ(f_->run->summary().statements, 1);
    EXPECT_EQ(f_->resultRows(), rows);
    // Clear Rows and Run logs itself, then the grid's DeleteAllRows logs, then the run.
    EXPECT_EQ(meta_->errors.lastActions[0], "Run Report");
    EXPECT_EQ(meta_->errors.lastActions[1], "Delete All Rows");
    EXPECT_EQ(meta_->errors.lastActions[2], "Clear Rows and Run");
    EXPECT_EQ(f_->states.last(), vl::cmdstate::kRun);
    EXPECT_TRUE(meta_->errors.reportSQL.endsWith("\r\n"));
}

// A report of row headers only fetches once; a second run only recalculates.
TEST_F(ReportRunTest, RowHeaderReportFetchesOnce) {
    ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"STORE", "SALES_REGION"}};
    f_->define(r);
    f_->run->DoCreateReport();
    const auto q = vltest::handQuery(
        hand_,
        "SELECT p.\"DEPARTMENT\", s.\"SALES_REGION\" FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p ON "
        "f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\" JOIN \"STORE\" s ON f.\"STORE_KEY\" = "
        "s.\"STORE_KEY\" "
        "GROUP BY 1, 2",
        2);
    EXPECT_EQ(f_->resultRows(), int(q.size()));
    for (int row = 73; row < 73 + int(q.size()); ++row) EXPECT_TRUE(q.count(f_->rowKey(row)));
    EXPECT_EQ(f_->calcRuns, 1);
    f_->run->DoCreateReport();
    EXPECT_EQ(f_->run->summary().statements, 0);
    EXPECT_EQ(f_->calcRuns, 2);
}

}  // namespace
