#pragma once
// New Report (module "Reports"): mnuNewReport_Click, NewReport, the chooser's New Report
// button (cmdNewRep_Click), DoOpenBlankReport and NewReportSub.
//
// The new-report half of the report lifecycle: the save question, the close and the
// chooser are the ReportLifecycle's own (reports/lifecycle.h); the chooser is shown in
// mode "New" through its LifecycleHost, and its New Report button comes back to
// cmdNewRep_Click. The report's own steps (the reset, globalRestart, the status bar, the
// collapse of an expanded report) are the NewReportSteps the workbench implements; the
// window's (the report area, the dimension lists) are the optional NewReportWindow, and
// the drill-across columns the optional DrillSide (the lifecycle's): a missing one is
// skipped.
//
// Errors. DoOpenBlankReport runs under the error protocol; an open abandoned by it closes
// the report again, so the window is never left with half a report.
#include <QString>

#include <optional>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "reports/lifecycle.h"

namespace vl::reports {

inline const QString kOpenNewReport = QStringLiteral("Open New Report");

// The report's steps that New Report runs. Required: the report workbench implements it
// (over its grid, its restart procedures and the session's status bar); the command keeps
// a reference, so the steps outlive it.
class NewReportSteps {
  public:
    virtual ~NewReportSteps() = default;
    // The status bar's prompt, variable and family panels (nothing keeps a panel).
    virtual void status(const std::optional<QString>& prompt,
                        const std::optional<QString>& variable,
                        const std::optional<QString>& family) = 0;
    virtual void clearandhide() = 0;
    virtual void positionSpreadToZero() = 0;  // the grid's top-left cell
    virtual void globalRestart() = 0;
    virtual void clearDrillDownConstraint() = 0;  // the row constraint of a drill down
    // ExpandReport: an expanded report goes back to the half layout (column building's).
    virtual void expandReport() = 0;
};

// The window's side of New Report: what only a main window has (menus, the report area,
// the dimension lists). Optional: the window session attaches its implementation once
// (shell/), which detaches itself before it goes; the command line has none and New
// Report skips these steps.
class NewReportWindow {
  public:
    virtual ~NewReportWindow() = default;
    // The window's commands follow the command state (New Report records it itself).
    virtual void setCommandState(const QString& state) = 0;
    virtual void showReport() = 0;                 // MakeRptSpreadVisible(True)
    virtual void resetDimensionListColours() = 0;  // every dimension list black
};

class NewReportCommand {
  public:
    NewReportCommand(AppState& app, ErrorHandler& handler, ReportLifecycle& lifecycle,
                     NewReportSteps& steps);
    // The window's side, set once when the window is attached (null: none).
    void attachWindow(NewReportWindow& window) { window_ = &window; }
    void detachWindow() { window_ = nullptr; }
    NewReportWindow* window() const { return window_; }

    // "New Report": drill-across counts 0, an expanded report collapses, then NewReport.
    void mnuNewReport_Click();
    // The save question (Cancel stops), then the chooser in mode "New".
    void NewReport();
    // The chooser's New Report button on a family: starts the blank report. True: the
    // chooser closes.
    bool cmdNewRep_Click(const QString& family);
    void DoOpenBlankReport();
    void NewReportSub();

  private:
    void status(const std::optional<QString>& prompt, const std::optional<QString>& variable,
                const std::optional<QString>& family = std::nullopt);

    AppState& app_;
    ErrorHandler& handler_;
    ReportLifecycle& lifecycle_;
    NewReportSteps& steps_;
    NewReportWindow* window_ = nullptr;
};

}  // namespace vl::reports
