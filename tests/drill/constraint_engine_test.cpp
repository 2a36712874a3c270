// The drill-down constraint run on real databases of every kind the program reaches: an
// "ACCESS" file (SQLite), PostgreSQL through QPSQL, and ODBC server types through
// psqlODBC (one with bracketed names, and "ORACLE", whose statements lose their brackets).
// The stored values are written with bound parameters, so the database holds exactly
// them; each drill on one row must find that row and nothing else, whatever the value.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "app/error_handler.h"
#include "connection/connection.h"
#include "drill/drill_constraint.h"
#include "engine/engine.h"
#include "engine/workgroup.h"
#include "grid/grid_model.h"
#include "tests/support/pg_test_env.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace {

// PostgresEscapes: a server whose strings read backslashes as escapes by default.
enum class Via { Access, Postgres, PostgresEscapes, OdbcServer, OdbcOracle };

struct Shop {
    QString name;    // text row header
    QString opened;  // date row header, ISO
    int code = 0;    // number row header; unique per row
};

// Values that would change the statement if they were written into it as they are, and
// decoys that a damaged literal would match instead.
const std::vector<Shop>& drilledShops() {
    static const std::vector<Shop> shops = {
        {"O'Brien's", "1996-01-05", 1},
        {"x' OR '1'='1", "1996-01-05", 2},
        {"a[b]c", "2001-12-31", 3},
        {"[Shop].[Name]", "2001-12-31", 4},
        {"#1/1/2020#", "2020-01-01", 5},
        {"50% * off? _", "2020-01-01", 6},
        {"ends in a backslash\\", "2020-02-29", 7},
        {"\\' OR 1=1 --", "2020-02-29", 8},
        {"semi; DROP TABLE Shop; --", "1999-07-04", 9},
        {"\"double\" quotes", "1999-07-04", -10},
        {"'", "1970-01-01", 11},
        {"Zürich Straße", "1970-01-01", 12},
    };
    return shops;
}
// A decimal number row header: most such values have no exact binary form.
double price(int code) { return std::round(code * 110.0) / 100.0; }

const std::vector<Shop>& decoys() {
    static const std::vector<Shop> shops = {
        {"abc", "2001-12-31", 103},        {"Shop.Name", "2001-12-31", 104},
        {"x", "1996-01-05", 102},          {"O'Brien's", "1996-01-06", 101},
        {"#1/1/2020#", "2020-01-02", 105}, {"\\", "2020-02-29", 107},
    };
    return shops;
}

class DrillOnDatabase : public ::testing::TestWithParam<Via> {
  protected:
    void SetUp() override {
        folder_ = vltest::freshDir(QStringLiteral("drill_db_%1").arg(int(GetParam())));
        settings_.systemDB = folder_ + "/system.vwg";
        vl::engine::createWorkgroupFile(settings_.systemDB, install_.workgroupUser,
                                        install_.workgroupPassword);
        engine_ = vl::engine::createEngine();
        engine_->setSystemDB(settings_.systemDB);
        handler_ = std::make_unique<vl::ErrorHandler>(app_, settings_, install_, errors_, ui_);
        connection_ = std::make_unique<vl::Connection>(*engine_, *handler_, app_, install_);
        ASSERT_TRUE(connection_->OpenEnvironment());

        QString qtDriver, dbName;
        if (GetParam() == Via::Access) {
            qtDriver = "QSQLITE";
            dbName = folder_ + "/DRILL.MDB";
        } else {
            pg_ = vltest::pgServer();
            ASSERT_TRUE(pg_);
            dbName = vltest::pgFreshDatabase(
                *pg_, QStringLiteral("vl_drill_values_%1").arg(int(GetParam())));
            ASSERT_FALSE(dbName.isEmpty());
            qtDriver = "QPSQL";
        }
        fill(qtDriver, dbName);

        switch (GetParam()) {
            case Via::Access:
                app_.databaseType = "ACCESS";
                ASSERT_TRUE(connection_->OpenConnection("ACCESS", folder_, "DRILL.MDB", "", ""));
                break;
            case Via::Postgres:
            case Via::PostgresEscapes:
                app_.databaseType = "POSTGRESQL";
                ASSERT_TRUE(connection_->OpenConnection(
                    "POSTGRESQL",
                    QString("host=%1 port=%2 dbname=%3").arg(pg_->host).arg(pg_->port).arg(dbName),
                    dbName, pg_->user, pg_->password));
                break;
            case Via::OdbcServer:
            case Via::OdbcOracle:
                app_.databaseType = GetParam() == Via::OdbcServer ? "MSSQL" : "ORACLE";
                ASSERT_TRUE(
                    connection_->OpenConnection(app_.databaseType,
                                                QString("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4")
                                                    .arg(pg_->odbcDriver, pg_->host)
                                                    .arg(pg_->port)
                                                    .arg(dbName),
                                                dbName, pg_->user, pg_->password));
                break;
        }
    }

    // The table, written with bound values. Unquoted lower-case names, so that the
    // bracketed names and the bare ones of "ORACLE" reach the same table.
    void fill(const QString& driver, const QString& dbName) {
        const QString conn = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, conn);
            db.setDatabaseName(dbName);
            if (pg_) {
                db.setHostName(pg_->host);
                db.setPort(pg_->port);
                db.setUserName(pg_->user);
                db.setPassword(pg_->password);
            }
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            if (GetParam() == Via::PostgresEscapes) {
                ASSERT_TRUE(
                    q.exec("ALTER DATABASE " + dbName + " SET standard_conforming_strings = off"));
            }
            ASSERT_TRUE(
                q.exec("CREATE TABLE shop (name VARCHAR(60), opened DATE, code INTEGER, "
                       "price NUMERIC(10, 2))"))
                << q.lastError().text().toStdString();
            std::vector<Shop> all = drilledShops();
            all.insert(all.end(), decoys().begin(), decoys().end());
            // A text row header shows nothing for a Null and for an empty text alike.
            ASSERT_TRUE(q.exec("INSERT INTO shop (name, opened, code) VALUES (NULL, NULL, 20)"));
            ASSERT_TRUE(q.exec("INSERT INTO shop (name, opened, code) VALUES ('', NULL, 21)"));
            for (const Shop& s : all) {
                ASSERT_TRUE(
                    q.prepare("INSERT INTO shop (name, opened, code, price) VALUES (?, ?, ?, ?)"));
                q.addBindValue(s.name);
                q.addBindValue(s.opened);
                q.addBindValue(s.code);
                q.addBindValue(price(s.code));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    // The codes of the rows a constraint selects.
    std::vector<int> codesWhere(const QString& constraint) {
        const QString sql = "SELECT [code] FROM [shop] WHERE " + constraint + " ORDER BY [code]";
        auto rs = connection_->openResults(sql);
        std::vector<int> out;
        if (!rs) {
            ADD_FAILURE() << "statement failed: " << sql.toStdString();
            return out;
        }
        for (; !rs->eof(); rs->moveNext()) out.push_back(rs->value(0).toInt());
        rs->close();
        return out;
    }

    QString folder_;
    std::optional<vltest::PgServer> pg_;
    vl::AppState app_;
    vl::Settings settings_;
    vl::InstallationSettings install_;
    vl::ErrorState errors_;
    vl::ScriptedInteraction ui_;
    std::unique_ptr<vl::engine::Engine> engine_;
    std::unique_ptr<vl::ErrorHandler> handler_;
    std::unique_ptr<vl::Connection> connection_;
};

TEST_P(DrillOnDatabase, EachRowFindsItselfWhateverItsValues) {
    using vl::grid::Block;
    using vl::grid::CellFormat;
    vl::grid::GridModel g;
    const std::vector<vl::drill::RowHeader> headers = {{4, "shop", "name", 10},
                                                       {5, "shop", "opened", 8},
                                                       {6, "shop", "code", 4},
                                                       {7, "shop", "price", 6}};
    const std::vector<Shop>& shops = drilledShops();
    std::vector<vl::drill::DrillCell> all;
    std::vector<int> allCodes;
    for (int i = 0; i < static_cast<int>(shops.size()); ++i) {
        const int r = 73 + i;
        g.setText(4, r, shops[i].name);
        // Dates as the report shows them; every other row as the day number behind them.
        const QDate d = QDate::fromString(shops[i].opened, Qt::ISODate);
        if (i % 2 == 0) {
            g.setText(5, r, QLocale::c().toString(d, "MMM d, yyyy"));
        } else {
            g.setCellFormat(Block::cell(5, r), CellFormat::number());
            g.setNumber(5, r, QDate(1899, 12, 30).daysTo(d));
        }
        g.setCellFormat(Block::cell(6, r), CellFormat::number());
        g.setNumber(6, r, shops[i].code);
        g.setCellFormat(Block::cell(7, r), CellFormat::number());
        g.setNumber(7, r, price(shops[i].code));
        all.push_back({8, r});
        allCodes.push_back(shops[i].code);

        const QString c = vl::drill::buildDrillConstraint(g, headers, {{8, r}}, app_.databaseType);
        EXPECT_EQ(codesWhere(c), std::vector<int>{shops[i].code})
            << shops[i].name.toStdString() << "\n"
            << c.toStdString();
    }
    std::sort(allCodes.begin(), allCodes.end());
    EXPECT_EQ(codesWhere(vl::drill::buildDrillConstraint(g, headers, all, app_.databaseType)),
              allCodes);

    // An empty row header: the rows without a name, whether Null or empty text.
    vl::grid::GridModel blank;
    EXPECT_EQ(codesWhere(vl::drill::buildDrillConstraint(
                  blank, {{4, "shop", "name", 10}, {6, "shop", "opened", 8}}, {{8, 73}},
                  app_.databaseType)),
              (std::vector<int>{20, 21}));
    EXPECT_TRUE(ui_.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, DrillOnDatabase,
                         ::testing::Values(Via::Access, Via::Postgres, Via::PostgresEscapes,
                                           Via::OdbcServer, Via::OdbcOracle),
                         [](const ::testing::TestParamInfo<Via>& paramInfo) {
                             switch (paramInfo.param) {
                                 case Via::Access:
                                     return std::string("Access");
                                 case Via::Postgres:
                                     return std::string("Postgres");
                                 case Via::PostgresEscapes:
                                     return std::string("PostgresEscapes");
                                 case Via::OdbcServer:
                                     return std::string("OdbcServer");
                                 case Via::OdbcOracle:
                                     return std::string("OdbcOracle");
                             }
                             return std::string();
                         });

}  // namespace
