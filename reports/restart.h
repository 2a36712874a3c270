#pragma once
// clearandhide and globalRestart: the reset of the main window to "no family", and the
// step that turns a chosen family and report into a ready working state.
//
// Both work through RestartHooks, filled by the subsystems that own the parts they touch
// (family display, family model, report grid and setup area, report reader). An unset
// hook is a part that is not there yet and is skipped.
//
// clearandhide ignores every error and completes. globalRestart runs under the error
// protocol (procedure "globalRestart", module "Orlin1"); a report whose family differs
// from the chosen one shows a message and raises "Abort Open or New Report" (thrown as
// VlError to the caller that owns the open).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "app/app_state.h"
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

struct RestartHooks {
    // clearandhide, in its order.
    std::function<void()> hideReport;          // MakeRptSpreadVisible(False)
    std::function<void()> hideFamilyDisplay;   // MakeFamilyPanelVisible(False)
    std::function<void()> removeFamilyPanels;  // panels 1..D-1 removed, panel 0's controls hidden
    std::function<void()> clearFamilyLists;    // fact list, column-name list, dimension list 0
    std::function<void()> resetCounts;         // dimensions, report columns, attribute columns = 0
    std::function<void()>
        clearFamilyModel;  // field arrays, name casing, dimension and default group names
    std::function<void()> clearSetupArea;  // ClearSetupArea
    std::function<void()> clearTitles;  // title, descriptor, time dimension, title and group panels
    std::function<void()> resetDisplayState;  // no expanded panel

    // globalRestart.
    std::function<void()> positionSpreadToZero;
    std::function<ReportHeader(const QString& reportName)> getReportToSpread;
    // Takes title, descriptor and counts from the header and shows the title in black.
    std::function<void(const ReportHeader&)> applyHeader;
    std::function<void()> readfamily;
    std::function<std::vector<DimensionInfo>()> dimensions;
    std::function<QString(const QString& groupTable)> defaultGroupName;  // GetdfltGroupName
    std::function<QString(int dimension)> reportBaseGroup;               // baseGroup(j)
    std::function<QString(int dimension)> drillValue;                    // chosen drill value
    // Writes `reportLevel` into grid column 2, row 51 + j, and `columnText` into row 51 + j
    // of every data column and its shadow columns; with `onlyWhereBaseGroup` only into the
    // data columns whose own base group for j equals it.
    std::function<void(int dimension, const QString& reportLevel, const QString& columnText,
                       const std::optional<QString>& onlyWhereBaseGroup)>
        writeBaseGroupCells;
    // Column fix-up: empty "Reset By:" and "Break By:" cells become -1, BuildColLabels(True),
    // SetColWidth for every report column.
    std::function<void()> fixUpColumns;
    std::function<bool()> singleDimensionDisplay;
    std::function<void(const QStringList& legends)> setLegendLabels;
    std::function<void()> fillInGroupPanel;
};

// The base group cell text of a dimension: name + "!!!" + group + "***" + join + "\\\".
QString baseGroupCellText(const QString& dimension, const QString& group, const QString& join);

// The legend labels: {"Dimensions"} in single-dimension display, otherwise one per
// dimension: name + ": " + the report's base group of that dimension.
QStringList legendLabels(bool singleDimension, const std::vector<DimensionInfo>& dims,
                         const QStringList& baseGroups);

class RestartProcedures {
  public:
    // globalRestart shows `busy` while it runs.
    RestartProcedures(AppState& app, ErrorHandler& errors, Interaction& ui, BusyPointer& busy,
                      RestartHooks& hooks)
        : app_(app), errors_(errors), ui_(ui), busy_(busy), hooks_(hooks) {}

    void clearandhide();
    void globalRestart();

  private:
    void columnFixUp();
    void setLegends();

    AppState& app_;
    ErrorHandler& errors_;
    Interaction& ui_;
    BusyPointer& busy_;
    RestartHooks& hooks_;
};

}  // namespace vl::reports
