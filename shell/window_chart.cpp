/*
 * Connects a chart to the report window through a host object that passes the chart's pane, check
 * mark and change flag on to the window. The session's attachments hold the host and the host
 * holds the chart. The report window's chart pointer and the command and print callbacks are plain
 * pointers to that chart, so they are good only while the attachment exists.
 */
#include "shell/window_chart.h"

#include <QAction>

#include <memory>

#include "charts/report_chart.h"
#include "print/print_surface.h"
#include "shell/report_window.h"
#include "shell/startup.h"

namespace vl::reports {

namespace {

// The chart in the window: the pane in the report area, the check mark of the Chart
// commands, the session's run state and report flag. Owns the chart, which it outlives.
class WindowChart final : public charts::ChartHost {
  public:
    explicit WindowChart(ReportWindow& w)
        : w_(w),
          chart(std::make_unique<charts::ReportChart>(w.bench.grid(), w.session.errors, *this,
                                                      w.area.data())) {}
    QString timeDimensionTable() const override { return w_.bench.family().timeDimensionTableName; }
    // Once the report area is null the pane is left unplaced.
    void placePane(QWidget* pane, bool below) override {
        if (w_.area) w_.area->setSidePane(pane, below);
    }
    void chartShown(bool shown) override {
        for (const char* name : {"mnuChart", "Chart"})
            if (QAction* a = w_.session.window->actions().action(QLatin1String(name))) {
                // Must come before setChecked, as an action shows a check only when it is
                // checkable.
                a->setCheckable(true);
                a->setChecked(shown);
            }
    }
    bool running() const override { return w_.session.app.commandState == cmdstate::kRunning; }
    void reportChanged() override { w_.session.app.reportChanged = true; }

  private:
    ReportWindow& w_;

  public:
    // Declared after w_, so a call the chart makes to its host while being built finds w_ set.
    const std::unique_ptr<charts::ReportChart> chart;
};

}  // namespace

charts::ReportChart& attachChart(ReportWindow& work) {
    window::Session& s = work.session;
    window::MainWindow* mw = s.window.get();
    auto host = std::make_shared<WindowChart>(work);
    s.attachments.push_back(host);
    charts::ReportChart* c = host->chart.get();
    work.chart = c;

    window::ActionRegistry& a = mw->actions();
    a.attach(QStringLiteral("mnuChart"), [c] { c->mnuChart_Click(); });
    a.attach(QStringLiteral("Chart"), [c] { c->mnuChart_Click(); });

    work.afterPrintedTable.wanted = [c] { return c->wantsPrintedPage(); };
    work.afterPrintedTable.draw = [c](print::PrintSurface& surface, double left, double top,
                                      double width, double height) {
        // Stays 1 unless picturePainter writes another scale. A surface that gives no painter gets
        // no chart.
        double unitsPerPoint = 1;
        if (QPainter* p = surface.picturePainter(&unitsPerPoint))
            c->paintPrintedPage(*p, left, top, width, height, unitsPerPoint);
    };
    return *c;
}

}  // namespace vl::reports
