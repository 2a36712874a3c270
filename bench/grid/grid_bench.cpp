// The grid at capacity: the baseline the report engine is measured against.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>

#include "grid/grid_model.h"

namespace vl::grid {
namespace {

constexpr int kRows = 10000;
constexpr int kCols = 100;

// Goes from wide blocks to narrow ones. Row 72 lies in all three format blocks, so the order of
// the calls matters for it.
void reportDefaults(GridModel& g) {
    g.setCellFormat(Block::all(), CellFormat::number(2));
    g.setAlignment(Block::all(), HAlign::Right);
    g.setCellFormat(Block::rows(1, 72), CellFormat::text(5000, true));
    g.setCellFormat(Block::rows(72, 72), CellFormat::staticText(true, true));
}

// Gives each cell a number that depends on its row and column: column 2 of row 3 holds 3 * 0.5 + 2
// = 3.5.
void fill(GridModel& g, int rows, int cols) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) g.setNumber(c, r, r * 0.5 + c);
}

void BM_Fill10000x100(benchmark::State& st) {
    for (auto _ : st) {
        // The grid is created inside the timed loop, so construction, the default formats and
        // destruction count along with the 1,000,000 cells.
        GridModel g;
        reportDefaults(g);
        fill(g, kRows, kCols);
        benchmark::DoNotOptimize(g.lastUsedRow());
    }
    st.SetItemsProcessed(st.iterations() * kRows * kCols);
}
BENCHMARK(BM_Fill10000x100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort10000RowsBy3Keys(benchmark::State& st) {
    GridModel g;
    reportDefaults(g);
    // A fixed seed makes the generator give the same sequence every time, so runs sort the same
    // rows.
    std::mt19937 rng(7);
    const QString regions[] = {"East", "West", "North", "South", "Central"};
    for (int r = 1; r <= kRows; ++r) {
        g.setText(1, r, regions[rng() % 5]);
        // Five regions and 50 values make 250 pairs for 10,000 rows, about 40 rows to a pair, so
        // the third key is needed to order them.
        g.setNumber(2, r, double(rng() % 50));
        g.setNumber(3, r, double(rng() % 1000) / 10);
        // Column 4 holds r + 4, which rises with the row and has no duplicates. Sorting by it
        // therefore gives back the starting order.
        for (int c = 4; c <= kCols; ++c) g.setNumber(c, r, r + c);
    }
    const SortKey keys[] = {{1, SortOrder::Ascending}, {2, SortOrder::Descending},
                            {3, SortOrder::Ascending}};
    const SortKey back[] = {{4, SortOrder::Ascending}};  // restores the original order
    for (auto _ : st) {
        g.sortRows(Block::range(1, 1, kCols, kRows), keys);
        // Putting the rows back is not timed. Without it, later iterations would sort rows that
        // are already in order.
        st.PauseTiming();
        g.sortRows(Block::range(1, 1, kCols, kRows), back);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Sort10000RowsBy3Keys)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Insert1000RowsOneByOneInMiddle(benchmark::State& st) {
    for (auto _ : st) {
        // The inserts change the grid, so each iteration gets a new one, filled off the clock. It
        // starts with 9,000 rows, so 1,000 inserts bring it to kRows, and row 4500 has about half
        // of the rows below it.
        st.PauseTiming();
        GridModel g;
        reportDefaults(g);
        fill(g, kRows - 1000, kCols);
        st.ResumeTiming();
        for (int i = 0; i < 1000; ++i) g.insertRows(4500);
        benchmark::DoNotOptimize(g.lastUsedRow());
    }
}
BENCHMARK(BM_Insert1000RowsOneByOneInMiddle)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 data columns x 10,000 rows, each cell a comparison formula over its two atom
// companions at the stride S = N + 15 (N = 20), as the calculation pass places them.
void BM_PlaceAndRecalc200000Formulas(benchmark::State& st) {
    // With a stride of 35 the formulas take columns 4 to 23, the first companions 39 to 58 and the
    // second 74 to 93. The three ranges do not overlap and stay within 100 columns.
    constexpr int kN = 20, kS = kN + 15;
    const char* shapes[] = {"(%1) - (%2)", "(%1) / (%2)", "100*(%1) / (%2)",
                            "100*((%1) - (%2))/(%2)", "((%1) - (%2))/(%2)", "%1"};
    for (auto _ : st) {
        st.PauseTiming();
        GridModel g;
        reportDefaults(g);
        for (int r = 1; r <= kRows; ++r)
            for (int j = 0; j < kN; ++j) {
                g.setNumber(4 + j + kS, r, r + j + 1);
                // Runs from 1 to 7 and is never zero, so the shapes that divide by it are always
                // defined.
                g.setNumber(4 + j + 2 * kS, r, (r % 7) + 1);
            }
        st.ResumeTiming();
        // Keeps placing the formulas apart from calculating them: the values are worked out by the
        // single recalc() below.
        g.setAutoRecalc(false);
        for (int j = 0; j < kN; ++j) {
            const int c = 4 + j;
            const QString a = columnName(c + kS), b = columnName(c + 2 * kS);
            const QString shape = QString::fromLatin1(shapes[j % 6]);
            for (int r = 1; r <= kRows; ++r) {
                const QString rs = QString::number(r);
                // The last shape has only %1, and arg() with two texts would warn about a missing
                // place marker, hence the two calls.
                g.setFormula(Block::cell(c, r), shape.contains(u"%2") ? shape.arg(a + rs, b + rs)
                                                                      : shape.arg(a + rs));
            }
        }
        g.recalc();
        benchmark::DoNotOptimize(g.value(4, kRows).number);
        // The check on the number of formulas is kept out of the measured time.
        st.PauseTiming();
        if (g.formulaCount() != kN * kRows) st.SkipWithError("formulas missing");
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * kN * kRows);
}
BENCHMARK(BM_PlaceAndRecalc200000Formulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// Places the formulas once, before the loop, so only recalc() is timed. In row 8 the formula of
// column 4 reads 9 and 2 and gives 100 * (9 - 2) / 2 = 350.
void BM_Recalc200000PlacedFormulas(benchmark::State& st) {
    constexpr int kN = 20, kS = kN + 15;
    GridModel g;
    reportDefaults(g);
    g.setAutoRecalc(false);
    for (int r = 1; r <= kRows; ++r)
        for (int j = 0; j < kN; ++j) {
            const int c = 4 + j;
            g.setNumber(c + kS, r, r + j + 1);
            g.setNumber(c + 2 * kS, r, (r % 7) + 1);
            const QString rs = QString::number(r);
            g.setFormula(Block::cell(c, r), QStringLiteral("100*((%1) - (%2))/(%2)")
                                                .arg(columnName(c + kS) + rs, columnName(c + 2 * kS) + rs));
        }
    for (auto _ : st) g.recalc();
    st.SetItemsProcessed(st.iterations() * kN * kRows);
}
BENCHMARK(BM_Recalc200000PlacedFormulas)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BlockTextWholeGrid(benchmark::State& st) {
    GridModel g;
    reportDefaults(g);
    fill(g, kRows, kCols);
    qsizetype size = 0;
    for (auto _ : st) {
        const QString t = g.blockText(Block::all());
        // The length is kept after the loop for the "chars" counter, which shows how much text one
        // pass produces.
        size = t.size();
        benchmark::DoNotOptimize(size);
    }
    st.counters["chars"] = double(size);
}
BENCHMARK(BM_BlockTextWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PasteWholeGrid(benchmark::State& st) {
    GridModel g;
    reportDefaults(g);
    fill(g, kRows, kCols);
    // The text is made once, outside the loop. Each iteration pastes it into a new grid, whose
    // construction and formats are timed too.
    const QString text = g.blockText(Block::all());
    for (auto _ : st) {
        GridModel h;
        reportDefaults(h);
        h.pasteBlockText(Block::all(), text);
        benchmark::DoNotOptimize(h.lastUsedRow());
    }
}
BENCHMARK(BM_PasteWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vl::grid

int main(int argc, char** argv) {
    // Created before any benchmark runs, which is why the file has a main of its own and not the
    // library's macro.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
