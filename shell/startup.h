#pragma once
// The start-up sequence (`main`, module "Orlin1") as a function a test can call.
//
// startVelmora() runs the fifteen steps: application state, printer probe, print
// defaults, splash window, engine check, settings (SetupRegistryInfo), data workspace
// (OpenEnvironment), then loads and shows the main window in "CLOSE REPORT". The steps
// that belong to other subsystems come in through StartupSteps, the desktop's probes and
// test seams through StartupServices (an unset one is skipped).
//
// On success it returns the running session (its main window shown). When the program
// ends during start-up (engine refused, settings or metadata refused, any error while the
// start-up flag is set) it returns nullptr and sets the exit code.
//
// startWithoutWindow() runs the same steps for the command line, whose last step creates
// no window: the session's status texts go to a status sink, and no widget is created.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/forms/options_form.h"
#include "app/registry.h"
#include "app/registry_setup.h"
#include "app/settings.h"
#include "app/statement_log.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "app/window/main_window.h"
#include "app/window/window_commands.h"
#include "connection/connection.h"
#include "engine/engine.h"
#include "metadata/meta_handler.h"
#include "print/print_defaults.h"
#include "reports/restart.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"
#include "ui/status_bar.h"

class QApplication;

namespace vl::window {

struct StartupOptions {
    bool splash = true;           // --no-splash turns the splash window off
    QString sampleDir;            // --sample DIR: create the sample warehouse there and end
    std::optional<int> factRows;  // --fact-rows N with --sample
    bool help = false;            // --help
    // Scheduled runs, without a window or a dialog:
    QString batchName;  // --batch NAME: Run Batch over the report folder
    QString runFile;    // --run FILE.QRY with --out FILE [--comma]
    QString outFile;
    bool comma = false;
    bool html = false;  // --html: each text result also as a web page
    QString sqlFile;    // --sql FILE: the statements the runs sent, timed
    int jobs = 1;       // --jobs N with --batch (0: one per core)
    QString batchStep;  // --batch-step FILE: one report of a parallel batch,
    QString stepLogs;   //   with --out FILE and --logs FOLDER (error logs)
    // Describing a family from a warehouse's catalogue, and checking one:
    QString addFamily;              // --add-family NAME
    QString databaseType;           // --db-type TYPE
    QString connect;                // --connect TEXT (a SQLite file's path, or connection data)
    QString factTable;              // --fact TABLE
    QString timeDimension;          // --time-dimension TABLE
    QString databaseName;           // --database-name DBNAME
    bool replace = false;           // --replace
    QStringList dimensionChoices;   // --dimension TABLE:FACTKEY=DIMKEY (repeatable)
    QStringList measureChoices;     // --measure COLUMN[:FORMAT]
    QStringList excludedColumns;    // --exclude COLUMN
    QStringList calculatedChoices;  // --calculated NAME=EXPRESSION[:FORMAT]
    QString checkFamily;            // --check-family NAME
    bool headless() const {
        return !batchName.isEmpty() || !runFile.isEmpty() || !addFamily.isEmpty() ||
               !checkFamily.isEmpty() || !batchStep.isEmpty();
    }
};

// Parses the program's arguments (the first is the program). Nothing, with `error`
// set, for an unknown option or a missing or bad value.
std::optional<StartupOptions> parseCommandLine(const QStringList& args, QString* error);
QString commandLineUsage();

// The folder of the program file when it is writable and not an installed layout,
// otherwise the user's data folder (created when missing).
QString chooseApplicationFolder(const QString& programFolder);
// True for a program in <prefix>/bin beside <prefix>/share/velmora (cmake --install, the .deb).
bool isInstalledLayout(const QString& programFolder);
// $XDG_DATA_HOME/Velmora, by default ~/.local/share/Velmora.
QString usersDataFolder();

struct Session;

// --sample DIR: creates the sample warehouse; returns the exit code.
using SampleCommand = std::function<int(const StartupOptions&)>;

// The desktop's side of the start-up: what a test replaces (printer, fonts, splash,
// engine, memory figures) and the document opener. Each has a default in
// defaultServices(); an unset one is a step that is skipped.
struct StartupServices {
    // Step 6: true when a printer driver answers (default: always, as a PDF file can be
    // printed without a system printer).
    std::function<bool()> probePrinter;
    // Step 9: the printer's fonts, in its order.
    std::function<QStringList()> printerFonts;
    // Step 8: shows the splash window modally for the given time.
    std::function<void(int milliseconds)> showSplash;
    // Step 11: the database engine (default engine::createEngine), and, to try other
    // versions, a version text that replaces the engine's own. The version is checked
    // with engine::engineVersionSupported unless another check is given.
    std::function<std::unique_ptr<engine::Engine>()> createEngine;
    std::function<QString()> engineVersion;
    std::function<bool(const QString&)> engineVersionSupported;
    // Where the Help commands open documents (default: the desktop's opener).
    DocumentOpener openDocument;
    std::function<std::optional<MemoryFigures>()> memoryFigures;
    // --sample DIR: writes the sample warehouse and returns the exit code (given by the
    // sample warehouse's start-up side); without one the program says it cannot.
    SampleCommand runSample;
};

// The program's part of the start-up: the steps that belong to the subsystems above it
// (the sample warehouse, the metadata store, the settings, the data workspace, the report
// subsystems) and the scheduled work of the command line. The program implements it
// (shell/program.h); the caller owns it, and it outlives the start-up call. A step that
// throws is handled as every start-up step (an error while starting ends the program).
class StartupSteps {
  public:
    virtual ~StartupSteps() = default;
    // Before step 12: on a first run with default settings whose metadata database does
    // not exist, create the sample warehouse in the application folder.
    virtual void prepareSample(Session& s) = 0;
    // Before step 12: the metadata store's start-up side (Session::metadata), when built.
    virtual void createMetadataStore(Session& s) = 0;
    // Step 12, SetupRegistryInfo (the program's: shellSetupRegistryInfo).
    virtual void setupRegistryInfo(Session& s) = 0;
    // Step 13, OpenEnvironment (the program's: openDataEnvironment).
    virtual void openEnvironment(Session& s) = 0;
    // Step 15, after the main window exists (or, without one, its start state):
    // subsystems attach their commands, widgets and hooks.
    virtual void attachSubsystems(Session& s) = 0;
    // --batch / --run / --add-family / --check-family: runs the scheduled work instead of
    // the event loop and returns the exit code.
    virtual int runHeadless(const StartupOptions& options, const StartupServices& services) = 0;
};

// The desktop's printer probe, printer fonts, splash window, engine, document opener and
// memory figures.
StartupServices defaultServices();

// SetupRegistryInfo on the user's settings store: loads the installation settings,
// creates the settings store, the Options dialog and its logic in the session, then runs
// the settings step (with the session's metadata store when there is one), and gives the
// print defaults the settings' font and paper (applyPrintSettings). A session without a
// window gets no Options dialog: its interaction cancels every form unseen.
void shellSetupRegistryInfo(Session& s);
// The settings replace the print fonts and, for European paper, the page size.
void applyPrintSettings(Session& s);

// The metadata store over the session's engine (MetaHandler and its start-up side).
void createMetaStore(Session& s);
// OpenEnvironment: the data workspace; a failure ends the start-up.
void openDataEnvironment(Session& s);

// The session's hourglass: the wait cursor over the main window; a session without a
// window (the command line) shows none. The session owns it, so it outlives everything
// the session's subsystems build over it.
class SessionBusyPointer final : public BusyPointer {
  public:
    explicit SessionBusyPointer(const Session& session) : session_(session) {}
    void setBusy(bool busy) override;

  private:
    const Session& session_;
};

// The main window's status-bar writer: the session's DisplayStatusBar and its memory.
class SessionWindowStatus final : public WindowStatus {
  public:
    explicit SessionWindowStatus(const Session& session) : session_(session) {}
    void rememberPanels(const StatusBar& panels) override;
    void clearPanels(StatusBar& panels) override;

  private:
    const Session& session_;
};

// A blank report's printing settings: the session's print defaults.
class SessionBlankSpecs final : public reports::BlankReportSpecs {
  public:
    explicit SessionBlankSpecs(const Session& session) : session_(session) {}
    layout::PrintingSpecs blankPrintingSpecs() const override;

  private:
    const Session& session_;
};

// The objects of one program run, owned here and passed by reference to the subsystems.
struct Session {
    explicit Session(Interaction& ui);
    ~Session();

    Interaction& ui;
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState errorState;
    ErrorHandler errors;
    PrintDefaults print;
    std::unique_ptr<engine::Engine> engine;
    TaskTimer timer;
    std::unique_ptr<KeyState> keys;         // F10 and Shift
    std::unique_ptr<StatusDisplay> status;  // DisplayStatusBar of the main window
    std::unique_ptr<QSettings> store;       // the user's settings store
    std::unique_ptr<Registry> registry;
    std::unique_ptr<OptionsLogic> optionsLogic;
    std::unique_ptr<OptionsForm> optionsForm;
    std::unique_ptr<MetaHandler> meta;          // the metadata workspace and database
    std::unique_ptr<MetadataStartup> metadata;  // its start-up side (SetupRegistryInfo)
    std::unique_ptr<Connection> connection;     // the data workspace (OpenEnvironment)
    StatementLog statements;                    // what the last report run sent, timed
    SessionBusyPointer busy{*this};
    SessionBlankSpecs blankSpecs{*this};
    SessionWindowStatus windowStatus{*this};
    // The window's side of clearandhide and globalRestart, once the report window is
    // attached (null before, and in the command line's session).
    reports::RestartWindow* restartWindow = nullptr;
    // The report workbench's restart procedures, once it is attached (null before).
    reports::RestartProcedures* restart = nullptr;
    std::unique_ptr<MainWindow> window;  // null in the command line's session
    // The command line's status bar instead of the window's panels: it keeps the texts
    // and shows nothing.
    std::unique_ptr<StatusSink> statusSink;
    // Whether this session runs without a main window (startWithoutWindow).
    bool windowless = false;
    // The status panels the session's steps write: the main window's, or the sink.
    StatusBar& panels();
    int exitCode = 0;
    bool ended = false;  // the program end was decided (exitCode holds the code)
    // The current directory the program was started in (reading a family later moves
    // the process into the application folder): where names without a folder go.
    QString startDirectory;
    // Objects the subsystems attach and the session keeps alive (destroyed before the
    // window and the services above, the last attached first).
    std::vector<std::shared_ptr<void>> attachments;
};

// The message of a failed printer probe.
QString noPrinterMessage();
// The message of a refused engine version.
QString engineRefusedMessage();

std::unique_ptr<Session> startVelmora(Interaction& ui, const StartupServices& services,
                                      StartupSteps& steps, const StartupOptions& options,
                                      int* exitCode, const QString& programFile = {});
// The same start-up without a main window (the command line): step 15 applies the loaded
// window's start state (cmdstate "CLOSE REPORT", the start-up flag cleared), attaches the
// subsystems and resets to "no family"; services.showSplash is not called.
std::unique_ptr<Session> startWithoutWindow(Interaction& ui, const StartupServices& services,
                                            StartupSteps& steps, const StartupOptions& options,
                                            int* exitCode, const QString& programFile = {});

// The command-line modes that open no window and need no display: a refused command
// line (the reason and the usage on the standard error, 2), --help (the usage, 0) and
// --sample DIR (runSample's code; 2 when there is none). Nothing for the other modes.
// Needs only a QCoreApplication.
std::optional<int> runWithoutWindow(const QStringList& args, const SampleCommand& runSample);
// Whether `args` (the first is the program) ask for one of those modes.
bool runsWithoutWindow(const QStringList& args);

// The whole program on an existing QApplication: parse the arguments, start up, run the
// event loop. Returns the exit code. ProgramEnd never leaves it.
int velmoraMain(QApplication& app, const StartupServices& services, StartupSteps& steps,
                Interaction& ui);

}  // namespace vl::window
