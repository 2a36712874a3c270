#pragma once
// A report's chart drawn with Qt Charts: the chart object for the pane, and the same
// chart drawn offscreen into an image (PNG), an SVG document (for files and web pages)
// or any painter (the printed page). Value axis and tooltips show the first series'
// display format: currency sign, decimals, "R " and "%" as the grid shows them.
//
// Nothing here fails except the file writers, which return false (and leave no partial
// file of that name) when the file cannot be written.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include "charts/chart_data.h"
#include "charts/chart_settings.h"

class QChart;
class QPainter;

namespace vl::layout {
class ReportGrid;
}

namespace vl::charts {

// The size of a chart written to a file or a web page, in pixels.
inline constexpr QSize kChartFileSize{900, 500};

// The axis label format (printf style, as QValueAxis takes it) of a Format Spec:
// "$#,##0.00" -> "$%.2f", "0.0%" -> "%.1f%%", "R0" -> "R %.0f"; two decimals for a spec
// outside the format table.
QString axisLabelFormat(const QString& formatSpec);
// A value as a tooltip shows it, in the grid's own form ("$1,234.50", "4.27%", "R 12").
QString valueText(double value, const QString& formatSpec);

// A new chart of `data` (the caller, or the view it is given to, owns it).
QChart* buildChart(const ChartData& data, const ChartSettings& settings);

// The chart drawn into `target` of `painter` at the size of `target`.
void paintChart(QPainter& painter, const QRectF& target, const ChartData& data,
                const ChartSettings& settings);
QImage chartImage(const ChartData& data, const ChartSettings& settings, QSize size);
QByteArray chartSvg(const ChartData& data, const ChartSettings& settings, QSize size);

bool saveChartPng(const ChartData& data, const ChartSettings& settings, QSize size,
                  const QString& path);
bool saveChartSvg(const ChartData& data, const ChartSettings& settings, QSize size,
                  const QString& path);

// The chart of the report in the grid as an SVG document, for a web page; "" when the
// report has no chart or nothing to show.
QString reportChartSvg(const layout::ReportGrid& grid, QSize size = kChartFileSize);

}  // namespace vl::charts
