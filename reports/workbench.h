#pragma once
// The report side of one program run, composed from the real parts: the one report grid,
// the one family model and its load, column building, the report run, Copy Report, the
// lifecycle with New Report, the chooser and the batch runner. The main window and the command line
// use the same workbench, so a scheduled run goes through exactly the code of the window.
//
// The workbench is the report side of clearandhide and globalRestart (reading the report
// into the grid, the header, the family load, the base group cells, the column fix-up) and
// owns those procedures; the window attaches its own side (RestartWindow). It owns what it creates;
// the references of WorkbenchEnv must outlive it.
#include <QString>

#include <functional>
#include <memory>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/statement_log.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "calc/calc_report.h"
#include "connection/connection.h"
#include "connection/login.h"
#include "layout/column_build.h"
#include "layout/column_functions.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "layout/sort_break_exception.h"
#include "metadata/family_model.h"
#include "metadata/meta_handler.h"
#include "query/report_run.h"
#include "reports/batch.h"
#include "reports/chooser.h"
#include "reports/copy_report.h"
#include "reports/lifecycle.h"
#include "reports/new_report.h"
#include "reports/report_export.h"
#include "reports/restart.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"
#include "ui/status_bar.h"

namespace vl::reports {

struct WorkbenchEnv {
    ErrorHandler& errors;
    AppState& app;
    Settings& settings;
    Interaction& ui;
    MetaHandler& meta;
    Connection& connection;
    StatusDisplay& status;
    StatusBar& bar;
    TaskTimer& timer;
    const KeyState& keys;
    // The hourglass of every step the workbench shows it for (the session's).
    BusyPointer& busy;
    const BlankReportSpecs& blankSpecs;
    // The batch login settings file (empty: the installation's default file).
    QString batchLoginFile;
    // Where the run logs the statements it sends with their times (null: the workbench's
    // own log).
    StatementLog* statements = nullptr;
};

// The window's forms of the workbench: the chooser's and the Login form of server
// families. Optional: the window session attaches its implementation once (shell/), which
// detaches itself before it goes; without one (the command line) the chooser is filled and
// closed at once and the Login form is the windowless one.
class WorkbenchForms {
  public:
    virtual ~WorkbenchForms() = default;
    // The chooser's form over `chooser`; the caller owns it.
    virtual std::unique_ptr<NamedForm> makeChooserForm(ReportChooser& chooser) = 0;
    // The Login form of a server family; the caller owns it.
    virtual std::unique_ptr<LoginForm> makeLoginForm(ErrorHandler& handler, AppState& app) = 0;
};

class ReportWorkbench {
  public:
    explicit ReportWorkbench(WorkbenchEnv env);
    ~ReportWorkbench();

    layout::ReportGrid& grid() { return *grid_; }
    FamilyModel& family() { return family_; }
    DateFieldTable& dateFields() { return dateFields_; }
    layout::ColumnBuilder& columns() { return *columns_; }
    NewReportCommand& newReport() { return *newReport_; }
    layout::ColumnFunctions& functions() { return *functions_; }
    layout::SortBreakEnv& sortBreak() { return *sortBreak_; }
    layout::Formats& formats() { return *formats_; }
    layout::FormulaColumns& formulas() { return *formulas_; }
    ReportState& state() { return state_; }
    ReportLifecycle& lifecycle() { return *lifecycle_; }
    // clearandhide and globalRestart over this workbench's report.
    RestartProcedures& restart() { return *restart_; }
    BatchRunner& batch() { return *batch_; }
    query::ReportRun& run() { return *run_; }
    // The statements the last run sent, with their times.
    StatementLog& statements() { return env_.statements ? *env_.statements : ownStatements_; }
    // The hourglass the workbench's steps show (the session's).
    BusyPointer& busy() { return env_.busy; }

    // The report's counts: the grid's (the one copy the run reads too) and, for N and A,
    // the state's.
    void setCounts(int columns, int attributes);
    void setDimensionCount(int dimensions);

    // Runs the report in the grid; true when it completed ("RUN REPORT").
    bool runReport();
    // Why the result of the last run is not the whole report (reports/run_outcome.h).
    QStringList incompleteReasons() const;
    // Copy Report to a file with the batch options; a path ending in ".xlsx" gets an Excel
    // workbook and one ending in ".html" or ".htm" a web page (reports/report_export.h).
    // With alsoWebPages() set, a text copy also writes a web page beside it (same name,
    // ".html" for its extension).
    bool copyToFile(const QString& path, bool comma);
    void setAlsoWebPages(bool on) { alsoWebPages_ = on; }
    bool alsoWebPages() const { return alsoWebPages_; }
    // Writes the report as a workbook or a web page.
    bool exportTo(ExportKind kind, const QString& path);

    // The window's forms (null: none), set once when the window is attached.
    void attachForms(WorkbenchForms* forms) { forms_ = forms; }
    WorkbenchForms* forms() const { return forms_; }
    // The chooser in a mode, shown through the interaction with the window's form (the
    // windowless one without a window). Its buttons are the lifecycle's open and delete,
    // New Report's start and the drill across below.
    void showChooser(const QString& mode, const QString& caption);
    // What showChooser gives the chooser: its services.
    ChooserEnv chooserEnv();
    // The drill subsystem's side (drill/drill_wiring.h), set once: globalRestart's drill
    // values, the chooser's Drill Across button, New Report's drill-across columns and the
    // lifecycle's end of a pending drill across. Null (the command line): the Drill Across
    // button does nothing and the other steps are skipped.
    void attachDrill(DrillSide& drill);
    // The drill's side goes: the procedures skip its steps again.
    void detachDrill();
    DrillSide* drill() const { return drill_; }

    // The family display readfamily draws on (the window's star diagram); null: only the
    // family cell of the setup area is written.
    void setFamilyDisplay(FamilyDisplay* display) { familyDisplay_ = display; }

    // The workbench's own part of clearandhide (grid, counts, family model).
    void clearReport();

    // What the family check finds wrong with the current family on its open warehouse,
    // one line per fault, for the message of an open that fails.
    QStringList openFaults();

  private:
    class FunctionsInWorkbench;
    class LifecycleInWorkbench;
    class ColumnsInWorkbench;
    class NewReportInWorkbench;
    class BatchInWorkbench;
    class ChooserInWorkbench;
    class ChooserButtonsInWorkbench;
    class RestartInWorkbench;
    class RunInWorkbench;
    class CalcInWorkbench;
    class SortBreakInWorkbench;
    // A statement of the run opened by `open`, logged with its time in statements().
    std::unique_ptr<engine::ResultSet> openTimed(
        const QString& sql, const std::function<std::unique_ptr<engine::ResultSet>()>& open);

    WorkbenchEnv env_;
    std::unique_ptr<layout::ReportGrid> grid_;
    std::unique_ptr<RestartReport> restartReport_;  // the restart procedures' report
    std::unique_ptr<RestartProcedures> restart_;
    FamilyModel family_;
    DateFieldTable dateFields_;
    std::unique_ptr<BatchLoginStore> batchLogins_;
    ReportState state_;
    std::unique_ptr<LifecycleHost> lifecycleHost_;  // the lifecycle's report and steps
    std::unique_ptr<ReportLifecycle> lifecycle_;
    // Column building's status bar and entry, and the formula columns' DeleteCol.
    std::unique_ptr<layout::ColumnHost> columnHost_;
    std::unique_ptr<layout::ColumnBuilder> columns_;
    std::unique_ptr<NewReportSteps> newReportSteps_;  // New Report's steps
    std::unique_ptr<NewReportCommand> newReport_;
    std::unique_ptr<layout::FunctionView> functionView_;  // the column functions' view
    std::unique_ptr<layout::ColumnFunctions> functions_;
    std::unique_ptr<layout::SortBreakHost> sortBreakHost_;  // the headings and the run
    std::unique_ptr<layout::SortBreakEnv> sortBreak_;
    FamilyDisplay* familyDisplay_ = nullptr;
    std::unique_ptr<BatchHost> batchHost_;  // the batch's report
    std::unique_ptr<BatchRunner> batch_;
    std::unique_ptr<query::ReportRun> run_;
    std::unique_ptr<query::RunHost> runHost_;  // the run's statements, formats and calculation
    std::unique_ptr<query::RunEnv> runEnv_;
    std::unique_ptr<layout::Formats> formats_;
    std::unique_ptr<layout::FormulaColumns> formulas_;
    std::unique_ptr<calc::CalcHost> calcHost_;  // the pass's headings, run start and totals
    std::unique_ptr<calc::CalcEnv> calcEnv_;
    std::unique_ptr<calc::ReportCalc> calc_;
    WorkbenchForms* forms_ = nullptr;
    std::unique_ptr<ChooserHost> chooserHost_;        // the chooser's services
    std::unique_ptr<ChooserActions> chooserActions_;  // the chooser's buttons
    bool alsoWebPages_ = false;
    DrillSide* drill_ = nullptr;
    StatementLog ownStatements_;
};

}  // namespace vl::reports
