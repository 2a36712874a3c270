// New Report and Close Report in the real main window on a generated sample warehouse,
// with the scripted interaction answering the chooser, the save question and the login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cmath>

#include "display/star_display.h"
#include "reports/forms/chooser_form.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/reports/window_fixture.h"
#include "tests/support/recording_chooser_actions.h"

namespace vl::reports {
namespace {

using ::testing::ElementsAre;
using window::Session;

// Shared steps for the New Report tests. A test makes the sample, starts a session, scripts the
// chooser and only then triggers the menu command, because the chooser is answered from inside
// that command. What the scripted chooser saw stays in the members below, to be checked after the
// command returns.
class NewReportTest : public test::WindowFixture {
  protected:
    // Call this before start(), which uses the sample's folder. Without side tables the warehouse
    // lets a test see whether opening a family creates new ones.
    void makeSample(bool sideTables = true) {
        test::WindowFixture::makeSample(testDirName("newreport_"),
                                        {.factRows = 300, .sideTables = sideTables});
    }

    // Reports are saved next to the sample's databases, while the program gets a fresh folder of
    // its own.
    std::unique_ptr<Session> start() {
        return test::WindowFixture::start(
            {.queryFolder = folder,
             .programFile = vltest::freshDir("newreport_program") + "/velmora"});
    }

    // The chooser answers by choosing `family` with its New Report button, and records
    // what it showed.
    void chooseFamily(const QString& family) {
        onChooser([this, family](ReportChooser& c) {
            // Caption, status text and frame are recorded before the click, so they show the
            // chooser as it first appears. The status text has to be read here, while the chooser
            // is still up.
            chooser = {c.caption(), statusVariable(), c.frameVisible()};
            // The root's own text comes first and its children follow, so a single list check
            // covers the root and the order of the families.
            listed = QStringList{c.tree().node(0).text} + c.tree().childTexts(0);
            c.nodeClick(c.tree().findKey(family));
            // Recorded between the click and the press. If the click offers no New Report button
            // the first text stays empty, and the test that compares it with the button's name
            // fails.
            clicked = {c.buttons().newRep ? QStringLiteral("New Report") : QString(), c.message()};
            c.cmdNewRep();
            return 1;
        });
    }

    QString statusVariable() const { return panel(QStringLiteral("Variable")); }

    // The drag values expected for Dollar_Sales. The position is counted from 1, so a field at
    // index 0 of the fact list gives 1, and a field that is not in the list gives 0. The family
    // must therefore be read before this is called.
    layout::DragValues dollarSales() {
        return {"Field",
                "SALES_FACT",
                "Dollar_Sales",
                "Sum",
                int(work->bench.family().factList.indexOf("Dollar_Sales")) + 1,
                "",
                -1,
                false};
    }

    // New Report on the Retail Sales family and a Sum of Dollar_Sales dropped on the grid.
    void newReportWithAColumn(Session& s) {
        // Scripted before the trigger, since the command shows the chooser and does not return
        // until it is answered. The report must be unchanged at this point, or the save question
        // would come first.
        chooseFamily(sample::kSalesFamily);
        s.window->actions().trigger("mnuNewReport");
        ASSERT_EQ(s.app.commandState, "SOME COLUMNS REPORT");
        // The drop also marks the report as changed, which the close and exit tests rely on to get
        // their save question.
        dropOnGrid(dollarSales(), QPoint(40, 10));
        ASSERT_EQ(work->bench.grid().columnCount(), 1);
    }

    // What the chooser showed before any click. The frame starts as true so that a check for false
    // fails when the chooser never ran.
    struct {
        QString caption, status;
        bool frame = true;
    } chooser;
    QStringList listed;
    // The button offered after the click, then the message shown with it.
    std::pair<QString, QString> clicked;
};

// Follows one new report from the chooser to its first column: what the chooser showed, the groups
// written to the grid, the command state, the drag text of the star diagram, and finally a valid
// and an invalid drop.
TEST_F(NewReportTest, NewReportOnTheSampleWritesTheDefaultGroups) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    EXPECT_FALSE(s->window->reportFrame()->isVisible());

    chooseFamily(sample::kSalesFamily);
    s->window->actions().trigger("mnuNewReport");

    EXPECT_EQ(chooser.caption, "New Report");
    EXPECT_EQ(chooser.status, "Please Choose a Family");
    EXPECT_FALSE(chooser.frame);
    EXPECT_THAT(listed, ElementsAre("Families", "Retail Sales", "Store Inventory"));
    EXPECT_EQ(clicked.first, "New Report");
    EXPECT_EQ(clicked.second, "Press 'New Report' button");
    // The streamed text is evaluated only when the check fails, and then the list holds at least
    // one message, so taking element 0 is in range.
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();

    // The family is read and each dimension's default group is the report's base group.
    layout::ReportGrid& g = work->bench.grid();
    EXPECT_EQ(s->app.familyName, "Retail Sales");
    EXPECT_EQ(g.dimensionCount(), 5);
    const QStringList defaults = {"All Periods", "All Products", "All Stores", "All Promotions",
                                  "All Customers"};
    // Cells are addressed by column, then row. Column 2 holds the report's base groups from row 51
    // on, one row per dimension: d = 2 reads row 53, "All Stores".
    for (int d = 0; d < 5; ++d) EXPECT_EQ(g.cellText(2, 51 + d), defaults[d]) << d;
    EXPECT_EQ(g.headerValue(layout::row::kFamily), "Retail Sales");
    EXPECT_EQ(work->area->groupPanel()->text(), "No Constraints");
    EXPECT_TRUE(s->connection->isOpen());

    // The command state follows.
    EXPECT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_TRUE(enabled("mnuCreateReport"));
    EXPECT_TRUE(enabled("mnuDelete"));
    EXPECT_FALSE(enabled("mnuSelDel"));
    // A new report is not a changed one. It is the change flag that makes a close ask, so this
    // report could still be closed without a question.
    EXPECT_TRUE(s->app.reportIsNew);
    EXPECT_FALSE(s->app.reportChanged);
    EXPECT_FALSE(s->app.flags.reportOpening);
    EXPECT_TRUE(s->window->reportFrame()->isVisible());

    // The star diagram's fact list drags in the text the grid reads.
    auto* star = dynamic_cast<display::StarDisplay*>(work->familyDisplay);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->panelCount(), 5);
    // The list is addressed from 0 here, while the drag carries the position from 1; the
    // comparison with dollarSales() below covers that shift as well as the trip through the text
    // form.
    const auto dragged = star->FamilyList_MouseDown(
        int(work->bench.family().factList.indexOf("Dollar_Sales")), false);
    ASSERT_TRUE(dragged);
    const auto read = layout::DragValues::fromMimeText(dragged->toMimeText());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, dollarSales());
    const int panel = star->state().currentPanel;  // the panel on show lists its fields
    // The last argument must come back as the shift flag of the drag, which the last check of this
    // group reads.
    const auto attr = star->DimensionList_MouseDown(panel, 0, true);
    ASSERT_TRUE(attr);
    const auto attrRead = layout::DragValues::fromMimeText(attr->toMimeText());
    ASSERT_TRUE(attrRead);
    EXPECT_EQ(attrRead->kind, "Field");
    EXPECT_EQ(attrRead->table, work->bench.family().dimensions[size_t(panel)].name);
    EXPECT_EQ(attrRead->field, attr->field);
    // A dimension field carries no aggregation, unlike the fact field above with its Sum.
    EXPECT_TRUE(attrRead->aggregation.isEmpty());
    EXPECT_TRUE(attrRead->shift);

    // A fact field dropped on the grid's view becomes the first column under those groups.
    dropOnGrid(*read, QPoint(40, 10));
    ASSERT_EQ(g.columnCount(), 1);
    // The first report column stands in grid column 4, so column 4 is used wherever these tests
    // look at the dropped field.
    EXPECT_EQ(g.GetAggregationType(4), "Sum");
    EXPECT_EQ(g.cellText(4, layout::row::kHeading), "Sum of\rDollar_Sales");
    // Dimensions count from 0 here, so 2 is STORE. The cell holds the table, "!!!", the group
    // name, "***" and the condition, closed by three backslashes. The condition compares the key
    // with itself, so it holds for every row that has a key.
    EXPECT_EQ(g.baseGroupCell(4, 2), "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]\\\\\\");
    EXPECT_EQ(g.baseGroupCell(4 + g.stride(), 4),
              "CUSTOMER!!!All Customers***[CUSTOMER_KEY]=[CUSTOMER_KEY]\\\\\\");
    EXPECT_TRUE(s->app.reportChanged);

    // A drop on the view that is not one of this program's drags changes nothing.
    const QString before = g.model().blockText(grid::Block::range(1, 1, 40, 72));
    // Plain text instead of the drag's own text form. Both the last recorded action and the cells
    // are compared, so a rejected drop must neither start a step nor write to the grid.
    dropOnGrid(QStringLiteral("Dollar_Sales"), QPoint(40, 10));
    EXPECT_EQ(s->errorState.lastActions[0], "Check Dimension Conflict");  // nothing new ran
    EXPECT_EQ(g.model().blockText(grid::Block::range(1, 1, 40, 72)), before);
}

// Every command of the menus and the toolbar does something in the real window.
TEST_F(NewReportTest, EveryCommandOfTheWindowHasItsHandler) {
    makeSample();
    auto s = start();
    ASSERT_NE(s, nullptr);
    // The names are joined rather than counted, so a failure prints the commands that have no
    // handler.
    EXPECT_EQ(s->window->actions().unattached().join(", ").toStdString(), "");
}

// Runs the three answers in one session. Each pass has to end with the report closed, because the
// next one starts a new report and expects no question on the way.
TEST_F(NewReportTest, CloseAsksTheSaveQuestion) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    int saves = 0;
    // The answer given, whether that first close goes through, and how many files it writes.
    struct Case {
        Answer answer;
        bool closed;
        int saves;
    } cases[] = {{Answer::Cancel, false, 0}, {Answer::No, true, 0}, {Answer::Yes, true, 1}};
    for (const Case& c : cases) {
        saves = 0;
        newReportWithAColumn(*s);
        // Drops what was recorded while the report was built, so the exact match below sees only
        // the messages of the close.
        ui.clearRecord();
        ui.answer(c.answer);
        // Yes saves the new report under the name chosen in its Save As dialog.
        const QString saved = folder + "/closed.QRY";
        // The file's existence is what counts as a save, and the folder is shared by all passes,
        // so a file left there earlier would be counted too.
        QFile::remove(saved);
        // Only Yes leads to a Save As dialog, so only that pass scripts a file name.
        if (c.answer == Answer::Yes) ui.chooseFile(saved);
        s->window->actions().trigger("mnuClose");
        if (QFileInfo::exists(saved)) ++saves;
        EXPECT_THAT(ui.messages(), ElementsAre("Do you wish to save this report?"));
        // The question is the first dialog shown; with Yes the Save As dialog comes after it.
        EXPECT_EQ(ui.shown()[0].buttons, Buttons::YesNoCancel);
        EXPECT_EQ(saves, c.saves);
        layout::ReportGrid& g = work->bench.grid();
        // After Cancel everything is still there: column, change flag and connection. The second
        // close then brings this pass to the same closed state as the other two, so the checks
        // below serve all three.
        if (!c.closed) {
            EXPECT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
            EXPECT_EQ(g.columnCount(), 1);
            EXPECT_EQ(g.GetColField(4), "Dollar_Sales");
            EXPECT_TRUE(s->app.reportChanged);
            EXPECT_TRUE(s->connection->isOpen());
            // Close again without a question once the report is unchanged.
            s->app.reportChanged = false;
            ui.clearRecord();
            s->window->actions().trigger("mnuClose");
            EXPECT_TRUE(ui.messages().empty());
        }
        // Closing empties more than the grid: the family is forgotten, both report flags are
        // cleared, the connection is closed and the frame is hidden.
        EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
        EXPECT_EQ(g.columnCount(), 0);
        EXPECT_EQ(g.dimensionCount(), 0);
        EXPECT_TRUE(g.cellText(2, 51).isEmpty());
        EXPECT_TRUE(g.GetColField(4).isEmpty());
        EXPECT_EQ(g.cellText(1, 51), "Base Group0:");  // the blank report's labels
        EXPECT_EQ(work->bench.family().dimensionCount(), 0);
        EXPECT_FALSE(s->app.reportChanged);
        EXPECT_FALSE(s->app.reportIsNew);
        EXPECT_FALSE(s->connection->isOpen());
        EXPECT_FALSE(s->window->reportFrame()->isVisible());
        EXPECT_FALSE(enabled("mnuClose"));
    }
}

TEST_F(NewReportTest, ExitAsksTheSaveQuestionAndCancelKeepsTheReport) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    newReportWithAColumn(*s);
    // The report was never saved: saving it is its Save As.
    ui.clearRecord();
    ui.answer(Answer::Cancel);
    // False means the window must stay open. The column and the change flag checked next show that
    // the refused exit touched nothing.
    EXPECT_FALSE(s->window->unloadRequested());
    EXPECT_THAT(ui.messages(), ElementsAre("Do you wish to save this report?"));
    EXPECT_EQ(work->bench.grid().GetColField(4), "Dollar_Sales");
    EXPECT_TRUE(s->app.reportChanged);

    // Yes with the Save As dialog cancelled keeps the report rather than losing it.
    ui.clearRecord();
    ui.answer(Answer::Yes);
    ui.chooseFile(std::nullopt);
    // The answer was Yes, yet the result is Cancel, since no file was written. That tells the
    // caller to stop instead of going on to discard the report.
    EXPECT_EQ(work->bench.lifecycle().SaveChangedReport(), Answer::Cancel);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(s->app.reportChanged);
    EXPECT_TRUE(s->app.reportIsNew);

    // New Report on a changed report asks first; Cancel keeps it and shows no chooser.
    ui.clearRecord();
    ui.answer(Answer::Cancel);
    s->window->actions().trigger("mnuNewReport");
    EXPECT_THAT(ui.messages(), ElementsAre("Do you wish to save this report?"));
    // The chooser would be recorded as a form, so finding none shows that the question was settled
    // before it could appear.
    for (const ShownDialog& d : ui.shown()) EXPECT_NE(d.kind, ShownDialog::Kind::Form);
    EXPECT_EQ(work->bench.grid().GetColField(4), "Dollar_Sales");
}

TEST_F(NewReportTest, EscTogglesTheFullReportAndNewReportStartsHalf) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    newReportWithAColumn(*s);
    window::MainWindow& w = *s->window;
    // 27 is the character code of Esc. The first press gives the full layout and the next one the
    // half layout again.
    EXPECT_TRUE(w.formKeyPress(27));
    EXPECT_TRUE(s->app.reportExpanded);
    EXPECT_EQ(s->app.reportAreaMode, "Full");
    EXPECT_FALSE(w.familyArea()->isVisible());
    EXPECT_TRUE(w.formKeyPress(27));
    EXPECT_FALSE(s->app.reportExpanded);
    EXPECT_EQ(s->app.reportAreaMode, "Half");
    EXPECT_TRUE(w.familyArea()->isVisible());

    // New Report while expanded first restores the half layout.
    w.formKeyPress(27);
    // The dropped column had set this flag. Left on, New Report would ask the save question, for
    // which no answer is scripted here.
    s->app.reportChanged = false;
    chooseFamily(sample::kInventoryFamily);
    w.actions().trigger("mnuNewReport");
    EXPECT_FALSE(s->app.reportExpanded);
    EXPECT_EQ(s->app.reportAreaMode, "Half");
    EXPECT_EQ(s->app.familyName, "Store Inventory");
}

// The report frame of the half layout begins just below the family diagram, whatever
// the window's size and the display (single dimension or four corners), and the full
// layout fills the work area; a resize lays both out again.
TEST_F(NewReportTest, ReportFrameStandsBelowTheDiagramAtEverySize) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    window::MainWindow& w = *s->window;
    w.show();
    // The two families give diagrams of different sizes, with five and four dimensions.
    for (const QString& family : {sample::kSalesFamily, sample::kInventoryFamily}) {
        s->app.reportChanged = false;
        chooseFamily(family);
        w.actions().trigger("mnuNewReport");
        ASSERT_EQ(s->app.familyName, family);
        auto* star = dynamic_cast<display::StarDisplay*>(work->familyDisplay);
        ASSERT_NE(star, nullptr);
        for (QSize size : {QSize(1280, 860), QSize(1024, 700), QSize(1600, 1000)}) {
            SCOPED_TRACE(family.toStdString() + " " + std::to_string(size.width()));
            w.resize(size);
            // Lets pending resize and layout events run before any geometry is read.
            QCoreApplication::processEvents();
            const QRect area = w.workArea()->rect();
            // One percent of the work area's height, rounded up, is the unit for the tolerances
            // below. A height of 812 gives 8.12, so m is 9, and the frame may start up to 27
            // pixels below the diagram.
            const int m = int(std::ceil(0.01 * area.height()));
            const QRect frame = w.reportFrame()->geometry();
            EXPECT_TRUE(area.contains(frame));
            // The lowest panel of the diagram, in work area coordinates.
            const QPoint origin = star->mapTo(w.workArea(), QPoint(0, 0));
            // A widget's geometry is relative to its parent, so each panel is moved by the
            // diagram's origin before it is compared with the frame. Hidden panels are left out of
            // the maximum.
            int bottom = star->factPanel()->geometry().translated(origin).bottom();
            for (int i = 0; i < star->panelCount(); ++i) {
                QWidget* p = star->dimensionPanel(i);
                if (p->isVisible())
                    bottom = std::max(bottom, p->geometry().translated(origin).bottom());
            }
            // QRect::bottom() is the last row inside the rectangle, so a frame starting at bottom
            // + 1 touches the panel without covering it.
            EXPECT_GT(frame.top(), bottom);                                          // no overlap
            EXPECT_LE(frame.top() - bottom, 3 * m) << frame.top() << " " << bottom;  // no gap
            EXPECT_LE(area.bottom() - frame.bottom(), 2 * m);
            EXPECT_TRUE(w.familyArea()->geometry().bottom() < frame.top());

            w.formKeyPress(27);  // full
            const QRect full = w.reportFrame()->geometry();
            EXPECT_TRUE(area.contains(full));
            EXPECT_LE(full.top(), 2 * m);
            EXPECT_GE(full.height(), area.height() - 2 * m);
            w.formKeyPress(27);  // half again
            // Full and back must restore the exact rectangle. It also leaves the half layout in
            // place, which the next size expects.
            EXPECT_EQ(w.reportFrame()->geometry(), frame);
        }
    }
}

// In the chooser window itself: the one button a clicked node shows is the default
// button, so Enter on the tree starts the new report.
TEST_F(NewReportTest, EnterInTheChooserPressesTheButtonOnShow) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    s->window->show();
    QString shownButton;
    // Starts as true so that the check for false at the end fails if the timer's steps never ran.
    bool defaultBefore = true;
    ui.onForm("frmOpenRep", [&](NamedForm& f) {
        auto* form = dynamic_cast<ChooserQtForm*>(&f);
        if (!form) {
            ADD_FAILURE() << "not the window's chooser";
            return 0;
        }
        // exec() blocks, so the steps are queued first and run inside the dialog's own event loop.
        // The captured references stay valid because the handler is still waiting in exec() at
        // that time.
        QTimer::singleShot(0, [&, form] {
            auto* newRep = form->findChild<QPushButton*>("cmdNewRep");
            ASSERT_NE(newRep, nullptr);
            defaultBefore = newRep->isDefault();
            QTreeView* tree = form->tree();
            const QModelIndex root = tree->model()->index(0, 0);
            QModelIndex family;
            for (int r = 0; r < tree->model()->rowCount(root); ++r)
                if (tree->model()->index(r, 0, root).data().toString() == sample::kInventoryFamily)
                    family = tree->model()->index(r, 0, root);
            ASSERT_TRUE(family.isValid());
            // Item views take mouse input on their viewport, and visualRect() is given in viewport
            // coordinates.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualRect(family).center());
            // Collects the name of every default button and marks hidden ones. The expected text
            // "cmdNewRep" therefore means exactly one default button, and a visible one.
            for (auto* b : form->findChildren<QPushButton*>())
                if (b->isDefault())
                    shownButton += b->objectName() + (b->isVisible() ? "" : "(hidden)");
            QTest::keyClick(tree, Qt::Key_Return);
            // Without this a dialog that ignored Enter would stay in exec() and the test would
            // hang instead of failing.
            if (form->isVisible()) form->reject();  // Enter did nothing
        });
        return form->exec();
    });
    s->window->actions().trigger("mnuNewReport");
    EXPECT_FALSE(defaultBefore);  // no node chosen, no button shown: none takes Enter
    EXPECT_EQ(shownButton, "cmdNewRep");
    EXPECT_EQ(s->app.familyName, sample::kInventoryFamily);
    EXPECT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(work->bench.grid().dimensionCount(), 4);
}

TEST_F(NewReportTest, HalfLayoutComingBackClearsTheOpenPanelsStudyChoice) {
    makeSample();
    auto s = start();
    ASSERT_TRUE(s);
    newReportWithAColumn(*s);
    auto* star = dynamic_cast<display::StarDisplay*>(work->familyDisplay);
    ASSERT_NE(star, nullptr);
    window::MainWindow& w = *s->window;
    // Looks up a text box of panel 0 by name.
    auto box = [star](const char* name) {
        return qobject_cast<QLineEdit*>(star->studyControl(0, name));
    };
    // The same steps on two tabs: returning to the half layout clears the boxes and the pending
    // operation on tab 2 and leaves them alone on tab 0.
    struct Case {
        int tab;  // of the open panel (0)
        bool cleared;
    } cases[] = {{2, true}, {0, false}};
    for (const Case& c : cases) {
        // Emitting the signal runs the slots connected to a tab click without a real mouse event.
        emit star->dimTabs(0)->tabBarClicked(c.tab);
        box("FirstStudyArg")->setText("WESTSTORES");
        box("SecondStudyArg")->setText("EASTSTORES");
        qobject_cast<QPushButton*>(star->studyControl(0, "Union"))->click();
        // Shows that an operation is really pending, so that finding it empty later means it was
        // cleared.
        ASSERT_EQ(star->state().pendingSetOperation, "Union");
        w.formKeyPress(27);  // full: nothing is cleared yet
        EXPECT_EQ(box("FirstStudyArg")->text(), "WESTSTORES") << c.tab;
        w.formKeyPress(27);  // half again
        EXPECT_EQ(s->app.reportAreaMode, "Half");
        EXPECT_EQ(box("FirstStudyArg")->text().isEmpty(), c.cleared) << c.tab;
        EXPECT_EQ(box("SecondStudyArg")->text().isEmpty(), c.cleared) << c.tab;
        EXPECT_EQ(star->state().pendingSetOperation.isEmpty(), c.cleared) << c.tab;
        EXPECT_TRUE(star->familyList()->isEnabled());
        EXPECT_TRUE(star->familyLegend()->isEnabled());
    }
}

TEST_F(NewReportTest, CancelledLoginDuringNewLeavesTheWindowClosed) {
    makeSample();
    // With this database type opening the family asks for a login. It is set before the session
    // starts.
    vltest::sqliteExec(folder + "/VLMETA.MDB", {"UPDATE [Database] SET DBType = 'MSSQL'"});
    auto s = start();
    ASSERT_TRUE(s);
    int logins = 0;
    ui.onForm("Login", [&](NamedForm& f) {
        ++logins;
        static_cast<LoginForm&>(f).logic().pressCancel();
        return 0;
    });
    chooseFamily(sample::kSalesFamily);
    s->window->actions().trigger("mnuNewReport");
    // Exactly one login: a cancel is not followed by another try, and the next check shows that it
    // is not reported as an error either.
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    EXPECT_FALSE(s->app.flags.reportOpening);
    EXPECT_FALSE(s->app.flags.reportClosing);
    EXPECT_EQ(work->bench.grid().dimensionCount(), 0);
    EXPECT_TRUE(work->bench.grid().cellText(2, 51).isEmpty());
    EXPECT_EQ(work->bench.family().dimensionCount(), 0);
    EXPECT_FALSE(s->window->reportFrame()->isVisible());
    EXPECT_FALSE(s->connection->isOpen());

    // The window is ready for the next New Report.
    vltest::sqliteExec(folder + "/VLMETA.MDB", {"UPDATE [Database] SET DBType = 'ACCESS'"});
    // The same session is used again, so flags or a half-read family left by the cancelled attempt
    // would show up here.
    chooseFamily(sample::kInventoryFamily);
    s->window->actions().trigger("mnuNewReport");
    EXPECT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(work->bench.grid().dimensionCount(), 4);
    // Row 51 belongs to the first dimension, so row 54 is the fourth and last of this family.
    EXPECT_EQ(work->bench.grid().cellText(2, 54), "All Suppliers");
}

TEST_F(NewReportTest, FamilyWithAMissingDimensionTableIsRefusedAndNothingIsLost) {
    makeSample(/*sideTables=*/false);
    const QString warehouse = folder + "/RETAIL.MDB";
    vltest::sqliteExec(warehouse, {"DROP TABLE [PROMOTION]"});
    // Taken after the table is dropped and before the session starts, so anything that the start
    // or the refused open adds or removes makes the lists differ.
    const QStringList before = vltest::sqliteTables(warehouse);
    auto s = start();
    ASSERT_TRUE(s);
    chooseFamily(sample::kSalesFamily);
    s->window->actions().trigger("mnuNewReport");

    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].contains("Dimension Table 'PROMOTION' is not in Database."))
        << ui.messages()[0].toStdString();
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    EXPECT_EQ(work->bench.grid().dimensionCount(), 0);
    EXPECT_FALSE(s->window->reportFrame()->isVisible());
    EXPECT_FALSE(s->app.flags.reportOpening);
    // No side table was created in the incomplete star, nothing was dropped.
    EXPECT_EQ(vltest::sqliteTables(warehouse), before);
}

// Tests the chooser's logic without a window: a small host supplies the metadata database and a
// recorder takes the place of the button actions.
TEST(ReportChooser, ModesButtonsAndDoubleClicks) {
    vltest::MetaFixture f("newreport_chooser", true, 50);
    f.meta->OpenMetaWkSpc();
    AppState& app = f.app;
    vl::NoBusyPointer noBusy;
    // The chooser over the fixture's metadata database; no status bar to write.
    struct MetaChooserHost final : vl::reports::ChooserHost {
        explicit MetaChooserHost(vltest::MetaFixture& fixture) : fx(fixture) {}
        // The caller owns the database returned.
        std::unique_ptr<vl::engine::Database> openMetaDB() override {
            return fx.meta->OpenMetaDB(fx.settings.metadataPath);
        }
        QString currentDatabaseDescription() override { return fx.app.databaseDescription; }
        void status(const QString&) override {}
        void processEvents() override {}
        vltest::MetaFixture& fx;
    } host{f};
    ChooserEnv env{*f.handler, app, f.settings, noBusy, host};

    // The mixed spellings "open" and "DELETE" show that the mode is matched without regard to
    // case. Only the Open mode shows the frame.
    struct Case {
        const char* openMode;
        ChooserMode mode;
        const char* caption;
        bool frame;
    } cases[] = {{"New", ChooserMode::New, "New Report", false},
                 {"open", ChooserMode::Open, "Open Report", true},
                 {"DELETE", ChooserMode::Delete, "Delete Reports", false},
                 {"Drill Across", ChooserMode::DrillAcross, "Drill Across", false}};
    // Shared by all the choosers below, so its list of presses adds up over the whole test.
    vltest::RecordingChooserActions act;
    for (const Case& c : cases) {
        ReportChooser chooser(env, act);
        chooser.setOpenMode(c.openMode);
        EXPECT_EQ(chooser.mode(), c.mode);
        chooser.load();
        EXPECT_EQ(chooser.caption(), c.caption);
        EXPECT_EQ(chooser.frameVisible(), c.frame);
    }

    // Set beforehand so that the chooser clearing it in the New mode can be seen.
    app.reportIsNew = true;
    ReportChooser chooser(env, act);
    chooser.setOpenMode("New");
    chooser.load();
    EXPECT_FALSE(app.reportIsNew);
    EXPECT_THAT(chooser.tree().childTexts(0), ElementsAre("Retail Sales", "Store Inventory"));
    const int sales = chooser.tree().findKey("Retail Sales");
    const int inventory = chooser.tree().findKey("Store Inventory");
    EXPECT_EQ(chooser.tree().node(sales).picture, "Family");
    EXPECT_TRUE(chooser.tree().node(0).expanded);

    chooser.nodeClick(0);  // the root: nothing
    EXPECT_FALSE(chooser.buttons().any());
    chooser.nodeClick(inventory);
    EXPECT_TRUE(chooser.buttons().newRep);
    chooser.nodeCollapsed(inventory);
    EXPECT_FALSE(chooser.buttons().any());
    // Collapsing took the button away but not the choice: the press still reports Store Inventory.
    // The double click after it chooses and presses in one step.
    chooser.cmdNewRep();
    chooser.nodeDoubleClick(sales);
    // Exactly two presses in this order, which also shows that merely loading the choosers in the
    // loop pressed nothing.
    EXPECT_THAT(act.pressed, ElementsAre("new:Store Inventory", "new:Retail Sales"));
    EXPECT_TRUE(chooser.hidden());

    // In the open mode a family node offers nothing.
    ReportChooser open(env, act);
    open.setOpenMode("Open");
    open.load();
    // Chooses the family view explicitly, so the lookup below finds a family node whichever view
    // load() ended in.
    open.showByFamily();
    open.nodeClick(open.tree().findKey("Retail Sales"));
    EXPECT_FALSE(open.buttons().any());
    EXPECT_TRUE(open.message().isEmpty());
}

}  // namespace
}  // namespace vl::reports
