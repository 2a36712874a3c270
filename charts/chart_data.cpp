/*
 * Turns the shown report into chart input, with one category per charted row and one series per
 * charted data column, or two when break rows get their own. The columns are chosen first, the
 * series are created in that order, and the rows then fill them by a running index, so the order
 * must stay the same throughout. Each series gets one value per category, an empty one where there
 * is no number.
 */
#include "charts/chart_data.h"

#include "layout/formats.h"
#include "layout/report_grid.h"
#include "layout/setup_area.h"
#include "layout/shown_report.h"

namespace vl::charts {

QString limitNote(int shown, int total) {
    return QStringLiteral("Showing the first %1 of %2 rows.").arg(shown).arg(total);
}

ChartData chartData(const layout::ReportGrid& grid, const ChartSettings& settings) {
    ChartData d;
    d.title = grid.headerValue(layout::row::kReportTitle);
    const std::vector<layout::ShownColumn> columns = layout::shownColumns(grid);
    const bool pie = settings.type == ChartType::Pie;
    const bool breakSeries = !pie && settings.breakRows == ChartBreakRows::Series;

    // The data columns charted, by their place among `columns`.
    std::vector<size_t> charted;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (columns[k].rowHeader) continue;
        // The setting names a column by its position less 3, so grid column 10 is compared as
        // columnName(7). The loop ends at the first match, as a pie shows a single series.
        if (pie && !settings.pieColumn.isEmpty() &&
            grid::columnName(columns[k].gridCol - 3) != settings.pieColumn)
            continue;
        charted.push_back(k);
        if (pie) break;
    }
    if (pie && charted.empty())  // the chosen column is gone: the first data column
        for (size_t k = 0; k < columns.size() && charted.empty(); ++k)
            if (!columns[k].rowHeader) charted.push_back(k);

    for (size_t k : charted) {
        ChartSeriesData s;
        s.name = columns[k].heading;
        s.formatSpec = columns[k].formatSpec;
        s.gridCol = columns[k].gridCol;
        d.series.push_back(s);
        // The break-row series directly follows its data series; the filling loop below relies on
        // this pairing.
        if (breakSeries) {
            s.name += QStringLiteral("\n(break rows)");
            s.breakRows = true;
            d.series.push_back(s);
        }
    }

    const int last = grid.model().lastUsedRow();
    for (int r = layout::row::kFirstResult; r <= last; ++r) {
        const layout::ShownRow row = layout::shownRow(grid, columns, r);
        if (row.grandTotal || (row.breakRow && !breakSeries)) continue;
        // Counted before the limit is tested, and the loop runs on past it, so the note can give
        // the full number of rows.
        ++d.rowsInReport;
        if (d.categories.size() >= kChartCategoryLimit) continue;
        QStringList label;
        for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k].rowHeader && !row.cells[k].shown.isEmpty()) label << row.cells[k].shown;
        d.categories << label.join(QStringLiteral(" / "));
        size_t i = 0;
        for (size_t k : charted) {
            const layout::ShownCell& cell = row.cells[k];
            std::optional<double> v;
            // Percent cells hold fractions, so 0.125 is charted as 12.5. A cell that is not a
            // number leaves v empty.
            if (cell.kind == layout::ShownCell::Kind::Number)
                v = layout::isPercentFormat(columns[k].formatSpec) ? cell.number * 100
                                                                   : cell.number;
            // Each row adds to both series of the pair, a value to one and a gap to the other,
            // which keeps them level with the categories.
            if (breakSeries) {
                d.series[i++].values.push_back(row.breakRow ? std::nullopt : v);
                d.series[i++].values.push_back(row.breakRow ? v : std::nullopt);
            } else {
                d.series[i++].values.push_back(v);
            }
        }
    }
    if (d.rowsInReport > d.categories.size())
        d.note = limitNote(int(d.categories.size()), d.rowsInReport);
    return d;
}

}  // namespace vl::charts
