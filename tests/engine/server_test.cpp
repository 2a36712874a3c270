// The engine against the run's real PostgreSQL server, through QPSQL and through ODBC
// (psqlODBC): the same core cases for both, plus connection failures.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/error_handler.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/workgroup.h"
#include "tests/engine/dialect_cases.h"
#include "tests/support/pg_test_env.h"
#include "tests/support/test_env.h"

namespace vl::engine {
namespace {

// Runs f and returns the error it threw, so the caller can go on to check its text. A wrong number
// is recorded and the error still returned. If nothing is thrown, the failure is recorded and an
// error numbered 0 comes back. Exceptions of other types pass through to gtest.
template <typename F>
VlError expectError(F&& f, int32_t number) {
    try {
        f();
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), number) << e.description().toStdString();
        return e;
    }
    ADD_FAILURE() << "no error, expected " << number;
    return VlError(0, {});
}

enum class Via { QPSQL, ODBC };

// Runs each test once per login path. The workgroup file is shared by the whole suite, while the
// database, engine and workspace are made anew for every test, so tables left by one test cannot
// disturb another.
class ServerEngine : public ::testing::TestWithParam<Via> {
  protected:
    // The account written here must match the one SetUp logs in with.
    static void SetUpTestSuite() {
        wg_ = new QString(vltest::freshDir("workgroup") + "/system.vwg");
        createWorkgroupFile(*wg_, "admin", "pw");
    }
    static void TearDownTestSuite() { delete wg_; }

    void SetUp() override {
        pg_ = vltest::pgServer();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may dereference
        // pg_ and ws_ unchecked.
        ASSERT_TRUE(pg_);
        // Each login path gets a database name of its own, so the two runs of a test do not share
        // tables.
        dbName_ = vltest::pgFreshDatabase(
            *pg_, GetParam() == Via::QPSQL ? "vl_engine_qpsql" : "vl_engine_odbc");
        ASSERT_FALSE(dbName_.isEmpty());
        engine_ = createEngine();
        // The workgroup file is named before the workspace is created, since the admin account
        // used there is defined in it.
        engine_->setSystemDB(*wg_);
        ws_ = engine_->createWorkspace("DATA", "admin", "pw");
    }

    // Port 0 means the server's own port. Without arguments this gives the login that open() uses;
    // the failure tests pass a wrong password or another port.
    QString connect(const QString& password = {}, int port = 0) const {
        // A copy, so that a changed port does not stay in pg_ for later calls.
        vltest::PgServer s = *pg_;
        if (port) s.port = port;
        return GetParam() == Via::QPSQL ? vltest::pgConnect(s, dbName_, password)
                                        : vltest::pgOdbcConnect(s, dbName_, password);
    }
    std::unique_ptr<Database> open() {
        return ws_->openDatabase("Warehouse", false, false, connect());
    }
    Backend backend() const {
        return GetParam() == Via::QPSQL ? Backend::PostgreSQL : Backend::ODBC;
    }

    static QString* wg_;
    std::optional<vltest::PgServer> pg_;
    QString dbName_;
    // Declared before ws_, so the workspace is destroyed first and its engine after it.
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Workspace> ws_;
};
QString* ServerEngine::wg_ = nullptr;

TEST_P(ServerEngine, GroupTablesDefaultGroupAndDates) {
    auto db = open();
    EXPECT_EQ(db->backend(), backend());
    EXPECT_EQ(db->name(), "Warehouse");
    db->execute(
        "CREATE TABLE [Store_GP] ([Store_KEY] INTEGER, [Store_GRP_NAME] CHAR(50), "
        "[Store_OWNER] CHAR(20), [Store_TYPE] CHAR(10), [Store_SQL] CHAR(51))");
    db->execute(
        "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
        "[Store_SQL]) VALUES (0, 'All Stores', 'Public', 'default', '')");
    // The doubled quote stands for one quote in the name, and the last value is a text that merely
    // looks like SQL: its brackets and date literal must be stored unchanged, which the query for
    // this row checks below.
    db->execute(
        "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
        "[Store_SQL]) VALUES (1, 'Kid''s * stores', 'Public', '', '[Opened] > #1/1/2020#')");
    db->execute(
        "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), STUDY_OWNER "
        "CHAR(20), STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))");

    // The type column is CHAR(10), so the server pads 'default' with three blanks; the trailing
    // star lets the pattern match the padded value. The second row's empty type does not match,
    // leaving one record.
    auto def = db->openRecordset(
        "SELECT [Store_GRP_NAME] AS COL1 FROM [Store_GP] WHERE [Store_TYPE] LIKE 'default*'",
        kSnapshot, kPassThrough);
    ASSERT_EQ(def->recordCount(), 1);
    // The field is asked for as col1 although the alias is COL1, so lookup by name must ignore
    // case. Trimming removes the blanks that pad CHAR(50).
    EXPECT_EQ(def->value("col1").toString().trimmed(), "All Stores");
    EXPECT_EQ(def->fieldType(0), kText);

    // With = instead of LIKE the star is an ordinary character and must match itself.
    auto kid = db->openRecordset(
        "SELECT [Store_SQL] FROM [Store_GP] WHERE [Store_GRP_NAME] = 'Kid''s * stores'");
    ASSERT_EQ(kid->recordCount(), 1);
    EXPECT_EQ(kid->value(0).toString().trimmed(), "[Opened] > #1/1/2020#");

    db->execute(
        "CREATE TABLE [Day] ([DayKey] INTEGER, [Day] DATE, [Stamp] TIMESTAMP, "
        "[Sales] DOUBLE PRECISION, [Rate] REAL, [Note] TEXT)");
    // The third row writes its year with two digits: #2/1/20# has to become 1 February 2020 for
    // the checks below to hold.
    db->execute(
        "INSERT INTO [Day] VALUES (1, #12/30/2019#, #12/30/2019 11:15:00 PM#, 10.5, 0.5, 'x'),"
        " (2, #1/2/2020#, NULL, 20, NULL, NULL), (3, #2/1/20#, NULL, 30, NULL, NULL)");
    // DISTINCTROW is Jet's word and unknown to PostgreSQL, so the engine has to deal with it. The
    // date condition drops key 1 (30 December 2019) and the order puts key 2 before key 3.
    auto days = db->openRecordset(
        "SELECT DISTINCTROW [DayKey], [Day], [Stamp], [Sales], [Rate], [Note] "
        "FROM [Day] WHERE [Day] >= #1/1/2020# ORDER BY [Day]");
    ASSERT_EQ(days->recordCount(), 2);
    // DATE and TIMESTAMP both give kDate, while REAL gives kNumber and not kDouble, and TEXT gives
    // kMemo.
    const int types[] = {kLong, kDate, kDate, kDouble, kNumber, kMemo};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(days->fieldType(i), types[i]) << i;
    // Although both column kinds share one type code, the value of a DATE column must arrive as a
    // plain date without a time.
    EXPECT_EQ(days->value("Day").metaType().id(), QMetaType::QDate);
    EXPECT_EQ(days->value("Day").toDate(), QDate(2020, 1, 2));
    EXPECT_EQ(days->value("DayKey").toInt(), 2);
    EXPECT_TRUE(days->value("Stamp").isNull());
    // Month comes first: this is 1 February, key 3 with sales 30. Read day first it would be 2
    // January and find key 2 with sales 20.
    days->findFirst("[Day] = #2/1/2020#");
    ASSERT_FALSE(days->noMatch());
    EXPECT_DOUBLE_EQ(days->value("Sales").toDouble(), 30.0);
    // Key 1 is in the table but was filtered out by the query, so the search must cover the
    // recordset's rows only.
    days->findFirst("[DayKey] = 1");
    EXPECT_TRUE(days->noMatch());

    // 11:15 PM must come back as 23:15; the forward-only recordset is then at its end after one
    // step.
    auto stamp =
        db->openRecordset("SELECT [Stamp] FROM [Day] WHERE [DayKey] = 1", kSnapshot, kForwardOnly);
    ASSERT_FALSE(stamp->eof());
    EXPECT_EQ(stamp->value(0).toDateTime(), QDateTime(QDate(2019, 12, 30), QTime(23, 15)));
    stamp->moveNext();
    EXPECT_TRUE(stamp->eof());
}

TEST_P(ServerEngine, QuotedIdentifiersKeepTheirCaseAndTableDefsListColumns) {
    auto db = open();
    db->execute(
        "CREATE TABLE [Product Dim] ([ProductKey] INTEGER, [BrandName] VARCHAR(40), [Launch] "
        "DATE)");
    db->execute(
        "INSERT INTO [Product Dim] ([ProductKey], [BrandName], [Launch]) VALUES (7, 'Acme', "
        "#3/4/2021#)");
    // A bracketed table name alone, without SELECT, opens the whole table.
    auto rs = db->openRecordset("[Product Dim]");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->fieldName(1), "BrandName");
    // The field is found in any case, although fieldName keeps the spelling BrandName.
    EXPECT_EQ(rs->value("brandname").toString(), "Acme");
    EXPECT_EQ(rs->value("Launch").toDate(), QDate(2021, 3, 4));
    // Unquoted, the server folds the name to lower case: a different (missing) table.
    expectError([&] { db->openRecordset("SELECT ProductKey FROM ProductDim"); }, 3011);

    const auto defs = db->tableDefs();
    const TableDef* t = nullptr;
    for (const auto& d : defs)
        if (d.name == "Product Dim") t = &d;
    // ASSERT and not EXPECT, because the lines below dereference t.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->attributes & kSystemObjectMask, 0u);
    ASSERT_EQ(t->columns.size(), 3u);
    EXPECT_EQ(t->columns[0].name, "ProductKey");
    EXPECT_EQ(t->columns[0].typeCode, kLong);
    EXPECT_EQ(t->columns[1].name, "BrandName");
    EXPECT_EQ(t->columns[1].typeCode, kText);
    // The declared length of VARCHAR(40) must reach the definition.
    EXPECT_EQ(t->columns[1].definedSize, 40);
    EXPECT_EQ(t->columns[2].typeCode, kDate);
}

// The program's names match tables and columns without regard to case, as the lists show
// them re-cased: each one is sent in the database's own spelling. Exact names stay, and
// a name that two spellings share is sent as written.
TEST_P(ServerEngine, NamesAreSentInTheDatabasesSpelling) {
    auto db = open();
    // Amount and AMOUNT differ only in case. Quoted names keep their case in PostgreSQL, so both
    // can exist in one table.
    db->execute(
        "CREATE TABLE [STORE] ([STORE_KEY] INTEGER, [SALES_REGION] VARCHAR(20), "
        "[Amount] INTEGER, [AMOUNT] INTEGER)");
    db->execute(
        "INSERT INTO [Store] ([Store_Key], [Sales_Region], [Amount], [AMOUNT]) "
        "VALUES (1, 'West', 10, 20)");
    // One table is written as Store, store and STORE in a single statement; all three must resolve
    // to STORE, or the server would report a missing table.
    auto rs = db->openRecordset(
        "SELECT [Store].[Sales_Region], Sum([store].[Store_Key]) AS Col1 FROM [Store] "
        "WHERE [STORE].[sales_region] = 'West' GROUP BY [Store].[Sales_Region]");
    ASSERT_EQ(rs->recordCount(), 1);
    // The statement asked for Sales_Region; the result carries the database's spelling.
    EXPECT_EQ(rs->fieldName(0), "SALES_REGION");
    EXPECT_EQ(rs->value("Col1").toInt(), 1);
    // Text inside literals and double quotes is left alone.
    rs = db->openRecordset("SELECT '[Sales_Region]' AS \"[x]\" FROM [STORE]");
    EXPECT_EQ(rs->value(0).toString(), "[Sales_Region]");
    EXPECT_EQ(rs->fieldName(0), "[x]");
    // Each name matches one column exactly, so the two must not be merged: 10 and 20 come back
    // apart.
    auto both = db->openRecordset("SELECT [Amount] AS A, [AMOUNT] AS B FROM [STORE]");
    EXPECT_EQ(both->value("A").toInt(), 10);
    EXPECT_EQ(both->value("B").toInt(), 20);
    // Here amount fits both columns and equals neither, so it goes out as written and the server
    // finds no such column.
    expectError([&] { db->openRecordset("SELECT [amount] FROM [STORE]"); }, 3265);
    // A table created after the names were read is found too.
    db->execute("CREATE TABLE [WEST_STORES] ([STORE_KEY] INTEGER)");
    // Both names differ in case from the tables, and WEST_STORES is newer than the first lookup,
    // so names read once and kept would miss it.
    db->execute("INSERT INTO [West_Stores] SELECT [Store_Key] FROM [store]");
    EXPECT_EQ(db->openRecordset("SELECT [Store_Key] FROM [West_Stores]")->recordCount(), 1);
}

// Under a linguistic collation, as through the ODBC driver: the same rows as Jet.
TEST_P(ServerEngine, LikePatternsAndDateLiteralsMeanWhatJetMeans) {
    auto db = open();
    // The und-x-icu collation is available only when PostgreSQL was built with ICU support;
    // without it the table cannot be created.
    vltest::checkLikePatterns(*db, "VARCHAR(40) COLLATE \"und-x-icu\"");
    vltest::checkDateLiterals(*db);
}

// Each [table].[column] is spelt as its own table spells it: another table's upper-case
// column of the same name changes nothing.
TEST_P(ServerEngine, ColumnSpellingIsResolvedWithinItsTable) {
    auto db = open();
    {
        // The tables are made over a connection outside the engine, so that their names reach the
        // server unquoted. The block ends the life of both the query and the handle before
        // removeDatabase.
        QSqlDatabase hand = QSqlDatabase::addDatabase("QPSQL", "spell_" + dbName_);
        hand.setHostName(pg_->host);
        hand.setPort(pg_->port);
        hand.setUserName(pg_->user);
        hand.setPassword(pg_->password);
        hand.setDatabaseName(dbName_);
        ASSERT_TRUE(hand.open());
        QSqlQuery q(hand);
        // Unquoted: the server folds these names to lower case.
        ASSERT_TRUE(q.exec("CREATE TABLE store (store_key INTEGER, sales_region VARCHAR(20))"));
        ASSERT_TRUE(q.exec("INSERT INTO store VALUES (1, 'West'), (2, 'East')"));
        // REGION_MAP holds the very spellings SALES_REGION and STORE_KEY that the next query uses
        // for the lower-case table store.
        ASSERT_TRUE(
            q.exec("CREATE TABLE \"REGION_MAP\" (\"SALES_REGION\" VARCHAR(20), "
                   "\"STORE_KEY\" INTEGER)"));
        hand.close();
    }
    QSqlDatabase::removeDatabase("spell_" + dbName_);
    // These names must be sent as sales_region and store_key. A search across all tables would
    // find the exact upper-case match in REGION_MAP and keep a spelling that store does not have.
    auto rs = db->openRecordset(
        "SELECT [Store].[SALES_REGION], Count([STORE].[STORE_KEY]) AS N FROM [STORE] "
        "WHERE [STORE].[SALES_REGION] = 'West' GROUP BY [Store].[SALES_REGION]");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toString(), "West");
    EXPECT_EQ(rs->value("N").toInt(), 1);
    // Names on their own: the columns of the statement's own tables.
    EXPECT_EQ(db->openRecordset("SELECT [SALES_REGION] FROM [STORE] ORDER BY [STORE_KEY]")
                  ->value(0)
                  .toString(),
              "West");
    // The table is empty, so 0 records is the expected result; the point is that the statement
    // runs with this table's upper-case spelling.
    EXPECT_EQ(db->openRecordset("SELECT [Sales_Region] FROM [REGION_MAP]")->recordCount(), 0);
}

// A text holding a second statement is refused and nothing of it runs; a read-only
// session refuses writes, also after a statement that tried to lift the read-only default.
TEST_P(ServerEngine, OneStatementPerCallAndNoWriteOnAReadOnlySession) {
    auto db = open();
    db->execute("CREATE TABLE [T] ([A] INTEGER)");
    db->execute("INSERT INTO [T] ([A]) VALUES (1)");
    // The last two texts test where a literal or a name ends. E'\'' is a complete literal holding
    // one quote, so its semicolon stands outside; a reader ignoring the backslash would take the
    // rest as text. In the same way, taking ]] for an escaped bracket would hide the DELETE inside
    // a long name.
    const char* texts[] = {
        "SELECT * FROM [T]; DELETE FROM [T]",
        "SELECT * FROM [T];DROP TABLE [T];",
        "SELECT E'\\'' ; DELETE FROM \"T\"; --'",
        "SELECT * FROM [T]]; DELETE FROM T; --]",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_THROW(db->openRecordset(t), VlError);
        EXPECT_THROW(db->execute(t), VlError);
    }
    // One row left shows that neither the DELETE nor the DROP ran.
    EXPECT_EQ(db->openRecordset("SELECT [A] FROM [T]")->recordCount(), 1);

    if (GetParam() == Via::QPSQL) {
        // The third argument opens this session read-only, while db stays writable and serves to
        // count the rows.
        auto ro = ws_->openDatabase("Warehouse", false, true, connect());
        // With RETURNING a DELETE gives rows like a query, so openRecordset has to refuse it as
        // well as execute.
        expectError([&] { ro->openRecordset("DELETE FROM [T] RETURNING [A]"); }, 3027);
        expectError([&] { ro->execute("DROP TABLE [T]"); }, 3027);
        // Each statement that lifts the session's read-only default (or begins a block
        // that writes), followed by writes: none of them writes.
        const char* lifts[] = {
            "SELECT set_config('default_transaction_read_only', 'off', false)",
            "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
            "SET default_transaction_read_only = off",
            "RESET default_transaction_read_only",
            "RESET ALL",
            "DISCARD ALL",
            "BEGIN READ WRITE",
            "START TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ WRITE",
            ("DO $$BEGIN PERFORM set_config('default_transaction_read_only', 'off', false); "
             "COMMIT; DELETE FROM \"T\"; END$$"),  // one statement over two lines
        };
        // The DO text commits after switching the default, so its DELETE would begin in a new
        // transaction under the changed setting. Every round starts from the same single row and
        // uses the same read-only session, so a setting lifted in one round would also show in the
        // next.
        for (const char* lift : lifts) {
            SCOPED_TRACE(lift);
            try {
                ro->execute(lift);
            } catch (const VlError&) {
                // refused: as good as lifting nothing
            }
            // The statement starts with WITH and returns rows, yet it deletes, so looking at the
            // first word is not enough to recognise a write.
            expectError(
                [&] {
                    ro->openRecordset("WITH d AS (DELETE FROM [T] RETURNING [A]) SELECT * FROM d");
                },
                3027);
            expectError([&] { ro->execute("INSERT INTO [T] ([A]) VALUES (2)"); }, 3027);
            ro->execute("ROLLBACK");  // ends a block begun above (a warning otherwise)
            // Counted through the other session: a delete that got through would leave 0 rows, an
            // insert 2.
            EXPECT_EQ(db->openRecordset("SELECT [A] FROM [T]")->recordCount(), 1);
        }
    }
}

TEST_P(ServerEngine, FailingStatementsCarryNumbersAndTheServersMessage) {
    auto db = open();
    db->execute("CREATE TABLE [T] ([A] INTEGER)");
    // T exists by now, which is why the last statement fails as a duplicate. The category is
    // checked through errorCategory, from the number that was thrown.
    struct Case {
        const char* sql;
        int32_t number;
        const char* category;
    } cases[] = {
        {"SELECT * FROM [NoSuchTable]", 3011, "JET & ISAM etc error"},
        {"SELECT [NoSuchColumn] FROM [T]", 3265, "JET & ISAM etc error"},
        {"SELEC * FROM [T]", 3075, "Query error"},
        {"CREATE TABLE [T] ([A] INTEGER)", 3010, "JET & ISAM etc error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const VlError e = expectError([&] { db->execute(c.sql); }, c.number);
        EXPECT_EQ(errorCategory(e.number()), c.category);
        EXPECT_FALSE(e.description().isEmpty());
        // The list must hold the latest failure only: each round makes two calls fail, so a
        // growing list would break this check from the second round on.
        ASSERT_EQ(engine_->errors().size(), 1u);
        EXPECT_EQ(engine_->errors()[0].number, c.number);
        // The same text has to give the same number when it is sent as a query.
        expectError([&] { db->openRecordset(c.sql); }, c.number);
    }
}

TEST_P(ServerEngine, UnreachableServerAndWrongPasswordAreOdbcErrorsWithoutThePassword) {
    // The semicolon matters because it separates the fields of a connection string: a password cut
    // there would leave Wr0ng and Secret as separate parts, and either could end up in a message.
    const QString wrong = "Wr0ng;Secret";
    const VlError bad =
        expectError([&] { ws_->openDatabase("W", false, false, connect(wrong)); }, 3151);
    EXPECT_EQ(errorCategory(bad.number()), "ODBC error");
    EXPECT_FALSE(bad.description().contains("Wr0ng")) << bad.description().toStdString();
    EXPECT_FALSE(bad.description().isEmpty());
    // The password must be absent from the engine's error list too, not just from the thrown
    // error.
    ASSERT_EQ(engine_->errors().size(), 1u);
    EXPECT_FALSE(engine_->errors()[0].description.contains("Wr0ng"));

    // A port nobody listens on: the server's own port + 1 is free at least for a moment.
    const VlError down = expectError(
        [&] { ws_->openDatabase("W", false, false, connect({}, pg_->port + 1)); }, 3151);
    // An empty text is contained in every QString, so this check needs a server login that has a
    // password.
    EXPECT_FALSE(down.description().contains(pg_->password));
    // The same workspace still opens with the proper login, so the two refusals above came from
    // the password and the port.
    EXPECT_NE(ws_->openDatabase("W", false, false, connect()), nullptr)
        << "the right password works";
}

// The function supplies the last part of each test's name, so a failure shows its login path.
// gtest requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ServerEngine, ::testing::Values(Via::QPSQL, Via::ODBC),
                         [](const auto& paramInfo) {
                             return paramInfo.param == Via::QPSQL ? "QPSQL" : "ODBC";
                         });

// The table definitions a PostgreSQL login reads are the information schema's for it:
// the tables, views, partitioned and foreign tables of the current schema (no
// materialized view, sequence or other schema), their columns in table order without
// dropped ones, only what the login may use, and the types and lengths the information
// schema gives (a domain as its base type, an array and an enum by kind).
TEST(ServerCatalogue, TableDefsAreTheInformationSchemasForTheLogin) {
    const auto pg = vltest::pgServer();
    ASSERT_TRUE(pg);
    const QString dbName = vltest::pgFreshDatabase(*pg, "vl_engine_catalogue");
    ASSERT_FALSE(dbName.isEmpty());
    // A role belongs to the whole server and not to one database, so one left by an earlier run
    // has to be dropped before it is created again. PostgreSQL refuses that drop while the role
    // still owns tables in any database.
    const QString reader = QStringLiteral("vl_catalogue_reader");
    const QString readerPassword = QStringLiteral("reader-pw");
    {
        QSqlDatabase hand = QSqlDatabase::addDatabase("QPSQL", "catalogue-hand");
        hand.setHostName(pg->host);
        hand.setPort(pg->port);
        hand.setUserName(pg->user);
        hand.setPassword(pg->password);
        hand.setDatabaseName(dbName);
        ASSERT_TRUE(hand.open());
        QSqlQuery q(hand);
        // The statements build on each other: the role before its grants, the types before the
        // table using them, and that table before its view. Each failure is reported with its text
        // and the loop goes on.
        for (const QString& sql : {
                 QString("DROP ROLE IF EXISTS " + reader),
                 QString("CREATE ROLE " + reader + " LOGIN PASSWORD '" + readerPassword + "'"),
                 QString("CREATE TYPE mood AS ENUM ('calm', 'keen')"),
                 QString("CREATE DOMAIN short_text AS VARCHAR(10)"),
                 QString("CREATE TABLE \"Mixed Case\" (\"Key A\" INTEGER, b VARCHAR(20), "
                         "c CHAR(5), d TEXT, e NUMERIC(10,2), f DOUBLE PRECISION, g DATE, "
                         "h TIMESTAMP, i INTEGER[], j short_text, k mood, l BOOLEAN)"),
                 QString("CREATE TABLE dropped (a INTEGER, b INTEGER, c VARCHAR(3))"),
                 QString("ALTER TABLE dropped DROP COLUMN b"),
                 QString("CREATE TABLE nocols ()"),
                 QString("CREATE VIEW v AS SELECT b, \"Key A\" FROM \"Mixed Case\""),
                 QString("CREATE MATERIALIZED VIEW mv AS SELECT 1 AS one"),
                 QString("CREATE SEQUENCE seq"),
                 QString("CREATE TABLE part (a INTEGER, b TEXT) PARTITION BY RANGE (a)"),
                 QString("CREATE TABLE part1 PARTITION OF part FOR VALUES FROM (0) TO (10)"),
                 QString("CREATE SCHEMA other"),
                 QString("CREATE TABLE other.elsewhere (a INTEGER)"),
                 QString("CREATE TABLE colpriv (a INTEGER, b INTEGER, c VARCHAR(7))"),
                 QString("GRANT SELECT (a, c) ON colpriv TO " + reader),
                 QString("GRANT SELECT ON v TO " + reader),
                 QString("CREATE TABLE owned (z INTEGER)"),
                 QString("ALTER TABLE owned OWNER TO " + reader),
             })
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase("catalogue-hand");
    const QString wg = vltest::freshDir("catalogue") + "/system.vwg";
    createWorkgroupFile(wg, "admin", "pw");
    auto engine = createEngine();
    engine->setSystemDB(wg);
    auto ws = engine->createWorkspace("DATA", "admin", "pw");

    // "table: column type size, ..." per table, in the order read.
    const auto described = [](const std::vector<TableDef>& defs) {
        QStringList out;
        for (const TableDef& d : defs) {
            QStringList cols;
            for (const ColumnDef& c : d.columns)
                cols << QString("%1 %2 %3").arg(c.name).arg(c.typeCode).arg(c.definedSize);
            out << d.name + ": " + cols.join(", ");
        }
        return out;
    };
    auto owner = ws->openDatabase("W", false, true, vltest::pgConnect(*pg, dbName));
    const QStringList all = described(owner->tableDefs());
    // Turns a declared type into the "code size" text that described() prints, using the engine's
    // own mapping, so the list below need not repeat the codes.
    const auto type = [](const QString& decl) {
        const detail::DeclaredType t = detail::declaredType(decl);
        return QString("%1 %2").arg(t.typeCode).arg(t.definedSize);
    };
    const QString memo = QString("%1 0").arg(kMemo);
    // Mixed Case comes first because capitals sort before small letters by character code, and the
    // view v stands among the tables by name. A table without columns still appears, with an empty
    // list. The materialized view, the sequence and other.elsewhere must be missing, as must
    // column b of dropped.
    EXPECT_EQ(all, (QStringList{
                       "Mixed Case: Key A " + type("integer") + ", b " +
                           type("character varying(20)") + ", c " + type("character(5)") + ", d " +
                           memo + ", e " + type("numeric") + ", f " + type("double precision") +
                           ", g " + type("date") + ", h " + type("timestamp without time zone") +
                           ", i " + type("ARRAY") + ", j " + type("character varying(10)") +
                           ", k " + type("USER-DEFINED") + ", l " + type("boolean"),
                       "colpriv: a " + type("integer") + ", b " + type("integer") + ", c " +
                           type("character varying(7)"),
                       "dropped: a " + type("integer") + ", c " + type("character varying(3)"),
                       "nocols: ",
                       "owned: z " + type("integer"),
                       "part: a " + type("integer") + ", b " + memo,
                       "part1: a " + type("integer") + ", b " + memo,
                       "v: b " + type("character varying(20)") + ", Key A " + type("integer"),
                   }))
        << all.join("\n").toStdString();
    // The expected texts come from declaredType itself, so an error there could appear on both
    // sides and cancel out; this line pins one result to a known code and length.
    EXPECT_EQ(type("character varying(20)"), QString("%1 20").arg(kText));

    // Only the user changes; host and port stay those of the server, and the role's password is
    // passed separately.
    vltest::PgServer asReader = *pg;
    asReader.user = reader;
    auto limited =
        ws->openDatabase("R", false, true, vltest::pgConnect(asReader, dbName, readerPassword));
    // The role sees colpriv through its column grant, without the ungranted b, owned because it is
    // the owner, and v through the grant on the view. Mixed Case stays hidden although v selects
    // from it, since a grant on a view does not extend to its table.
    EXPECT_EQ(
        described(limited->tableDefs()),
        (QStringList{"colpriv: a " + type("integer") + ", c " + type("character varying(7)"),
                     "owned: z " + type("integer"),
                     "v: b " + type("character varying(20)") + ", Key A " + type("integer")}));
}

}  // namespace
}  // namespace vl::engine
