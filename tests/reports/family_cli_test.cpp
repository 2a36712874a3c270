// Describing an own warehouse from its catalogue and checking it, through the real
// program: --add-family, a report on the new family with --run, --check-family.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <map>

#include "connection/login.h"
#include "tests/layout/setup_labels.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/support/pg_test_env.h"

namespace {

// The program with its own settings: metadata database and workgroup file in `meta/`
// (missing at first: --add-family creates them), reports in `q/`.
struct Program {
    explicit Program(const QString& name) {
        folder = vltest::freshDir(name);
        query = folder + "/q";
        // The report folder is made here but `meta` is not: creating it and its files is part of
        // what --add-family is tested for.
        QDir().mkpath(query);
        QDir().mkpath(folder + "/cfg/Velmora");
        QFile conf(folder + "/cfg/Velmora/Velmora.conf");
        // Written out when `conf` goes out of scope at the end of the constructor, before the
        // first run() can read it.
        conf.open(QIODevice::WriteOnly);
        conf.write(("[General]\nMetadata%20Path=" + folder + "/meta/VLMETA.MDB\nSystemDB=" +
                    folder + "/meta/NodalGrp.MDW\nLocal%20Query%20Path=" + query + "\n")
                       .toUtf8());
    }
    int run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps the program away from the settings of whoever runs the tests.
        env.insert("XDG_CONFIG_HOME", folder + "/cfg");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // An inherited platform choice would hide a program that cannot start without a display.
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        // The relative names in the tests, such as "shop.db" and "q/region.qry", refer to this
        // folder.
        p.setWorkingDirectory(folder);
        p.start(VELMORA_PROGRAM, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        // Many tests expect the exit code 1 for a refusal. A crash gives -1, so it is not taken
        // for one.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The same path as in the settings, for tests that look into the metadata database themselves.
    QString metadata() const { return folder + "/meta/VLMETA.MDB"; }
    QString folder, query, output, errors;
};

// How the fact table reaches one dimension. reportFile() turns it into a base group cell; the
// names must be spelled as the family has them, in small letters for PostgreSQL.
struct Dim {
    QString table, factKey, dimensionKey, defaultGroup;
};
// One report column. An empty aggregation makes it a row header, and callers must list those
// first, because reportFile() writes the number of row headers but does not sort.
struct Column {
    QString table, field;
    int type = 10;
    QString aggregation;  // empty: a row header
    QString format = "0";
};

// A report file of the family as the program writes one: the setup rows with their
// labels, row headers first, then data columns, each data column with one base group
// cell per dimension.
QByteArray reportFile(const QString& family, const QString& dbType, const QString& dbName,
                      const std::vector<Dim>& dims, const std::vector<Column>& cols) {
    int headers = 0;
    for (const Column& c : cols) headers += c.aggregation.isEmpty() ? 1 : 0;
    // Three cells come before the report columns: the label, the value for the whole report, and
    // one that stays empty.
    const int width = 3 + int(cols.size());
    // Row 0 is the title line, 1 to 30 the labelled setup rows, 31 to 50 the versus groups and 51
    // to 70 the base groups: 71 in all.
    std::vector<QStringList> rows(71, QStringList());
    // Each row is filled to the full width first, so the assignments by index below stay inside
    // it.
    for (auto& r : rows)
        for (int i = 0; i < width; ++i) r << QString();
    rows[0][0] = "Spreadsheet Setup Area Follows:";
    for (int r = 1; r <= 30; ++r) rows[r][0] = vltest::kSetupHeaderLabels[r - 1];
    // There is room for 20 dimensions; a longer `dims` would write past row 70.
    for (int g = 0; g < 20; ++g) {
        rows[31 + g][0] = QString("Versus Dim Group%1:").arg(g);
        rows[51 + g][0] = QString("Base Group%1:").arg(g);
    }
    rows[1][1] = "    1: Own warehouse report";
    rows[2][1] = "2.056";
    rows[3][1] = "2.056";
    rows[4][1] = dbType;
    rows[5][1] = dbName;
    rows[6][1] = family;
    rows[7][1] = "Own Report";
    // The three counts are taken from the arguments, so they agree with the columns and groups
    // written below.
    rows[8][1] = QString::number(cols.size());
    rows[9][1] = QString::number(dims.size());
    rows[10][1] = QString::number(headers);
    rows[28][1] = "Times New Roman,8,8,14,10,10,0.5,12";
    // Column 1 holds the dimension's default group; the cells further right hold the group for
    // each data column.
    for (size_t d = 0; d < dims.size(); ++d) rows[51 + d][1] = dims[d].defaultGroup;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        // The first report column goes to cell 3, the second to cell 4.
        const int k = 3 + int(i);
        rows[11][k] = c.table;
        rows[12][k] = c.field;
        rows[13][k] = QString::number(c.type);
        rows[14][k] = c.aggregation;
        for (int r : {17, 18}) rows[r][k] = "False";  // Reverse Flag, Hide Flag
        rows[19][k] = "None";                         // Sort Priority
        rows[21][k] = "-1";                           // Reset By
        rows[22][k] = "-1";                           // Break By
        rows[24][k] = c.format;                       // Format Spec
        rows[29][k] = "empty";                        // Status
        rows[30][k] = "1";                            // Atom Count
        // Row headers get no group cells. For AMOUNT and the first dimension the cell reads
        // OUTLET!!!All Outlets***[SHOP]=[OUTLET_ID] followed by three backslashes, since each pair
        // in the source is one character.
        if (!c.aggregation.isEmpty())
            for (size_t d = 0; d < dims.size(); ++d)
                rows[51 + d][k] = dims[d].table + "!!!" + dims[d].defaultGroup + "***[" +
                                  dims[d].factKey + "]=[" + dims[d].dimensionKey + "]\\\\\\";
    }
    // Cells are parted by tabs and rows end in "\r\n"; one empty line closes the file.
    QByteArray out;
    for (const QStringList& r : rows) out += r.join('\t').toUtf8() + "\r\n";
    out += "\r\n";
    return out;
}

// The written result's rows: first cell -> the numbers of the others.
std::map<QString, std::vector<double>> writtenRows(const QString& file, int headers) {
    std::map<QString, std::vector<double>> out;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << file.toStdString();
    while (!f.atEnd()) {
        const QStringList cells = QString::fromUtf8(f.readLine()).trimmed().split('\t');
        // Skips blank lines and titles: a result row needs a first cell and at least one cell
        // after the row headers.
        if (cells.size() <= headers || cells[0].trimmed().isEmpty()) continue;
        std::vector<double> v;
        // One cell that is no number is enough to drop the line. With one row header
        // "North\t$11.65\t8" becomes North -> {11.65, 8}, while a line of column names is left
        // out.
        bool numbers = true;  // heading lines hold words
        for (int i = headers; i < cells.size(); ++i) {
            QString t = cells[i].trimmed();
            t.remove('$').remove(',');
            bool ok = false;
            v.push_back(t.toDouble(&ok));
            numbers = numbers && ok;
        }
        if (numbers) out[cells.mid(0, headers).join('\t').trimmed()] = v;
    }
    return out;
}

std::map<QString, std::vector<double>> sqlRows(QSqlDatabase& db, const QString& sql) {
    // Gives the same shape as writtenRows() with one row header, so expectSameRows() can compare
    // the two directly.
    std::map<QString, std::vector<double>> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
        // Values are appended to the entry for the key, so the query must return each key once, as
        // GROUP BY on the first column does.
        std::vector<double>& v = out[q.value(0).toString()];
        for (int c = 1; c < q.record().count(); ++c) v.push_back(q.value(c).toDouble());
    }
    return out;
}

void expectSameRows(const std::map<QString, std::vector<double>>& got,
                    const std::map<QString, std::vector<double>>& want) {
    // Equal sizes and each wanted key found mean that the keys are the same; an extra row in the
    // result fails here.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [key, values] : want) {
        // Has to come before at(), which throws for a missing key.
        ASSERT_TRUE(got.count(key)) << key.toStdString();
        ASSERT_EQ(got.at(key).size(), values.size()) << key.toStdString();
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(got.at(key)[i], values[i], 0.005) << key.toStdString();
    }
}

// The test's own star: a fact table whose outlet key is named differently from the
// outlet table's key, and two dimensions with a date column.
QStringList starStatements(bool foreignKeys, const QString& decimal) {
    // With foreign keys the catalogue itself links SHOP to OUTLET_ID. Without them nothing does,
    // and the names differ, so the caller has to name that link.
    auto refs = [&](const QString& r) { return foreignKeys ? " REFERENCES " + r : QString(); };
    // Dimensions come before SALES, both when creating and when filling, because SALES may refer
    // to them. The measures have three different types on purpose: decimal, integer and real, each
    // of which is expected to get its own display format.
    return {
        "CREATE TABLE OUTLET (OUTLET_ID INTEGER PRIMARY KEY, OUTLET_NAME VARCHAR(30), "
        "REGION VARCHAR(20), OPENED_ON DATE)",
        "CREATE TABLE ITEM (ITEM_KEY INTEGER PRIMARY KEY, ITEM_NAME VARCHAR(30), CATEGORY "
        "VARCHAR(20))",
        "CREATE TABLE FISCAL (FISCAL_KEY INTEGER PRIMARY KEY, FISCAL_DATE DATE, MONTH_NAME "
        "VARCHAR(10))",
        "CREATE TABLE SALES (SHOP INTEGER" + refs("OUTLET(OUTLET_ID)") + ", ITEM_KEY INTEGER" +
            refs("ITEM(ITEM_KEY)") + ", FISCAL_KEY INTEGER" + refs("FISCAL(FISCAL_KEY)") +
            ", AMOUNT " + decimal + ", QTY INTEGER, WEIGHT REAL)",
        "INSERT INTO OUTLET VALUES (1,'North One','North','2020-01-01'),"
        "(2,'South One','South','2021-05-01'),(3,'South Two','South','2022-03-01'),"
        "(4,'East One','East','2022-07-01')",
        "INSERT INTO ITEM VALUES (1,'Apple','Fruit'),(2,'Bread','Bakery')",
        "INSERT INTO FISCAL VALUES (1,'2023-01-01','January'),(2,'2023-02-01','February')",
        "INSERT INTO SALES VALUES (1,1,1,10.50,2,1.5),(2,1,1,20.25,1,2.5),(3,2,2,5.00,4,0.5),"
        "(2,2,2,7.75,3,1.0),(4,1,2,3.10,1,0.2),(1,2,1,1.15,6,3.0)"};
}

// Stops at the first statement that fails, since later ones build on it. The failure ends this
// helper, not the calling test.
void runAll(QSqlDatabase& db, const QStringList& statements) {
    QSqlQuery q(db);
    for (const QString& s : statements)
        ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
}

// An SQLite connection that lives as long as the object, under a name of its own so that several
// can be open together. Despite its name it also serves to open the metadata database. A missing
// file is created by SQLite, which is how shop.db comes about.
struct SqliteStar {
    explicit SqliteStar(const QString& path) : name("family-" + QUuid::createUuid().toString()) {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    ~SqliteStar() {
        db.close();
        // The member is itself a handle to the connection, so it is emptied before
        // removeDatabase(); otherwise Qt warns that the connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QString name;
    QSqlDatabase db;
};

// Matches starStatements(): the outlet is reached from SHOP to OUTLET_ID, the other two by a key
// of the same name on both sides.
const std::vector<Dim> kShopDims = {{"OUTLET", "SHOP", "OUTLET_ID", "All Outlets"},
                                    {"ITEM", "ITEM_KEY", "ITEM_KEY", "All Items"},
                                    {"FISCAL", "FISCAL_KEY", "FISCAL_KEY", "All Fiscals"}};
const QString kRegionSql =
    "SELECT o.REGION, SUM(s.AMOUNT), SUM(s.QTY) FROM SALES s JOIN OUTLET o ON s.SHOP = "
    "o.OUTLET_ID GROUP BY o.REGION";

// The whole path on a SQLite star, with or without declared foreign keys.
void ownSqliteWarehouse(bool foreignKeys) {
    Program prog(foreignKeys ? "family-sqlite-fk" : "family-sqlite-names");
    const QString file = prog.folder + "/shop.db";
    SqliteStar star(file);
    // No transaction is open, so each statement is committed at once and the program, a process of
    // its own, sees the tables while this connection stays open.
    runAll(star.db, starStatements(foreignKeys, "DECIMAL(12,2)"));

    QStringList add = {"--add-family", "Shop",    "--db-type", "ACCESS",
                       "--connect",    "shop.db", "--fact",    "SALES"};
    // Needed for OUTLET alone: ITEM_KEY and FISCAL_KEY have the same name in SALES and in their
    // own tables, so they can be matched without help.
    if (!foreignKeys)
        add << "--dimension"
            << "OUTLET:SHOP=OUTLET_ID";
    // Two dimensions have dates: refused, naming both, and nothing is written.
    EXPECT_EQ(prog.run(add), 1) << prog.errors.toStdString();
    EXPECT_TRUE(prog.errors.contains("Several dimensions have a date column: OUTLET, FISCAL"))
        << prog.errors.toStdString();
    EXPECT_TRUE(prog.errors.contains("--time-dimension"));

    // Extends the same list, so each later run of `add` carries the time dimension as well.
    add << "--time-dimension"
        << "FISCAL";
    ASSERT_EQ(prog.run(add), 0) << prog.errors.toStdString() << prog.output.toStdString();
    // The reason printed for dimensions that the program matched by itself. OUTLET has another one
    // in the round without foreign keys, because there the command line names it.
    const QString how = foreignKeys ? "(foreign key)" : "(primary key name)";
    EXPECT_TRUE(prog.output.contains("OUTLET: fact key SHOP = dimension key OUTLET_ID (" +
                                     QString(foreignKeys ? "foreign key" : "--dimension") + ")"))
        << prog.output.toStdString();
    EXPECT_TRUE(prog.output.contains("ITEM: fact key ITEM_KEY = dimension key ITEM_KEY " + how));
    // The expected formats follow the column types: DECIMAL(12,2) as money, INTEGER without
    // decimals, REAL with two.
    EXPECT_TRUE(prog.output.contains("  AMOUNT $#,##0.00")) << prog.output.toStdString();
    EXPECT_TRUE(prog.output.contains("  QTY #,##0"));
    EXPECT_TRUE(prog.output.contains("  WEIGHT #,##0.00"));
    EXPECT_TRUE(prog.output.contains("Time dimension: FISCAL, date field FISCAL_DATE"));

    // One letter more than the real family: the name has to match exactly. The findings of
    // --check-family are on standard output, while the refusals of --add-family are on standard
    // error.
    ASSERT_EQ(prog.run({"--check-family", "Shops"}), 1);
    EXPECT_TRUE(prog.output.contains("has no Fam row with FamilyName='Shops'"))
        << prog.output.toStdString();

    // A name that exists is refused without --replace.
    EXPECT_EQ(prog.run(add), 1);
    EXPECT_TRUE(prog.errors.contains("already has a family \"Shop\"")) << prog.errors.toStdString();

    // A report on the new family gives the numbers of the test's own SQL.
    vltest::writeBytes(prog.query + "/region.qry",
                       reportFile("Shop", "ACCESS", "shop.db", kShopDims,
                                  {{"OUTLET", "REGION", 10, "", "0"},
                                   {"SALES", "AMOUNT", 6, "Sum", "$#,##0.00"},
                                   {"SALES", "QTY", 6, "Sum", "#,##0"}}));
    ASSERT_EQ(prog.run({"--run", "q/region.qry", "--out", "region.txt"}), 0)
        << prog.errors.toStdString();
    // One row header, the region; amount and quantity are the numbers compared.
    expectSameRows(writtenRows(prog.folder + "/region.txt", 1), sqlRows(star.db, kRegionSql));

    ASSERT_EQ(prog.run({"--check-family", "Shop"}), 0) << prog.output.toStdString();
    EXPECT_TRUE(prog.output.contains("Family \"Shop\" is sound."));

    // A renamed key column and a dropped dimension table are named by the check.
    runAll(star.db, {"ALTER TABLE OUTLET RENAME COLUMN OUTLET_ID TO OUTLET_NO"});
    EXPECT_EQ(prog.run({"--check-family", "Shop"}), 1);
    EXPECT_TRUE(prog.output.contains(
        "Fault: VLMETA.MDB Tbl row FamilyName='Shop', TableName='OUTLET' column DimensionKey - "
        "the table OUTLET has no column OUTLET_ID"))
        << prog.output.toStdString();
    // The column gets its old name back first, so the next check can show the missing table alone;
    // the last line of this test makes sure that the earlier fault is gone.
    runAll(star.db, {"ALTER TABLE OUTLET RENAME COLUMN OUTLET_NO TO OUTLET_ID", "DROP TABLE ITEM"});
    EXPECT_EQ(prog.run({"--check-family", "Shop"}), 1);
    EXPECT_TRUE(prog.output.contains(
        "Fault: VLMETA.MDB Tbl row FamilyName='Shop', TableName='ITEM' column TableName - the "
        "dimension table ITEM is not in the database"))
        << prog.output.toStdString();
    EXPECT_FALSE(prog.output.contains("TableName='OUTLET' column DimensionKey"));
}

TEST(OwnWarehouse, SqliteWithForeignKeys) { ownSqliteWarehouse(true); }
TEST(OwnWarehouse, SqliteWithoutForeignKeysByKeyNames) { ownSqliteWarehouse(false); }

TEST(OwnWarehouse, UndecidedChoicesWriteNothingAndSayWhatDecides) {
    Program prog("family-undecided");
    SqliteStar star(prog.folder + "/shop.db");
    runAll(star.db, starStatements(false, "DECIMAL(12,2)"));
    // Without the outlet's key, SHOP is taken for a measure; an unknown fact table and a
    // connection text with a password are refused.
    EXPECT_EQ(prog.run({"--add-family", "Shop", "--db-type", "ACCESS", "--connect", "shop.db",
                        "--fact", "SALE"}),
              1);
    EXPECT_TRUE(prog.errors.contains("The warehouse has no table SALE (--fact)"))
        << prog.errors.toStdString();
    EXPECT_EQ(prog.run({"--add-family", "Shop", "--db-type", "POSTGRESQL", "--connect",
                        "host=127.0.0.1 dbname=x password=secret", "--fact", "SALES"}),
              1);
    EXPECT_TRUE(prog.errors.contains("The connection text holds a password"));
    // The refusal must not repeat what it objects to.
    EXPECT_FALSE(prog.errors.contains("secret"));
    // The time dimension is given here, so the run gets as far as the expression. SALES has
    // AMOUNT, QTY and WEIGHT, but no UNITS.
    EXPECT_EQ(
        prog.run({"--add-family", "Shop", "--db-type", "ACCESS", "--connect", "shop.db", "--fact",
                  "SALES", "--time-dimension", "FISCAL", "--calculated", "Ratio={AMOUNT}/{UNITS}"}),
        1);
    EXPECT_TRUE(prog.errors.contains("--calculated Ratio: UNITS is not an additive measure"))
        << prog.errors.toStdString();
    SqliteStar meta(prog.metadata());
    QSqlQuery q(meta.db);
    // That this query works shows that the metadata database and its Fam table exist although each
    // attempt was refused; the count of 0 shows that no family was left behind.
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM Fam"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(OwnWarehouse, PostgresqlWithAndWithoutForeignKeys) {
    auto pg = vltest::pgServer();
    // Without a server the test fails; it is not skipped.
    ASSERT_TRUE(pg);
    for (const bool foreignKeys : {true, false}) {
        SCOPED_TRACE(foreignKeys ? "foreign keys" : "key names");
        // Each round gets a database of its own, so foreign keys from the first cannot help the
        // second.
        const QString dbName =
            vltest::pgFreshDatabase(*pg, foreignKeys ? "vl_family_fk" : "vl_family_names");
        ASSERT_FALSE(dbName.isEmpty());
        const QString conn = "family-pg-" + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
            db.setHostName(pg->host);
            db.setPort(pg->port);
            db.setUserName(pg->user);
            db.setPassword(pg->password);
            db.setDatabaseName(dbName);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            // PostgreSQL turns unquoted names into small letters, so the tables are "outlet",
            // "sales" and so on from here, and the arguments and expected messages are spelled
            // that way.
            runAll(db, starStatements(foreignKeys, "NUMERIC(12,2)"));

            Program prog(foreignKeys ? "family-pg-fk" : "family-pg-names");
            // The login is stored below the program's own settings, under the database type, and
            // must be there before the first run. The connection text cannot carry the password,
            // because --add-family refuses one.
            vl::BatchLoginStore(prog.folder + "/cfg/Velmora/batch-logins")
                .write("POSTGRESQL", vl::Credentials{pg->user, pg->password});
            const QString connect =
                QString("host=%1 port=%2 dbname=%3").arg(pg->host).arg(pg->port).arg(dbName);
            QStringList add = {"--add-family", "Shop",  "--db-type", "POSTGRESQL",
                               "--connect",    connect, "--fact",    "sales"};
            if (!foreignKeys)
                add << "--dimension"
                    << "outlet:shop=outlet_id";
            EXPECT_EQ(prog.run(add), 1);
            EXPECT_TRUE(
                prog.errors.contains("Several dimensions have a date column: outlet, fiscal"))
                << prog.errors.toStdString();
            add << "--time-dimension"
                << "fiscal";
            ASSERT_EQ(prog.run(add), 0) << prog.errors.toStdString();
            EXPECT_TRUE(prog.output.contains("outlet: fact key shop = dimension key outlet_id"))
                << prog.output.toStdString();
            EXPECT_TRUE(prog.output.contains("  amount $#,##0.00")) << prog.output.toStdString();
            // The password comes from the stored login and must not show up in what the program
            // prints.
            EXPECT_FALSE(prog.output.contains(pg->password));

            const std::vector<Dim> dims = {{"outlet", "shop", "outlet_id", "All Outlets"},
                                           {"item", "item_key", "item_key", "All Items"},
                                           {"fiscal", "fiscal_key", "fiscal_key", "All Fiscals"}};
            // The report gives the plain database name, not the whole connection text passed to
            // --connect.
            vltest::writeBytes(prog.query + "/region.qry",
                               reportFile("Shop", "POSTGRESQL", dbName, dims,
                                          {{"outlet", "region", 10, "", "0"},
                                           {"sales", "amount", 6, "Sum", "$#,##0.00"},
                                           {"sales", "qty", 6, "Sum", "#,##0"}}));
            ASSERT_EQ(prog.run({"--run", "q/region.qry", "--out", "region.txt"}), 0)
                << prog.errors.toStdString();
            expectSameRows(writtenRows(prog.folder + "/region.txt", 1), sqlRows(db, kRegionSql));

            // Taken right before the run, so the difference counts what --check-family opens; the
            // test's own connection is older.
            const qint64 before = vltest::pgSessionsBegun(db, dbName);
            ASSERT_EQ(prog.run({"--check-family", "Shop"}), 0) << prog.output.toStdString();
            // Checking a family runs no report: the family's login and the write connection
            // (asked whether the login may create tables), none for a run's session.
            EXPECT_EQ(vltest::pgSessionsBegun(db, dbName) - before, 2);
            runAll(db, {"ALTER TABLE outlet RENAME COLUMN outlet_id TO outlet_no"});
            EXPECT_EQ(prog.run({"--check-family", "Shop"}), 1);
            EXPECT_TRUE(
                prog.output.contains("TableName='outlet' column DimensionKey - the table "
                                     "outlet has no column outlet_id"))
                << prog.output.toStdString();
            // The key gets its old name back so that a single fault is left. CASCADE is needed in
            // the round with foreign keys, where sales refers to item and PostgreSQL would refuse
            // the drop.
            runAll(db, {"ALTER TABLE outlet RENAME COLUMN outlet_no TO outlet_id",
                        "DROP TABLE item CASCADE"});
            EXPECT_EQ(prog.run({"--check-family", "Shop"}), 1);
            EXPECT_TRUE(
                prog.output.contains("TableName='item' column TableName - the dimension "
                                     "table item is not in the database"))
                << prog.output.toStdString();
            db.close();
        }
        // Stands outside the block because `db` has to be destroyed before its connection is
        // removed.
        QSqlDatabase::removeDatabase(conn);
    }
}

// The shipped family described anew from its warehouse's catalogue: the same rows, and
// every sample report of the family gives the same numbers as before.
TEST(OwnWarehouse, TheSampleFamilyDescribedFromScratch) {
    Program prog("family-sample");
    // The metadata is already there in this test, unlike in the others, so --add-family changes an
    // existing database.
    vltest::copyFolder(vltest::sampleTemplate(), prog.folder + "/meta");
    vltest::copyFolder(prog.folder + "/meta/Query", prog.query);
    {  // The copy's Database row points at the copy's warehouse.
        SqliteStar meta(prog.metadata());
        QSqlQuery q(meta.db);
        // The brackets quote the table name, because DATABASE is a keyword in SQL.
        ASSERT_TRUE(q.prepare("UPDATE [Database] SET DBConn = ?"));
        q.addBindValue(prog.folder + "/meta");
        ASSERT_TRUE(q.exec());
    }
    // Each database row is kept as one text or a run of texts, so a state can be compared with ==
    // and a difference is readable in the failure.
    struct Rows {
        QStringList tbl, fld, fam;
    };
    // Opens the metadata anew on each call and closes it on return, so it reads what the program
    // has written since and holds nothing open while the program runs.
    auto rows = [&] {
        Rows r;
        SqliteStar meta(prog.metadata());
        // Declared after `meta` and so destroyed before it; the connection must not be removed
        // while a query still uses it.
        QSqlQuery q(meta.db);
        EXPECT_TRUE(
            q.exec("SELECT TableName, DimensionKey, FactKey, GroupTableName FROM Tbl "
                   "WHERE FamilyName = 'Retail Sales' AND TableType = 'D'"));
        while (q.next())
            r.tbl << QStringList{q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString()}
                         .join('|');
        // Sorted, because --replace may store the fields in another order. 'C' rows carry an
        // expression, which is compared too.
        EXPECT_TRUE(
            q.exec("SELECT FieldType, TableName, FieldName, Format, CalcExpression FROM "
                   "Fld WHERE FamilyName = 'Retail Sales' AND FieldType IN ('A','C') "
                   "ORDER BY FieldType, FieldName"));
        while (q.next())
            r.fld << QStringList{q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString(),
                                 q.value(4).toString()}
                         .join('|');
        // Joins the family with its 'D' field, so one result row gives six texts: fact table, time
        // dimension, date table and field, database name and version.
        EXPECT_TRUE(
            q.exec("SELECT f.FactTableName, f.TimeDimensionTableName, d.TableName, "
                   "d.FieldName, f.DBName, f.FamilyVersion FROM Fam f JOIN Fld d ON "
                   "d.FamilyName = f.FamilyName AND d.FieldType = 'D' WHERE "
                   "f.FamilyName = 'Retail Sales'"));
        while (q.next())
            for (int i = 0; i < 6; ++i) r.fam << q.value(i).toString();
        return r;
    };
    const QStringList reports = QDir(prog.query).entryList({"*.qry"}, QDir::Files, QDir::Name);
    // Keeps the comparison from passing on an empty or nearly empty folder.
    ASSERT_GE(reports.size(), 6);
    auto runReports = [&](const QString& suffix) {
        QStringList out;
        for (const QString& r : reports) {
            // The suffix keeps the two rounds apart: rep00001.qry.before and rep00001.qry.after
            // lie side by side.
            const QString file = prog.folder + "/" + r + suffix;
            EXPECT_EQ(prog.run({"--run", "q/" + r, "--out", file}), 0)
                << r.toStdString() << prog.errors.toStdString();
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            out << QString::fromUtf8(f.readAll());
        }
        return out;
    };
    // Rows and results must be taken before --replace overwrites the family; there is nothing to
    // compare with afterwards.
    const Rows before = rows();
    const QStringList resultsBefore = runReports(".before");

    // The calculated fields are no columns of the warehouse, so the catalogue cannot supply them
    // and they are given here as name, expression and format. Margin with sales of 10 and cost of
    // 6 is (10 - 6) / 10 = 0.4, shown as 40.00%.
    ASSERT_EQ(prog.run({"--add-family", "Retail Sales", "--db-type", "ACCESS", "--connect",
                        "meta/RETAIL.MDB", "--fact", "SALES_FACT", "--replace", "--calculated",
                        "Margin=({DOLLAR_SALES}-{DOLLAR_COST})/{DOLLAR_SALES}:0.00%",
                        "--calculated", "Average Price={DOLLAR_SALES}/{UNIT_SALES}:$#,##0.00"}),
              0)
        << prog.errors.toStdString();
    const Rows after = rows();
    EXPECT_EQ(after.tbl, before.tbl);
    EXPECT_EQ(after.fld, before.fld);
    EXPECT_EQ(after.fam, before.fam);
    // Compares the whole text of each file, headings and number formats included.
    EXPECT_EQ(runReports(".after"), resultsBefore);
    EXPECT_EQ(prog.run({"--check-family", "Retail Sales"}), 0) << prog.output.toStdString();
    // The other family of the same database is untouched.
    EXPECT_EQ(prog.run({"--check-family", "Store Inventory"}), 0) << prog.output.toStdString();
}

}  // namespace

namespace {

// A login that may only read: the family is described from what it can see, and its
// first open says which statements an administrator must run instead of failing in the
// repair; after they ran, the report runs.
TEST(OwnWarehouse, ReadOnlyLoginGetsTheRepairStatementsToRun) {
    auto pg = vltest::pgServer();
    ASSERT_TRUE(pg);
    const QString dbName = vltest::pgFreshDatabase(*pg, "vl_family_readonly");
    ASSERT_FALSE(dbName.isEmpty());
    const QString conn = "family-ro-" + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
        db.setHostName(pg->host);
        db.setPort(pg->port);
        db.setUserName(pg->user);
        db.setPassword(pg->password);
        db.setDatabaseName(dbName);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // With foreign keys, so no --dimension is needed below and the test can see whether the
        // reader's login finds them.
        runAll(db, starStatements(true, "NUMERIC(12,2)"));
        const QString reader = "vl_reader_" + QString::number(pg->port);
        QSqlQuery q(db);
        // Roles belong to the whole server, not to one database, so an earlier run may have left
        // this one. Its rights have to go first, because PostgreSQL does not drop a role that
        // still holds any. The results are not checked, since on a first run there is no such
        // role.
        q.exec("DROP OWNED BY " + reader);
        q.exec("DROP ROLE IF EXISTS " + reader);
        // The order matters. The role must exist before it is granted anything, and "ALL TABLES"
        // covers those that exist at that moment, so the star is created earlier. CREATE is taken
        // from PUBLIC because each role belongs to it and the reader could otherwise create tables
        // that way.
        runAll(db, {"CREATE ROLE " + reader + " LOGIN PASSWORD 'reads-only'",
                    "GRANT CONNECT ON DATABASE " + dbName + " TO " + reader,
                    "GRANT USAGE ON SCHEMA public TO " + reader,
                    "REVOKE CREATE ON SCHEMA public FROM PUBLIC",
                    "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + reader});

        Program prog("family-pg-readonly");
        // From here the program logs in as the reader, while `db` stays the connection of the
        // owner.
        vl::BatchLoginStore(prog.folder + "/cfg/Velmora/batch-logins")
            .write("POSTGRESQL", vl::Credentials{reader, "reads-only"});
        const QString connect =
            QString("host=%1 port=%2 dbname=%3").arg(pg->host).arg(pg->port).arg(dbName);
        // Succeeds with reading rights alone, as the family is stored in the metadata database and
        // not in the warehouse.
        ASSERT_EQ(prog.run({"--add-family", "Shop", "--db-type", "POSTGRESQL", "--connect", connect,
                            "--fact", "sales", "--time-dimension", "fiscal"}),
                  0)
            << prog.errors.toStdString();
        // The foreign keys are seen by a login that may only read.
        EXPECT_TRUE(
            prog.output.contains("outlet: fact key shop = dimension key outlet_id (foreign key)"))
            << prog.output.toStdString();
        EXPECT_EQ(prog.run({"--check-family", "Shop"}), 1);
        EXPECT_TRUE(
            prog.output.contains("the group table outlet_GP is missing and this login "
                                 "cannot create it"))
            << prog.output.toStdString();

        const std::vector<Dim> dims = {{"outlet", "shop", "outlet_id", "All Outlets"},
                                       {"item", "item_key", "item_key", "All Items"},
                                       {"fiscal", "fiscal_key", "fiscal_key", "All Fiscals"}};
        vltest::writeBytes(prog.query + "/region.qry",
                           reportFile("Shop", "POSTGRESQL", dbName, dims,
                                      {{"outlet", "region", 10, "", "0"},
                                       {"sales", "amount", 6, "Sum", "$#,##0.00"},
                                       {"sales", "qty", 6, "Sum", "#,##0"}}));
        // The first run must fail as a whole: an exit code other than 0, no result file, and a
        // message that names the family.
        EXPECT_NE(prog.run({"--run", "q/region.qry", "--out", "region.txt"}), 0);
        EXPECT_FALSE(QFile::exists(prog.folder + "/region.txt"));
        EXPECT_TRUE(
            prog.errors.contains("cannot create the tables that Velmora keeps beside the "
                                 "star schema of the family Shop"))
            << prog.errors.toStdString();
        // The statements as printed, one per line after "Message: ", run by the owner.
        QStringList statements;
        for (const QString& line : prog.errors.split('\n')) {
            // section() returns what follows the first "Message: " and an empty text for lines
            // without it, so other lines drop out at the test below.
            const QString t = line.section("Message: ", 1).trimmed();
            if (t.startsWith("CREATE TABLE") || t.startsWith("INSERT INTO")) {
                ASSERT_TRUE(t.endsWith(';')) << t.toStdString();
                // Takes off the closing semicolon, which was just checked; what remains is one
                // statement for runAll().
                statements << t.chopped(1);
            }
        }
        // Three CREATE TABLE and three INSERT INTO for the group tables, and one statement for
        // STUDY_DICT.
        ASSERT_EQ(statements.size(), 7);  // three group tables with their rows, STUDY_DICT
        QSqlQuery none(db);
        // Has to be counted before the statements run: the 4 are outlet, item, fiscal and sales.
        ASSERT_TRUE(none.exec("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'"));
        ASSERT_TRUE(none.next());
        EXPECT_EQ(none.value(0).toInt(), 4);  // nothing was created by the reader
        runAll(db, statements);
        // The first grant did not reach the tables created just now, so the reader could not use
        // them without this second one.
        runAll(db, {"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " +
                    reader});
        // The same command as the one that failed above; the new tables and rights are all that
        // changed.
        ASSERT_EQ(prog.run({"--run", "q/region.qry", "--out", "region.txt"}), 0)
            << prog.errors.toStdString();
        expectSameRows(writtenRows(prog.folder + "/region.txt", 1), sqlRows(db, kRegionSql));
        EXPECT_EQ(prog.run({"--check-family", "Shop"}), 0) << prog.output.toStdString();
        // Takes the reader's rights away again, so that the next run can drop the role.
        q.exec("DROP OWNED BY " + reader);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

}  // namespace
