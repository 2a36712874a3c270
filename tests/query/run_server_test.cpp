// The report run against the test run's PostgreSQL server (database type "POSTGRESQL"):
// the same values as hand-written SQL, and a merge that does not depend on the server's
// text collation.
#include <gtest/gtest.h>

#include "connection/login.h"
#include "tests/query/correctness.h"
#include "tests/query/hash_literal.h"
#include "tests/support/pg_test_env.h"

namespace {

class ServerRun : public ::testing::Test {
  protected:
    void prepare(const QString& name) {
        pg_ = vltest::pgServer();
        ASSERT_TRUE(pg_);
        dbName_ = vltest::pgFreshDatabase(*pg_, "vl_query_" + name);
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
    void TearDown() override {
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
        if (row > 73)
            EXPECT_LT(QString::compare(f_->grid.text(4, row - 1), brand, Qt::CaseSensitive), 0);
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

}  // namespace
