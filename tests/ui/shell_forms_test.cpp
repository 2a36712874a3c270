/*
 * Drives the shell's small dialogs and the status bar without a user. Widgets are looked up by
 * object name, clicks inside a modal dialog are queued on a zero-delay timer before exec() blocks,
 * and message boxes are answered by a scripted interaction. The options dialog tests share a
 * fixture that builds a registry on an INI file in a folder of its own, so what one test saves is
 * not seen by the next.
 */
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/forms/options_form.h"
#include "app/forms/shell_windows.h"
#include "tests/support/test_env.h"
#include "ui/qt_status_bar.h"
#include "ui/scripted_interaction.h"

namespace vl {
namespace {

// A miss is recorded with EXPECT_NE because the ASSERT macros only work in functions that return
// void; the caller still gets the null pointer back.
template <typename W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(ShellWindows, TimingAndSqlWindowsShowTheirTexts) {
    // The timer reads this variable instead of the real clock. 08:00:00 is 28800 seconds after
    // midnight, so a task started at 28795 has taken the 5.0 seconds expected below.
    QTime now(8, 0, 0);
    TaskTimer timer([&] { return now; });
    timer.Tasktiming("Read family", 28795);
    ShowTimeForm timing(timer);
    EXPECT_EQ(timing.windowTitle(), "Execution Timing");
    EXPECT_EQ(timing.formName(), "ShowTime");
    timing.load();
    EXPECT_EQ(timing.box()->toPlainText(), "5.0 seconds. Read family\n");
    EXPECT_TRUE(timing.box()->isReadOnly());

    QString sql = "SELECT [a]\rFROM [t]";
    SqlForm form(sql);
    EXPECT_EQ(form.windowTitle(), "Most Recent SQL");
    EXPECT_EQ(form.formName(), "SQLform");
    // exec() fills the box and shows the window; OK closes it.
    QTimer::singleShot(0, &form, [&] { child<QPushButton>(&form, "cmdOK")->click(); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.box()->toPlainText(), "SELECT a\nFROM t");
    // The form works on the caller's string by reference: the brackets are gone here too, while
    // the carriage return stays and turns into a newline only in the box.
    EXPECT_EQ(sql, "SELECT a\rFROM t");
}

// Below the report SQL, the window lists what the last run sent with its times (without
// brackets, as the report SQL).
TEST(ShellForms, TheSqlWindowShowsTheStatementsWithTheirTimes) {
    // The lone carriage return and the CR LF pair each come out as a single newline in the box.
    QString sql = "SELECT [a]\rFROM [t]\r\n";
    StatementLog sent;
    sent.add({"SELECT [a] FROM [t]", 0.25, 3});
    sent.add({"SELECT b FROM u", 0.0123, 1});
    SqlForm form(sql, nullptr, &sent);
    form.load();
    // Times are written with four decimals, so 0.25 reads 0.2500 s, and a count of 1 takes the
    // singular "row".
    EXPECT_EQ(form.box()->toPlainText(),
              "SELECT a\nFROM t\n\nSent to the database, with their times:\n"
              "Statement 1 of 2: 0.2500 s, 3 rows\nSELECT a FROM t\n\n"
              "Statement 2 of 2: 0.0123 s, 1 row\nSELECT b FROM u\n");
    // A run that sent nothing (every column fetched already) shows the report SQL alone.
    sent.clear();
    // The form was handed a pointer to the log, so a second load() shows the log as it is now.
    form.load();
    EXPECT_EQ(form.box()->toPlainText(), "SELECT a\nFROM t\n");
}

TEST(QtStatusBarPanels, WritesKeyedPanels) {
    QMainWindow win;
    QtStatusBar bar(win.statusBar());
    bar.setPanelText(panel::kPrompt, "Reading family");
    bar.setPanelText(panel::kFamily, "Retail");
    // An unknown key is ignored on writing and reads back as an empty text; neither call throws.
    bar.setPanelText("Nonsense", "x");
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Reading family");
    EXPECT_EQ(bar.panelText(panel::kFamily), "Retail");
    EXPECT_EQ(bar.panelText("Nonsense"), "");
    auto* date = win.statusBar()->findChild<QLabel*>("Date");
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->text().isEmpty());
    bar.refresh();
}

// A status update does not read the clock (a run updates the bar for every row); the
// panels' timer does, once a second.
TEST(QtStatusBarPanels, TheClockPanelsAreKeptByTheirTimer) {
    QMainWindow win;
    QtStatusBar bar(win.statusBar());
    auto* time = win.statusBar()->findChild<QLabel*>("Time");
    auto* date = win.statusBar()->findChild<QLabel*>("Date");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(date, nullptr);
    time->setText("stale");
    date->setText("stale");
    // The marker texts must survive these calls, since a single one that read the clock would
    // overwrite them.
    for (int i = 0; i < 100; ++i) bar.keepDateTimePanels();
    EXPECT_EQ(time->text(), "stale");
    QElapsedTimer waited;
    waited.start();
    // Ends as soon as a tick overwrites the marker; after five seconds it gives up, so a timer
    // that never fires fails the test instead of hanging it.
    while (time->text() == "stale" && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The tick may lie just before a minute (or a day) turned.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc;
    // A tick at 09:59:59 that is checked at 10:00:00 still shows 09:59, which the time two seconds
    // back matches.
    EXPECT_TRUE(time->text() == loc.toString(now.time(), QLocale::ShortFormat) ||
                time->text() == loc.toString(now.addSecs(-2).time(), QLocale::ShortFormat))
        << time->text().toStdString();
    EXPECT_TRUE(date->text() == loc.toString(now.date(), QLocale::ShortFormat) ||
                date->text() == loc.toString(now.addSecs(-2).date(), QLocale::ShortFormat))
        << date->text().toStdString();
}

// The members are declared in order of dependency. Destruction runs backwards, so the form goes
// before the logic, the logic before the registry and the registry before its store; keep that
// order when adding members.
struct OptionsFormFixture : ::testing::Test {
    QString dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<Registry> reg;
    Settings settings;
    AppState app;
    ScriptedInteraction ui;
    std::unique_ptr<OptionsLogic> logic;
    std::unique_ptr<OptionsForm> form;

    void SetUp() override {
        dir = vltest::freshDir(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        store = std::make_unique<QSettings>(dir + "/store.conf", QSettings::IniFormat);
        reg = std::make_unique<Registry>(*store, dir);
        logic = std::make_unique<OptionsLogic>(*reg, settings, ui, app);
        form = std::make_unique<OptionsForm>(*logic, [] {
            return QStringList{"Courier", "Arial"};
        });
        // The defaults have to be written before the settings are read from the registry.
        reg->SetDefaultRegEntries();
        reg->GetGlobalRegEntries(settings);
    }
    // Creates the query folder and two empty files; that they exist is enough for OK to accept the
    // paths.
    void makeValid() {
        QDir(dir).mkdir("Query");
        QFile(dir + "/VLMETA.MDB").open(QIODevice::WriteOnly);
        QFile(dir + "/NodalGrp.MDW").open(QIODevice::WriteOnly);
    }
};

TEST_F(OptionsFormFixture, MirrorsTheLogicAndSavesOnOk) {
    makeValid();
    EXPECT_EQ(form->windowTitle(), "Velmora Registry Information");
    form->activate();
    auto* font = child<QComboBox>(form.get(), "cmbFont");
    EXPECT_EQ(font->count(), 2);
    // The fixture hands over Courier before Arial, so the box sorts its fonts; index 1, chosen
    // further down, is therefore Courier.
    EXPECT_EQ(font->itemText(0), "Arial");
    EXPECT_EQ(font->currentIndex(), -1);  // "Times New Roman" is not a printer font here
    auto* pg = child<QLineEdit>(form.get(), "txPG");
    EXPECT_EQ(pg->text(), "Public");
    EXPECT_EQ(child<QLineEdit>(form.get(), "txQP")->text(), dir + "/Query");
    EXPECT_TRUE(child<QPushButton>(form.get(), "cmdCancel")->isDefault());

    // exec() activates again, then the user edits and presses OK.
    QTimer::singleShot(0, form.get(), [&] {
        child<QLineEdit>(form.get(), "txPG")->setText("ann");
        child<QComboBox>(form.get(), "cmbFont")->setCurrentIndex(1);
        child<QCheckBox>(form.get(), "ckEuro")->setChecked(true);
        child<QPushButton>(form.get(), "cmdOK")->click();
    });
    EXPECT_EQ(form->exec(), 1);
    EXPECT_EQ(reg->value("Private Group User Name"), "ann");
    EXPECT_EQ(reg->value("Default Font"), "Courier");
    EXPECT_EQ(reg->value("Euro Paper?"), "Yes");
}

TEST_F(OptionsFormFixture, ExitAnswerEndsTheProgramFromExec) {
    // Paths are bad; Cancel asks the exit question and Yes ends the program.
    ui.answer(Answer::Yes);
    QTimer::singleShot(0, form.get(),
                       [&] { child<QPushButton>(form.get(), "cmdCancel")->click(); });
    // The click happens inside the dialog's event loop, yet the exception must reach the caller of
    // exec().
    EXPECT_THROW(form->exec(), ProgramEnd);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(OptionsFormFixture, BadPathsShowRedAndNoKeepsTheDialogOpen) {
    // Without exec() there is no blocking loop, so the click below runs directly and no timer is
    // needed. The answer must be queued first, because the question is asked during the click.
    form->activate();
    ui.answer(Answer::No);
    child<QPushButton>(form.get(), "cmdOK")->click();
    auto* mp = child<QLineEdit>(form.get(), "txMP");
    EXPECT_EQ(mp->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(ui.messages().size(), 1u);
    // An accepted dialog has the result 1; 0 shows that OK did not go through.
    EXPECT_EQ(form->result(), 0);
}

}  // namespace
}  // namespace vl
