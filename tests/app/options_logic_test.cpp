/*
 * Tests the options form without a window, together with the start-up check of the stored settings
 * and the Options command. OptionsLogic keeps the content of the form in plain fields: activate
 * fills them, the leave and browse functions update single boxes, ok checks and stores them, and
 * cancel returns to the stored values. SetupRegistryInfo and mnuOptions_Click show the form
 * through the scripted interaction and then open and validate the metadata, which a fake stands in
 * for. Leaving the program is seen as a ProgramEnd exception.
 */
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QDir>
#include <QFile>

#include "app/error_handler.h"
#include "app/options_logic.h"
#include "app/registry_setup.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl {
namespace {

// The registry's clock is held at this moment, so both the labels and the stored date and time can
// be compared exactly.
const QDateTime kMoment(QDate(2024, 2, 29), QTime(9, 30, 15));
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

// Opening for writing creates an empty file, and the temporary closes it at once. An empty file is
// enough for the path checks, but its folder has to exist first.
void touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

// The objects build on each other: the registry uses the store, and the logic uses the registry.
// Their order here makes them go away in reverse, users before what they use.
struct OptionsFixture : ::testing::Test {
    QString dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<Registry> reg;
    Settings settings;
    AppState app;
    InstallationSettings install;
    ErrorState errors;
    ScriptedInteraction ui;
    std::unique_ptr<OptionsLogic> logic;
    std::unique_ptr<ErrorHandler> handler;

    void SetUp() override {
        dir = vltest::freshDir(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An INI file in the test's own folder takes the place of the user's real settings.
        store = std::make_unique<QSettings>(dir + "/store.conf", QSettings::IniFormat);
        reg = std::make_unique<Registry>(*store, dir, [] { return kMoment; });
        // The logic and the error handler share the same settings, state and scripted user, so a
        // test can follow one error or answer through both.
        logic = std::make_unique<OptionsLogic>(*reg, settings, ui, app);
        app.applicationFolder = dir;
        handler = std::make_unique<ErrorHandler>(app, settings, install, errors, ui);
    }
    // Creates the three default paths so the settings are valid.
    void makeValidFiles() {
        // The names match the defaults that the registry derives from `dir`, so default settings
        // become valid once these exist.
        QDir(dir).mkdir("Query");
        touch(dir + "/VLMETA.MDB");
        touch(dir + "/NodalGrp.MDW");
    }
};

// Defaults are written first, then two values are replaced, and only then is the store read into
// the settings; activate works from the result.
TEST_F(OptionsFixture, ActivationFillsColoursAndSelects) {
    reg->SetDefaultRegEntries();
    store->setValue("Default Font", "Courier");
    // Stored in lower case with blanks around it, and still read as yes.
    store->setValue("Euro Paper?", " yes ");
    reg->GetGlobalRegEntries(settings);
    // Set by hand to show that activate colours by the flags and not by looking at the disk: none
    // of the three paths exists here, yet only this box turns red.
    settings.metadataPathBad = true;
    logic->activate({"Times New Roman", "Courier", "Arial"});
    // The list comes out sorted, whatever order the printer's fonts arrive in.
    EXPECT_EQ(logic->fonts, (QStringList{"Arial", "Courier", "Times New Roman"}));
    EXPECT_EQ(logic->selectedFontName(), "Courier");
    EXPECT_TRUE(logic->euro);
    EXPECT_EQ(logic->metadataPath.colour, kRed);
    EXPECT_EQ(logic->queryPath.colour, kBlack);
    EXPECT_EQ(logic->metadataPath.text, dir + "/VLMETA.MDB");
    EXPECT_EQ(logic->queryPath.text, dir + "/Query");
    EXPECT_EQ(logic->privateGroup, "Public");
    EXPECT_EQ(logic->dateLabel, "02-29-2024");
    EXPECT_EQ(logic->timeLabel, "09:30:15");

    // The stored font must match exactly; no printer means no font list at all.
    store->setValue("Default Font", "courier");
    logic->activate({"Courier"});
    // -1 stands for no selection.
    EXPECT_EQ(logic->selectedFont, -1);
    app.printerAvailable = false;
    logic->activate({"Courier"});
    EXPECT_TRUE(logic->fonts.isEmpty());
}

TEST_F(OptionsFixture, LeavingQueryPathCreatesFoldersAfterYes) {
    // The literal is a single backslash put in front of an absolute path. It is removed before the
    // path is checked and created.
    logic->queryPath.text = "\\" + dir + "/a/b/c";
    ui.answer(Answer::Yes);
    logic->leaveQueryPath();
    EXPECT_EQ(logic->queryPath.text, dir + "/a/b/c");  // leading backslash removed
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Do you want to add the Path?");
    EXPECT_EQ(ui.shown()[0].title, "Local Report Path");
    EXPECT_EQ(ui.shown()[0].icon, Icon::Question);
    // Three missing levels are created after a single question.
    EXPECT_TRUE(QDir(dir + "/a/b/c").exists());
    EXPECT_EQ(logic->queryPath.colour, kBlack);
}

TEST_F(OptionsFixture, LeavingQueryPathNoColoursRedAndCreatesNothing) {
    logic->queryPath.text = dir + "/x/y";
    ui.answer(Answer::No);
    logic->leaveQueryPath();
    // Looks at the upper level, so a folder created halfway would be noticed too.
    EXPECT_FALSE(QDir(dir + "/x").exists());
    EXPECT_EQ(logic->queryPath.colour, kRed);
}

// A folder that holds a .qry file is accepted without a question. Existing is not enough: an empty
// folder brings up the question again.
TEST_F(OptionsFixture, LeavingQueryPathWithReportsAsksNothing) {
    QDir(dir).mkdir("reports");
    touch(dir + "/reports/sales.qry");
    logic->queryPath.text = dir + "/reports";
    logic->leaveQueryPath();
    EXPECT_TRUE(ui.shown().empty());
    // An existing folder without reports still asks.
    QDir(dir).mkdir("empty");
    logic->queryPath.text = dir + "/empty";
    ui.answer(Answer::No);
    logic->leaveQueryPath();
    EXPECT_EQ(ui.messages().size(), 1u);
}

// Each box starts in the colour opposite to the one expected, so the check can pass only if
// leaving the box really changed it.
TEST_F(OptionsFixture, LeavingPathBoxesColoursByWhatTheBoxShows) {
    makeValidFiles();
    logic->metadataPath = {dir + "/missing.MDB", kBlack};
    logic->systemDB = {dir + "/NodalGrp.MDW", kRed};
    logic->queryPath = {dir + "/Query", kBlack};
    logic->leaveMetadataPath();
    EXPECT_EQ(logic->metadataPath.colour, kRed);
    // The metadata path is still wrong at this point, so boxes are judged again, and this one
    // turns black on its own merit.
    logic->leaveSystemDB();
    EXPECT_EQ(logic->systemDB.colour, kBlack);  // its own path is fine
    // With no problem at all the colour is left as it is.
    logic->metadataPath.text = dir + "/VLMETA.MDB";
    logic->leaveMetadataPath();
    // Once all three paths are good there is nothing to judge, so the red from before stays.
    EXPECT_EQ(logic->metadataPath.colour, kRed);
}

TEST_F(OptionsFixture, BrowseButtonsUseTheirDialogsAndCancelChangesNothing) {
    settings.metadataPath = "/data/meta/VLMETA.MDB";
    settings.systemDB = "/data/wg";
    logic->metadataPath = {"typed", kRed};
    // An empty choice is a cancelled dialog; neither the typed text nor its colour may change.
    ui.chooseFile(std::nullopt);
    logic->browseMetadata();
    EXPECT_EQ(logic->metadataPath.text, "typed");
    EXPECT_EQ(logic->metadataPath.colour, kRed);
    EXPECT_TRUE(ui.messages().empty());

    ui.chooseFile(QString("/data/wg/System.MDW"));
    logic->browseSystemDB();
    EXPECT_EQ(logic->systemDB.text, "/data/wg/System.MDW");
    EXPECT_EQ(logic->systemDB.colour, kBlack);
    // Both dialogs count here, the cancelled one included, whereas messages() leaves file dialogs
    // out.
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].title, "Choose a Jet Database V3.0 file.");
    EXPECT_EQ(ui.shown()[1].title, "Choose a System.MDW workgroup Security File.");
}

// Captures the file dialog spec the logic asks for.
class SpecRecorder : public ScriptedInteraction {
  public:
    std::optional<QString> openFileDialog(const FileDialogSpec& spec) override {
        // The request is kept and then answered as cancelled, so the logic changes no box while
        // its dialog settings are examined.
        specs.push_back(spec);
        return std::nullopt;
    }
    std::vector<FileDialogSpec> specs;
};

TEST_F(OptionsFixture, BrowseStartsInTheStoredFolder) {
    SpecRecorder rec;
    // A second logic object is needed because the fixture's one is tied to the fixture's own
    // scripted user.
    OptionsLogic l(*reg, settings, rec, app);
    settings.metadataPath = "/data/meta/VLMETA.MDB";
    settings.systemDB = "/data/wg";
    l.browseMetadata();
    l.browseSystemDB();
    ASSERT_EQ(rec.specs.size(), 2u);
    // The stored path is split for the dialog: /data/meta becomes the start folder and VLMETA.MDB
    // the suggested name. /data/wg below is taken as a folder as a whole, which leaves the name
    // empty.
    EXPECT_EQ(rec.specs[0].directory, "/data/meta");
    EXPECT_EQ(rec.specs[0].fileName, "VLMETA.MDB");
    EXPECT_EQ(rec.specs[0].filter, "Jet Databases V3.0 File(*.MDB)|*.MDB");
    EXPECT_EQ(rec.specs[0].defaultExtension, ".MDB");
    EXPECT_TRUE(rec.specs[0].mustExist);
    EXPECT_EQ(rec.specs[1].directory, "/data/wg");
    EXPECT_EQ(rec.specs[1].fileName, "");
    EXPECT_EQ(rec.specs[1].filter, "Workgroup Databases (*.MDW)|*.MDW");
    EXPECT_EQ(rec.specs[1].defaultExtension, ".MDW");
}

// Invalid paths lead to the exit question. No keeps the form open with nothing stored and the bad
// boxes in red; Yes ends the program.
TEST_F(OptionsFixture, OkWithBadPathsAsksAndNoStaysOpen) {
    logic->metadataPath.text = dir + "/none.MDB";
    // An existing folder, so this box has to stay black while the two missing files turn red.
    logic->queryPath.text = dir;
    logic->systemDB.text = dir + "/none.MDW";
    ui.answer(Answer::No);
    EXPECT_FALSE(logic->ok());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Registry information is not complete. Do you want to exit application?");
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(logic->metadataPath.colour, kRed);
    EXPECT_EQ(logic->queryPath.colour, kBlack);
    EXPECT_FALSE(store->contains("Metadata Path"));  // nothing written

    ui.answer(Answer::Yes);
    EXPECT_THROW(logic->ok(), ProgramEnd);
}

TEST_F(OptionsFixture, OkWritesTheSettings) {
    makeValidFiles();
    logic->activate({"Arial", "Courier"});
    logic->metadataPath.text = dir + "/VLMETA.MDB";
    logic->queryPath.text = dir + "/Query";
    logic->systemDB.text = dir + "/NodalGrp.MDW";
    logic->privateGroup = "ann";
    // Neither font offered above is Times New Roman, so finding that name in the registry
    // afterwards shows that the list was not used.
    logic->selectedFont = -1;  // no font selected keeps the stored font
    logic->euro = true;
    EXPECT_TRUE(logic->ok());
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_EQ(reg->value("Default Font"), "Times New Roman");
    EXPECT_EQ(reg->value("Euro Paper?"), "Yes");
    // The path typed as one text is stored in parts, with the file name under a key of its own.
    EXPECT_EQ(reg->value("Metadata FileName"), "VLMETA.MDB");
    EXPECT_EQ(reg->value("Private Group User Name"), "ann");
    EXPECT_EQ(reg->value("Date"), "02-29-2024");
    EXPECT_EQ(reg->value("Time"), "09:30:15");
    EXPECT_EQ(settings.privateGroupUserName, "ann");
    // OK stores the full set of values, not just those that were changed, and adds no key outside
    // the known names.
    EXPECT_EQ(Registry::valueNames().size(), store->allKeys().size());
}

TEST_F(OptionsFixture, CancelDiscardsWhatWasTyped) {
    makeValidFiles();
    reg->SetDefaultRegEntries();
    reg->GetGlobalRegEntries(settings);
    logic->activate({});
    logic->metadataPath.text = "/elsewhere.MDB";
    logic->privateGroup = "bob";
    EXPECT_TRUE(logic->cancel());
    // Cancel reads the stored values back into the settings, so nothing typed in the form lives
    // on.
    EXPECT_EQ(settings.metadataPath, dir + "/VLMETA.MDB");
    EXPECT_EQ(reg->value("Private Group User Name"), "Public");

    // With stored paths that are bad, Cancel asks the exit question too.
    QFile::remove(dir + "/VLMETA.MDB");
    ui.answer(Answer::No);
    EXPECT_FALSE(logic->cancel());
    ui.answer(Answer::Yes);
    EXPECT_THROW(logic->cancel(), ProgramEnd);
}

// The options form as a test sees it: its logic, driven by the scripted interaction.
struct LogicForm : NamedForm {
    // Must be the name under which a test registers its action with onForm, or the action would
    // not be run for this form.
    QString formName() const override { return "Options"; }
    int exec() override { return 0; }
};

// Records the calls in order and fails or refuses on demand, so the start-up sequence can be
// tested without a database.
class FakeMetadata : public MetadataStartup {
  public:
    void useWorkgroupFile(const QString& systemDB) override { calls << "workgroup " + systemDB; }
    void OpenMetaWkSpc() override {
        calls << "open";
        // The call is recorded before the throw, so a failed attempt to open shows up in the list
        // as well.
        if (failOpen) throw VlError(3044, "Not a valid path.");
    }
    bool ValidateMetaDB() override {
        calls << "validate";
        // Answers are taken from the front, one for each call, and true is given once they run
        // out. With {false, true} the first check fails and later ones pass.
        return valid.empty() ? true : [&] {
            bool v = valid.front();
            valid.erase(valid.begin());
            return v;
        }();
    }
    QStringList calls;
    std::vector<bool> valid;
    bool failOpen = false;
};

TEST_F(OptionsFixture, SetupWithValidSettingsGoesStraightToTheMetadata) {
    makeValidFiles();
    LogicForm form;
    FakeMetadata meta;
    app.startup = true;
    // The store is still empty here. Setup itself writes the 13 default values, finds their paths
    // valid and goes on without a box or the form.
    SetupRegistryInfo(*handler, *reg, settings, form, &meta);
    EXPECT_TRUE(ui.shown().empty());
    // The order matters: the workgroup file is named before the database is opened, and validation
    // needs an open database.
    EXPECT_EQ(meta.calls, (QStringList{"workgroup " + dir + "/NodalGrp.MDW", "open", "validate"}));
    EXPECT_EQ(store->allKeys().size(), 13);
}

TEST_F(OptionsFixture, SetupWithBadPathsShowsMessageThenTheForm) {
    LogicForm form;
    FakeMetadata meta;
    app.startup = true;
    ui.answer(Answer::Cancel);  // either button leads to the form
    // Acts as the user while the form is open: puts the missing files in place, fills the form and
    // presses OK.
    ui.onForm("Options", [&](NamedForm&) {
        makeValidFiles();
        logic->activate({});
        // Red although the folder exists by now, because activate goes by the flags from the check
        // made before the form was opened.
        EXPECT_EQ(logic->queryPath.colour, kRed);
        EXPECT_TRUE(logic->ok());
        return 1;
    });
    SetupRegistryInfo(*handler, *reg, settings, form, &meta);
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].text,
              "Your Registry entries are not Correct. \nPlease use 'Options' form to fix them.");
    EXPECT_EQ(ui.shown()[0].title, "Registry.");
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::OKCancel);
    EXPECT_EQ(ui.shown()[0].icon, Icon::Exclamation);
    EXPECT_EQ(ui.shown()[1].kind, ShownDialog::Kind::Form);
    // After the form is closed, the metadata is started in the same three calls as with valid
    // settings.
    EXPECT_EQ(meta.calls.size(), 3);
}

TEST_F(OptionsFixture, SetupEndsTheProgramWithoutFamilies) {
    makeValidFiles();
    LogicForm form;
    FakeMetadata meta;
    meta.valid = {false};
    app.startup = true;
    ui.answer(Answer::No);  // the answer does not matter
    // The box asks a question, but at startup the program ends even after No, as there is nothing
    // to work with.
    EXPECT_THROW(SetupRegistryInfo(*handler, *reg, settings, form, &meta), ProgramEnd);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "The chosen Meta database does not contain any Families.\nDo you want to exit "
              "application?");
}

// The failure to open goes through the error handler, which shows its report first and then,
// because of the startup flag, ends the program.
TEST_F(OptionsFixture, SetupEndsTheProgramWhenTheMetadataCannotOpen) {
    makeValidFiles();
    LogicForm form;
    FakeMetadata meta;
    meta.failOpen = true;
    app.startup = true;
    EXPECT_THROW(SetupRegistryInfo(*handler, *reg, settings, form, &meta), ProgramEnd);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = DOS File error\nNumber = 3044\n"));
}

TEST_F(OptionsFixture, OptionsCommandLoopsUntilValidOrExit) {
    LogicForm form;
    FakeMetadata meta;
    // The first check fails and No sends the user back to the form; the second passes and ends the
    // loop. That makes two forms but just one question.
    meta.valid = {false, true};
    ui.answer(Answer::No);
    mnuOptions_Click(*handler, settings, form, meta);
    EXPECT_EQ(meta.calls.count("validate"), 2);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "The chosen Meta database is invalid or does not contain any Families.\n"
              "Please contact your administrator.\nDo you want to exit application?");
    EXPECT_EQ(std::count_if(ui.shown().begin(), ui.shown().end(),
                            [](const ShownDialog& d) { return d.kind == ShownDialog::Kind::Form; }),
              2);

    meta.valid = {false};
    ui.clearRecord();
    ui.answer(Answer::Yes);
    EXPECT_THROW(mnuOptions_Click(*handler, settings, form, meta), ProgramEnd);
}

TEST_F(OptionsFixture, OptionsCommandReportsAnUnopenableDatabaseAndOffersToEdit) {
    LogicForm form;
    FakeMetadata meta;
    meta.failOpen = true;
    // Two boxes follow each other, so the answers are queued in that order. The startup flag is
    // not set, so the error report alone does not end the program; the Yes to the second box does.
    ui.answer(Answer::OK);   // the error report
    ui.answer(Answer::Yes);  // exit
    EXPECT_THROW(mnuOptions_Click(*handler, settings, form, meta), ProgramEnd);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = DOS File error"));
    // A database that did not open is not validated; the command goes straight on to the question.
    EXPECT_FALSE(meta.calls.contains("validate"));
}

}  // namespace
}  // namespace vl
