#include "app/status_display.h"

#include "app/errors.h"

namespace vl {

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
    if (repaintRequest_ != 0) {
        bar.setPanelText(panel::kPrompt, prompt_);
        bar.setPanelText(panel::kVariable, variable_);
        if (family) bar.setPanelText(panel::kFamily, *family);
        bar.keepDateTimePanels();
        bar.refresh();
        if (processEvents_) processEvents_();
        repaintRequest_ = 0;
    }
    pollAbort();
}

void StatusDisplay::pollAbort() {
    if (!app_.flags.reportRunning || !keys_.isDown(Key::F10)) return;
    const Answer a = ui_.msgBox(QStringLiteral("Do you want to abort running report?"),
                                Buttons::YesNo, Icon::Exclamation, {});
    if (a != Answer::Yes) {
        if (refreshWindow_) refreshWindow_();
        return;
    }
    if (deleteAllRows_) deleteAllRows_();
    app_.commandState = cmdstate::kSomeColumns;
    if (applyCommandState_) applyCommandState_(cmdstate::kSomeColumns);
    throw VlError(appError(kAbortReport), QStringLiteral("Abort Report"),
                  QStringLiteral("DisplayStatusBar"));
}

void StatusDisplay::rememberPanels(const StatusBar& bar) {
    prompt_ = bar.panelText(panel::kPrompt);
    variable_ = bar.panelText(panel::kVariable);
}

}  // namespace vl
