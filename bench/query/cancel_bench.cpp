// The time from Cancel to the end of a report run whose statement would run for hours (a
// group that counts a triple cross join of the fact table), on the sample warehouse:
//   BM_CancelSQLite      a SQLite warehouse of 100,000 fact rows
//   BM_CancelPostgreSQL  the same sample on a PostgreSQL server named by
//                        $VELMORA_BENCH_PG ("host=... port=... user=... password=...");
//                        skipped without it
// Each iteration starts the run (its statement on the run's worker thread, the calling
// thread serving its event loop), asks it to stop 500 ms later from a timer of that loop,
// and times from the request to DoCreateReport's return (manual time). The counter
// "cores" is the machine's.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <memory>

#include "app/error_handler.h"
#include "app/status_display.h"
#include "connection/connection.h"
#include "connection/login.h"
#include "groups/group_store.h"
#include "layout/report_grid.h"
#include "metadata/meta_handler.h"
#include "metadata/readfamily.h"
#include "query/report_run.h"
#include "tools/sample.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

namespace {

namespace q = vl::query;

// With 100,000 fact rows the join has 10^15 combinations, and the count must be complete before it
// can be compared with 0. The statement therefore cannot end by itself within a benchmark.
const QString kForever =
    "(SELECT COUNT(*) FROM [SALES_FACT] [a], [SALES_FACT] [b], [SALES_FACT] [c]) > 0";

// Holds everything a run needs around it: settings, engine, error handler, metadata, connection
// and the family model. The later objects are built on references to earlier ones, so the order of
// declaration also gives the right order of destruction. ok stays false unless the constructor
// reaches its last step.
struct World {
    QString folder;
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ScriptedInteraction ui;
    std::unique_ptr<vl::engine::Engine> engine;
    std::unique_ptr<vl::ErrorHandler> handler;
    std::unique_ptr<vl::MetaHandler> meta;
    std::unique_ptr<vl::Connection> connection;
    vl::FamilyModel model;
    vl::DateFieldTable dateFields;
    QString user, password;
    bool ok = false;

    // `pg`: libpq keywords of a server (empty: the SQLite warehouse).
    explicit World(const QString& pg) {
        // The two kinds of warehouse need separate folders, because fillServer rewrites VLMETA.MDB
        // to point at the server; in a shared folder the SQLite benchmark would follow it there.
        folder = qEnvironmentVariable("VELMORA_BENCH_DIR", "/tmp/velmora_cancel_bench") +
                 (pg.isEmpty() ? "/sqlite" : "/pg");
        vl::sample::SampleOptions o;
        o.folder = folder;
        o.factRows = 100000;
        // The files are generated only if the warehouse is absent, so later runs start faster. A
        // changed factRows has no effect on a folder that is already filled.
        if (!QFileInfo::exists(folder + "/" + vl::sample::kWarehouseFile)) vl::sample::generate(o);
        // Must come before answerLogins is of use: it also takes the user and password out of the
        // keywords. For SQLite both stay empty.
        if (!pg.isEmpty() && !fillServer(pg, o)) return;
        settings.metadataPath = folder + "/VLMETA.MDB";
        settings.systemDB = folder + "/NodalGrp.MDW";
        app.applicationFolder = folder;
        engine = vl::engine::createEngine();
        engine->setSystemDB(settings.systemDB);
        handler = std::make_unique<vl::ErrorHandler>(app, settings, install, errors, ui);
        meta = std::make_unique<vl::MetaHandler>(*engine, *handler, app, settings, install);
        connection = std::make_unique<vl::Connection>(*engine, *handler, app, install);
        meta->OpenMetaWkSpc();
        connection->OpenEnvironment();
        app.familyName = vl::sample::kSalesFamily;
        // The answer has to be in place before readfamily, so that a login form opened there is
        // filled in without a person.
        answerLogins();
        vl::FamilyServices s{*handler,   app,         ui,
                             *meta,      *connection, model,
                             dateFields, nullptr,     [](const QString&) {}};
        if (!vl::readfamily(s)) return;
        // Written anew: the warehouse stays for later runs of the benchmark.
        connection->ExecuteStatement("DELETE FROM [STORE_GP] WHERE [STORE_GRP_NAME] = 'Forever'");
        ok = vl::writeGroupConstraint(*connection, "STORE_GP", "Public", "Forever", kForever);
    }

    // Answers a login form with the world's user and password. The handler registers itself again
    // before it does so, which leaves an answer ready for the next login as well.
    void answerLogins() {
        ui.onForm("Login", [this](vl::NamedForm& f) {
            answerLogins();
            auto& l = dynamic_cast<vl::LoginForm&>(f).logic();
            l.userBox = user;
            l.passwordBox = password;
            l.pressOK();
            return 1;
        });
    }

    // A fresh database "vl_cancel_bench" on the server with the sample, and the metadata
    // pointing there.
    bool fillServer(const QString& params, const vl::sample::SampleOptions& o) {
        QString host, port;
        for (const QString& kv : params.split(' ', Qt::SkipEmptyParts)) {
            // Takes all that follows the first "=", so "password=a=b" gives "a=b". Because the
            // list is split at spaces, a value cannot contain one; other keywords are passed over.
            const QString k = kv.section('=', 0, 0), v = kv.section('=', 1);
            if (k == "host") host = v;
            if (k == "port") port = v;
            if (k == "user") user = v;
            if (k == "password") password = v;
        }
        const QString name = "vl-cancel-bench";
        // Declared outside the block so that the result outlives the connection objects, which
        // must be gone before removeDatabase.
        bool filled = false;
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", name);
            admin.setHostName(host);
            admin.setPort(port.toInt());
            admin.setUserName(user);
            admin.setPassword(password);
            admin.setDatabaseName("postgres");
            if (admin.open()) {
                QSqlQuery qa(admin);
                // FORCE ends sessions still connected to the database, such as one left by an
                // earlier run, which would otherwise stop the drop.
                qa.exec("DROP DATABASE IF EXISTS vl_cancel_bench WITH (FORCE)");
                qa.exec("CREATE DATABASE vl_cancel_bench");
                // The same connection object is used twice: the database name takes effect only
                // when the connection is opened again.
                admin.close();
                admin.setDatabaseName("vl_cancel_bench");
                if (admin.open()) {
                    vl::sample::fillWarehouse(admin, o);
                    filled = true;
                }
            }
            admin.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!filled) return false;
        vl::sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = "vl_cancel_bench";
        where.dbConn = QString("host=%1 port=%2 dbname=vl_cancel_bench").arg(host, port);
        vl::sample::writeMetadata(folder + "/VLMETA.MDB", where);
        return true;
    }

    // Sales by region, the stores restricted by the endless group.
    void define(vl::layout::ReportGrid& g) {
        g.setAttributeCount(1);
        g.setColumnCount(2);
        g.setDimensionCount(model.dimensionCount());
        g.SetColTable(4, "STORE");
        g.SetColField(4, "SALES_REGION");
        g.SetColDataType(4, 10);
        g.SetStatus(4, vl::layout::kStatusEmpty);
        // The data column 5 and its companion one stride further on get the same table, field and
        // groups.
        for (int j : {5, 5 + g.stride()}) {
            g.SetColTable(j, "SALES_FACT");
            g.SetColField(j, "DOLLAR_SALES");
            g.SetStatus(j, vl::layout::kStatusEmpty);
            for (int slot = 0; slot < model.dimensionCount(); ++slot) {
                const auto& d = model.dimensions[slot];
                // Only the STORE dimension gets the endless group; the others keep their default,
                // so the statement is otherwise an ordinary one.
                const QString group = d.name == "STORE" ? QString("Forever") : d.defaultGroup;
                g.setBaseGroupCell(
                    j, slot,
                    vl::layout::GroupCell{d.name, group, vl::layout::joinText(d.factKey, d.key), {}}
                        .compose());
            }
        }
        g.SetColDataType(5, 6);
        g.SetAggregationType(5, "Sum");
        g.SetAtomCount(5, "1");
    }
};

// The run's host: the world's connection; no drill-down constraint, no formats, no
// dimension conflict, no calculation pass.
struct RunHost final : q::RunHost {
    explicit RunHost(World& world) : w(world) {}
    void runStarted() override {}
    // Goes through the calling thread's connection; statements for the worker take the
    // openResultsOn function set in Run.
    std::unique_ptr<vl::engine::ResultSet> openResults(const QString& sql) override {
        return w.connection->openResults(sql);
    }
    QString drillConstraint() override { return {}; }
    void setFormat(int, bool) override {}
    bool checkDimensionConflict() override { return false; }
    void calcReport() override {}
    void processEvents() override {}
    World& w;
};

// The status display's pending events: none (nothing is shown).
struct StatusHost final : vl::StatusHost {
    void processEvents() override {}
};

struct Run {
    World& w;
    vl::layout::ReportGrid grid;
    vl::ScriptedKeyState keys;
    vl::RecordingStatusBar bar;
    vl::TaskTimer timer;
    StatusHost statusHost;
    vl::StatusDisplay status;
    RunHost host;
    vl::NoBusyPointer busy;
    q::RunEnv env;
    std::unique_ptr<q::ReportRun> run;

    explicit Run(World& world)
        : w(world),
          grid(*world.handler),
          status(world.app, world.ui, keys, statusHost),
          host(world),
          env{world.app, *world.handler, grid, world.model, status, bar,
              timer,     keys,           host, busy,        {}} {
        // Set before the ReportRun is built from env. It passes on the runner it is given, so the
        // statement can execute on the run's worker while the calling thread stays free. The
        // lambda keeps this, so the object must stay where it is.
        env.openResultsOn = [this](const QString& sql, const vl::StatementRunner& runner) {
            return w.connection->openResultsOn(runner, sql);
        };
        grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
        w.define(grid);
        run = std::make_unique<q::ReportRun>(env);
    }
};

void cancelLatency(benchmark::State& state, World& w) {
    if (!w.ok) {
        state.SkipWithError("the warehouse could not be prepared");
        return;
    }
    Run r(w);
    double worst = 0;
    for (auto _ : state) {
        // Clears what the last iteration left, so the messages printed on a failure belong to the
        // current run.
        r.w.ui.clearRecord();
        r.grid.DeleteAllRows();
        QElapsedTimer clock;
        qint64 asked = -1;
        // Fires in the event loop that DoCreateReport serves, while the statement is busy on the
        // worker. The time is noted just before the request, so the request itself is part of the
        // latency.
        QTimer::singleShot(500, [&] {
            asked = clock.nsecsElapsed();
            r.run->requestCancel();
        });
        clock.start();
        r.run->DoCreateReport();
        const qint64 ended = clock.nsecsElapsed();
        // asked is still -1 if the run ended before the timer fired, for example because it failed
        // early. The recorded messages are then printed to show why.
        if (asked < 0 || !r.run->summary().cancelled) {
            for (const QString& m : r.w.ui.messages()) fprintf(stderr, "%s\n", qPrintable(m));
            state.SkipWithError("the run was not cancelled");
            break;
        }
        // A request at 500 ms and a return at 512 ms make 0.012 s, shown as 12 ms; the 500 ms of
        // waiting are left out.
        const double s = double(ended - asked) / 1e9;
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    // The library's own figure is an average over the iterations, so the slowest one is reported
    // separately.
    state.counters["worst_ms"] = worst * 1000;
    state.counters["cores"] = QThread::idealThreadCount();
}

void BM_CancelSQLite(benchmark::State& state) {
    // Built on the first call and kept, so repeated calls share one warehouse, and a filter that
    // leaves this benchmark out saves preparing it.
    static World w{QString()};
    cancelLatency(state, w);
}
// Manual time makes the library use the values given to SetIterationTime; otherwise the wait
// before the request would count.
BENCHMARK(BM_CancelSQLite)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_CancelPostgreSQL(benchmark::State& state) {
    const QString pg = qEnvironmentVariable("VELMORA_BENCH_PG");
    if (pg.isEmpty()) {
        state.SkipWithError("set VELMORA_BENCH_PG to a server's host, port, user, password");
        // After SkipWithError the body of this loop is not entered.
        for (auto _ : state) {
        }
        return;
    }
    static World w{pg};
    cancelLatency(state, w);
}
BENCHMARK(BM_CancelPostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // The timer and the event loop used in each iteration need the application object, so it is
    // created first.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
