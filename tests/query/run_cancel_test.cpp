// The report run off the calling thread, through the workbench (the lifecycle's open, the
// real run with its worker, the calculation pass) on a SQLite warehouse and on the test
// run's PostgreSQL server: the event loop keeps serving while a statement runs, Cancel
// and F10 stop a statement that would run for hours, the connection serves the next run,
// and the status bar is not repainted per row. Statements sent side by side: every sample
// report and the correctness report show what the run one statement at a time shows; a
// failing statement gives the same message; Cancel stops every statement in flight.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

#include "groups/group_store.h"
#include "query/report_sql.h"
#include "query/setup_cells.h"
#include "reports/report_definition.h"
#include "tests/query/report_fixture.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/support/pg_test_env.h"

namespace {

using vl::layout::ReportGrid;

// A constraint no engine finishes in a test's lifetime: it counts a triple cross join of
// the fact table (3000 rows: 2.7e10 rows).
const QString kForever =
    "(SELECT COUNT(*) FROM [SALES_FACT] [a], [SALES_FACT] [b], [SALES_FACT] [c]) > 0";

// The workbench on a copy of the sample warehouse, or on a fresh database of the server.
struct Runner {
    Runner(const QString& name, bool onServer) : w(name) {
        if (!onServer) {
            vl::sample::WarehouseLocation where;
            where.dbConn = w.folder;
            vl::sample::writeMetadata(w.settings.metadataPath, where);
            return;
        }
        server = vltest::pgServer();
        if (!server) return;
        database = vltest::pgFreshDatabase(*server, "vl_cancel_" + name.toLower());
        QSqlDatabase hand =
            QSqlDatabase::addDatabase("QPSQL", "fill-" + QUuid::createUuid().toString());
        hand.setHostName(server->host);
        hand.setPort(server->port);
        hand.setUserName(server->user);
        hand.setPassword(server->password);
        hand.setDatabaseName(database);
        EXPECT_TRUE(hand.open()) << hand.lastError().text().toStdString();
        vl::sample::SampleOptions o;
        o.factRows = 3000;
        vl::sample::fillWarehouse(hand, o);
        const QString conn = hand.connectionName();
        hand.close();
        hand = QSqlDatabase();
        QSqlDatabase::removeDatabase(conn);
        vl::sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = database;
        where.dbConn =
            QString("host=%1 port=%2 dbname=%3").arg(server->host).arg(server->port).arg(database);
        vl::sample::writeMetadata(w.settings.metadataPath, where);
        answerLogins();
    }
    void answerLogins() {
        w.ui.onForm("Login", [this](vl::NamedForm& f) {
            answerLogins();
            auto& l = dynamic_cast<vl::LoginForm&>(f).logic();
            l.userBox = server->user;
            l.passwordBox = server->password;
            l.pressOK();
            return 1;
        });
    }

    bool openFile(const QString& file) {
        w.app.familyName = vl::sample::kSalesFamily;
        w.app.reportName = file;
        w.app.reportStorageKind = "Q";
        w.app.currentOperation = "Open Existing Report";
        return w.life().DoOpenExistingReport();
    }
    // Writes `r` as a report file and opens it (the family from a sample report first).
    bool open(const vltest::ReportDef& r) {
        if (w.bench->family().familyName.isEmpty() && !openFile("rep00001.qry")) return false;
        ReportGrid other(*w.handler);
        other.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
        vltest::writeReport(other, w.bench->family(), r);
        using namespace vl::layout::row;
        const QString file = QString("cancel%1.qry").arg(++files);
        other.setHeaderValue(kReportDescriptor, "    1: cancel");
        other.setHeaderValue(kVelmoraVersion, "2.056");
        other.setHeaderValue(kDictionaryVersion, "2.056");
        other.setHeaderValue(kDatabaseType, w.app.databaseType);
        other.setHeaderValue(kDatabaseName, w.app.databaseDescription);
        other.setHeaderValue(kFamily, vl::sample::kSalesFamily);
        other.setHeaderValue(kReportTitle, "cancel");
        other.setHeaderValue(kNumberOfColumns, QString::number(other.columnCount()));
        other.setHeaderValue(kNumberOfDimensions, QString::number(other.dimensionCount()));
        other.setHeaderValue(kNumberOfAttributes, QString::number(other.attributeCount()));
        EXPECT_TRUE(vl::reports::SaveRepDefToFile(
            *w.handler, vl::reports::GetRepDefFromSS(other.model(), other.columnCount()),
            w.query + "/" + file));
        w.app.reportChanged = false;
        return openFile(file);
    }
    // Sales by region, restricted to stores by `storeGroup` (empty: the default group).
    bool openSales(const QString& storeGroup = {}) {
        vltest::ReportDef r;
        r.headers = {{"STORE", "SALES_REGION"}};
        vltest::DataColDef sales;
        sales.atoms = {"DOLLAR_SALES"};
        if (!storeGroup.isEmpty()) sales.base["STORE"] = storeGroup;
        r.data = {sales};
        return open(r);
    }
    bool openForever() {
        if (w.bench->family().familyName.isEmpty() && !openFile("rep00001.qry")) return false;
        if (!vl::writeGroupConstraint(*w.connection, "STORE_GP", "Public", "Forever", kForever))
            return false;
        return openSales("Forever");
    }

    vl::query::ReportRun& run() { return w.bench->run(); }
    int resultRows() { return vl::query::resultRowCount(w.bench->grid()); }

    // Runs the report; `during` is called from the event loop every 20 ms while the run
    // is on (with the milliseconds since it started). A run still on after a minute is
    // stopped and fails the test (a cancel that did not work would hang it).
    bool runServing(const std::function<void(qint64 ms)>& during, int* ticks = nullptr) {
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setInterval(20);
        int n = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++n;
            if (during) during(clock.elapsed());
            if (clock.elapsed() > 60000 && run().running()) {
                ADD_FAILURE() << "the run did not stop";
                run().requestStop();
            }
        });
        timer.start();
        const bool ok = w.bench->runReport();
        timer.stop();
        if (ticks) *ticks = n;
        return ok;
    }

    vltest::WorkbenchFixture w;
    std::optional<vltest::PgServer> server;
    QString database;  // on the server
    int files = 0;
};

class RunCancel : public ::testing::TestWithParam<bool> {};

// Cancel during a statement that would run for hours: the run ends as the abort ends it,
// the event loop served timers meanwhile, the strip showed statement 1 of 1 with its
// Cancel, the worker's session stays open, and the next run on it completes.
TEST_P(RunCancel, CancelStopsTheStatementInFlightAndTheConnectionServesTheNextRun) {
    const bool pg = GetParam();
    Runner r(pg ? "cancel_pg" : "cancel", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    ASSERT_TRUE(r.openForever()) << r.w.ui.messages().size();
    const QThread* caller = QThread::currentThread();
    bool clicked = false;
    qint64 clickedAt = 0, endedAt = 0;
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    const bool ok = r.runServing(
        [&](qint64 ms) {
            EXPECT_EQ(QThread::currentThread(), caller);
            if (!clicked && ms >= 700) {
                // The strip is up (after half a second) and says what runs.
                const vl::ActivityProgress& a = r.w.bar.activity();
                EXPECT_TRUE(a.shown && a.busy && a.cancellable);
                EXPECT_TRUE(a.text.contains("statement 1 of 1")) << a.text.toStdString();
                EXPECT_TRUE(a.text.startsWith("Fetching facts.")) << a.text.toStdString();
                clicked = r.w.bar.clickCancel();
                clickedAt = clock.elapsed();
            }
        },
        &ticks);
    endedAt = clock.elapsed();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(ok);
    const vl::query::RunSummary& sum = r.run().summary();
    EXPECT_TRUE(sum.cancelled);
    EXPECT_FALSE(sum.completed);
    EXPECT_TRUE(sum.cancelledDuring.contains("statement 1 of 1"))
        << sum.cancelledDuring.toStdString();
    EXPECT_GE(ticks, 20);  // the event loop served the timer while the statement ran
    EXPECT_LT(endedAt - clickedAt, 30000);
    EXPECT_EQ(r.resultRows(), 0);
    EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_FALSE(r.w.app.flags.reportRunning);
    EXPECT_FALSE(r.run().running());
    EXPECT_TRUE(r.w.ui.messages().empty());  // a cancel says nothing and logs nothing
    EXPECT_TRUE(r.w.errors.lastLogFile.isEmpty());
    EXPECT_FALSE(r.w.bar.activity().shown);
    EXPECT_TRUE(r.run().worker().hasSession());  // the session was not dropped
    EXPECT_NE(r.run().worker().thread(), caller);

    // A report opened after the cancelled run logs its run's session in ahead as any does.
    r.w.life().CloseReport();
    EXPECT_FALSE(r.run().worker().hasSession());
    ASSERT_TRUE(r.openSales());
    QElapsedTimer waited;
    waited.start();
    while (!r.run().worker().hasSession() && waited.elapsed() < 20000) QThread::msleep(2);
    EXPECT_TRUE(r.run().worker().hasSession());

    // The same connection serves the next run.
    EXPECT_TRUE(r.w.bench->runReport()) << r.w.ui.messages().size();
    EXPECT_GT(r.resultRows(), 0);
    EXPECT_FALSE(r.run().summary().cancelled);
    EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kRun);
}

// F10 held during the statement asks the specified question; Yes stops the run. No keeps
// it going (then Cancel ends the test's run).
TEST_P(RunCancel, F10AsksAndYesStopsTheStatementInFlight) {
    const bool pg = GetParam();
    Runner r(pg ? "f10_pg" : "f10", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    ASSERT_TRUE(r.openForever());
    r.w.ui.answer(vl::Answer::No);
    r.w.ui.answer(vl::Answer::Yes);
    int phase = 0;
    const bool ok = r.runServing([&](qint64 ms) {
        if (phase == 0 && ms >= 300) {
            r.w.keys.hold(vl::Key::F10, true);  // answered No
            phase = 1;
        } else if (phase == 1 && r.w.ui.messages().size() == 1) {
            r.w.keys.hold(vl::Key::F10, false);
            EXPECT_TRUE(r.run().running());
            phase = 2;
        } else if (phase == 2 && ms >= 900) {
            r.w.keys.hold(vl::Key::F10, true);  // answered Yes
            phase = 3;
        }
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.w.ui.messages(), (std::vector<QString>{"Do you want to abort running report?",
                                                       "Do you want to abort running report?"}));
    EXPECT_TRUE(r.run().summary().cancelled);
    EXPECT_EQ(r.resultRows(), 0);
    EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kSomeColumns);
    r.w.keys.hold(vl::Key::F10, false);
    ASSERT_TRUE(r.openSales());
    EXPECT_TRUE(r.w.bench->runReport());
}

INSTANTIATE_TEST_SUITE_P(Engines, RunCancel, ::testing::Values(false, true),
                         [](const auto& paramInfo) {
                             return paramInfo.param ? "PostgreSQL" : "SQLite";
                         });

class RunSession : public ::testing::TestWithParam<bool> {};

// The run's own session logs in on its worker when the family's database opens, beside
// the family's reads, so the run's statement waits for no login: open before any run, it
// serves the run and stays open; a report opened again (a new login) opens it anew.
TEST_P(RunSession, OpensWhenTheFamilyOpensAndServesTheRun) {
    const bool pg = GetParam();
    Runner r(pg ? "session_pg" : "session", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    const auto sessionOpens = [&r] {
        QElapsedTimer clock;
        clock.start();
        while (!r.run().worker().hasSession() && clock.elapsed() < 20000) QThread::msleep(2);
        return r.run().worker().hasSession();
    };
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(r.openSales());
        EXPECT_TRUE(sessionOpens()) << "open " << open;
        EXPECT_NE(r.run().worker().thread(), QThread::currentThread());
        EXPECT_TRUE(r.w.bench->runReport()) << r.w.ui.messages().size();
        EXPECT_GT(r.resultRows(), 0);
        EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kRun);
        EXPECT_TRUE(r.run().worker().hasSession());
        EXPECT_EQ(r.w.connection->writeOpens(), 0);  // reading only
        // The report closes with its database, and the run's session with it.
        r.w.life().CloseReport();
        EXPECT_FALSE(r.run().worker().hasSession()) << "open " << open;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RunSession, ::testing::Values(false, true),
                         [](const auto& paramInfo) {
                             return paramInfo.param ? "PostgreSQL" : "SQLite";
                         });

// A run of many rows repaints the status bar a few times a second, not once per row, and
// its numbers are those of the run on the calling thread.
TEST(RunProgress, StatusBarIsNotRepaintedPerRowAndTheResultIsTheSameOnEveryThread) {
    Runner r("throttle", false);
    vltest::ReportDef def;
    def.headers = {{"CUSTOMER", "CUSTOMER_ID"}};
    vltest::DataColDef sales;
    sales.atoms = {"DOLLAR_SALES"};
    def.data = {sales};
    ASSERT_TRUE(r.open(def));
    const int before = r.w.bar.refreshes();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(r.w.bench->runReport());
    const qint64 ms = clock.elapsed();
    const int rows = r.resultRows();
    ASSERT_GT(rows, 500);
    const int refreshes = r.w.bar.refreshes() - before;
    EXPECT_LE(refreshes, 10 * (ms / 1000 + 1) + 6) << rows << " rows in " << ms << " ms";

    // The same report with its statements on the calling thread shows the same cells.
    const auto cells = [&r] {
        const vl::grid::GridModel& m = r.w.bench->grid().model();
        QStringList out;
        for (int row = vl::layout::row::kHeading; row <= m.lastUsedRow(); ++row)
            for (int c = 1; c <= m.lastUsedCol(); ++c) out << m.text(c, row);
        return out;
    };
    const QStringList threaded = cells();
    r.w.bench->run().env().openResultsOn = nullptr;
    r.w.bench->grid().DeleteAllRows();
    ASSERT_TRUE(r.w.bench->runReport());
    EXPECT_EQ(cells(), threaded);
}

// What a run leaves: every cell of the grid (setup area and results), the messages, the
// report SQL, the last SQL, the statement log's texts and rows, the command state, the
// note.
struct RunOutcome {
    QStringList cells;
    std::vector<QString> messages;
    QString reportSQL, lastSQL, state, note;
    QStringList statements;
    bool operator==(const RunOutcome&) const = default;
};

RunOutcome outcomeOf(Runner& r) {
    RunOutcome o;
    const vl::grid::GridModel& m = r.w.bench->grid().model();
    for (int row = 1; row <= m.lastUsedRow(); ++row)
        for (int c = 1; c <= m.lastUsedCol(); ++c)
            o.cells << QString("%1,%2=%3").arg(c).arg(row).arg(m.text(c, row));
    o.messages = r.w.ui.messages();
    o.reportSQL = r.w.errors.reportSQL;
    o.lastSQL = r.w.errors.lastSQL;
    o.state = r.w.app.commandState;
    o.note = r.run().summary().note;
    for (const vl::SentStatement& s : r.w.bench->statements().statements())
        o.statements << s.sql + " -> " + QString::number(s.rows);
    return o;
}

std::string lines(const std::vector<QString>& texts) {
    return QStringList(texts.begin(), texts.end()).join("\n---\n").toStdString();
}

void expectSame(const RunOutcome& parallel, const RunOutcome& sequential) {
    EXPECT_EQ(lines(parallel.messages), lines(sequential.messages));
    EXPECT_EQ(parallel.reportSQL.toStdString(), sequential.reportSQL.toStdString());
    EXPECT_EQ(parallel.lastSQL.toStdString(), sequential.lastSQL.toStdString());
    EXPECT_EQ(parallel.state.toStdString(), sequential.state.toStdString());
    EXPECT_EQ(parallel.note.toStdString(), sequential.note.toStdString());
    EXPECT_EQ(parallel.statements.join("\n").toStdString(),
              sequential.statements.join("\n").toStdString());
    ASSERT_EQ(parallel.cells.size(), sequential.cells.size());
    for (qsizetype i = 0; i < parallel.cells.size(); ++i)
        if (parallel.cells[i] != sequential.cells[i]) {
            ADD_FAILURE() << parallel.cells[i].toStdString() << " instead of "
                          << sequential.cells[i].toStdString();
            return;
        }
}

// The correctness scenario's report: four statements merged into one set of rows (a
// versus group, a base group of its own, a period average and the rest), a calculated
// measure and a column calculation.
vltest::ReportDef correctnessReport() {
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"STORE", "SALES_REGION"}};
    vltest::DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    vltest::DataColDef count;
    count.agg = "Count";
    count.atoms = {"UNIT_SALES"};
    vltest::DataColDef avg;
    avg.agg = "Avg";
    avg.atoms = {"DOLLAR_COST"};
    vltest::DataColDef versus;
    versus.atoms = {"DOLLAR_SALES"};
    versus.versus["PERIOD"] = "2023";
    vltest::DataColDef perPeriod;
    perPeriod.agg = "AvgPeriodSum";
    perPeriod.atoms = {"UNIT_SALES"};
    perPeriod.base["PERIOD"] = "2022";
    vltest::DataColDef west;
    west.atoms = {"DISCOUNT_AMOUNT"};
    west.base["STORE"] = "West Region";
    vltest::DataColDef margin;
    margin.agg = "Calculation";
    margin.atoms = {"DOLLAR_SALES", "DOLLAR_COST"};
    margin.formula = "A-B";
    vltest::DataColDef columnCalc;
    columnCalc.agg = "Column Calculation";
    columnCalc.formula = "C-(2*I)";
    r.data = {sum, count, avg, versus, perPeriod, west, margin, columnCalc};
    return r;
}

class RunSideBySide : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        qunsetenv("VELMORA_RUN_CONNECTIONS");
        if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "one core: nothing runs side by side";
    }
    // Opens a report (a sample report's file or central name, or a definition), runs it
    // with `connections` statements at once, and returns what it left.
    static RunOutcome runWith(Runner& r, int connections, const std::function<bool()>& open,
                              const std::function<void()>& afterRun = {}) {
        r.w.settings.runConnections = connections;
        r.w.ui.clearRecord();
        EXPECT_TRUE(open());
        r.w.ui.clearRecord();
        r.w.bench->runReport();
        if (afterRun) {
            afterRun();
            r.w.bench->runReport();
        }
        return outcomeOf(r);
    }
};

// Every sample report, the correctness report, and the correctness report run again
// after a column was added (it fetches only the new column, merged into the rows shown).
TEST_P(RunSideBySide, EveryReportShowsWhatTheRunOneStatementAtATimeShows) {
    const bool pg = GetParam();
    Runner r(pg ? "side_pg" : "side", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    // The central report lives in the metadata database the runner wrote anew.
    vl::sample::writeSampleReports(r.w.query, r.w.settings.metadataPath, true);
    ASSERT_TRUE(r.openFile("rep00001.qry"));
    struct Case {
        std::string name;
        std::function<bool()> open;
        std::function<void()> afterRun;
    };
    std::vector<Case> cases;
    for (const vl::sample::SampleReport& s : vl::sample::sampleReports()) {
        const bool central = s.fileName.isEmpty();
        const QString name = central ? vl::sample::kCentralReportName : s.fileName;
        cases.push_back({name.toStdString(),
                         [&r, name, central] {
                             if (!central) return r.openFile(name);
                             r.w.app.familyName = vl::sample::kSalesFamily;
                             r.w.app.reportName = name;
                             r.w.app.reportStorageKind = "D";
                             r.w.app.currentOperation = "Open Existing Report";
                             return r.w.life().DoOpenExistingReport();
                         },
                         {}});
    }
    cases.push_back({"correctness", [&r] { return r.open(correctnessReport()); }, {}});
    cases.push_back({"correctness and an added column",
                     [&r] { return r.open(correctnessReport()); },
                     [&r] {
                         vltest::DataColDef tv;
                         tv.agg = "Max";
                         tv.atoms = {"UNIT_SALES"};
                         tv.base["PROMOTION"] = "TV Promotions";
                         vltest::appendDataColumn(r.w.bench->grid(), r.w.bench->family(), tv);
                     }});
    int multi = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome sequential = runWith(r, 1, c.open, c.afterRun);
        EXPECT_EQ(r.run().statementsTakenAhead(), 0);
        const RunOutcome parallel = runWith(r, 0, c.open, c.afterRun);
        const int sent = r.run().summary().statements;
        // The statements after the first were started before it was loaded and taken.
        if (!c.afterRun && sent >= 2) {
            ++multi;
            EXPECT_EQ(r.run().statementsTakenAhead(), sent);
        }
        EXPECT_EQ(parallel.state.toStdString(), vl::cmdstate::kRun.toStdString());
        expectSame(parallel, sequential);
    }
    EXPECT_GE(multi, 2);  // the comparison covers reports of several statements
}

// Three statements, the second and the third failing: the message is the second's, as
// one statement at a time gives it, and the columns are to be fetched again alike.
TEST_P(RunSideBySide, AFailingStatementGivesTheMessageOfTheRunOneStatementAtATime) {
    const bool pg = GetParam();
    Runner r(pg ? "side_fail_pg" : "side_fail", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    ASSERT_TRUE(r.openFile("rep00001.qry"));
    // The error log's name comes from the clock: the same for both runs.
    r.w.handler->setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    ASSERT_TRUE(vl::writeGroupConstraint(*r.w.connection, "STORE_GP", "Public", "Broken",
                                         "[STORE].[NO_SUCH_FIELD] = 1"));
    ASSERT_TRUE(vl::writeGroupConstraint(*r.w.connection, "PRODUCT_GP", "Public", "Broken too",
                                         "[PRODUCT].[NOT_THERE_EITHER] = 2"));
    vltest::ReportDef def;
    def.headers = {{"STORE", "SALES_REGION"}};
    vltest::DataColDef plain, broken, brokenToo;
    plain.atoms = broken.atoms = brokenToo.atoms = {"DOLLAR_SALES"};
    broken.base["STORE"] = "Broken";
    brokenToo.base["PRODUCT"] = "Broken too";
    def.data = {plain, broken, brokenToo};
    const auto open = [&] { return r.open(def); };
    const RunOutcome sequential = runWith(r, 1, open);
    ASSERT_FALSE(sequential.messages.empty());
    EXPECT_TRUE(sequential.messages[0].contains("NO_SUCH_FIELD"))
        << sequential.messages[0].toStdString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const RunOutcome parallel = runWith(r, 0, open);
        EXPECT_EQ(r.run().summary().statements, 2);
        expectSame(parallel, sequential);
    }
}

// Cancel while three statements that would run for hours are in flight side by side:
// the run ends, nothing is left running on any session, and the sessions serve the next
// report of several statements side by side.
TEST_P(RunSideBySide, CancelStopsEveryStatementInFlight) {
    const bool pg = GetParam();
    Runner r(pg ? "side_cancel_pg" : "side_cancel", pg);
    if (pg) {
        ASSERT_TRUE(r.server);
    }
    ASSERT_TRUE(r.openFile("rep00001.qry"));
    vltest::ReportDef def;
    def.headers = {{"STORE", "SALES_REGION"}};
    for (int i = 1; i <= 3; ++i) {
        const QString group = QString("Forever %1").arg(i);
        QString constraint = kForever;
        constraint.replace("> 0", QString("> %1").arg(i - 1));
        ASSERT_TRUE(
            vl::writeGroupConstraint(*r.w.connection, "STORE_GP", "Public", group, constraint));
        vltest::DataColDef c;
        c.atoms = {"DOLLAR_SALES"};
        c.base["STORE"] = group;
        def.data.push_back(c);
    }
    r.w.settings.runConnections = 0;
    ASSERT_TRUE(r.open(def));
    bool clicked = false;
    qint64 clickedAt = 0;
    QElapsedTimer clock;
    clock.start();
    const bool ok = r.runServing([&](qint64 ms) {
        if (!clicked && ms >= 700) {
            clicked = r.w.bar.clickCancel();
            clickedAt = clock.elapsed();
        }
    });
    const qint64 endedAt = clock.elapsed();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(r.run().summary().cancelled);
    EXPECT_LT(endedAt - clickedAt, 30000);
    EXPECT_EQ(r.resultRows(), 0);
    EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_TRUE(r.w.ui.messages().empty());
    if (pg) {
        // No statement of the run is left working on the server.
        QSqlDatabase probe =
            QSqlDatabase::addDatabase("QPSQL", "probe-" + QUuid::createUuid().toString());
        probe.setHostName(r.server->host);
        probe.setPort(r.server->port);
        probe.setUserName(r.server->user);
        probe.setPassword(r.server->password);
        probe.setDatabaseName("postgres");
        ASSERT_TRUE(probe.open());
        QSqlQuery q(probe);
        ASSERT_TRUE(
            q.exec("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                   "datname = '" +
                   r.database + "' AND pid <> pg_backend_pid()"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        q = QSqlQuery();
        const QString name = probe.connectionName();
        probe.close();
        probe = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // The same sessions serve the next run of several statements, side by side.
    ASSERT_TRUE(r.open(correctnessReport()));
    EXPECT_TRUE(r.w.bench->runReport()) << r.w.ui.messages().size();
    EXPECT_GT(r.resultRows(), 0);
    EXPECT_GE(r.run().statementsTakenAhead(), 2);
    EXPECT_EQ(r.w.app.commandState, vl::cmdstate::kRun);
}

INSTANTIATE_TEST_SUITE_P(Engines, RunSideBySide, ::testing::Values(false, true),
                         [](const auto& paramInfo) {
                             return paramInfo.param ? "PostgreSQL" : "SQLite";
                         });

}  // namespace
