// Golden tests of generated report SQL: the cases of golden/report_sql.test (report
// definition -> the statement of every batch, per database type) on the sample
// warehouse, whose group tables the generation reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "connection/connection.h"
#include "groups/group_store.h"
#include "query/report_sql.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"

namespace {

// One case read from the golden file. Each expectation pairs a list of database types with the
// statements that every type in that list must produce, so types that share SQL share one block,
// and a case with several blocks covers types that differ. The drill text is handed unchanged to
// the SQL builder.
struct GoldenCase {
    QString name;
    vltest::ReportDef report;
    QString drill;
    std::vector<std::pair<QStringList, QStringList>> expectations;  // types -> statements
};

// Splits at the first "=" only, so a value may itself hold "=". For example, "PERIOD = 2023" gives
// {"PERIOD", "2023"} after trimming. Text without "=" comes back whole in both halves, because Qt
// returns the entire string for left(-1) and for mid(0).
std::pair<QString, QString> dimValue(const QString& text) {
    const int eq = text.indexOf('=');
    return {text.left(eq).trimmed(), text.mid(eq + 1).trimmed()};
}

// Reads line by line in two modes. Outside an expectation the first word of a line selects what it
// adds to the latest case, so a "case" line has to come before the others. After "expect" the
// lines are taken literally until the closing mark. Unknown words are recorded as test failures
// and reading goes on.
std::vector<GoldenCase> readCases(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QTextStream in(&f);
    std::vector<GoldenCase> cases;
    QStringList types;
    QStringList statements;
    QStringList lines;
    bool inExpect = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (inExpect) {
            // "----" ends one statement and "====" ends the last one together with the block, so
            // two statements are written as text, "----", text, "====". This branch runs before
            // the test for "#" and blank lines, so inside a block such lines belong to the
            // statement.
            if (line == "----" || line == "====") {
                // The generated SQL breaks its lines with a bare carriage return, so the lines are
                // joined the same way to compare equal.
                statements << lines.join('\r');
                lines.clear();
                if (line == "====") {
                    // The collected statements are stored with the types of the "expect" line that
                    // opened the block. They are then cleared so the next block starts empty,
                    // while the types are simply overwritten by the next "expect".
                    cases.back().expectations.push_back({types, statements});
                    statements.clear();
                    inExpect = false;
                }
            } else {
                lines << line;
            }
            continue;
        }
        if (line.startsWith('#') || line.trimmed().isEmpty()) continue;
        const QString word = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1);
        if (word == "case") {
            cases.push_back({rest, {}, {}, {}});
        } else if (word == "header") {
            // Written as "table | field"; both parts are trimmed, so the file may align them
            // freely.
            cases.back().report.headers.push_back(
                {rest.section('|', 0, 0).trimmed(), rest.section('|', 1, 1).trimmed()});
        } else if (word == "data") {
            // The parts are aggregation, atoms, then options. For example, "Sum | DOLLAR_SALES |
            // base PERIOD=2023" gives agg "Sum", one atom and base PERIOD = 2023. The first two
            // parts must be present, as they are read by index.
            const QStringList parts = rest.split('|');
            vltest::DataColDef d;
            d.agg = parts[0].trimmed();
            // Only the whole list is trimmed, not each atom, so several atoms must be written
            // without spaces around the commas.
            d.atoms = parts[1].trimmed().split(',');
            for (int i = 2; i < parts.size(); ++i) {
                const QString p = parts[i].trimmed();
                const QString key = p.section(' ', 0, 0);
                const QString value = p.section(' ', 1);
                if (key == "base")
                    d.base.insert(dimValue(value));
                else if (key == "versus")
                    d.versus.insert(dimValue(value));
                else if (key == "study")
                    d.study.insert(dimValue(value));
                else if (key == "display")
                    d.display = value;
                else if (key == "compare")
                    d.compare = value;
                else
                    ADD_FAILURE() << "unknown data option " << p.toStdString();
            }
            cases.back().report.data.push_back(d);
        } else if (word == "reportbase") {
            cases.back().report.reportBase.insert(dimValue(rest));
        } else if (word == "drill") {
            cases.back().drill = rest;
        } else if (word == "expect") {
            // Several types may follow, separated by spaces. The statement text starts on the next
            // line.
            types = rest.split(' ', Qt::SkipEmptyParts);
            inExpect = true;
        } else {
            ADD_FAILURE() << "unknown line " << line.toStdString();
        }
    }
    return cases;
}

class GoldenSql : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The metadata and warehouse are built once and shared by the whole suite. What a test
        // changes in them, such as the database type or a stored group, stays for the tests after
        // it, so each test sets the type it needs.
        meta_ = new vltest::MetaFixture("golden", true, 300);
        ASSERT_TRUE(meta_->read(vl::sample::kSalesFamily));
        auto ws = meta_->engine->createWorkspace("GOLDEN", meta_->install.workgroupUser,
                                                 meta_->install.workgroupPassword);
        // The static raw pointers take ownership from the smart pointers, so both objects outlive
        // this function. The workspace is released last because the database is opened through it.
        db_ = ws->openDatabase(meta_->warehouse(), false, true, {}).release();
        ws_ = ws.release();
    }
    static void TearDownTestSuite() {
        // Deleted in reverse order of creation: the database before its workspace, and both before
        // the fixture whose engine made them. Pointers still null after a setup that stopped early
        // are harmless to delete.
        delete db_;
        delete ws_;
        delete meta_;
    }
    static vltest::MetaFixture* meta_;
    static vl::engine::Workspace* ws_;
    static vl::engine::Database* db_;
};
vltest::MetaFixture* GoldenSql::meta_ = nullptr;
vl::engine::Workspace* GoldenSql::ws_ = nullptr;
vl::engine::Database* GoldenSql::db_ = nullptr;

// The statements of every batch until nothing is pending (one for a row-header report).
QStringList generate(vltest::MetaFixture& meta, vl::engine::Database& db, const GoldenCase& c,
                     const QString& type) {
    // Sets the type on the shared application state, where it stays after the return. The
    // statements collected below are compared as text and not run here; only the queries the
    // builder sends for itself reach the database, through the callback in the environment.
    meta.app.databaseType = type;
    vl::layout::ReportGrid grid(*meta.handler);
    grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
    vltest::writeReport(grid, meta.model, c.report);
    vl::query::SqlEnv env{grid,
                          meta.model,
                          *meta.handler,
                          [&db](const QString& sql) { return db.openRecordset(sql); },
                          {},
                          nullptr,
                          c.drill};
    vl::query::ReportSqlBuilder builder(env);
    QStringList out;
    // Only the first call passes true. The limit of 20 keeps a builder that never reports "nothing
    // pending" from hanging the test; the surplus statements would then show up as a wrong count
    // in the caller.
    for (int guard = 0; guard < 20; ++guard) {
        vl::query::QueryBatch batch;
        const auto r = builder.buildNext(batch, guard == 0);
        if (r != vl::query::ReportSqlBuilder::Outcome::Statement) {
            EXPECT_EQ(r, vl::query::ReportSqlBuilder::Outcome::NothingPending);
            break;
        }
        out << batch.sql;
        if (vl::query::attributesOnly(grid)) break;
    }
    return out;
}

TEST_F(GoldenSql, StatementsMatchTheCases) {
    const auto cases = readCases(QStringLiteral(VELMORA_QUERY_GOLDEN_DIR "/report_sql.test"));
    // A lower bound, so that a golden file that is empty or cut short cannot pass simply by having
    // nothing to compare.
    ASSERT_GE(cases.size(), 7u);
    for (const GoldenCase& c : cases) {
        ASSERT_FALSE(c.expectations.empty()) << c.name.toStdString();
        for (const auto& [types, statements] : c.expectations)
            for (const QString& type : types) {
                // Messages pile up in the shared recorder, so they are cleared per type; the check
                // at the end of the loop then concerns this generation alone.
                meta_->ui.clearRecord();
                const QStringList got = generate(*meta_, *db_, c, type);
                // The count does not stop the test, so the statements present on both sides are
                // still compared and printed. The loop runs to the shorter length to stay inside
                // both lists.
                EXPECT_EQ(got.size(), statements.size())
                    << c.name.toStdString() << " / " << type.toStdString();
                for (int i = 0; i < std::min(got.size(), statements.size()); ++i)
                    EXPECT_EQ(got[i].toStdString(), statements[i].toStdString())
                        << c.name.toStdString() << " / " << type.toStdString() << " / statement "
                        << i + 1;
                EXPECT_TRUE(meta_->ui.messages().empty()) << c.name.toStdString();
            }
    }
}

// Every statement the generation sends is in the report SQL, group names are quoted
// literals with their apostrophes doubled, and the last SQL names its origin.
TEST_F(GoldenSql, GroupQueriesQuoteTheGroupName) {
    GoldenCase c;
    c.report.headers.push_back({"STORE", "SALES_REGION"});
    vltest::DataColDef d;
    d.atoms = QStringList{"DOLLAR_SALES"};
    d.base["PRODUCT"] = "Kids' Snacks";
    c.report.data.push_back(d);
    const QStringList got = generate(*meta_, *db_, c, "ACCESS");
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains("[PRODUCT].[CATEGORY] IN ('Snacks','Cereal','Ice Cream')"))
        << got[0].toStdString();
    // The apostrophe in Kids' Snacks is doubled, which keeps the name one literal. This is the
    // single query the generation sends for the one group in the report.
    const QString sent =
        "SELECT [PRODUCT_SQL], [PRODUCT_KEY], [PRODUCT_TYPE] FROM [PRODUCT_GP] "
        "WHERE [PRODUCT_GRP_NAME] = 'Kids'' Snacks' ORDER BY [PRODUCT_KEY]";
    // The report log ends the query with a line break, while the last SQL carries the origin in
    // front and no line break.
    EXPECT_EQ(meta_->errors.reportSQL, sent + "\r\n");
    EXPECT_EQ(meta_->errors.lastSQL, "CreateReport: " + sent);
}

// A "#" inside a quoted literal of a group is part of the value; only the date delimiters
// around #1/1/2000# become quotes, for the types other than ACCESS and POSTGRESQL (whose
// engine writes the date itself). The constraint is longer
// than one stored piece, so the reading joins pieces that end inside literals.
TEST_F(GoldenSql, HashInsideALiteralIsNoDateDelimiter) {
    // An earlier test may have left another type in the shared state, so it is set before the
    // group is stored.
    meta_->app.databaseType = "ACCESS";
    // Three "#" stand inside literals and two delimit the date. The odd number inside the literals
    // means that pairing "#" signs without regard to quotes would get out of step, and the doubled
    // quote in O''Hare tests that the end of a literal is found correctly.
    const QString stored =
        "[STORE].[STORE_NAME] IN ('Boise #5', 'O''Hare #9', '#') AND [STORE].[OPENED] > "
        "#1/1/2000#";
    ASSERT_TRUE(
        vl::writeGroupConstraint(*meta_->connection, "STORE_GP", "Public", "Hash Stores", stored));
    GoldenCase c;
    c.report.headers.push_back({"STORE", "SALES_REGION"});
    vltest::DataColDef d;
    d.atoms = QStringList{"DOLLAR_SALES"};
    d.base["STORE"] = "Hash Stores";
    c.report.data.push_back(d);
    const QString server =
        "[STORE].[STORE_NAME] IN ('Boise #5', 'O''Hare #9', '#') AND [STORE].[OPENED] > "
        "'1/1/2000'";
    for (const QString type : {"ACCESS", "INFORMIX", "MSSQL", "ORACLE", "POSTGRESQL"}) {
        meta_->ui.clearRecord();
        const QStringList got = generate(*meta_, *db_, c, type);
        ASSERT_EQ(got.size(), 1) << type.toStdString();
        const QString& expected = type == "ACCESS" || type == "POSTGRESQL" ? stored : server;
        // Matching the text on both sides, from the preceding AND to GROUP BY, shows that the
        // whole constraint arrived, with no piece lost or added at either end.
        EXPECT_TRUE(got[0].contains("AND \r" + expected + "\r GROUP BY"))
            << type.toStdString() << "\n"
            << got[0].toStdString();
        EXPECT_TRUE(meta_->ui.messages().empty()) << type.toStdString();
    }
}

// The group-column prefix follows the database type word exactly as the star-schema
// repair writes the group tables: the whole name for ACCESS, 9 characters for INFORMIX,
// 21 for every other type; the word is read in any case, as the connection reads it.
TEST_F(GoldenSql, GroupColumnPrefixFollowsTheDatabaseType) {
    // The name has 30 characters, longer than both limits, so each cut is visible: 9 characters
    // give LONGDIMEN and 21 give LONGDIMENSIONNAMEOVER.
    const QString dim = "LONGDIMENSIONNAMEOVERTWENTYONE";
    const struct {
        const char* type;
        QString prefix;
    } cases[] = {{"ACCESS", dim},
                 {"INFORMIX", dim.left(9)},
                 {"MSSQL", dim.left(21)},
                 {"SYBASE", dim.left(21)},
                 {"REDBRICK", dim.left(21)},
                 {"ORACLE", dim.left(21)},
                 {"POSTGRESQL", dim.left(21)},
                 {"informix", dim.left(9)}};
    for (const auto& c : cases) {
        meta_->app.databaseType = c.type;
        EXPECT_EQ(vl::GroupColumnPrefix(dim, c.type), c.prefix) << c.type;
        vl::layout::ReportGrid grid(*meta_->handler);
        QStringList sent;
        vl::query::SqlEnv env{grid,
                              meta_->model,
                              *meta_->handler,
                              [&sent](const QString& sql) {
                                  // The query is only recorded, and the null result makes the
                                  // builder give up. No group table with this long name has to
                                  // exist in the warehouse.
                                  sent << sql;
                                  return std::unique_ptr<vl::engine::ResultSet>();
                              },
                              {},
                              nullptr,
                              {}};
        vl::query::ReportSqlBuilder builder(env);
        QString from = "[SALES_FACT]", where, constraint;
        // The query fails (no result), which ends the batch.
        EXPECT_ANY_THROW(builder.createReportSQL(dim, "G", false, 0, "", from, where, "J",
                                                 "SALES_FACT", false, constraint));
        // Just one query may have been sent before the failure, so the text compared below is the
        // one that reads the group.
        ASSERT_EQ(sent.size(), 1) << c.type;
        // Only the column names take the shortened prefix; the table keeps the full dimension
        // name. For INFORMIX the query therefore selects [LONGDIMEN_SQL] from
        // [LONGDIMENSIONNAMEOVERTWENTYONE_GP].
        const QString X = c.prefix;
        EXPECT_EQ(sent[0], "SELECT [" + X + "_SQL], [" + X + "_KEY], [" + X + "_TYPE] FROM [" +
                               dim + "_GP] WHERE [" + X + "_GRP_NAME] = 'G' ORDER BY [" + X +
                               "_KEY]")
            << c.type;
    }
}

}  // namespace
