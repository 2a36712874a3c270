#pragma once
// New Report (module "Reports"): mnuNewReport_Click, NewReport, the chooser's New Report
// button (cmdNewRep_Click), DoOpenBlankReport and NewReportSub.
//
// The new-report half of the report lifecycle: the save question, the close and the
// chooser are the ReportLifecycle's own (reports/lifecycle.h); the chooser is shown in
// mode "New" through its showChooser hook, and its New Report button comes back to
// cmdNewRep_Click. The steps other subsystems own (globalRestart, the report area, the
// dimension lists, drill across) come in through NewReportHooks; an unset hook is skipped.
//
// Errors. DoOpenBlankReport runs under the error protocol; an open abandoned by it closes
// the report again, so the window is never left with half a report.
#include <QString>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "reports/lifecycle.h"

namespace vl::reports {

inline const QString kOpenNewReport = QStringLiteral("Open New Report");

struct NewReportHooks {
    std::function<void(const QString& state)> setCommandState;
    // The status bar's prompt, variable and family panels (nothing keeps a panel).
    std::function<void(const std::optional<QString>& prompt, const std::optional<QString>& variable,
                       const std::optional<QString>& family)>
        status;
    std::function<void()> expandReport;  // ExpandReport (collapses an expanded report)
    std::function<void()> clearandhide;
    std::function<void()> positionSpreadToZero;
    std::function<void()> globalRestart;
    std::function<void(bool visible)> showReport;     // MakeRptSpreadVisible
    std::function<void()> resetDimensionListColours;  // every dimension list black
    std::function<void()> drillAcrossColumns;         // the drill-across column insertion
    std::function<void()> clearDrillDownConstraint;   // the row constraint of a drill down
};

class NewReportCommand {
public:
    NewReportCommand(AppState& app, ErrorHandler& handler, ReportLifecycle& lifecycle,
                     NewReportHooks hooks = {});
    NewReportHooks& hooks() { return hooks_; }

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
    NewReportHooks hooks_;
};

}  // namespace vl::reports
