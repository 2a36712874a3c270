/*
 * Binds three command names to handlers that hold the run by reference; &= evaluates each attach
 * even after an earlier one failed.
 */
#include "query/run_commands.h"

namespace vl::query {

bool attachRunCommands(window::ActionRegistry& actions, ReportRun& run) {
    bool all = true;
    all &= actions.attach(kRunReportMenu, [&run] { mnuCreateReport_Click(run); });
    all &= actions.attach(kClearAndRunMenu, [&run] { mnuClearAndRun_Click(run); });
    all &=
        actions.attach(kRunReportButton, [&run] { Toolbar1_ButtonClick(run, kRunReportButton); });
    return all;
}

}  // namespace vl::query
