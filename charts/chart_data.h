#pragma once
// What a report's chart shows, taken from the report grid as it stands: the categories
// are the result rows (their row-header texts joined by " / "), the series the shown
// data columns (named by their headings, line breaks kept), the values the numbers the
// cells hold (layout/shown_report.h), never their texts read back by the chart. Percent
// columns are charted as shown (4.27 for 4.27%).
//
// Hidden columns are left out. Break rows are left out, or, with ChartBreakRows::Series,
// shown in their places as series of their own (each data column gets a second series
// holding only the break rows' values); the grand total is never charted, as it would
// dwarf every other value. A pie shows one data column (the chosen one, else the first)
// without break rows. More than kChartCategoryLimit rows: the first ones in the report's
// order are shown and `note` says so.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "charts/chart_settings.h"

namespace vl::layout {
class ReportGrid;
}

namespace vl::charts {

struct ChartSeriesData {
    QString name;        // the column heading, with its line breaks ('\n')
    QString formatSpec;  // the column's Format Spec
    int gridCol = 0;
    bool breakRows = false;                     // the series of a column's break rows
    std::vector<std::optional<double>> values;  // one per category; nothing: no value
};

struct ChartData {
    QString title;  // the report title
    QStringList categories;
    std::vector<ChartSeriesData> series;
    int rowsInReport = 0;  // categories before the limit
    QString note;          // "Showing the first 50 of 120 rows." when cut
    // The value axis's format: the first series' Format Spec.
    QString valueFormat() const { return series.empty() ? QString() : series.front().formatSpec; }
    bool empty() const { return categories.isEmpty() || series.empty(); }
};

ChartData chartData(const layout::ReportGrid& grid, const ChartSettings& settings);

// The note for a chart cut at `shown` of `total` categories.
QString limitNote(int shown, int total);

}  // namespace vl::charts
