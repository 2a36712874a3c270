#include "drill/drill_wiring.h"

namespace vl::drill {

namespace {

// The report side of the drill commands over the workbench: the lifecycle's save question,
// chooser and opening, the workbench's run, chooser, counts and New Report's blank report.
class WorkbenchDrillReport final : public DrillReport {
  public:
    WorkbenchDrillReport(reports::ReportWorkbench& bench, AppState& app)
        : bench_(bench), app_(app) {}

    Answer saveChangedReport() override { return bench_.lifecycle().SaveChangedReport(); }
    std::optional<QString> chooseReport(const QString& caption) override {
        // The chooser's open button writes the target into drillDownReportName.
        const QString before = app_.drillDownReportName;
        app_.drillDownReportName.clear();
        bench_.lifecycle().OpenReport(caption);
        if (app_.drillDownReportName.isEmpty()) {
            app_.drillDownReportName = before;
            return std::nullopt;
        }
        return app_.drillDownReportName;
    }
    bool openDrillTarget() override { return bench_.lifecycle().DoOpenExistingReport(); }
    void runReport() override { bench_.runReport(); }
    void showChooser(const QString& mode) override { bench_.showChooser(mode, QString()); }
    void openBlankReport() override { bench_.newReport().DoOpenBlankReport(); }
    void setCounts(int columns, int attributes) override { bench_.setCounts(columns, attributes); }
    void setOriginCounts(int columns, int attributes) override {
        bench_.state().drillAcrossColumns = columns;
        bench_.state().drillAcrossAttributes = attributes;
    }
    void cancelDrillAcross() override { across->cancel(); }

    // The drill across built beside the analysis, set before either runs.
    DrillAcross* across = nullptr;

  private:
    reports::ReportWorkbench& bench_;
    AppState& app_;
};

// The workbench's side of the drill commands, attached to it while it exists.
class WorkbenchDrillSide final : public reports::DrillSide {
  public:
    WorkbenchDrillSide(reports::ReportWorkbench& bench, DrillAnalysis& analysis,
                       DrillAcross& across)
        : bench_(bench), analysis_(analysis), across_(across) {
        bench_.attachDrill(*this);
    }
    ~WorkbenchDrillSide() override { bench_.detachDrill(); }
    QString drillValue(int dimension) override { return analysis_.drillValue(dimension); }
    bool drillAcrossFromChooser(const QString& tag) override { return across_.cmdDARep_Click(tag); }
    void insertDrillAcrossColumns() override { across_.InsertDrillAcrossCols(); }
    void cancelDrillAcross() override { across_.cancel(); }

  private:
    reports::ReportWorkbench& bench_;
    DrillAnalysis& analysis_;
    DrillAcross& across_;
};

}  // namespace

DrillParts makeDrillParts(reports::ReportWorkbench& bench, const DrillWiring& w) {
    DrillParts parts;
    AppState& app = w.app;
    auto report = std::make_unique<WorkbenchDrillReport>(bench, app);
    WorkbenchDrillReport& side = *report;
    parts.report = std::move(report);
    parts.analysis = std::make_unique<DrillAnalysis>(
        DrillEnv{app, w.errors, w.ui, bench.grid(), w.settings, bench.busy()}, side, w.window);
    parts.across = std::make_unique<DrillAcross>(
        DrillAcrossEnv{app, w.errors, w.ui, bench.grid(), bench.family()}, side, w.window);

    DrillAnalysis* analysis = parts.analysis.get();
    DrillAcross* across = parts.across.get();
    side.across = across;
    parts.side = std::make_unique<WorkbenchDrillSide>(bench, *analysis, *across);
    return parts;
}

}  // namespace vl::drill
