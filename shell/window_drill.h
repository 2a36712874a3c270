#pragma once
// Drill analysis and drill across in the main window: both commands built on the
// window's report workbench (drill/drill_wiring.h), their four menu commands, the Choose
// window, the window's status bar, the star diagram's legends and the report area's
// group panel and headings. The menus a drill sets for the report it opened are applied
// past the drill rule of the command state (window::ApplyCommandState).
#include "drill/drill_wiring.h"

namespace vl::reports {

struct ReportWindow;

// Attaches the drill commands to the window of `work` (the parts are owned by its
// session). Returns the parts.
drill::DrillParts& attachDrill(ReportWindow& work);

}  // namespace vl::reports
