#include "drill/drill_wiring.h"

namespace vl::drill {

DrillParts makeDrillParts(reports::ReportWorkbench& bench, const DrillWiring& w) {
    DrillParts parts;
    AppState& app = w.app;
    reports::ReportLifecycle& life = bench.lifecycle();

    DrillHooks h;
    h.saveChangedReport = [&life] { return life.SaveChangedReport(); };
    h.chooseReport = [&app, &life](const QString& caption) -> std::optional<QString> {
        // The chooser's open button writes the target into drillDownReportName.
        const QString before = app.drillDownReportName;
        app.drillDownReportName.clear();
        life.OpenReport(caption);
        if (app.drillDownReportName.isEmpty()) {
            app.drillDownReportName = before;
            return std::nullopt;
        }
        return app.drillDownReportName;
    };
    h.openDrillTarget = [&life] { return life.DoOpenExistingReport(); };
    DrillWindow* window = &w.window;
    h.applyCommandState = [window](const QString& state) { window->applyCommandState(state); };
    h.runReport = [&bench] { bench.runReport(); };
    h.status = [window](const QString& prompt, const QString& variable) {
        window->status(prompt, variable);
    };
    h.refresh = [window] { window->refresh(); };
    h.makeChooseForm = [window](ChooseList& list) { return window->makeChooseForm(list); };
    parts.analysis = std::make_unique<DrillAnalysis>(
        DrillEnv{app, w.errors, w.ui, bench.grid(), w.settings, bench.busy()}, h);

    DrillAcrossHooks ah;
    ah.showChooser = [&bench](const QString& mode) { bench.showChooser(mode, QString()); };
    ah.openBlankReport = [&bench] { bench.newReport().DoOpenBlankReport(); };
    ah.status = [window](const QString& prompt) { window->status(prompt, QString()); };
    ah.expandReport = [window] { window->expandReport(); };
    ah.showFamily = [window](const QString& family) { window->showFamily(family); };
    ah.legendShown = [window] { return window->legendShown(); };
    ah.setLegend = [window](int slot, const QString& text) { window->setLegend(slot, text); };
    ah.clearExpandedDimension = [window] { window->clearExpandedDimension(); };
    ah.fillInGroupPanel = [window] { window->fillInGroupPanel(); };
    ah.buildColLabels = [window] { window->buildColLabels(); };
    ah.setCounts = [&bench](int n, int a) { bench.setCounts(n, a); };
    ah.setOriginCounts = [&bench](int n, int a) {
        bench.state().drillAcrossColumns = n;
        bench.state().drillAcrossAttributes = a;
    };
    parts.across = std::make_unique<DrillAcross>(
        DrillAcrossEnv{app, w.errors, w.ui, bench.grid(), bench.family()}, ah);

    DrillAnalysis* analysis = parts.analysis.get();
    DrillAcross* across = parts.across.get();
    analysis->hooks().cancelDrillAcross = [across] { across->cancel(); };
    w.restartHooks.drillValue = [analysis](int j) { return analysis->drillValue(j); };
    bench.drillAcrossFromChooser = [across](const QString& tag) {
        return across->cmdDARep_Click(tag);
    };
    bench.newReport().hooks().drillAcrossColumns = [across] { across->InsertDrillAcrossCols(); };
    life.hooks().cancelDrillAcross = [across] { across->cancel(); };
    return parts;
}

}  // namespace vl::drill
