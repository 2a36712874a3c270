// A report run on the sample warehouse at 1,000,000 fact rows: two row headers (SKU and
// promotion, about 9,700 result rows) and ten data columns in three statements.
//   BM_EngineAlone   the generated statements run on the engine and read completely (a)
//   BM_DoCreateReport the whole run: SQL generation, statements, merge into the grid (b)
// The "ratio" counter of BM_DoCreateReport is (b)/(a), both measured in this process.
// The warehouse is generated once into $VELMORA_BENCH_DIR (default /tmp/velmora_query_bench).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/error_handler.h"
#include "app/status_display.h"
#include "connection/connection.h"
#include "layout/report_grid.h"
#include "metadata/meta_handler.h"
#include "metadata/readfamily.h"
#include "query/report_run.h"
#include "tools/sample.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

namespace {

namespace q = vl::query;

// Display stub whose setters discard what they get and whose panelText returns an empty string, so
// text set on a panel can't be read back.
class QuietBar : public vl::StatusBar {
  public:
    void setPanelText(const QString&, const QString&) override {}
    QString panelText(const QString&) const override { return {}; }
    void keepDateTimePanels() override {}
    void refresh() override {}
};

// One data column of the report. With dim null the column keeps each dimension's default group and
// group is not read; otherwise group replaces the default in the dimension named dim.
struct Col {
    const char* agg;
    const char* field;
    const char* dim;  // base group dimension or nullptr
    const char* group;
};

// The base groups come in three combinations: six columns with defaults only, two on West Region,
// two on 2023. BM_DoCreateReport counts on at least three statements, so changing these groups can
// make its check fail.
const Col kCols[] = {
    {"Sum", "DOLLAR_SALES", nullptr, nullptr},       {"Sum", "UNIT_SALES", nullptr, nullptr},
    {"Sum", "DOLLAR_COST", nullptr, nullptr},        {"Sum", "DISCOUNT_AMOUNT", nullptr, nullptr},
    {"Count", "UNIT_SALES", nullptr, nullptr},       {"Avg", "DOLLAR_SALES", nullptr, nullptr},
    {"Sum", "DOLLAR_SALES", "STORE", "West Region"}, {"Sum", "UNIT_SALES", "STORE", "West Region"},
    {"Sum", "DOLLAR_SALES", "PERIOD", "2023"},       {"Max", "UNIT_SALES", "PERIOD", "2023"},
};

// State shared by all runs. Members are destroyed in reverse order, so the connection and the
// metadata handler go before the error handler and the engine they were built on. Keep that order
// when adding members.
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
    QStringList statements;  // the last run's statements, CRs removed
    // Adds up over all iterations; the benchmark divides it by the iteration count.
    double openSeconds = 0;  // time inside openResults during the runs

    World() {
        folder = qEnvironmentVariable("VELMORA_BENCH_DIR", "/tmp/velmora_query_bench");
        // Generation depends only on whether the warehouse file exists. After changing the sample
        // options, empty the folder, or the old data is measured again.
        if (!QFileInfo::exists(folder + "/" + vl::sample::kWarehouseFile)) {
            vl::sample::SampleOptions o;
            o.folder = folder;
            o.factRows = 1000000;
            vl::sample::generate(o);
        }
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
        vl::FamilyServices s{*handler,   app,         ui,
                             *meta,      *connection, model,
                             dateFields, nullptr,     [](const QString&) {}};
        // An exception here leaves the static in world() unconstructed, and main doesn't catch it,
        // so the program ends instead of timing a half-open world.
        if (!vl::readfamily(s)) throw std::runtime_error("readfamily failed");
    }

    QString cell(const vl::FamilyDimension& d, const QString& group) const {
        return vl::layout::GroupCell{d.name, group, vl::layout::joinText(d.factKey, d.key), {}}
            .compose();
    }

    void define(vl::layout::ReportGrid& g) {
        g.setAttributeCount(2);
        // Two row headers plus ten data columns make 12, in grid columns 4 to 15: headers at 4 and
        // 5, data from 6.
        g.setColumnCount(2 + int(std::size(kCols)));
        g.setDimensionCount(model.dimensionCount());
        const int S = g.stride();
        g.SetColTable(4, "PRODUCT");
        g.SetColField(4, "SKU");
        g.SetColTable(5, "PROMOTION");
        g.SetColField(5, "PROMOTION_NAME");
        for (int c : {4, 5}) {
            g.SetColDataType(c, 10);
            g.SetStatus(c, vl::layout::kStatusEmpty);
        }
        int c = 6;
        for (const Col& col : kCols) {
            // Table, field, status and base groups are written twice, at c and one stride further
            // on; data type, aggregation and atom count go to c only.
            for (int j : {c, c + S}) {
                g.SetColTable(j, "SALES_FACT");
                g.SetColField(j, col.field);
                g.SetStatus(j, vl::layout::kStatusEmpty);
                // Every slot gets a cell, constrained or not. For the seventh entry, c = 12, the
                // STORE slot gets "West Region" and the other slots their default groups. A dim
                // that matches no dimension name raises no error: the column just stays on
                // defaults.
                for (int slot = 0; slot < model.dimensionCount(); ++slot) {
                    const auto& d = model.dimensions[slot];
                    const bool own = col.dim && d.name == QLatin1String(col.dim);
                    g.setBaseGroupCell(j, slot, cell(d, own ? QString(col.group) : d.defaultGroup));
                }
            }
            g.SetColDataType(c, 6);
            g.SetAggregationType(c, col.agg);
            g.SetAtomCount(c, "1");
            ++c;
        }
    }
};

// Built on the first call, which BM_DoCreateReport makes before its loop, so generating and
// opening the warehouse stays out of the timings.
World& world() {
    static World w;
    return w;
}

// The run's host: the world's connection, its statements listed and timed; no drill-down
// constraint, no formats, no dimension conflict, no calculation pass.
struct RunHost final : q::RunHost {
    explicit RunHost(World& world) : w(world) {}
    void runStarted() override {}
    // The statement is listed before it is opened, so one that fails is listed too. The timer
    // covers only the open call; rows read later from the returned set don't count here.
    std::unique_ptr<vl::engine::ResultSet> openResults(const QString& sql) override {
        w.statements << sql;
        QElapsedTimer t;
        t.start();
        auto rs = w.connection->openResults(sql);
        w.openSeconds += t.nsecsElapsed() / 1e9;
        return rs;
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

// Everything one run needs, built afresh for each iteration so that no run starts on a filled
// grid. Members initialise in declaration order: env uses the members above it and run uses env,
// so both must stay last.
struct Run {
    World& w;
    vl::layout::ReportGrid grid;
    vl::ScriptedKeyState keys;
    QuietBar bar;
    vl::TaskTimer timer;
    StatusHost statusHost;
    vl::StatusDisplay status;
    RunHost host;
    vl::NoBusyPointer busy;
    q::RunEnv env;
    q::ReportRun run;

    explicit Run(World& world)
        : w(world),
          grid(*world.handler),
          status(world.app, world.ui, keys, statusHost),
          host(world),
          env{world.app, *world.handler, grid, world.model, status, bar,
              timer,     keys,           host, busy,        {}},
          run(env) {
        grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
        w.define(grid);
    }
};

void BM_DoCreateReport(benchmark::State& state) {
    World& w = world();
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<Run>(w);
        // Cleared for each run, so after the loop the list holds one run's statements, the ones
        // replayed for (a).
        w.statements.clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        r->run.DoCreateReport();
        total += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        // With fewer than three statements the comparison would measure a different report, so
        // that counts as a failure too.
        if (!r->run.summary().completed || r->run.summary().statements < 3)
            state.SkipWithError("the run did not complete in three statements");
        rows = q::resultRowCount(r->grid);
        // The run is destroyed while timing is paused, which keeps the grid's teardown out of the
        // result; the row count has to be read before this.
        r.reset();
        state.ResumeTiming();
    }
    const double b = total / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["statements"] = double(w.statements.size());
    state.counters["seconds_b"] = b;
    state.counters["open_in_b"] = w.openSeconds / double(state.iterations());

    // (a): the same statements on the engine alone, read completely, a few times.
    auto ws =
        w.engine->createWorkspace("BENCH", w.install.workgroupUser, w.install.workgroupPassword);
    // Opened before the timer starts, so (a) covers opening, reading and closing the record sets
    // but not connecting.
    auto db = ws->openDatabase(w.folder + "/" + vl::sample::kWarehouseFile, false, true, {});
    double a = 0;
    const int reps = 3;
    for (int k = 0; k < reps; ++k) {
        QElapsedTimer t;
        t.start();
        for (const QString& sql : w.statements) {
            auto rs = db->openRecordset(sql, vl::engine::kSnapshot, vl::engine::kPassThrough);
            const int n = rs->fieldCount();
            // Looks at every field of every row and counts the non-null ones; DoNotOptimize keeps
            // the compiler from dropping the reads.
            double sink = 0;
            for (; !rs->eof(); rs->moveNext())
                for (int i = 0; i < n; ++i) sink += rs->value(i).isNull() ? 0 : 1;
            benchmark::DoNotOptimize(sink);
            rs->close();
        }
        a += t.nsecsElapsed() / 1e9;
    }
    // Mean seconds per pass over all statements. If three passes take 6 s, a is 2 s, and a b of
    // 2.4 s gives a ratio of 1.2.
    a /= reps;
    state.counters["seconds_a"] = a;
    state.counters["ratio"] = b / a;
}
// The fixed count keeps the library from choosing its own number of these long runs; real time
// also counts waiting, as the timers for (a) and (b) do.
BENCHMARK(BM_DoCreateReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// The Qt application object exists before any benchmark runs, and so before world() is built.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
