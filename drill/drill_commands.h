#pragma once
// The drill commands on the main window's actions: "mnuDefineDrillDown",
// "mnuDrillDown" (F4), "mnuRemoveDDConstraints" and "mnuDrillAcross" (F5). The objects
// must outlive the registry's use of them. Returns the names that could not be attached
// (empty when all were).
#include <QStringList>

#include "app/window/action_registry.h"
#include "drill/drill_across.h"
#include "drill/drill_analysis.h"

namespace vl::drill {

QStringList attachDrillCommands(window::ActionRegistry& actions, DrillAnalysis& analysis,
                                DrillAcross& across);

}  // namespace vl::drill
