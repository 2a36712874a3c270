/*
 * Turns the command line into checked options and carries the program from there to its exit code.
 * Arguments are parsed into a StartupOptions, and help, refused command lines and the sample mode
 * are answered before any Session exists; headless work goes to the StartupSteps, and otherwise a
 * Session is built and the event loop runs. The start-up steps run in a fixed order over that one
 * Session, because later steps read what earlier ones stored there: the folders, the engine, the
 * settings store, the metadata side. A start that ends early yields no session, only an exit code.
 * The Session owns the objects it hands out by reference, so its member order and its destructor
 * decide what may still be used during teardown.
 */
#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

#include "app/errors.h"
#include "app/forms/shell_windows.h"
#include "app/shell_commands.h"
#include "app/window/splash.h"
#include "print/print_specs.h"
#include "ui/qt_interaction.h"

namespace vl::window {

namespace {

constexpr int kSplashMilliseconds = 4000;

#ifndef VELMORA_VERSION
// Used only when the build defines no version of its own; the error handler and the window
// commands are both given this text.
#define VELMORA_VERSION "0.0.0"
#endif

}  // namespace

// Works in two passes: the loop takes each option with its value, then the checks below it refuse
// combinations that do not belong together. Options may therefore come in any order, and
// `--fact-rows 10 --sample d` is as good as the reverse. The first problem found ends the parse,
// so one reason is reported at a time. A single-valued option given twice keeps its last value.
std::optional<StartupOptions> parseCommandLine(const QStringList& args, QString* error) {
    StartupOptions o;
    // The caller may pass a null `error` when only the outcome matters, as runsWithoutWindow does.
    auto fail = [&](const QString& text) -> std::optional<StartupOptions> {
        if (error) *error = text;
        return std::nullopt;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--no-splash") {
            o.splash = false;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--sample") {
            // A following argument that starts with two dashes is taken as the next option, not as
            // the value, so `--sample --no-splash` is refused instead of creating a folder of that
            // name.
            if (i + 1 >= args.size() || args[i + 1].startsWith("--"))
                return fail("--sample needs a folder");
            o.sampleDir = args[++i];
        } else if (a == "--fact-rows") {
            bool ok = false;
            // `ok` starts false and toInt is not reached when the value is missing, so a missing
            // value and a text such as "12x" are both refused by the one test below.
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || n < 1) return fail("--fact-rows needs a positive whole number");
            o.factRows = n;
            ++i;
        } else if (a == "--batch" || a == "--run" || a == "--out") {
            // Two dashes are refused but a single one passes: "-" is a valid value of --out, where
            // --batch-step uses it for the standard input.
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith("--"))
                return fail(a + (a == "--batch" ? " needs a batch name" : " needs a file"));
            // Binds to the field the option fills, so the three options share one assignment. The
            // assignment also moves `i` past the value; without that the next turn would read the
            // value as an option.
            QString& target = a == "--batch" ? o.batchName : a == "--run" ? o.runFile : o.outFile;
            target = args[++i];
        } else if (a == "--comma") {
            o.comma = true;
        } else if (a == "--replace") {
            o.replace = true;
        } else if (a == "--add-family" || a == "--check-family" || a == "--db-type" ||
                   a == "--connect" || a == "--fact" || a == "--time-dimension" ||
                   a == "--database-name" || a == "--dimension" || a == "--measure" ||
                   a == "--exclude" || a == "--calculated") {
            // A value of spaces alone counts as missing here. The value itself is stored
            // untrimmed.
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty() ||
                args[i + 1].startsWith("--"))
                return fail(a + " needs a value");
            // The single-valued family options overwrite an earlier value, while --dimension,
            // --measure, --exclude and --calculated add to lists in the order given.
            const QString v = args[++i];
            if (a == "--add-family")
                o.addFamily = v;
            else if (a == "--check-family")
                o.checkFamily = v;
            else if (a == "--db-type")
                o.databaseType = v;
            else if (a == "--connect")
                o.connect = v;
            else if (a == "--fact")
                o.factTable = v;
            else if (a == "--time-dimension")
                o.timeDimension = v;
            else if (a == "--database-name")
                o.databaseName = v;
            else if (a == "--dimension")
                o.dimensionChoices << v;
            else if (a == "--measure")
                o.measureChoices << v;
            else if (a == "--exclude")
                o.excludedColumns << v;
            else
                o.calculatedChoices << v;
        } else if (a == "--html") {
            o.html = true;
        } else if (a == "--sql" || a == "--batch-step" || a == "--logs") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith("--"))
                return fail(a + (a == "--logs" ? " needs a folder" : " needs a file"));
            QString& target = a == "--sql" ? o.sqlFile : a == "--logs" ? o.stepLogs : o.batchStep;
            target = args[++i];
        } else if (a == "--jobs") {
            bool ok = false;
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            // Zero is allowed here, unlike for --fact-rows, because it asks for one job per core.
            if (!ok || n < 0) return fail("--jobs needs a whole number (0: one per core)");
            o.jobs = n;
            ++i;
        } else if (a.startsWith("-platform") || a.startsWith("-style")) {
            // The next argument is skipped as the option's value: `-platform offscreen` uses up
            // two entries, and without the step "offscreen" would be refused as an unknown option.
            ++i;  // Qt's own options, already taken by QApplication
        } else {
            return fail("Unknown option: " + a);
        }
    }
    if (o.factRows && o.sampleDir.isEmpty()) return fail("--fact-rows goes with --sample DIR");
    // True as soon as one option is present that only makes sense while describing a family. With
    // --add-family missing the command is refused, so `--check-family A --fact T` fails here and
    // does not quietly ignore the table.
    const bool describing = !o.databaseType.isEmpty() || !o.connect.isEmpty() ||
                            !o.factTable.isEmpty() || !o.timeDimension.isEmpty() ||
                            !o.databaseName.isEmpty() || o.replace ||
                            !o.dimensionChoices.isEmpty() || !o.measureChoices.isEmpty() ||
                            !o.excludedColumns.isEmpty() || !o.calculatedChoices.isEmpty();
    if (describing && o.addFamily.isEmpty())
        return fail(
            "--db-type, --connect, --fact and the other family options go with "
            "--add-family NAME");
    if (!o.addFamily.isEmpty() &&
        (o.databaseType.isEmpty() || o.connect.isEmpty() || o.factTable.isEmpty()))
        return fail("--add-family needs --db-type TYPE, --connect TEXT and --fact TABLE");
    // A batch step is checked on its own and returns early, because the rules further down would
    // refuse it: they allow --out only with --run, and --logs only with --batch-step. The
    // comparison of the two tests with "-" demands both or neither, so `--out - --logs -` passes
    // and `--out - --logs dir` is refused.
    if (!o.batchStep.isEmpty()) {
        // One report of a parallel batch, started by that batch.
        if (!o.batchName.isEmpty() || !o.runFile.isEmpty() || !o.addFamily.isEmpty() ||
            !o.checkFamily.isEmpty() || o.outFile.isEmpty() || o.stepLogs.isEmpty() ||
            (o.outFile == QLatin1String("-")) != (o.stepLogs == QLatin1String("-")))
            return fail("--batch-step goes alone with --out FILE and --logs FOLDER");
        return o;
    }
    if (!o.stepLogs.isEmpty()) return fail("--logs goes with --batch-step");
    // Counts the modes asked for. `--add-family A --check-family B` gives 2 and is refused at
    // once; `--batch N --run F` also gives 2, but names neither family mode and so falls through
    // to the message written for that pair.
    const int modes = int(!o.batchName.isEmpty()) + int(!o.runFile.isEmpty()) +
                      int(!o.addFamily.isEmpty()) + int(!o.checkFamily.isEmpty());
    if (modes > 1 && (!o.addFamily.isEmpty() || !o.checkFamily.isEmpty()))
        return fail("--batch, --run, --add-family and --check-family go one at a time");
    if (!o.batchName.isEmpty() && !o.runFile.isEmpty())
        return fail("--batch and --run cannot be used together");
    if (!o.runFile.isEmpty() && o.outFile.isEmpty()) return fail("--run needs --out FILE");
    // Reached with --run only when --out is there too, so what remains to refuse is an output file
    // or a comma format without a report to run.
    if (o.runFile.isEmpty() && (!o.outFile.isEmpty() || o.comma))
        return fail("--out and --comma go with --run FILE");
    if (o.html && o.batchName.isEmpty() && o.runFile.isEmpty())
        return fail("--html goes with --batch NAME or --run FILE");
    if (!o.sqlFile.isEmpty() && o.batchName.isEmpty() && o.runFile.isEmpty())
        return fail("--sql goes with --batch NAME or --run FILE");
    // The default is 1, so an explicit `--jobs 1` without --batch cannot be told from no option
    // and is accepted; `--jobs 4` or `--jobs 0` is refused.
    if (o.jobs != 1 && o.batchName.isEmpty()) return fail("--jobs goes with --batch NAME");
    return o;
}

QString commandLineUsage() {
    return "Usage: velmora [--no-splash] [--sample DIR [--fact-rows N]]\n"
           "       velmora --batch NAME [--jobs N] [--html] [--sql FILE]\n"
           "       velmora --run FILE.QRY --out FILE [--comma] [--html] [--sql FILE]\n"
           "  --no-splash          start without the splash window\n"
           "  --sample DIR         create the sample warehouse in DIR and end\n"
           "  --fact-rows N        number of fact rows of the sample\n"
           "  --batch NAME         run every report of the report folder as batch NAME,\n"
           "                       without a window; exit code 1 when a report failed\n"
           "  --run FILE.QRY       open and run one report without a window and write\n"
           "  --out FILE           its result to FILE (tab-delimited, or comma-delimited\n"
           "  --comma              with --comma); exit code 1 when it failed;\n"
           "                       FILE.xlsx writes an Excel workbook, FILE.html a web page\n"
           "  --html               also write each text result as a web page (.html)\n"
           "  --jobs N             run up to N reports of the batch at once (default 1;\n"
           "                       0: one per core); results and log as with --jobs 1\n"
           "  --sql FILE           write the statements each run sent, with their times,\n"
           "                       to FILE (a script for the database's own client)\n"
           "  --batch-step FILE    (used by --jobs) one report of a batch, with --out FILE\n"
           "                       and --logs FOLDER (\"-\" for both: on the standard input)\n"
           "\n"
           "Your own warehouse:\n"
           "       velmora --add-family NAME --db-type TYPE --connect TEXT --fact TABLE\n"
           "               [--time-dimension TABLE] [--database-name DBNAME] [--replace]\n"
           "               [--dimension TABLE:FACTKEY=DIMKEY]... [--measure COLUMN[:FORMAT]]...\n"
           "               [--exclude COLUMN]... [--calculated NAME=EXPRESSION[:FORMAT]]...\n"
           "       velmora --check-family NAME\n"
           "  --add-family NAME    describe a family from the warehouse's catalogue and write\n"
           "                       it into the metadata database (nothing is written when\n"
           "                       anything is missing or ambiguous; exit code 1 then)\n"
           "  --db-type TYPE       ACCESS (a SQLite file), POSTGRESQL, INFORMIX, MSSQL,\n"
           "                       SYBASE, REDBRICK or ORACLE (ODBC)\n"
           "  --connect TEXT       the SQLite file, or the connection data without password\n"
           "                       (logins come from the batch login file)\n"
           "  --fact TABLE         the fact table\n"
           "  --time-dimension T   the time dimension when several dimensions have dates\n"
           "  --database-name N    the name of the metadata's Database row\n"
           "  --replace            describe an existing family anew (its reports are kept)\n"
           "  --dimension T:F=D    dimension table T joined on fact key F = dimension key D\n"
           "  --measure C[:FMT]    fact column C is a measure (with display format FMT)\n"
           "  --exclude C          leave fact column C out\n"
           "  --calculated N=E[:FMT]  calculated measure N, fact fields in braces: "
           "{SALES}/{UNITS}\n"
           "  --check-family NAME  check a family's rows against its warehouse; one line per\n"
           "                       finding; exit code 0 only when the family is sound\n";
}

// Both signs are needed: a program in /usr/bin counts as installed only when /usr/share/velmora is
// a folder, so a build folder that merely happens to be called bin does not.
bool isInstalledLayout(const QString& programFolder) {
    const QDir bin(programFolder);
    return bin.dirName() == QLatin1String("bin") &&
           QFileInfo(bin.absoluteFilePath("../share/velmora")).isDir();
}

QString usersDataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // writableLocation returns an empty text when it can find no location; without the fallback
    // the result would be a folder at the root of the file system.
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(base + "/Velmora");
}

QString chooseApplicationFolder(const QString& programFolder) {
    const QFileInfo info(programFolder);
    // An installed program never writes beside itself, even when it could (run as root).
    if (!programFolder.isEmpty() && info.isDir() && info.isWritable() &&
        !isInstalledLayout(programFolder))
        return QDir::cleanPath(info.absoluteFilePath());
    const QString data = usersDataFolder();
    // The folder has to exist before the caller puts settings or databases into it; mkpath also
    // creates missing parents and accepts a folder that is already there.
    QDir().mkpath(data);
    return data;
}

QString noPrinterMessage() {
    return "You have not installed a printer driver on this computer. Printing will be disabled "
           "until you install a printer...";
}

QString engineRefusedMessage() {
    return "This application only supports Jet V3.0 databases. The Meta Store requires it.";
}

// engineVersion, engineVersionSupported and runSample stay unset. The engine check then asks the
// engine itself and uses the standard test, and --sample ends with code 2 unless the caller fills
// in runSample.
StartupServices defaultServices() {
    StartupServices s;
    // Qt always prints to a PDF file, so a desktop without a system printer can still
    // print (print::openSystemPrinter falls back to a PDF file); the probe never fails.
    s.probePrinter = [] { return true; };
    s.printerFonts = [] { return QFontDatabase::families(); };
    s.showSplash = [](int ms) {
        SplashWindow splash;
        splash.showFor(ms);
    };
    s.createEngine = [] { return engine::createEngine(); };
    s.openDocument = desktopOpener();
    s.memoryFigures = [] { return readMemoryFigures(); };
    return s;
}

void SessionBusyPointer::setBusy(bool on) {
    // The cursor belongs to the widget application, so a session without a window, or a process
    // with a plain QCoreApplication, leaves it alone.
    if (!session_.window || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Qt keeps override cursors on a stack, so calls nest: two with true need two with false
    // before the normal pointer returns. A surplus false finds no override cursor and does
    // nothing.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

namespace {

// The first state, "no family": through the workbench's restart procedures; a session
// whose subsystems attach no workbench has only the window to reset, and one that
// attaches no window side either only hides the main window's report frame.
void resetToNoFamily(Session& s) {
    // Depends on the subsystems having been attached already, since they set `restart` and
    // `restartWindow`. Called earlier, it would take the fallback below even in a session that has
    // a workbench.
    if (s.restart) {
        s.restart->clearandhide();
        return;
    }
    if (!s.restartWindow && s.window) s.window->makeRptSpreadVisible(false);
    reports::clearWindowOnly(s.app, s.restartWindow);
}

}  // namespace

layout::PrintingSpecs SessionBlankSpecs::blankPrintingSpecs() const {
    // Reads the session's print defaults at each call, so a blank report made after the settings
    // were applied gets their font and paper.
    return print::defaultPrintSpecs(session_.print);
}

namespace {

// The status display's pending events: the program's event loop, the same for every
// session (it keeps nothing).
class EventLoopStatusHost final : public StatusHost {
  public:
    void processEvents() override { QCoreApplication::processEvents(); }
};

StatusHost& eventLoopStatusHost() {
    // One static object serves all sessions, so the reference a StatusDisplay receives stays valid
    // for as long as that session exists.
    static EventLoopStatusHost host;
    return host;
}

}  // namespace

// The error handler is given references to `app`, `settings`, `install` and `errorState`; these
// are declared before `errors` in Session and so are built before it and destroyed after it.
// Moving `errors` above them in the struct would break that order.
Session::Session(Interaction& ui_)
    : ui(ui_),
      errors(app, settings, install, errorState, ui_),
      keys(std::make_unique<QtKeyState>()) {
    errors.setVersion(VELMORA_VERSION);
    // Needs `keys` to be set, since it is dereferenced here. Being declared after `keys`, the
    // status display is also destroyed before it.
    status = std::make_unique<StatusDisplay>(app, ui_, *keys, eventLoopStatusHost());
}

void SessionWindowStatus::rememberPanels(const StatusBar& panels) {
    session_.status->rememberPanels(panels);
}

void SessionWindowStatus::clearPanels(StatusBar& panels) {
    session_.status->DisplayStatusBar(panels, QString(), QString(), std::nullopt, true);
}

namespace {

// The Options form of a session without a window: its name only, never shown.
class UnshownOptionsForm : public NamedForm {
  public:
    QString formName() const override { return QStringLiteral("Options"); }
    int exec() override { return 0; }
};

}  // namespace

// The order is a chain: the registry needs the store, the options logic needs the registry, the
// dialog needs the logic, and SetupRegistryInfo needs the registry and a form. The print settings
// come last because they are copied from what that step leaves in `settings`.
void shellSetupRegistryInfo(Session& s) {
    if (auto install = openInstallationStore()) s.install = loadInstallationSettings(*install);
    // A store that is already open is kept. The first-run sample step may have opened it before,
    // and a caller can set its own.
    if (!s.store) s.store = Registry::openUserStore();
    s.registry = std::make_unique<Registry>(*s.store, s.app.applicationFolder);
    s.optionsLogic = std::make_unique<OptionsLogic>(*s.registry, s.settings, s.ui, s.app);
    if (s.windowless) {
        // Lives only for the call below, so `optionsForm` stays null in a windowless session.
        UnshownOptionsForm options;
        SetupRegistryInfo(s.errors, *s.registry, s.settings, options, s.metadata.get());
    } else {
        Session* session = &s;
        // The font list is passed as a function over the session, so the dialog gets the list as
        // it stands when it asks, not a copy made now.
        s.optionsForm = std::make_unique<OptionsForm>(
            *s.optionsLogic, [session] { return session->print.printerFonts; });
        SetupRegistryInfo(s.errors, *s.registry, s.settings, *s.optionsForm, s.metadata.get());
    }
    applyPrintSettings(s);
}

void applyPrintSettings(Session& s) {
    s.print.setAllFonts(s.settings.defaultFont);
    if (s.settings.euroPaper) s.print.useEuroPaper();
}

void createMetaStore(Session& s) {
    // Without an engine both members stay null, and the settings step then receives a null
    // metadata pointer. The start-up allows this when no createEngine service is set.
    if (!s.engine) return;
    s.meta = std::make_unique<MetaHandler>(*s.engine, s.errors, s.app, s.settings, s.install);
    s.metadata = std::make_unique<MetaStartup>(*s.meta);
}

void openDataEnvironment(Session& s) {
    if (!s.engine) return;
    s.connection = std::make_unique<Connection>(*s.engine, s.errors, s.app, s.install);
    // The failed connection is not returned to the caller as a result; the exception ends the
    // start-up with exit code 1.
    if (!s.connection->OpenEnvironment()) throw ProgramEnd(1);
}

namespace {

// The status display's window side: the main window's menus and its repaint. Detaches
// itself from the display before it goes (the session's attachments go before the window).
class WindowStatusSide final : public StatusWindow {
  public:
    WindowStatusSide(StatusDisplay& status, MainWindow& window) : status_(status), w_(window) {
        // The display holds a plain pointer to this object, so the destructor takes it back.
        // Otherwise a status text written during teardown would reach a destroyed window side.
        status_.attachWindow(this);
    }
    ~WindowStatusSide() override { status_.attachWindow(nullptr); }
    void applyCommandState(const QString& state) override { w_.setCommandState(state); }
    void refreshWindow() override { w_.repaint(); }

  private:
    StatusDisplay& status_;
    MainWindow& w_;
};

// The shell's commands and the status bar writer, attached to the main window.
void attachShell(Session& s) {
    MainWindow& w = *s.window;
    Session* session = &s;
    ActionRegistry& a = w.actions();
    // The handlers keep pointers to the session and the window, both of which must outlive the
    // actions. The timing and SQL forms are built anew for each click and so show the current
    // timer and statements.
    a.attach("mnuTiming", [session, &w] {
        ShowTimeForm form(session->timer, &w);
        mnuTiming_Click(session->errors, form);
    });
    a.attach("mnuSQL", [session, &w] {
        SqlForm form(session->errorState.reportSQL, &w, &session->statements);
        mnuSQL_Click(session->errors, form);
    });
    a.attach("mnuOptions", [session] {
        if (!session->optionsForm) return;
        // Without a metadata store there is nothing for the full Options command to work with, so
        // the dialog is only shown.
        if (session->metadata) {
            mnuOptions_Click(session->errors, session->settings, *session->optionsForm,
                             *session->metadata);
        } else {
            session->ui.showForm(*session->optionsForm);
        }
    });
    // shared_ptr<void> remembers how to delete the real type, so the destructor that detaches from
    // the status display still runs. Being added before the subsystems' attachments, this one
    // outlives them.
    s.attachments.push_back(std::make_shared<WindowStatusSide>(*s.status, w));
}

}  // namespace

Session::~Session() {
    // The attachments (the report grid among them) go before the window; a window still
    // on screen would have its views read them while it hides during its own destruction.
    // Later attachments build on earlier ones (the report window's widgets on the
    // workbench's grid and family): they go first.
    if (window) window->hide();
    while (!attachments.empty()) attachments.pop_back();
}

// Usable only after step 15 has created the window or the sink; before that both pointers are null
// and the sink would be dereferenced.
StatusBar& Session::panels() { return window ? window->panels() : *statusSink; }

namespace {

std::unique_ptr<Session> startSession(Interaction& ui, const StartupServices& sv,
                                      StartupSteps& steps, const StartupOptions& options,
                                      int* exitCode, const QString& programFile, bool withWindow) {
    // The session sits on the heap and stays at one address, which the references and pointers
    // taken by its members and by the handlers below rely on.
    auto s = std::make_unique<Session>(ui);
    s->windowless = !withWindow;
    // Taken before any step runs, since later work can change the process's current directory.
    s->startDirectory = QDir::currentPath();
    AppState& app = s->app;
    if (exitCode) *exitCode = 0;
    try {
        // 1. Errors end the program until the main window is loaded.
        app.startup = true;
        Procedure p(s->errors, "main", "Orlin1");
        p.step([&] {
            // 2-5. Application state.
            app.columnStatusWord = QStringLiteral("full");
            app.dayNames = standardDayNames();
            app.reportName.clear();
            const QString program =
                programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile;
            const QFileInfo info(program);
            app.programFileName = info.fileName();
            app.programFolder = QDir::cleanPath(info.absolutePath());
            app.applicationFolder = chooseApplicationFolder(info.absolutePath());
            s->print.printJobCounter = 0;
            app.reportExpanded = false;
            app.drillAcrossAllowed = true;
            app.printerAvailable = true;
            app.flags.reportRunning = false;
            app.flags.reportOpening = false;
            app.flags.batchRunning = false;
        });
        // 6. Printer probe: without a printer, printing stays disabled for the run.
        p.step([&] {
            bool ok = false;
            try {
                // An unset probe counts as a printer that answers, while one that throws counts as
                // none; the start-up goes on in either case.
                ok = !sv.probePrinter || sv.probePrinter();
            } catch (...) {
                ok = false;
            }
            if (!ok) {
                ui.msgBox(noPrinterMessage());
                app.printerAvailable = false;
            }
        });
        // 7. Print defaults (a fresh PrintDefaults holds them).
        p.step([&] { s->print = PrintDefaults{}; });
        // 8. Splash window.
        p.step([&] {
            if (options.splash && sv.showSplash) sv.showSplash(kSplashMilliseconds);
        });
        // 9. The print setup's font list. The command line prints nothing and shows no
        // print setup: it does not pay for reading the font configuration.
        p.step([&] {
            // Has to follow step 7, which replaces the whole `print` object and would throw the
            // font list away.
            if (withWindow && app.printerAvailable && sv.printerFonts)
                s->print.printerFonts = sv.printerFonts();
        });
        // 10. Jet's LIKE wildcard.
        p.step([&] { app.likeWildcard = QLatin1Char('*'); });
        // 11. Engine check.
        p.step([&] {
            if (sv.createEngine) s->engine = sv.createEngine();
            // With neither a version text nor an engine there is nothing to check. Past this line,
            // a missing engineVersion means the engine exists, so the call on it below is valid.
            if (!sv.engineVersion && !s->engine) return;
            const QString version = sv.engineVersion ? sv.engineVersion() : s->engine->version();
            const bool ok = sv.engineVersionSupported ? sv.engineVersionSupported(version)
                                                      : engine::engineVersionSupported(version);
            if (!ok) {
                ui.msgBox(engineRefusedMessage());
                throw ProgramEnd(1);
            }
        });
        // 12. Settings, metadata workspace and metadata validation.
        p.step([&] { steps.prepareSample(*s); });
        // Runs before the settings step, which is handed the session's metadata side, and after
        // the sample step, which may have created the metadata database.
        p.step([&] { steps.createMetadataStore(*s); });
        p.step([&] { steps.setupRegistryInfo(*s); });
        // 13. Data workspace.
        p.step([&] { steps.openEnvironment(*s); });
        // 14.
        app.resultsPresent = false;
        // 15. Main window; the command line's session has none.
        p.step([&] {
            if (!withWindow) {
                // Created before the subsystems attach, so that panels() already has a target when
                // they call it.
                s->statusSink = std::make_unique<StatusSink>();
                loadFormState(app);
                app.commandState = cmdstate::kClose;
                steps.attachSubsystems(*s);
                resetToNoFamily(*s);
                return;
            }
            s->window = std::make_unique<MainWindow>(app, ui, s->windowStatus, &s->errors);
            MainWindow& w = *s->window;
            Session* session = s.get();
            // The code is stored in the session as well as given to the event loop, and
            // velmoraMain prefers the stored one. The captured pointer is valid because the
            // session owns the window that holds this hook.
            w.hooks().endProgram = [session](int code) {
                session->ended = true;
                session->exitCode = code;
                QCoreApplication::exit(code);
            };
            WindowCommandContext ctx;
            ctx.version = VELMORA_VERSION;
            if (sv.openDocument) ctx.openDocument = sv.openDocument;
            if (sv.memoryFigures) ctx.memory = sv.memoryFigures;
            installWindowCommands(w, &s->errors, ctx);
            // From here the order matters: shell commands and subsystems attach first, then the
            // form loads, the reset uses the restart procedures just attached, and the window is
            // shown last, already in its "no family" state.
            attachShell(*s);
            steps.attachSubsystems(*s);
            w.formLoad();
            resetToNoFamily(*s);
            w.showMain();
        });
        // Catches a start in which a step left the procedure without a ProgramEnd reaching this
        // point; it too ends with code 1.
        if (p.leaving()) throw ProgramEnd(1);
    } catch (const ProgramEnd& e) {
        if (exitCode) *exitCode = e.code();
        // Leaving here destroys the half-built session, so its destructor must cope with members
        // that were never set, such as a null window.
        return nullptr;
    }
    return s;
}

}  // namespace

std::unique_ptr<Session> startVelmora(Interaction& ui, const StartupServices& services,
                                      StartupSteps& steps, const StartupOptions& options,
                                      int* exitCode, const QString& programFile) {
    return startSession(ui, services, steps, options, exitCode, programFile, true);
}

std::unique_ptr<Session> startWithoutWindow(Interaction& ui, const StartupServices& services,
                                            StartupSteps& steps, const StartupOptions& options,
                                            int* exitCode, const QString& programFile) {
    // The caller's services are const, so the splash is removed from a copy; step 8 skips an unset
    // showSplash.
    StartupServices sv = services;
    sv.showSplash = {};
    return startSession(ui, sv, steps, options, exitCode, programFile, false);
}

bool runsWithoutWindow(const QStringList& args) {
    const auto options = parseCommandLine(args, nullptr);
    // Must give the same answer as runWithoutWindow. A refused command line counts as true, since
    // reporting it needs no window, while `--sample d --batch N` is false because the batch takes
    // precedence.
    return !options || options->help || (!options->sampleDir.isEmpty() && !options->headless());
}

// An empty result means that the program should go on; a value is the final exit code.
std::optional<int> runWithoutWindow(const QStringList& args, const SampleCommand& runSample) {
    QString error;
    const auto options = parseCommandLine(args, &error);
    QTextStream err(stderr);
    if (!options) {
        err << error << "\n" << commandLineUsage();
        return 2;
    }
    if (options->help) {
        QTextStream(stdout) << commandLineUsage();
        return 0;
    }
    // Scheduled runs come before the sample.
    if (options->sampleDir.isEmpty() || options->headless()) return std::nullopt;
    if (!runSample) {
        err << "This program cannot create the sample warehouse.\n";
        return 2;
    }
    return runSample(*options);
}

int velmoraMain(QApplication& qapp, const StartupServices& services, StartupSteps& steps,
                Interaction& ui) {
    if (const auto done = runWithoutWindow(QCoreApplication::arguments(), services.runSample))
        return *done;
    const auto options = parseCommandLine(QCoreApplication::arguments(), nullptr);
    // The second parse needs no check: runWithoutWindow has already returned 2 for arguments that
    // do not parse, and the arguments are the same.
    if (options->headless()) return steps.runHeadless(*options, services);
    int code = 0;
    std::unique_ptr<Session> session = startVelmora(ui, services, steps, *options, &code);
    if (!session) return code;
    try {
        // A ProgramEnd thrown while events are handled ends the program with its own code here and
        // goes no further.
        code = qapp.exec();
    } catch (const ProgramEnd& e) {
        code = e.code();
    }
    // A code recorded by endProgram wins over the event loop's result or a caught ProgramEnd. It
    // is read before the session is destroyed on return.
    return session->ended ? session->exitCode : code;
}

}  // namespace vl::window
