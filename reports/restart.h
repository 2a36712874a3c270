#pragma once
// clearandhide and globalRestart: the reset of the main window to "no family", and the
// step that turns a chosen family and report into a ready working state.
//
// Both work through the report (RestartReport, required), the window's RestartWindow
// (report area, family display, title and group panels) and the drill's DrillSide (drill
// values): a missing window or drill is a part that this session does not have and is
// skipped.
//
// clearandhide ignores every error and completes. globalRestart runs under the error
// protocol (procedure "globalRestart", module "Orlin1"); a report whose family differs
// from the chosen one shows a message and raises "Abort Open or New Report" (thrown as
// VlError to the caller that owns the open).
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/app_state.h"
#include "layout/setup_area.h"
#include "reports/drill_side.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
}

namespace vl::reports {

// The header of a report definition as the report reader returns it.
struct ReportHeader {
    QString family;
    QString title;
    QString descriptor;
    int columnCount = 0;
    int attributeCount = 0;
};

// What globalRestart needs to know of each dimension of the family just read.
struct DimensionInfo {
    QString name;
    QString groupTable;
    QString joinText;
};

// The report's side of clearandhide and globalRestart: the family model, the report grid
// and its setup area, the report reader. The report workbench implements it and owns the
// procedures that use it, so there is no restart without a report. Every call may throw;
// clearandhide ignores what its steps throw, globalRestart's error protocol handles it.
class RestartReport {
  public:
    virtual ~RestartReport() = default;

    // clearandhide, in its order among the window's steps.
    virtual void resetCounts() = 0;       // dimensions, report columns, attribute columns = 0
    virtual void clearFamilyModel() = 0;  // field arrays, name casing, dimension and group names
    virtual void clearSetupArea() = 0;    // ClearSetupArea, with a blank report's print settings

    // globalRestart.
    virtual void positionSpreadToZero() = 0;
    virtual ReportHeader getReportToSpread(const QString& reportName) = 0;
    // Takes title, descriptor and counts from the header and shows the title in black.
    virtual void applyHeader(const ReportHeader& header) = 0;
    // Reads the family named in the application state; throws "Abort Open or New Report"
    // when it leaves no report to work on.
    virtual void readfamily() = 0;
    virtual std::vector<DimensionInfo> dimensions() = 0;
    virtual QString defaultGroupName(const QString& groupTable) = 0;  // GetdfltGroupName
    virtual QString reportBaseGroup(int dimension) = 0;               // baseGroup(j)
    // Writes `reportLevel` into grid column 2, row 51 + j, and `columnText` into row 51 + j
    // of every data column and its shadow columns; with `onlyWhereBaseGroup` only into the
    // data columns whose own base group for j equals it.
    virtual void writeBaseGroupCells(int dimension, const QString& reportLevel,
                                     const QString& columnText,
                                     const std::optional<QString>& onlyWhereBaseGroup) = 0;
    // Column fix-up: empty "Reset By:" and "Break By:" cells become -1, BuildColLabels(True),
    // SetColWidth for every report column.
    virtual void fixUpColumns() = 0;
    virtual bool singleDimensionDisplay() = 0;
};

// The printing settings a blank report's setup area takes: the session's print defaults,
// which sit above the reports and follow the settings' font and paper. The session owns
// it; the workbench asks it at every clearandhide.
class BlankReportSpecs {
  public:
    virtual ~BlankReportSpecs() = default;
    virtual layout::PrintingSpecs blankPrintingSpecs() const = 0;
};

// The window's side of clearandhide and globalRestart: what only a main window shows (the
// report area, the star diagram and its legends, the title and group panels). Optional:
// the window session attaches its implementation once (shell/), which detaches itself
// before it goes; the command line has none and its steps are skipped. clearandhide ignores
// what these steps throw; globalRestart's error protocol handles it.
class RestartWindow {
  public:
    virtual ~RestartWindow() = default;

    // clearandhide, in its order.
    virtual void hideReport() = 0;          // MakeRptSpreadVisible(False)
    virtual void hideFamilyDisplay() = 0;   // MakeFamilyPanelVisible(False)
    virtual void removeFamilyPanels() = 0;  // panels 1..D-1 removed, panel 0's controls hidden
    virtual void clearFamilyLists() = 0;    // fact list, column-name list, dimension list 0
    // Title, descriptor, time dimension, title and group panels.
    virtual void clearTitles() = 0;
    virtual void resetDisplayState() = 0;  // no expanded panel

    // globalRestart.
    // After the report took an opened report's header: the title panel shows its title.
    virtual void showHeader(const ReportHeader& header) = 0;
    virtual void setLegendLabels(const QStringList& legends) = 0;
    virtual void fillInGroupPanel() = 0;
};

// The base group cell text of a dimension: name + "!!!" + group + "***" + join + "\\\".
QString baseGroupCellText(const QString& dimension, const QString& group, const QString& join);

// The legend labels: {"Dimensions"} in single-dimension display, otherwise one per
// dimension: name + ": " + the report's base group of that dimension.
QStringList legendLabels(bool singleDimension, const std::vector<DimensionInfo>& dims,
                         const QStringList& baseGroups);

// clearandhide in a session that has no report workbench: only the window's steps (none
// when `window` is null).
void clearWindowOnly(AppState& app, RestartWindow* window);

class RestartProcedures {
  public:
    // globalRestart shows `busy` while it runs.
    RestartProcedures(AppState& app, ErrorHandler& errors, Interaction& ui, BusyPointer& busy,
                      RestartReport& report)
        : app_(app), errors_(errors), ui_(ui), busy_(busy), report_(report) {}

    void clearandhide();
    void globalRestart();

    // The window's side, set once when the window is attached (null: none).
    void attachWindow(RestartWindow& window) { window_ = &window; }
    void detachWindow() { window_ = nullptr; }
    RestartWindow* window() const { return window_; }
    // The drill's side, set once when the drill commands are built (null: none).
    void attachDrill(DrillSide& drill) { drill_ = &drill; }
    void detachDrill() { drill_ = nullptr; }
    DrillSide* drill() const { return drill_; }

  private:
    void columnFixUp();
    void setLegends();

    AppState& app_;
    ErrorHandler& errors_;
    Interaction& ui_;
    BusyPointer& busy_;
    RestartReport& report_;
    RestartWindow* window_ = nullptr;
    DrillSide* drill_ = nullptr;
};

}  // namespace vl::reports
