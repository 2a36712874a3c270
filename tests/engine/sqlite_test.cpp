// The engine over real SQLite files: open failures, table definitions, type codes,
// snapshot and forward-only reads, find first, execute, error numbers, the workgroup
// file and the version check.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include "app/error_handler.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/workgroup.h"
#include "tests/engine/dialect_cases.h"
#include "tests/support/test_env.h"

namespace vl::engine {
namespace {

// Works on the file through its own SQLite connection, apart from the engine under test, so the
// setup doesn't depend on the code being checked. sqlite3_open creates a file that does not exist
// yet, which is how SetUp gets its warehouse.db. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void rawExec(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // The message belongs to SQLite's allocator and is freed only after the EXPECT above has
    // printed it. After a success err is still null, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(h);
}

// Runs `f`, expecting a VlError with `number`; returns it.
template <typename F>
VlError expectError(F&& f, int32_t number) {
    // Only VlError is caught; another exception type passes through to the test framework. A wrong
    // number is a non-fatal failure, and the caught error is still returned so that the caller can
    // check its description and engine errors.
    try {
        f();
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), number) << e.description().toStdString();
        return e;
    }
    ADD_FAILURE() << "no error, expected " << number;
    // Reached only when f threw nothing. The placeholder with number 0 gives callers an object to
    // inspect after the failure has been recorded.
    return VlError(0, {});
}

// Gives each test its own directory, named after the test, with a filled database, a workgroup
// file and a workspace already signed in. The tables are made through rawExec; the test bodies
// then reach them through open().
class SqliteEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = vltest::freshDir(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        path_ = dir_ + "/warehouse.db";
        // The Fam rows mix storage forms on purpose, which SQLite's per-value typing allows: ISO
        // text, a Julian day number and month-first text all sit in date columns, and NULLs sit in
        // numeric, text and date columns. AUTOINCREMENT on Seq makes SQLite add its own
        // sqlite_sequence table, and MSysObjects supplies a table that is a system object by name
        // only. Many tests rely on these exact three rows.
        rawExec(
            path_,
            "CREATE TABLE Fam (FamilyName VARCHAR(40), DBName TEXT(12), Versions INTEGER,"
            " Rate REAL, Amount DOUBLE, Notes MEMO, Started DATE, Stamp DATETIME, Flag BOOLEAN);"
            "INSERT INTO Fam VALUES ('Retail', 'Shop', 3, 1.5, 2.25, 'long', '2021-03-04',"
            " '2021-03-04 10:11:12', 1);"
            "INSERT INTO Fam VALUES ('O''Brien', 'Pub', 1, NULL, NULL, NULL, 2459000.5,"
            " '2/1/2020', 0);"
            "INSERT INTO Fam VALUES ('Zeta', NULL, 7, 0, 0, '', NULL, NULL, NULL);"
            "CREATE TABLE Seq (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
            "INSERT INTO Seq (Name) VALUES ('a');"
            "CREATE TABLE MSysObjects (Id INTEGER);");
        wg_ = dir_ + "/system.vwg";
        // The account is written as "admin" and opened below as "Admin", so every fixture test
        // also needs names to match without regard to case. The password holds a semicolon, the
        // separator used in connect texts.
        createWorkgroupFile(wg_, "admin", "s3cret;pw");
        engine_ = createEngine();
        // Must come before createWorkspace, which checks the account against this file and refuses
        // with 3029 when none is set.
        engine_->setSystemDB(wg_);
        ws_ = engine_->createWorkspace("DATA", "Admin", "s3cret;pw");
    }

    // Every call opens a new Database on the same file, owned by the caller. Tests use this to
    // hold a writable and a read-only one side by side.
    std::unique_ptr<Database> open(bool readOnly = false) {
        return ws_->openDatabase(path_, false, readOnly, {});
    }

    // Members are destroyed in reverse order, so the workspace goes before the engine that made
    // it. Databases opened in a test body are locals and go before both.
    QString dir_, path_, wg_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Workspace> ws_;
};

TEST_F(SqliteEngine, OpenFailuresCarryJetNumbersAndFillTheErrorList) {
    // SQLite itself takes a zero-length file for a valid empty database, so the 3343 expected for
    // it has to come from a check by the engine.
    QFile empty(dir_ + "/empty.db");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile junk(dir_ + "/junk.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are long enough to be read as a page but lack the SQLite file header.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    struct Case {
        QString path;
        int32_t number;
    } cases[] = {{dir_ + "/missing.db", 3024},
                 {dir_ + "/empty.db", 3343},
                 {dir_ + "/junk.db", 3343},
                 {dir_, 3343}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const VlError e =
            expectError([&] { ws_->openDatabase(c.path, false, false, {}); }, c.number);
        EXPECT_EQ(errorCategory(e.number()), "JET & ISAM etc error");
        // Still exactly one entry on each pass, so a new failure replaces the list of the previous
        // one and does not add to it. ASSERT is used because the next line indexes element 0.
        ASSERT_EQ(engine_->errors().size(), 1u);
        EXPECT_EQ(engine_->errors()[0].number, c.number);
        EXPECT_EQ(e.engineErrors().size(), 1u);
    }
    // A plain sqlite3_open would create the file here, turning a mistyped path into an empty
    // database.
    EXPECT_FALSE(QFile::exists(dir_ + "/missing.db")) << "a missing file must never be created";
    // The path is good this time, so the connect text alone must cause the refusal.
    expectError([&] { ws_->openDatabase(path_, false, false, "DBASE IV;"); }, 3170);
}

TEST_F(SqliteEngine, TableDefsListColumnsInOrderWithSizesAndTypes) {
    auto db = open();
    const auto defs = db->tableDefs();
    // Returns a pointer into defs, or null when no name matches, so the result is valid only as
    // long as defs is.
    auto find = [&](const QString& n) -> const TableDef* {
        for (const auto& t : defs)
            if (t.name == n) return &t;
        return nullptr;
    };
    const TableDef* fam = find("Fam");
    ASSERT_NE(fam, nullptr);
    EXPECT_EQ(fam->attributes & kSystemObjectMask, 0u);
    // Text columns take their size from the declaration, so VARCHAR(40) gives 40 and TEXT(12)
    // gives 12. The others have a fixed size per type: 4 for INTEGER and REAL, 8 for DOUBLE and
    // both date types, 1 for BOOLEAN, and 0 for MEMO, which has no set length.
    struct Col {
        const char* name;
        int size;
        int type;
    } expected[] = {{"FamilyName", 40, kText}, {"DBName", 12, kText},  {"Versions", 4, kLong},
                    {"Rate", 4, kNumber},      {"Amount", 8, kDouble}, {"Notes", 0, kMemo},
                    {"Started", 8, kDate},     {"Stamp", 8, kDate},    {"Flag", 1, kBoolean}};
    // Fatal on a mismatch, because the loop below indexes columns by the position in expected.
    ASSERT_EQ(fam->columns.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fam->columns[i].name, expected[i].name);
        EXPECT_EQ(fam->columns[i].definedSize, expected[i].size) << expected[i].name;
        EXPECT_EQ(fam->columns[i].typeCode, expected[i].type) << expected[i].name;
    }
    ASSERT_NE(find("sqlite_sequence"), nullptr);
    EXPECT_NE(find("sqlite_sequence")->attributes & kSystemObjectMask, 0u);
    ASSERT_NE(find("MSysObjects"), nullptr);
    // To SQLite this is an ordinary user table, so the system flag must come from the engine's own
    // judgement of the name.
    EXPECT_NE(find("MSysObjects")->attributes & kSystemObjectMask, 0u);
    EXPECT_EQ(find("Seq")->attributes & kSystemObjectMask, 0u);
}

TEST_F(SqliteEngine, SnapshotReadsRowsTypesDatesAndNulls) {
    auto db = open();
    // The ORDER BY fixes the order the steps below count on: O'Brien, Retail, Zeta.
    auto rs =
        db->openRecordset("SELECT * FROM [Fam] ORDER BY [FamilyName]", kSnapshot, kPassThrough);
    // A snapshot knows its full count before any move, unlike the forward-only recordset, which
    // reports 1 at this point.
    EXPECT_EQ(rs->recordCount(), 3);
    ASSERT_EQ(rs->fieldCount(), 9);
    const int types[] = {kText, kText, kLong, kNumber, kDouble, kMemo, kDate, kDate, kBoolean};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rs->fieldType(i), types[i]) << i;

    // O'Brien: a Julian day number in a DATE column and m/d/yyyy text in a DATETIME one.
    ASSERT_FALSE(rs->eof());
    // The column is declared FamilyName; lookup by name ignores case.
    EXPECT_EQ(rs->value("familyname").toString(), "O'Brien");
    EXPECT_EQ(rs->value("Started").metaType().id(), QMetaType::QDate);
    // Julian days start at noon, so the .5 in 2459000.5 means midnight, here at the start of 31
    // May 2020.
    EXPECT_EQ(rs->value("Started").toDate(), QDate(2020, 5, 31));
    // '2/1/2020' is read month first, giving 1 February, and a missing time becomes midnight.
    EXPECT_EQ(rs->value("Stamp").toDateTime(), QDateTime(QDate(2020, 2, 1), QTime(0, 0)));
    EXPECT_TRUE(rs->value("Rate").isNull());
    EXPECT_FALSE(rs->value("Flag").toBool());
    rs->moveNext();
    EXPECT_EQ(rs->value(0).toString(), "Retail");
    EXPECT_EQ(rs->value("Started").toDate(), QDate(2021, 3, 4));
    // The declared type picks the Qt type: DATE gives a QDate, as checked above, and DATETIME
    // gives a QDateTime that keeps the time.
    EXPECT_EQ(rs->value("Stamp").metaType().id(), QMetaType::QDateTime);
    EXPECT_EQ(rs->value("Stamp").toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(10, 11, 12)));
    EXPECT_EQ(rs->value("Versions").toInt(), 3);
    EXPECT_DOUBLE_EQ(rs->value("Amount").toDouble(), 2.25);
    rs->moveNext();
    // The first of these two moves reaches Zeta, the last row; the second goes past it. Passing
    // the last row is allowed, and only a further move or a read from there raises 3021.
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    expectError([&] { rs->value(0); }, 3021);
    expectError([&] { rs->moveNext(); }, 3021);
    // A snapshot can be rewound even after the end was reached and errors were raised there.
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toString(), "O'Brien");
    expectError([&] { rs->value("NoSuchField"); }, 3265);

    // Expressions have no declared type: the values decide.
    auto agg =
        db->openRecordset("SELECT COUNT(*) AS N, SUM(Amount) AS S, MAX(FamilyName) AS M FROM Fam");
    // COUNT yields the integer 3, SUM adds 2.25 and 0 and skips the NULL to yield a real, and MAX
    // yields text, so the three codes differ although no column has a declaration to go by.
    EXPECT_EQ(agg->fieldType(0), kLong);
    EXPECT_EQ(agg->fieldType(1), kDouble);
    EXPECT_EQ(agg->fieldType(2), kText);
    EXPECT_EQ(agg->value("N").toInt(), 3);

    auto none = db->openRecordset("SELECT * FROM Fam WHERE 1 = 0");
    EXPECT_EQ(none->recordCount(), 0);
    EXPECT_TRUE(none->eof());
}

TEST_F(SqliteEngine, FindFirstMovesToTheMatchOrSetsNoMatch) {
    auto db = open();
    auto rs = db->openRecordset("Fam", kSnapshot);  // a table name
    // Each criterion fits at most one row, so the result does not depend on row order. In the
    // fourth, Retail passes Versions > 2 with 3 but has a DBName, which leaves Zeta with 7 and
    // NULL. In the fifth, O'Brien passes with Versions 1 but the NOT removes it, which leaves
    // Retail with 3. The date in the last is month first: 4 March 2021.
    struct Case {
        const char* criterion;
        bool match;
        const char* family;
    } cases[] = {
        {"[FamilyName] = 'Zeta'", true, "Zeta"},
        {"[FamilyName] = 'o''brien'", true, "O'Brien"},  // ignores case, doubled quote
        {"FamilyName = 'Nobody'", false, nullptr},
        {"[Versions] > 2 AND [DBName] IS NULL", true, "Zeta"},
        {"([Versions] = 1 OR [Versions] = 3) AND NOT [FamilyName] = 'O''Brien'", true, "Retail"},
        {"[Fam].[FamilyName] LIKE 'Ret*'", true, "Retail"},
        {"[Started] = #3/4/2021#", true, "Retail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criterion);
        // All cases share one recordset, so each search starts with the cursor where the previous
        // one left it. Zeta was inserted last and is found first; the next case must still find
        // O'Brien, so a search can't just run on from the current row.
        rs->findFirst(c.criterion);
        // Also shows that the flag is cleared again when a hit follows the miss of the third case.
        EXPECT_EQ(rs->noMatch(), !c.match);
        if (c.match) {
            EXPECT_EQ(rs->value("FamilyName").toString(), c.family);
        }
    }
    // A well-formed criterion that names an unknown field gets the field error 3265, while one
    // that can't be parsed gets 3077 from the query range.
    expectError([&] { rs->findFirst("[Nope] = 1"); }, 3265);
    const VlError e = expectError([&] { rs->findFirst("[FamilyName] = = 'x'"); }, 3077);
    EXPECT_EQ(errorCategory(e.number()), "Query error");
}

TEST_F(SqliteEngine, ForwardOnlyReadsOnceAndRefusesSnapshotOperations) {
    auto db = open();
    auto rs = db->openRecordset("SELECT FamilyName, Started FROM Fam ORDER BY FamilyName",
                                kSnapshot, kForwardOnly);
    // The count covers only what has been reached: 1 on the first row, although three rows will
    // follow.
    EXPECT_EQ(rs->recordCount(), 1);  // not at the end: at least one row
    QStringList names;
    EXPECT_EQ(rs->fieldType(1), kDate);
    EXPECT_EQ(rs->value(1).toDate(), QDate(2020, 5, 31));
    rs->moveFirst();  // still on the first row: allowed
    while (!rs->eof()) {
        names << rs->value(0).toString();
        rs->moveNext();
    }
    EXPECT_EQ(names, QStringList({"O'Brien", "Retail", "Zeta"}));
    // Rewinding was allowed above because no row had been left yet. After the loop the rows are
    // gone, so it is refused with 3251, as is a search, which would need to start again from the
    // top.
    expectError([&] { rs->moveFirst(); }, 3251);
    expectError([&] { rs->findFirst("[FamilyName] = 'Zeta'"); }, 3251);

    // Here forward-only is asked for through the type argument, where the recordset above used the
    // option argument.
    auto empty = db->openRecordset("SELECT * FROM Fam WHERE 0", kForwardOnlyType);
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->recordCount(), 0);
}

TEST_F(SqliteEngine, ExecuteRunsTheProgramsStatements) {
    auto db = open();
    db->execute(
        "CREATE TABLE [Store_GP] ([Store_KEY] INTEGER, [Store_GRP_NAME] CHAR(50), "
        "[Store_OWNER] CHAR(20), [Store_TYPE] CHAR(10), [Store_SQL] CHAR(51))");
    db->execute(
        "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
        "[Store_SQL]) VALUES (0, 'All Stores', 'Public', 'default', '')");
    // The text holds a star and a #date#, which have a special meaning elsewhere in a statement.
    // Inside a string literal they must be stored as they are, which the read of kid below
    // confirms.
    db->execute(
        "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
        "[Store_SQL]) VALUES (1, 'Kid''s * stores', 'Public', '', '[Opened] > #1/1/2020#')");
    // The star after LIKE acts as a wildcard, and the result column is reached by its alias in
    // another case.
    auto def = db->openRecordset(
        "SELECT [Store_GRP_NAME] AS COL1 FROM [Store_GP] WHERE [Store_TYPE] LIKE 'default*'");
    ASSERT_EQ(def->recordCount(), 1);
    EXPECT_EQ(def->value("col1").toString(), "All Stores");
    // SQLite has no DISTINCTROW keyword, so the engine has to deal with it before the statement
    // reaches SQLite. The star after = is an ordinary character.
    auto kid = db->openRecordset(
        "SELECT DISTINCTROW [Store_GRP_NAME], [Store_SQL] FROM [Store_GP] "
        "WHERE [Store_GRP_NAME] = 'Kid''s * stores'");
    ASSERT_EQ(kid->recordCount(), 1);
    EXPECT_EQ(kid->value(1).toString(), "[Opened] > #1/1/2020#") << "literals are never altered";
    // The two-digit year 21 must become 2021 to match Retail's stored '2021-03-04'.
    auto dated = db->openRecordset("SELECT FamilyName FROM Fam WHERE Started = #3/4/21#");
    ASSERT_EQ(dated->recordCount(), 1);
    EXPECT_EQ(dated->value(0).toString(), "Retail");
    // A closing semicolon followed by nothing but a comment still counts as one statement and is
    // not refused with 3075.
    db->execute("DELETE FROM [Store_GP] WHERE [Store_KEY] = 1; -- the one statement\n");
    EXPECT_EQ(db->openRecordset("Store_GP")->recordCount(), 1);
}

TEST_F(SqliteEngine, LikePatternsAndDateLiteralsMeanWhatJetMeans) {
    auto db = open();
    vltest::checkLikePatterns(*db, "VARCHAR(40)");
    vltest::checkDateLiterals(*db);
}

// A text with a second statement is refused before anything of it runs, as a query and
// as a statement; a read-only database refuses a write sent as a query too.
TEST_F(SqliteEngine, OneStatementPerCallAndNoWriteOnAReadOnlyDatabase) {
    auto db = open();
    // In the third text the comment ends at the line break, so the semicolon after it does
    // separate two statements. In the fourth, ]] stands for one bracket inside a quoted name, so
    // the name runs on to the final bracket and includes the DELETE words; the error is then an
    // unknown table, 3011.
    const struct {
        const char* text;
        int32_t number;
    } texts[] = {
        {"SELECT * FROM Fam; DELETE FROM Fam", 3075},
        {"SELECT * FROM Fam;DROP TABLE Fam;", 3075},
        {"SELECT * FROM Fam -- x\n; UPDATE Fam SET Versions = 0", 3075},
        {"SELECT * FROM [Fam]]; DELETE FROM Fam; --]", 3011},  // one name, no such table
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        expectError([&] { db->openRecordset(t.text); }, t.number);
        expectError([&] { db->execute(t.text); }, t.number);
    }
    auto ro = open(true);
    // RETURNING makes a write produce rows, so it can be sent as a query. The refusal must
    // therefore depend on what the statement does, not on which method was called.
    expectError(
        [&] { ro->openRecordset("DELETE FROM Fam WHERE Versions > 0 RETURNING FamilyName"); },
        3027);
    expectError([&] { ro->openRecordset("UPDATE Fam SET Versions = 0 RETURNING Versions"); }, 3027);
    // Read back through the writable database: three rows mean no DELETE or DROP ran, and O'Brien,
    // first by name, still having Versions 1 means no UPDATE set it to 0.
    auto rs = db->openRecordset("SELECT Versions FROM Fam ORDER BY FamilyName");
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->value(0).toInt(), 1);
}

TEST_F(SqliteEngine, FailingStatementsCarryNumbersInTheHandlersRanges) {
    auto db = open();
    struct Case {
        const char* sql;
        int32_t number;
        const char* category;
        const char* messagePart;
    } cases[] = {
        {"SELECT * FROM [NoSuchTable]", 3011, "JET & ISAM etc error", "no such table"},
        {"SELECT [NoSuchColumn] FROM Fam", 3265, "JET & ISAM etc error", "no such column"},
        {"SELEC * FROM Fam", 3075, "Query error", "syntax error"},
        {"CREATE TABLE Fam (A INTEGER)", 3010, "JET & ISAM etc error", "already exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The number is picked by the kind of failure, and the handler's category follows from the
        // number. SQLite's own wording must survive in the description.
        const VlError e = expectError([&] { db->execute(c.sql); }, c.number);
        EXPECT_EQ(errorCategory(e.number()), c.category);
        EXPECT_TRUE(e.description().contains(c.messagePart)) << e.description().toStdString();
        ASSERT_EQ(engine_->errors().size(), 1u);
        EXPECT_EQ(engine_->errors()[0].description, e.description());
        EXPECT_EQ(engine_->errors()[0].source, "SQLite");
        // The same text sent as a query must give the same number, even for CREATE TABLE, which
        // would return no rows.
        expectError([&] { db->openRecordset(c.sql); }, c.number);
    }
    // The index is added through another connection while db is open. Seq already holds 'a', so
    // the insert below breaks the unique rule.
    rawExec(path_, "CREATE UNIQUE INDEX u ON Seq (Name)");
    expectError([&] { db->execute("INSERT INTO Seq (Name) VALUES ('a')"); }, 3022);

    auto ro = open(true);
    // 'b' would not clash with the new index, so only the read-only mode can cause this error.
    expectError([&] { ro->execute("INSERT INTO Seq (Name) VALUES ('b')"); }, 3027);
    db->close();
    expectError([&] { db->openRecordset("Fam"); }, 3420);
}

TEST_F(SqliteEngine, InterruptStopsAForwardOnlyRead) {
    auto db = open();
    // This recursion has no end, so it can only be read forward-only, where rows are produced as
    // they are asked for; a snapshot would never finish loading.
    auto rs = db->openRecordset(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n",
        kSnapshot, kForwardOnly);
    rs->moveNext();
    db->interrupt();
    expectError(
        [&] {
            // The limit makes a lost interrupt end as a failed expectation instead of an endless
            // loop.
            for (int i = 0; i < 1000; ++i) rs->moveNext();
        },
        3059);
}

TEST_F(SqliteEngine, ResultSetsOutliveTheirDatabaseObjectSafely) {
    auto db = open();
    auto fwd = db->openRecordset("SELECT FamilyName FROM Fam", kSnapshot, kForwardOnly);
    // The recordset has rows left when its database is closed and then destroyed. It must keep
    // what it reads from alive by itself, since all three rows are still expected.
    db->close();
    db.reset();
    int rows = 0;
    for (; !fwd->eof(); fwd->moveNext()) ++rows;
    EXPECT_EQ(rows, 3);
}

TEST(Workgroup, AccountsAreCheckedAndPasswordsNeverStoredInClear) {
    const QString dir = vltest::freshDir("workgroup");
    const QString wg = dir + "/system.vwg";
    createWorkgroupFile(wg, "Admin", "Very$ecret1");
    // A second call on an existing file adds an account and keeps the one already there; both are
    // opened below.
    createWorkgroupFile(wg, "reader", "other");
    QFile f(wg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the file, so the password would be found in any column or leftover
    // page.
    EXPECT_FALSE(f.readAll().contains("Very$ecret1"));

    auto engine = createEngine();
    // Compares with the library in use at run time, not with the version of the header compiled
    // against.
    EXPECT_EQ(engine->version().toStdString(), sqlite3_libversion());
    engine->setSystemDB(wg);
    EXPECT_EQ(engine->systemDB(), wg);
    EXPECT_NE(engine->createWorkspace("META", "admin", "Very$ecret1"), nullptr);
    EXPECT_NE(engine->createWorkspace("DATA", "reader", "other"), nullptr);

    // Each entry differs from a valid sign-in in one respect: password case, user name, an empty
    // password, a missing file, or no file set. All must give the same number and text, so the
    // message does not reveal which part was wrong.
    struct Case {
        QString systemDB, user, password;
    } refused[] = {{wg, "Admin", "very$ecret1"},
                   {wg, "nobody", "Very$ecret1"},
                   {wg, "Admin", ""},
                   {dir + "/missing.vwg", "Admin", "Very$ecret1"},
                   {QString(), "Admin", "Very$ecret1"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.user.toStdString() + " @ " + c.systemDB.toStdString());
        engine->setSystemDB(c.systemDB);
        const VlError e =
            expectError([&] { engine->createWorkspace("DATA", c.user, c.password); }, 3029);
        EXPECT_EQ(e.description(), "Not a valid account name or password.");
        EXPECT_EQ(errorCategory(e.number()), "JET & ISAM etc error");
    }
    // Checking an account against a missing file must not create that file.
    EXPECT_FALSE(QFile::exists(dir + "/missing.vwg"));

    // Changing a password replaces the account.
    createWorkgroupFile(wg, "ADMIN", "changed");
    // "ADMIN" and "Admin" are one account, so the call above overwrote its password and did not
    // add a second entry.
    EXPECT_FALSE(workgroupAccountValid(wg, "Admin", "Very$ecret1"));
    EXPECT_TRUE(workgroupAccountValid(wg, "Admin", "changed"));
}

// A workgroup file written by the program before its hashes came from OpenSSL (its own
// HMAC loop, 60,000 rounds): its accounts still open, wrong passwords are still refused,
// and a file written now stores the same kind of values.
TEST(Workgroup, FilesWrittenByEarlierVersionsKeepWorking) {
    const QString dir = vltest::freshDir("workgroup-earlier");
    const QString wg = dir + "/system.vwg";
    // Works on a copy, so the sample file in the test data stays as it is.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_ENGINE_TEST_DATA "/workgroup-qt-hmac.vwg"), wg));
    // Gives the owner read and write rights on the copy, whatever rights the source file had.
    QFile::setPermissions(wg, QFile::ReadOwner | QFile::WriteOwner);
    // The reader password is given as UTF-8 bytes with letters outside ASCII, so the encoding fed
    // to the hash has to stay the same too, not just the algorithm. The refused ones are near
    // misses: wrong case, a missing last character, and another account's password.
    struct Case {
        QString user, password;
        bool valid;
    } cases[] = {{"Admin", "Very$ecret1", true},
                 {"admin", "Very$ecret1", true},
                 {"reader", QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd"), true},
                 {"Admin", "very$ecret1", false},
                 {"Admin", "Very$ecret", false},
                 {"reader", "Very$ecret1", false},
                 {"reader", "passwort", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " / " + c.password.toStdString());
        EXPECT_EQ(workgroupAccountValid(wg, c.user, c.password), c.valid);
        // A new engine for each case, because an engine remembers an account it has accepted and
        // could otherwise skip the check.
        auto engine = createEngine();
        engine->setSystemDB(wg);
        if (c.valid)
            EXPECT_NE(engine->createWorkspace("META", c.user, c.password), nullptr);
        else
            expectError([&] { engine->createWorkspace("META", c.user, c.password); }, 3029);
    }

    // A file written now: a 16-byte salt, 60,000 rounds, a 32-byte hash, as before.
    const QString fresh = dir + "/fresh.vwg";
    createWorkgroupFile(fresh, "Admin", "Very$ecret1");
    sqlite3* h = nullptr;
    // Opened read-only with sqlite3_open_v2, so a file that was not written shows up as an open
    // failure and is not created here.
    ASSERT_EQ(sqlite3_open_v2(fresh.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  h, "SELECT length(Salt), Iterations, length(Hash) FROM WorkgroupAccounts", -1,
                  &st, nullptr),
              SQLITE_OK);
    // One account was written, so a single step reaches the only row.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 16);
    EXPECT_EQ(sqlite3_column_int(st, 1), 60000);
    EXPECT_EQ(sqlite3_column_int(st, 2), 32);
    // The statement must be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(st);
    sqlite3_close(h);
    EXPECT_TRUE(workgroupAccountValid(fresh, "admin", "Very$ecret1"));
    EXPECT_FALSE(workgroupAccountValid(fresh, "admin", "Very$ecret2"));
}

// Every workspace asks for the account; the engine checks it against the file once and
// again only when the file changed. A refusal is never remembered.
TEST(Workgroup, AnAccountIsCheckedOnceUntilItsFileChanges) {
    const QString dir = vltest::freshDir("workgroup-once");
    const QString wg = dir + "/system.vwg";
    createWorkgroupFile(wg, "Admin", "first");
    auto engine = createEngine();
    engine->setSystemDB(wg);
    // Setting the file does not check anything; the count moves only when a workspace is asked
    // for.
    EXPECT_EQ(engine->accountChecks(), 0);
    EXPECT_NE(engine->createWorkspace("META", "Admin", "first"), nullptr);
    EXPECT_NE(engine->createWorkspace("DATA", "Admin", "first"), nullptr);
    EXPECT_NE(engine->createWorkspace("META", "Admin", "first"), nullptr);
    // Three workspaces under two names share one check, so what is remembered does not depend on
    // the workspace name.
    EXPECT_EQ(engine->accountChecks(), 1);
    // A wrong password is checked (and refused) every time.
    expectError([&] { engine->createWorkspace("DATA", "Admin", "second"); }, 3029);
    expectError([&] { engine->createWorkspace("DATA", "Admin", "second"); }, 3029);
    // One accepted check plus two refusals gives 3. The refusals are counted separately because
    // neither is remembered.
    EXPECT_EQ(engine->accountChecks(), 3);
    // The password changed in the file: the remembered one no longer opens.
    createWorkgroupFile(wg, "Admin", "second");
    expectError([&] { engine->createWorkspace("DATA", "Admin", "first"); }, 3029);
    EXPECT_NE(engine->createWorkspace("DATA", "Admin", "second"), nullptr);
    EXPECT_NE(engine->createWorkspace("META", "Admin", "second"), nullptr);
    // From 3, the refused "first" makes 4 and the first use of "second" makes 5; the last
    // workspace is served from memory.
    EXPECT_EQ(engine->accountChecks(), 5);
    // Another file at another path is its own check.
    const QString other = dir + "/other.vwg";
    // The copy has the same content, so only its path can cause the sixth check.
    QFile::copy(wg, other);
    engine->setSystemDB(other);
    EXPECT_NE(engine->createWorkspace("DATA", "Admin", "second"), nullptr);
    EXPECT_EQ(engine->accountChecks(), 6);
    // A file that is gone refuses the account it held.
    QFile::remove(other);
    // This account was accepted from this path just before, so the remembered result must not be
    // used once the file is gone.
    expectError([&] { engine->createWorkspace("DATA", "Admin", "second"); }, 3029);
}

TEST(EngineErrors, EveryKindLandsInTheIntendedHandlerCategory) {
    // The list is kept by hand: a new ErrorKind is tested only once it gets a row here. Each kind
    // is turned into a number first, and the category is worked out from that number alone.
    const std::pair<ErrorKind, const char*> kinds[] = {
        {ErrorKind::UnknownTable, "JET & ISAM etc error"},
        {ErrorKind::UnknownColumn, "JET & ISAM etc error"},
        {ErrorKind::TableExists, "JET & ISAM etc error"},
        {ErrorKind::DuplicateKey, "JET & ISAM etc error"},
        {ErrorKind::NullValue, "JET & ISAM etc error"},
        {ErrorKind::TypeMismatch, "JET & ISAM etc error"},
        {ErrorKind::FileNotFound, "JET & ISAM etc error"},
        {ErrorKind::NotADatabase, "JET & ISAM etc error"},
        {ErrorKind::FileAccess, "JET & ISAM etc error"},
        {ErrorKind::ReadOnly, "JET & ISAM etc error"},
        {ErrorKind::Locked, "JET & ISAM etc error"},
        {ErrorKind::DiskFull, "JET & ISAM etc error"},
        {ErrorKind::Cancelled, "JET & ISAM etc error"},
        {ErrorKind::BadAccount, "JET & ISAM etc error"},
        {ErrorKind::NotSupported, "JET & ISAM etc error"},
        {ErrorKind::ObjectClosed, "JET & ISAM etc error"},
        {ErrorKind::NoCurrentRecord, "JET & ISAM etc error"},
        {ErrorKind::UnknownConnect, "JET & ISAM etc error"},
        {ErrorKind::EngineFailure, "JET & ISAM etc error"},
        {ErrorKind::SyntaxError, "Query error"},
        {ErrorKind::CriterionSyntax, "Query error"},
        {ErrorKind::ConnectFailed, "ODBC error"},
        {ErrorKind::ServerCallFailed, "ODBC error"},
    };
    for (const auto& [kind, category] : kinds)
        EXPECT_EQ(errorCategory(errorNumber(kind)), category) << errorNumber(kind);
}

TEST(EngineVersion, TheStartUpCheckCanFail) {
    // The bound itself is accepted. Parts are compared from the left, so 2.99.99 fails on its
    // first part and 3.30.1 on its second, while 4.0 passes with only two parts. Text without a
    // version number is refused.
    EXPECT_EQ(requiredEngineVersion(), "3.31.0");
    EXPECT_TRUE(engineVersionSupported(createEngine()->version()));
    EXPECT_TRUE(engineVersionSupported("3.31.0"));
    EXPECT_TRUE(engineVersionSupported("3.45.2"));
    EXPECT_TRUE(engineVersionSupported("4.0"));
    EXPECT_FALSE(engineVersionSupported("3.30.1"));
    EXPECT_FALSE(engineVersionSupported("3.0"));
    EXPECT_FALSE(engineVersionSupported("2.99.99"));
    EXPECT_FALSE(engineVersionSupported(""));
    EXPECT_FALSE(engineVersionSupported("unknown"));
}

TEST(ConnectTexts, BuildersQuoteValues) {
    // A value with a semicolon or brace is wrapped in braces and its closing brace doubled, so
    // a;b}c becomes {a;b}}c}. The simple values u and plain stay bare, and a bare name such as
    // Sales becomes a DSN entry.
    EXPECT_EQ(odbcConnectText("DRIVER={PostgreSQL Unicode};SERVER=h;", "u", "a;b}c"),
              "ODBC;DRIVER={PostgreSQL Unicode};SERVER=h;UID=u;PWD={a;b}}c}");
    EXPECT_EQ(odbcConnectText("Sales", "u", "plain"), "ODBC;DSN=Sales;UID=u;PWD=plain");
    // The libpq form puts the password in single quotes and sets a backslash before each quote and
    // backslash in it. Without the C++ escapes, it's a\b becomes 'it\'s a\\b'.
    EXPECT_EQ(postgresConnectText("127.0.0.1", 5433, "db", "u", "it's a\\b"),
              "POSTGRESQL;host=127.0.0.1 port=5433 dbname=db user=u password='it\\'s a\\\\b'");
}

}  // namespace
}  // namespace vl::engine
