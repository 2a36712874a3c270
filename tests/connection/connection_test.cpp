/*
 * Exercises the connection layer from plain text functions up to an opened warehouse: dialect
 * facts, statement conversion, connect texts, batch logins, the star schema repair and the report
 * session. Tests that need a database build a MetaFixture, call OpenEnvironment and then
 * OpenConnection on RETAIL.MDB in the fixture's folder. Failures are then read back from two
 * places the fixture shares with the connection: the messages recorded by f.ui and the procedure
 * name in f.errors. Answers to prompts are queued in f.ui before the call that asks for them, and
 * clearRecord separates the messages of one step from those of the next.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

#include "app/redact.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "connection/login.h"
#include "connection/star_schema.h"
#include "tests/metadata/meta_fixture.h"

using vltest::MetaFixture;

// Each row gives the expected facts for one database type. The 35-character name shows where
// column prefixes are cut: ACCESS keeps it whole, INFORMIX keeps 9 characters and the other rows
// keep 21.
TEST(Dialect, OneRowPerType) {
    struct Case {
        const char* type;
        const char* prefix;  // of LONGDIMENSIONNAME_WITH_MORE_THAN_21
        bool login;
        QChar dateDelimiter;
        vl::IdentifierQuoting quoting;
        const char* date;   // the literal of 2 January 1996
        const char* table;  // the SQL name of the table "Store Dim"
        bool databaseDisplay;
    } cases[] = {
        {"ACCESS", "LONGDIMENSIONNAME_WITH_MORE_THAN_21", false, '#',
         vl::IdentifierQuoting::Brackets, "#1/2/1996#", "Store Dim", false},
        {"INFORMIX", "LONGDIMEN", true, '\'', vl::IdentifierQuoting::Brackets, "'1/2/1996'",
         "Store_Dim", false},
        {"MSSQL", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::Brackets,
         "'1/2/1996'", "Store_Dim", false},
        {"SYBASE", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::Brackets,
         "'1/2/1996'", "Store_Dim", false},
        {"REDBRICK", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::Brackets,
         "'1/2/1996'", "Store_Dim", true},
        {"ORACLE", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::None, "'1/2/1996'",
         "Store_Dim", false},
        {"POSTGRESQL", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::DoubleQuotes,
         "'1996-01-02'", "Store_Dim", false},
        // An unknown word: the row of a generic server.
        {"TERADATA", "LONGDIMENSIONNAME_WIT", true, '\'', vl::IdentifierQuoting::Brackets,
         "'1/2/1996'", "Store_Dim", false},
    };
    // The type is streamed into the failure texts because the loop would otherwise not say which
    // row failed.
    for (const Case& c : cases) {
        const vl::Dialect d = vl::dialectFor(c.type);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(vl::GroupColumnPrefix("LONGDIMENSIONNAME_WITH_MORE_THAN_21", c.type), c.prefix)
            << c.type;
        EXPECT_EQ(d.login, c.login) << c.type;
        EXPECT_EQ(d.dateDelimiter, c.dateDelimiter) << c.type;
        EXPECT_EQ(d.quoting, c.quoting) << c.type;
        // The wildcard has no column in the table because it is the same for every row, the
        // unknown type included.
        EXPECT_EQ(d.likeWildcard, QChar('*'));
        // ACCESS and the generic servers write month first without leading zeros; POSTGRESQL
        // writes year first with zeros. Only the delimiter differs between ACCESS and MSSQL here.
        EXPECT_EQ(d.dateLiteral(QDate(1996, 1, 2)), c.date) << c.type;
        // ACCESS alone keeps the space in a table name; the other rows turn it into an underscore.
        EXPECT_EQ(d.tableName("Store Dim"), c.table) << c.type;
        EXPECT_EQ(d.databaseDisplayFunctions, c.databaseDisplay) << c.type;
    }
    // A date shown in the type's own format becomes the same literal.
    EXPECT_EQ(vl::dialectFor("ACCESS").dateLiteral(QStringLiteral("1/2/1996")), "#1/2/1996#");
    EXPECT_EQ(vl::dialectFor("POSTGRESQL").dateLiteral(QStringLiteral("1996-01-02")),
              "'1996-01-02'");
    // The type is found in lower case too, and SYBASE and MSSQL share one batch login, so writing
    // the pair for one changes it for the other.
    EXPECT_EQ(vl::dialectFor("sybase").batchLoginKey, vl::dialectFor("MSSQL").batchLoginKey);
    EXPECT_EQ(vl::dialectFor("POSTGRESQL").dateFormat, "yyyy-MM-dd");
    EXPECT_EQ(vl::dialectFor("POSTGRESQL").backend, vl::engine::Backend::PostgreSQL);
    EXPECT_TRUE(vl::dialectFor("ACCESS").countDistinct);
    // REDBRICK needs two separate flags: it can count distinct values in general, but not for the
    // browser.
    EXPECT_FALSE(vl::dialectFor("REDBRICK").browserCountDistinct);
    EXPECT_TRUE(vl::dialectFor("REDBRICK").countDistinct);
}

// DoJetConvert looks at app.databaseType when it is called, so the type is set before each group
// of checks and no database has to be open. Inside a bracketed name a doubled ] stands for one ],
// which is why the whole text from A to the two dashes is a single name. A double quote within a
// delimited name is doubled, so q"r becomes "q""r".
TEST(Connection, JetConvertAndConnectTexts) {
    MetaFixture f("convert");
    const QString sql = "SELECT [A].[B] FROM [A] WHERE [B] LIKE 'x*'";
    f.app.databaseType = "ORACLE";
    // Only the brackets go; the * in the LIKE pattern stays as written.
    EXPECT_EQ(f.connection->DoJetConvert(sql), "SELECT A.B FROM A WHERE B LIKE 'x*'");
    // Values keep their brackets; names outside the literals lose them.
    EXPECT_EQ(
        f.connection->DoJetConvert("SELECT [A] FROM [T] WHERE [N] = 'a[b]''[c]' AND [M] = ']'"),
        "SELECT A FROM T WHERE N = 'a[b]''[c]' AND M = ']'");
    // A name that is no plain identifier cannot end early: it goes as a delimited one.
    EXPECT_EQ(f.connection->DoJetConvert(
                  "SELECT [A]]) FROM T; DELETE FROM U; --], [q\"r] FROM [Sales Fact]"),
              "SELECT \"A]) FROM T; DELETE FROM U; --\", \"q\"\"r\" FROM Sales Fact");
    // For these types the statement comes back unchanged, brackets included. That holds for
    // POSTGRESQL as well, although its dialect quotes with double quotes, so this step is not
    // where its names are requoted.
    for (const char* t : {"ACCESS", "MSSQL", "POSTGRESQL", "INFORMIX"}) {
        f.app.databaseType = t;
        EXPECT_EQ(f.connection->DoJetConvert(sql), sql) << t;
    }
    // A slash is added only when the folder does not already end in a separator, and a backslash
    // counts as one.
    EXPECT_EQ(vl::accessDatabasePath("/data/", "RETAIL.MDB"), "/data/RETAIL.MDB");
    EXPECT_EQ(vl::accessDatabasePath("/data", "RETAIL.MDB"), "/data/RETAIL.MDB");
    EXPECT_EQ(vl::accessDatabasePath("C:\\data\\", "RETAIL.MDB"), "C:\\data\\RETAIL.MDB");

    // The semicolon ending the DSN text is not doubled. A semicolon would end the password early,
    // so the value goes in braces, and a closing brace inside it is doubled: a;b}c becomes
    // {a;b}}c}.
    EXPECT_EQ(vl::serverConnectText(vl::dialectFor("MSSQL"), "DSN=sales;", "bob", "a;b}c"),
              "ODBC;DSN=sales;UID=bob;PWD={a;b}}c}");
    // The PostgreSQL text is made of key='value' pairs, where a quote or backslash in the value
    // takes a backslash in front: it's a\b becomes 'it\'s a\\b'.
    EXPECT_EQ(
        vl::serverConnectText(vl::dialectFor("POSTGRESQL"), "host=h dbname=d", "bob", "it's a\\b"),
        "POSTGRESQL;host=h dbname=d user='bob' password='it\\'s a\\\\b'");
}

TEST(Connection, ConnectTextsShowNoPasswordOnceRedacted) {
    // Every password as the connect texts quote it; redacting the text (as the error box
    // and the diagnostic log do) must leave no piece of it.
    const char* passwords[] = {"plain7Secret", "with;semi",   "br}ace{s",  "ends}}",
                               "it's",         "back\\slash", "two words", "a=b"};
    // After the plain one, the passwords carry characters with a meaning in one of the connect
    // texts, such as a separator, brace, quote, backslash or space, where a simple search for the
    // end of the value could stop too soon.
    for (const char* pw : passwords) {
        for (const char* type : {"MSSQL", "POSTGRESQL"}) {
            const QString text =
                vl::serverConnectText(vl::dialectFor(type), "DSN=sales;host=h", "bob", pw);
            const QString shown = vl::redactSecrets("The Path/DSN is:" + text);
            EXPECT_TRUE(shown.contains("****")) << type << " " << pw;
            // What is left of the text after the user name is the key and the mask only.
            const QString tail = shown.mid(shown.indexOf("bob") + 3);
            // The first form is the ODBC text. In the second the tail starts with the quote that
            // closes user='bob', since the cut falls right after the name.
            EXPECT_TRUE(tail == ";PWD=****" || tail == "' password=****")
                << type << " " << pw << ": " << shown.toStdString();
        }
    }
}

// The store keeps one pair per database type in one file. A missing file means no login, while a
// file that others can read is an error.
TEST(BatchLogins, OwnerOnlyFileSharedPairs) {
    const QString path = vltest::freshDir("batch") + "/batch-logins";
    vl::BatchLoginStore store(path);
    EXPECT_FALSE(store.read("MSSQL").has_value());
    store.write("MSSQL", {"sa", "p:w\\d"});
    store.write("INFORMIX", {"inf", "x"});
    // A second write for the same type replaces its pair; the INFORMIX pair written in between
    // must survive this.
    store.write("MSSQL", {"sa2", "new"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto c = store.read("MSSQL");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->user, "sa2");
    EXPECT_EQ(c->password, "new");
    EXPECT_EQ(store.read("INFORMIX")->password, "x");

    ::chmod(QFile::encodeName(path).constData(), 0644);
    // With mode 0644 the read throws instead of returning an empty result, so a caller can tell a
    // refused file from an absent login.
    EXPECT_THROW(store.read("MSSQL"), vl::VlError);
}

TEST(BatchLogins, TheInstallationFileLiesBesideTheSettingsFile) {
    // The settings object is built only to ask Qt for its file name, so the expected folder
    // follows Qt's own rules.
    const QString settingsFile =
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora")).fileName();
    EXPECT_EQ(vl::BatchLoginStore::defaultPath(),
              QFileInfo(settingsFile).absolutePath() + "/batch-logins");
    EXPECT_TRUE(
        vl::BatchLoginStore::defaultPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

// Without side tables the warehouse lacks the group tables and STUDY_DICT. The check only finds
// this out; the repair acts on the findings handed to it and does not look again.
TEST(StarSchema, RepairCreatesGroupTablesWithTheDefaultGroup) {
    MetaFixture f("repair", /*sideTables=*/false);
    f.connection->OpenEnvironment();
    ASSERT_TRUE(f.connection->OpenConnection("ACCESS", f.folder, "RETAIL.MDB", {}, {}));
    const QStringList dims{"PERIOD", "PRODUCT", "STORE", "PROMOTION", "CUSTOMER"};
    std::vector<bool> present;
    // Starts as true so that the false expected below must have been written by the check.
    bool study = true;
    ASSERT_TRUE(vl::ValidateStarSchema(*f.connection, dims, present, study));
    // One entry per dimension, in the order of dims.
    EXPECT_EQ(present, std::vector<bool>(5, false));
    EXPECT_FALSE(study);

    // Answers are used up in the order of dims, so this one is for PERIOD and the last for
    // CUSTOMER.
    f.ui.typeInput(QString());               // empty: keeps the proposal
    f.ui.typeInput(QString("Kids' Stuff"));  // an apostrophe survives
    f.ui.typeInput(std::nullopt);            // cancel: keeps the proposal
    f.ui.typeInput(QString("Every Promo"));
    f.ui.typeInput(QString());
    QStringList status;
    vl::FixStarSchema(
        *f.connection, f.ui, [&](const QString& s) { status << s; }, dims, present, study);
    // STUDY_DICT comes last and has no group name to ask for, hence six status lines but five
    // prompts.
    EXPECT_EQ(status, (QStringList{"Creating PERIOD_GP", "Creating PRODUCT_GP", "Creating STORE_GP",
                                   "Creating PROMOTION_GP", "Creating CUSTOMER_GP",
                                   "Creating STUDY_DICT"}));
    ASSERT_EQ(f.ui.shown().size(), 5u);
    EXPECT_EQ(f.ui.shown()[0].text,
              "Please approve or edit the default group name for the PERIOD dimension:");
    EXPECT_TRUE(f.ui.messages().empty());
    QStringList names;
    // Read back from the warehouse, which shows that the answers were stored and not merely
    // accepted.
    for (const QString& d : dims) names << vl::ReadFamilyName(*f.connection, d);
    EXPECT_EQ(names, (QStringList{"All Periods", "Kids' Stuff", "All Stores", "Every Promo",
                                  "All Customers"}));

    // A second check finds everything (names compared without regard to case); nothing is
    // asked again.
    f.ui.clearRecord();
    // The result vector is fitted to the new list: it held five entries and now holds two.
    ASSERT_TRUE(vl::ValidateStarSchema(*f.connection, {"period", "Product"}, present, study));
    EXPECT_EQ(present, (std::vector<bool>{true, true}));
    EXPECT_TRUE(study);
    vl::FixStarSchema(*f.connection, f.ui, {}, {"period", "Product"}, present, study);
    EXPECT_TRUE(f.ui.shown().empty());
}

// FixStarSchema is given an empty status callback here, which it accepts, and one failed table
// must not stop the rest.
TEST(StarSchema, FailingCreateIsReportedAndTheRepairGoesOn) {
    MetaFixture f("repairfails", /*sideTables=*/false);
    // The single column X marks this table as the old one: the default group's columns do not
    // exist in it.
    vltest::sqliteExec(f.warehouse(), {"CREATE TABLE PERIOD_GP (X INTEGER)"});
    f.connection->OpenEnvironment();
    ASSERT_TRUE(f.connection->OpenConnection("ACCESS", f.folder, "RETAIL.MDB", {}, {}));
    const QStringList dims{"PERIOD", "PRODUCT"};
    // As if the check had missed PERIOD_GP: its CREATE fails.
    vl::FixStarSchema(*f.connection, f.ui, {}, dims, {false, false}, false);
    // Exactly one message means the default group insert was not reported as a second failure
    // after the CREATE failed.
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].startsWith("Type = JET & ISAM etc error\nNumber = 3010\n"))
        << f.ui.messages()[0].toStdString();
    EXPECT_EQ(f.errors.failingProcedure, "ExecuteStatement");
    // The table that was there is untouched; the next dimension and STUDY_DICT are made.
    const QStringList tables = vltest::sqliteTables(f.warehouse());
    EXPECT_TRUE(tables.contains("PRODUCT_GP"));
    EXPECT_TRUE(tables.contains("STUDY_DICT"));
    // Clears the expected message so that the last check covers only the reads below.
    f.ui.clearRecord();
    EXPECT_EQ(vl::ReadFamilyName(*f.connection, "PRODUCT"), "All Products");
    auto rs = f.connection->openResults("SELECT COUNT(*) AS N FROM [PERIOD_GP]");
    ASSERT_NE(rs, nullptr);
    // No default group row went into the table that was already there.
    EXPECT_EQ(rs->value(0).toInt(), 0);
    EXPECT_TRUE(f.ui.messages().empty());
}

TEST(StarSchema, ProposedNames) {
    // Each word is capitalised and the last one gets an s.
    EXPECT_EQ(vl::proposedDefaultGroupName("SALES REGION"), "All Sales Regions");
    EXPECT_EQ(vl::proposedDefaultGroupName("PRODUCT"), "All Products");
    EXPECT_EQ(vl::groupTableDDL("SALES", "INFORMIX"),
              "CREATE TABLE [SALES_GP] ([SALES_KEY] INTEGER, [SALES_GRP_NAME] CHAR(50), "
              "[SALES_OWNER] CHAR(20), [SALES_TYPE] CHAR(10), [SALES_SQL] CHAR(51))");
    // The table name keeps the full dimension name while the column names use the cut prefix, here
    // 9 characters for INFORMIX. The default group has key 0, and the apostrophe is doubled for
    // the literal.
    EXPECT_EQ(vl::defaultGroupInsert("LONGDIMENSIONNAME", "INFORMIX", "O'Neil"),
              "INSERT INTO [LONGDIMENSIONNAME_GP] ([LONGDIMEN_KEY], [LONGDIMEN_GRP_NAME], "
              "[LONGDIMEN_OWNER], [LONGDIMEN_TYPE], [LONGDIMEN_SQL]) VALUES (0, 'O''Neil', "
              "'Public', 'default', '')");
    EXPECT_EQ(vl::studyDictDDL(),
              "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), STUDY_OWNER "
              "CHAR(20), STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))");
}

TEST(Connection, TableColumnsAndClosedDatabase) {
    MetaFixture f("columns");
    f.connection->OpenEnvironment();
    ASSERT_TRUE(f.connection->OpenConnection("ACCESS", f.folder + "/", "RETAIL.MDB", {}, {}));
    // The table is found whatever the case of its name.
    EXPECT_EQ(f.connection->GetTableColumn("store", 1), "STORE_NAME");
    EXPECT_EQ(f.connection->GetTableColumnwidth("STORE", 1), 40);
    std::vector<vl::engine::ColumnDef> cols;
    EXPECT_TRUE(f.connection->GetTableFields("SALES_FACT", cols));
    EXPECT_EQ(cols.size(), 9u);
    // An absent table is an ordinary answer here, false without a message, unlike a failing
    // statement.
    EXPECT_FALSE(f.connection->GetTableFields("NO_SUCH_TABLE", cols));
    EXPECT_TRUE(f.ui.messages().empty());

    EXPECT_FALSE(f.connection->ExecuteStatement("CREATE TABLE [BROKEN"));
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.errors.failingProcedure, "ExecuteStatement");

    f.connection->CloseConnection();
    f.ui.clearRecord();
    // After closing, a query gives null and a message, so callers must check the result before
    // using it.
    EXPECT_EQ(f.connection->openResults("SELECT 1"), nullptr);
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("Number = 3420"));
    EXPECT_EQ(f.errors.failingProcedure, "openResults");
}

// The report session of a file warehouse sorts on worker threads (one per core, at most
// SQLite's eight); the write connection is left as the engine makes it.
TEST(Connection, TheReportSessionOfAFileWarehouseSortsOnTheCores) {
    MetaFixture f("threads");
    f.connection->OpenEnvironment();
    ASSERT_TRUE(f.connection->OpenConnection("ACCESS", f.folder + "/", "RETAIL.MDB", {}, {}));
    // Asks the session itself for its setting. -1 stands for no answer and cannot be mistaken for
    // a real thread count.
    const auto threads = [](vl::engine::Database& db) {
        auto rs = db.openRecordset("PRAGMA threads");
        return rs && !rs->eof() ? rs->value(0).toInt() : -1;
    };
    const int cores = std::max(1, QThread::idealThreadCount());
    // With the limit at eight, 4 cores give 4 threads and 16 cores give 8.
    EXPECT_EQ(vl::engine::sqliteSessionThreads(), std::min(cores, vl::engine::kMaxSessionThreads));
    EXPECT_EQ(threads(*f.connection->database()), vl::engine::sqliteSessionThreads());
    // 0 is SQLite's setting for no helper threads.
    EXPECT_EQ(threads(*f.connection->writeDatabase()), 0);
    // What the report statements read is unchanged: a grouped sum over the whole fact
    // table gives the same rows on both connections.
    const QString sql =
        "SELECT [STORE_KEY], Sum([DOLLAR_SALES]) FROM [SALES_FACT] GROUP BY [STORE_KEY] "
        "ORDER BY [STORE_KEY]";
    // The ORDER BY lets the two results be compared row by row.
    auto a = f.connection->database()->openRecordset(sql);
    auto b = f.connection->writeDatabase()->openRecordset(sql);
    // Equal counts are needed first, because the loop tests only the end of a while moving both.
    ASSERT_EQ(a->recordCount(), b->recordCount());
    for (; !a->eof(); a->moveNext(), b->moveNext()) {
        EXPECT_EQ(a->value(0), b->value(0));
        // Floating point sums can differ in the last digits with the order of adding, so they are
        // compared with a tolerance.
        EXPECT_NEAR(a->value(1).toDouble(), b->value(1).toDouble(), 1e-6);
    }
}

TEST(Connection, MissingAccessFileIsReportedNotCreated) {
    MetaFixture f("missingfile");
    f.connection->OpenEnvironment();
    EXPECT_FALSE(f.connection->OpenConnection("ACCESS", f.folder, "NOWHERE.MDB", {}, {}));
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("Number = 3024")) << f.ui.messages()[0].toStdString();
    // SQLite can create a missing file when opening it, so a mistyped name could otherwise leave
    // an empty warehouse behind.
    EXPECT_FALSE(QFileInfo::exists(f.folder + "/NOWHERE.MDB"));
}
