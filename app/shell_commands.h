#pragma once
// The main window's "Show Timing" and "Show SQL" commands: record the action, then show
// the window modally through the interaction seam. Nothing throws.
#include "app/error_handler.h"
#include "ui/interaction.h"

namespace vl {

// Records "Show Timing" and shows the "ShowTime" form ("Execution Timing").
inline void mnuTiming_Click(ErrorHandler& handler, NamedForm& showTime) {
    handler.RecordAction(QStringLiteral("Show Timing"));
    handler.ui().showForm(showTime);
}

// Records "Show SQL" and shows the "SQLform" form ("Most Recent SQL").
inline void mnuSQL_Click(ErrorHandler& handler, NamedForm& sqlForm) {
    handler.RecordAction(QStringLiteral("Show SQL"));
    handler.ui().showForm(sqlForm);
}

}  // namespace vl
