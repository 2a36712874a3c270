#pragma once
// The report run: DoCreateReport asks the SQL generation for one statement per query
// batch, sends each through the connection layer, writes the rows into the report grid
// from row 73 on (kept sorted by the row-header values; later statements are merged into
// the rows already there) and, once every companion column is fetched, calls the
// post-query calculation pass.
//
// Collaborators. The report around the run (RunHost, required: the workbench implements
// it) sends the statements, gives the drill-down constraint, formats the data columns,
// answers the dimension conflict and runs the calculation pass; the hourglass is the
// session's BusyPointer; the window's menus follow the command state through the
// optional RunWindow (the command line has none).
//
// Outcomes. A complete run ends in "RUN REPORT" with the results-present flag set. A run
// that fails (a message from the SQL generation, a statement the database rejects, F10 +
// Yes) ends in "SOME COLUMNS REPORT"; columns whose statement did not load are "empty"
// again so the next run fetches them. A statement that returns no rows empties only its
// own columns: when the report has rows (from other statements, or shown before), the run
// completes with those columns empty and says so on the status bar ("No rows were
// returned for column C.", RunSummary::note, also for the batch log); only when no
// statement of the run returned rows and none are shown is the result empty: the message
// "No rows were returned for column <first>.", every Status "empty" again, no calculation.
// Errors go through the error protocol under the procedure "DoCreateReport" (module
// "Orlin1"), which owns the "Abort Report" error; nothing escapes DoCreateReport but
// ProgramEnd.
//
// Ordering. Fetched rows are sorted in the program by the key rule of
// query/result_keys.h before they are merged, so a merge never depends on the server's
// collation and numeric keys merge in numeric order. The statement keeps its ORDER BY.
//
// Capacity. The grid holds at most 9928 result rows; rows past that are not loaded and
// the run says so ("The report was cut ...", with the number of rows the database had)
// instead of dropping them silently. Rows the grid cannot show are passed over while the
// result is read on the worker (query/shown_rows.h): they cost neither their fields nor
// memory, the progress stops counting once the grid is full, and the rows shown, their
// values and the messages are those of reading every row.
//
// Threads. With RunEnv::openResultsOn set (the window and the command line), every
// statement of the run (the report's own, the group reads, the day counts, the break
// totals) is sent and its rows read on the run's worker thread (query/run_worker.h),
// through the connection layer's protocol; the calling thread waits with its event loop
// served, and only it touches the grid, the menus and the widgets. Without it (tests of
// the SQL and the merge alone) the statements run on the calling thread.
//
// Statements side by side. A report whose columns need several statements sends them at
// once, each on a read-only session of its own (a pool of workers beside the run's own,
// at most RunEnv::runConnections at once, never more than the cores; 1 = one after
// another), and still loads and merges them one after another in statement order, so
// the rows, the values, the messages, the report SQL and the statement log are those of
// a run one statement at a time. The statements that will be needed are foreseen before
// the first is loaded by building them on the setup area as it stands, quietly (a
// builder whose messages and questions stop the foresight, whose group reads go to the
// run's own session and are logged nowhere; the Status cells are put back). The run then
// goes its ordinary way: each statement it builds after loading the previous ones is
// taken from the statements already started only when its text (as sent), session and
// kind are the same, else it is sent then. So a statement that depends on what an
// earlier one loaded (a result type, a Status) is never taken from a guess: at worst it
// runs twice. Every statement of a run only reads, so none depends on another's effect
// on the database. A started statement that fails cancels those after it (they can no
// longer be used); the run meets the failure, with its message, in statement order. A
// statement cancelled that way and met by a run that went on (the error protocol's
// retry, a reconnection) is sent again. Statements not taken when the run ends are
// cancelled and waited for, so every session is idle and usable for the next run.
// VELMORA_RUN_CONNECTIONS (a number) in the environment overrides the setting.
//
// Progress. The status bar keeps the steps' texts ("Setting Up SQL", "Fetching facts.",
// "Query row n", ...), repainted at most ten times a second (app/status_display.h), and
// the progress strip (StatusBar::showActivity) shows the phase, statement i of n, the
// rows fetched and the seconds elapsed, with a busy indicator and Cancel from the run's
// first half second on.
//
// Cancel. requestCancel() (any thread: the strip's Cancel, Esc, F10 answered Yes, a
// signal on the command line) interrupts the statement in flight and stops the run at
// the next step: it ends as F10's abort ends it, with no result rows, the command state
// "SOME COLUMNS REPORT", every column to be fetched again and nothing written;
// RunSummary::cancelled says so. The connection stays usable for the next run.
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "metadata/family_model.h"
#include "query/group_totals.h"
#include "query/report_sql.h"
#include "query/run_worker.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"
#include "ui/status_bar.h"

namespace vl::query {

class ShownRowsFilter;

// What the run needs of the report around it. Required: the report workbench implements it
// (tests a recording one); the run keeps a reference, so the host outlives it.
class RunHost {
  public:
    virtual ~RunHost() = default;
    // Called first by every run: the log of the statements it sends starts anew.
    virtual void runStarted() = 0;
    // Connection::openResults on the calling thread: a read-only result of the text;
    // nullptr when the database refused it and the error protocol left it.
    virtual std::unique_ptr<engine::ResultSet> openResults(const QString& sql) = 0;
    // The drill-down constraint of the report ("" or "()" for none).
    virtual QString drillConstraint() = 0;
    // A data column's display format (SetFormat; the run passes false for its second
    // argument).
    virtual void setFormat(int col, bool flag) = 0;
    // The column builder's CheckDimensionConflict("CreateReport"), asked at most once a
    // run: true when the time dimension conflicts (the warning is shown then).
    virtual bool checkDimensionConflict() = 0;
    // The post-query calculation pass (CalcReport), after the last statement of a
    // complete run, before the command state becomes "RUN REPORT".
    virtual void calcReport() = 0;
    // Lets pending window events run while the run waits for F10 to be released.
    virtual void processEvents() = 0;
};

// The window around the run. Optional: the window attaches it (RunEnv::window) once it
// is built and detaches it before it goes; the command line has no menus and attaches
// none (the run records the command state in AppState itself), and the run then skips
// this step.
class RunWindow {
  public:
    virtual ~RunWindow() = default;
    // Applies a command state to the menus and toolbar; the run first writes it into
    // AppState::commandState.
    virtual void applyCommandState(const QString& state) = 0;
};

// A statement as the connection would send it: the recipe of a session of the data
// database and the text after DoJetConvert (Connection::sessionSource, DoJetConvert).
struct PreparedStatement {
    SessionSource source;
    QString sent;
};

struct RunEnv {
    AppState& app;
    ErrorHandler& handler;
    layout::ReportGrid& grid;  // the one report grid: setup area, counts, results
    const FamilyModel& family;
    StatusDisplay& status;
    StatusBar& bar;
    TaskTimer& timer;
    const KeyState& keys;
    RunHost& host;
    BusyPointer& busy;  // the hourglass while the run fetches (the calculation pass shows its own)
    RunWindow* window = nullptr;  // the window's side (null: none)
    // The ways of a run the window and the command line both take and a test of the SQL
    // and the merge alone may leave out (the wiring test checks that the program sets them).
    // The warehouse's catalogue (query/sql_guard.h catalogueOf), against which the report's
    // field names are checked before a statement is built; without it a field must be a
    // plain name.
    TableColumnsFn tableColumns = {};
    // Connection::openResultsOn: when set, the statements go to the run's worker thread
    // (see Threads above); RunHost::openResults is then not used.
    std::function<std::unique_ptr<engine::ResultSet>(const QString& sql,
                                                     const StatementRunner& runner)>
        openResultsOn = {};
    // With openResultsOn: the statements of a run may start side by side (see Statements
    // side by side above); without it they run one after another.
    std::function<PreparedStatement(const QString& sql)> prepare = {};
    // The "Run Connections" setting: statements sent at once; 0 = one per core.
    std::function<int()> runConnections = {};
};

// What the last run did (for the caller's tests and the timing window).
struct RunSummary {
    int statements = 0;   // statements sent
    int rowsFetched = 0;  // result rows read from the database
    int rowsCut = 0;      // result rows that did not fit into the grid
    int rowsPassed = 0;   // of them, rows passed over while the result was read
    // Per statement that was cut: "<n> result rows for column <letter>", the rows the
    // database had.
    QStringList rowsHad;
    bool completed = false;  // reached the calculation pass
    double startedAt = 0;    // the timer's reading when the run started ("TOTAL." counts from it)
    // When the run started (runStarted), and seconds from then to its result rows loaded (the
    // calculation pass begins), and to the calculation pass's end; 0 when it did not get there. For
    // measurements: the statement log has the statements' own times.
    std::chrono::steady_clock::time_point started{};
    double loadedSeconds = 0;
    double calculatedSeconds = 0;
    // Letters of the columns whose statement returned no rows while others had rows (the
    // report is shown with them empty), and the note that says so ("" when none).
    QStringList emptyColumns;
    QString note;
    // Stopped by a cancel (requestCancel / requestStop, or F10 answered Yes), and what it
    // was doing then (progressText).
    bool cancelled = false;
    QString cancelledDuring;
};

// The run attaches itself to the status display for its lifetime (AbortableRun), so that
// DisplayStatusBar stops it on a cancel or F10.
class ReportRun : public AbortableRun {
  public:
    explicit ReportRun(RunEnv& env);
    ~ReportRun() override;

    void DoCreateReport();

    // Stops the run in progress (see Cancel above); from any thread. Nothing happens when
    // no run is on (a stale click does not stop the next run).
    void requestCancel();
    // Stops the run in progress and every later one (the program is ending).
    void requestStop();
    bool stopRequested() const override { return stop_.load() != 0; }
    // DeleteAllRows of the run's grid (the status display's abort).
    void deleteResultRows() override;
    bool running() const { return running_.load(); }
    // What the run is doing: "<phase>, statement i of n, r rows, s.s s".
    QString progressText() const;
    RunWorker& worker() { return *worker_; }
    // Reads every row of a result, also rows the grid cannot show (for comparisons).
    void setReadEveryRow(bool on) { readEveryRow_ = on; }
    // Closes the run's sessions, its own and the pool's (the data database closes).
    void closeSessions();
    // Opens the run's own session of `source` in the background (RunWorker::openAhead),
    // when a family's database has just been opened: the run then logs in no more.
    void openSessionAhead(const SessionSource& source) { worker_->openAhead(source); }
    // How many statements a run may send at once (the setting, the environment, the
    // cores); 1 = one after another.
    int connectionLimit() const;
    // Statements of the last run that were started ahead and taken by it (for tests).
    int statementsTakenAhead() const { return takenAhead_; }
    // The seconds the statement the last open sent took on its worker (a statement
    // started ahead is mostly done when the run reaches it, so the wait says little);
    // -1 when that open did not go to a worker. Reading it forgets it.
    double takeStatementSeconds() { return std::exchange(statementSeconds_, -1.0); }

    // Appends the statement and CR LF to the report SQL, records it as the last SQL with
    // the prefix "CreateReport: ", removes its CRs and opens it read-only. nullptr when
    // the database refused it and the error protocol left it.
    std::unique_ptr<engine::ResultSet> CreateReport_Aggregate(const QString& statement);

    // Runs one batch's statement and loads or merges its rows. 0: no rows (nothing
    // loaded; DoCreateReport decides what that means for the report); 1: loaded; -1: the
    // statement failed.
    int CreateReportMain(const QueryBatch& batch, int counter, bool attributesOnly);

    const RunSummary& summary() const { return summary_; }

    // The command state: written into AppState, then applied by the window.
    void setCommandState(const QString& state);
    RunEnv& env() { return env_; }

    // The break-row totals read from the warehouse (for the calculation pass's
    // CalcHost::groupTotal); forgotten at the start of every run.
    GroupTotals& groupTotals() { return totals_; }

  private:
    std::unique_ptr<engine::ResultSet> open(const QString& sql);
    std::unique_ptr<ShownRowsFilter> shownRowsFilter() const;
    std::unique_ptr<engine::ResultSet> runOnWorker(const SessionSource& source, const QString& sent,
                                                   int type, int options);
    void tick(StatementJob& job);
    void cancelAll();
    RunWorker& poolWorker(size_t i);
    // Starts, side by side, the statements the run will send (see above).
    void startAhead(const TableColumnsFn& tableColumns);
    // A started statement that failed: those started after it are cancelled.
    void cancelAfterFailure();
    // Cancels and waits for every started statement the run did not take.
    void dropAhead();
    void showProgress(bool force = false);
    void statusText(const QString& prompt);
    void removeBreakRows();
    void restoreKeyOrder();
    void datesToDays();
    void resetAllStatus();

    RunEnv& env_;
    RunSummary summary_;
    GroupTotals totals_;
    std::unique_ptr<RunWorker> worker_;
    // The pool of the statements sent side by side; grows up to connectionLimit(). Its
    // mutex keeps a cancel from another thread off a growing vector.
    mutable std::mutex poolMutex_;
    std::vector<std::unique_ptr<RunWorker>> pool_;
    struct Ahead {
        quint64 generation = 0, names = 0;
        QString sent;
        std::shared_ptr<StatementJob> job;
        RunWorker* worker = nullptr;
    };
    std::vector<Ahead> ahead_;  // in statement order; taken ones leave
    int takenAhead_ = 0;
    double statementSeconds_ = -1;
    std::atomic<int> stop_{0};  // 0: go on, 1: stop this run, 2: stop every run
    std::atomic<bool> running_{false};
    // Progress of the run in progress (the calling thread's).
    QElapsedTimer clock_;
    qint64 shownAt_ = -1;
    int statementCount_ = 0;
    long rowsInFlight_ = 0;
    bool readEveryRow_ = false;
    // The rows the statement being opened keeps (set by CreateReportMain around its open).
    engine::SnapshotFilter* fetchFilter_ = nullptr;
};

// Command handlers behind "Run &Report" (F2), the toolbar button "Run Report" and "Clear
// Rows and Run" (ReportGrid::DeleteAllRows, then the run); query/run_commands.h attaches
// them to the main window. "Show SQL" and "Show Timing" are mnuSQL_Click /
// mnuTiming_Click of app/shell_commands.h.
void mnuCreateReport_Click(ReportRun& run);
void Toolbar1_ButtonClick(ReportRun& run, const QString& key);
void mnuClearAndRun_Click(ReportRun& run);

}  // namespace vl::query
