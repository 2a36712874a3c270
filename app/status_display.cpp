/*
 * Decides on each call whether the status bar needs repainting, paints it, and then checks whether
 * the running report should stop. A changed text, a family or a force raises repaintRequest_,
 * which stays raised until a repaint happens, so a delayed text is not lost. An abort leaves as an
 * exception, so code that updates the bar during a run must expect one.
 */
#include "app/status_display.h"

#include <QElapsedTimer>

#include "app/errors.h"

namespace vl {

qint64 StatusDisplay::now() const {
    if (clock_) return clock_();
    // Started by the first call and shared by all displays; only differences between its readings
    // matter.
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

void StatusDisplay::DisplayStatusBar(StatusBar& bar, const std::optional<QString>& prompt,
                                     const std::optional<QString>& variable,
                                     const std::optional<QString>& family, bool force) {
    if (family || force) repaintRequest_ = 10;
    const QString p = prompt.value_or(prompt_);
    const QString v = variable.value_or(variable_);
    if (p != prompt_) {
        prompt_ = p;
        repaintRequest_ = 10;
    }
    if (v != variable_) {
        variable_ = v;
        repaintRequest_ = 10;
    }
    // During a run a text that comes too soon after the last repaint waits for the next
    // call; a family or force does not wait.
    bool throttled = false;
    if (repaintRequest_ != 0 && app_.flags.reportRunning && !family && !force) {
        const qint64 t = now();
        // With a repaint at 1000 ms, a text at 1040 ms waits (40 < 100) and a call at 1105 ms
        // paints it, even if that call brings no new text. A clock that has gone backwards
        // repaints instead of waiting.
        if (lastRepaint_ >= 0 && t - lastRepaint_ < kThrottleMs && t >= lastRepaint_)
            throttled = true;
        else
            lastRepaint_ = t;
    } else if (!app_.flags.reportRunning) {
        lastRepaint_ = -1;
    }
    if (repaintRequest_ != 0 && !throttled) {
        bar.setPanelText(panel::kPrompt, prompt_);
        bar.setPanelText(panel::kVariable, variable_);
        if (family) bar.setPanelText(panel::kFamily, *family);
        bar.keepDateTimePanels();
        bar.refresh();
        host_.processEvents();
        repaintRequest_ = 0;
    }
    // Runs even when nothing was painted, so throttling does not delay an abort. It follows
    // processEvents, so a stop requested by an event just handled takes effect in this call.
    pollAbort();
}

bool StatusDisplay::askAbort() {
    if (!app_.flags.reportRunning || !keys_.isDown(Key::F10)) return false;
    const Answer a = ui_.msgBox(QStringLiteral("Do you want to abort running report?"),
                                Buttons::YesNo, Icon::Exclamation, {});
    if (a == Answer::Yes) return true;
    if (window_) window_->refreshWindow();
    return false;
}

void StatusDisplay::pollAbort() {
    if (!app_.flags.reportRunning) return;
    const bool stop = run_ && run_->stopRequested();
    // A requested stop skips the question; otherwise only F10 and Yes go on.
    if (!stop && !askAbort()) return;
    if (run_) run_->deleteResultRows();
    app_.commandState = cmdstate::kSomeColumns;
    if (window_) window_->applyCommandState(cmdstate::kSomeColumns);
    throw VlError(appError(kAbortReport), QStringLiteral("Abort Report"),
                  QStringLiteral("DisplayStatusBar"));
}

void StatusDisplay::rememberPanels(const StatusBar& bar) {
    prompt_ = bar.panelText(panel::kPrompt);
    variable_ = bar.panelText(panel::kVariable);
}

}  // namespace vl
