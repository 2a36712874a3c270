// The whole window program walked through its commands as a user strays through them: on
// both sample families, each dimension chosen in the star diagram in turn, then the
// commands that drop the family display (Close Report, New Report, Open Report, Drill
// Analysis, Drill Across); and a seeded random walk of commands, drops, dimension choices
// and clicks. The program must come through every step alive and usable.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cstdlib>
#include <iostream>
#include <random>

#include "app/window/command_table.h"
#include "query/setup_cells.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

using window::Session;

class WindowWalkTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowwalk_"), {.factRows = 300, .sampleReports = true});
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir("windowwalk_program") + "/velmora",
                      .size = QSize(1280, 800),
                      .show = true,
                      .settle = true});
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);
    }

    grid::GridView* view() { return work->area->view(); }
    void clickCell(int col, int row, Qt::KeyboardModifiers mods = {}) {
        auto* m = view()->tableModel();
        const QModelIndex i = m->index(m->viewRow(row), m->viewCol(col));
        view()->scrollTo(i);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, view()->visualRect(i).center());
    }
    void clickHeader(int col) {
        QHeaderView* h = view()->horizontalHeader();
        const int section = view()->tableModel()->viewCol(col);
        view()->scrollTo(view()->tableModel()->index(0, section));
        const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }

    int dimensionCount() { return work->bench.family().dimensionCount(); }

    // The user chooses dimension `d` as the star diagram offers it: its entry of the
    // dimension list in the one-panel display, its Expand button otherwise (a second
    // click reduces the panel again, so an expanded panel is reduced first).
    void chooseDimension(int d) {
        display::StarDisplay& s = star();
        if (work->bench.family().singleDimension) {
            QListWidget* names = s.dimensionNames();
            ASSERT_LT(d, names->count());
            names->scrollToItem(names->item(d));
            QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                              names->visualItemRect(names->item(d)).center());
            ASSERT_EQ(s.state().currentPanel, d);
        } else {
            if (s.state().expanded) s.expandButton(s.state().expandedIndex)->click();
            s.expandButton(d)->click();
            ASSERT_EQ(s.state().expandedIndex, d);
        }
    }

    // A report of the family with a row header and a data column, run.
    void builtAndRun(const QString& family) {
        newReport(family);
        dropOnGrid(dimensionDrag("STORE", "SALES_REGION", false), QPoint(30, 10));
        dropOnGrid(factDrag(family == sample::kSalesFamily ? "DOLLAR_SALES" : "QUANTITY_ON_HAND"),
                   rightOfLastColumn());
        ASSERT_EQ(grid().columnCount(), 2);
        trigger("mnuCreateReport");
        ASSERT_EQ(session->app.commandState, "RUN REPORT");
    }

    // Answers the save question of the next command with No when there is one.
    void declineSave() {
        if (session->app.reportChanged) ui.answer(Answer::No);
    }

    // The program is alive and usable: a new report on the sales family shows its star
    // diagram with every dimension, and closes again.
    void expectUsable() {
        ASSERT_TRUE(session->window->isVisible());
        declineSave();
        newReport(sample::kSalesFamily);
        EXPECT_EQ(star().panelCount(), dimensionCount());
        EXPECT_EQ(star().dimensionNames()->count(), dimensionCount());
        EXPECT_TRUE(star().dimensionPanel(0)->isVisible());
        trigger("mnuClose");
        EXPECT_EQ(session->app.commandState, "CLOSE REPORT");
    }
};

// Each command that drops the family display, after each dimension was chosen.
TEST_F(WindowWalkTest, EveryDimensionChosenThenTheCommandsThatDropTheFamily) {
    // The report the drill analysis of each family goes to: the sales sample report, and
    // for the inventory family (which has no sample report) a report saved here.
    builtAndRun(sample::kInventoryFamily);
    ui.chooseFile(folder + "/Query/inventory.qry");
    ui.typeInput(QStringLiteral("Inventory by region"));
    trigger("mnuSaveAs");
    ASSERT_TRUE(QFile::exists(folder + "/Query/inventory.qry"));
    trigger("mnuClose");

    const std::vector<std::pair<QString, QString>> families = {
        {sample::kSalesFamily, "rep00005.qry"}, {sample::kInventoryFamily, "inventory.qry"}};
    const char* commands[] = {"mnuClose", "mnuNewReport", "mnuopen", "mnuDrillDown",
                              "mnuDrillAcross"};
    for (const auto& [family, target] : families) {
        builtAndRun(family);
        const int dimensions = dimensionCount();
        ASSERT_GE(dimensions, 4);
        for (int d = 0; d < dimensions; ++d) {
            for (const char* command : commands) {
                SCOPED_TRACE(family.toStdString() + " dimension " + std::to_string(d) + " " +
                             command);
                if (session->app.commandState != "RUN REPORT" ||
                    session->app.familyName != family) {
                    declineSave();
                    builtAndRun(family);
                }
                const QString cmd = QString::fromLatin1(command);
                if (cmd == "mnuDrillDown") {
                    declineSave();
                    clickHeader(5);
                    chooseReportFile(target);
                    trigger("mnuDefineDrillDown");
                    ASSERT_EQ(grid().GetDrillDownReport(5), target);
                    clickCell(5, 73);
                    clickCell(5, 74, Qt::ShiftModifier);
                } else if (cmd == "mnuNewReport") {
                    chooseFamily(family);
                } else if (cmd == "mnuopen") {
                    chooseReportFile(target);
                } else if (cmd == "mnuDrillAcross") {
                    onChooser([](ReportChooser& c) {
                        c.nodeClick(c.tree().findKey(sample::kInventoryFamily));
                        c.cmdDARep();
                        return 1;
                    });
                }
                chooseDimension(d);
                declineSave();
                trigger(command);
                // A chooser the command did not show (a refused drill across) is not
                // left for the next one.
                ui.clearScript();
                if (cmd == "mnuClose") {
                    EXPECT_EQ(session->app.commandState, "CLOSE REPORT");
                } else if (cmd == "mnuNewReport") {
                    EXPECT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
                    EXPECT_EQ(session->app.familyName, family);
                } else if (cmd == "mnuopen" || cmd == "mnuDrillDown") {
                    EXPECT_EQ(session->app.reportName, target);
                    EXPECT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
                } else if (family == sample::kSalesFamily) {
                    EXPECT_EQ(session->app.familyName, sample::kInventoryFamily);
                } else {
                    EXPECT_EQ(session->app.familyName, family);  // not permitted here
                }
                ASSERT_TRUE(session->window->isVisible());
                // Whatever the command left, the star diagram shows the family in use.
                if (session->app.commandState != "CLOSE REPORT") {
                    EXPECT_EQ(star().panelCount(), dimensionCount());
                    EXPECT_TRUE(star().factPanel()->isVisible());
                }
            }
        }
        declineSave();
        trigger("mnuClose");
    }
    expectUsable();
}

// The commands a random walk may pick: every menu command but those that leave the
// program or the test's reach (Exit, the help documents, the bug report).
QStringList walkCommands() {
    QStringList out;
    for (const window::CommandSpec& c : window::commandTable()) {
        if (c.kind != window::CommandKind::Entry && c.kind != window::CommandKind::ToolButton)
            continue;
        if (c.hidden || c.alwaysDisabled) continue;
        const QString n = c.name;
        if (n == "mnuExit" || n == "mnuHelpSearch" || n == "mnuBooksOnline" || n == "mnuReportBug")
            continue;
        out << n;
    }
    return out;
}

// A seeded random walk of commands, chooser answers, drops, dimension choices, tab and
// cell clicks and group double clicks. The seed is printed; VELMORA_WALK_SEED replays one.
TEST_F(WindowWalkTest, RandomWalkOfCommandsAndDrops) {
    std::vector<unsigned> seeds = {20240611u, 7u};
    if (const char* env = std::getenv("VELMORA_WALK_SEED")) seeds = {unsigned(std::atol(env))};
    const QStringList commands = walkCommands();
    ASSERT_GT(commands.size(), 40);
    const QStringList families = {sample::kSalesFamily, sample::kInventoryFamily};
    constexpr int kSteps = 250;
    const bool verbose = std::getenv("VELMORA_WALK_VERBOSE") != nullptr;

    for (unsigned seed : seeds) {
        std::cout << "random walk seed " << seed << std::endl;
        SCOPED_TRACE("random walk seed " + std::to_string(seed) +
                     " (replay with VELMORA_WALK_SEED)");
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) {
            return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
        };
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const bool open = session->app.commandState != "CLOSE REPORT" &&
                              star().panelCount() > 0 && dimensionCount() > 0;
            const int what = open ? pick(8) : pick(3);
            if (what <= 2) {
                // A chooser answer for the command, should it show one: cancelled, or a
                // node clicked and the button it shows pressed.
                const int answer = pick(3);
                const int node = pick(20);
                onChooser([answer, node](ReportChooser& c) {
                    if (answer == 0 || c.tree().size() < 2) return 0;
                    c.nodeClick(1 + node % (c.tree().size() - 1));
                    const ChooserButtons b = c.buttons();
                    if (b.open) c.cmdOpenRep();
                    if (b.newRep) c.cmdNewRep();
                    if (b.del) c.cmdDelRep();
                    if (b.drill) c.cmdDARep();
                    return 1;
                });
                if (what == 0 && !open) {
                    // Nothing open: start a report, as a user does.
                    chooseFamily(families[pick(2)]);
                    trigger("mnuNewReport");
                    continue;
                }
                // Runs come often, as the commands after a run are many; so do the
                // commands that drop the family display.
                static const QStringList often = {"mnuCreateReport", "mnuClose",
                                                  "mnuNewReport",    "mnuopen",
                                                  "mnuDrillDown",    "mnuDrillAcross"};
                const int kind = pick(4);
                const QString cmd = kind == 0   ? often[0]
                                    : kind == 1 ? often[pick(int(often.size()))]
                                                : commands[pick(int(commands.size()))];
                QAction* a = session->window->actions().action(cmd);
                if (a && a->isEnabled()) {
                    if (verbose) std::cerr << step << " " << cmd.toStdString() << std::endl;
                    session->window->actions().trigger(cmd);
                }
            } else if (what == 3) {
                const int d = pick(dimensionCount());
                if (verbose)
                    std::cerr << step << " dimension " << d << " of "
                              << session->app.familyName.toStdString() << std::endl;
                chooseDimension(d);
            } else if (what == 4) {
                const int d = star().state().currentPanel;
                emit star().dimTabs(d)->tabBarClicked(pick(3));
            } else if (what == 5) {
                // A drag from the star diagram dropped somewhere on the grid.
                std::optional<display::DragValues> drag;
                if (pick(3) == 0 && star().familyList()->count() > 0) {
                    drag = star().FamilyList_MouseDown(pick(star().familyList()->count()), false);
                } else {
                    const int d = star().state().currentPanel;
                    QListWidget* list = star().dimensionList(d);
                    if (list->count() > 0)
                        drag = star().DimensionList_MouseDown(d, pick(list->count()), pick(4) == 0);
                }
                if (drag) {
                    const QPoint at = pick(2) == 0 ? rightOfLastColumn()
                                                   : QPoint(pick(view()->viewport()->width()),
                                                            pick(view()->viewport()->height()));
                    dropOnGrid(*drag, at);
                }
            } else if (what == 6) {
                const int d = star().state().currentPanel;
                QListWidget* list = star().dimensionList(d);
                if (list->count() > 0) {
                    list->setCurrentRow(pick(list->count()));
                    star().DimensionList_DblClick(d);
                }
            } else {
                const int last = std::max(grid().lastReportCol(), layout::kFirstReportCol);
                const int col = layout::kFirstReportCol + pick(last - layout::kFirstReportCol + 1);
                if (pick(2) == 0)
                    clickHeader(col);
                else
                    clickCell(col, 73 + pick(6),
                              pick(3) == 0 ? Qt::ShiftModifier : Qt::KeyboardModifiers{});
            }
            QCoreApplication::processEvents();
            // What the step did not use is not left for the next one.
            ui.clearScript();
            ASSERT_TRUE(session->window->isVisible());
        }
        expectUsable();
    }
}

}  // namespace
}  // namespace vl::reports
