#pragma once
// The report side of one program run, composed from the real parts: the report grid,
// the family model and its load, the report run, Copy Report, the lifecycle, the chooser
// and the batch runner. The main window and the command line use the same workbench, so a
// scheduled run goes through exactly the code of the window.
//
// The workbench fills the restart hooks it owns (reading the report into the grid, the
// header, the family load, the base group cells, the column fix-up) and leaves the others
// as they are. It owns what it creates; the references of WorkbenchEnv must outlive it.
#include <QString>

#include <functional>
#include <memory>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "app/window/restart.h"
#include "calc/calc_report.h"
#include "connection/connection.h"
#include "connection/login.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"
#include "metadata/meta_handler.h"
#include "query/report_run.h"
#include "reports/batch.h"
#include "reports/chooser.h"
#include "reports/copy_report.h"
#include "reports/lifecycle.h"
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
    window::RestartHooks& restartHooks;
    window::RestartProcedures& restart;
    // The Login form of server families (empty: the windowless form).
    LoginFormFactory makeLoginForm;
    // The batch login settings file (empty: the installation's default file).
    QString batchLoginFile;
};

// Makes the chooser's form for a chooser (the window's is the Qt form; without one the
// chooser is filled and closed at once).
using ChooserFormFactory = std::function<std::unique_ptr<NamedForm>(ReportChooser&)>;

class ReportWorkbench {
public:
    explicit ReportWorkbench(WorkbenchEnv env);
    ~ReportWorkbench();

    layout::ReportGrid& grid() { return *grid_; }
    FamilyModel& family() { return family_; }
    ReportState& state() { return state_; }
    ReportLifecycle& lifecycle() { return *lifecycle_; }
    BatchRunner& batch() { return *batch_; }
    query::ReportRun& run() { return *run_; }

    // The report's counts: the grid's (the one copy the run reads too) and the state's.
    void setCounts(int columns, int attributes);
    void setDimensionCount(int dimensions);

    // Runs the report in the grid; true when it completed ("RUN REPORT").
    bool runReport();
    // Copy Report to a file with the batch options.
    bool copyToFile(const QString& path, bool comma);

    // The chooser in a mode, shown through the interaction with the form the factory
    // makes. `newReport` and `drillAcross` are the chooser buttons other subsystems own.
    void setChooserForm(ChooserFormFactory factory) { chooserForm_ = std::move(factory); }
    void showChooser(const QString& mode, const QString& caption);
    std::function<bool(const QString&)> newReportFromChooser;
    std::function<bool(const QString&)> drillAcrossFromChooser;

    // The workbench's own part of clearandhide (grid, counts, family model).
    void clearReport();
    // DistributeColumnNames: the atom companions of every data column rebuilt from the
    // visible columns after an open (a definition holds only the visible columns). A
    // calculation the family does not define is reported and left without atoms.
    void distributeColumnNames();

private:
    void fillRestartHooks();

    WorkbenchEnv env_;
    std::unique_ptr<layout::ReportGrid> grid_;
    FamilyModel family_;
    DateFieldTable dateFields_;
    std::unique_ptr<BatchLoginStore> batchLogins_;
    ReportState state_;
    std::unique_ptr<ReportLifecycle> lifecycle_;
    std::unique_ptr<BatchRunner> batch_;
    std::unique_ptr<query::ReportRun> run_;
    std::unique_ptr<query::RunEnv> runEnv_;
    std::unique_ptr<layout::Formats> formats_;
    std::unique_ptr<layout::FormulaColumns> formulas_;
    std::unique_ptr<calc::CalcEnv> calcEnv_;
    std::unique_ptr<calc::ReportCalc> calc_;
    ChooserFormFactory chooserForm_;
};

}  // namespace vl::reports
