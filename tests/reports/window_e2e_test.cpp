// The whole window program on the sample warehouse, used as a user would: New Report
// through the chooser, fields dragged from the star diagram onto the report area, Run
// Report, a comparison, a sort, Save As, Close, Open, the shipped sample reports, Copy
// Report to a file and Print to a PDF file. The shown cells are checked against SQL
// written by hand on the warehouse file, and the command states and status bar panels
// at each step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>
#include <map>

#include "app/forms/options_form.h"
#include "app/forms/shell_windows.h"
#include "layout/fmt_finder.h"
#include "layout/headings.h"
#include "layout/sort_break_exception.h"
#include "reports/forms/chooser_form.h"
#include "reports/forms/copy_report_form.h"
#include "reports/text_codec.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

using window::Session;
// The shown-rows comparison and the window fixture.
using namespace test;

// Runs hand-written SQL on a SQLite file: the first `keys` columns form the key.
Rows sqlRows(const QString& file, const QString& sql, int keys) {
    Rows out;
    const QString name = "e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        out = test::sqlRows(db, sql, keys);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Sales and units by region and department, by hand.
const char* kSalesUnitsByRegionAndDepartment =
    "SELECT s.SALES_REGION, p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.UNIT_SALES) "
    "FROM SALES_FACT f JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
    "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY GROUP BY s.SALES_REGION, p.DEPARTMENT";

class WindowE2ETest : public test::WindowFixture {
  protected:
    void SetUp() override {
        // A copy of the program-wide sample (with its sample reports) for each test.
        folder = vltest::freshDir(testDirName("e2e_"));
        vltest::copyFolder(vltest::sampleTemplate(), folder);
        query = folder + "/Query";
        warehouse = folder + "/" + sample::kWarehouseFile;
        chooserMustSucceed = true;
    }

    std::unique_ptr<Session> start() {
        return test::WindowFixture::start({.queryFolder = query,
                                           .programFile = folder + "/bin/velmora",
                                           .printerFonts = {"Courier", "Times New Roman"},
                                           .shellSettings = shellSettings,
                                           .beforeAttach = beforeAttach,
                                           .size = QSize(1600, 1000),
                                           .show = true,
                                           .settle = true});
    }

    // The states of the commands that tell the command states apart.
    void expectCommands(const QString& state) {
        SCOPED_TRACE(state.toStdString());
        EXPECT_EQ(session->app.commandState, state);
        const bool closed = state == "CLOSE REPORT";
        const bool some = state == "SOME COLUMNS REPORT";
        const bool ran = state == "RUN REPORT";
        EXPECT_EQ(enabled("mnuCreateReport"), some || ran);
        ASSERT_NE(session->window->actions().action("Run Report"), nullptr);
        EXPECT_EQ(enabled("Run Report"), some || ran);  // the toolbar button
        EXPECT_EQ(enabled("mnuClearAndRun"), ran);
        EXPECT_EQ(enabled("mnuSQL"), ran);
        EXPECT_EQ(enabled("mnuTiming"), ran);
        EXPECT_EQ(enabled("mnuSave"), some || ran);
        EXPECT_EQ(enabled("mnuSaveAs"), some || ran);
        EXPECT_EQ(enabled("mnuCopyReport"), some || ran);
        EXPECT_EQ(enabled("mnuPrint"), some || ran);
        EXPECT_EQ(enabled("mnuClose"), !closed);
        EXPECT_EQ(enabled("mnuSelDel"), closed);
        EXPECT_TRUE(enabled("mnuEdit"));
        EXPECT_EQ(enabled("mnuSortDesc"), some || ran);
        EXPECT_EQ(enabled("mnuComp"), some || ran);
        EXPECT_EQ(enabled("mnuOptions"), true);
        EXPECT_EQ(enabled("mnuDelete"), some || ran);
        EXPECT_TRUE(enabled("mnuNewReport"));
        EXPECT_TRUE(enabled("mnuopen"));
        EXPECT_TRUE(enabled("mnuBatch"));
    }

    // Opens the report `match` through the chooser.
    void openReport(const QString& match) {
        chooseReport(match, /*orText=*/true);
        trigger("mnuopen");
    }
    // The first sample report opens and runs, its rows the warehouse's.
    void expectSampleReportRuns() {
        openReport("rep00001.qry");
        trigger("mnuCreateReport");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        expectCommands("RUN REPORT");
        expectMatches(shown(), sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2), 2);
    }
    // New Report on the sales family with the dimension field `table`.`field`, then the
    // fact `fact`, dragged from the star diagram.
    void newSalesReport(const QString& table, const QString& field, const QString& fact) {
        chooseFamily(sample::kSalesFamily);
        trigger("mnuNewReport");
        dropOnGrid(dimensionDrag(table, field, false), QPoint(30, 10));
        dropOnGrid(factDrag(fact), rightOfLastColumn());
    }

    QString query, warehouse;
    std::function<void(Session&)> beforeAttach;
    bool shellSettings = false;  // the settings store and the Options dialog of the program
};

// Sales by region, by hand.
const char* kSalesByRegion =
    "SELECT s.SALES_REGION, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
    "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY GROUP BY s.SALES_REGION";

// Percent difference of 2023 sales against 2022 by region, by hand.
const char* kGrowthByRegion =
    "SELECT s.SALES_REGION, (SUM(CASE WHEN p.YEAR = 2023 THEN f.DOLLAR_SALES END) - "
    "SUM(CASE WHEN p.YEAR = 2022 THEN f.DOLLAR_SALES END)) / "
    "SUM(CASE WHEN p.YEAR = 2022 THEN f.DOLLAR_SALES END) FROM SALES_FACT f "
    "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY JOIN PERIOD p ON p.PERIOD_KEY = f.PERIOD_KEY "
    "GROUP BY s.SALES_REGION";

TEST_F(WindowE2ETest, BuildRunCompareSaveReopenCopyAndPrint) {
    auto s = start();
    ASSERT_TRUE(s);
    expectCommands("CLOSE REPORT");

    // New Report on "Retail Sales" through the chooser.
    chooseFamily(sample::kSalesFamily);
    trigger("mnuNewReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_EQ(panel(panel::kFamily), "Retail Sales");

    // A dimension field, then a fact field, dragged from the star diagram.
    dropOnGrid(dimensionDrag("STORE", "SALES_REGION", false), QPoint(30, 10));
    ASSERT_EQ(grid().columnCount(), 1);
    EXPECT_EQ(grid().attributeCount(), 1);
    dropOnGrid(factDrag("DOLLAR_SALES"), rightOfLastColumn());
    ASSERT_EQ(grid().columnCount(), 2);
    EXPECT_EQ(grid().GetAggregationType(5), "Sum");
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_TRUE(s->app.reportChanged);

    // Run Report: the shown sums are the warehouse's.
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    EXPECT_TRUE(s->app.resultsPresent);
    EXPECT_TRUE(panel(panel::kPrompt).isEmpty());  // the run clears the status bar at its end
    EXPECT_TRUE(panel(panel::kVariable).isEmpty());
    const Rows byRegion = sqlRows(warehouse, kSalesByRegion, 1);
    ASSERT_GE(byRegion.size(), 3u);
    expectMatches(shown(), byRegion, 1);

    // A comparison: 2023 as the column's base group (Shift), 2022 as its versus group,
    // Percent Difference of the column, run again.
    dropOnGrid(dimensionDrag("PERIOD", "2023", true, true), inColumn(5));
    dropOnGrid(dimensionDrag("PERIOD", "2022", true, false), inColumn(5));
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_EQ(panel(panel::kVariable), "Please re-run Report");
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuPercentDiff");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().cellText(5, layout::row::kCompareType), "Percent Difference");
    // Sorted by the comparison, largest first.
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuSortDesc");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    const Rows growthSql = sqlRows(warehouse, kGrowthByRegion, 1);
    const Shown growth = shown();
    expectMatches(growth, growthSql, 1);
    for (int i = 1; i < growth.keys.size(); ++i)
        EXPECT_GE(*shownNumber(growth.data.at(growth.keys[i - 1])[0]),
                  *shownNumber(growth.data.at(growth.keys[i])[0]));

    // Run again and Clear Rows and Run on the sorted rows: the same rows in the same order.
    for (const char* command : {"mnuCreateReport", "mnuClearAndRun"}) {
        SCOPED_TRACE(command);
        trigger(command);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        const Shown rerun = shown();
        EXPECT_EQ(rerun.keys, growth.keys);
        expectMatches(rerun, growthSql, 1);
    }

    // Save As, Close, Open through the chooser, run again: the same numbers.
    const QString saved = query + "/e2e.qry";
    ui.clearRecord();
    ui.chooseFile(saved);
    ui.typeInput(QStringLiteral("Growth by region"));
    trigger("mnuSaveAs");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(s->app.reportChanged);
    EXPECT_EQ(s->app.reportName, "e2e.qry");
    // The untitled report asked for its title before it was written.
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().front().kind, ShownDialog::Kind::SaveFile);
    EXPECT_EQ(ui.shown().back().text, "Enter Report Title:");
    EXPECT_EQ(work->area->titlePanel()->text(), "Growth by region");
    EXPECT_TRUE(
        decodeReportText(vltest::readAll(saved)).contains("Report Title:\tGrowth by region"));
    trigger("mnuClose");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("CLOSE REPORT");
    EXPECT_EQ(grid().columnCount(), 0);

    openReport("e2e.qry");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_EQ(work->area->titlePanel()->text(), "Growth by region");
    EXPECT_EQ(panel(panel::kFamily), "Retail Sales");
    EXPECT_EQ(grid().cellText(5, layout::row::kCompareType), "Percent Difference");
    ASSERT_EQ(grid().columnCount(), 2);
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    const Shown again = shown();
    expectMatches(again, growthSql, 1);
    EXPECT_EQ(again.keys, growth.keys);

    // Copy Report to a file: headings, then one line per region.
    const QString copied = folder + "/copy.txt";
    copyReportToFile(copied);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    const QString text = decodeReportText(vltest::readAll(copied));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), int(growthSql.size()) + 1) << text.toStdString();
    expectEndsWithShown(lines, again);

    // Print to a PDF file when the desktop has no printer.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        const QString pdf = folder + "/report.pdf";
        ui.chooseFile(pdf);
        trigger("mnuPrint");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        EXPECT_TRUE(vltest::readAll(pdf).startsWith("%PDF"));
    }
    expectCommands("RUN REPORT");
}

TEST_F(WindowE2ETest, DoubleClickedGroupRestrictsTheReport) {
    auto s = start();
    ASSERT_TRUE(s);
    newSalesReport("STORE", "CITY", "UNIT_SALES");
    ASSERT_EQ(grid().columnCount(), 2);

    // The press that starts a drag, then the double click: the report's base group.
    const int d = dimensionIndex("STORE");
    dimensionDrag("STORE", "West Region", true);
    QListWidget* list = star().dimensionList(d);
    list->setCurrentItem(list->findItems("West Region", Qt::MatchExactly).value(0));
    star().DimensionList_DblClick(d);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().cellText(2, layout::baseGroupRow(d)), "West Region");
    EXPECT_TRUE(work->area->groupPanel()->text().contains("West Region"))
        << work->area->groupPanel()->text().toStdString();
    EXPECT_EQ(star().legendLabel(d)->text(), work->bench.family().singleDimension
                                                 ? QString("Dimensions")
                                                 : QString("STORE: West Region"));

    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    const Rows west = sqlRows(warehouse,
                              "SELECT s.CITY, SUM(f.UNIT_SALES) FROM SALES_FACT f "
                              "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
                              "WHERE s.SALES_REGION = 'West' GROUP BY s.CITY",
                              1);
    ASSERT_FALSE(west.empty());
    expectMatches(shown(), west, 1);

    // Clear Rows and Run gives the same rows again.
    trigger("mnuClearAndRun");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    expectMatches(shown(), west, 1);

    // Saved and opened again, the report keeps its base group.
    ui.chooseFile(query + "/west.qry");
    ui.typeInput(QStringLiteral("West cities"));
    trigger("mnuSaveAs");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    trigger("mnuClose");
    openReport("west.qry");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().cellText(2, layout::baseGroupRow(d)), "West Region");
    EXPECT_TRUE(work->area->groupPanel()->text().contains("West Region"))
        << work->area->groupPanel()->text().toStdString();
    trigger("mnuCreateReport");
    expectMatches(shown(), west, 1);

    // Deleting the data column leaves the row header; deleting that too opens no report.
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuDelete");
    EXPECT_EQ(grid().columnCount(), 1);
    grid().model().setSelection(grid::Block::columns(4, 4));
    trigger("mnuDelete");
    EXPECT_EQ(grid().columnCount(), 0);
    expectCommands("OPEN REPORT");
}

TEST_F(WindowE2ETest, ToolbarSqlTimingAndRunBatchFromTheWindow) {
    auto s = start();
    ASSERT_TRUE(s);
    newSalesReport("STORE", "SALES_REGION", "DOLLAR_SALES");

    // The toolbar's one button runs the report.
    s->window->toolbarButtonClick("Run Report");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    expectMatches(shown(), sqlRows(warehouse, kSalesByRegion, 1), 1);

    // Show SQL: the statement that ran, without brackets; Show Timing: the run's steps.
    const QString sql = sqlWindowText();
    QString timing;
    EXPECT_TRUE(sql.contains("SALES_FACT")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("SALES_REGION", Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_FALSE(sql.contains('[')) << sql.toStdString();
    ui.onForm("ShowTime", [&timing](NamedForm& f) {
        auto& form = dynamic_cast<ShowTimeForm&>(f);
        form.load();
        timing = form.box()->toPlainText();
        return 1;
    });
    trigger("mnuTiming");
    EXPECT_TRUE(timing.contains("Start report")) << timing.toStdString();

    // Copy Report with the dialog's defaults: the clipboard, tab-delimited, with headings.
    ui.onForm("CopyReport", [](NamedForm& f) {
        CopyReportLogic& l = static_cast<CopyReportForm&>(f).logic();
        l.load();
        l.ok();
        return 1;
    });
    trigger("mnuCopyReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    const QStringList clip = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    const Shown now = shown();
    expectEndsWithShown(clip, now);

    // Run Batch with the new report unsaved: the save question comes first, and Cancel
    // keeps the report and runs nothing.
    ui.clearRecord();
    ui.answer(Answer::Cancel);
    trigger("mnuBatch");
    EXPECT_THAT(ui.messages(), ::testing::ElementsAre("Do you wish to save this report?"));
    EXPECT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(grid().columnCount(), 2);
    expectCommands("RUN REPORT");

    // No: the batch runs every report of the folder and leaves the window closed.
    ui.clearRecord();
    ui.answer(Answer::No);
    ui.typeInput(QStringLiteral("FromWindow"));
    trigger("mnuBatch");
    EXPECT_THAT(ui.messages(), ::testing::ElementsAre("Do you wish to save this report?"));
    const QString results = query + "/Results/";
    EXPECT_TRUE(QFileInfo::exists(results + "FromWindow.txt"));
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(
            QFileInfo::exists(results + QString("FromWindow%1.txt").arg(i, 4, 10, QChar('0'))))
            << i;
    EXPECT_FALSE(decodeReportText(vltest::readAll(results + "FromWindow.txt")).contains("failed"));
    expectCommands("CLOSE REPORT");
    EXPECT_FALSE(s->window->reportFrame()->isVisible());

    // The window is ready for the next report.
    ui.clearRecord();
    expectSampleReportRuns();
}

TEST_F(WindowE2ETest, ColumnsAddedAfterARunAreFetchedAndMerged) {
    auto s = start();
    ASSERT_TRUE(s);
    newSalesReport("PRODUCT", "DEPARTMENT", "DOLLAR_SALES");
    trigger("mnuCreateReport");
    expectCommands("RUN REPORT");

    // A second measure, a calculated measure and a column calculation after the run.
    dropOnGrid(factDrag("DOLLAR_COST"), rightOfLastColumn());
    const QStringList& facts = work->bench.family().factList;
    QString margin, columns;
    for (const QString& f : facts) {
        if (f.compare("Margin*", Qt::CaseInsensitive) == 0) margin = f;
        if (f.startsWith("Report Columns")) columns = f;
    }
    ASSERT_FALSE(margin.isEmpty()) << facts.join(",").toStdString();
    ASSERT_FALSE(columns.isEmpty()) << facts.join(",").toStdString();
    dropOnGrid(factDrag(margin), rightOfLastColumn());
    ui.typeInput(QStringLiteral("B-C"));
    dropOnGrid(factDrag(columns), rightOfLastColumn());
    ASSERT_EQ(grid().columnCount(), 5);
    EXPECT_EQ(grid().GetAggregationType(7), "Calculation");
    EXPECT_EQ(grid().GetAggregationType(8), "Column Calculation");
    // Count of the first measure's rows.
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuCount");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();

    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    expectMatches(shown(),
                  sqlRows(warehouse,
                          "SELECT p.DEPARTMENT, COUNT(f.DOLLAR_SALES), SUM(f.DOLLAR_COST), "
                          "(SUM(f.DOLLAR_SALES) - SUM(f.DOLLAR_COST)) / SUM(f.DOLLAR_SALES), "
                          "COUNT(f.DOLLAR_SALES) - SUM(f.DOLLAR_COST) "
                          "FROM SALES_FACT f JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                          "GROUP BY p.DEPARTMENT",
                          1),
                  4);
}

TEST_F(WindowE2ETest, FormatHeadingHideAndSaveOfAnOpenedReport) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    expectCommands("RUN REPORT");

    // Format Column Data: the sales without currency and cents.
    grid().model().setSelection(grid::Block::columns(6, 6));
    ui.onForm("FmtFinder", [](NamedForm& f) {
        layout::FmtFinderLogic& l = static_cast<layout::FmtFinderForm&>(f).logic();
        l.setResultBox("#,##0");
        l.ok();
        return 1;
    });
    trigger("mnuFormat");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().GetFormatSpec(6), "#,##0");
    const Shown plain = shown();
    ASSERT_FALSE(plain.keys.isEmpty());
    for (const auto& [key, texts] : plain.data) {
        EXPECT_FALSE(texts[0].contains('$')) << texts[0].toStdString();
        EXPECT_FALSE(texts[0].contains('.')) << texts[0].toStdString();
    }
    expectMatches(plain, sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2), 2);

    // Edit Column Heading: two lines of the user's own.
    grid().model().setSelection(grid::Block::columns(6, 6));
    grid().model().setActiveCell(6, layout::row::kHeading);
    ui.onForm("ColEdit", [](NamedForm& f) {
        layout::ColEditLogic& l = static_cast<layout::ColEditForm&>(f).logic();
        l.activate();
        l.text = "Sales\nin dollars";
        l.pressOK();
        return 1;
    });
    trigger("mnuColEdit");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().cellText(6, layout::row::kHeading), "Sales\rin dollars");

    // Hide Column on the units.
    grid().model().setSelection(grid::Block::columns(7, 7));
    trigger("mnuHideColumn");
    EXPECT_EQ(grid().cellText(7, layout::row::kHideFlag), "True");
    // The menu entry's check mark follows the column.
    EXPECT_TRUE(s->window->actions().action("mnuHideColumn")->isChecked());
    EXPECT_TRUE(grid().cellText(7, layout::row::kHeading).endsWith("\r(Hidden)"))
        << grid().cellText(7, layout::row::kHeading).toStdString();
    EXPECT_TRUE(s->app.reportChanged);

    // Save, close (no question), reopen: the changes are kept.
    ui.clearRecord();
    ui.typeInput(QStringLiteral("Regions and departments"));  // the descriptor, if asked
    trigger("mnuSave");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_FALSE(s->app.reportChanged);
    trigger("mnuClose");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    openReport("rep00001.qry");
    EXPECT_EQ(grid().GetFormatSpec(6), "#,##0");
    EXPECT_EQ(grid().cellText(7, layout::row::kHideFlag), "True");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(grid().cellText(6, layout::row::kHeading), "Sales\rin dollars");
    const Shown again = shown();
    EXPECT_EQ(again.keys, plain.keys);
    for (const QString& k : again.keys) EXPECT_EQ(again.data.at(k)[0], plain.data.at(k)[0]);
}

TEST_F(WindowE2ETest, DoubleClickedStudyRestrictsTheReport) {
    auto s = start();
    ASSERT_TRUE(s);
    newSalesReport("STORE", "STORE_NAME", "UNIT_SALES");
    const int d = dimensionIndex("STORE");
    star().StudiesTab(d);
    QListWidget* list = star().dimensionList(d);
    QListWidgetItem* study = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("WESTSTORES")) study = list->item(i);
    ASSERT_NE(study, nullptr);
    list->setCurrentItem(study);
    star().DimensionList_MouseDown(d, list->row(study), false);
    star().DimensionList_DblClick(d);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    const Rows inStudy = sqlRows(warehouse,
                                 "SELECT s.STORE_NAME, SUM(f.UNIT_SALES) FROM SALES_FACT f "
                                 "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
                                 "WHERE s.STORE_KEY IN (SELECT STORE_KEY FROM WESTSTORES) "
                                 "GROUP BY s.STORE_NAME",
                                 1);
    ASSERT_FALSE(inStudy.empty());
    expectMatches(shown(), inStudy, 1);
}

TEST_F(WindowE2ETest, OpenDeleteAndExitAskAboutChangedWork) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00003.qry");
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuSortAsc");
    EXPECT_TRUE(s->app.reportChanged);

    // Open another report from the full-window layout: the changed one is offered for
    // saving (Yes saves it) and the new one starts in the half layout.
    EXPECT_TRUE(s->window->formKeyPress(27));
    EXPECT_EQ(s->app.reportAreaMode, "Full");
    ui.clearRecord();
    ui.answer(Answer::Yes);
    openReport("rep00005.qry");
    EXPECT_THAT(ui.messages(), ::testing::ElementsAre(
                                   "The current report has been changed. Do you wish to save it?"));
    EXPECT_TRUE(decodeReportText(vltest::readAll(query + "/rep00003.qry")).contains("Ascending"));
    EXPECT_EQ(work->area->titlePanel()->text(), "Sales, Cost and Profit");
    EXPECT_EQ(s->app.reportName, "rep00005.qry");
    EXPECT_EQ(grid().columnCount(), 4);
    EXPECT_FALSE(s->app.reportExpanded);
    EXPECT_EQ(s->app.reportAreaMode, "Half");
    EXPECT_TRUE(s->window->familyArea()->isVisible());
    expectCommands("SOME COLUMNS REPORT");

    // Delete Report is offered only without an open report.
    trigger("mnuClose");
    expectCommands("CLOSE REPORT");
    ui.clearRecord();
    ui.answer(Answer::Yes);
    onChooser([](ReportChooser& c) {
        EXPECT_EQ(c.caption(), "Delete Reports");
        for (int i = 0; i < c.tree().size(); ++i)
            if (c.tree().node(i).tag.endsWith("|rep00002.qry")) c.nodeDoubleClick(i);
        return 1;
    });
    trigger("mnuSelDel");
    EXPECT_FALSE(QFileInfo::exists(query + "/rep00002.qry"));
    EXPECT_EQ(ui.messages().size(), 2u);

    // Exit with a changed report: No leaves it unsaved and lets the window close.
    openReport("rep00001.qry");
    grid().model().setSelection(grid::Block::columns(6, 6));
    trigger("mnuSortDesc");
    const QByteArray before = vltest::readAll(query + "/rep00001.qry");
    ui.clearRecord();
    ui.answer(Answer::No);
    EXPECT_TRUE(s->window->unloadRequested());
    EXPECT_THAT(ui.messages(), ::testing::ElementsAre(
                                   "The current report has been changed. Do you wish to save it?"));
    EXPECT_EQ(vltest::readAll(query + "/rep00001.qry"), before);
}

TEST_F(WindowE2ETest, SecondFamilyAfterTheFirst) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    trigger("mnuClose");

    // The inventory family: one panel per dimension, each legend naming its base group.
    chooseFamily(sample::kInventoryFamily);
    trigger("mnuNewReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_EQ(panel(panel::kFamily), sample::kInventoryFamily);
    EXPECT_EQ(star().panelCount(), 4);
    EXPECT_FALSE(work->bench.family().singleDimension);
    dropOnGrid(dimensionDrag("SUPPLIER", "COUNTRY", false), QPoint(30, 10));
    dropOnGrid(factDrag("QUANTITY_ON_HAND"), rightOfLastColumn());
    const int d = dimensionIndex("SUPPLIER");
    dimensionDrag("SUPPLIER", "Domestic", true);
    QListWidget* list = star().dimensionList(d);
    list->setCurrentItem(list->findItems("Domestic", Qt::MatchExactly).value(0));
    star().DimensionList_DblClick(d);
    EXPECT_EQ(star().legendLabel(d)->text(), "SUPPLIER: Domestic");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    expectMatches(shown(),
                  sqlRows(warehouse,
                          "SELECT s.COUNTRY, SUM(f.QUANTITY_ON_HAND) FROM INVENTORY_FACT f "
                          "JOIN SUPPLIER s ON s.SUPPLIER_KEY = f.SUPPLIER_KEY "
                          "WHERE s.COUNTRY = 'USA' GROUP BY s.COUNTRY",
                          1),
                  1);

    // Closing it (unsaved) takes the diagram down through the window's side of
    // clearandhide: one hidden panel left, the lists empty, nothing expanded.
    ui.answer(Answer::No);
    trigger("mnuClose");
    expectCommands("CLOSE REPORT");
    EXPECT_EQ(star().panelCount(), 1);
    EXPECT_FALSE(star().factPanel()->isVisible());
    EXPECT_FALSE(star().dimensionPanel(0)->isVisible());
    EXPECT_EQ(star().familyList()->count(), 0);
    EXPECT_EQ(star().dimensionList(0)->count(), 0);
    EXPECT_EQ(star().dimensionNames()->count(), 0);
    EXPECT_EQ(star().findChildren<QListWidget*>("DimensionList3").size(), 0);
    EXPECT_FALSE(star().state().expanded);
}

TEST_F(WindowE2ETest, AFailingRunIsReportedAndTheWindowGoesOn) {
    // The report's own names are checked before anything is sent: the statement the
    // warehouse refuses comes from a stored group naming a field the dimension lacks. The
    // metadata is pointed at this copy of the warehouse, which is changed.
    sample::WarehouseLocation where;
    where.dbConn = folder;
    sample::writeMetadata(folder + "/" + sample::kMetadataFile, where);
    sample::writeSampleReports(query, folder + "/" + sample::kMetadataFile, true);
    {
        const QString name = "e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(warehouse);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec("UPDATE PRODUCT_GP SET PRODUCT_SQL = '[PRODUCT].[NO_SUCH_FIELD] IN "
                       "(''Beverages'')' WHERE PRODUCT_GRP_NAME = 'Beverages'"));
            ASSERT_EQ(q.numRowsAffected(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00003.qry");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    ui.clearRecord();
    trigger("mnuCreateReport");
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_TRUE(ui.messages()[0].contains("NO_SUCH_FIELD")) << ui.messages()[0].toStdString();
    expectCommands("SOME COLUMNS REPORT");
    EXPECT_FALSE(s->app.resultsPresent);
    EXPECT_TRUE(shown().keys.isEmpty());
    // The message names the error log, which holds the error.
    const QString m = ui.messages()[0];
    const int at = m.indexOf("(Error log will be filed in ");
    ASSERT_GE(at, 0) << m.toStdString();
    const QString log = m.mid(at + 28, m.indexOf(".)", at) - at - 28);
    EXPECT_TRUE(vltest::readAll(log).contains("NO_SUCH_FIELD")) << log.toStdString();

    // The next report opens and runs.
    ui.clearRecord();
    expectSampleReportRuns();
}

TEST_F(WindowE2ETest, ARowHeaderAddedAfterARunRefetchesEverything) {
    auto s = start();
    ASSERT_TRUE(s);
    newSalesReport("STORE", "SALES_REGION", "DOLLAR_SALES");
    dropOnGrid(factDrag("UNIT_SALES"), rightOfLastColumn());
    trigger("mnuCreateReport");
    expectCommands("RUN REPORT");
    // A second row header dropped on a data column goes after the last row header.
    dropOnGrid(dimensionDrag("PRODUCT", "DEPARTMENT", false), inColumn(6));
    ASSERT_EQ(grid().attributeCount(), 2);
    EXPECT_EQ(grid().GetColField(5).compare("DEPARTMENT", Qt::CaseInsensitive), 0);
    EXPECT_TRUE(shown().keys.isEmpty());  // the old results are gone
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    expectMatches(shown(), sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2), 2);
}

// Records, when the session lets it go, whether what was attached after it is gone.
struct AttachmentProbe {
    ~AttachmentProbe() {
        benchGone = bench.expired();
        areaGone = area.isNull();
        starGone = star.isNull();
    }
    std::weak_ptr<void> bench;
    QPointer<QWidget> area, star;
    bool& benchGone;
    bool& areaGone;
    bool& starGone;
};

TEST_F(WindowE2ETest, EndingTheProgramTakesTheWindowSideDownFirst) {
    bool benchGone = false, areaGone = false, starGone = false;
    std::shared_ptr<AttachmentProbe> probe;
    beforeAttach = [&](Session& s) {
        probe.reset(new AttachmentProbe{{}, {}, {}, benchGone, areaGone, starGone});
        s.attachments.push_back(probe);
    };
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    expectCommands("RUN REPORT");
    ASSERT_GE(s->attachments.size(), 3u);
    probe->bench = s->attachments[1];  // the workbench, attached right after the probe
    probe->area = work->area.data();
    probe->star = work->familyWidget;
    ASSERT_FALSE(probe->area.isNull());
    ASSERT_FALSE(probe->star.isNull());
    probe.reset();
    // The window is on screen as the session ends: its views are gone before their grid.
    ASSERT_TRUE(s->window->isVisible());
    s.reset();
    EXPECT_TRUE(benchGone);
    EXPECT_TRUE(areaGone);
    EXPECT_TRUE(starGone);
}

TEST_F(WindowE2ETest, OptionsChangeTheReportFolderAtOnce) {
    shellSettings = true;
    const QString other = folder + "/Other";
    QDir().mkpath(other);
    QFile::copy(query + "/rep00005.qry", other + "/only.qry");
    auto s = start();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->settings.localQueryPath, query);

    ui.onForm("Options", [other](NamedForm& f) {
        auto& form = dynamic_cast<OptionsForm&>(f);
        form.activate();
        OptionsLogic& l = form.logic();
        l.queryPath.text = other;
        l.leaveQueryPath();
        EXPECT_TRUE(l.ok());
        return 1;
    });
    trigger("mnuOptions");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(s->settings.localQueryPath, other);
    EXPECT_EQ(QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora"))
                  .value("Local Query Path")
                  .toString(),
              other);

    // The chooser lists the new folder's report, which opens and runs.
    QStringList listed;
    onChooser([&listed](ReportChooser& c) {
        const int family = c.tree().findKey(sample::kSalesFamily);
        for (int child : c.tree().children(family)) listed << c.tree().node(child).tag;
        return 0;
    });
    trigger("mnuopen");
    EXPECT_THAT(listed, ::testing::ElementsAre("D|Retail Sales|Units by Brand",
                                               "Q|Retail Sales|Sales, Cost and Profit|only.qry"));
    openReport("only.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");

    // Run Batch takes the new folder too.
    trigger("mnuClose");
    ui.typeInput(QStringLiteral("Elsewhere"));
    trigger("mnuBatch");
    EXPECT_TRUE(QFileInfo::exists(other + "/Results/Elsewhere0001.txt"));
    EXPECT_FALSE(QFileInfo::exists(other + "/Results/Elsewhere0002.txt"));
    EXPECT_FALSE(QFileInfo::exists(query + "/Results/Elsewhere.txt"));
}

TEST_F(WindowE2ETest, EverySampleReportOpensAndRuns) {
    auto s = start();
    ASSERT_TRUE(s);
    for (const sample::SampleReport& r : sample::sampleReports()) {
        const QString name = r.fileName.isEmpty() ? r.title : r.fileName;
        SCOPED_TRACE(name.toStdString());
        ui.clearRecord();
        openReport(name);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        expectCommands("SOME COLUMNS REPORT");
        // The opened report is on screen, in the half layout below the diagram.
        EXPECT_TRUE(s->window->reportFrame()->isVisible());
        EXPECT_TRUE(work->area->view()->isVisible());
        EXPECT_TRUE(s->window->familyArea()->isVisible());
        // The title panel shows the report's title, the status bar its family.
        EXPECT_EQ(work->area->titlePanel()->text(), r.title);
        EXPECT_EQ(panel(panel::kFamily), sample::kSalesFamily);
        trigger("mnuCreateReport");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        expectCommands("RUN REPORT");
        EXPECT_FALSE(shown().keys.isEmpty());
        trigger("mnuClose");
        expectCommands("CLOSE REPORT");
        EXPECT_FALSE(s->window->reportFrame()->isVisible());
    }
}

TEST_F(WindowE2ETest, SampleReportsWithCalculationsAndDates) {
    auto s = start();
    ASSERT_TRUE(s);
    // A calculated measure: margin = (sales - cost) / sales.
    openReport("rep00002.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectMatches(shown(),
                  sqlRows(warehouse,
                          "SELECT p.CATEGORY, SUM(f.DOLLAR_SALES), "
                          "(SUM(f.DOLLAR_SALES) - SUM(f.DOLLAR_COST)) / SUM(f.DOLLAR_SALES) "
                          "FROM SALES_FACT f JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                          "GROUP BY p.CATEGORY",
                          1),
                  2);
    trigger("mnuClose");

    // A date row header under a date-range group, shown in its format.
    openReport("rep00006.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    Rows byDay;
    for (const auto& [key, values] :
         sqlRows(warehouse,
                 "SELECT p.PERIOD_DATE, SUM(f.DOLLAR_SALES), SUM(f.UNIT_SALES) FROM SALES_FACT f "
                 "JOIN PERIOD p ON p.PERIOD_KEY = f.PERIOD_KEY "
                 "WHERE p.PERIOD_DATE BETWEEN '2023-11-01' AND '2023-12-31' "
                 "GROUP BY p.PERIOD_DATE",
                 1))
        byDay[QDate::fromString(key, "yyyy-MM-dd").toString("MMM d, yyyy")] = values;
    ASSERT_GT(byDay.size(), 30u);
    const Shown days = shown();
    expectMatches(days, byDay, 2);
    EXPECT_EQ(days.keys.value(0), "Nov 1, 2023");  // in date order
    // Run again, and Clear Rows and Run: the dates stay dates.
    for (const char* command : {"mnuCreateReport", "mnuClearAndRun"}) {
        SCOPED_TRACE(command);
        trigger(command);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        expectCommands("RUN REPORT");
        const Shown again = shown();
        expectMatches(again, byDay, 2);
        EXPECT_EQ(again.keys, days.keys);
    }
}

TEST_F(WindowE2ETest, BreakRowsTotalEachRegion) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00001.qry");
    grid().model().setSelection(grid::Block::columns(4, 4));
    ui.typeInput(QStringLiteral("Total *"));
    trigger("mnuBreak");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    // One break row after each region, then the grand total, each summing the warehouse.
    Rows totals = sqlRows(warehouse,
                          "SELECT 'Total ' || s.SALES_REGION, SUM(f.DOLLAR_SALES), "
                          "SUM(f.UNIT_SALES) FROM SALES_FACT f "
                          "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY GROUP BY s.SALES_REGION",
                          1);
    const Rows grand = sqlRows(warehouse,
                               "SELECT 'Grand Break By', SUM(DOLLAR_SALES), SUM(UNIT_SALES) "
                               "FROM SALES_FACT",
                               1);
    totals.insert(grand.begin(), grand.end());
    layout::ReportGrid& g = grid();
    Shown breaks;
    int details = 0;
    QString lastRegion;
    for (int r = layout::row::kFirstResult; r <= g.model().lastUsedRow(); ++r) {
        if (g.cellText(1, r) != "break") {
            ++details;
            lastRegion = g.cellText(4, r);
            continue;
        }
        const QString label = g.cellText(4, r) + "|" + g.cellText(5, r);
        EXPECT_TRUE(label == "Grand Break By|" || label == "Total " + lastRegion + "|")
            << label.toStdString();
        breaks.keys << g.cellText(4, r);
        breaks.data[g.cellText(4, r)] = {g.cellText(6, r), g.cellText(7, r)};
    }
    EXPECT_EQ(breaks.keys.value(breaks.keys.size() - 1), "Grand Break By");
    expectMatches(breaks, totals, 2);
    EXPECT_EQ(details, int(sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2).size()));

    // Running again replaces the break rows rather than adding to them.
    const QString before = g.model().blockText(
        grid::Block::range(4, layout::row::kFirstResult, 7, g.model().lastUsedRow()));
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(g.model().blockText(
                  grid::Block::range(4, layout::row::kFirstResult, 7, g.model().lastUsedRow())),
              before);
}

TEST_F(WindowE2ETest, ExceptionKeepsTheTopCities) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00003.qry");
    grid().model().setSelection(grid::Block::columns(5, 5));
    ui.onForm("Exceptn", [](NamedForm& f) {
        layout::ExceptnLogic& l = static_cast<layout::ExceptnForm&>(f).logic();
        l.topOption = 1;  // Top M
        l.text1 = "3";
        l.restrictToExceptions = true;
        EXPECT_TRUE(l.ok());
        return 1;
    });
    trigger("mnuException");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    const Rows top = sqlRows(warehouse,
                             "SELECT s.CITY, SUM(f.DOLLAR_SALES) AS v FROM SALES_FACT f "
                             "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
                             "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                             "WHERE p.DEPARTMENT = 'Beverages' AND s.SALES_REGION = 'West' "
                             "GROUP BY s.CITY ORDER BY v DESC LIMIT 3",
                             1);
    ASSERT_EQ(top.size(), 3u);
    expectMatches(shown(), top, 1);
    // The exceptions are shown in green.
    for (int r = layout::row::kFirstResult; r < layout::row::kFirstResult + 3; ++r)
        EXPECT_EQ(grid().model().textColor(5, r), 0x009600u) << r;
}

TEST_F(WindowE2ETest, RankAndCume) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00005.qry");
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuRank");
    grid().model().setSelection(grid::Block::columns(6, 6));
    trigger("mnuCume");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectCommands("RUN REPORT");
    // Rank 1 is the largest sales; Cume runs the cost down the rows in department order.
    const Rows byDepartment = sqlRows(warehouse,
                                      "SELECT p.DEPARTMENT, SUM(f.DOLLAR_SALES), "
                                      "SUM(f.DOLLAR_COST) FROM SALES_FACT f "
                                      "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                                      "GROUP BY p.DEPARTMENT",
                                      1);
    Rows expected;
    double cume = 0;
    for (const auto& [department, v] : byDepartment) {
        int rank = 1;
        for (const auto& other : byDepartment)
            if (other.second[0] > v[0]) ++rank;
        cume += v[1];
        expected[department] = {double(rank), cume};
    }
    Shown ranked = shown();
    QStringList inOrder;
    for (const auto& e : expected) inOrder << e.first;
    EXPECT_EQ(ranked.keys, inOrder);  // the rows keep the department order
    for (auto& [key, texts] : ranked.data) texts = texts.mid(0, 2);  // the two columns
    expectMatches(ranked, expected, 2);
    EXPECT_EQ(grid().cellText(5, layout::row::kHeading), "Rank of\rSum of\rDOLLAR_SALES");
}

TEST_F(WindowE2ETest, SampleReportShowsTheWarehouseFigures) {
    auto s = start();
    ASSERT_TRUE(s);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectMatches(shown(), sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2), 2);
    // A versus group with a comparison.
    trigger("mnuClose");
    openReport("rep00004.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectMatches(shown(), sqlRows(warehouse, kGrowthByRegion, 1), 1);
    // The central report, under a customer group.
    trigger("mnuClose");
    openReport(sample::kCentralReportName);
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectMatches(shown(),
                  sqlRows(warehouse,
                          "SELECT p.BRAND, SUM(f.UNIT_SALES) FROM SALES_FACT f "
                          "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                          "JOIN CUSTOMER c ON c.CUSTOMER_KEY = f.CUSTOMER_KEY "
                          "WHERE c.LOYALTY_TIER = 'Gold' GROUP BY p.BRAND",
                          1),
                  1);
    // Beverages in the West, by city: two named groups as base groups.
    trigger("mnuClose");
    openReport("rep00003.qry");
    trigger("mnuCreateReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    expectMatches(shown(),
                  sqlRows(warehouse,
                          "SELECT s.CITY, SUM(f.DOLLAR_SALES) FROM SALES_FACT f "
                          "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
                          "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                          "WHERE p.DEPARTMENT = 'Beverages' AND s.SALES_REGION = 'West' "
                          "GROUP BY s.CITY",
                          1),
                  1);
}

}  // namespace
}  // namespace vl::reports
