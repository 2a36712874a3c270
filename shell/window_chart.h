#pragma once
// The report's chart in the main window (charts/report_chart.h): the Chart command in the
// File menu and on the toolbar (checked while the report has a chart), the chart pane in
// the report area beside or below the grid, and the chart's page after the printed table.
namespace vl::charts {
class ReportChart;
}

namespace vl::reports {

struct ReportWindow;

// Attaches the chart to the window of `work` (owned by its session). Returns it.
charts::ReportChart& attachChart(ReportWindow& work);

}  // namespace vl::reports
