#include "reports/run_window.h"

namespace vl::reports {

QString abortRunQuestion() { return QStringLiteral("Do you want to abort running report?"); }

void RunInWindow::askToCancel(std::function<void()> then) {
    if (ui_.msgBox(abortRunQuestion(), Buttons::YesNo, Icon::Exclamation) != Answer::Yes) return;
    run_.requestCancel();
    window_.whenIdle(std::move(then));
}

bool RunInWindow::cancel() {
    if (!run_.running()) return false;
    run_.requestCancel();
    return true;
}

bool RunInWindow::holdCommand(const QString& name) {
    static const QStringList asking = {QStringLiteral("mnuClose"), QStringLiteral("mnuNewReport"),
                                       QStringLiteral("mnuopen")};
    if (!run_.running() || !asking.contains(name)) return false;
    window::MainWindow* mw = &window_;
    askToCancel([mw, name] { mw->actions().trigger(name); });
    return true;
}

// Exit and the close button come through the save question of the window's close; the
// window stays until the run has ended.
bool RunInWindow::holdClose() {
    if (!run_.running()) return false;
    window::MainWindow* mw = &window_;
    askToCancel([mw] { mw->close(); });
    return true;
}

}  // namespace vl::reports
