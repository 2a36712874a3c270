#pragma once
// The chart of the report in the window: the Chart command, the pane that follows the
// report, the options kept with the report (chart_settings.h), saving as PNG or SVG,
// copying to the clipboard and the picture of the printed chart page.
//
// The chart follows the report grid: every change of the grid (a run, a sort, a hidden
// column, break rows, a report opened or closed) schedules a refresh, made once the
// window's events run and no report is running. A report whose setup area holds chart
// settings shows the pane; one without shows none.
//
// Errors: a file that cannot be written is told with a message ("The chart could not be
// saved to ..."); nothing else here fails.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <optional>

#include "charts/chart_data.h"
#include "charts/chart_pane.h"
#include "charts/chart_settings.h"
#include "grid/grid_model.h"

class QPainter;

namespace vl {
class ErrorHandler;
}
namespace vl::layout {
class ReportGrid;
}

namespace vl::charts {

// What the chart needs from the window that shows the report. Required: the report
// window implements it; the chart keeps a reference, so the host outlives the chart. The
// host owns the report area the pane is placed in.
class ChartHost {
  public:
    virtual ~ChartHost() = default;
    // The family's time dimension table (a line chart is offered for its fields).
    virtual QString timeDimensionTable() const = 0;
    // Puts the pane beside (below = false) or below the report grid and shows it.
    virtual void placePane(QWidget* pane, bool below) = 0;
    // The chart was added to or removed from the report (the command's check mark).
    virtual void chartShown(bool shown) = 0;
    // True while a report runs: the refresh waits.
    virtual bool running() const = 0;
    // The report's definition changed (chart added, removed or its options changed): the
    // report is then saved or asked about as any changed report.
    virtual void reportChanged() = 0;
};

class ReportChart : public QObject, public grid::GridObserver {
  public:
    // `paneParent` owns the pane (the report area).
    ReportChart(layout::ReportGrid& grid, ErrorHandler& errors, ChartHost& host,
                QWidget* paneParent);
    ~ReportChart() override;

    // The Chart command: a report without a chart gets one with the default options; a
    // report with one loses it. Either way the report is changed.
    void mnuChart_Click();
    bool hasChart() const;
    std::optional<ChartSettings> settings() const;
    // New options from the pane: kept with the report, the chart drawn again.
    void setSettings(const ChartSettings& settings);

    // Draws the chart again now (the scheduled refresh calls this).
    void refresh();
    // A refresh is scheduled and has not been made yet.
    bool refreshPending() const { return timer_.isActive(); }
    // What the chart shows now; empty without a chart or results.
    ChartData data() const;
    ChartPane* pane() const { return pane_; }

    // Save as PNG / SVG through the save dialog; true when written.
    bool savePicture(bool svg);
    bool savePng(const QString& path, QSize size = kChartPictureSize) const;
    bool saveSvg(const QString& path, QSize size = kChartPictureSize) const;
    // Copies the chart as an image; false when there is nothing to copy.
    bool copyToClipboard();
    // The printed chart page: the chart drawn into the page area (points) of `painter`,
    // whose device units are `unitsPerPoint` per point. False when there is no chart.
    bool wantsPrintedPage() const;
    void paintPrintedPage(QPainter& painter, double left, double top, double width, double height,
                          double unitsPerPoint) const;

    static constexpr QSize kChartPictureSize{900, 500};

    // grid::GridObserver
    void gridChanged(const grid::GridChange&) override;

  private:
    void schedule();
    std::vector<std::pair<QString, QString>> dataColumns() const;

    layout::ReportGrid& grid_;
    ErrorHandler& errors_;
    ChartHost& host_;
    QPointer<ChartPane> pane_;
    QTimer timer_;
    bool shown_ = false;
    std::optional<ChartPlacement> placedAt_;
};

}  // namespace vl::charts
