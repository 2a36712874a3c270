#pragma once
// The chart of a report: its options and where the report keeps them.
//
// A report's definition is rows 1 to 71 of the setup area; row 71 holds nothing in a
// report without a chart, and no reader of the definition looks at it. A report with a
// chart keeps its options there: cell (1, 71) the label "Chart Settings:", cell (2, 71)
// the options as "key=value" pairs joined by ";" (no TAB, no line break, so the
// definition text keeps its layout). A reader that knows nothing of charts pastes the
// row and saves it back unchanged; a report file without the row opens without a chart.
//
// The options text: type=bar|line|pie; breaks=omit|series; place=right|below; pie=<the
// letter of the report column a pie shows, empty for the first data column>. Unknown
// keys and values are ignored (later versions may add some); a cell without a known
// type reads as no chart.
#include <QString>

#include <optional>

namespace vl::layout {
class ReportGrid;
}

namespace vl::charts {

inline constexpr int kChartSettingsRow = 71;
inline const QString kChartSettingsLabel = QStringLiteral("Chart Settings:");
// A chart shows at most this many categories (rows), the first ones in the report's order.
inline constexpr int kChartCategoryLimit = 50;

enum class ChartType { Bar, Line, Pie };
// Break rows in the chart: left out, or shown as series of their own beside the rows.
enum class ChartBreakRows { Omit, Series };
// Where the chart pane stands: right of the report grid or below it.
enum class ChartPlacement { Right, Below };

struct ChartSettings {
    ChartType type = ChartType::Bar;
    ChartBreakRows breakRows = ChartBreakRows::Omit;
    ChartPlacement placement = ChartPlacement::Right;
    QString pieColumn;  // column letter ("B"); empty: the first shown data column

    QString toText() const;
    // Nothing when the text names no known chart type.
    static std::optional<ChartSettings> fromText(const QString& text);
    bool operator==(const ChartSettings&) const = default;
};

QString chartTypeWord(ChartType type);  // "bar", "line", "pie"

// The chart of the report in the grid, read from row 71; nothing when it has none.
std::optional<ChartSettings> readChartSettings(const layout::ReportGrid& grid);
// Writes the options into row 71, or empties the row for no chart.
void writeChartSettings(layout::ReportGrid& grid, const std::optional<ChartSettings>& settings);

// The chart a report gets when the user first asks for one: a line when its first row
// header is a date or a field of the time dimension `timeDimensionTable`, otherwise bars
// (one bar per row for one data column, grouped bars for several).
ChartSettings defaultChartSettings(const layout::ReportGrid& grid,
                                   const QString& timeDimensionTable);

}  // namespace vl::charts
