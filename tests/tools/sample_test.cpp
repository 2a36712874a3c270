/*
 * Generates small sample warehouses in scratch folders and checks them from outside, opening the
 * finished files as SQLite databases and comparing query results as text. The content tests go
 * through generateInto, which writes the files and returns their folder, and then through rows,
 * which queries one of them. The start-up tests call createSampleIfMissing on a folder prepared
 * beforehand and look at what it writes and what it leaves alone. The command-line test works on
 * the parser alone and touches no file.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_cli.h"

namespace {

// Runs a query on a SQLite file and returns the rows as text, "|" between fields.
QStringList rows(const QString& path, const QString& sql) {
    QStringList out;
    // Qt keeps connections in a process-wide registry by name, so a fresh name stops this call
    // from replacing another connection.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList fields;
            // A NULL field turns into empty text, so the values 1, NULL, 2 come back as "1||2".
            for (int i = 0; i < q.record().count(); ++i) fields << q.value(i).toString();
            out << fields.join('|');
        }
    }
    // The block above has destroyed the query and the database handle by now; Qt warns that the
    // connection is still in use when either outlives it.
    QSqlDatabase::removeDatabase(name);
    return out;
}

// `dir` is a name inside the scratch folder, not a path. Reusing a name empties the earlier
// sample, so samples that are compared need different names.
QString generateInto(const QString& dir, uint64_t seed, int64_t factRows) {
    vl::sample::SampleOptions o;
    o.folder = vltest::freshDir(dir);
    o.seed = seed;
    o.factRows = factRows;
    vl::sample::generate(o);
    return o.folder;
}

}  // namespace

TEST(Sample, HoldsTheWarehouseTheMetadataDescribes) {
    const QString dir = generateInto("sample", 7, 2000);
    const QString wh = dir + "/RETAIL.MDB";
    EXPECT_TRUE(QFileInfo::exists(dir + "/VLMETA.MDB"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/NodalGrp.MDW"));
    EXPECT_EQ(rows(wh, "SELECT COUNT(*) FROM SALES_FACT"), QStringList{"2000"});
    // Inventory gets a quarter of the rows asked for: 2000 / 4 = 500.
    EXPECT_EQ(rows(wh, "SELECT COUNT(*) FROM INVENTORY_FACT"), QStringList{"500"});
    // Three whole years without a leap day: 3 * 365 = 1095, one row per date.
    EXPECT_EQ(rows(wh, "SELECT MIN(PERIOD_DATE), MAX(PERIOD_DATE), COUNT(*) FROM PERIOD"),
              QStringList{"2021-01-01|2023-12-31|1095"});
    // Every fact key finds its dimension row.
    EXPECT_EQ(rows(wh,
                   "SELECT COUNT(*) FROM SALES_FACT f LEFT JOIN PRODUCT p ON "
                   "f.PRODUCT_KEY = p.PRODUCT_KEY WHERE p.PRODUCT_KEY IS NULL"),
              QStringList{"0"});
    // Every dimension and fact key is indexed.
    const QStringList indexed = rows(wh,
                                     "SELECT tbl_name || '.' || name FROM sqlite_master "
                                     "WHERE type = 'index'");
    for (const char* ix : {"SALES_FACT.IX_SALES_PRODUCT_KEY", "SALES_FACT.IX_SALES_CUSTOMER_KEY",
                           "INVENTORY_FACT.IX_INVENTORY_SUPPLIER_KEY"})
        EXPECT_TRUE(indexed.contains(ix)) << ix;
    // sqlite_master also lists the indexes SQLite makes by itself for a UNIQUE or non-integer
    // primary key, so one of those would push the count past 10.
    EXPECT_EQ(indexed.size(), 10);  // nine fact keys and the date
    // Dimension keys are primary keys (the table's own key index).
    for (const char* d : {"PERIOD", "PRODUCT", "STORE", "PROMOTION", "CUSTOMER", "SUPPLIER"})
        EXPECT_EQ(rows(wh, QString("SELECT name FROM pragma_table_info('%1') WHERE pk = 1").arg(d)),
                  QStringList{QString(d) + "_KEY"});

    // Every dimension of either family is in the warehouse, with its group table.
    const QStringList dims =
        rows(dir + "/VLMETA.MDB", "SELECT DISTINCT TableName FROM Tbl WHERE TableType = 'D'");
    // DISTINCT folds the dimensions that both families list, so a shared one counts once.
    EXPECT_EQ(dims.size(), 6);
    for (const QString& d : dims) {
        EXPECT_EQ(rows(wh, "SELECT COUNT(*) FROM [" + d + "_GP] WHERE [" + d +
                               "_TYPE] = 'default' AND [" + d + "_KEY] = 0"),
                  QStringList{"1"})
            << d.toStdString();
    }
    // The families share PERIOD, PRODUCT and STORE.
    EXPECT_EQ(rows(dir + "/VLMETA.MDB",
                   "SELECT COUNT(*) FROM Tbl a JOIN Tbl b ON a.TableName = b.TableName WHERE "
                   "a.FamilyName = 'Retail Sales' AND b.FamilyName = 'Store Inventory' AND "
                   "a.TableType = 'D' AND b.TableType = 'D'"),
              QStringList{"3"});
    EXPECT_EQ(rows(wh, "SELECT STUDY_TABLE_NAME, STUDY_OWNER, STUDY_DIMENSION FROM STUDY_DICT"),
              QStringList{"WESTSTORES|YOURNAME|STORE"});
    // The expected count is read from STORE itself, so the check doesn't depend on how many
    // western stores the seed yields.
    EXPECT_EQ(rows(wh, "SELECT COUNT(*) FROM WESTSTORES"),
              rows(wh, "SELECT COUNT(*) FROM STORE WHERE SALES_REGION = 'West'"));
}

TEST(Sample, LongGroupConstraintIsStoredInPiecesThatReadBack) {
    const QString dir = generateInto("pieces", 1, 100);
    const QStringList pieces =
        rows(dir + "/RETAIL.MDB",
             "SELECT PRODUCT_SQL FROM PRODUCT_GP WHERE PRODUCT_GRP_NAME = 'Leading Brands' "
             "ORDER BY PRODUCT_KEY");
    // The text expected below has 128 characters and a piece gives at most 50, so fewer than three
    // pieces could not hold it.
    ASSERT_GE(pieces.size(), 3);
    // The reading rule: cut to 50, then to 50 minus the quotes the piece holds.
    QString joined;
    for (const QString& p : pieces) {
        const QString cut = p.left(50);
        // The quotes are counted in the 50-character cut, before the second cut. A piece with four
        // quotes there gives at most 46 characters; whatever it holds beyond them is lost, so the
        // writer has to break pieces that early.
        joined += cut.left(50 - static_cast<int>(cut.count('\'')));
    }
    EXPECT_EQ(joined,
              "[PRODUCT].[BRAND] IN ('Acme','Northwind','Blue Ridge','Sunfield') AND "
              "[PRODUCT].[DEPARTMENT] IN ('Grocery','Frozen','Beverages')");
    // The doubled quote is SQL escaping; the stored name is Kids' Snacks. DISTINCT gives 1 however
    // many pieces the group's constraint takes.
    EXPECT_EQ(rows(dir + "/RETAIL.MDB",
                   "SELECT COUNT(DISTINCT PRODUCT_GRP_NAME) FROM PRODUCT_GP WHERE "
                   "PRODUCT_GRP_NAME = 'Kids'' Snacks'"),
              QStringList{"1"});
    EXPECT_EQ(rows(dir + "/RETAIL.MDB",
                   "SELECT PERIOD_SQL FROM PERIOD_GP WHERE PERIOD_GRP_NAME = '2022'"),
              QStringList{"[PERIOD].[YEAR] IN (2022)"});
}

TEST(Sample, SameSeedSameWarehouse) {
    // The product ties two keys of the same row together, so a different pairing of customers and
    // periods changes the sum even when each column holds the same values.
    const QString sum =
        "SELECT COUNT(*), SUM(DOLLAR_SALES), SUM(CUSTOMER_KEY * PERIOD_KEY) FROM SALES_FACT";
    const QString a = generateInto("seed-a", 42, 3000);
    const QString b = generateInto("seed-b", 42, 3000);
    const QString c = generateInto("seed-c", 43, 3000);
    EXPECT_EQ(rows(a + "/RETAIL.MDB", sum), rows(b + "/RETAIL.MDB", sum));
    // Both samples have 3000 rows, so the count can't tell them apart; the difference has to come
    // from the sums.
    EXPECT_NE(rows(a + "/RETAIL.MDB", sum), rows(c + "/RETAIL.MDB", sum));
    // There is no ORDER BY, so the rows must also come back in the same order.
    EXPECT_EQ(rows(a + "/RETAIL.MDB", "SELECT * FROM PRODUCT"),
              rows(b + "/RETAIL.MDB", "SELECT * FROM PRODUCT"));
}

TEST(Sample, CreatedOnlyWhenMissingAndDefault) {
    const QString app = vltest::freshDir("appfolder");
    // Not the default paths: nothing happens.
    EXPECT_FALSE(vl::sample::createSampleIfMissing(app, app + "/OTHER.MDB", app + "/NodalGrp.MDW",
                                                   "admin", ""));
    EXPECT_FALSE(QFileInfo::exists(app + "/OTHER.MDB"));
    // A workgroup file already there is kept.
    {
        // The block closes the file, which flushes the text to disk before the sample is created.
        QFile wg(app + "/NodalGrp.MDW");
        ASSERT_TRUE(wg.open(QIODevice::WriteOnly));
        wg.write("keep me");
    }
    EXPECT_TRUE(vl::sample::createSampleIfMissing(app, app + "/VLMETA.MDB", app + "/NodalGrp.MDW",
                                                  "admin", ""));
    EXPECT_TRUE(QFileInfo::exists(app + "/VLMETA.MDB"));
    EXPECT_TRUE(QFileInfo::exists(app + "/RETAIL.MDB"));
    QFile wg(app + "/NodalGrp.MDW");
    ASSERT_TRUE(wg.open(QIODevice::ReadOnly));
    EXPECT_EQ(wg.readAll(), "keep me");
    // Present now: not again.
    EXPECT_FALSE(vl::sample::createSampleIfMissing(app, app + "/VLMETA.MDB", app + "/NodalGrp.MDW",
                                                   "admin", ""));
}

TEST(Sample, CommandLine) {
    QString problem;
    auto o =
        vl::sample::parseSampleArguments({"out", "--fact-rows", "500", "--seed", "9"}, problem);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->folder, "out");
    EXPECT_EQ(o->factRows, 500);
    EXPECT_EQ(o->seed, 9u);
    // No option above mentions side tables, so this is the default.
    EXPECT_TRUE(o->sideTables);
    // In order: no folder, an option without its value, a row count of zero, a seed that is no
    // number, an unknown option and a second folder.
    const QStringList bad[] = {{},
                               {"out", "--fact-rows"},
                               {"out", "--fact-rows", "0"},
                               {"out", "--seed", "x"},
                               {"out", "--what"},
                               {"a", "b"}};
    for (const QStringList& words : bad) {
        // Cleared for each case, so a message left by the case before can't satisfy the check
        // below.
        problem.clear();
        EXPECT_FALSE(vl::sample::parseSampleArguments(words, problem).has_value())
            << words.join(' ').toStdString();
        EXPECT_FALSE(problem.isEmpty());
    }
}

// A first start that ends while it writes the sample (a crash, a kill) leaves no damaged
// file under a sample name: the next start writes the whole sample, and every file is
// its owner's only.
TEST(Sample, AStartThatEndsWhileWritingLeavesNoDamagedFile) {
    // The three starts share this folder without emptying it, so each one meets the files the one
    // before left.
    const QString app = vltest::freshDir("appfolder-crash");
    // Under this mask a file created with the usual 0666 ends up 0644, so the 0600 checked at the
    // end can't come from the mask. The child processes inherit it.
    const mode_t before = ::umask(022);
    for (const char* step : {"Facts", "Workgroup file", "Metadata"}) {
        SCOPED_TRACE(step);
        // The first start, as createSampleIfMissing runs it, ends at the step.
        EXPECT_EXIT(
            {
                vl::sample::SampleOptions o;
                o.folder = app;
                o.factRows = 4000;
                o.keepExisting = true;
                o.progress = [step](const QString& line) {
                    // _exit skips destructors and exit handlers, as a kill would. A plain exit
                    // would also remove the scratch folder, which the child shares with the test.
                    // Code 9 proves the step was reached, since a finished run ends with 0.
                    if (line == step) ::_exit(9);
                };
                vl::sample::generate(o);
                ::_exit(0);
            },
            ::testing::ExitedWithCode(9), "");
        // Its absence is what makes the next start write the sample; once it exists,
        // createSampleIfMissing returns false.
        EXPECT_FALSE(QFileInfo::exists(app + "/VLMETA.MDB"));
    }
    // The next start keeps the warehouse that a crashed start completed.
    EXPECT_TRUE(vl::sample::createSampleIfMissing(app, app + "/VLMETA.MDB", app + "/NodalGrp.MDW",
                                                  "admin", ""));
    // 4000 is the row count given to the starts that ended; the call above passes none.
    EXPECT_EQ(rows(app + "/RETAIL.MDB", "SELECT COUNT(*) FROM SALES_FACT"), QStringList{"4000"});
    EXPECT_EQ(rows(app + "/VLMETA.MDB", "SELECT COUNT(*) FROM Fam"), QStringList{"2"});
    EXPECT_EQ(rows(app + "/NodalGrp.MDW", "SELECT UserName FROM WorkgroupAccounts"),
              QStringList{"admin"});
    for (const char* f : {"RETAIL.MDB", "VLMETA.MDB", "NodalGrp.MDW"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(app + "/" + f).constData(), &st), 0) << f;
        // The mask drops the file-type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    ::umask(before);
}
