/*
 * Turns the chart options into one line of text and back, and keeps that line in the report's own
 * grid. writeChartSettings stores what toText gives, readChartSettings parses the same cell with
 * fromText, and a cell that names no known type counts as no chart. defaultChartSettings proposes
 * options but does not write them.
 */
#include "charts/chart_settings.h"

#include <QStringList>

#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::charts {

namespace {

constexpr int kDateType = 8;

}  // namespace

QString chartTypeWord(ChartType type) {
    switch (type) {
        case ChartType::Bar:
            return QStringLiteral("bar");
        case ChartType::Line:
            return QStringLiteral("line");
        case ChartType::Pie:
            return QStringLiteral("pie");
    }
    // Reached only with a value outside the enum.
    return QString();
}

// Writes the four keys even when they hold defaults: a new ChartSettings gives
// "type=bar;breaks=omit;place=right;pie=".
QString ChartSettings::toText() const {
    QStringList parts;
    parts << "type=" + chartTypeWord(type);
    parts << QStringLiteral("breaks=") + (breakRows == ChartBreakRows::Series
                                              ? QStringLiteral("series")
                                              : QStringLiteral("omit"));
    parts << QStringLiteral("place=") + (placement == ChartPlacement::Below
                                             ? QStringLiteral("below")
                                             : QStringLiteral("right"));
    parts << "pie=" + pieColumn;
    return parts.join(QLatin1Char(';'));
}

// Case and spaces around keys and values do not matter: " Type = PIE ;pie=b" gives a pie of column
// B with the other options at their defaults. An unknown type word leaves an earlier one standing,
// whereas an unknown word for breaks or place sets the default.
std::optional<ChartSettings> ChartSettings::fromText(const QString& text) {
    ChartSettings s;
    bool typed = false;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = part.section(QLatin1Char('='), 1).trimmed();
        const QString word = value.toLower();
        if (key == QLatin1String("type")) {
            for (ChartType t : {ChartType::Bar, ChartType::Line, ChartType::Pie})
                if (word == chartTypeWord(t)) {
                    s.type = t;
                    typed = true;
                }
        } else if (key == QLatin1String("breaks")) {
            s.breakRows =
                word == QLatin1String("series") ? ChartBreakRows::Series : ChartBreakRows::Omit;
        } else if (key == QLatin1String("place")) {
            s.placement =
                word == QLatin1String("below") ? ChartPlacement::Below : ChartPlacement::Right;
        } else if (key == QLatin1String("pie")) {
            s.pieColumn = value.toUpper();
        }
    }
    // An empty cell yields no parts and so ends here as no chart.
    if (!typed) return std::nullopt;
    return s;
}

std::optional<ChartSettings> readChartSettings(const layout::ReportGrid& grid) {
    return ChartSettings::fromText(grid.model().text(layout::kReportValueCol, kChartSettingsRow));
}

void writeChartSettings(layout::ReportGrid& grid, const std::optional<ChartSettings>& settings) {
    grid::GridModel& m = grid.model();
    if (!settings) {
        m.setText(layout::kLabelCol, kChartSettingsRow, QString());
        m.setText(layout::kReportValueCol, kChartSettingsRow, QString());
        return;
    }
    m.setText(layout::kLabelCol, kChartSettingsRow, kChartSettingsLabel);
    m.setText(layout::kReportValueCol, kChartSettingsRow, settings->toText());
}

ChartSettings defaultChartSettings(const layout::ReportGrid& grid,
                                   const QString& timeDimensionTable) {
    ChartSettings s;
    const int first = layout::kFirstReportCol;
    // The first report column is a row header only if there are attributes. The table name is
    // tested for emptiness first, as two empty names would compare equal and give a line chart.
    const bool timeHeader =
        grid.attributeCount() > 0 &&
        (grid.GetColDataType(first) == kDateType ||
         (!timeDimensionTable.isEmpty() &&
          grid.GetColTable(first).compare(timeDimensionTable, Qt::CaseInsensitive) == 0));
    s.type = timeHeader ? ChartType::Line : ChartType::Bar;
    return s;
}

}  // namespace vl::charts
