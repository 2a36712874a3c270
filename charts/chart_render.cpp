/*
 * Turns chart data into a QChart and that chart into pictures. buildChart serves the pane directly
 * and paintChart offscreen, so screen, files and print share one way of drawing. chartImage and
 * chartSvg give paintChart a painter on an image or an SVG generator, and the save functions write
 * the finished bytes through saveBytes. axisLabelFormat and valueText translate a Format Spec for
 * the axis and for single values; both fall back to two decimals outside the format table.
 */
#include "charts/chart_render.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QStringList>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

#include "layout/formats.h"

namespace vl::charts {

namespace {

// Counts the zeros straight after the first point: "$#,##0.00" gives 2, "0.0%" gives 1. Without a
// point indexOf is -1 and the loop does not start, which gives 0.
int decimalsOf(const QString& spec) {
    const int dot = spec.indexOf(QLatin1Char('.'));
    int n = 0;
    for (int i = dot + 1; dot >= 0 && i < spec.size() && spec[i] == QLatin1Char('0'); ++i) ++n;
    return n;
}

// The numeric rows of the display format table.
bool inFormatTable(const QString& spec) {
    static const QStringList kSpecs = {
        QStringLiteral("0"),         QStringLiteral("0.0"),       QStringLiteral("0.00"),
        QStringLiteral("0.000"),     QStringLiteral("#,##0"),     QStringLiteral("#,##0.0"),
        QStringLiteral("#,##0.00"),  QStringLiteral("#,##0.000"), QStringLiteral("$#,##0"),
        QStringLiteral("$#,##0.00"), QStringLiteral("R0"),        QStringLiteral("R0.00"),
        QStringLiteral("R#,##0"),    QStringLiteral("R#,##0.00"), QStringLiteral("0%"),
        QStringLiteral("0.0%"),      QStringLiteral("0.00%"),     QStringLiteral("0.000%")};
    return kSpecs.contains(spec);
}

// The title with the note under it.
QString chartTitle(const ChartData& d) {
    // QChart reads its title as HTML, so both texts are escaped; a "<" in a report title could
    // otherwise start a tag.
    QString t = d.title.toHtmlEscaped();
    if (!d.note.isEmpty()) t += "<br><small>" + d.note.toHtmlEscaped() + "</small>";
    return t;
}

}  // namespace

QString axisLabelFormat(const QString& spec) {
    if (!inFormatTable(spec)) return QStringLiteral("%.2f");
    QString prefix;
    if (spec.startsWith(QLatin1Char('$'))) prefix = QStringLiteral("$");
    if (layout::isRFormat(spec)) prefix = QStringLiteral("R ");
    // printf writes a percent sign as "%%"; a single "%" would open another conversion.
    const QString suffix = layout::isPercentFormat(spec) ? QStringLiteral("%%") : QString();
    return prefix + QStringLiteral("%.") + QString::number(decimalsOf(spec)) + "f" + suffix;
}

QString valueText(double value, const QString& spec) {
    if (!inFormatTable(spec)) return layout::formatNumber(value, QStringLiteral("0.00"));
    // Percent values are charted as shown (4.27 for 4.27%); formatNumber multiplies.
    if (layout::isPercentFormat(spec)) return layout::formatNumber(value / 100, spec);
    // The sign goes before the "R ": -12 in "R0" becomes "-R " followed by 12 formatted with "0",
    // the spec without its R.
    if (layout::isRFormat(spec)) {
        const bool negative = value < 0;
        return (negative ? QStringLiteral("-R ") : QStringLiteral("R ")) +
               layout::formatNumber(std::fabs(value), spec.mid(1));
    }
    return layout::formatNumber(value, spec);
}

QChart* buildChart(const ChartData& d, const ChartSettings& s) {
    auto* chart = new QChart;
    // paintChart renders the chart as soon as it is built, so an animation would be caught at its
    // start.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(chartTitle(d));
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (d.empty()) return chart;

    if (s.type == ChartType::Pie) {
        auto* pie = new QPieSeries;
        const ChartSeriesData& series = d.series.front();
        pie->setName(series.name);
        for (int i = 0; i < d.categories.size(); ++i) {
            const std::optional<double>& v = series.values[size_t(i)];
            // A pie has no room for negative or missing values.
            if (!v || *v <= 0) continue;
            QPieSlice* slice = pie->append(d.categories[i], *v);
            slice->setLabel(d.categories[i] + ": " + valueText(*v, series.formatSpec));
        }
        pie->setLabelsVisible(pie->count() <= 12);
        chart->addSeries(pie);
        return chart;
    }

    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(d.categories);
    xAxis->setLabelsAngle(d.categories.size() > 8 ? -60 : 0);
    xAxis->setTruncateLabels(false);  // row headers are read whole
    auto* yAxis = new QValueAxis;
    yAxis->setLabelFormat(axisLabelFormat(d.valueFormat()));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Both ends start at 0, so the zero line stays in the range: values from 3 to 7 give 0 to 7,
    // values from -4 to -1 give -4 to 0.
    double lo = 0, hi = 0;
    for (const ChartSeriesData& series : d.series)
        for (const std::optional<double>& v : series.values)
            if (v) lo = std::min(lo, *v), hi = std::max(hi, *v);
    // With only zeros or missing values both ends are 0; the axis then starts from 0 to 1 instead
    // of having no height.
    if (hi == lo) hi = lo + 1;

    if (s.type == ChartType::Bar) {
        auto* bars = new QBarSeries;
        for (const ChartSeriesData& series : d.series) {
            auto* set = new QBarSet(series.name);
            // A bar set finds a category by position, so a missing value takes its place as 0;
            // skipping it would shift the later bars to the left.
            for (const std::optional<double>& v : series.values) *set << v.value_or(0);
            bars->append(set);
        }
        chart->addSeries(bars);
        // attachAxis works only once the series and the axes belong to the chart.
        bars->attachAxis(xAxis);
        bars->attachAxis(yAxis);
    } else {
        for (const ChartSeriesData& series : d.series) {
            auto* line = new QLineSeries;
            line->setName(series.name);
            line->setPointsVisible(true);
            // A missing value gets no point, but x stays the category index: 5, nothing, 7 gives
            // the points (0, 5) and (2, 7), joined by one straight line.
            for (size_t i = 0; i < series.values.size(); ++i)
                if (series.values[i]) line->append(double(i), *series.values[i]);
            chart->addSeries(line);
            line->attachAxis(xAxis);
            line->attachAxis(yAxis);
        }
    }
    yAxis->setRange(lo, hi);
    yAxis->applyNiceNumbers();
    return chart;
}

void paintChart(QPainter& painter, const QRectF& target, const ChartData& d,
                const ChartSettings& s) {
    QGraphicsScene scene;
    QChart* chart = buildChart(d, s);
    scene.addItem(chart);  // the scene owns it
    const QRectF rect(QPointF(0, 0), target.size());
    scene.setSceneRect(rect);
    chart->setGeometry(rect);
    // Without this the layout would wait for the event loop, and render could draw the chart
    // before its parts have their places.
    chart->layout()->activate();
    scene.render(&painter, target, rect);
}

QImage chartImage(const ChartData& d, const ChartSettings& s, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), d, s);
    painter.end();
    return image;
}

QByteArray chartSvg(const ChartData& d, const ChartSettings& s, QSize size) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(d.title);
    svg.setDescription(QStringLiteral("Chart of the report ") + d.title);
    QPainter painter(&svg);
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), d, s);
    // The generator completes the document when the painter ends, so the buffer is read only
    // afterwards.
    painter.end();
    return buffer.data();
}

namespace {

bool saveBytes(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and commit renames it over `path`, so an error leaves
    // an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

}  // namespace

bool saveChartPng(const ChartData& d, const ChartSettings& s, QSize size, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!chartImage(d, s, size).save(&buffer, "PNG")) return false;
    return saveBytes(path, bytes);
}

bool saveChartSvg(const ChartData& d, const ChartSettings& s, QSize size, const QString& path) {
    return saveBytes(path, chartSvg(d, s, size));
}

QString reportChartSvg(const layout::ReportGrid& grid, QSize size) {
    const std::optional<ChartSettings> s = readChartSettings(grid);
    if (!s) return QString();
    const ChartData d = chartData(grid, *s);
    if (d.empty()) return QString();
    return QString::fromUtf8(chartSvg(d, *s, size));
}

}  // namespace vl::charts
