// Keys and restrictions through the whole program: report files opened by the lifecycle,
// run by the workbench (the report run and the real calculation pass), a column added by
// the column builder's drop and the report run again, on a SQLite warehouse and on the
// test run's PostgreSQL server. Every shown row is checked against hand-written SQL.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "connection/login.h"
#include "groups/group_store.h"
#include "layout/formats.h"
#include "query/result_keys.h"
#include "reports/report_definition.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/support/pg_test_env.h"

namespace {

using vl::layout::ReportGrid;
namespace row = vl::layout::row;
const QString kNull = QStringLiteral("\x01NULL");

// The workbench over the sample warehouse: a SQLite file, or a fresh database on the
// test server (then every login is answered with `user` and `password`).
struct Bench {
    Bench(const QString& name, bool onServer) : w(name), pg(onServer) {
        if (!pg) {
            // The families read this copy of the warehouse, not the shared template.
            vl::sample::WarehouseLocation where;
            where.dbConn = w.folder;
            vl::sample::writeMetadata(w.settings.metadataPath, where);
            hand = QSqlDatabase::addDatabase("QSQLITE", "hand-" + QUuid::createUuid().toString());
            hand.setDatabaseName(w.folder + "/RETAIL.MDB");
            EXPECT_TRUE(hand.open());
            return;
        }
        server = vltest::pgServer();
        if (!server) return;
        database = vltest::pgFreshDatabase(*server, "vl_keys_" + name.toLower());
        hand = QSqlDatabase::addDatabase("QPSQL", "hand-" + QUuid::createUuid().toString());
        hand.setHostName(server->host);
        hand.setPort(server->port);
        hand.setUserName(server->user);
        hand.setPassword(server->password);
        hand.setDatabaseName(database);
        EXPECT_TRUE(hand.open()) << hand.lastError().text().toStdString();
        vl::sample::SampleOptions o;
        o.factRows = 3000;
        vl::sample::fillWarehouse(hand, o);
        vl::sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = database;
        where.dbConn =
            QString("host=%1 port=%2 dbname=%3").arg(server->host).arg(server->port).arg(database);
        vl::sample::writeMetadata(w.settings.metadataPath, where);
        user = server->user;
        password = server->password;
        answerLogins();
    }
    // Every Login dialog from now on is answered (and counted).
    void answerLogins() {
        w.ui.onForm("Login", [this](vl::NamedForm& f) {
            ++logins;
            answerLogins();
            auto& l = dynamic_cast<vl::LoginForm&>(f).logic();
            if (cancelLogin) {
                l.pressCancel();
                return 0;
            }
            l.userBox = user;
            l.passwordBox = password;
            l.pressOK();
            return 1;
        });
    }
    ~Bench() {
        const QString name = hand.connectionName();
        hand.close();
        hand = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    void exec(const QStringList& statements) {
        QSqlQuery q(hand);
        for (const QString& s : statements)
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    }

    ReportGrid& grid() { return w.bench->grid(); }

    // Opens `file` through the lifecycle (which reads the family and logs in).
    bool openFile(const QString& file) {
        w.app.familyName = vl::sample::kSalesFamily;
        w.app.reportName = file;
        w.app.reportStorageKind = "Q";
        w.app.currentOperation = "Open Existing Report";
        const bool ok = w.life().DoOpenExistingReport();
        EXPECT_TRUE(ok) << file.toStdString() << ": " << messages().join("\n").toStdString();
        return ok;
    }
    // Writes `r` as a report file (the family comes from a first open of a sample report)
    // and opens it; `tweak` edits the definition before it is saved.
    bool open(const vltest::ReportDef& r, const std::function<void(ReportGrid&)>& tweak = {}) {
        if (w.bench->family().familyName.isEmpty() && !openFile("rep00001.qry")) return false;
        ReportGrid other(*w.handler);
        other.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
        vltest::writeReport(other, w.bench->family(), r);
        if (tweak) tweak(other);
        using namespace vl::layout::row;
        const QString file = QString("keys%1.qry").arg(++files);
        other.setHeaderValue(kReportDescriptor, "    1: keys");
        other.setHeaderValue(kVelmoraVersion, "2.056");
        other.setHeaderValue(kDictionaryVersion, "2.056");
        other.setHeaderValue(kDatabaseType, w.app.databaseType);
        other.setHeaderValue(kDatabaseName, w.app.databaseDescription);
        other.setHeaderValue(kFamily, vl::sample::kSalesFamily);
        other.setHeaderValue(kReportTitle, "keys");
        other.setHeaderValue(kNumberOfColumns, QString::number(other.columnCount()));
        other.setHeaderValue(kNumberOfDimensions, QString::number(other.dimensionCount()));
        other.setHeaderValue(kNumberOfAttributes, QString::number(other.attributeCount()));
        EXPECT_TRUE(vl::reports::SaveRepDefToFile(
            *w.handler, vl::reports::GetRepDefFromSS(other.model(), other.columnCount()),
            w.query + "/" + file));
        w.app.reportChanged = false;
        return openFile(file);
    }
    bool run() { return w.bench->runReport(); }

    // Drops a fact field right of the last column, as the user drags it from the fact list.
    int dropFact(const QString& field) {
        const vl::FamilyModel& fam = w.bench->family();
        int pos = 0;
        for (int i = 0; i < fam.factList.size(); ++i)
            if (fam.factList[i].compare(field, Qt::CaseInsensitive) == 0) pos = i + 1;
        EXPECT_GT(pos, 0) << field.toStdString();
        vl::layout::DragValues v{
            "Field", fam.factTableName, fam.factList[pos - 1], "Sum", pos, QString(), -1, false};
        const vl::grid::GridModel& m = grid().model();
        int x = m.colWidth(0);
        for (int c = vl::layout::kFirstReportCol; c <= grid().lastReportCol(); ++c)
            x += m.colWidth(c);
        return w.bench->columns().SS_DragDrop(v, x + 50, 100);
    }

    QStringList messages() const {
        QStringList out;
        for (const QString& m : w.ui.messages()) out << m;
        return out;
    }

    vltest::WorkbenchFixture w;
    bool pg;
    std::optional<vltest::PgServer> server;
    QString database, user, password;
    QSqlDatabase hand;
    int files = 0;
    int logins = 0;
    bool cancelLogin = false;
};

// value -> the text of a hand-written query's key (kNull for Null, exact otherwise).
QString keyText(const QVariant& v) { return v.isNull() ? kNull : v.toString(); }

// One aggregate per key of a hand-written query.
std::map<QString, double> handSums(QSqlDatabase& db, const QString& sql) {
    std::map<QString, double> out;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return out;
    }
    while (q.next()) out[keyText(q.value(0))] = q.value(1).toDouble();
    return out;
}

std::optional<double> cellNumber(const ReportGrid& g, int col, int r) {
    const vl::grid::CellValue v = g.model().value(col, r);
    if (v.kind == vl::grid::CellValue::Kind::Number) return v.number;
    return std::nullopt;
}

// The shown rows (row-header text, fetched value of each data column) equal the hand
// queries' rows (key shown trimmed, one value per query where the key has one), as
// multisets: a value merged into another key's row makes a pair that does not exist.
void expectShownRows(ReportGrid& g, const std::vector<std::map<QString, double>>& columns) {
    using Row = std::pair<QString, std::vector<std::optional<double>>>;
    std::map<QString, bool> keys;
    for (const auto& c : columns)
        for (const auto& [k, v] : c) keys[k] = true;
    std::vector<Row> want, shown;
    for (const auto& [k, unused] : keys) {
        Row r{k == kNull ? QString() : k.trimmed(), {}};
        for (const auto& c : columns) {
            auto it = c.find(k);
            r.second.push_back(it == c.end() ? std::nullopt : std::optional<double>(it->second));
        }
        want.push_back(r);
    }
    const int S = g.stride();
    for (int r = row::kFirstResult; r <= vl::query::lastResultRow(g); ++r) {
        Row x{g.cellText(vl::layout::kFirstReportCol, r), {}};
        for (size_t c = 0; c < columns.size(); ++c)
            x.second.push_back(cellNumber(g, g.firstDataCol() + int(c) + S, r));
        shown.push_back(x);
    }
    auto round = [](std::vector<Row>& rows) {
        for (Row& r : rows)
            for (auto& v : r.second)
                if (v) v = std::round(*v * 100) / 100;
        std::sort(rows.begin(), rows.end());
    };
    round(want);
    round(shown);
    ASSERT_EQ(shown.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(shown[i].first, want[i].first) << i;
        EXPECT_EQ(shown[i].second, want[i].second) << want[i].first.toStdString();
    }
}

const QString kFrom =
    " FROM \"SALES_FACT\" f JOIN \"PRODUCT\" p ON f.\"PRODUCT_KEY\" = p.\"PRODUCT_KEY\""
    " JOIN \"STORE\" s ON f.\"STORE_KEY\" = s.\"STORE_KEY\""
    " JOIN \"PERIOD\" t ON f.\"PERIOD_KEY\" = t.\"PERIOD_KEY\""
    " JOIN \"CUSTOMER\" c ON f.\"CUSTOMER_KEY\" = c.\"CUSTOMER_KEY\"";

// Keys the database groups apart stay apart: a trailing blank, '' and Null, Null and 0.
// Each case runs one column, adds a second one whose statement lacks one of the pair,
// and runs again.
void keysStayApart(bool pg) {
    struct Case {
        QString name;
        QString table, field, keyExpr;
        QStringList updates;
        QString firstGroupDim, firstGroup, firstWhere;
        QString secondGroupDim, secondGroup, secondWhere;
    } cases[] = {
        {"blank",
         "PRODUCT",
         "BRAND",
         "p.\"BRAND\"",
         {"UPDATE \"PRODUCT\" SET \"BRAND\" = 'Acme ' WHERE \"BRAND\" = 'Acme' AND "
          "\"UNIT_PRICE\" >= 10"},
         "",
         "",
         "",
         "PRODUCT",
         "Premium Items",
         "p.\"UNIT_PRICE\" >= 10"},
        {"empty",
         "PRODUCT",
         "BRAND",
         "p.\"BRAND\"",
         {"UPDATE \"PRODUCT\" SET \"BRAND\" = '' WHERE \"BRAND\" = 'Acme' AND \"UNIT_PRICE\" >= 10",
          "UPDATE \"PRODUCT\" SET \"BRAND\" = NULL WHERE \"BRAND\" = 'Acme'"},
         "",
         "",
         "",
         "PRODUCT",
         "Premium Items",
         "p.\"UNIT_PRICE\" >= 10"},
        {"zero",
         "STORE",
         "SQUARE_FEET",
         "s.\"SQUARE_FEET\"",
         {"UPDATE \"STORE\" SET \"SQUARE_FEET\" = 0 WHERE \"SALES_REGION\" = 'West'",
          "UPDATE \"STORE\" SET \"SQUARE_FEET\" = NULL WHERE \"SALES_REGION\" = 'East'"},
         "STORE",
         "West Region",
         "s.\"SALES_REGION\" = 'West'",
         "",
         "",
         ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        Bench b("apart_" + k.name + (pg ? "_pg" : ""), pg);
        b.exec(k.updates);
        vltest::ReportDef r;
        r.headers = {{k.table, k.field}};
        vltest::DataColDef sales;
        sales.atoms = {"DOLLAR_SALES"};
        if (!k.firstGroup.isEmpty()) sales.base[k.firstGroupDim] = k.firstGroup;
        r.data = {sales};
        ASSERT_TRUE(b.open(r));
        ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
        // The second column takes the report's base groups; the case's group is dropped on it.
        if (!k.secondGroup.isEmpty()) {
            ReportGrid& g = b.grid();
            for (int d = 0; d < b.w.bench->family().dimensionCount(); ++d)
                if (b.w.bench->family().dimensions[d].name == k.secondGroupDim)
                    g.setReportBaseGroup(d, {k.secondGroup, QString()});
        }
        ASSERT_EQ(b.dropFact("UNIT_SALES"), 6);
        ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
        for (const QString& m : b.messages()) ADD_FAILURE() << m.toStdString();
        auto sums = [&](const QString& what, const QString& where) {
            return handSums(b.hand, "SELECT " + k.keyExpr + ", SUM(f.\"" + what + "\")" + kFrom +
                                        (where.isEmpty() ? QString() : " WHERE " + where) +
                                        " GROUP BY " + k.keyExpr);
        };
        expectShownRows(b.grid(),
                        {sums("DOLLAR_SALES", k.firstWhere), sums("UNIT_SALES", k.secondWhere)});
    }
}

TEST(KeysRun, KeysTheDatabaseGroupsApartStayApart) { keysStayApart(false); }
TEST(KeysRun, KeysTheServerGroupsApartStayApart) { keysStayApart(true); }

// A date row header in each of the date formats: after a column is added and the report
// runs again, every day is one row showing its date in the format, with both values.
TEST(KeysRun, EveryDateFormatMergesWithItself) {
    Bench b("dates", false);
    const QString where =
        " WHERE t.\"PERIOD_DATE\" BETWEEN '2023-11-01' AND '2023-12-31' GROUP BY 1 ORDER BY 1";
    auto byDay = [&](const QString& what) {
        std::vector<std::pair<QDate, double>> out;
        QSqlQuery q(b.hand);
        EXPECT_TRUE(q.exec("SELECT t.\"PERIOD_DATE\", SUM(f.\"" + what + "\")" + kFrom + where));
        while (q.next()) out.push_back({q.value(0).toDate(), q.value(1).toDouble()});
        return out;
    };
    const auto sales = byDay("DOLLAR_SALES");
    const auto units = byDay("UNIT_SALES");
    ASSERT_GT(sales.size(), 30u);
    ASSERT_EQ(units.size(), sales.size());
    for (const QString& format : vl::layout::dateFormats()) {
        SCOPED_TRACE(format.toStdString());
        vltest::ReportDef r;
        r.headers = {{"PERIOD", "PERIOD_DATE"}};
        vltest::DataColDef d;
        d.atoms = {"DOLLAR_SALES"};
        r.data = {d};
        r.reportBase["PERIOD"] = "Holiday 2023";
        d.base["PERIOD"] = "Holiday 2023";
        r.data = {d};
        ASSERT_TRUE(b.open(r, [&](ReportGrid& g) {
            g.SetColDataType(4, 8);
            g.SetFormatSpec(4, format);
        }));
        ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
        ASSERT_EQ(b.dropFact("UNIT_SALES"), 6);
        ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
        ReportGrid& g = b.grid();
        ASSERT_EQ(vl::query::resultRowCount(g), int(sales.size()));
        const int S = g.stride();
        for (size_t i = 0; i < sales.size(); ++i) {
            const int at = row::kFirstResult + int(i);
            EXPECT_EQ(g.cellText(4, at), vl::layout::formatDate(sales[i].first, format)) << i;
            EXPECT_NEAR(cellNumber(g, 5 + S, at).value_or(-1), sales[i].second, 0.005) << i;
            EXPECT_NEAR(cellNumber(g, 6 + S, at).value_or(-1), units[i].second, 0.005) << i;
        }
    }
}

// A timestamp row header shows the day it falls on, and two times of one day stay two
// rows through a merge.
TEST(KeysRun, TimestampsShowTheirDayAndStayApart) {
    Bench b("stamps", false);
    b.exec({"ALTER TABLE \"PERIOD\" ADD COLUMN \"STAMP\" TIMESTAMP",
            "UPDATE \"PERIOD\" SET \"STAMP\" = \"PERIOD_DATE\" || ' 18:30:00'",
            // The day after each first of a month has the first's date at 09:00.
            "UPDATE \"PERIOD\" SET \"STAMP\" = date(\"PERIOD_DATE\", '-1 day') || ' 09:00:00' "
            "WHERE strftime('%d', \"PERIOD_DATE\") = '02'"});
    vltest::ReportDef r;
    r.headers = {{"PERIOD", "STAMP"}};
    vltest::DataColDef d;
    d.atoms = {"DOLLAR_SALES"};
    d.base["PERIOD"] = "2023";
    r.data = {d};
    ASSERT_TRUE(b.open(r));
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    ASSERT_EQ(b.dropFact("UNIT_SALES"), 6);
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    ReportGrid& g = b.grid();
    EXPECT_EQ(g.GetColDataType(4), 8);
    std::map<QString, std::vector<std::pair<double, double>>> want;  // shown day -> values
    {
        QSqlQuery q(b.hand);
        ASSERT_TRUE(
            q.exec("SELECT t.\"STAMP\", SUM(CASE WHEN t.\"YEAR\" = 2023 THEN "
                   "f.\"DOLLAR_SALES\" END), SUM(f.\"UNIT_SALES\")" +
                   kFrom + " GROUP BY 1"));
        while (q.next()) {
            const QDateTime at =
                QDateTime::fromString(q.value(0).toString(), "yyyy-MM-dd HH:mm:ss");
            ASSERT_TRUE(at.isValid()) << q.value(0).toString().toStdString();
            want[vl::layout::formatDate(at.date(), "mmm d, yyyy")].push_back(
                {q.value(1).isNull() ? -1 : std::round(q.value(1).toDouble() * 100) / 100,
                 q.value(2).toDouble()});
        }
    }
    ASSERT_EQ(vl::query::resultRowCount(g), [&] {
        int n = 0;
        for (const auto& [day, v] : want) n += int(v.size());
        return n;
    }());
    std::map<QString, std::vector<std::pair<double, double>>> shown;
    const int S = g.stride();
    for (int at = row::kFirstResult; at <= vl::query::lastResultRow(g); ++at) {
        const auto s = cellNumber(g, 5 + S, at);
        shown[g.cellText(4, at)].push_back(
            {s ? std::round(*s * 100) / 100 : -1, cellNumber(g, 6 + S, at).value_or(-1)});
    }
    for (auto& [day, v] : want) std::sort(v.begin(), v.end());
    for (auto& [day, v] : shown) std::sort(v.begin(), v.end());
    EXPECT_EQ(shown, want);
    // 18:30 on May 7 is May 7; the 2nd of a month holds the 1st at 09:00 and at 18:30.
    EXPECT_TRUE(shown.count("May 7, 2023"));
    EXPECT_EQ(shown["Jun 1, 2023"].size(), 2u);
    EXPECT_FALSE(shown.count("Jun 2, 2023"));
}

// A study restriction when the fact table names its key of the dimension differently.
TEST(KeysRun, StudyRestrictsByTheFactTablesOwnKey) {
    Bench b("factkey", false);
    b.exec({"ALTER TABLE \"SALES_FACT\" RENAME COLUMN \"STORE_KEY\" TO \"STORE_ID\""});
    vltest::sqliteExec(b.w.settings.metadataPath,
                       {"UPDATE [Tbl] SET [FactKey] = 'STORE_ID' WHERE [TableName] = 'STORE' AND "
                        "[FamilyName] = 'Retail Sales'"});
    vltest::ReportDef r;
    r.headers = {{"STORE", "CITY"}};
    vltest::DataColDef d;
    d.atoms = {"DOLLAR_SALES"};
    d.study["STORE"] = "WESTSTORES";
    r.data = {d};
    ASSERT_TRUE(b.open(r));
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    EXPECT_TRUE(b.w.errors.reportSQL.contains(
        "[SALES_FACT].[STORE_ID] IN (SELECT [STORE_KEY] FROM [WESTSTORES])"))
        << b.w.errors.reportSQL.toStdString();
    expectShownRows(b.grid(),
                    {handSums(b.hand,
                              "SELECT s.\"CITY\", SUM(f.\"DOLLAR_SALES\") FROM \"SALES_FACT\" f "
                              "JOIN \"STORE\" s ON f.\"STORE_ID\" = s.\"STORE_KEY\" WHERE "
                              "f.\"STORE_ID\" IN (SELECT \"STORE_KEY\" FROM \"WESTSTORES\") "
                              "GROUP BY 1")});
}

// Group constraints cut in front of a doubled quote that closes or sits inside a literal:
// written by the program's own group code, read back by the report (a base group and the
// time group of an average per period) exactly, padded by a CHAR(51) column or not.
void piecesJoinExactly(bool pg) {
    Bench b(pg ? "pieces_pg" : "pieces", pg);
    b.exec(
        {"UPDATE \"CUSTOMER\" SET \"CUSTOMER_NAME\" = 'Christabella O''Brien' WHERE "
         "\"CUSTOMER_KEY\" % 7 = 0"});
    const QString customers =
        "[CUSTOMER].[CUSTOMER_NAME] IN ('Christabella O''Brien','Ann O''Brien')";
    const QString months = "[PERIOD].[MONTH_NAME] IN ('November','December')";
    for (const QString& c : {customers, months})
        ASSERT_EQ(vl::groupConstraintPieces(c, true).value(0).size(), 49) << c.toStdString();
    ASSERT_TRUE(b.openFile("rep00001.qry"));
    vl::Connection& db = *b.w.connection;
    ASSERT_TRUE(vl::writeGroupConstraint(db, "CUSTOMER_GP", "Public", "OBriens", customers));
    ASSERT_TRUE(vl::writeGroupConstraint(db, "PERIOD_GP", "Public", "Year End", months));

    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef sales, perMonth;
    sales.atoms = {"DOLLAR_SALES"};
    sales.base["CUSTOMER"] = "OBriens";
    perMonth.agg = "AvgPeriodSum";
    perMonth.atoms = {"UNIT_SALES"};
    perMonth.base["PERIOD"] = "Year End";
    r.data = {sales, perMonth};
    ASSERT_TRUE(b.open(r));
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    for (const QString& m : b.messages()) ADD_FAILURE() << m.toStdString();
    QSqlQuery q(b.hand);
    ASSERT_TRUE(
        q.exec("SELECT COUNT(*) FROM \"PERIOD\" WHERE \"MONTH_NAME\" IN "
               "('November','December')"));
    ASSERT_TRUE(q.next());
    const double days = q.value(0).toDouble();
    ASSERT_GT(days, 0);
    auto units = handSums(b.hand, "SELECT s.\"SALES_REGION\", SUM(f.\"UNIT_SALES\")" + kFrom +
                                      " WHERE t.\"MONTH_NAME\" IN ('November','December') "
                                      "GROUP BY 1");
    for (auto& [k, v] : units) v /= days;
    expectShownRows(b.grid(),
                    {handSums(b.hand, "SELECT s.\"SALES_REGION\", SUM(f.\"DOLLAR_SALES\")" + kFrom +
                                          " WHERE c.\"CUSTOMER_NAME\" IN ('Christabella "
                                          "O''Brien','Ann O''Brien') GROUP BY 1"),
                     units});
}

TEST(KeysRun, GroupPiecesJoinExactly) { piecesJoinExactly(false); }
TEST(KeysRun, GroupPiecesJoinExactlyOnTheServer) { piecesJoinExactly(true); }

// The server ends the program's session: the next run makes the connection again with the
// login it had; when that login is refused it asks for one; when nothing works it says
// that the connection was lost, and the run after that tries again.
TEST(KeysRun, ARunReconnectsToAServerThatDroppedTheConnection) {
    Bench b("reconnect", true);
    ASSERT_TRUE(b.server);
    const QString role = "vl_keys_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    b.exec({"CREATE ROLE " + role + " LOGIN PASSWORD 'first'",
            "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role});
    // The role goes again however the test ends.
    struct DropRole {
        Bench& b;
        QString role;
        ~DropRole() {
            b.w.connection->CloseConnection();
            QSqlQuery q(b.hand);
            q.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                   role + "'");
            q.exec("DROP OWNED BY " + role);
            q.exec("DROP ROLE " + role);
        }
    } dropRole{b, role};
    b.user = role;
    b.password = "first";
    auto dropSessions = [&] {
        QSqlQuery q(b.hand);
        ASSERT_TRUE(
            q.exec("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                   "usename = '" +
                   role + "'"));
        ASSERT_TRUE(q.next());
        ASSERT_GE(q.value(0).toInt(), 1);
    };
    vltest::ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef d;
    d.atoms = {"DOLLAR_SALES"};
    r.data = {d};
    ASSERT_TRUE(b.open(r));
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    const auto sales = handSums(
        b.hand, "SELECT s.\"SALES_REGION\", SUM(f.\"DOLLAR_SALES\")" + kFrom + " GROUP BY 1");
    const auto units = handSums(
        b.hand, "SELECT s.\"SALES_REGION\", SUM(f.\"UNIT_SALES\")" + kFrom + " GROUP BY 1");
    const int loginsAtStart = b.logins;

    // Silently again with the same login.
    dropSessions();
    ASSERT_EQ(b.dropFact("UNIT_SALES"), 6);
    b.w.ui.clearRecord();
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    EXPECT_TRUE(b.messages().empty()) << b.messages().join("\n").toStdString();
    EXPECT_EQ(b.logins, loginsAtStart);
    expectShownRows(b.grid(), {sales, units});

    // The old login is refused now: the Login dialog asks.
    b.exec({"ALTER ROLE " + role + " PASSWORD 'second'"});
    dropSessions();
    b.password = "second";
    ASSERT_EQ(b.dropFact("DOLLAR_COST"), 7);
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    EXPECT_EQ(b.logins, loginsAtStart + 1);

    // The login is refused and then cancelled: the run ends and says why.
    b.exec({"ALTER ROLE " + role + " PASSWORD 'third'"});
    dropSessions();
    b.cancelLogin = true;
    b.w.ui.clearRecord();
    ASSERT_EQ(b.dropFact("DISCOUNT_AMOUNT"), 8);
    EXPECT_FALSE(b.run());
    EXPECT_EQ(b.w.app.commandState, vl::cmdstate::kSomeColumns);
    const QString said = b.messages().join("\n");
    EXPECT_TRUE(said.contains("The connection to the database " + b.database + " was lost"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("the login was cancelled")) << said.toStdString();
    EXPECT_FALSE(said.contains("third")) << said.toStdString();

    // The next run asks again and completes.
    b.cancelLogin = false;
    b.password = "third";
    b.w.ui.clearRecord();
    ASSERT_TRUE(b.run()) << b.messages().join("\n").toStdString();
    EXPECT_EQ(b.grid().GetStatus(8 + b.grid().stride()), "full");
}

}  // namespace
