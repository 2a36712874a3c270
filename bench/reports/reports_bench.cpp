// Export of a report at the grid's limit (9,928 result rows x 30 columns) to an Excel
// workbook and to a web page: the goals are under 2 s and under 1 s.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "layout/formats.h"
#include "layout/report_grid.h"
#include "layout/shown_report.h"
#include "reports/definition_words.h"
#include "reports/html_export.h"
#include "reports/xlsx_export.h"
#include "ui/scripted_interaction.h"

namespace {

using namespace vl;
using namespace vl::layout;

constexpr int kColumns = 30;
constexpr int kRowHeaders = 2;
constexpr int kLastRow = kGridRows;  // rows 73..10,000: 9,928 result rows

// A run report as the calculation pass leaves it: two row headers, data columns in
// currency, thousands, decimals and percent formats (percent cells are "%" texts),
// a break row after every 20 rows and the grand total, exceptions coloured.
struct Env {
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ErrorHandler handler{app, settings, install, state, ui};
    ReportGrid rg{handler};

    Env() {
        rg.ClearSetupArea(PrintingSpecs::defaults("Arial"));
        rg.setColumnCount(kColumns);
        rg.setAttributeCount(kRowHeaders);
        rg.setHeaderValue(row::kReportTitle, "Sales by Region and Store");
        grid::GridModel& m = rg.model();
        m.setAutoRecalc(false);
        m.suspendRepaint();
        static const char* const kSpecs[] = {"$#,##0.00", "#,##0", "0.00", "0.00%", "0"};
        for (int c = 4; c <= 3 + kColumns; ++c) {
            rg.SetAggregationType(c, c < 4 + kRowHeaders ? "" : "Sum");
            rg.SetFormatSpec(c, c < 4 + kRowHeaders ? "0" : kSpecs[c % 5]);
            m.setText(c, row::kHeading, QStringLiteral("Column\r%1").arg(c - 3));
            if (c >= 4 + kRowHeaders && !isPercentFormat(rg.GetFormatSpec(c)))
                m.setCellFormat(grid::Block::range(c, row::kFirstResult, c, kLastRow),
                                *numberCellFormat(rg.GetFormatSpec(c)));
        }
        for (int r = row::kFirstResult; r <= kLastRow; ++r) {
            const bool brk = (r - row::kFirstResult) % 21 == 20 || r == kLastRow;
            if (brk) {
                m.setText(1, r, "break");
                m.setNumber(2, r, r == kLastRow ? 999999 : r);
            }
            m.setText(4, r, QStringLiteral("Region %1").arg(r / 500));
            m.setText(5, r,
                      brk ? QStringLiteral("Break By Region") : QStringLiteral("Store %1").arg(r));
            for (int c = 4 + kRowHeaders; c <= 3 + kColumns; ++c) {
                const double v = r * 1.37 + c;
                if (isPercentFormat(rg.GetFormatSpec(c)))
                    m.setText(c, r, QString::number(v / 100, 'f', 2) + "%");
                else
                    m.setNumber(c, r, v);
            }
            if (r % 37 == 0) m.setTextColor(grid::Block::cell(6, r), 0x009600);
        }
        m.resumeRepaint();
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_ExportXlsx(benchmark::State& st) {
    Env& e = env();
    QTemporaryDir dir;
    const QString path = dir.filePath("report.xlsx");
    for (auto _ : st) {
        const layout::ShownReport t = layout::shownReport(e.rg, "No Constraints");
        reports::writeXlsx(t, reports::definitionInWords(e.rg, "No Constraints"), path);
    }
    st.counters["bytes"] = double(QFileInfo(path).size());
    st.counters["cells"] = double(kColumns) * (kLastRow - row::kFirstResult + 1);
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ExportHtml(benchmark::State& st) {
    Env& e = env();
    QTemporaryDir dir;
    const QString path = dir.filePath("report.html");
    for (auto _ : st) {
        const layout::ShownReport t = layout::shownReport(e.rg, "No Constraints");
        reports::writeHtml(t, reports::definitionInWords(e.rg, "No Constraints"), path);
    }
    st.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->MinTime(3);

// The shared first step alone: reading the grid into the export table.
void BM_ShownReport(benchmark::State& st) {
    Env& e = env();
    for (auto _ : st) benchmark::DoNotOptimize(layout::shownReport(e.rg, "No Constraints"));
}
BENCHMARK(BM_ShownReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
