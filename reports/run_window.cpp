#include "reports/run_window.h"

namespace vl::reports {

QString abortRunQuestion() { return QStringLiteral("Do you want to abort running report?"); }

void attachRunToWindow(window::MainWindow& w, ReportWorkbench& b, Interaction& ui) {
    window::MainWindow* mw = &w;
    query::ReportRun* run = &b.run();
    Interaction* asker = &ui;

    // Yes: the run is asked to stop and `then` runs once every handler under way (the
    // run's among them) has returned.
    auto askToCancel = [mw, run, asker](std::function<void()> then) {
        if (asker->msgBox(abortRunQuestion(), Buttons::YesNo, Icon::Exclamation) != Answer::Yes)
            return;
        run->requestCancel();
        mw->whenIdle(std::move(then));
    };

    w.hooks().cancelActivity = [run, before = w.hooks().cancelActivity] {
        if (run->running()) {
            run->requestCancel();
            return true;
        }
        return before && before();
    };
    w.hooks().holdCommand = [mw, run, askToCancel,
                             before = w.hooks().holdCommand](const QString& name) {
        static const QStringList asking = {
            QStringLiteral("mnuClose"), QStringLiteral("mnuNewReport"), QStringLiteral("mnuopen")};
        if (run->running() && asking.contains(name)) {
            askToCancel([mw, name] { mw->actions().trigger(name); });
            return true;
        }
        return before && before(name);
    };
    // Exit and the close button come through the save question of the window's close.
    w.hooks().saveChangedReport = [mw, run, askToCancel, before = w.hooks().saveChangedReport] {
        if (run->running()) {
            askToCancel([mw] { mw->close(); });
            return Answer::Cancel;  // the window stays until the run has ended
        }
        return before ? before() : Answer::No;
    };
    // The star diagram's drags and double clicks would change the running report.
    query::RunHooks& rh = b.run().env().hooks;
    rh.applyCommandState = [mw, before = rh.applyCommandState](const QString& state) {
        if (before) before(state);
        if (QWidget* family = mw->familyArea()) family->setEnabled(state != cmdstate::kRunning);
    };
}

}  // namespace vl::reports
