// Copy Report's workbook and web page: sample reports opened and run by the real
// workbench (break rows, exceptions, a hidden column, percent, "R" and date formats),
// written through the same call as the command line and the batch, and read back by
// openpyxl and html.parser. Every cell is checked against the report grid.
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QDate>
#include <QLocale>

#include <functional>
#include <map>
#include <set>

#include "layout/headings.h"
#include "layout/report_grid.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/reports/readers/readback.h"
#include "tests/reports/window_results.h"

namespace {

using vl::layout::ReportGrid;
using vltest::WorkbenchFixture;
namespace row = vl::layout::row;

// Every message the program showed, one per line.
QString said(const WorkbenchFixture& f) {
    QStringList all;
    for (const QString& m : f.ui.messages()) all << m;
    return all.join('\n');
}

// Opens a sample report as the batch does, lets `prepare` change its definition, runs it.
void openAndRun(WorkbenchFixture& f, const QString& file,
                const std::function<void(ReportGrid&)>& prepare) {
    // OpenReportSub() takes no arguments: kind, file and operation reach it through these fields,
    // so they are set first.
    f.app.reportStorageKind = "Q";
    f.app.reportName = file;
    f.app.currentOperation = "Run Batch";
    f.life().OpenReportSub();
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
    // next statement.
    ASSERT_EQ(f.app.commandState, "SOME COLUMNS REPORT");
    // The definition has to change between opening and running, since the run works from it.
    if (prepare) prepare(f.bench->grid());
    ASSERT_TRUE(f.bench->runReport()) << said(f).toStdString();
}

// A report column that is shown. Its place in the list is its column in the written file, while
// `gridCol` is its column in the grid. The two drift apart behind a hidden column: with grid
// column 6 hidden, 4, 5 and 7 become 0, 1 and 2.
struct Column {
    int gridCol;
    bool rowHeader;
};
std::vector<Column> visibleColumns(const ReportGrid& g) {
    std::vector<Column> out;
    // Report columns start at grid column 4, and lastReportCol() is included. Those left of
    // firstDataCol() are row headers.
    for (int c = 4; c <= g.lastReportCol(); ++c)
        if (g.GetHideFlag(c) != "True") out.push_back({c, c < g.firstDataCol()});
    return out;
}

QString headingOf(const ReportGrid& g, int c) {
    QString h = g.model().text(c, row::kHeading);
    // The pair is replaced first; the other way round "\r\n" would turn into two line breaks.
    h.replace("\r\n", "\n");
    h.replace('\r', '\n');
    return h;
}

// Column 1 of a result row marks a break row with the word "break".
bool isBreak(const ReportGrid& g, int r) { return g.model().text(1, r) == "break"; }
// A grand total is a break row whose column 2 holds the number 999999, so isBreak() is true for it
// as well and the tests count it in both groups.
bool isGrandTotal(const ReportGrid& g, int r) {
    const vl::grid::CellValue v = g.model().value(2, r);
    return isBreak(g, r) && v.kind == vl::grid::CellValue::Kind::Number && v.number == 999999;
}

// The number a shown text stands for ("R 1,234" and "-$5.00" included).
std::optional<double> numberOf(QString t) {
    t = t.trimmed();
    // The sign comes off first because it stands before the "$" or the "R ". "-$5.00" goes to
    // shownNumber() as "$5.00" and the result is negated at the end; text that is no number stays
    // without a value.
    bool negative = t.startsWith('-');
    if (negative) t.remove(0, 1);
    if (t.startsWith("R ")) t.remove(0, 2);
    auto v = vl::reports::test::shownNumber(t);
    if (v && negative) *v = -*v;
    return v;
}

// The spreadsheet number format a user expects for each display format.
const std::map<QString, QString> kNumberFormats = {
    {"$#,##0.00", "$#,##0.00"}, {"0.00%", "0.00%"},      {"0", "0"},
    {"R#,##0", "\"R \"#,##0"},  {"#,##0.0", "#,##0.0"},  {"mmm d, yyyy", "mmm d, yyyy"},
    {"0.0%", "0.0%"},           {"R0.00", "\"R \"0.00"},
};

// One sample report with its changes and what they must produce. The three flags are compared with
// "count > 0", so a true flag asks for at least one such cell or row and a false one for none at
// all.
struct Case {
    // Becomes part of the test's name and of its scratch folder, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    const char* file;
    std::function<void(ReportGrid&)> prepare;
    bool expectBreaks;
    bool expectColours;
    bool expectDates;
};

const Case kCases[] = {
    // Break rows on the region, the three highest sales green, units in an "R" format.
    {"BreaksExceptionsR", "rep00001.qry",
     [](ReportGrid& g) {
         // In this report grid column 4 is the region, 6 the sales and 7 the units.
         g.SetBreakFiller(4, "Total *");
         g.SetException(6, "1,3,0,,0,G,0,0");
         g.SetFormatSpec(7, "R#,##0");
     },
     true, true, false},
    // A percent column with its lowest two in green, the highest two in red.
    {"PercentAndColours", "rep00002.qry",
     [](ReportGrid& g) { g.SetException(6, "1,2,1,2,0,R,0,0"); }, false, true, false},
    // Dates as row headers; the units column hidden.
    {"DatesAndHiddenColumn", "rep00006.qry", [](ReportGrid& g) { g.SetHideFlag(6, "True"); }, false,
     false, true},
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Carries the parameter and nothing else. Each test builds its own WorkbenchFixture, since the
// folder name depends on the case.
class Export : public ::testing::TestWithParam<Case> {};

// Walks grid and workbook side by side. Counted from 0, the sheet has the title in row 0, the
// group caption in row 1, the headings in row 3 and the results from row 4 on.
TEST_P(Export, WorkbookHoldsTheGridsNumbersFormatsWeightsAndFills) {
    const Case& tc = GetParam();
    WorkbenchFixture f(QString("export-xlsx-") + tc.name);
    openAndRun(f, tc.file, tc.prepare);
    const ReportGrid& g = f.bench->grid();
    // The ending of the name picks the kind of file: the web page test makes the same call with
    // out.html.
    const QString path = f.folder + "/out.xlsx";
    ASSERT_TRUE(f.bench->copyToFile(path, false)) << said(f).toStdString();

    const QJsonObject book = vltest::readXlsx(path);
    ASSERT_EQ(book.value("sheets").toArray(), QJsonArray({"Report", "Definition"}));
    const QJsonObject sheet = book.value("Report").toObject();
    EXPECT_EQ(vltest::xlsxCell(sheet, 0, 0).value("v").toString(),
              g.headerValue(row::kReportTitle));
    EXPECT_TRUE(vltest::xlsxCell(sheet, 0, 0).value("bold").toBool());
    EXPECT_EQ(vltest::xlsxCell(sheet, 1, 0).value("v").toString(),
              vl::layout::groupPanelCaption(g, f.bench->family()));

    const std::vector<Column> cols = visibleColumns(g);
    int rowHeaders = 0;
    for (size_t k = 0; k < cols.size(); ++k) {
        const QJsonObject h = vltest::xlsxCell(sheet, 3, int(k));
        EXPECT_EQ(h.value("t").toString(), "s");
        EXPECT_EQ(h.value("v").toString(), headingOf(g, cols[k].gridCol)) << k;
        EXPECT_TRUE(h.value("wrap").toBool());
        EXPECT_TRUE(h.value("bold").toBool());
        rowHeaders += cols[k].rowHeader ? 1 : 0;
    }
    // The hidden column is not there.
    const QJsonObject beyond = vltest::xlsxCell(sheet, 3, int(cols.size()));
    EXPECT_TRUE(beyond.isEmpty() || beyond.value("t").toString() == "e");
    // Frozen under the headings, right of the row headers.
    EXPECT_EQ(sheet.value("freeze").toString(), QString(QChar('A' + rowHeaders)) + "5");

    const int last = g.model().lastUsedRow();
    ASSERT_GT(last, row::kFirstResult);
    int breaks = 0, coloured = 0, numbers = 0, dates = 0;
    for (int r = row::kFirstResult; r <= last; ++r) {
        // Grid row kFirstResult is sheet row 4, the next one 5, and so on.
        const int xr = 4 + (r - row::kFirstResult);
        const bool brk = isBreak(g, r);
        breaks += brk;
        for (size_t k = 0; k < cols.size(); ++k) {
            const int c = cols[k].gridCol;
            const QString shown = g.model().text(c, r).trimmed();
            const QJsonObject x = vltest::xlsxCell(sheet, xr, int(k));
            const std::string where = "row " + std::to_string(r) + " col " + std::to_string(c) +
                                      " '" + shown.toStdString() + "'";
            // An empty grid cell must be empty in the workbook too; weight, fill and format are
            // not checked for it.
            if (shown.isEmpty()) {
                EXPECT_EQ(x.value("t").toString(), "e") << where;
                continue;
            }
            EXPECT_EQ(x.value("bold").toBool(), brk) << where;
            // Zero means no colour. The grid's text colour becomes the cell's fill, written as
            // alpha, red, green, blue: 0x00FF00 is expected as "FF00FF00". arg() gives small hex
            // letters, hence toUpper().
            const uint32_t rgb = g.model().textColor(c, r);
            if (rgb) {
                ++coloured;
                EXPECT_EQ(x.value("fill").toString(),
                          QString("FF%1").arg(rgb, 6, 16, QChar('0')).toUpper())
                    << where;
            } else {
                EXPECT_TRUE(x.value("fill").isNull()) << where;
            }
            if (cols[k].rowHeader) {
                // The C locale reads English month names whatever the machine is set to.
                const QDate d = QLocale::c().toDate(shown, "MMM d, yyyy");
                // In the date case each filled row header outside a break row must be a date, for
                // instance "Jan 5, 2023" read back as 2023-01-05. A report that also has text row
                // headers would not fit this case.
                if (tc.expectDates && !brk) {
                    ASSERT_TRUE(d.isValid()) << where;
                    EXPECT_EQ(x.value("t").toString(), "d") << where;
                    EXPECT_EQ(x.value("v").toString(), d.toString(Qt::ISODate)) << where;
                    EXPECT_EQ(x.value("fmt").toString(), "mmm d, yyyy") << where;
                    ++dates;
                } else {
                    EXPECT_EQ(x.value("t").toString(), "s") << where;
                    EXPECT_EQ(x.value("v").toString(), shown) << where;
                }
                continue;
            }
            const std::optional<double> v = numberOf(shown);
            ASSERT_TRUE(v) << where;
            ++numbers;
            EXPECT_EQ(x.value("t").toString(), "n") << where;
            // The grid shows a rounded text while the workbook may hold more digits, so the
            // allowed difference depends on how the value is shown.
            EXPECT_NEAR(x.value("v").toDouble(), *v, vl::reports::test::shownTolerance(shown))
                << where;
            const QString spec = g.GetFormatSpec(c);
            // A case that uses a new display format needs an entry in kNumberFormats, or it stops
            // here.
            ASSERT_TRUE(kNumberFormats.count(spec)) << spec.toStdString();
            EXPECT_EQ(x.value("fmt").toString(), kNumberFormats.at(spec)) << where;
        }
    }
    // Nothing after the last result row.
    EXPECT_TRUE(vltest::xlsxCell(sheet, 4 + last - row::kFirstResult + 1, 0).isEmpty());
    // The counters prove that the loops really met such cells; otherwise a sheet without numbers
    // could pass.
    EXPECT_GT(numbers, 0);
    EXPECT_EQ(breaks > 0, tc.expectBreaks);
    EXPECT_EQ(coloured > 0, tc.expectColours);
    EXPECT_EQ(dates > 0, tc.expectDates);

    // Wider grid columns are wider in the workbook.
    const QJsonObject widths = sheet.value("widths").toObject();
    for (size_t a = 0; a < cols.size(); ++a)
        for (size_t b = 0; b < cols.size(); ++b) {
            // One letter per column, so this holds for up to 26 columns.
            const QString la(QChar('A' + int(a))), lb(QChar('A' + int(b)));
            ASSERT_TRUE(widths.contains(la));
            // Pairs whose grid widths differ by 15 or less are left out, so nearly equal columns
            // may come out in either order.
            if (g.model().colWidth(cols[a].gridCol) > g.model().colWidth(cols[b].gridCol) + 15) {
                EXPECT_GT(widths.value(la).toDouble(), widths.value(lb).toDouble());
            }
        }

    // The definition sheet says what the numbers are.
    std::map<QString, QStringList> def;
    for (const QJsonValue& rowValue : book.value("Definition").toObject().value("rows").toArray()) {
        const QJsonArray cells = rowValue.toArray();
        if (cells.isEmpty() || cells[0].toObject().value("v").isNull()) continue;
        // A label can occur in several rows, as "Heading" does, so its values are gathered in a
        // list. Rows without a label are skipped above.
        def[cells[0].toObject().value("v").toString()]
            << (cells.size() > 1 ? cells[1].toObject().value("v").toString() : QString());
    }
    EXPECT_EQ(def["Family"], QStringList{"Retail Sales"});
    EXPECT_EQ(def["Title"], QStringList{g.headerValue(row::kReportTitle)});
    // Runs over all report columns and not over `cols`: a hidden column must still be described.
    // Grid column 4 is letter A, so a hidden column 6 is looked up as "Column C".
    for (int c = 4; c <= g.lastReportCol(); ++c) {
        const QString letter = QString(QChar('A' + c - 4));
        EXPECT_TRUE(def.count("Column " + letter) ||
                    def.count("Column " + letter + " (row header)"))
            << c;
        // The definition sheet has headings on one line, so "Dollar\nSales" is looked up as
        // "Dollar Sales".
        QString oneLine = headingOf(g, c);
        oneLine.replace('\n', ' ');
        EXPECT_TRUE(def["Heading"].contains(oneLine)) << oneLine.toStdString();
    }
    if (tc.expectBreaks) {
        EXPECT_TRUE(def["Break rows"].contains("Total *"));
    }
    if (tc.expectColours) {
        EXPECT_FALSE(def["Exception"].isEmpty());
    }
}

// Compares the page with the texts the grid shows, not with numbers, so rounding and signs must
// match to the character.
TEST_P(Export, WebPageShowsTheGridsTextsAndIsSelfContained) {
    const Case& tc = GetParam();
    WorkbenchFixture f(QString("export-html-") + tc.name);
    openAndRun(f, tc.file, tc.prepare);
    const ReportGrid& g = f.bench->grid();
    const QString path = f.folder + "/out.html";
    ASSERT_TRUE(f.bench->copyToFile(path, false)) << said(f).toStdString();

    const QJsonObject page = vltest::readHtml(path);
    EXPECT_EQ(page.value("title").toString(), g.headerValue(row::kReportTitle));
    EXPECT_EQ(page.value("h1").toString(), g.headerValue(row::kReportTitle));
    EXPECT_EQ(page.value("groups").toString(), vl::layout::groupPanelCaption(g, f.bench->family()));
    EXPECT_EQ(page.value("external").toArray(), QJsonArray());
    EXPECT_EQ(page.value("styleUrls").toInt(), 0);
    EXPECT_FALSE(page.value("svg").toBool());  // these reports have no chart

    const std::vector<Column> cols = visibleColumns(g);
    const QJsonArray headings = page.value("headings").toArray();
    ASSERT_EQ(headings.size(), int(cols.size()));
    for (size_t k = 0; k < cols.size(); ++k)
        EXPECT_EQ(headings[int(k)].toString(), headingOf(g, cols[k].gridCol));

    const QJsonArray rows = page.value("rows").toArray();
    const int last = g.model().lastUsedRow();
    // Break rows and the grand total are rows of the table like the others.
    ASSERT_EQ(rows.size(), last - row::kFirstResult + 1);
    int breaks = 0, coloured = 0, totals = 0;
    for (int r = row::kFirstResult; r <= last; ++r) {
        totals += isGrandTotal(g, r);
        const QJsonObject hr = rows[r - row::kFirstResult].toObject();
        // The grand total is asked for first because it is a break row too and would otherwise be
        // expected as "break".
        const QString expectedClass = isGrandTotal(g, r) ? "total" : isBreak(g, r) ? "break" : "";
        breaks += isBreak(g, r);
        EXPECT_EQ(hr.value("class").toString(), expectedClass) << r;
        const QJsonArray cells = hr.value("cells").toArray();
        ASSERT_EQ(cells.size(), int(cols.size())) << r;
        for (size_t k = 0; k < cols.size(); ++k) {
            const int c = cols[k].gridCol;
            const QJsonObject cell = cells[int(k)].toObject();
            QString shown = g.model().text(c, r);
            // Padding is taken off row headers alone; a data cell must keep its text exactly.
            if (cols[k].rowHeader) shown = shown.trimmed();
            EXPECT_EQ(cell.value("text").toString(), shown) << r << " " << c;
            // A row header gets no class even if it reads like a number, and neither does an empty
            // data cell.
            const bool right = !cols[k].rowHeader && numberOf(shown).has_value();
            EXPECT_EQ(cell.value("class").toString(), right ? "num" : "") << r << " " << c;
            const uint32_t rgb = g.model().textColor(c, r);
            coloured += rgb != 0;
            // Here the colour stays a text colour, without alpha and in small letters: 0x00FF00
            // gives "color:#00ff00", where the workbook has a fill.
            EXPECT_EQ(cell.value("style").toString(),
                      rgb ? QString("color:#%1").arg(rgb, 6, 16, QChar('0')) : QString())
                << r << " " << c;
        }
    }
    EXPECT_EQ(breaks > 0, tc.expectBreaks);
    // Break rows bring exactly one grand total.
    EXPECT_EQ(totals, tc.expectBreaks ? 1 : 0);
    EXPECT_EQ(coloured > 0, tc.expectColours);
}

// Names the tests after the case instead of its index, so a failure shows which report it was.
INSTANTIATE_TEST_SUITE_P(SampleReports, Export, ::testing::ValuesIn(kCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Checks that a failed write returns false and tells the user, for both kinds of file, and then
// that a good write replaces what was there.
TEST(ExportFailure, AnUnwritablePlaceKeepsTheOldFileAndGoesThroughTheProtocol) {
    WorkbenchFixture f("export-unwritable");
    openAndRun(f, "rep00001.qry", {});
    // The parent folder does not exist, so neither file can be created.
    for (const char* name : {"/missing-folder/out.xlsx", "/missing-folder/out.html"}) {
        // Clears the messages of the round before, so that the text found below belongs to this
        // attempt.
        f.ui.clearRecord();
        EXPECT_FALSE(f.bench->copyToFile(f.folder + name, false));
        ASSERT_FALSE(f.ui.messages().empty()) << name;
        EXPECT_TRUE(said(f).contains("could not be written")) << name;
    }
    // An existing file is replaced only by a complete one.
    const QString path = f.folder + "/keep.xlsx";
    vltest::writeBytes(path, "old");
    ASSERT_TRUE(f.bench->copyToFile(path, false));
    EXPECT_NE(vltest::readAll(path), QByteArray("old"));
    // A workbook is a zip archive, and those begin with "PK".
    EXPECT_TRUE(vltest::readAll(path).startsWith("PK"));
}

}  // namespace
