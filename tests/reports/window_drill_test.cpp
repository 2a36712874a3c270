// Drill analysis and drill across in the real main window on the sample warehouse and its
// sample reports: targets defined through the menu and the report chooser, cells selected
// with the mouse on the report grid's view, the drills run from the menus, the targets'
// rows compared with hand-written SQL on the warehouse.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include "drill/forms/choose_form.h"
#include "query/setup_cells.h"
#include "shell/window_drill.h"
#include "tests/query/run_fixture.h"
#include "tests/reports/window_fixture.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vl::reports {
namespace {

using vltest::handQuery;
using vltest::near;
using window::Session;

class WindowDrillTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowdrill_"), {.factRows = 1000, .sampleReports = true});
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir("windowdrill_program") + "/velmora",
                      .show = true,
                      .settle = true});
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);

        hand = QSqlDatabase::addDatabase("QSQLITE", QUuid::createUuid().toString());
        hand.setDatabaseName(folder + "/" + sample::kWarehouseFile);
        ASSERT_TRUE(hand.open());
    }

    void TearDown() override {
        const QString name = hand.connectionName();
        hand.close();
        hand = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    QStringList messages() const {
        QStringList out;
        for (const QString& m : ui.messages()) out << m;
        return out;
    }

    // The report chooser picks the local report `file` with its open button (Open Report, or
    // Define Drill Analysis while a target is chosen) and records what it showed.
    void chooseReport(const QString& file) {
        chooseReportFile(file, [this](ReportChooser& c) {
            shown = {c.caption(), c.openButtonText()};
        });
    }

    void openReport(const QString& file) {
        chooseReport(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    }

    // Mouse clicks on the report grid's view: a cell, or a column header.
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

    // Defines the drill target of report column `col` through the menu.
    void defineTarget(int col, const QString& target) {
        clickHeader(col);
        chooseReport(target);
        trigger("mnuDefineDrillDown");
        ASSERT_EQ(grid().GetDrillDownReport(col), target);
    }

    // The result rows whose row headers read `key` (joined by "|").
    int rowOf(const QString& key) {
        for (int r = 73; r <= query::lastResultRow(grid()); ++r) {
            QStringList k;
            for (int c = layout::kFirstReportCol; c < grid().firstDataCol(); ++c)
                k << grid().cellText(c, r);
            if (k.join('|') == key) return r;
        }
        return 0;
    }
    double value(int col, int row) {
        return grid().model().value(col + grid().stride(), row).number;
    }

    QSqlDatabase hand;
    std::pair<QString, QString> shown;  // the chooser's caption and open button
};

// By department, sales and cost of the sales fact for the rows `where` admits.
std::map<QString, std::vector<QVariant>> salesAndCost(QSqlDatabase& db, const QString& where) {
    return handQuery(db,
                     "SELECT p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.DOLLAR_COST) "
                     "FROM SALES_FACT f JOIN STORE s ON f.STORE_KEY = s.STORE_KEY "
                     "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY " +
                         where + " GROUP BY 1",
                     1);
}

TEST_F(WindowDrillTest, DrillDownFromSelectedRowsRestrictsTheTarget) {
    openReport("rep00001.qry");
    EXPECT_EQ(grid().headerValue(layout::row::kReportTitle), "Sales by Region and Department");

    // Before a run there is nothing to drill from.
    clickCell(6, 73);
    ui.clearRecord();
    trigger("mnuDrillDown");
    EXPECT_EQ(messages(), QStringList({"You must run the report before invoking Drill analysis."}));

    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    EXPECT_TRUE(enabled("mnuClearAndRun"));

    // The sales column drills to the report of sales and cost by department.
    defineTarget(6, "rep00005.qry");
    EXPECT_EQ(shown.first, " Choose a target report for the selected column");
    EXPECT_EQ(shown.second, "Define Drill Analysis");
    EXPECT_EQ(grid().GetDrillDownReport(7), "");
    EXPECT_TRUE(session->app.reportChanged);
    EXPECT_EQ(session->app.reportName, "rep00001.qry");
    EXPECT_EQ(session->window->panels().panelText("Prompt"), "Report Changed ");
    EXPECT_EQ(session->window->panels().panelText("Variable"), "Please re-run Report");

    // Two West rows of the sales column, selected with a click and a Shift click.
    int first = 0;
    for (int r = 73; r <= query::lastResultRow(grid()) && !first; ++r)
        if (grid().cellText(4, r) == "West") first = r;
    ASSERT_GT(first, 0);
    ASSERT_EQ(grid().cellText(4, first + 1), "West");
    const QString d1 = grid().cellText(5, first), d2 = grid().cellText(5, first + 1);
    clickCell(6, first);
    clickCell(6, first + 1, Qt::ShiftModifier);

    // The save question is answered Yes: the source keeps its target.
    ui.clearRecord();
    ui.answer(Answer::Yes);
    trigger("mnuDrillDown");
    EXPECT_EQ(messages(),
              QStringList({"The current report has been changed. Do you wish to save it?"}));
    QFile source(folder + "/Query/rep00001.qry");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(source.readAll().contains("rep00005.qry"));

    const QString constraint = "(([STORE].[SALES_REGION] = 'West' AND [PRODUCT].[DEPARTMENT] = '" +
                               d1 +
                               "') or ([STORE].[SALES_REGION] = 'West' AND "
                               "[PRODUCT].[DEPARTMENT] = '" +
                               d2 + "'))";
    EXPECT_EQ(grid().drillDownConstraint(), constraint);
    EXPECT_EQ(session->app.reportName, "rep00005.qry");
    EXPECT_EQ(grid().headerValue(layout::row::kReportTitle), "Sales, Cost and Profit");
    // The menus of an opened report that has not run yet.
    EXPECT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_FALSE(enabled("mnuClearAndRun"));
    EXPECT_FALSE(enabled("mnuCreateStudyfromReport"));
    EXPECT_TRUE(enabled("mnuCreateReport"));
    EXPECT_TRUE(enabled("mnuRemoveDDConstraints"));

    // The target's run fetches only the drilled rows.
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    // The menus follow the target's run: its results can be copied, printed and re-run.
    EXPECT_TRUE(enabled("mnuClearAndRun"));
    EXPECT_TRUE(enabled("mnuCopyReport"));
    EXPECT_TRUE(session->errorState.reportSQL.contains(constraint));
    auto want = salesAndCost(
        hand, "WHERE s.SALES_REGION = 'West' AND p.DEPARTMENT IN ('" + d1 + "', '" + d2 + "')");
    ASSERT_EQ(want.size(), 2u);
    ASSERT_EQ(query::resultRowCount(grid()), 2);
    for (const auto& [dept, v] : want) {
        const int r = rowOf(dept);
        ASSERT_GT(r, 0) << dept.toStdString();
        EXPECT_TRUE(near(value(5, r), v[0].toDouble())) << dept.toStdString();
        EXPECT_TRUE(near(value(6, r), v[1].toDouble())) << dept.toStdString();
    }

    // Without the constraint the target shows every department again.
    ui.clearRecord();
    trigger("mnuRemoveDDConstraints");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    EXPECT_EQ(grid().drillDownConstraint(), "");
    auto all = salesAndCost(hand, "");
    ASSERT_GT(all.size(), 2u);
    ASSERT_EQ(query::resultRowCount(grid()), int(all.size()));
    for (const auto& [dept, v] : all) {
        const int r = rowOf(dept);
        ASSERT_GT(r, 0) << dept.toStdString();
        EXPECT_TRUE(near(value(5, r), v[0].toDouble())) << dept.toStdString();
    }
}

// Defining a target is over once the chooser closes: the menus follow the next run again.
TEST_F(WindowDrillTest, MenusFollowTheRunAfterATargetIsDefined) {
    openReport("rep00001.qry");
    ASSERT_FALSE(enabled("mnuClearAndRun"));
    defineTarget(6, "rep00005.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    EXPECT_TRUE(enabled("mnuClearAndRun"));
    EXPECT_TRUE(enabled("mnuDrillDown"));
}

TEST_F(WindowDrillTest, TwoTargetsAreOfferedInTheChooseWindow) {
    openReport("rep00001.qry");
    defineTarget(6, "rep00003.qry");
    // The first target changed the report: saving it before the second is chosen keeps
    // the chooser choosing a target, not the report to save into.
    ui.clearRecord();
    ui.answer(Answer::Yes);
    defineTarget(7, "rep00005.qry");
    EXPECT_EQ(messages(),
              QStringList({"The current report has been changed. Do you wish to save it?"}));
    EXPECT_EQ(session->app.reportName, "rep00001.qry");
    EXPECT_EQ(grid().GetDrillDownReport(6), "rep00003.qry");
    QFile source(folder + "/Query/rep00001.qry");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(source.readAll().contains("rep00003.qry"));
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    const int row = rowOf("West|Beverages");
    ASSERT_GT(row, 0);
    clickCell(6, row);
    clickCell(7, row, Qt::ShiftModifier);

    // The window's own Choose window, answered on its list and OK button.
    QStringList lines;
    QString caption;
    int captionRoom = -1;
    ui.onForm("Choose", [&](NamedForm& f) {
        auto* form = dynamic_cast<drill::QtChooseForm*>(&f);
        if (!form) {
            ADD_FAILURE() << "not the window's Choose window";
            return 0;
        }
        lines = form->list().lines();
        caption = form->dialog()->windowTitle();
        // The window is wide enough for its caption in a bold title bar beside the title
        // bar's icon and its three buttons.
        QFont bold = form->dialog()->font();
        bold.setBold(true);
        const int titleBar = form->dialog()->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        form->dialog()->adjustSize();  // as the window opens
        captionRoom = form->dialog()->width() -
                      (QFontMetrics(bold).horizontalAdvance(caption) + 4 * titleBar);
        QTimer::singleShot(0, [form] {
            QTreeWidget* list = form->listWidget();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0) == "rep00003.qry")
                    list->setCurrentItem(list->topLevelItem(i));
            form->okButton()->click();
        });
        return form->exec();
    });
    ui.clearRecord();
    ui.answer(Answer::No);  // the targets are not saved
    trigger("mnuDrillDown");
    EXPECT_EQ(messages(),
              QStringList({"The current report has been changed. Do you wish to save it?"}));
    EXPECT_EQ(caption, "Choose Drill Analysis Report");
    EXPECT_GE(captionRoom, 0);
    EXPECT_EQ(lines, QStringList({"rep00003.qry\tBeverages in the West",
                                  "rep00005.qry\tSales, Cost and Profit"}));
    EXPECT_EQ(session->app.reportName, "rep00003.qry");
    // One match per chosen cell: both cells of the row give it.
    const QString match =
        "([STORE].[SALES_REGION] = 'West' AND [PRODUCT].[DEPARTMENT] = 'Beverages')";
    const QString constraint = "(" + match + " or " + match + ")";
    EXPECT_EQ(grid().drillDownConstraint(), constraint);

    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    // The menus follow the target's run: its results can be copied, printed and re-run.
    EXPECT_TRUE(enabled("mnuClearAndRun"));
    EXPECT_TRUE(enabled("mnuCopyReport"));
    EXPECT_TRUE(session->errorState.reportSQL.contains(constraint));
    auto want = handQuery(hand,
                          "SELECT s.CITY, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
                          "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY "
                          "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY "
                          "WHERE s.SALES_REGION = 'West' AND p.DEPARTMENT = 'Beverages' "
                          "GROUP BY 1",
                          1);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(query::resultRowCount(grid()), int(want.size()));
    for (const auto& [city, v] : want) {
        const int r = rowOf(city);
        ASSERT_GT(r, 0) << city.toStdString();
        EXPECT_TRUE(near(value(5, r), v[0].toDouble())) << city.toStdString();
    }
}

TEST_F(WindowDrillTest, DrillAcrossCarriesTheColumnsIntoTheOtherFamily) {
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    grid().setDrillDownConstraint("(([STORE].[SALES_REGION] = 'East'))");

    struct {
        QString caption, message;
        QStringList families;
        bool button = false;
    } chooser;
    onChooser([&](ReportChooser& c) {
        chooser.caption = c.caption();
        chooser.families = c.tree().childTexts(0);
        c.nodeClick(c.tree().findKey(sample::kInventoryFamily));
        chooser.button = c.buttons().drill;
        chooser.message = c.message();
        c.cmdDARep();
        return 1;
    });
    ui.clearRecord();
    trigger("mnuDrillAcross");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    EXPECT_EQ(chooser.caption, "Drill Across");
    EXPECT_TRUE(chooser.families.contains(sample::kInventoryFamily));
    EXPECT_TRUE(chooser.button);
    EXPECT_EQ(chooser.message, "Press 'Drill Across Report' button");

    // A new report of the inventory family holds the source's columns, all to be fetched.
    layout::ReportGrid& g = grid();
    const FamilyModel& inv = work->bench.family();
    EXPECT_EQ(session->app.familyName, sample::kInventoryFamily);
    EXPECT_EQ(inv.familyName, sample::kInventoryFamily);
    EXPECT_EQ(g.headerValue(layout::row::kFamily), sample::kInventoryFamily);
    EXPECT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(g.drillDownConstraint(), "");
    EXPECT_EQ(g.columnCount(), 4);
    EXPECT_EQ(g.attributeCount(), 2);
    EXPECT_EQ(work->bench.state().columns, 4);
    EXPECT_EQ(g.cellText(3, layout::row::kNumberOfColumns), "4");
    EXPECT_EQ(g.cellText(3, layout::row::kNumberOfAttributes), "2");
    EXPECT_EQ(work->bench.state().drillAcrossColumns, 4);
    EXPECT_EQ(work->bench.state().drillAcrossAttributes, 2);
    EXPECT_EQ(g.GetDrillDownReport(6), "");
    EXPECT_EQ(g.cellText(6, layout::row::kFieldName), "DOLLAR_SALES");
    for (int c = 4; c <= g.model().lastUsedCol(); ++c) {
        const QString st = g.GetStatus(c);
        EXPECT_TRUE(st.isEmpty() || st == "empty") << c << " " << st.toStdString();
    }
    EXPECT_EQ(g.GetStatus(6), "empty");
    const int store = inv.dimensionIndex("STORE");
    ASSERT_GE(store, 0);
    EXPECT_EQ(g.cellText(3, layout::baseGroupRow(store)), "drill across");
    auto* star = starDisplay();
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->legendLabel(store)->text(),
              "STORE Groups (" + g.reportBaseGroup(store).group + ")");

    // The run: each column still joins the sales fact table.
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    auto want = handQuery(hand,
                          "SELECT s.SALES_REGION, p.DEPARTMENT, SUM(f.DOLLAR_SALES), "
                          "SUM(f.UNIT_SALES) FROM SALES_FACT f "
                          "JOIN STORE s ON f.STORE_KEY = s.STORE_KEY "
                          "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY GROUP BY 1, 2",
                          2);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(query::resultRowCount(g), int(want.size()));
    for (const auto& [key, v] : want) {
        const int r = rowOf(key);
        ASSERT_GT(r, 0) << key.toStdString();
        EXPECT_TRUE(near(value(6, r), v[0].toDouble())) << key.toStdString();
        EXPECT_TRUE(near(value(7, r), v[1].toDouble())) << key.toStdString();
    }

    // The inventory family may not drill across.
    ui.clearRecord();
    trigger("mnuDrillAcross");
    EXPECT_EQ(messages(), QStringList({"Drilling across is not permitted in this database."}));
    EXPECT_EQ(session->app.familyName, sample::kInventoryFamily);
}

// New Report, Open Report and Close end a drill across waiting for its blank report.
TEST_F(WindowDrillTest, NewOpenAndCloseEndAPendingDrillAcross) {
    openReport("rep00001.qry");
    ASSERT_NE(work->drill, nullptr);
    drill::DrillParts& parts = *work->drill;
    for (const char* command : {"mnuNewReport", "mnuopen", "mnuClose"}) {
        parts.across->takeSnapshot();
        ASSERT_TRUE(parts.across->pending()) << command;
        ui.onForm("frmOpenRep", [](NamedForm&) { return 0; });  // the chooser is closed
        trigger(command);
        EXPECT_FALSE(parts.across->pending()) << command;
        EXPECT_EQ(parts.across->snapshot().columns, 0) << command;
    }
    EXPECT_EQ(session->app.commandState, "CLOSE REPORT");
}

TEST_F(WindowDrillTest, AClickedCellDrillsFromTheExceptionColouredCellsOfItsColumn) {
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    defineTarget(6, "rep00005.qry");
    // Two cells of the sales column in an exception colour, a third in another column.
    const int last = query::lastResultRow(grid());
    ASSERT_GE(last, 76);
    grid().model().setTextColor(grid::Block::cell(6, 74), 0xff0000);
    grid().model().setTextColor(grid::Block::cell(6, 76), 0x009600);
    grid().model().setTextColor(grid::Block::cell(7, 75), 0xff0000);
    auto match = [&](int r) {
        return "([STORE].[SALES_REGION] = '" + grid().cellText(4, r) +
               "' AND [PRODUCT].[DEPARTMENT] = '" + grid().cellText(5, r) + "')";
    };
    const QString constraint = "(" + match(74) + " or " + match(76) + ")";
    // A click on an uncoloured cell of the column, then F4.
    clickCell(6, 73);
    ASSERT_EQ(grid().model().activeCol(), 6);
    ui.clearRecord();
    ui.answer(Answer::No);
    trigger("mnuDrillDown");
    EXPECT_EQ(session->app.reportName, "rep00005.qry");
    EXPECT_EQ(grid().drillDownConstraint(), constraint);
}

// Cells picked one by one with Ctrl+click drill on exactly those cells: not on the rows
// between them, and never on a break or total row, even one that was clicked.
TEST_F(WindowDrillTest, CtrlClickedCellsDrillOnThoseCellsOnly) {
    openReport("rep00001.qry");
    grid().model().setSelection(grid::Block::columns(4, 4));
    ui.typeInput(QStringLiteral("Total *"));
    trigger("mnuBreak");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    defineTarget(6, "rep00005.qry");
    // The first break row, with a detail row above and below it.
    int brk = 0;
    for (int r = 74; r < query::lastResultRow(grid()) && !brk; ++r)
        if (grid().cellText(1, r) == "break") brk = r;
    ASSERT_GT(brk, 74);
    ASSERT_NE(grid().cellText(1, brk - 1), "break");
    ASSERT_NE(grid().cellText(1, brk + 1), "break");
    const int last = query::lastResultRow(grid());
    ASSERT_EQ(grid().cellText(1, last), "break");  // the grand total
    auto match = [&](int r) {
        return "([STORE].[SALES_REGION] = '" + grid().cellText(4, r) +
               "' AND [PRODUCT].[DEPARTMENT] = '" + grid().cellText(5, r) + "')";
    };
    // The sales cell of the first row, a row above the break, the break row, a row below
    // it (Ctrl+click each) and the grand total.
    clickCell(6, 73);
    clickCell(6, brk - 1, Qt::ControlModifier);
    clickCell(6, brk, Qt::ControlModifier);
    clickCell(6, brk + 1, Qt::ControlModifier);
    clickCell(6, last, Qt::ControlModifier);
    const QString constraint =
        "(" + match(73) + " or " + match(brk - 1) + " or " + match(brk + 1) + ")";
    ui.clearRecord();
    ui.answer(Answer::No);
    trigger("mnuDrillDown");
    EXPECT_EQ(session->app.reportName, "rep00005.qry");
    EXPECT_EQ(grid().drillDownConstraint(), constraint);
}

// Opening another report ends a drill down: the row constraint belonged to the report left
// (the Open command clears it first, and the open starts from a blank setup area).
TEST_F(WindowDrillTest, OpeningAnotherReportEndsTheDrillDown) {
    openReport("rep00001.qry");
    const QString constraint = "(([STORE].[SALES_REGION] = 'East'))";
    grid().setDrillDownConstraint(constraint);
    work->bench.lifecycle().env().host.clearDrillDownConstraint();
    EXPECT_EQ(grid().drillDownConstraint(), "");
    grid().setDrillDownConstraint(constraint);
    openReport("rep00002.qry");
    EXPECT_EQ(grid().drillDownConstraint(), "");
}

// The window's parts the report side reaches through its hooks: the dimension lists back
// to black, the expanded panel cleared before a drill across, the hourglass while a report
// runs, and a batch's repaints of the family list and the window.
TEST_F(WindowDrillTest, TheWindowsHooksReachTheirParts) {
    openReport("rep00001.qry");
    ASSERT_NE(work->bench.lifecycle().window(), nullptr);
    ASSERT_NE(work->bench.newReport().window(), nullptr);
    ASSERT_NE(work->bench.batch().window(), nullptr);
    ASSERT_GT(star().panelCount(), 1);
    const auto redden = [this] {
        for (int i = 0; i < star().panelCount(); ++i) {
            QPalette p = star().dimensionList(i)->palette();
            p.setColor(QPalette::Text, Qt::red);
            star().dimensionList(i)->setPalette(p);
        }
    };
    const auto allBlack = [this] {
        for (int i = 0; i < star().panelCount(); ++i)
            if (star().dimensionList(i)->palette().color(QPalette::Text) != QColor(Qt::black))
                return false;
        return true;
    };
    redden();
    work->bench.lifecycle().window()->resetDimensionListColours();
    EXPECT_TRUE(allBlack());
    redden();
    work->bench.newReport().window()->resetDimensionListColours();
    EXPECT_TRUE(allBlack());

    // Drill across: the expanded panel is cleared before the chooser opens.
    star().cmdExpand_Click(1);
    ASSERT_TRUE(star().state().expanded);
    std::optional<bool> expandedAtChooser;
    onChooser([&](ReportChooser&) {
        expandedAtChooser = star().state().expanded;
        return 0;
    });
    trigger("mnuDrillAcross");
    ASSERT_TRUE(expandedAtChooser.has_value());
    EXPECT_FALSE(*expandedAtChooser);

    // The run and its calculation pass show the session's hourglass (the wait cursor, see
    // the wiring test), and take it back.
    openReport("rep00001.qry");
    EXPECT_EQ(&work->bench.run().env().busy, &session->busy);
    // (The hourglass during a statement: WindowRun's test of a live window.)
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A batch's refreshes paint the family list and the window.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } listPaints, windowPaints;
    star().familyList()->installEventFilter(&listPaints);
    session->window->installEventFilter(&windowPaints);
    ASSERT_TRUE(star().familyList()->isVisible());
    work->bench.batch().window()->refreshFamilyList();
    work->bench.batch().window()->refreshWindow();
    EXPECT_GT(listPaints.paints, 0);
    EXPECT_GT(windowPaints.paints, 0);
    star().familyList()->removeEventFilter(&listPaints);
    session->window->removeEventFilter(&windowPaints);
}

}  // namespace
}  // namespace vl::reports
