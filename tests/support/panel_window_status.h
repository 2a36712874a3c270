#pragma once
// The status-bar writer of a main window without a session: it writes the panels itself
// and remembers nothing. Tests of one window alone give it to the window and count what
// the window asked of it.
#include "app/window/main_window.h"

namespace vltest {

struct PanelWindowStatus final : vl::window::WindowStatus {
    int remembered = 0;  // Form_Activate
    int cleared = 0;     // Form_Resize
    void rememberPanels(const vl::StatusBar&) override { ++remembered; }
    void clearPanels(vl::StatusBar& panels) override {
        ++cleared;
        panels.setPanelText(vl::panel::kPrompt, QString());
        panels.setPanelText(vl::panel::kVariable, QString());
        panels.keepDateTimePanels();
        panels.refresh();
    }
};

}  // namespace vltest
