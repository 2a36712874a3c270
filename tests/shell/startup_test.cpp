// The start-up sequence end to end with scripted dialogs and injected platform probes.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QToolBar>

#include <functional>

#include "shell/sample_startup.h"
#include "shell/startup.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace {

using namespace vl::window;

// The start-up's steps as each test gives them: a step the test does not set does nothing
// (the program's own steps are named where a test wants them).
struct TestSteps final : StartupSteps {
    std::function<void(Session&)> sample, store, registry, environment, attach;
    void prepareSample(Session& s) override { run(sample, s); }
    void createMetadataStore(Session& s) override { run(store, s); }
    void setupRegistryInfo(Session& s) override { run(registry, s); }
    void openEnvironment(Session& s) override { run(environment, s); }
    void attachSubsystems(Session& s) override { run(attach, s); }
    int runHeadless(const StartupOptions&, const StartupServices&) override {
        ADD_FAILURE() << "a window start-up runs no scheduled work";
        return 1;
    }
    // Calling an empty std::function throws std::bad_function_call, so an unset step is tested for
    // first.
    static void run(const std::function<void(Session&)>& step, Session& s) {
        if (step) step(s);
    }
};

class StartupTest : public ::testing::Test {
  protected:
    // A test holds the Session in a local variable, so it is destroyed before these members it was
    // started with.
    vl::ScriptedInteraction ui;
    StartupServices services;
    TestSteps steps;
    QString programFile;
    // Starts at -1, so a test that expects 0 also proves that the start-up wrote the code.
    int code = -1;

    void SetUp() override {
        // SetUp() writes no file of this name; the path matters because the start-up takes the
        // application folder and the program's file name, "velmora", from it.
        programFile = vltest::freshDir("program") + "/velmora";
        services.probePrinter = [] { return true; };
        services.printerFonts = [] { return QStringList{"Courier", "Times"}; };
        // Unlike the two printer probes above, this is the real engine, so the version check runs
        // against its own version unless a test sets engineVersion.
        services.createEngine = [] { return vl::engine::createEngine(); };
    }
    // Leaves the splash off unless a test passes its own options; a default StartupOptions has it
    // on. A null result means the program ended during start-up, with the reason in ui's messages
    // and the exit status in code.
    std::unique_ptr<Session> start(StartupOptions options = noSplash()) {
        return startVelmora(ui, services, steps, options, &code, programFile);
    }
    static StartupOptions noSplash() {
        StartupOptions o;
        o.splash = false;
        return o;
    }
};

TEST_F(StartupTest, NormalStartShowsTheWindowInCloseReport) {
    int splashMs = 0;
    services.showSplash = [&](int ms) { splashMs = ms; };
    auto s = start(StartupOptions{});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(splashMs, 4000);
    EXPECT_TRUE(ui.messages().empty());
    const vl::AppState& app = s->app;
    EXPECT_FALSE(app.startup);
    EXPECT_EQ(app.columnStatusWord, "full");
    ASSERT_EQ(app.dayNames.size(), 28);
    EXPECT_EQ(app.dayNames.first(), "Monday,");
    EXPECT_EQ(app.dayNames.last(), "Sun");
    EXPECT_EQ(app.applicationFolder, QDir::cleanPath(QFileInfo(programFile).absolutePath()));
    EXPECT_EQ(app.programFileName, "velmora");
    EXPECT_EQ(app.likeWildcard, QChar('*'));
    EXPECT_TRUE(app.printerAvailable);
    EXPECT_FALSE(app.resultsPresent);
    EXPECT_EQ(app.commandState, "CLOSE REPORT");
    // No registry step is set in this test, so the font and page size are what the start-up gives
    // before any settings are read.
    EXPECT_EQ(s->print.specs.fontName, "Courier");
    EXPECT_EQ(s->print.pageWidth, 612);
    EXPECT_EQ(s->print.pageHeight, 792);
    EXPECT_EQ(s->print.printerFonts, (QStringList{"Courier", "Times"}));
    ASSERT_NE(s->engine, nullptr);
    EXPECT_TRUE(vl::engine::engineVersionSupported(s->engine->version()));
    ASSERT_NE(s->window, nullptr);
    EXPECT_TRUE(s->window->isVisible());
    EXPECT_EQ(s->window->windowTitle(), "Velmora");
    EXPECT_FALSE(s->window->reportFrame()->isVisible());
    EXPECT_TRUE(s->window->actions().action("mnuNewReport")->isEnabled());
    EXPECT_FALSE(s->window->actions().action("mnuSave")->isEnabled());
    // --no-splash: no splash window.
    splashMs = 0;
    // The default noSplash() must keep showSplash from being called, so the reset splashMs stays
    // 0. The first session is still alive while this one starts.
    auto again = start();
    EXPECT_EQ(splashMs, 0);
}

TEST_F(StartupTest, NoPrinterOneMessageThenNormalStartWithPrintingOff) {
    services.probePrinter = [] { return false; };
    bool fontsAsked = false;
    // Replaces the fixture's font list to record whether it is asked for; without a printer the
    // start-up must leave it alone.
    services.printerFonts = [&] {
        fontsAsked = true;
        return QStringList{};
    };
    auto s = start();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "You have not installed a printer driver on this computer. Printing will be "
              "disabled until you install a printer...");
    EXPECT_FALSE(s->app.printerAvailable);
    EXPECT_FALSE(fontsAsked);
    // Each change of state sets the menu entries anew, so the missing printer has to hold Print
    // and Setup off in all five states, not just in the one the start ends in.
    for (const char* state :
         {"RUNNING REPORT", "OPEN REPORT", "SOME COLUMNS REPORT", "RUN REPORT", "CLOSE REPORT"}) {
        s->window->setCommandState(state);
        EXPECT_FALSE(s->window->actions().action("mnuPrint")->isEnabled()) << state;
        EXPECT_FALSE(s->window->actions().action("mnuSetup")->isEnabled()) << state;
    }
    // A probe that throws counts as no printer.
    ui.clearRecord();
    // The return type must be written out: a body that only throws would be deduced as void, which
    // does not fit a probe returning bool.
    services.probePrinter = []() -> bool { throw std::runtime_error("no driver"); };
    auto t = start();
    ASSERT_NE(t, nullptr);
    // The record was cleared after the first start, so this one message belongs to the second
    // start alone.
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_FALSE(t->app.printerAvailable);
}

TEST_F(StartupTest, RefusedEngineVersionEndsWithItsMessage) {
    // An engine older than the one the program needs, judged by the engine's own check.
    services.engineVersion = [] { return QStringLiteral("2.1"); };
    bool settingsRead = false;
    // The registry step serves as a marker: if it runs, the start went on past the refused
    // version.
    steps.registry = [&](Session&) { settingsRead = true; };
    auto s = start();
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(settingsRead);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "This application only supports Jet V3.0 databases. The Meta Store requires it.");
}

TEST_F(StartupTest, AnErrorBeforeTheWindowIsLoadedEndsTheProgramAfterItsReport) {
    bool environmentOpened = false;
    steps.registry = [](Session&) {
        throw vl::VlError(3044, "Not a valid path.", "DAO.Workspace");
    };
    // The environment step follows the registry step, so a flag still false shows that the thrown
    // error stopped the sequence there.
    steps.environment = [&](Session&) { environmentOpened = true; };
    auto s = start();
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(environmentOpened);
    ASSERT_EQ(ui.messages().size(), 1u);
    // Error 3044 is reported under the type "DOS File error" with its number on the next line.
    // Only this beginning is compared; the rest of the text is left open.
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = DOS File error\nNumber = 3044\n"));
}

TEST_F(StartupTest, ServicesRunInOrderAndSubsystemsAttachBeforeTheFirstState) {
    QStringList order;
    services.showSplash = [&](int) { order << "splash"; };
    steps.sample = [&](Session&) { order << "sample"; };
    steps.registry = [&](Session&) { order << "registry"; };
    steps.environment = [&](Session&) { order << "environment"; };
    // The window's side of the first state, recorded.
    struct RecordingWindow final : vl::reports::RestartWindow {
        // Takes the test's own list by reference, so the window's entry lands among those of the
        // steps. Only hideFamilyDisplay() records, so one reset adds one "hide family".
        explicit RecordingWindow(QStringList& o) : order(o) {}
        void hideReport() override {}
        void hideFamilyDisplay() override { order << "hide family"; }
        void removeFamilyPanels() override {}
        void clearFamilyLists() override {}
        void clearTitles() override {}
        void resetDisplayState() override {}
        void showHeader(const vl::reports::ReportHeader&) override {}
        void setLegendLabels(const QStringList&) override {}
        void fillInGroupPanel() override {}
        QStringList& order;
    } window(order);
    steps.attach = [&](Session& s) {
        order << "attach";
        // The window exists by this step although its first state is not set yet, so commands can
        // already be attached to its menu entries by name.
        EXPECT_TRUE(s.window->actions().attach("mnuSave", [] {}));
        // The session keeps a plain pointer. The window is declared before s below and so outlives
        // it.
        s.restartWindow = &window;
    };
    auto s = start(StartupOptions{});
    ASSERT_NE(s, nullptr);
    // "hide family" comes last because the first state is set through the window that the attach
    // step has just supplied. Attached any later, it would miss that reset.
    EXPECT_EQ(order, (QStringList{"splash", "sample", "registry", "environment", "attach",
                                  "hide family"}));
}

TEST_F(StartupTest, BadSettingsShowTheRegistryMessageAndTheOptionsForm) {
    // Settings outlast a test, such as the "Euro Paper?" value written further down. Without this
    // the outcome would depend on which tests ran before.
    QSettings("Velmora", "Velmora").clear();
    steps.registry = shellSetupRegistryInfo;
    int formsShown = 0;
    // The scripted form counts its showing and returns without mending a path. The start goes on
    // all the same, and metadataPathBad is still true afterwards.
    ui.onForm("Options", [&](vl::NamedForm&) {
        ++formsShown;
        return 1;
    });
    auto s = start();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Your Registry entries are not Correct. \nPlease use 'Options' form to fix them.");
    EXPECT_EQ(ui.shown()[0].title, "Registry.");
    EXPECT_EQ(formsShown, 1);
    EXPECT_TRUE(s->settings.metadataPathBad);
    // The settings' font replaces the start-up default in every printed element.
    EXPECT_EQ(s->print.specs.fontName, "Times New Roman");
    EXPECT_EQ(s->print.pageWidth, 612);

    // With the three paths in place and European paper the start is silent.
    const QString folder = s->app.applicationFolder;
    // Ends the first session before its folder and settings are changed for the second. The
    // folder's path was copied out first, because it is read from the session.
    s.reset();
    // Opening for writing creates the file, and the temporary QFile closes it at once. An empty
    // file is enough, since no metadata store is set here to read it.
    QFile(folder + "/VLMETA.MDB").open(QIODevice::WriteOnly);
    QFile(folder + "/NodalGrp.MDW").open(QIODevice::WriteOnly);
    QDir(folder).mkpath("Query");
    // The spaces and small letters are deliberate: " yes " must still count as yes and turn the
    // 612 by 792 page into 583 by 835.
    QSettings("Velmora", "Velmora").setValue("Euro Paper?", " yes ");
    ui.clearRecord();
    auto t = start();
    ASSERT_NE(t, nullptr);
    // The streamed text is evaluated only when the check fails, that is when there is a message,
    // so [0] is not reached on an empty list.
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    // The counter is not reset between the starts: 1 is the form from the first one, and the
    // second adds none.
    EXPECT_EQ(formsShown, 1);
    EXPECT_EQ(t->print.pageWidth, 583);
    EXPECT_EQ(t->print.pageHeight, 835);
}

// Stand-in for the metadata store's start-up side: an empty metadata database.
class NoFamilies : public vl::MetadataStartup {
  public:
    explicit NoFamilies(QStringList& calls) : calls_(calls) {}
    void useWorkgroupFile(const QString& path) override { calls_ << "workgroup " + path; }
    void OpenMetaWkSpc() override { calls_ << "open"; }
    bool ValidateMetaDB() override {
        calls_ << "validate";
        return false;
    }

  private:
    // A reference to the test's list, so the calls can still be read after the refused start, when
    // the session that owns this object is gone.
    QStringList& calls_;
};

TEST_F(StartupTest, MetadataWithoutFamiliesEndsAfterItsMessage) {
    QSettings("Velmora", "Velmora").clear();
    const QString folder = QFileInfo(programFile).absolutePath();
    // With these two files and the Query folder in place the path check passes, so the start gets
    // as far as validating the metadata.
    QFile(folder + "/VLMETA.MDB").open(QIODevice::WriteOnly);
    QFile(folder + "/NodalGrp.MDW").open(QIODevice::WriteOnly);
    QDir(folder).mkpath("Query");
    QStringList calls;
    // The store step runs before the registry step, which calls this object through s.metadata.
    steps.store = [&](Session& s) { s.metadata = std::make_unique<NoFamilies>(calls); };
    steps.registry = shellSetupRegistryInfo;
    bool environment = false;
    steps.environment = [&](Session&) { environment = true; };
    ui.answer(vl::Answer::No);  // both answers end the program
    auto s = start();
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(environment);
    // The order matters: the workgroup file is named before the workspace is opened, and
    // validation needs the open workspace.
    EXPECT_EQ(calls, (QStringList{"workgroup " + folder + "/NodalGrp.MDW", "open", "validate"}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "The chosen Meta database does not contain any Families.\nDo you want to exit "
              "application?");
}

// The whole chain of the program: first run on a machine without settings creates the
// sample warehouse in the application folder and starts on it without a message.
TEST_F(StartupTest, FirstRunStartsOnTheSampleWarehouse) {
    QSettings("Velmora", "Velmora").clear();
    StartupServices real = defaultServices();
    // Only the two printer probes are replaced, so the result does not depend on the printers of
    // the machine; the other services are the program's defaults.
    real.probePrinter = [] { return true; };
    real.printerFonts = [] { return QStringList{"Courier"}; };
    services = real;
    // The sample step comes first, so the files exist by the time the registry step checks their
    // paths. The attach step stays unset, so no subsystems are attached in this test.
    steps.sample = vl::sample::sampleOnFirstRun;
    steps.store = createMetaStore;
    steps.registry = shellSetupRegistryInfo;
    steps.environment = openDataEnvironment;
    auto s = start();
    // Here the session may be null with no message recorded, so the list is tested before its
    // first entry is read.
    ASSERT_NE(s, nullptr) << (ui.messages().empty() ? "" : ui.messages()[0].toStdString());
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    const QString folder = s->app.applicationFolder;
    for (const char* f : {"VLMETA.MDB", "NodalGrp.MDW", "RETAIL.MDB"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + f)) << f;
    EXPECT_EQ(s->settings.metadataPath, folder + "/VLMETA.MDB");
    EXPECT_NE(s->meta, nullptr);
    EXPECT_NE(s->connection, nullptr);
    EXPECT_TRUE(s->window->isVisible());
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    // Both workspaces are open; the workgroup account was checked against its file once.
    EXPECT_EQ(s->engine->accountChecks(), 1);
}

TEST(CommandLine, OptionsAndRefusals) {
    QString error;
    auto o = parseCommandLine({"velmora"}, &error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->splash);
    o = parseCommandLine({"velmora", "--no-splash", "--sample", "/tmp/s", "--fact-rows", "500"},
                         &error);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->splash);
    EXPECT_EQ(o->sampleDir, "/tmp/s");
    EXPECT_EQ(o->factRows, 500);
    EXPECT_FALSE(o->html);
    // --html is accepted beside --batch; on its own it is among the refusals below.
    o = parseCommandLine({"velmora", "--batch", "Nightly", "--html"}, &error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->html);
    // One case for each refusal: an unknown option, a missing value, a row count that is no
    // number, a row count of zero, --fact-rows without --sample, and --html alone.
    struct Bad {
        QStringList args;
    } bad[] = {{{"velmora", "--bogus"}},
               {{"velmora", "--sample"}},
               {{"velmora", "--sample", "/tmp/s", "--fact-rows", "x"}},
               {{"velmora", "--sample", "/tmp/s", "--fact-rows", "0"}},
               {{"velmora", "--fact-rows", "10"}},
               {{"velmora", "--html"}}};
    for (const Bad& b : bad) {
        // Otherwise a message left by the case before would satisfy the check that this refusal
        // gives its own reason.
        error.clear();
        EXPECT_FALSE(parseCommandLine(b.args, &error)) << b.args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ApplicationFolder, ProgramFolderOrTheUsersDataFolder) {
    const QString dir = vltest::freshDir("writable");
    EXPECT_EQ(chooseApplicationFolder(dir), QDir::cleanPath(dir));
    // A folder that does not exist cannot be written to, so another is chosen, and it must already
    // exist and be writable when the call returns.
    const QString fallback = chooseApplicationFolder("/no/such/folder");
    EXPECT_NE(fallback, "/no/such/folder");
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    EXPECT_TRUE(QFileInfo(fallback).isWritable());

    // An installed layout writes into the user's data folder even when its folder is
    // writable (as for root).
    const QString prefix = vltest::freshDir("installed");
    ASSERT_TRUE(QDir(prefix).mkpath("bin"));
    EXPECT_EQ(chooseApplicationFolder(prefix + "/bin"), prefix + "/bin");
    // The same bin folder was its own application folder one line earlier. Creating share/velmora
    // beside it is the one change, and it alone turns the answer into the user's data folder.
    ASSERT_TRUE(QDir(prefix).mkpath("share/velmora"));
    EXPECT_TRUE(isInstalledLayout(prefix + "/bin"));
    EXPECT_EQ(chooseApplicationFolder(prefix + "/bin"), usersDataFolder());
    EXPECT_TRUE(usersDataFolder().endsWith("/Velmora"));
}

}  // namespace
