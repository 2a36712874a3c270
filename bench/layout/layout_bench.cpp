// The report grid's bulk operations on a report at the grid's row capacity.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "layout/report_grid.h"
#include "ui/scripted_interaction.h"

namespace {

using namespace vl;
using namespace vl::layout;

// The order of the members matters: handler is built from the five above it and rg from handler,
// and members are constructed in the order of declaration and destroyed in reverse.
struct Env {
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ErrorHandler handler{app, settings, install, state, ui};
    ReportGrid rg{handler};

    // N report columns (2 row headers), result rows 73..lastRow; every `blankEvery`-th row
    // has no data text.
    Env(int n, int lastRow, int blankEvery = 0) {
        rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
        rg.setColumnCount(n);
        rg.setAttributeCount(2);
        auto& m = rg.model();
        // Off while the cells are filled, so that single writes do not set off a calculation; on
        // again at the end.
        m.setAutoRecalc(false);
        for (int r = row::kFirstResult; r <= lastRow; ++r) {
            m.setText(4, r, QStringLiteral("Region %1").arg(r % 97));
            m.setText(5, r, QStringLiteral("Store %1").arg(r));
            // A blank row keeps its two header texts and lacks only the numbers. Testing
            // blankEvery first also avoids a remainder by zero.
            if (blankEvery && r % blankEvery == 0) continue;
            // Report columns start at 4, so n = 10 gives columns 4 to 13, with numbers in 6 to 13.
            for (int c = 6; c <= 3 + n; ++c) m.setNumber(c, r, r * 1.5 + c);
        }
        for (int c = 4; c <= 3 + n; ++c) rg.SetStatus(c, "full");
        m.setAutoRecalc(true);
    }
};

void BM_RemoveBlankRows(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        // Removing the rows uses them up, so each iteration needs a new report. Rows 75, 78 and so
        // on to 9999 are blank, 3,309 in all.
        Env env(10, 10000, 3);  // a third of 9,928 rows blank
        st.ResumeTiming();
        env.rg.RemoveBlankRows();
        benchmark::DoNotOptimize(env.rg.model().lastUsedRow());
    }
}
BENCHMARK(BM_RemoveBlankRows)->Unit(benchmark::kMillisecond);

void BM_DeleteAllRows(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        // Rebuilt off the clock, because the call leaves no rows for a second pass.
        Env env(20, 10000);
        st.ResumeTiming();
        env.rg.DeleteAllRows();
    }
}
BENCHMARK(BM_DeleteAllRows)->Unit(benchmark::kMillisecond);

void BM_ClearDataColWithCompanions(benchmark::State& st) {
    Env env(20, 10000);
    for (auto _ : st) env.rg.ClearDataCol(6);
}
BENCHMARK(BM_ClearDataColWithCompanions)->Unit(benchmark::kMillisecond);

void BM_SetColWidthAllColumns(benchmark::State& st) {
    // Twenty report columns are 4 to 23, the range the loop goes through.
    Env env(20, 10000);
    for (auto _ : st)
        for (int c = 4; c <= 23; ++c) env.rg.SetColWidth(c, true);
}
BENCHMARK(BM_SetColWidthAllColumns)->Unit(benchmark::kMillisecond);

void BM_ClearSetupArea(benchmark::State& st) {
    Env env(20, 10000);
    for (auto _ : st) env.rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
}
BENCHMARK(BM_ClearSetupArea)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
