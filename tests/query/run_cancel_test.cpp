// The report run off the calling thread, through the workbench (the lifecycle's open, the
// real run with its worker, the calculation pass) on a SQLite warehouse and on the test
// run's PostgreSQL server: the event loop keeps serving while a statement runs, Cancel
// and F10 stop a statement that would run for hours, the connection serves the next run,
// and the status bar is not repainted per row.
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
        const QString database = vltest::pgFreshDatabase(*server, "vl_cancel_" + name.toLower());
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

    // The same connection serves the next run, on the same worker session.
    ASSERT_TRUE(r.openSales());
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

}  // namespace
