/*
 * Ties four named menu actions to click methods of the two drill objects. Each handler holds its
 * object by reference and calls it only when the action fires; a name the registry refuses is
 * noted, and the others are still attached.
 */
#include "drill/drill_commands.h"

namespace vl::drill {

QStringList attachDrillCommands(window::ActionRegistry& actions, DrillAnalysis& analysis,
                                DrillAcross& across) {
    QStringList missing;
    auto attach = [&](const QString& name, window::ActionRegistry::Handler h) {
        if (!actions.attach(name, std::move(h))) missing << name;
    };
    attach(QStringLiteral("mnuDefineDrillDown"),
           [&analysis] { analysis.mnuDefineDrillDown_Click(); });
    attach(QStringLiteral("mnuDrillDown"), [&analysis] { analysis.mnuDrillDown_Click(); });
    attach(QStringLiteral("mnuRemoveDDConstraints"),
           [&analysis] { analysis.mnuRemoveDDConstraints_Click(); });
    attach(QStringLiteral("mnuDrillAcross"), [&across] { across.mnuDrillAcross_Click(); });
    return missing;
}

}  // namespace vl::drill
