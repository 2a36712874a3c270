// Copy Report: the block chosen for each scope and selection, heading and data lines for
// each headers option, the tab and CSV formats, the clipboard (the real one of the
// offscreen platform, and its limit message), files, and the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFocusEvent>
#include <QRadioButton>

#include "reports/copy_report.h"
#include "reports/forms/copy_report_form.h"
#include "reports/text_codec.h"
#include "tests/reports/report_fixture.h"

namespace vl::reports {
namespace {

using grid::GridModel;

// Keeps the last text and counts the calls, so a test can tell that a copy to a file did not touch
// the clipboard.
class RecordingClipboard : public ClipboardSink {
  public:
    void setText(const QString& t) override {
        text = t;
        ++calls;
    }
    QString text;
    int calls = 0;
};

// Splits CSV text (RFC 4180: quoted fields, doubled quotes, CR LF records); fails the
// test on malformed input.
std::vector<QStringList> parseCsv(const QString& text) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    // inQuotes is true between the quotes; quotedField stays true after the closing quote until
    // the field ends, so that text in between is caught. The input "a ""b""",1 with CR LF gives
    // one record holding a "b" and 1.
    bool inQuotes = false, quotedField = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (inQuotes) {
            if (ch == u'"') {
                // A quote followed by another is a quote in the text; a quote alone closes the
                // field. The extra ++i skips the second of the pair, which would otherwise close
                // the field.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == u'"') {
            EXPECT_TRUE(field.isEmpty() && !quotedField) << "quote inside an unquoted field";
            inQuotes = quotedField = true;
        } else if (ch == u',') {
            record << field;
            field.clear();
            quotedField = false;
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // The last field of a record has no comma after it and is added here. A CR or LF on
            // its own does not come this way and is kept as text.
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            quotedField = false;
            ++i;
        } else {
            EXPECT_FALSE(quotedField) << "text after a closing quote";
            field += ch;
        }
    }
    EXPECT_FALSE(inQuotes);
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "last record without CR LF";
    return records;
}

std::vector<QStringList> tabLines(const QString& text) {
    std::vector<QStringList> out;
    EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
    QStringList lines = text.split("\r\n");
    // The split leaves an empty piece after the final CR LF. Dropping it also turns empty text
    // into no lines at all.
    lines.removeLast();
    for (const QString& l : lines) out.push_back(l.split(u'\t'));
    return out;
}

// Two row headers (region text, month date) and three data columns over 10 rows; the
// headings have 1, 1, 2, 1 and 3 lines.
class CopyReport : public test::ReportFixture {
  protected:
    // Columns 4 to 8 get their types in row 13, headings in row 72 and results from row 73, so
    // result i is grid row 73 + i. A \r starts a new heading line. The values hold what the
    // formats must deal with: padded regions, commas in dates and numbers, a comma and quotes in
    // the notes.
    CopyReport() {
        const char* types[5] = {"10", "8", "6", "6", "10"};
        const char* heads[5] = {"Region", "Month", "Sales\rTotal", "Units", "Note\rfor\ryou"};
        for (int k = 0; k < 5; ++k) {
            g.setText(4 + k, 13, types[k]);
            g.setText(4 + k, 72, heads[k]);
        }
        for (int i = 0; i < 10; ++i) {
            const int r = 73 + i;
            g.setText(4, r, QStringLiteral("  Region %1 ").arg(i));
            g.setText(5, r, QStringLiteral("Jan %1, 1999").arg(i + 1));
            g.setText(6, r, QStringLiteral("1,23%1.50").arg(i));
            g.setText(7, r, QString::number(i * 7));
            g.setText(8, r, QStringLiteral("Smith, J \"Jr\" %1").arg(i));
        }
    }
    CopyOptions opts(CopyHeaders h, CopyScope s = CopyScope::EntireReport) {
        CopyOptions o;
        o.headers = h;
        o.scope = s;
        return o;
    }

    GridModel g;
    // Five columns in all, the first two of them row headers, which leaves grid columns 6, 7 and 8
    // as data.
    ReportShape shape{5, 2};
    RecordingClipboard clip;
};

TEST_F(CopyReport, DefaultsGiveHeadingBandAndAllRowsOnTheClipboard) {
    ASSERT_TRUE(DoCopyReport(eh, g, shape, CopyOptions{}, clip));
    const auto lines = tabLines(clip.text);
    ASSERT_EQ(lines.size(), 3u + 10u);
    for (const QStringList& l : lines) EXPECT_EQ(l.size(), 5);
    EXPECT_EQ(lines[0], QStringList({"", "", "", "", "Note"}));
    EXPECT_EQ(lines[1], QStringList({"", "", "Sales", "", "for"}));
    EXPECT_EQ(lines[2], QStringList({"Region", "Month", "Total", "Units", "you"}));
    EXPECT_EQ(lines[3],
              QStringList({"Region 0", "Jan 1, 1999", "1,230.50", "0", "Smith, J \"Jr\" 0"}));
    EXPECT_EQ(lines[12][0], "Region 9");
    EXPECT_TRUE(ui.messages().empty());

    // The desktop clipboard receives the same text.
    SystemClipboard system;
    ASSERT_TRUE(DoCopyReport(eh, g, shape, CopyOptions{}, system));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), clip.text);
}

TEST_F(CopyReport, HeadersOptionsChooseHeadingLinesAndRowHeaders) {
    struct Case {
        CopyHeaders headers;
        size_t headingLines;
        int fields;
    };
    const Case cases[] = {{CopyHeaders::ColumnAndRow, 3, 5},
                          {CopyHeaders::ColumnOnly, 3, 3},
                          {CopyHeaders::RowOnly, 0, 5},
                          {CopyHeaders::None, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.headers));
        ASSERT_TRUE(DoCopyReport(eh, g, shape, opts(c.headers), clip));
        const auto lines = tabLines(clip.text);
        ASSERT_EQ(lines.size(), c.headingLines + 10);
        for (const QStringList& l : lines) EXPECT_EQ(l.size(), c.fields);
        if (c.headingLines) {
            EXPECT_EQ(lines[2].front(), c.fields == 5 ? "Region" : "Total");
        }
        EXPECT_EQ(lines.back().front(), c.fields == 5 ? "Region 9" : "1,239.50");
    }
}

TEST_F(CopyReport, SelectionIsBroughtIntoTheDataColumnsAndResultRows) {
    struct Case {
        const char* name;
        std::optional<grid::Block> selection;
        int activeCol, activeRow;
        std::vector<QStringList> expected;
    };
    // Ranges are given as column, row, column, row. 6,75 to 7,77 gives results 2 to 4, with units
    // 14, 21 and 28. 4,81 to 6,90 loses the row headers and the rows after 82, the last result, so
    // two sales figures are left. The active cell at 2,500 lies wholly outside and is moved to the
    // nearest data cell, column 6 and row 82.
    const Case cases[] = {
        {"2 x 3 data block",
         grid::Block::range(6, 75, 7, 77),
         1,
         1,
         {{"1,232.50", "14"}, {"1,233.50", "21"}, {"1,234.50", "28"}}},
        {"starts in the row headers",
         grid::Block::range(4, 81, 6, 90),
         1,
         1,
         {{"1,238.50"}, {"1,239.50"}}},
        {"whole column", grid::Block::columns(8, 8), 1, 1, {}},
        {"above the results", grid::Block::range(7, 2, 7, 73), 1, 1, {{"0"}}},
        {"whole rows", grid::Block::rows(74, 74), 1, 1, {{"1,231.50", "7", "Smith, J \"Jr\" 1"}}},
        {"active cell only", std::nullopt, 2, 500, {{"1,239.50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is shared by the cases, so the selection of the case before must be cleared for
        // the active cell to count.
        if (c.selection)
            g.setSelection(*c.selection);
        else
            g.clearSelection();
        g.setActiveCell(c.activeCol, c.activeRow);
        ASSERT_TRUE(
            DoCopyReport(eh, g, shape, opts(CopyHeaders::None, CopyScope::Selection), clip));
        const auto lines = tabLines(clip.text);
        // This case leaves expected empty in the table, since a full column gives ten lines; the
        // count and the last line are checked instead.
        if (std::string(c.name) == "whole column") {
            ASSERT_EQ(lines.size(), 10u);
            EXPECT_EQ(lines[9], QStringList({"Smith, J \"Jr\" 9"}));
        } else {
            EXPECT_EQ(lines, c.expected);
        }
    }
}

TEST_F(CopyReport, CommaFormatIsValidCsvWithCleanNumbers) {
    const QString path = dir + "/sales.prn";
    CopyOptions o;
    o.format = CopyFormat::Comma;
    ASSERT_TRUE(copyReportToFile(eh, g, shape, o, path));
    const QByteArray bytes = readBytes(path);
    const QString text = decodeReportText(bytes);
    // Result 3 traced: the region loses its padding, "Jan 4, 1999" and "1,233.50" lose their
    // commas and stay unquoted, and the note keeps its comma within quotes, its own quotes
    // doubled.
    EXPECT_TRUE(bytes.contains("\"Region 3\",Jan 4 1999,1233.50,21,\"Smith, J \"\"Jr\"\" 3\"\r\n"));
    const auto records = parseCsv(text);
    ASSERT_EQ(records.size(), 13u);
    EXPECT_EQ(records[0], QStringList({"", "", "", "", "Note"}));
    EXPECT_EQ(records[2], QStringList({"Region", "Month", "Total", "Units", "you"}));
    for (int i = 0; i < 10; ++i) {
        const QStringList& r = records[3 + i];
        ASSERT_EQ(r.size(), 5);
        EXPECT_EQ(r[0], QStringLiteral("Region %1").arg(i));
        EXPECT_EQ(r[1], QStringLiteral("Jan %1 1999").arg(i + 1));
        EXPECT_EQ(r[2], QStringLiteral("123%1.50").arg(i));
        EXPECT_EQ(r[4], QStringLiteral("Smith, J \"Jr\" %1").arg(i));
    }

    // A heading holding a quote and a number column holding a word stay valid CSV.
    g.setText(7, 72, "Units \"sold\"");
    // Grid row 75 is the third result, so after three heading lines it is record 5.
    g.setText(7, 75, "n/a \"x\"");
    ASSERT_TRUE(copyReportToFile(eh, g, shape, o, path));
    const auto again = parseCsv(decodeReportText(readBytes(path)));
    EXPECT_EQ(again[2][3], "Units \"sold\"");
    EXPECT_EQ(again[5][3], "n/a \"x\"");

    // The tab format writes what the clipboard gets.
    o.format = CopyFormat::Tab;
    ASSERT_TRUE(copyReportToFile(eh, g, shape, o, dir + "/sales.txt"));
    ASSERT_TRUE(DoCopyReport(eh, g, shape, CopyOptions{}, clip));
    EXPECT_EQ(decodeReportText(readBytes(dir + "/sales.txt")), clip.text);
    EXPECT_TRUE(ui.messages().empty());
}

// A text a spreadsheet would run as a formula is written after an apostrophe, on the
// clipboard and in both file formats; a number, negative or not, is written as it is.
TEST_F(CopyReport, TextsASpreadsheetWouldRunAreWrittenAsText) {
    // One text for each leading character, = + - and @. "-2+3" and the "-5" below start alike; it
    // is the whole text being a number that spares the second one the apostrophe.
    const QString formulas[] = {"=1+1", "+cmd|' /C calc'!A0", "-2+3", "@SUM(A1)"};
    for (int i = 0; i < 4; ++i) {
        g.setText(4, 73 + i, formulas[i]);  // row header (text column)
        g.setText(8, 73 + i, formulas[i]);  // text data column
    }
    g.setText(4 + 2, 72, "=Sales");  // a heading
    g.setText(6, 73, "-1,234.50");   // negative numbers in a number column
    g.setText(7, 73, "-12");
    g.setText(4, 77, "-5");  // a number in a text column is no formula

    ASSERT_TRUE(DoCopyReport(eh, g, shape, CopyOptions{}, clip));
    const auto tab = tabLines(clip.text);
    CopyOptions comma;
    comma.format = CopyFormat::Comma;
    ASSERT_TRUE(copyReportToFile(eh, g, shape, comma, dir + "/f.prn"));
    const auto csv = parseCsv(decodeReportText(readBytes(dir + "/f.prn")));
    // Grid row r is at index r - 70 in both outputs, as three heading lines come before row 73:
    // the "-5" of row 77 is at 7.
    for (const auto* lines : {&tab, &csv}) {
        ASSERT_EQ(lines->size(), 13u);
        EXPECT_EQ((*lines)[2][2], "'=Sales");
        for (int i = 0; i < 4; ++i) {
            const QStringList& r = (*lines)[3 + i];
            EXPECT_EQ(r[0], "'" + formulas[i]);
            EXPECT_EQ(r[4], "'" + formulas[i]);
        }
        EXPECT_EQ((*lines)[7][0], "-5");
        EXPECT_EQ((*lines)[3][3], "-12");
    }
    // Checked apart from the loop, because the comma format drops the thousands comma and the tab
    // format keeps it.
    EXPECT_EQ(tab[3][2], "-1,234.50");
    EXPECT_EQ(csv[3][2], "-1234.50");
    EXPECT_TRUE(ui.messages().empty());
}

// A file copy never replaces a report file.
TEST_F(CopyReport, AReportFileIsNotReplacedByResults) {
    writeBytes(dir + "/rep.qry", "definition");
    // The first file exists, the second does not and has its extension in capitals: the refusal
    // goes by the extension, whatever its case, and not by there being something to replace.
    for (const QString& name : {dir + "/rep.qry", dir + "/New.QRY"}) {
        CopyOptions o;
        o.destination = CopyDestination::File;
        o.fileName = name;
        EXPECT_FALSE(DoCopyReport(eh, g, shape, o, clip)) << name.toStdString();
        EXPECT_TRUE(lastMessage().contains("is not replaced by results"))
            << lastMessage().toStdString();
    }
    EXPECT_EQ(readBytes(dir + "/rep.qry"), "definition");
    EXPECT_FALSE(QFileInfo::exists(dir + "/New.QRY"));
}

TEST_F(CopyReport, AFileThatCannotBeWrittenFailsWithAMessage) {
    writeBytes(dir + "/plain", "x");
    CopyOptions o;
    o.destination = CopyDestination::File;
    o.fileName = dir + "/plain/out.txt";
    EXPECT_FALSE(DoCopyReport(eh, g, shape, o, clip));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("The report could not be copied to"));
    EXPECT_EQ(clip.calls, 0);
}

TEST_F(CopyReport, ClipboardStopsAfterTheRowThatPassesTheLimit) {
    GridModel big;
    big.setText(4, 13, "10");
    // 38 characters and CR LF make 40 per row. 800 rows are exactly 32,000 and do not pass the
    // limit; row 801 brings the text to 32,040, is still written and ends the copy.
    for (int r = 73; r < 73 + 2000; ++r) big.setText(4, r, QString(38, u'x'));
    ReportShape one{1, 0};
    ASSERT_TRUE(DoCopyReport(eh, big, one, opts(CopyHeaders::None), clip));
    EXPECT_EQ(tabLines(clip.text).size(), 801u);  // 801 x 40 characters pass 32,000
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(lastMessage(),
              "Your selection has been clipped at line 801 out of 2000 in order to fit within "
              "the Windows clipboard limit of 32,768 characters.");

    // When the last row is the one that passes, nothing was left out.
    ui.clearRecord();
    // Rows 73 to 873 are 801 rows, so the limit is passed by the last one selected and no message
    // is due.
    big.setSelection(grid::Block::range(4, 73, 4, 73 + 800));
    ASSERT_TRUE(DoCopyReport(eh, big, one, opts(CopyHeaders::None, CopyScope::Selection), clip));
    EXPECT_EQ(tabLines(clip.text).size(), 801u);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(CopyReport, NoResultsOrNoDataColumnsCopyWhatThereIs) {
    GridModel empty;
    empty.setText(4, 72, "Region");
    empty.setText(5, 72, "Sales");
    ASSERT_TRUE(DoCopyReport(eh, empty, shape, CopyOptions{}, clip));
    EXPECT_EQ(clip.text, "Region\tSales\t\t\t\r\n");  // one heading line, no rows

    // Both columns are row headers. The band shrinks to one line, since the taller headings belong
    // to columns outside this shape, which gives 1 + 10 lines.
    ReportShape headersOnly{2, 2};
    ASSERT_TRUE(DoCopyReport(eh, g, headersOnly, CopyOptions{}, clip));
    const auto lines = tabLines(clip.text);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], QStringList({"Region 0", "Jan 1, 1999"}));
}

TEST(CopyFileName, CompletesNamesWithoutExtension) {
    EXPECT_EQ(completeCopyFileName("sales", CopyFormat::Tab), "sales.txt");
    EXPECT_EQ(completeCopyFileName("sales", CopyFormat::Comma), "sales.prn");
    EXPECT_EQ(completeCopyFileName("sales.csv", CopyFormat::Comma), "sales.csv");
    // The dot of the folder name v1.2 counts as well, so nothing is added to this name.
    EXPECT_EQ(completeCopyFileName("out/v1.2/sales", CopyFormat::Tab), "out/v1.2/sales");
}

// Adds nothing to the fixture; it gives the dialog tests a suite name of their own with the same
// grid and clipboard.
class CopyDialog : public CopyReport {};

TEST_F(CopyDialog, FormShowsDefaultsAndCommitsOnOK) {
    CopyReportLogic logic(app);
    // load() has to put this back to the default, seen below as button 0 of the headers group.
    logic.options.headers = CopyHeaders::None;  // left from an earlier copy
    CopyReportForm form(logic);
    form.load();
    EXPECT_EQ(form.windowTitle(), "Copy Report");
    EXPECT_EQ(form.scopeGroup()->checkedId(), 1);
    EXPECT_EQ(form.headersGroup()->checkedId(), 0);
    EXPECT_EQ(form.destinationGroup()->checkedId(), 0);
    EXPECT_EQ(form.formatGroup()->checkedId(), 0);
    EXPECT_EQ(form.destinationGroup()->button(1)->text(), "to File in Orlin dir:");

    form.formatGroup()->button(1)->setChecked(true);
    QFocusEvent focus(QEvent::FocusIn);
    // Sent straight to the box, so no window has to be shown or active. Getting the focus is
    // enough to select the file destination.
    QApplication::sendEvent(form.fileNameBox(), &focus);
    EXPECT_EQ(form.destinationGroup()->checkedId(), 1);
    form.fileNameBox()->setText(dir + "/sales");
    form.clickOK();
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(app.currentOperation, "OKCopyReport");
    EXPECT_EQ(logic.options.fileName, dir + "/sales.prn");
    EXPECT_EQ(logic.options.format, CopyFormat::Comma);

    form.reject();
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(app.currentOperation, "CancelCopyReport");
}

TEST_F(CopyDialog, MenuCommandCopiesUnlessCancelled) {
    CopyReportLogic logic(app);
    CopyReportForm form(logic);
    // Stands in for the user: fills the options, confirms through logic and returns 1. The name
    // has no extension, so with the default tab format the file becomes menu.txt.
    ui.onForm("CopyReport", [&](NamedForm&) {
        logic.options.destination = CopyDestination::File;
        logic.options.fileName = dir + "/menu";
        logic.ok();
        return 1;
    });
    ASSERT_TRUE(mnuCopyReport_Click(eh, logic, form, g, shape, clip));
    EXPECT_EQ(errors.lastActions[0], "Copy Report");
    EXPECT_EQ(tabLines(decodeReportText(readBytes(dir + "/menu.txt"))).size(), 13u);

    // Takes the place of the handler above; after cancel() and a result of 0 the command returns
    // false.
    ui.onForm("CopyReport", [&](NamedForm&) {
        logic.cancel();
        return 0;
    });
    EXPECT_FALSE(mnuCopyReport_Click(eh, logic, form, g, shape, clip));
    EXPECT_EQ(clip.calls, 0);
}

}  // namespace
}  // namespace vl::reports
