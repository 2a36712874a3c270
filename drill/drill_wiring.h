#pragma once
// The drill commands wired to the report workbench (reports/workbench.h): the lifecycle's
// save question, chooser, open and drill-across counts, the workbench's run, grid and
// family model, New Report's blank report, and globalRestart's drill values. The caller
// gives what the workbench does not own: the window the commands run in (DrillWindow).
//
// The objects hold references to the workbench and its environment, which must outlive
// them.
#include <memory>

#include "drill/drill_across.h"
#include "drill/drill_analysis.h"
#include "reports/restart.h"
#include "reports/workbench.h"

namespace vl::drill {

// What the drill commands need from the window they run in. Required: the window
// implements it (a test a recording one); the commands call it through their hooks, so
// it must outlive the parts makeDrillParts builds.
class DrillWindow {
  public:
    virtual ~DrillWindow() = default;
    // Applies a command state to the menus even during a drill: called after the target
    // opened, while the current operation is still "Drill Down".
    virtual void applyCommandState(const QString& state) = 0;
    // The status bar's prompt and variable panels, and its family panel.
    virtual void status(const QString& prompt, const QString& variable) = 0;
    virtual void showFamily(const QString& family) = 0;
    // The window repainted.
    virtual void refresh() = 0;
    // A new Choose window over `list`, owned by the caller (the windowless ChooseForm where
    // no window shows one).
    virtual std::unique_ptr<ChooseForm> makeChooseForm(ChooseList& list) = 0;
    // ExpandReport when the report is shown enlarged.
    virtual void expandReport() = 0;
    // Clears the expanded-dimension-panel state of the family display.
    virtual void clearExpandedDimension() = 0;
    // The dimension legends: whether they are shown, and a slot's legend text.
    virtual bool legendShown() const = 0;
    virtual void setLegend(int slot, const QString& text) = 0;
    // FillInGroupPanel and BuildColLabels of the report's headings.
    virtual void fillInGroupPanel() = 0;
    virtual void buildColLabels() = 0;
};

struct DrillWiring {
    AppState& app;
    ErrorHandler& errors;
    Interaction& ui;
    const Settings& settings;
    reports::RestartHooks& restartHooks;
    DrillWindow& window;
};

struct DrillParts {
    std::unique_ptr<DrillAnalysis> analysis;
    std::unique_ptr<DrillAcross> across;
};

// Builds both commands on the workbench and fills RestartHooks::drillValue, the
// workbench's drill-across chooser button, New Report's drill-across column insertion and
// the lifecycle's end of a pending drill across (New Report, Open Report, Close).
DrillParts makeDrillParts(reports::ReportWorkbench& bench, const DrillWiring& w);

}  // namespace vl::drill
