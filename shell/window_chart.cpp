#include "shell/window_chart.h"

#include <QAction>

#include "shell/startup.h"
#include "charts/report_chart.h"
#include "print/print_surface.h"
#include "shell/report_window.h"

namespace vl::reports {

charts::ReportChart& attachChart(ReportWindow& work) {
    window::Session& s = work.session;
    window::MainWindow* mw = s.window.get();
    ReportWorkbench* b = &work.bench;
    ReportWindow* w = &work;
    AppState* app = &s.app;

    charts::ReportChartHooks hooks;
    hooks.timeDimensionTable = [b] { return b->family().timeDimensionTableName; };
    hooks.placePane = [w](QWidget* pane, bool below) {
        if (w->area) w->area->setSidePane(pane, below);
    };
    hooks.chartShown = [mw](bool shown) {
        for (const char* name : {"mnuChart", "Chart"})
            if (QAction* a = mw->actions().action(QLatin1String(name))) {
                a->setCheckable(true);
                a->setChecked(shown);
            }
    };
    hooks.running = [app] { return app->commandState == cmdstate::kRunning; };
    hooks.reportChanged = [app] { app->reportChanged = true; };
    auto chart = std::make_shared<charts::ReportChart>(b->grid(), s.errors, std::move(hooks),
                                                       work.area.data());
    s.attachments.push_back(chart);
    charts::ReportChart* c = chart.get();
    work.chart = c;

    window::ActionRegistry& a = mw->actions();
    a.attach(QStringLiteral("mnuChart"), [c] { c->mnuChart_Click(); });
    a.attach(QStringLiteral("Chart"), [c] { c->mnuChart_Click(); });

    work.afterPrintedTable.wanted = [c] { return c->wantsPrintedPage(); };
    work.afterPrintedTable.draw = [c](print::PrintSurface& surface, double left, double top,
                                      double width, double height) {
        double unitsPerPoint = 1;
        if (QPainter* p = surface.picturePainter(&unitsPerPoint))
            c->paintPrintedPage(*p, left, top, width, height, unitsPerPoint);
    };
    return *c;
}

}  // namespace vl::reports
