// The report run against the test run's PostgreSQL server (database type "POSTGRESQL"):
// the same values as hand-written SQL, and a merge that does not depend on the server's
// text collation.
#include <gtest/gtest.h>

#include <algorithm>

#include "connection/login.h"
#include "query/result_keys.h"
#include "tests/query/aggregate_scenarios.h"
#include "tests/query/correctness.h"
#include "tests/query/hash_literal.h"
#include "tests/query/one_statement.h"
#include "tests/support/pg_test_env.h"

namespace {

class ServerRun : public ::testing::Test {
  protected:
    // `dbOptions` go to CREATE DATABASE; `beforeLogin` runs on the hand connection after
    // the warehouse is filled and before the program logs in.
    void prepare(const QString& name, const QString& dbOptions = {},
                 const std::function<void(QSqlQuery&)>& beforeLogin = {}) {
        pg_ = vltest::pgServer();
        ASSERT_TRUE(pg_);
        dbName_ = vltest::pgFreshDatabase(*pg_, "vl_query_" + name, dbOptions);
        ASSERT_FALSE(dbName_.isEmpty());
        hand_ = QSqlDatabase::addDatabase("QPSQL", "hand_" + name);
        hand_.setHostName(pg_->host);
        hand_.setPort(pg_->port);
        hand_.setUserName(pg_->user);
        hand_.setPassword(pg_->password);
        hand_.setDatabaseName(dbName_);
        ASSERT_TRUE(hand_.open());
        vl::sample::SampleOptions o;
        o.factRows = 3000;
        vl::sample::fillWarehouse(hand_, o);
        if (beforeLogin) {
            QSqlQuery q(hand_);
            beforeLogin(q);
        }

        meta_ = std::make_unique<vltest::MetaFixture>("server_" + name, true, 10);
        vl::sample::WarehouseLocation where;
        where.dbDesc = dbName_;
        where.dbType = "POSTGRESQL";
        where.dbConn =
            QString("host=%1 port=%2 dbname=%3").arg(pg_->host).arg(pg_->port).arg(dbName_);
        vl::sample::writeMetadata(meta_->settings.metadataPath, where);
        meta_->ui.onForm("Login", [this](vl::NamedForm& form) {
            auto& l = dynamic_cast<vl::LoginForm&>(form).logic();
            l.userBox = pg_->user;
            l.passwordBox = pg_->password;
            l.pressOK();
            return 1;
        });
        ASSERT_TRUE(meta_->read(vl::sample::kSalesFamily));
        ASSERT_EQ(meta_->app.databaseType, "POSTGRESQL");
        meta_->ui.clearRecord();
        f_ = std::make_unique<vltest::RunFixture>(*meta_);
    }
    // The run with the real calculation pass (a new one for each call).
    vltest::CalcRunFixture& fresh() {
        c_ = std::make_unique<vltest::CalcRunFixture>(*meta_);
        return *c_;
    }
    void TearDown() override {
        c_.reset();
        f_.reset();
        const QString name = hand_.connectionName();
        hand_.close();
        hand_ = QSqlDatabase();
        if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
    }

    std::optional<vltest::PgServer> pg_;
    QString dbName_;
    QSqlDatabase hand_;
    std::unique_ptr<vltest::MetaFixture> meta_;
    std::unique_ptr<vltest::RunFixture> f_;
    std::unique_ptr<vltest::CalcRunFixture> c_;
};

TEST_F(ServerRun, ValuesEqualHandWrittenSql) {
    prepare("values");
    vltest::runCorrectnessScenario(*f_, hand_);
}

TEST_F(ServerRun, HashInsideAGroupLiteralStays) {
    prepare("hash");
    vltest::runHashLiteralScenario(*f_, hand_);
}

// Brands written in mixed case under a linguistic collation: the server orders "acme"
// before "Acme" before "Blue Ridge", character codes put every capital first. Two
// statements merged must still give one row per brand.
TEST_F(ServerRun, MergeDoesNotDependOnTheServerCollation) {
    prepare("collation");
    QSqlQuery q(hand_);
    ASSERT_TRUE(q.exec(
        "ALTER TABLE \"PRODUCT\" ALTER COLUMN \"BRAND\" TYPE VARCHAR(30) COLLATE \"und-x-icu\""))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(
        "UPDATE \"PRODUCT\" SET \"BRAND\" = lower(\"BRAND\") WHERE \"PRODUCT_KEY\" % 2 = 0"));
    // The server's own order differs from character-code order here.
    ASSERT_TRUE(
        q.exec("SELECT string_agg(b, '|' ORDER BY b) = string_agg(b, '|' ORDER BY b COLLATE \"C\") "
               "FROM (SELECT DISTINCT \"BRAND\" AS b FROM \"PRODUCT\") x"));
    ASSERT_TRUE(q.next());
    ASSERT_FALSE(q.value(0).toBool());

    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "BRAND"}};
    vltest::DataColDef all, west;
    all.atoms = {"DOLLAR_SALES"};
    west.atoms = {"UNIT_SALES"};
    west.base["STORE"] = "West Region";
    r.data = {all, west};
    f_->define(r);
    f_->run->DoCreateReport();
    for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f_->run->summary().completed);
    EXPECT_EQ(f_->run->summary().statements, 2);

    const auto sums = vltest::handQuery(
        hand_,
        "SELECT p.\"BRAND\", SUM(f.\"DOLLAR_SALES\") FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p "
        "ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\" GROUP BY 1",
        1);
    const auto westUnits = vltest::handQuery(
        hand_,
        "SELECT p.\"BRAND\", SUM(f.\"UNIT_SALES\") FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p "
        "ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\" JOIN \"STORE\" s ON f.\"STORE_KEY\" = "
        "s.\"STORE_KEY\" "
        "WHERE s.\"SALES_REGION\" = 'West' GROUP BY 1",
        1);
    ASSERT_EQ(f_->resultRows(), int(sums.size()));
    for (int row = 73; row < 73 + int(sums.size()); ++row) {
        const QString brand = f_->grid.text(4, row);
        if (row > 73) {
            EXPECT_LT(QString::compare(f_->grid.text(4, row - 1), brand, Qt::CaseSensitive), 0);
        }
        ASSERT_TRUE(sums.count(brand)) << brand.toStdString();
        EXPECT_TRUE(vltest::near(f_->grid.value(f_->companion(5), row).number,
                                 sums.at(brand)[0].toDouble()));
        auto w = westUnits.find(brand);
        if (w == westUnits.end())
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
        else
            EXPECT_EQ(f_->grid.value(f_->companion(6), row).number, w->second[0].toDouble())
                << brand.toStdString();
    }
}

// More rows than the grid holds, in an order the server's collation and its place for
// Nulls (after every value) make different from the program's (Null first, character
// codes): the rows passed over while the result is read leave the grid as reading every
// row leaves it, the later statement still merges into the rows shown, and the rows shown
// are the first ones in the program's order.
TEST_F(ServerRun, ACutReportKeepsTheRowsOfReadingEveryRow) {
    prepare("cut");
    QSqlQuery q(hand_);
    ASSERT_TRUE(q.exec(
        "ALTER TABLE \"PRODUCT\" ALTER COLUMN \"BRAND\" TYPE VARCHAR(30) COLLATE \"und-x-icu\""))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(
        "UPDATE \"PRODUCT\" SET \"BRAND\" = lower(\"BRAND\") WHERE \"PRODUCT_KEY\" % 2 = 0"));
    ASSERT_TRUE(q.exec("UPDATE \"PRODUCT\" SET \"BRAND\" = NULL WHERE \"PRODUCT_KEY\" % 7 = 0"));
    const auto sums = vltest::handQuery(
        hand_,
        "SELECT COALESCE(p.\"BRAND\", ''), SUM(f.\"DOLLAR_SALES\") FROM \"SALES_FACT\" f "
        "JOIN \"PRODUCT\" p ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\" GROUP BY 1",
        1);
    const auto westUnits = vltest::handQuery(
        hand_,
        "SELECT COALESCE(p.\"BRAND\", ''), SUM(f.\"UNIT_SALES\") FROM \"SALES_FACT\" f "
        "JOIN \"PRODUCT\" p ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\" JOIN \"STORE\" s "
        "ON f.\"STORE_KEY\" = s.\"STORE_KEY\" WHERE s.\"SALES_REGION\" = 'West' GROUP BY 1",
        1);
    ASSERT_TRUE(sums.count(""));  // the Null brand
    const int room = int(sums.size()) / 2;
    ASSERT_GT(room, 3);
    f_->grid.setMaxRows(72 + room);

    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "BRAND"}};
    vltest::DataColDef all, west;
    all.atoms = {"DOLLAR_SALES"};
    west.atoms = {"UNIT_SALES"};
    west.base["STORE"] = "West Region";
    r.data = {all, west};
    f_->define(r);
    const auto cells = [this] {
        QStringList out;
        for (int row = 73; row <= f_->grid.lastUsedRow(); ++row)
            for (int c = 1; c <= f_->grid.lastUsedCol(); ++c)
                out << f_->grid.text(c, row) + "#" +
                           QString::number(f_->grid.value(c, row).number, 'g', 17);
        return out;
    };
    f_->run->setReadEveryRow(true);
    vl::query::mnuClearAndRun_Click(*f_->run);
    f_->run->setReadEveryRow(false);
    ASSERT_TRUE(f_->run->summary().completed);
    const QStringList every = cells();
    const auto everyMessages = meta_->ui.messages();
    meta_->ui.clearRecord();
    vl::query::mnuClearAndRun_Click(*f_->run);
    ASSERT_TRUE(f_->run->summary().completed);
    EXPECT_EQ(f_->run->summary().statements, 2);
    EXPECT_GT(f_->run->summary().rowsPassed, 0);
    EXPECT_EQ(f_->run->summary().rowsFetched, int(sums.size() + westUnits.size()));
    EXPECT_EQ(cells(), every);
    EXPECT_EQ(meta_->ui.messages(), everyMessages);
    ASSERT_FALSE(everyMessages.empty());
    EXPECT_TRUE(everyMessages[0].endsWith("; the database had " + QString::number(sums.size()) +
                                          " result rows."))
        << everyMessages[0].toStdString();

    // The first rows in the program's order, with the values of hand-written SQL.
    std::vector<QString> brands;
    for (const auto& [brand, v] : sums) brands.push_back(brand);
    std::sort(brands.begin(), brands.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;  // '' (Null) first
    });
    ASSERT_EQ(f_->resultRows(), room);
    for (int i = 0; i < room; ++i) {
        const int row = 73 + i;
        const QString brand = f_->grid.text(4, row);
        EXPECT_EQ(brand, brands[size_t(i)]);
        EXPECT_TRUE(vltest::near(f_->grid.value(f_->companion(5), row).number,
                                 sums.at(brand)[0].toDouble()));
        auto w = westUnits.find(brand);
        if (w == westUnits.end())
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
        else
            EXPECT_EQ(f_->grid.value(f_->companion(6), row).number, w->second[0].toDouble())
                << brand.toStdString();
    }
}

// Distinct counts and averages on the server: rows, break rows and the grand total, also
// with rows removed by a restriction.
TEST_F(ServerRun, BreakAndGrandTotalsOfAvgAndCountDistinct) {
    prepare("totals");
    vltest::runBreakTotalsScenario(*meta_, hand_,
                                   [this]() -> vltest::CalcRunFixture& { return fresh(); },
                                   {{"POSTGRESQL", ""}, {"POSTGRESQL", "1,3,0,,1,G,0,0"}});
}

// The run merges rows by its own key rule, so its figures do not depend on the order in
// which the server delivers them; the statements still ask for the row headers' order
// (for whoever reads the SQL or runs it elsewhere). Every statement the run sends that
// groups rows, the break totals' too, delivers them in that order on the server, whose
// grouping alone would not.
TEST_F(ServerRun, StatementsTheRunSendsDeliverRowsInRowHeaderOrder) {
    prepare("order");
    vltest::CalcRunFixture& f = fresh();
    const QStringList& sent = f.opened;
    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}, {"PRODUCT", "CATEGORY"}};
    vltest::DataColDef sum, avg, west;
    sum.atoms = {"DOLLAR_SALES"};
    avg.agg = "Avg";
    avg.atoms = {"UNIT_SALES"};
    west.agg = "Count Distinct";
    west.atoms = {"CUSTOMER_KEY"};
    west.base["PROMOTION"] = "TV Promotions";
    r.data = {sum, avg, west};
    f.define(r);
    f.rg.SetBreakFiller(4, "Total *");
    f.run->DoCreateReport();
    for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f.run->summary().completed);

    int checked = 0;
    for (const QString& sql : sent) {
        const int groupBy = sql.indexOf(" GROUP BY ");
        if (!sql.startsWith("SELECT [STORE]") || groupBy < 0) continue;
        SCOPED_TRACE(sql.toStdString());
        const int keys = int(sql.mid(groupBy).section(" ORDER BY ", 0, 0).count(", ")) + 1;
        auto rs = meta_->connection->openResults(sql);
        ASSERT_TRUE(rs);
        std::vector<vl::query::KeyValue> previous;
        int rows = 0;
        for (; !rs->eof(); rs->moveNext(), ++rows) {
            std::vector<vl::query::KeyValue> key;
            for (int i = 0; i < keys; ++i)
                key.push_back(vl::query::resultKey(rs->value(i), vl::query::KeyKind::Text));
            if (!previous.empty()) {
                int c = 0;
                for (int i = 0; i < keys && c == 0; ++i)
                    c = vl::query::compareStrict(previous[i], key[i]);
                EXPECT_LT(c, 0) << "row " << rows;
            }
            previous = key;
        }
        rs->close();
        EXPECT_GT(rows, 1);
        ++checked;
    }
    // Two report statements and the totals statements of the average and distinct count.
    EXPECT_GE(checked, 4) << sent.join("\n").toStdString();
}

// A server whose DateStyle reads 1/2/2023 as the 1st of February, in a database with a
// linguistic collation: the sample's "Holiday 2023" group (#11/1/2023# to #12/31/2023#)
// and a group of one day mean the days they name.
TEST_F(ServerRun, DateGroupsDoNotDependOnTheServersDateStyle) {
    prepare("datestyle", "TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US'",
            [this](QSqlQuery& q) {
                ASSERT_TRUE(q.exec("ALTER DATABASE \"" + dbName_ + "\" SET DateStyle = 'ISO, DMY'"))
                    << q.lastError().text().toStdString();
            });
    vl::Connection& connection = *meta_->connection;
    {
        auto rs = connection.openResults(
            "SELECT current_setting('DateStyle') AS S, "
            "(SELECT datcollate FROM pg_database WHERE datname = "
            "current_database()) AS C, "
            "(SELECT datlocprovider FROM pg_database WHERE datname = "
            "current_database()) AS P");
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(rs->value("S").toString(), "ISO, DMY");
        EXPECT_EQ(rs->value("P").toString(), "i");
    }
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "PERIOD_GP", "Public", "Second of January",
                                         "[PERIOD].[PERIOD_DATE] = #1/2/2023#"));
    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef holiday, day;
    holiday.atoms = {"DOLLAR_SALES"};
    holiday.base["PERIOD"] = "Holiday 2023";
    day.atoms = {"UNIT_SALES"};
    day.base["PERIOD"] = "Second of January";
    r.data = {holiday, day};
    f_->define(r);
    f_->run->DoCreateReport();
    for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f_->run->summary().completed);

    const QString joins =
        " FROM \"SALES_FACT\" f JOIN \"STORE\" s ON f.\"STORE_KEY\" = s.\"STORE_KEY\""
        " JOIN \"PERIOD\" t ON f.\"PERIOD_KEY\" = t.\"PERIOD_KEY\"";
    const auto holidays = vltest::handQuery(
        hand_,
        "SELECT s.\"SALES_REGION\", SUM(f.\"DOLLAR_SALES\")" + joins +
            " WHERE t.\"PERIOD_DATE\" BETWEEN DATE '2023-11-01' AND DATE '2023-12-31' GROUP BY 1",
        1);
    const auto second =
        vltest::handQuery(hand_,
                          "SELECT s.\"SALES_REGION\", SUM(f.\"UNIT_SALES\")" + joins +
                              " WHERE t.\"PERIOD_DATE\" = DATE '2023-01-02' GROUP BY 1",
                          1);
    ASSERT_FALSE(holidays.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(f_->resultRows(), int(holidays.size()));
    for (int row = 73; row < 73 + f_->resultRows(); ++row) {
        const QString region = f_->rowKey(row);
        SCOPED_TRACE(region.toStdString());
        EXPECT_TRUE(vltest::near(f_->grid.value(f_->companion(5), row).number,
                                 holidays.at(region)[0].toDouble()));
        const auto d = second.find(region);
        if (d == second.end())
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
        else
            EXPECT_EQ(f_->grid.value(f_->companion(6), row).number, d->second[0].toDouble());
    }
}

// The warehouse's STORE spells its region column in lower case (created without quotes);
// another table has a "SALES_REGION" column. Each [table].[column] is spelt within its own
// table, so the report and its group find STORE's column.
TEST_F(ServerRun, ColumnSpellingIsResolvedWithinItsTable) {
    prepare("spelling", {}, [](QSqlQuery& q) {
        ASSERT_TRUE(q.exec("ALTER TABLE \"STORE\" RENAME COLUMN \"SALES_REGION\" TO sales_region"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(
            q.exec("CREATE TABLE \"REGION_NOTES\" (\"SALES_REGION\" VARCHAR(20), "
                   "\"NOTE\" VARCHAR(40))"));
    });
    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef all, west;
    all.atoms = {"DOLLAR_SALES"};
    west.atoms = {"UNIT_SALES"};
    west.base["STORE"] = "West Region";
    r.data = {all, west};
    f_->define(r);
    f_->run->DoCreateReport();
    for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f_->run->summary().completed);
    const auto sums = vltest::handQuery(
        hand_,
        "SELECT s.sales_region, SUM(f.\"DOLLAR_SALES\"), SUM(CASE WHEN s.sales_region = 'West' "
        "THEN f.\"UNIT_SALES\" END) FROM \"SALES_FACT\" f JOIN \"STORE\" s ON f.\"STORE_KEY\" = "
        "s.\"STORE_KEY\" GROUP BY 1",
        1);
    ASSERT_EQ(f_->resultRows(), int(sums.size()));
    for (int row = 73; row < 73 + f_->resultRows(); ++row) {
        const QString region = f_->rowKey(row);
        SCOPED_TRACE(region.toStdString());
        EXPECT_TRUE(vltest::near(f_->grid.value(f_->companion(5), row).number,
                                 sums.at(region)[0].toDouble()));
        if (region == "West")
            EXPECT_EQ(f_->grid.value(f_->companion(6), row).number, sums.at(region)[1].toDouble());
        else
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
    }
}

// Groups whose constraints are Jet patterns, a class in lower case over capitalised city
// names and a literal # before a digit: the rows Jet would select.
TEST_F(ServerRun, PatternGroupsSelectTheRowsJetSelects) {
    prepare("patterns");
    vl::Connection& connection = *meta_->connection;
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "STORE_GP", "Public", "Cities A to M",
                                         "[STORE].[CITY] LIKE '[a-m]*'"));
    ASSERT_TRUE(vl::writeGroupConstraint(connection, "STORE_GP", "Public", "Number 1x",
                                         "[STORE].[STORE_NAME] LIKE '*[#]1#'"));
    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef cities, numbered;
    cities.atoms = {"DOLLAR_SALES"};
    cities.base["STORE"] = "Cities A to M";
    numbered.atoms = {"UNIT_SALES"};
    numbered.base["STORE"] = "Number 1x";
    r.data = {cities, numbered};
    f_->define(r);
    f_->run->DoCreateReport();
    for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
    ASSERT_TRUE(f_->run->summary().completed);
    const auto sums = vltest::handQuery(
        hand_,
        "SELECT s.\"SALES_REGION\", SUM(CASE WHEN upper(left(s.\"CITY\", 1)) BETWEEN 'A' AND 'M' "
        "THEN f.\"DOLLAR_SALES\" END), SUM(CASE WHEN s.\"STORE_NAME\" ~ '#1[0-9]$' THEN "
        "f.\"UNIT_SALES\" END) FROM \"SALES_FACT\" f JOIN \"STORE\" s ON f.\"STORE_KEY\" = "
        "s.\"STORE_KEY\" GROUP BY 1",
        1);
    int withCities = 0, withNumbers = 0;
    for (int row = 73; row < 73 + f_->resultRows(); ++row) {
        const QString region = f_->rowKey(row);
        SCOPED_TRACE(region.toStdString());
        ASSERT_TRUE(sums.count(region));
        const auto& v = sums.at(region);
        if (v[0].isNull()) {
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(5), row));
        } else {
            ++withCities;
            EXPECT_TRUE(
                vltest::near(f_->grid.value(f_->companion(5), row).number, v[0].toDouble()));
        }
        if (v[1].isNull()) {
            EXPECT_TRUE(f_->grid.isEmpty(f_->companion(6), row));
        } else {
            ++withNumbers;
            EXPECT_EQ(f_->grid.value(f_->companion(6), row).number, v[1].toDouble());
        }
    }
    EXPECT_GT(withCities, 0);
    EXPECT_GT(withNumbers, 0);
}

// The report run's statements are one statement each on a read-only session.
TEST_F(ServerRun, ReportStatementsAreSingleAndReadOnly) {
    prepare("onestatement");
    vltest::runOneStatementScenario(*f_, hand_);
}

}  // namespace
