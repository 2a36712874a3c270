/*
 * Starts a blank report for a chosen family, leaving the save question and the close to
 * ReportLifecycle. mnuNewReport_Click leads to NewReport, which shows the chooser; the family
 * comes back through cmdNewRep_Click, which records it in AppState and has DoOpenBlankReport run
 * NewReportSub. currentOperation must be set before that, since NewReportSub uses it to choose
 * between a full close and clearing the grid.
 */
#include "reports/new_report.h"

namespace vl::reports {

NewReportCommand::NewReportCommand(AppState& app, ErrorHandler& handler, ReportLifecycle& lifecycle,
                                   NewReportSteps& steps)
    : app_(app), handler_(handler), lifecycle_(lifecycle), steps_(steps) {}

void NewReportCommand::status(const std::optional<QString>& prompt,
                              const std::optional<QString>& variable,
                              const std::optional<QString>& family) {
    steps_.status(prompt, variable, family);
}

void NewReportCommand::mnuNewReport_Click() {
    handler_.RecordAction(QStringLiteral("NewReport_Click"));
    lifecycle_.clearDrillAcrossCounts();
    if (app_.reportExpanded) {
        // Done before the save question, so Cancel leaves the report collapsed and the counts
        // cleared.
        steps_.expandReport();
        app_.reportExpanded = false;
    }
    NewReport();
}

void NewReportCommand::NewReport() {
    if (lifecycle_.SaveChangedReport() == Answer::Cancel) return;
    steps_.clearDrillDownConstraint();
    app_.currentOperation = kOpenNewReport;
    status(kOpenNewReport, std::nullopt);
    lifecycle_.env().host.showChooser(QStringLiteral("New"), QString());
    status(QString(), std::nullopt);
}

bool NewReportCommand::cmdNewRep_Click(const QString& family) {
    app_.currentOperation = kOpenNewReport;
    app_.reportName.clear();
    app_.reportStorageKind = QStringLiteral("Q");
    app_.familyName = family;
    status(std::nullopt, std::nullopt, family);
    DoOpenBlankReport();
    status(QString(), QString(), app_.familyName);
    // The chooser closes even when the open was abandoned, as long as DoOpenBlankReport returned
    // normally.
    return true;
}

void NewReportCommand::DoOpenBlankReport() {
    app_.flags.reportOpening = true;
    app_.reportChanged = false;
    steps_.clearDrillDownConstraint();
    lifecycle_.env().busy.setBusy(true);
    {
        // The enclosing braces end the Procedure before the opening flag and the busy state are
        // reset.
        Procedure p(handler_, Operation::OpenBlankReport);
        p.step([&] { NewReportSub(); });
        p.step([&] {
            if (DrillSide* drill = lifecycle_.drill()) drill->insertDrillAcrossColumns();
        });
        // An abandoned open leaves no half report behind.
        if (p.leaving()) lifecycle_.CloseReport();
    }
    app_.flags.reportOpening = false;
    lifecycle_.env().busy.setBusy(false);
}

void NewReportCommand::NewReportSub() {
    if (app_.currentOperation != QLatin1String("Drill Across")) {
        lifecycle_.CloseReport();
        // The close that starts a new report is not the user's: the new report's own
        // errors are shown rather than swallowed as the first error after a close.
        app_.flags.suppressNextError = false;
    } else {
        lifecycle_.state().title.clear();
        lifecycle_.state().descriptor.clear();
        steps_.clearandhide();
        steps_.positionSpreadToZero();
        if (window_) window_->showReport();
    }
    steps_.globalRestart();
    if (window_) {
        window_->showReport();
        window_->resetDimensionListColours();
    }
    // Recorded in AppState even with no window attached, and set last so that nothing earlier in
    // this method, such as the close, can override it.
    app_.commandState = cmdstate::kSomeColumns;
    if (window_) window_->setCommandState(cmdstate::kSomeColumns);
}

}  // namespace vl::reports
