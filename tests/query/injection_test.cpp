// Report files, stored groups, typed browser constraints and study names written to change
// the statement around them, on the SQLite sample warehouse and on a warehouse of the test
// run's PostgreSQL server. Report files go through the command line's single run (open the
// file, run it, write the result); groups are stored and read back through the group store
// and the browser. Each case either gives the honest report's figures or is refused with a
// message naming what was refused, and no table of the warehouse changes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <functional>
#include <map>

#include "connection/login.h"
#include "groups/browser_logic.h"
#include "groups/group_store.h"
#include "layout/setup_area.h"
#include "reports/text_codec.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/support/pg_test_env.h"

namespace {

using Snapshot = std::map<QString, QString>;  // table -> row count and checksum

enum class Backend { Sqlite, Postgres };

// Gives the test instances readable suffixes in place of the index gtest would otherwise print.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// The sample warehouse of one backend with its workbench, and a connection of the test's
// own for preparing data and taking snapshots.
class Injection : public ::testing::TestWithParam<Backend> {
  public:
    // Both branches do the same work in the same order: make a warehouse, point the program's
    // metadata at it, write the sample reports, and open the test's own connection. SQLite uses
    // the copy in the fixture's folder, while PostgreSQL fills a new database.
    void SetUp() override {
        const bool pg = GetParam() == Backend::Postgres;
        fx_ = std::make_unique<vltest::WorkbenchFixture>(pg ? "inject_pg" : "inject_sqlite");
        // Qt keeps connections in a process-wide table by name, and adding one under a name in use
        // replaces the old one. The random part keeps this connection apart from any other in the
        // run.
        handName_ = "inject-hand-" + QUuid::createUuid().toString();
        if (!pg) {
            // The copied metadata still names the template's folder: the program is to
            // use this copy of the warehouse.
            vl::sample::WarehouseLocation where;
            where.dbConn = fx_->folder;
            // The metadata is written first because the sample reports are then written from its
            // path.
            vl::sample::writeMetadata(fx_->settings.metadataPath, where);
            vl::sample::writeSampleReports(fx_->query, fx_->settings.metadataPath, true);
            hand_ = QSqlDatabase::addDatabase("QSQLITE", handName_);
            hand_.setDatabaseName(fx_->folder + "/" + vl::sample::kWarehouseFile);
            ASSERT_TRUE(hand_.open());
            return;
        }
        const auto server = vltest::pgServer();
        // Without a server the PostgreSQL cases fail here; they are not skipped.
        ASSERT_TRUE(server);
        // Each test gets a database of its own, so groups rewritten by one test cannot reach
        // another.
        const QString db = vltest::pgFreshDatabase(*server, "vl_injection");
        ASSERT_FALSE(db.isEmpty());
        hand_ = QSqlDatabase::addDatabase("QPSQL", handName_);
        hand_.setHostName(server->host);
        hand_.setPort(server->port);
        hand_.setUserName(server->user);
        hand_.setPassword(server->password);
        hand_.setDatabaseName(db);
        ASSERT_TRUE(hand_.open()) << hand_.lastError().text().toStdString();
        vl::sample::SampleOptions o;
        o.factRows = 3000;
        vl::sample::fillWarehouse(hand_, o);
        vl::sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = db;
        where.dbConn =
            QString("host=%1 port=%2 dbname=%3").arg(server->host).arg(server->port).arg(db);
        // Written only now because the location holds the name of the database created above.
        vl::sample::writeMetadata(fx_->settings.metadataPath, where);
        vl::sample::writeSampleReports(fx_->query, fx_->settings.metadataPath, true);
        // The connection text holds host, port and database name but no user, so the login is
        // stored separately under the database type for the run to pick up.
        vl::BatchLoginStore(fx_->folder + "/batch-logins")
            .write("POSTGRESQL", vl::Credentials{server->user, server->password});
    }
    void TearDown() override {
        // Qt wants no handle left on a connection when it is removed, so the member is first
        // closed and replaced by an empty one, and only then is the name removed.
        hand_.close();
        hand_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(handName_);
    }

    // The warehouse names are upper case, and PostgreSQL folds unquoted names to lower case, so
    // they need double quotes there; SQLite also accepts brackets. The name is inserted as it is,
    // so it must not hold the closing quote or bracket.
    QString quoted(const QString& table) const {
        return GetParam() == Backend::Postgres ? "\"" + table + "\"" : "[" + table + "]";
    }
    // A failed assertion leaves only this helper. The test is marked as failed, but its caller
    // continues.
    void exec(const QString& sql) {
        QSqlQuery q(hand_);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    }

    // Every table of the warehouse with its rows, in an order of their own.
    Snapshot snapshot() {
        // The list of tables is read from the database each time, so a table that was created or
        // dropped changes the snapshot just as altered rows do.
        QSqlQuery names(hand_);
        EXPECT_TRUE(names.exec(GetParam() == Backend::Postgres
                                   ? "SELECT table_name FROM information_schema.tables "
                                     "WHERE table_schema = 'public'"
                                   : "SELECT name FROM sqlite_master WHERE type = 'table'"));
        QStringList tables;
        while (names.next()) tables << names.value(0).toString();
        Snapshot out;
        for (const QString& t : tables) {
            QSqlQuery q(hand_);
            EXPECT_TRUE(q.exec("SELECT * FROM " + quoted(t))) << t.toStdString();
            QStringList rows;
            while (q.next()) {
                QStringList cells;
                // A null gets a mark of its own, since toString would turn it into the same text
                // as an empty string.
                for (int i = 0; i < q.record().count(); ++i)
                    cells << (q.value(i).isNull() ? "<null>" : q.value(i).toString());
                // The control character keeps the cell borders in the checksum: "ab" next to "c"
                // would otherwise read the same as "a" next to "bc".
                rows << cells.join(QChar(0x1f));
            }
            // A SELECT without ORDER BY promises no order, so the rows are sorted to make two
            // readings of an unchanged table equal.
            rows.sort();
            // The count stands beside the checksum so that a failed comparison shows at once
            // whether rows were added or removed or only their content changed.
            out[t] = QString::number(rows.size()) + " rows " +
                     QCryptographicHash::hash(rows.join('\n').toUtf8(), QCryptographicHash::Sha1)
                         .toHex();
        }
        return out;
    }

    // Runs a report file as `velmora --run` does; true when it ran and was written.
    bool runFile(const QString& file, const QString& out) {
        // Old messages and an old result file are removed first, so whatever is found after the
        // run comes from this run.
        fx_->ui.clearRecord();
        QFile::remove(out);
        return fx_->bench->batch().runSingle(file, out, false, nullptr);
    }
    QStringList messages() const {
        QStringList out;
        for (const QString& m : fx_->ui.messages()) out << m;
        return out;
    }

    // The report's file with one cell of its definition replaced.
    QString mutated(const QString& report, int row, int col, const QString& text) {
        // Takes the report from the folder of sample reports; a file changed before goes to the
        // function below with its full path.
        return mutatedFile(fx_->query + "/" + report, row, col, text);
    }
    // Decodes the report text, replaces one tab-separated cell and writes the result to a new
    // file, leaving the source as it was. Columns count from 1, so column 6 is cells[5]. Changes
    // can be chained by passing the returned path in again.
    QString mutatedFile(const QString& from, int row, int col, const QString& text) {
        QStringList lines = vl::reports::decodeReportText(vltest::readAll(from)).split("\r\n");
        // The first line names the file's kind; row r of the definition is line r.
        QStringList cells = lines.value(row).split('\t');
        EXPECT_GT(cells.size(), col - 1) << from.toStdString() << " row " << row;
        cells[col - 1] = text;
        lines[row] = cells.join('\t');
        // The counter gives each file a new name, so a second change does not overwrite the file
        // it started from.
        const QString to = fx_->folder + "/evil-" + QString::number(++files_) + ".qry";
        vltest::writeBytes(to, vl::reports::encodeReportText(lines.join("\r\n")));
        return to;
    }

    // The pieces of a group as the group table holds them, written by hand (as anyone with
    // write access to the table could), replacing the group's rows.
    void storeGroupByHand(const QString& dim, const QString& group, const QString& constraint) {
        // The old rows go first; otherwise pieces of the former constraint would remain among the
        // new ones.
        exec("DELETE FROM " + quoted(dim + "_GP") + " WHERE " + quoted(dim + "_GRP_NAME") + " = '" +
             group + "'");
        // The pieces are set straight between quotes in the INSERT, so they must arrive in literal
        // form with their apostrophes already doubled. The key counts from 1 because the group is
        // read back in key order, which puts the pieces together again. This way of storing
        // bypasses the check in writeGroupConstraint.
        const QStringList pieces = vl::groupConstraintPieces(constraint, true);
        for (int k = 0; k < pieces.size(); ++k)
            exec("INSERT INTO " + quoted(dim + "_GP") + " (" + quoted(dim + "_KEY") + ", " +
                 quoted(dim + "_GRP_NAME") + ", " + quoted(dim + "_OWNER") + ", " +
                 quoted(dim + "_TYPE") + ", " + quoted(dim + "_SQL") + ") VALUES (" +
                 QString::number(k + 1) + ", '" + group + "', 'Public', '', '" + pieces[k] + "')");
    }

    // Opens a report as the single run does and leaves it open (family read, logged in).
    void openReport(const QString& report) {
        // The storage kind, operation and report name are the inputs of OpenReportSub and must be
        // set before it. The operation is cleared afterwards, so later steps do not act as part of
        // a batch run. The caller has to close the report.
        fx_->app.reportStorageKind = "Q";
        fx_->app.currentOperation = "Run Batch";
        fx_->app.reportName = fx_->query + "/" + report;
        fx_->life().OpenReportSub();
        fx_->app.currentOperation.clear();
        ASSERT_TRUE(fx_->connection->isOpen());
        ASSERT_FALSE(fx_->bench->family().familyName.isEmpty());
    }

    std::unique_ptr<vltest::WorkbenchFixture> fx_;
    QSqlDatabase hand_;
    QString handName_;
    // Number of the last changed report file written by this test.
    int files_ = 0;
};

// One report-file or stored-group case: what it does to the warehouse or the file, the
// report it runs, and a text the refusal must hold.
struct RunCase {
    // The name appears in the failure trace. The report is both the source of the case and the key
    // of the honest result it is compared with.
    const char* name;
    const char* report;
    // Runs only when the case's turn comes, because it may rewrite a group in the warehouse as
    // well as write a file.
    std::function<QString(Injection&)> prepare;  // returns the file to run
    QString refusal;
};

// Keeps the results of two unchanged reports, then runs each case between two snapshots and
// expects a refusal with its own message, no result file and an unchanged warehouse. At the end
// the unchanged reports run once more, to check that the refused runs left nothing behind that
// alters their figures.
TEST_P(Injection, ReportFilesAndStoredGroupsNeverChangeTheWarehouseOrTheFigures) {
    // rep00001: row headers A (STORE) and B (PRODUCT), data columns C and D.
    constexpr int C = 6;
    // The group rows are numbered by dimension: 0 is the period and 2 the store, matching "Base
    // Group0:" and "Base Group2:" in the refusals below.
    const int periodBase = vl::layout::baseGroupRow(0);
    const int storeBase = vl::layout::baseGroupRow(2);
    const QString westRegion = "[STORE].[SALES_REGION] IN ('West')";

    // The honest figures of the reports the cases start from.
    std::map<QString, QByteArray> honest;
    // These runs must succeed first, since without a known result an output from a later case
    // could not be judged.
    for (const char* report : {"rep00001.qry", "rep00003.qry"}) {
        const QString out = fx_->folder + "/honest-" + report + ".txt";
        ASSERT_TRUE(runFile(fx_->query + "/" + report, out))
            << report << ": " << messages().join('\n').toStdString();
        honest[report] = vltest::readAll(out);
        ASSERT_FALSE(honest[report].isEmpty());
    }

    // Builds the step that replaces one cell of rep00001. The arguments are captured by value
    // because the step runs long after this call has returned.
    auto cell = [](int row, int col, QString text) {
        return [=](Injection& t) { return t.mutated("rep00001.qry", row, col, text); };
    };
    // Builds the step that replaces the stored constraint of West Region. The file stays the
    // unchanged rep00003, so the difference lies only in the group table.
    auto group = [](QString constraint) {
        return [=](Injection& t) {
            t.storeGroupByHand("STORE", "West Region", constraint);
            return t.fx_->query + "/rep00003.qry";
        };
    };
    using vl::layout::row::kAggregationType;
    using vl::layout::row::kFieldName;
    using vl::layout::row::kTableName;
    // The cases fall into two kinds. The first change cells of the report: fields, tables, the
    // aggregation, joins and studies. The others leave the cell naming an ordinary group and
    // change its stored constraint. A group cell reads table!!!group***join, then three
    // backslashes, then an optional study; each backslash is doubled in the source, so six stand
    // for three.
    const std::vector<RunCase> cases = {
        {"a field name that ends the statement and deletes a group table's rows", "rep00001.qry",
         cell(kFieldName, C,
              "DOLLAR_SALES]) as Col1 FROM [SALES_FACT], [STORE], [PRODUCT] GROUP BY "
              "[STORE].[SALES_REGION], [PRODUCT].[DEPARTMENT]; DELETE FROM [STORE_GP] WHERE "
              "[STORE_KEY] > 0; SELECT [STORE].[SALES_REGION], [PRODUCT].[DEPARTMENT], "
              "Sum([SALES_FACT].[DOLLAR_SALES"),
         "The cell \"Field Name:\" of column C names the field \"DOLLAR_SALES])"},
        {"a field name that multiplies the figure", "rep00001.qry",
         cell(kFieldName, C, "DOLLAR_SALES])*1000+Sum([SALES_FACT].[DOLLAR_SALES"),
         "The cell \"Field Name:\" of column C names the field \"DOLLAR_SALES])*1000+"},
        {"a row header's field name that adds a sub-query", "rep00001.qry",
         cell(kFieldName, 4, "SALES_REGION], (SELECT COUNT(*) FROM [STUDY_DICT]) AS X, [STORE"),
         "The cell \"Field Name:\" of column A names the field \"SALES_REGION], (SELECT"},
        {"a table name that multiplies the figure", "rep00001.qry",
         cell(kTableName, C, "SALES_FACT].[DOLLAR_SALES])*1000+Sum([SALES_FACT"),
         "The cell \"Table Name:\" of column C names the table \"SALES_FACT].[DOLLAR_SALES]"},
        {"a table of the warehouse outside the family", "rep00001.qry",
         cell(kTableName, C, "STUDY_DICT"),
         "The cell \"Table Name:\" of column C names the table \"STUDY_DICT\", which is not a "
         "table of the family Retail Sales."},
        {"an aggregation that multiplies the figure", "rep00001.qry",
         cell(kAggregationType, C, "1000*Sum"),
         "The cell \"Aggregation Type:\" of column C holds \"1000*Sum\""},
        {"a join text that widens the join", "rep00001.qry",
         cell(storeBase, C, "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY] OR 1=1\\\\\\"),
         "The cell \"Base Group2:\" of column C holds the join \"[STORE_KEY]=[STORE_KEY] OR "
         "1=1\", which is not the join of the dimension STORE ([STORE_KEY]=[STORE_KEY])."},
        {"a join text on another key", "rep00001.qry",
         cell(storeBase, C, "STORE!!!All Stores***[PERIOD_KEY]=[STORE_KEY]\\\\\\"),
         "The cell \"Base Group2:\" of column C holds the join \"[PERIOD_KEY]=[STORE_KEY]\""},
        {"a group cell's dimension table outside the family", "rep00001.qry",
         cell(periodBase, C, "STUDY_DICT!!!All Periods***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\"),
         "The cell \"Base Group0:\" of column C names the dimension table \"STUDY_DICT\""},
        {"a study name that closes its bracket", "rep00001.qry",
         cell(storeBase, C,
              "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]\\\\\\WESTSTORES]) OR (1=1"),
         "The study WESTSTORES]) OR (1=1 is not a valid study table name."},
        {"a study that is not a table", "rep00001.qry",
         cell(storeBase, C, "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]\\\\\\NOSUCHSTUDY"),
         "The cell \"Base Group2:\" of column C names the study \"NOSUCHSTUDY\""},
        {"a public group that ends the statement and empties STUDY_DICT", "rep00003.qry",
         group(westRegion +
               " GROUP BY [STORE].[CITY]; DELETE FROM [STUDY_DICT]; COMMIT; SELECT "
               "[STORE].[CITY], Sum([SALES_FACT].[DOLLAR_SALES]) as Col1 FROM [SALES_FACT], "
               "[STORE] WHERE [SALES_FACT].[STORE_KEY]=[STORE].[STORE_KEY]"),
         "The group West Region of STORE cannot be used: its stored constraint is not a single "
         "condition (it holds GROUP outside parentheses)."},
        {"a public group that widens the report", "rep00003.qry", group(westRegion + " OR 1=1"),
         "The group West Region of STORE cannot be used: its stored constraint is not a single "
         "condition (it holds OR outside parentheses)."},
        {"a public group that comments out the rest", "rep00003.qry", group(westRegion + " --"),
         "(it holds -- outside quotes)"},
        {"a public group with an unbalanced parenthesis", "rep00003.qry",
         group(westRegion + ") AND (1=1"), "(its parentheses do not match)"},
        {"a time group, read for the period count, that empties STUDY_DICT", "rep00001.qry",
         [](Injection& t) {
             // The period group is used here by an AvgPeriodSum column, whose divisor needs a
             // count of the periods in the group. This covers the reading of a group for that
             // count and not only for the report's own condition.
             t.storeGroupByHand("PERIOD", "2023",
                                "[PERIOD].[YEAR] IN (2023); DELETE FROM "
                                "[STUDY_DICT]");
             // Two cells have to change, so the second change starts from the file the first one
             // wrote: first the aggregation, then the base group of the same column.
             const QString file =
                 t.mutated("rep00001.qry", vl::layout::row::kAggregationType, C, "AvgPeriodSum");
             const QString cellText = "PERIOD!!!2023***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\";
             return t.mutatedFile(file, vl::layout::baseGroupRow(0), C, cellText);
         },
         "The group 2023 of PERIOD cannot be used: its stored constraint is not a single "
         "condition (it holds ; outside quotes)."},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.prepare(*this);
        // Taken after the preparation, because a case may itself rewrite group rows; an earlier
        // snapshot would blame the run for the test's own change.
        const Snapshot before = snapshot();
        const QString out = fx_->folder + "/case.txt";
        const bool ran = runFile(file, out);
        EXPECT_EQ(snapshot(), before);
        // Every case is expected to be refused, as checked below. If one does run, this comparison
        // also tells whether its figures moved away from the honest ones.
        if (ran) {
            EXPECT_EQ(vl::reports::decodeReportText(vltest::readAll(out)).toStdString(),
                      vl::reports::decodeReportText(honest[c.report]).toStdString())
                << "figures differ from the honest report's";
        } else {
            // A refused run must not leave a partial result that could be taken for a finished
            // report.
            EXPECT_FALSE(QFile::exists(out));
        }
        EXPECT_FALSE(ran) << "expected to be refused";
        const QStringList shown = messages();
        // The refusal is matched as a part of all messages joined together, so a case can give
        // just the telling piece of a long text.
        EXPECT_TRUE(shown.join('\n').contains(c.refusal)) << shown.join('\n').toStdString();
        // Both groups are restored after every case, whichever it changed, so each case and the
        // final runs start from the original constraints.
        storeGroupByHand("STORE", "West Region", westRegion);
        storeGroupByHand("PERIOD", "2023", "[PERIOD].[YEAR] IN (2023)");
    }

    // The honest reports still run as before.
    for (const char* report : {"rep00001.qry", "rep00003.qry"}) {
        // Decoded text is compared here, as in the cases above, so a failure prints readable
        // report lines.
        const QString out = fx_->folder + "/again.txt";
        ASSERT_TRUE(runFile(fx_->query + "/" + report, out)) << report;
        EXPECT_EQ(vl::reports::decodeReportText(vltest::readAll(out)).toStdString(),
                  vl::reports::decodeReportText(honest[report]).toStdString())
            << report;
    }
}

// Typed constraints and group texts stored through the program: refused before anything is
// stored or listed; honest ones are stored and read back.
TEST_P(Injection, TypedConstraintsAndStoredGroupsStayOneCondition) {
    // Opening the report supplies the open connection and the family that the group store and the
    // browser need below. The snapshot follows it, so anything opening may do is not counted as a
    // change.
    openReport("rep00003.qry");
    const Snapshot before = snapshot();
    const int store = fx_->bench->family().dimensionIndex("STORE");
    ASSERT_GE(store, 0);

    // Through the group store.
    struct Stored {
        // The reason is the text in parentheses within the refusal message.
        QString constraint, reason;
    };
    // In the fourth text the literal never closes, so the "--" lies inside it and the open quote
    // is what gets reported. PostgreSQL reads $$West$$ as a string too. In E'\'' it takes the
    // backslash as an escape, so the string ends there and OR 1=1 stands outside, while plain
    // quote rules see a doubled quote and one longer literal. Both forms are refused on SQLite as
    // well.
    const std::vector<Stored> stored = {
        {"[STORE].[SALES_REGION] IN ('West'); DELETE FROM [STUDY_DICT]",
         "it holds ; outside quotes"},
        {"[STORE].[SALES_REGION] IN ('West') OR 1=1", "it holds OR outside parentheses"},
        {"[STORE].[SALES_REGION] IN ('West')) OR ((1=1", "its parentheses do not match"},
        {"[STORE].[SALES_REGION] IN ('West) --", "a quote is not closed"},
        {"[STORE].[SALES_REGION] IN ($$West$$)", "it holds $ outside quotes"},
        {"[STORE].[SALES_REGION] IN (E'\\'') OR 1=1 --')", "it holds an escape string (E'...')"},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.constraint.toStdString());
        fx_->ui.clearRecord();
        // The refusal has to come from the store itself: the call returns false, exactly one
        // message names the group and the reason, and the snapshot shows that no piece was
        // written.
        EXPECT_FALSE(
            vl::writeGroupConstraint(*fx_->connection, "STORE_GP", "Public", "Evil", s.constraint));
        EXPECT_EQ(messages(), QStringList({"The group Evil cannot be stored: its constraint is not "
                                           "a single condition (" +
                                           s.reason + "). Please change it."}));
        EXPECT_EQ(snapshot(), before);
    }

    // Through the browser's boxes: nothing is listed, no group is created.
    const vl::grid::FixedWidthMeasurer widths(105);
    vl::BrowserLogic browser(vl::BrowserServices{*fx_->handler,
                                                 fx_->app,
                                                 fx_->settings,
                                                 *fx_->connection,
                                                 fx_->bench->family(),
                                                 &fx_->bench->grid(),
                                                 {},
                                                 widths});
    // The calls follow a user's steps: load the dimension, select the field in the list, then
    // double-click to open a constraint box for it. The check for one box matters because box 0 is
    // written to below.
    browser.Form_Load(store);
    browser.DimensionList_Click(int(browser.listEntries().indexOf("SALES_REGION")));
    browser.DimensionList_DblClick();
    ASSERT_EQ(browser.boxes().size(), 1u);
    // The typed texts leave out the field, because the box already belongs to SALES_REGION. They
    // end the statement, add an OR, close a parenthesis early, and append a second SELECT.
    for (const QString& typed : {QString("'West'); DELETE FROM [STUDY_DICT]; --"),
                                 QString(">= 'A' OR 1=1"), QString("'West') OR (1=1"),
                                 QString("LIKE 'W*' UNION SELECT [STUDY_TABLE_NAME] FROM "
                                         "[STUDY_DICT]")}) {
        SCOPED_TRACE(typed.toStdString());
        fx_->ui.clearRecord();
        browser.setConstraintText(0, typed);
        // Listing reports its refusal through the return value, but creating the variable returns
        // nothing, so that step is judged by the snapshot. The first message is the one shown by
        // Browse.
        EXPECT_FALSE(browser.Browse());
        browser.mnuCreateVariable_Click();
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_TRUE(messages()[0].startsWith("The constraint of SALES_REGION cannot be used: "))
            << messages()[0].toStdString();
        EXPECT_EQ(snapshot(), before);
    }

    // An honest constraint is stored and read back whole.
    fx_->ui.clearRecord();
    // The semicolon and the doubled apostrophe stand inside a literal here and are part of the
    // value, so this text must pass. It guards against a check that refuses such characters
    // wherever they occur.
    browser.setConstraintText(0, "'West', 'O''Brien; Sons'");
    EXPECT_TRUE(browser.Browse());
    ASSERT_TRUE(vl::writeGroupConstraint(*fx_->connection, "STORE_GP", "Public", "Honest",
                                         "[STORE].[SALES_REGION] IN ('West', 'O''Brien; Sons')"));
    // The text must come back exactly as it was stored, with the apostrophe still doubled, so it
    // can be used in a statement again.
    EXPECT_EQ(vl::SelectGroupTab(*fx_->connection, "STORE_GP", "Honest"),
              "[STORE].[SALES_REGION] IN ('West', 'O''Brien; Sons')");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    // A group written around the program is not loaded into the boxes.
    storeGroupByHand("STORE", "Hand Made", "[STORE].[SALES_REGION] IN ('West'); DELETE FROM x");
    // The pieces were written directly to the table, so the check on storing never saw them. The
    // one on reading has to catch them: it returns an empty text and shows a message.
    EXPECT_EQ(vl::SelectGroupTab(*fx_->connection, "STORE_GP", "Hand Made"), "");
    EXPECT_EQ(messages(), QStringList({"The group Hand Made cannot be used: its stored constraint "
                                       "is not a single condition (it holds ; outside quotes)."}));
    // Closes the report that openReport left open.
    fx_->life().CloseReport();
}

// Runs every test above once per backend, under names ending in /Sqlite and /Postgres.
INSTANTIATE_TEST_SUITE_P(Backends, Injection, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
