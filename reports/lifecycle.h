#pragma once
// The life of a report in the main window (modules "Reports" and "Orlin1"): opening a
// local or central report, saving, saving under another name, deleting local report
// files, the descriptor question, the save question and closing, and the current-report
// state they share.
//
// ReportLifecycle is plain logic over the report grid and the application state; the
// report's counts, the chooser and the steps other subsystems own (globalRestart, column
// distribution, the status bar) are the required LifecycleHost; what only a window has
// (menus, the report area, the dimension lists, the title dialog) is the optional
// LifecycleWindow, and the end of a drill across is the optional DrillSide: a missing
// window or drill is a step that is skipped.
//
// Errors. Each procedure runs under the error protocol with its own name: a failure
// goes to ErrorHandler::HandleError. The open (DoOpenExistingReport) owns "Abort Open or
// New Report": whatever abandons it closes the report, so the window is never left with
// half a report. A failed save leaves the file saved before unchanged and keeps the
// report-changed flag on, so the work is still offered for saving.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "engine/engine.h"
#include "grid/grid_model.h"
#include "reports/drill_side.h"
#include "reports/report_definition.h"
#include "reports/restart.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl::reports {

inline const QString kReportsModule = QStringLiteral("Reports");
inline const QString kVersionText = QStringLiteral("2.056");

// A tag of a chooser node split at "|": "Q|family|title|file" or "D|family|report". A "|"
// inside the title or the report name stays part of that field.
QStringList splitTag(const QString& tag);

// The folder a setting names, or the current directory when it is empty. Never ends
// with a separator (except the root).
QString folderOrCurrent(const QString& folder);
// The Results folder of batch runs below the local report folder.
QString resultsFolder(const Settings& settings);
// The *.qry files of a folder (any case of the extension), in name order. Files only.
QStringList reportFilesIn(const QString& folder);
// True when nothing exists at `path` (checkDir: used before creating a folder).
bool checkDir(const QString& path);

// The descriptor GetNewReportDescriptor builds: the number right-aligned in five
// characters, ": ", and the text.
QString composeDescriptor(const QString& number, const QString& text);
// Characters 4 to 8 of a report file name, leading zeros dropped when they form a number.
QString reportNumberFromName(const QString& fileName);

// One dimension marked as the origin of a drill across: its table and base group.
struct DrillAcrossMark {
    QString table;
    QString baseGroup;
};

// The current-report state beyond what AppState holds (report name, source, family,
// the flags).
struct ReportState {
    CurrentReport current;  // the definition read last
    QString descriptor;
    QString title;
    int columns = 0;
    int attributes = 0;
    int drillAcrossColumns = 0;  // before drill across; 0 when none
    int drillAcrossAttributes = 0;
    std::vector<DrillAcrossMark> drillAcrossMarks = std::vector<DrillAcrossMark>(kMaxDimensions);
};

// The report the lifecycle works on and the steps other subsystems own. Required: the
// report workbench implements it over its grid, its family model, its restart procedures,
// its chooser and the session's status bar and metadata database; the lifecycle keeps a
// reference, so the host outlives it.
class LifecycleHost {
  public:
    virtual ~LifecycleHost() = default;
    // The counts of the report in the grid (N, A, D); setting N and A.
    virtual int columnCount() = 0;
    virtual int attributeCount() = 0;
    virtual int dimensionCount() = 0;
    virtual void setCounts(int columns, int attributes) = 0;
    // Opens the metadata database; null when it cannot, after the error protocol has
    // reported why (MetaHandler::OpenMetaDB).
    virtual std::unique_ptr<engine::Database> openMetaDB() = 0;
    // The restart procedures (reports/restart.h).
    virtual void globalRestart() = 0;
    virtual void clearandhide() = 0;
    // Closes the data database, the run's own sessions on it included.
    virtual void closeDataConnection() = 0;
    virtual void distributeColumnNames() = 0;   // DistributeColumnNames
    virtual void distributeVersusGroups() = 0;  // DistributeVersusGroups
    // The row constraint of a drill down: it belongs to the report left.
    virtual void clearDrillDownConstraint() = 0;
    virtual void positionSpreadToZero() = 0;  // the grid's top-left cell
    // The chooser, shown modally in a mode ("New", "Open", "Delete", "Drill Across") with
    // an optional caption. See reports/chooser.h.
    virtual void showChooser(const QString& mode, const QString& caption) = 0;
    // Status bar: the prompt and message panels (empty texts clear them).
    virtual void status(const QString& prompt, const QString& message) = 0;
    // Status bar: the family panel shows the family.
    virtual void showFamily(const QString& family) = 0;
    // The table name of dimension j of the family in use (for the drill-across marks);
    // empty when the family has no such dimension.
    virtual QString dimensionTable(int dimension) = 0;
};

// The window's side of the lifecycle: what only a main window has (menus, the report
// area, the dimension lists, the title dialog). Optional: the window session attaches its
// implementation once (shell/), which detaches itself before it goes; the command line has
// none and the lifecycle skips these steps.
class LifecycleWindow {
  public:
    virtual ~LifecycleWindow() = default;
    // The window's commands follow the command state (the lifecycle records it itself).
    virtual void setCommandState(const QString& state) = 0;
    virtual void collapseExpandedReport() = 0;     // ExpandReport when expanded
    virtual void resetDimensionListColours() = 0;  // every dimension list back to black
    // DoResizeSpread: the report area after the grid went to its top-left cell.
    virtual void resizeReportArea() = 0;
    // MakeRptSpreadVisible(True): an opened report is shown, as a new one is.
    virtual void showReport() = 0;
    // The report title dialog; false when the user cancelled it.
    virtual bool askReportTitle() = 0;
};

struct LifecycleEnv {
    ErrorHandler& errors;
    AppState& app;
    const Settings& settings;
    Interaction& ui;
    grid::GridModel& grid;
    BusyPointer& busy;  // the hourglass while a report opens
    LifecycleHost& host;
};

class ReportLifecycle {
  public:
    ReportLifecycle(LifecycleEnv env, ReportState& state);

    ReportState& state() { return state_; }
    // The window's side, set once when the window is attached (null: none).
    void attachWindow(LifecycleWindow& window) { window_ = &window; }
    void detachWindow() { window_ = nullptr; }
    LifecycleWindow* window() const { return window_; }
    // The drill's side, set once when the drill commands are built (null: none).
    void attachDrill(DrillSide& drill) { drill_ = &drill; }
    void detachDrill() { drill_ = nullptr; }
    DrillSide* drill() const { return drill_; }
    const LifecycleEnv& env() const { return env_; }

    // ---- Menu commands ----
    // mnuopen: "Open_Click", drill-across counts 0, collapse, clear the drill-down
    // constraint, current operation "Open Existing Report", then OpenReport.
    void mnuopen_Click();
    // SaveChangedReport (stop on Cancel), then the chooser in mode "Open".
    void OpenReport(const QString& caption = {});
    // mnuSelDel: the chooser in mode "Delete".
    void SelectReportsToDelete();
    // mnuClose: the save question; unless Cancel, CloseReport. False on Cancel.
    bool mnuClose_Click();

    // ---- Chooser buttons (called by the chooser with the selected node's tag) ----
    // Open Report / Define Drill Analysis. False when nothing was opened or chosen.
    bool cmdOpenRep(const QString& tag);
    // Delete Report: local files only. True when the file was deleted.
    bool cmdDelRep(const QString& tag);

    // ---- The open ----
    // Opens the report named by the current report name and source. True when open.
    bool DoOpenExistingReport();
    // The grid-side half: CloseReport, globalRestart, column distribution, state
    // "SOME COLUMNS REPORT". Errors climb to the caller (the open or the batch).
    void OpenReportSub();
    // Reads the named report (the source decides file or central) and loads it into the
    // grid. Throws "Abort Open or New Report" when it cannot be read or loaded.
    reports::ReportHeader GetReportToSpread(const QString& reportName);
    // The database type of a family as the metadata database names it; the application
    // state's when the family is not found there.
    QString familyDatabaseType(const QString& family);
    // Takes title, descriptor and counts from the header (globalRestart's applyHeader).
    void applyHeader(const reports::ReportHeader& header);
    // Column 3 of rows 8, 10 and 51 + j: the drill-across counts and marks.
    void readDrillAcrossState();

    // ---- Saving ----
    // mnuSave. True when the report was written.
    bool SaveReport();
    // mnuSaveAs. True when the report was written.
    bool SaveAsReport();
    // "Normal": DoSaveReport on the Local Query Path + name. True when written.
    bool SaveQuery(const QString& name, const QString& mode);
    // Fills the header cells and writes the report file. True when written.
    bool DoSaveReport(const QString& path);
    // Asks for a description and writes the descriptor into (2, 1); returns it.
    QString GetNewReportDescriptor(const QString& number);

    // ---- Closing ----
    // Yes / No / Cancel; No when nothing is to be saved.
    Answer SaveChangedReport();
    void CloseReport();
    // The clearandhide hook; also empties the report title and descriptor kept here.
    void clearandhide();
    // Drill-across counts 0; a drill across waiting for its blank report ends too.
    void clearDrillAcrossCounts();

    // The file path of a local report name.
    QString localPath(const QString& name) const;

  private:
    void clearStatus();
    void setStatus(const QString& prompt, const QString& message);
    void busy(bool on);
    void commandState(const QString& state);

    LifecycleEnv env_;
    ReportState& state_;
    LifecycleWindow* window_ = nullptr;
    DrillSide* drill_ = nullptr;
};

}  // namespace vl::reports
