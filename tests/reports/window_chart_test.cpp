// The chart of a report in the real main window on a sample warehouse, offscreen: the
// Chart command, the pane's Qt Charts series against the grid's values after a run, a
// sort, a re-run, a hidden column and break rows; a line for dates; PNG and SVG files,
// the clipboard and the printed page; the workbook and web page choices of Copy Report;
// an old report file that gets a chart, is saved and opened again.
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineSeries>
#include <QPieSeries>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSplitter>
#include <QSvgRenderer>
#include <QValueAxis>

#include "charts/chart_settings.h"
#include "charts/report_chart.h"
#include "reports/forms/copy_report_form.h"
#include "reports/text_codec.h"
#include "tests/reports/readers/readback.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

namespace row = layout::row;

// Drives the report window as a user would and works out the expected chart from the grid itself
// instead of from fixed figures. The usual path is that openReport answers the file dialog and
// loads a report, run fills the grid, the Chart command adds the chart, and settle waits for the
// delayed refresh before the series are read. expectBarsAreTheGrid and gridCategories skip the
// same rows, which keeps bar positions and categories in line. Files written by the program are
// read back with pdfPages, readFile, Qt's own readers or the Python ones.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The lookahead leaves out /Type /Pages, the node of the page tree, so only single page
    // objects count.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int n = 0;
    // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot break the
    // conversion.
    for (auto it = page.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next()) ++n;
    return n;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WindowChartTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowchart-"), {.factRows = 1000, .sampleReports = true});
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir(testDirName("windowchart-p-")) + "/velmora",
                      .printerFonts = {"Times New Roman"},  // the reports' font
                      .size = QSize(1400, 900),
                      .show = true,
                      .settle = true});
        // A fatal failure in SetUp keeps the test body from running, so the helpers below can use
        // work->chart without a check.
        ASSERT_NE(work, nullptr);
        ASSERT_NE(work->chart, nullptr);
    }

    void openReport(const QString& file) {
        // The answer has to be waiting before the command, because the command itself asks for the
        // file.
        chooseReportFile(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
    }
    void run() {
        trigger("mnuCreateReport");
        ASSERT_EQ(session->app.commandState, "RUN REPORT");
        settle();
    }
    // Lets the window's events run until the chart's refresh is made.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        // Events are handled at least once, so a refresh that is only about to be requested gets
        // its chance. After ten seconds the loop gives up and the check below reports it.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (work->chart->refreshPending() && waited.elapsed() < 10000);
        EXPECT_FALSE(work->chart->refreshPending());
    }
    charts::ChartPane& pane() { return *work->chart->pane(); }
    QChart* chart() { return pane().chart(); }
    void selectColumn(int c) {
        // Selection and active cell are both put on the column, so a column command finds the same
        // one from either.
        grid().model().setSelection(grid::Block::columns(c, c));
        grid().model().setActiveCell(c, row::kHeading);
    }

    QString heading(int c) {
        QString h = grid().model().text(c, row::kHeading);
        // The pair must go first: replacing a lone \r first would turn one \r\n into two line
        // breaks.
        h.replace("\r\n", "\n");
        h.replace('\r', '\n');
        return h;
    }
    std::vector<int> shownDataColumns() {
        std::vector<int> out;
        for (int c = grid().firstDataCol(); c <= grid().lastReportCol(); ++c)
            if (grid().GetHideFlag(c) != "True") out.push_back(c);
        return out;
    }
    bool isBreak(int r) { return grid().model().text(1, r) == "break"; }
    // A grand total is a break row whose column 2 holds the number 999999; charts leave it out
    // even when they show the other break rows.
    bool isGrandTotal(int r) {
        const grid::CellValue v = grid().model().value(2, r);
        return isBreak(r) && v.kind == grid::CellValue::Kind::Number && v.number == 999999;
    }
    // The categories a chart of the grid shows, in the grid's order.
    QStringList gridCategories(bool withBreaks) {
        QStringList out;
        for (int r = row::kFirstResult; r <= grid().model().lastUsedRow(); ++r) {
            if (isGrandTotal(r) || (isBreak(r) && !withBreaks)) continue;
            QStringList parts;
            // Label columns run from 4 up to the first data column. Blank ones are dropped, so
            // "East", "" and "Boston" become "East / Boston"; a row with all of them blank still
            // adds an empty category.
            for (int c = 4; c < grid().firstDataCol(); ++c) {
                const QString t = grid().model().text(c, r).trimmed();
                if (!t.isEmpty()) parts << t;
            }
            out << parts.join(" / ");
        }
        return out;
    }

    // The pane's bars are the grid's data columns over its rows, value for value.
    void expectBarsAreTheGrid(bool withBreaks = false) {
        settle();
        ASSERT_TRUE(pane().isVisible());
        ASSERT_EQ(chart()->series().size(), 1);
        auto* bars = qobject_cast<QBarSeries*>(chart()->series().first());
        ASSERT_NE(bars, nullptr);
        const auto axes = chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        const QStringList categories = static_cast<QBarCategoryAxis*>(axes.first())->categories();
        EXPECT_EQ(categories, gridCategories(withBreaks));
        const std::vector<int> cols = shownDataColumns();
        // With break rows each column has two sets side by side, values at 2k and breaks at 2k +
        // 1: three columns give six sets, and the second column uses sets 2 and 3.
        ASSERT_EQ(bars->barSets().size(), int(cols.size()) * (withBreaks ? 2 : 1));
        for (size_t k = 0; k < cols.size(); ++k) {
            QBarSet* set = bars->barSets()[int(k * (withBreaks ? 2 : 1))];
            EXPECT_EQ(set->label(), heading(cols[k]));
            int i = 0;
            for (int r = row::kFirstResult; r <= grid().model().lastUsedRow(); ++r) {
                if (isGrandTotal(r) || (isBreak(r) && !withBreaks)) continue;
                const grid::CellValue v = grid().model().value(cols[k], r);
                // The value set holds 0 at a break row and the break set holds 0 at an ordinary
                // row, so the two keep the same length. A cell without a number also counts as 0.
                const double expected =
                    v.kind == grid::CellValue::Kind::Number && !isBreak(r) ? v.number : 0;
                EXPECT_DOUBLE_EQ(set->at(i), expected) << "row " << r << " col " << cols[k];
                if (withBreaks) {
                    QBarSet* breaks = bars->barSets()[int(k * 2 + 1)];
                    const double b =
                        isBreak(r) && v.kind == grid::CellValue::Kind::Number ? v.number : 0;
                    EXPECT_DOUBLE_EQ(breaks->at(i), b) << "break row " << r;
                }
                ++i;
            }
            // Catches surplus or absent bars at the end, which the loop by itself would not show.
            EXPECT_EQ(i, set->count());
        }
    }
};

TEST_F(WindowChartTest, FollowsTheReportThroughRunSortHiddenColumnAndBreakRows) {
    openReport("rep00001.qry");
    EXPECT_FALSE(enabled("mnuChart"));
    EXPECT_FALSE(enabled("Chart"));
    run();
    EXPECT_TRUE(enabled("mnuChart"));
    EXPECT_TRUE(enabled("Chart"));
    EXPECT_FALSE(pane().isVisible());
    // Cleared so that the next check shows that adding a chart by itself marks the report as
    // changed.
    session->app.reportChanged = false;
    trigger("Chart");  // the toolbar button
    EXPECT_TRUE(session->app.reportChanged);
    EXPECT_TRUE(session->window->actions().action("mnuChart")->isChecked());
    expectBarsAreTheGrid();
    // The value axis shows the first column's currency format.
    const auto vertical = chart()->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_EQ(static_cast<QValueAxis*>(vertical.first())->labelFormat(), "$%.2f");

    // Sorted descending by sales and run again: the chart takes the new order.
    selectColumn(6);
    trigger("mnuSortDesc");
    run();
    expectBarsAreTheGrid();
    // Comparing with the grid shows only that both agree; this checks that the order really is
    // descending.
    auto* bars = qobject_cast<QBarSeries*>(chart()->series().first());
    for (int i = 1; i < bars->barSets()[0]->count(); ++i)
        EXPECT_GE(bars->barSets()[0]->at(i - 1), bars->barSets()[0]->at(i));
    run();  // a re-run changes nothing
    expectBarsAreTheGrid();

    // A hidden column leaves the chart.
    selectColumn(7);
    trigger("mnuHideColumn");
    ASSERT_EQ(grid().GetHideFlag(7), "True");
    expectBarsAreTheGrid();

    // Break rows on the region (the sort is removed and the report runs): left out, then
    // shown as series of their own.
    selectColumn(4);
    // Both answers are queued before the command: Yes for its question and the text for its input.
    ui.answer(Answer::Yes);
    ui.typeInput(QString("Total *"));
    trigger("mnuBreak");
    ASSERT_FALSE(grid().GetBreakFiller(4).isEmpty());
    settle();
    bool anyBreak = false;
    // Without a break row in the grid, the comparison that leaves them out would prove nothing.
    for (int r = row::kFirstResult; r <= grid().model().lastUsedRow(); ++r) anyBreak |= isBreak(r);
    ASSERT_TRUE(anyBreak) << "the report did not run with break rows";
    expectBarsAreTheGrid(false);
    // The box lists its entries in the order of the enum, so the enum value serves as index. The
    // choice must reach the settings kept with the grid as well as the picture.
    pane().breakRowsBox()->setCurrentIndex(int(charts::ChartBreakRows::Series));
    EXPECT_EQ(charts::readChartSettings(grid())->breakRows, charts::ChartBreakRows::Series);
    expectBarsAreTheGrid(true);

    // The command again removes the chart from the report.
    trigger("mnuChart");
    settle();
    EXPECT_FALSE(pane().isVisible());
    // An empty optional means that the settings are gone from the grid, not just that the pane is
    // hidden.
    EXPECT_FALSE(charts::readChartSettings(grid()));
    EXPECT_FALSE(session->window->actions().action("mnuChart")->isChecked());
}

TEST_F(WindowChartTest, DatesGiveALineAndTheChartIsSavedCopiedPrintedAndExported) {
    openReport("rep00006.qry");
    run();
    trigger("mnuChart");
    settle();
    // No type was chosen here, so Line is what the program picks for a report by date.
    ASSERT_EQ(charts::readChartSettings(grid())->type, charts::ChartType::Line);
    const std::vector<int> cols = shownDataColumns();
    ASSERT_EQ(chart()->series().size(), int(cols.size()));
    for (size_t k = 0; k < cols.size(); ++k) {
        auto* line = qobject_cast<QLineSeries*>(chart()->series()[int(k)]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->name(), heading(cols[k]));
        int i = 0;
        // x is the row's offset from the first result row and y the cell's number: the third
        // result row gives x = 2. No row is skipped, so the report must have a number in each of
        // them.
        for (int r = row::kFirstResult; r <= grid().model().lastUsedRow(); ++r, ++i) {
            const grid::CellValue v = grid().model().value(cols[k], r);
            ASSERT_EQ(v.kind, grid::CellValue::Kind::Number);
            ASSERT_LT(i, line->count());
            EXPECT_EQ(line->at(i), QPointF(i, v.number));
        }
    }
    const auto axes = chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(static_cast<QBarCategoryAxis*>(axes.first())->categories().first(),
              grid().model().text(4, row::kFirstResult).trimmed());

    // PNG and SVG through the pane's buttons and the save dialog.
    const QString dir = vltest::freshDir(testDirName("windowchart-files-"));
    ui.chooseFile(dir + "/holiday.png");
    pane().pngButton()->click();
    const QImage png(dir + "/holiday.png");
    EXPECT_EQ(png.size(), charts::ReportChart::kChartPictureSize);
    ui.chooseFile(dir + "/holiday.svg");
    pane().svgButton()->click();
    QSvgRenderer svg(dir + "/holiday.svg");
    EXPECT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox().size(), charts::ReportChart::kChartPictureSize);
    // A place that cannot be written is told.
    ui.clearRecord();
    ui.chooseFile(dir + "/no/such/folder/c.png");
    pane().pngButton()->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].startsWith("The chart could not be saved to "));

    // The clipboard gets the picture.
    QGuiApplication::clipboard()->clear();
    pane().copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), charts::ReportChart::kChartPictureSize);

    // Printed: a page after the table, gone with the chart.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ui.chooseFile(dir + "/with.pdf");
        trigger("mnuPrint");
        trigger("mnuChart");  // off
        settle();
        ui.chooseFile(dir + "/without.pdf");
        trigger("mnuPrint");
        const int without = pdfPages(dir + "/without.pdf");
        EXPECT_GE(without, 1);
        // The count without a chart is the baseline, so the test holds however many pages the
        // table takes: 3 pages must become 4.
        EXPECT_EQ(pdfPages(dir + "/with.pdf"), without + 1);
        EXPECT_GT(QFileInfo(dir + "/with.pdf").size(),
                  QFileInfo(dir + "/without.pdf").size() + 2000);
        trigger("mnuChart");  // on again
        settle();
    }

    // Copy Report's choices, through the dialog's own buttons: a workbook and a web page
    // with the chart inline.
    auto copyAs = [&](int formatButton, const QString& name) {
        // The handler waits until mnuCopyReport opens the form, then fills it and clicks OK. The
        // name has no extension; holiday.xlsx and holiday.html show that the program adds it.
        ui.onForm("CopyReport", [&](NamedForm& f) {
            auto& form = static_cast<CopyReportForm&>(f);
            form.load();
            form.formatGroup()->button(formatButton)->click();
            EXPECT_EQ(form.destinationGroup()->checkedId(), 1);  // a file
            form.fileNameBox()->setText(dir + "/" + name);
            form.clickOK();
            return 1;
        });
        trigger("mnuCopyReport");
    };
    {
        CopyReportLogic probe(session->app);
        CopyReportForm form(probe);
        EXPECT_EQ(form.formatGroup()->button(2)->text(), "Excel workbook (.xlsx)");
        EXPECT_EQ(form.formatGroup()->button(3)->text(), "Web page (.html)");
    }
    copyAs(2, "holiday");
    const QJsonObject book = vltest::readXlsx(dir + "/holiday.xlsx");
    // Counted from 0, so this is the first cell of the sheet's fifth row. It must be a real date
    // ("d") and its neighbour a number ("n"), not text.
    const QJsonObject first = vltest::xlsxCell(book.value("Report").toObject(), 4, 0);
    EXPECT_EQ(first.value("t").toString(), "d");
    EXPECT_EQ(vltest::xlsxCell(book.value("Report").toObject(), 4, 1).value("t").toString(), "n");
    copyAs(3, "holiday");
    const QJsonObject page = vltest::readHtml(dir + "/holiday.html");
    EXPECT_TRUE(page.value("svg").toBool());
    EXPECT_EQ(page.value("external").toArray(), QJsonArray());
    EXPECT_TRUE(page.value("svgTexts").toArray().contains(grid().headerValue(row::kReportTitle)))
        << QJsonDocument(page.value("svgTexts").toArray()).toJson().toStdString();
    // Both ends count, hence the + 1: result rows 80 to 89 would be 10 rows.
    EXPECT_EQ(page.value("rows").toArray().size(),
              grid().model().lastUsedRow() - row::kFirstResult + 1);
}

TEST_F(WindowChartTest, AnOldReportGetsAChartIsSavedAndOpensWithEverySetupValueAndTheChart) {
    const QString file = folder + "/Query/rep00001.qry";
    // Makes sure that the chart line found after saving was added by this test.
    ASSERT_FALSE(decodeReportText(readFile(file)).contains("Chart Settings:"));
    openReport("rep00001.qry");
    const int n = grid().columnCount();
    // Reads the cells as one flat list, so equal lists mean equal text in the same places. n is
    // taken once, before the run, which gives both lists the same width.
    auto setupCells = [&] {
        QStringList cells;
        for (int r = 1; r <= 70; ++r)
            for (int c = 1; c <= 3 + n; ++c) cells << grid().model().text(c, r);
        return cells;
    };
    run();
    const QStringList before = setupCells();  // as a run leaves them (Status "full")
    trigger("mnuChart");
    settle();
    pane().typeBox()->setCurrentIndex(int(charts::ChartType::Pie));
    pane().placeBox()->setCurrentIndex(int(charts::ChartPlacement::Below));
    settle();
    ASSERT_EQ(charts::readChartSettings(grid())->type, charts::ChartType::Pie);
    EXPECT_EQ(qobject_cast<QSplitter*>(pane().parentWidget())->orientation(), Qt::Vertical);
    trigger("mnuSave");
    EXPECT_FALSE(session->app.reportChanged);
    EXPECT_TRUE(decodeReportText(readFile(file)).contains("Chart Settings:\ttype=pie;"));

    trigger("mnuClose");
    settle();
    EXPECT_FALSE(pane().isVisible());
    openReport("rep00001.qry");
    settle();
    // The first list was taken ahead of the chart, so saving the chart's settings must not alter
    // any of these cells.
    EXPECT_EQ(setupCells(), before);
    const std::optional<charts::ChartSettings> s = charts::readChartSettings(grid());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, charts::ChartType::Pie);
    EXPECT_EQ(s->placement, charts::ChartPlacement::Below);
    // The pane is shown from the saved settings, before the report has run again.
    EXPECT_TRUE(pane().isVisible());
    run();
    ASSERT_EQ(chart()->series().size(), 1);
    auto* pie = qobject_cast<QPieSeries*>(chart()->series().first());
    ASSERT_NE(pie, nullptr);
    // The pie shows one data column, the first, with a slice for each ordinary result row.
    EXPECT_EQ(pie->count(), gridCategories(false).size());
    EXPECT_DOUBLE_EQ(pie->slices().first()->value(),
                     grid().model().value(grid().firstDataCol(), row::kFirstResult).number);
}

}  // namespace
}  // namespace vl::reports
