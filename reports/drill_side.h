#pragma once
// The drill subsystem's side of the report procedures (drill analysis and drill across:
// drill/drill_wiring.h). Optional: the drill wiring attaches its implementation once
// through ReportWorkbench::attachDrill and detaches itself (ReportWorkbench::detachDrill)
// before it goes; a session without drill commands (the command line) has none, and the
// procedures skip these steps.
#include <QString>

namespace vl::reports {

class DrillSide {
  public:
    virtual ~DrillSide() = default;
    // globalRestart of a drill down: the value chosen for dimension j at the last drill.
    virtual QString drillValue(int dimension) = 0;
    // The chooser's Drill Across button on a node's tag; true: the chooser closes.
    virtual bool drillAcrossFromChooser(const QString& tag) = 0;
    // New Report's blank report: the drill-across column insertion.
    virtual void insertDrillAcrossColumns() = 0;
    // The lifecycle: ends a drill across that waits for its blank report.
    virtual void cancelDrillAcross() = 0;
};

}  // namespace vl::reports
