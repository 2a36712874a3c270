// Reading a large result (1,000,000 rows x 5 columns from an SQLite file) through the
// engine interface (forward-only and snapshot) and through sqlite3_step directly.
// The file is generated once in a temporary folder at start.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/workgroup.h"

namespace {

constexpr int kRows = 1000000;
const char* kQuery = "SELECT Id, Name, Amount, Day, Qty FROM Fact ORDER BY Id";

// Paths of the generated database and workgroup file. Each benchmark gets a pointer to the one
// instance in main.
struct Setup {
    QString db;
    QString workgroup;
};

// Builds the table in one statement from a recursive counter. Its limit of 1000000 is written out
// in the SQL and must equal kRows, or the benchmarks report a wrong row count. Row 5001, for
// example, gets the name 'Product 1', the amount 1850.37 and the quantity 3.
void generate(const QString& path) {
    sqlite3* h = nullptr;
    sqlite3_open(path.toUtf8().constData(), &h);
    sqlite3_exec(h,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE Fact (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Amount DOUBLE,"
                 " Day DATE, Qty INTEGER);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
                 " INSERT INTO Fact SELECT i, 'Product ' || (i % 5000), i * 0.37,"
                 " date('2015-01-01', '+' || (i % 3650) || ' days'), i % 17 FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void BM_RawSqliteStep(benchmark::State& state, const Setup* setup) {
    for (auto _ : state) {
        // Open, prepare and close are inside the timed loop, just as readThroughEngine opens its
        // database and recordset in each iteration, so the two figures cover comparable work.
        sqlite3* h = nullptr;
        sqlite3_open_v2(setup->db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, kQuery, -1, &st, nullptr);
        long rows = 0;
        double sum = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Each of the five columns is fetched and fed into a sum or DoNotOptimize; otherwise
            // the compiler could drop work whose result nobody uses.
            sum += static_cast<double>(sqlite3_column_int64(st, 0));
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            sum += sqlite3_column_double(st, 2);
            benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
            sum += static_cast<double>(sqlite3_column_int64(st, 4));
            ++rows;
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    // Makes the library report rows per second beside the time.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Does the same read through the engine. The engine and the workspace are made once, before the
// loop, so logging on is not part of the measured time. The user and password must match those
// main gives to createWorkgroupFile.
void readThroughEngine(benchmark::State& state, const Setup* setup, int options) {
    auto engine = vl::engine::createEngine();
    engine->setSystemDB(setup->workgroup);
    auto ws = engine->createWorkspace("DATA", "bench", "bench");
    for (auto _ : state) {
        auto db = ws->openDatabase(setup->db, false, true, {});
        auto rs = db->openRecordset(QString::fromLatin1(kQuery), vl::engine::kSnapshot, options);
        long rows = 0;
        double sum = 0;
        qsizetype chars = 0;
        for (; !rs->eof(); rs->moveNext()) {
            sum += rs->value(0).toDouble();
            chars += rs->value(1).toString().size();
            sum += rs->value(2).toDouble();
            // The day is converted to a date here, while the raw benchmark takes the column as
            // text, so the engine's figure includes that conversion.
            sum += rs->value(3).toDate().day();
            sum += rs->value(4).toDouble();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Deletes the folder with both files when main ends, so it has to live until the benchmarks
    // have run.
    QTemporaryDir dir;
    Setup s{dir.path() + "/bench.db", dir.path() + "/bench.vwg"};
    generate(s.db);
    vl::engine::createWorkgroupFile(s.workgroup, "bench", "bench");
    // The lambdas below keep this pointer and are called from RunSpecifiedBenchmarks, while s is
    // still in scope.
    const Setup* setup = &s;
    benchmark::RegisterBenchmark("RawSqliteStep",
                                 [setup](benchmark::State& st) { BM_RawSqliteStep(st, setup); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(
        "EngineForwardOnly",
        [setup](benchmark::State& st) { readThroughEngine(st, setup, vl::engine::kForwardOnly); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(
        "EngineSnapshot",
        [setup](benchmark::State& st) { readThroughEngine(st, setup, vl::engine::kPassThrough); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    // Takes the library's own flags out of argv; it must come before the run, which uses them to
    // filter and format.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
