#pragma once
// What the drill commands (DrillAnalysis, DrillAcross) need from the program around them:
// the window they run in (DrillWindow) and the report side, the open report's lifecycle
// and the workbench (DrillReport). Both are required: the composition implements them
// (drill/drill_wiring.h over the workbench, shell/ for the window; a test a recording
// class) and passes them by reference to the commands, which do not own them; each must
// outlive the commands it is given to.
#include <QString>

#include <memory>
#include <optional>

#include "ui/interaction.h"

namespace vl::drill {

class ChooseForm;
class ChooseList;

// The window the drill commands run in.
class DrillWindow {
  public:
    virtual ~DrillWindow() = default;
    // Applies a command state to the menus even during a drill: called after the target
    // opened, while the current operation is still "Drill Down".
    virtual void applyCommandState(const QString& state) = 0;
    // The status bar's prompt and variable panels, and its family panel.
    virtual void status(const QString& prompt, const QString& variable) = 0;
    virtual void showFamily(const QString& family) = 0;
    // The window repainted.
    virtual void refresh() = 0;
    // A new Choose window over `list`, owned by the caller (the windowless ChooseForm where
    // no window shows one).
    virtual std::unique_ptr<ChooseForm> makeChooseForm(ChooseList& list) = 0;
    // ExpandReport when the report is shown enlarged (the caller clears the flag).
    virtual void expandReport() = 0;
    // Clears the expanded-dimension-panel state of the family display.
    virtual void clearExpandedDimension() = 0;
    // The dimension legends: whether they are shown, and a slot's legend text.
    virtual bool legendShown() const = 0;
    virtual void setLegend(int slot, const QString& text) = 0;
    // FillInGroupPanel and BuildColLabels of the report's headings.
    virtual void fillInGroupPanel() = 0;
    virtual void buildColLabels() = 0;
};

// The report side of the drill commands: the steps the report lifecycle, the chooser and
// the workbench own.
class DrillReport {
  public:
    virtual ~DrillReport() = default;
    // SaveChangedReport: Yes, No or Cancel.
    virtual Answer saveChangedReport() = 0;
    // The report chooser in mode "Open" with a caption, under the current operation
    // "Define Drill Down" (it lists only the current family's reports). The chosen
    // report's name, or nothing when the user cancelled.
    virtual std::optional<QString> chooseReport(const QString& caption) = 0;
    // Opens AppState::drillDownReportName under the current operation "Drill Down"
    // (OpenReportSub: CloseReport, globalRestart, ...). True when the target is open.
    virtual bool openDrillTarget() = 0;
    // DoCreateReport.
    virtual void runReport() = 0;
    // The report chooser shown modally in a mode ("Drill Across").
    virtual void showChooser(const QString& mode) = 0;
    // DoOpenBlankReport for the current family (it calls InsertDrillAcrossCols).
    virtual void openBlankReport() = 0;
    // The report's counts changed (N, A): every copy of them besides the report grid's
    // (which the caller sets) is kept equal.
    virtual void setCounts(int columns, int attributes) = 0;
    // The origin counts the new report keeps until it is closed (the lifecycle's
    // drill-across counts, written into column 3 of rows 8 and 10 when it is saved).
    virtual void setOriginCounts(int columns, int attributes) = 0;
    // A drill analysis ends a pending drill across (DrillAcross::cancel).
    virtual void cancelDrillAcross() = 0;
};

}  // namespace vl::drill
