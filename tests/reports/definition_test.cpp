// Report definitions: the text of the setup area, report files (encoding, safe replace,
// bad input), central definitions from a real SQLite metadata file, the header reader,
// the loader's normalisation and the diagnostic-log snapshot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>

#include "engine/engine.h"
#include "engine/workgroup.h"
#include "reports/report_definition.h"
#include "reports/report_grid_io.h"
#include "reports/text_codec.h"
#include "tests/layout/setup_labels.h"
#include "tests/reports/report_fixture.h"

namespace vl::reports {
namespace {

using grid::GridModel;
using test::ReportFixture;

// A setup area with N columns (the first `attrs` of them row headers) and the text
// kinds a user can type: `extra` goes into the descriptor, the title and a heading.
void fillSetup(GridModel& g, int n, int attrs, const QString& extra) {
    // Column 1 holds the row labels, column 2 the report-level values, and report column k sits in
    // grid column 4 + k. The label array starts at 0, so row r takes element r - 1.
    for (int r = 1; r <= 30; ++r)
        g.setText(1, r, QString::fromLatin1(vltest::kSetupHeaderLabels[r - 1]));
    // Group d goes to rows 31 + d and 51 + d, so "Base Group1:" is row 52 and "Base Group19:" is
    // row 70. Row 71 gets no text at all, yet it still counts as a row of the definition.
    for (int d = 0; d < 20; ++d) {
        g.setText(1, 31 + d, QStringLiteral("Versus Dim Group%1:").arg(d));
        g.setText(1, 51 + d, QStringLiteral("Base Group%1:").arg(d));
    }
    // The apostrophe and the colon are deliberate: the value must come through a save, a header
    // read and a database lookup without being taken for a quote or a label.
    g.setText(2, 1, "12: O'Brien's sales " + extra);
    g.setText(2, 2, "2.056");
    g.setText(2, 3, "2.056");
    g.setText(2, 4, "ACCESS");
    g.setText(2, 5, "Sample Warehouse");
    g.setText(2, 6, "Retail Sales");
    g.setText(2, 7, "Title: " + extra);
    g.setText(2, 8, QString::number(n));
    g.setText(2, 9, "3");
    g.setText(2, 10, QString::number(attrs));
    g.setText(2, 28, "Times New Roman,10,8,14,9,9,0.5,4");
    g.setText(2, 51, "All Stores\\\\\\");
    g.setText(3, 8, QString::number(n));
    for (int k = 0; k < n; ++k) {
        const int c = 4 + k;
        const bool header = k < attrs;
        // Header columns get code 10 and data columns code 6 with "Sum". These are codes the
        // loader leaves as they are, so a loaded grid can be compared cell by cell with its
        // source.
        g.setText(c, 11, header ? "Store Region" : "Sales Fact");
        g.setText(c, 12, header ? "Region" : "Amount");
        g.setText(c, 13, header ? "10" : "6");
        g.setText(c, 14, header ? "" : "Sum");
        // Row 15 stays empty between filled cells.
        g.setText(c, 16, k == n - 1 ? "MovingAvg(3)" : "");
        g.setText(c, 17, "False");
        g.setText(c, 18, "False");
        g.setText(c, 19, "None");
        g.setText(c, 21, "-1");
        g.setText(c, 22, "-1");
        g.setText(c, 24, "#,##0");
        // Only the second column has a heading, so with n below 2 `extra` reaches just the
        // descriptor and the title. "{CR}" is the stored form of a line break and is kept here as
        // plain text.
        g.setText(c, 25, k == 1 ? "Sales{CR}" + extra + "{CR}'99" : "");
        g.setText(c, 29, "empty");
        g.setText(c, 30, "1");
        // A group cell reads table, "!!!", group name, "***", join and then three backslashes (six
        // in the literal). The cell in row 53 carries more text after the backslashes, which has
        // to survive as well.
        g.setText(c, 51, "Store Region!!!All Stores***[RegionKey]=[RegionKey]\\\\\\");
        g.setText(c, 53, "Time!!!Year 1999***[TimeKey]=[TimeKey]\\\\\\Study 'A'");
    }
}

// Compares the label and report-level columns, the n report columns and one column beyond them: n
// = 3 covers grid columns 1 to 7, where 7 should be empty on both sides. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void expectSameSetup(const GridModel& a, const GridModel& b, int n) {
    for (int r = 1; r <= kDefinitionLastRow; ++r)
        for (int c = 1; c <= 3 + n + 1; ++c)
            ASSERT_EQ(a.text(c, r), b.text(c, r)) << "cell (" << c << ", " << r << ")";
}

class Definition : public ReportFixture {};

// Takes one setup area the whole way round: grid to definition text, text to file, file to
// CurrentReport, and from there into a second grid. Each case uses different letters, because the
// letters decide which encoding the file gets.
TEST_F(Definition, EverySetupCellSurvivesSaveAndReopen) {
    struct Case {
        const char* name;
        QString extra;
        FileEncoding expected;
    };
    // The last case needs UTF-8 although Windows-1252 has all its letters: "Ã©" would be written
    // as the bytes C3 A9, which are also valid UTF-8 for "é", so the reader would return the wrong
    // text.
    const Case cases[] = {
        {"ascii", "plain", FileEncoding::Windows1252},
        {"latin", QString::fromUtf8("Café Straße 5 € – “quoted”"), FileEncoding::Windows1252},
        {"beyond 1252", QString::fromUtf8("Ω 漢字 é"), FileEncoding::Utf8},
        {"reads as utf-8", QString::fromUtf8("Ã© Ã¼"), FileEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel source;
        fillSetup(source, 5, 2, c.extra);
        const QString path = dir + "/REP00012.qry";
        ASSERT_TRUE(SaveRepDefToFile(eh, GetRepDefFromSS(source, 5), path));

        const QByteArray bytes = readBytes(path);
        // The banner line ends in five TABs here with five columns, and the zero-column file
        // further down has five as well, so their number does not follow the column count.
        ASSERT_TRUE(
            bytes.startsWith("Spreadsheet Setup Area Follows:\t\t\t\t\t\r\nReport "
                             "Descriptor:\t"));
        EXPECT_TRUE(bytes.endsWith("\r\n\r\n"));
        FileEncoding used;
        decodeReportText(bytes, &used);
        // Two cases expect Windows-1252, and the é tells them apart. Without it the text is plain
        // ASCII, which is valid UTF-8, so the decoder reports Utf8 even though the bytes are the
        // same in both encodings.
        if (c.expected == FileEncoding::Windows1252 && !c.extra.contains(u'é'))
            EXPECT_EQ(used, FileEncoding::Utf8);  // pure ASCII reads as either
        else
            EXPECT_EQ(used, c.expected);
        // Every row of the definition has all its cells: N + 2 TABs.
        const QList<QByteArray> rows = bytes.split('\n');
        // The pieces are the banner, the 71 rows, the closing blank line and the empty piece after
        // the last line feed, 74 in all. Index 0 is the banner, so rows[r] is definition row r.
        ASSERT_EQ(rows.size(), 1 + 71 + 1 + 1);
        for (int r = 1; r <= 71; ++r) ASSERT_EQ(rows[r].count('\t'), 7) << "row " << r;

        CurrentReport current;
        ASSERT_TRUE(FileToSpread(eh, current, path));
        EXPECT_EQ(current.header.title, "Title: " + c.extra);
        EXPECT_EQ(current.header.family, "Retail Sales");
        EXPECT_EQ(current.header.columns, 5);
        EXPECT_EQ(current.header.attributes, 2);
        EXPECT_EQ(current.header.dimensions, 3);
        GridModel reopened;
        reopened.setText(9, 30, "left alone");  // beyond the definition's columns
        ASSERT_TRUE(LoadSSFromRepDef(eh, reopened, current, "ACCESS"));
        // Passing 4 for a five-column report compares grid columns 1 to 8, which is exactly up to
        // the last report column. With 5 the check would reach column 9 and trip over the "left
        // alone" cell that only the reopened grid has.
        expectSameSetup(source, reopened, 4);
        EXPECT_EQ(reopened.text(9, 30), "left alone");
        for (int r = 1; r <= 71; ++r) ASSERT_EQ(reopened.text(8, r), source.text(8, r));
    }
    EXPECT_TRUE(ui.messages().empty());
}

// Same round trip, but filled and read through the ReportGrid accessors instead of raw cells. The
// Ω in the descriptor has no Windows-1252 byte, so this file is written as UTF-8.
TEST_F(Definition, ReportGridRoundTripThroughItsReadersAndWriters) {
    layout::ReportGrid saved(eh);
    saved.ClearSetupArea(layout::PrintingSpecs::defaults("Arial"));
    saved.setColumnCount(3);
    saved.setAttributeCount(1);
    saved.setDimensionCount(2);
    saved.setHeaderValue(1, QString::fromUtf8("4: Ventes d'été – Ω"));
    saved.setHeaderValue(2, "2.056");
    saved.setHeaderValue(3, "2.056");
    saved.setHeaderValue(6, "Retail Sales");
    saved.setHeaderValue(8, "3");
    saved.setHeaderValue(9, "2");
    saved.setHeaderValue(10, "1");
    saved.SetColTable(4, "Store Region");
    saved.SetColDataType(4, 10);
    saved.SetColTable(5, "Sales Fact");
    saved.SetColDataType(5, 6);
    saved.SetAggregationType(5, "Sum");
    saved.SetColumnHead(5, "Sales\nTotal");
    // Column 6 gets an aggregation but no data type. The loader turns the empty type of such a
    // column into 6, so `saved` is brought into line below before the two grids are compared.
    saved.SetColTable(6, "Sales Fact");
    saved.SetAggregationType(6, "Count");
    saved.SetFormatSpec(6, "$#,##0.00");
    saved.setBaseGroupCell(5, 1, "Time!!!Year***[TimeKey]=[TimeKey]\\\\\\");
    const QString path = dir + "/grid.qry";
    ASSERT_TRUE(SaveRepDefToFile(eh, GetRepDefFromSS(saved), path));

    layout::ReportGrid opened(eh);
    opened.ClearSetupArea(layout::PrintingSpecs::defaults("Arial"));
    CurrentReport current;
    ASSERT_TRUE(FileToSpread(eh, current, path));
    ASSERT_TRUE(LoadSSFromRepDef(eh, opened, current));
    saved.SetColDataType(6, 6);  // what the loader makes of the empty type
    expectSameSetup(saved.model(), opened.model(), 3);
    // The heading was set with a line feed and comes back with a carriage return, so code that
    // compares headings after a reload must not expect the original break character.
    EXPECT_EQ(opened.ColumnHead(5), "Sales\rTotal");
    EXPECT_EQ(opened.GetColDataType(6), 6);  // an empty type of a data column
    EXPECT_EQ(opened.baseGroupCell(5, 1), saved.baseGroupCell(5, 1));
}

TEST_F(Definition, ZeroColumnReportWritesThreeCellsPerRow) {
    GridModel source;
    fillSetup(source, 0, 0, "none");
    const QString text = GetRepDefFromSS(source, 0);
    // With no report columns each row still has its label, the report-level value and the third
    // cell, which makes two TABs per row and 142 in all.
    EXPECT_EQ(text.count(u'\t'), 71 * 2);
    // The definition text has just its 71 rows. The banner and the closing blank line belong to
    // the file form and are added on the way to disk.
    EXPECT_EQ(text.count(QLatin1String("\r\n")), 71);
    const QString path = dir + "/empty.qry";
    ASSERT_TRUE(SaveRepDefToFile(eh, text, path));
    CurrentReport current;
    ASSERT_TRUE(FileToSpread(eh, current, path));
    EXPECT_EQ(current.header.columns, 0);
    GridModel reopened;
    // Grid column 4 would be the first report column. A definition with zero columns must not
    // touch it, not even to clear it.
    reopened.setText(4, 1, "kept");
    ASSERT_TRUE(LoadSSFromRepDef(eh, reopened, current, "ACCESS"));
    EXPECT_EQ(reopened.text(2, 7), "Title: none");
    EXPECT_EQ(reopened.text(4, 1), "kept");
}

// TAB and CR LF are the separators of the definition text, so one left inside a cell would push
// the later values into wrong cells. The writer replaces them: a TAB becomes a space, a break in
// the heading row 25 becomes "{CR}", and a break in another row, such as 20, becomes a space.
TEST_F(Definition, SeparatorsTypedIntoCellsCannotShiftTheDefinition) {
    GridModel g;
    fillSetup(g, 2, 1, "x");
    g.setText(2, 7, "Tab\there");
    g.setText(5, 25, "Two\r\nlines");
    g.setText(4, 20, "Break\r\nhere");
    const QString text = GetRepDefFromSS(g, 2);
    EXPECT_EQ(text.count(QLatin1String("\r\n")), 71);
    // Two report columns give five cells and so four TABs per row, 284 in all. One TAB more would
    // mean that the one typed into the title had got through.
    EXPECT_EQ(text.count(u'\t'), 71 * 4);
    GridModel back;
    back.pasteBlockText(grid::Block::range(1, 1, 5, 71), text);
    EXPECT_EQ(back.text(2, 7), "Tab here");
    EXPECT_EQ(back.text(5, 25), "Two{CR}lines");
    EXPECT_EQ(back.text(4, 20), "Break here");
    // Row 8 comes right after the edited title, so its value shows that the rows below have not
    // moved.
    EXPECT_EQ(back.text(2, 8), "2");
}

// Builds the file byte by byte rather than with the encoder, so that decoding is checked against
// fixed bytes and not against the program's own output.
TEST_F(Definition, Windows1252FileOpensWithItsLetters) {
    QByteArray def;
    def += "Spreadsheet Setup Area Follows:\t\t\t\t\t\r\n";
    // The literal is split after \xDF because the next letter, e, is a hex digit and would be read
    // as part of the escape.
    def +=
        "Report Descriptor:\t7: Caf\xE9 \x80 Stra\xDF"
        "e \x93quoted\x94\t\r\n";
    def += "Velmora Version:\t2.056\t\r\nDictionary Version:\t2.056\t\r\n";
    def += "Database Type:\tACCESS\t\r\nDatabase Name:\tM\xFCnchen\t\r\n";
    def += "Family:\tR\xE9gion\t\r\nReport Title:\t\x8A\x9E\x9F \x99\t\r\n";
    def += "Number of Columns:\t0\t\r\nNumber of Dimensions:\t1\t\r\n";
    def += "Number of Attributes:\t0\t\r\n";
    // Rows 11 to 71 have an empty label, and the file still opens: a blank label is accepted,
    // while a wrong one is refused.
    for (int r = 11; r <= 71; ++r) def += "\t\t\r\n";
    def += "\r\n";
    const QString path = dir + "/OLD00007.QRY";
    writeBytes(path, def);
    CurrentReport current;
    ASSERT_TRUE(FileToSpread(eh, current, path));
    EXPECT_EQ(current.header.descriptor, QString::fromUtf8("7: Café € Straße “quoted”"));
    EXPECT_EQ(current.header.databaseName, QString::fromUtf8("München"));
    EXPECT_EQ(current.header.family, QString::fromUtf8("Région"));
    EXPECT_EQ(current.header.title, QString::fromUtf8("ŠžŸ ™"));
    // Saved again, the file keeps its code page and its bytes.
    GridModel g;
    ASSERT_TRUE(LoadSSFromRepDef(eh, g, current, "ACCESS"));
    ASSERT_TRUE(SaveRepDefToFile(eh, GetRepDefFromSS(g, 0), dir + "/again.qry"));
    EXPECT_EQ(readBytes(dir + "/again.qry"), def);
}

// Text has to come back unchanged without the file saying which encoding it uses. Windows-1252
// will do when the bytes are not valid UTF-8, as with a lone E9 for "é", or when they mean the
// same in both. "Ã©" and the pair U+00C2 U+00A0 would form valid UTF-8 for something else, so they
// must be written as UTF-8.
TEST(TextCodec, EveryTextReadsBackAsWritten) {
    const QString texts[] = {"",
                             "abc",
                             QString::fromUtf8("é"),
                             QString::fromUtf8("Ã©"),
                             QString::fromUtf8("€™œŸ"),
                             QString::fromUtf8("Ω"),
                             QString(QChar(0x81)) + QChar(0x9D),
                             QString::fromUtf8("漢字"),
                             QString::fromUtf8("a\u00A0b\u00FF"),
                             QString::fromUtf8("😀 smile"),
                             QString::fromUtf8("\u00C2\u00A0")};
    for (const QString& t : texts) {
        FileEncoding used;
        const QByteArray bytes = encodeReportText(t, &used);
        // UTF-8 is written without a byte order mark, whereas the reader accepts one and drops it,
        // as the last check shows.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(decodeReportText(bytes), t) << t.toStdString();
    }
    EXPECT_EQ(chooseEncoding(QString::fromUtf8("Straße €")), FileEncoding::Windows1252);
    // The byte 80 cannot begin a UTF-8 character, so this pair can only be read back as
    // Windows-1252.
    EXPECT_EQ(encodeReportText(QString::fromUtf8("€é")), QByteArray("\x80\xE9"));
    EXPECT_EQ(chooseEncoding(QString::fromUtf8("Ω")), FileEncoding::Utf8);
    // Every byte has a character and back.
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += char(b);
    QByteArray back;
    // Windows-1252 leaves 81, 8D, 8F, 90 and 9D unassigned. The tables must still map them both
    // ways, or bytes from an existing file would be lost when it is saved again.
    ASSERT_TRUE(toWindows1252(fromWindows1252(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(decodeReportText("\xEF\xBB\xBF"
                               "abc"),
              "abc");
}

// A definition text from label/value pairs, each row "label TAB value TAB CR LF".
QString defText(std::initializer_list<std::pair<const char*, QString>> rows) {
    QString t;
    // There is no banner and no closing blank line, just the rows, which is the form that
    // ExtractRepDefVars takes. Labels go through Latin-1 and so have to stay within it.
    for (const auto& [label, value] : rows)
        t += QString::fromLatin1(label) + "\t" + value + "\t\r\n";
    return t;
}

// The reader searches the text for each label rather than going by row number, and takes the value
// up to the next TAB. A label typed inside an earlier value is therefore found first, and a label
// that occurs nowhere leaves its field empty.
TEST(HeaderReader, FirstOccurrenceOfEachLabelWins) {
    const QString family = QString::fromUtf8("Familie Süß");
    const DefinitionHeader h = ExtractRepDefVars(defText({
        {"Report Descriptor:", "12: Sales by family: region"},
        {"Velmora Version:", "2.056abc"},
        {"Dictionary Version:", " 2.5e1"},
        {"Database Type:", "informix"},
        {"Family:", "Retail"},
        {"Number of Columns:", "2.5"},
        {"Number of Dimensions:", "3.5"},
        {"NUMBER OF ATTRIBUTES:", "1.49"},
    }));
    EXPECT_EQ(h.descriptor, "12: Sales by family: region");
    EXPECT_EQ(h.family, "region");  // the label inside the descriptor comes first
    // Number parsing stops at the first character that does not fit, so "2.056abc" gives 2.056. A
    // leading space and an exponent are accepted: " 2.5e1" gives 25.
    EXPECT_FLOAT_EQ(h.velmoraVersion, 2.056f);
    EXPECT_FLOAT_EQ(h.dictionaryVersion, 25.0f);
    EXPECT_EQ(h.databaseType, "informix");
    EXPECT_EQ(h.title, "");  // no such label
    EXPECT_EQ(h.databaseName, "");
    // A half goes to the even neighbour: 2.5 becomes 2 while 3.5 becomes 4. Ordinary rounding up
    // would give 3 for the first.
    EXPECT_EQ(h.columns, 2);  // halves to even
    EXPECT_EQ(h.dimensions, 4);
    EXPECT_EQ(h.attributes, 1);  // the label is found whatever its case

    // Letters that change length when upper-cased do not move the values.
    const DefinitionHeader s = ExtractRepDefVars(defText({
        {"Report Descriptor:", QString::fromUtf8("Straße ßß ﬁ")},
        {"Family:", family},
        {"Report Title:", "T"},
    }));
    // Fully upper-cased, this descriptor grows from 11 to 15 characters, since each ß becomes SS
    // and the ligature becomes FI. Positions found in such a copy would cut the later values four
    // characters too far on.
    EXPECT_EQ(s.descriptor, QString::fromUtf8("Straße ßß ﬁ"));
    EXPECT_EQ(s.family, family);
    EXPECT_EQ(s.title, "T");

    EXPECT_DOUBLE_EQ(leadingNumber("abc"), 0);
    // Blanks inside a number are skipped, so "-1 2.5x" reads as -12.5. An "e" without digits after
    // it is dropped, and text that does not begin with a number gives 0 instead of an error.
    EXPECT_DOUBLE_EQ(leadingNumber("-1 2.5x"), -12.5);
    EXPECT_DOUBLE_EQ(leadingNumber("3e"), 3);
    EXPECT_DOUBLE_EQ(leadingNumber(".5"), 0.5);

    // A value without its TAB cannot be delimited; an impossible count overflows.
    try {
        ExtractRepDefVars("Report Descriptor:\t1\t\r\nFamily:\tRetail");
        ADD_FAILURE() << "no error";
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), errnum::kInvalidArgument);
        EXPECT_TRUE(e.description().contains("\"Family:\""));
    }
    // 40000 is a well-formed number, so the error comes from the range allowed for a count and not
    // from parsing.
    EXPECT_THROW(ExtractRepDefVars(defText({{"Number of Columns:", "40000"}})), VlError);
}

class BadReportFile : public ReportFixture {};

// Each case must end in the abort error after exactly one message that names the file and the
// reason, with the caller's CurrentReport untouched.
TEST_F(BadReportFile, IsRefusedWithAClearMessageAndNothingPublished) {
    QByteArray binary;
    // 37 shares no factor with 256, so the first 256 steps produce each byte value once, the zero
    // byte included. The same bytes come out on each run.
    for (int i = 0; i < 600; ++i) binary += char((i * 37 + 11) % 256);
    GridModel g;
    fillSetup(g, 3, 1, "x");
    const QByteArray good = encodeReportText(reportFileContent(GetRepDefFromSS(g, 3)));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The first cut ends in "Sam", a header value without its TAB; the second leaves the header
    // whole but ends before the column rows. The last two texts have only three or four rows and
    // yet are not called incomplete, so the family and version checks come before the row count.
    // "abc" as a version reads as 0.
    const Case cases[] = {
        {"empty", {}, "it is empty"},
        {"binary", binary, "not a text file"},
        {"cut inside the header", good.left(good.indexOf("Sample") + 3), "does not end with a TAB"},
        {"cut after the header", good.left(good.indexOf("Table Name:")), "it is incomplete"},
        {"no family",
         defText({{"Report Descriptor:", "1"},
                  {"Velmora Version:", "2.056"},
                  {"Dictionary Version:", "2.056"}})
             .toLatin1(),
         "names no family"},
        {"version abc",
         defText({{"Report Descriptor:", "1"},
                  {"Velmora Version:", "abc"},
                  {"Dictionary Version:", "2.056"},
                  {"Family:", "Retail"}})
             .toLatin1(),
         "version numbers are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecord();
        const QString path = dir + "/bad.qry";
        writeBytes(path, c.bytes);
        CurrentReport current;
        // A marker value: if the header were filled in before all checks had passed, the old
        // family would be gone when the error arrives.
        current.header.family = "Previous";
        try {
            FileToSpread(eh, current, path);
            ADD_FAILURE() << "no abort";
        } catch (const VlError& e) {
            EXPECT_EQ(e.number(), appError(kAbortOpen));
            EXPECT_EQ(e.description(), "Abort Open or New Report");
        }
        EXPECT_EQ(current.header.family, "Previous");
        EXPECT_FALSE(current.loaded);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(lastMessage().contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(lastMessage().contains(c.reason)) << lastMessage().toStdString();
        EXPECT_EQ(readBytes(path), c.bytes);  // nothing written back
        EXPECT_FALSE(inspectReportFile(path).ok);
    }
    // The good file itself opens.
    writeBytes(dir + "/good.qry", good);
    EXPECT_TRUE(inspectReportFile(dir + "/good.qry").ok);
}

TEST_F(BadReportFile, DuringAnOpenTheHandlerEndsTheOpenAfterOneMessage) {
    app.flags.reportOpening = true;
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string at once.
    writeBytes(dir + "/bad.qry", QByteArray("\0\1\2\3", 4));
    CurrentReport current;
    try {
        FileToSpread(eh, current, dir + "/bad.qry");
        ADD_FAILURE() << "no abort";
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), appError(kAbortOpen));
    }
    EXPECT_EQ(ui.messages().size(), 1u);
    // A missing file: the open ends the same way.
    ui.clearRecord();
    // With reportOpening set, a file that is not there ends in an exception. The next test makes
    // the same call without the flag and gets false, so callers have to handle both outcomes.
    EXPECT_THROW(FileToSpread(eh, current, dir + "/missing.qry"), VlError);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("was not found"));
    EXPECT_FALSE(current.loaded);
}

// Unlike unreadable content, which throws even without the flag, a file that is not there is
// reported and answered with false when no open is running.
TEST_F(BadReportFile, MissingFileOutsideAnOpenFailsWithoutAbort) {
    CurrentReport current;
    EXPECT_FALSE(FileToSpread(eh, current, dir + "/missing.qry"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("Number = 53"));
    EXPECT_FALSE(GetRepDefFromFile(eh, dir).has_value());  // a folder
}

class SafeSave : public ReportFixture {
  protected:
    // Definition text of n data columns and no row headers. The size grows with n, which the
    // failed-write test uses to get a text much larger than the file already there.
    QString definition(int n) {
        GridModel g;
        fillSetup(g, n, 0, "x");
        return GetRepDefFromSS(g, n);
    }
};

// Covers two targets that cannot be written: a path whose parent is a plain file, and a name
// already taken by a folder. What was there before must still be there afterwards.
TEST_F(SafeSave, ImpossiblePathsFailWithAMessage) {
    writeBytes(dir + "/plainfile", "not a folder");
    EXPECT_FALSE(SaveRepDefToFile(eh, definition(1), dir + "/plainfile/REP00001.qry"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("The report could not be saved as"));
    EXPECT_TRUE(lastMessage().contains("does not exist"));
    EXPECT_EQ(readBytes(dir + "/plainfile"), "not a folder");

    ui.clearRecord();
    QDir(dir).mkdir("taken.qry");
    EXPECT_FALSE(SaveRepDefToFile(eh, definition(1), dir + "/taken.qry"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("it is a folder"));
    EXPECT_TRUE(QFileInfo(dir + "/taken.qry").isDir());
}

// Saves a small report, makes the next and larger save to the same path fail, and checks that the
// first file is still there byte for byte.
TEST_F(SafeSave, AFailedWriteKeepsTheEarlierFile) {
    const QString path = dir + "/REP00003.qry";
    ASSERT_TRUE(SaveRepDefToFile(eh, definition(0), path));
    const QByteArray before = readBytes(path);
    const QString larger = definition(60);
    ASSERT_GT(larger.size(), 4 * before.size());

    // A file size limit makes the write fail the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be put back without privileges. The
    // limit lies 100 bytes above the earlier file and far below the new text, which is more than
    // four times as long.
    small.rlim_cur = rlim_t(before.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveRepDefToFile(eh, larger, path);
    // The limit applies to the whole process, so it is lifted before the checks; otherwise later
    // writes, in this test or the next ones, could fail too.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("The file saved there before is unchanged."));
    EXPECT_TRUE(lastMessage().contains("Number = 61")) << lastMessage().toStdString();
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"REP00003.qry"});
}

class Loader : public ReportFixture {};

// Type words become codes: "Text Date" 8, "Text" 10, "Number" 6. Codes already present stay as
// they are, and an empty type next to an aggregation becomes 6.
TEST_F(Loader, DataTypeWordsBecomeCodes) {
    GridModel g;
    fillSetup(g, 6, 2, "x");
    const char* types[6][2] = {{"Text Date", ""}, {"Text", ""}, {"Number", "Sum"},
                               {"10", ""},        {"6", "Sum"}, {"", "Count"}};
    for (int k = 0; k < 6; ++k) {
        g.setText(4 + k, 13, types[k][0]);
        g.setText(4 + k, 14, types[k][1]);
    }
    CurrentReport current;
    // The text and the header are set by hand, without a file. LoadSSFromRepDef needs these two
    // and does not depend on the `loaded` flag, which is not set here.
    current.definitionText = GetRepDefFromSS(g, 6);
    current.header = ExtractRepDefVars(current.definitionText);
    GridModel out;
    ASSERT_TRUE(LoadSSFromRepDef(eh, out, current, "ACCESS"));
    const char* expected[6] = {"8", "10", "6", "10", "6", "6"};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out.text(4 + k, 13), expected[k]) << k;
}

// For INFORMIX, blanks in table names become underscores, both in row 11 and in the part of a
// group cell before "!!!". Group names, joins and trailing text keep their blanks, as "Year 1999"
// shows.
TEST_F(Loader, ServerFamiliesGetUnderscoresInTableNames) {
    GridModel g;
    fillSetup(g, 2, 1, "x");
    g.setText(5, 31, "Store Region!!!North Region***[RegionKey]=[RegionKey]\\\\\\");
    CurrentReport current;
    current.definitionText = GetRepDefFromSS(g, 2);
    current.header = ExtractRepDefVars(current.definitionText);

    GridModel informix;
    ASSERT_TRUE(LoadSSFromRepDef(eh, informix, current, "INFORMIX"));
    EXPECT_EQ(informix.text(4, 11), "Store_Region");
    EXPECT_EQ(informix.text(5, 11), "Sales_Fact");
    EXPECT_EQ(informix.text(4, 51), "Store_Region!!!All Stores***[RegionKey]=[RegionKey]\\\\\\");
    EXPECT_EQ(informix.text(5, 31), "Store_Region!!!North Region***[RegionKey]=[RegionKey]\\\\\\");
    EXPECT_EQ(informix.text(4, 53), "Time!!!Year 1999***[TimeKey]=[TimeKey]\\\\\\Study 'A'");
    EXPECT_EQ(informix.text(2, 51), "All Stores\\\\\\");  // report-level cells stay

    GridModel access;
    // Loads the same CurrentReport a second time. The blanks are back, so the first load changed
    // only its grid and not the stored definition text.
    ASSERT_TRUE(LoadSSFromRepDef(eh, access, current, "ACCESS"));
    EXPECT_EQ(access.text(4, 11), "Store Region");
    EXPECT_EQ(access.text(4, 51), g.text(4, 51));
    EXPECT_TRUE(ui.messages().empty());
}

// The table name in a group cell ends at "!!!", and without that marker the loader cannot tell
// which part to convert. It then reports the error and returns false. The definition is already in
// the grid by then and names are converted column by column, so column 5 still shows its blank.
TEST_F(Loader, AGroupCellWithoutItsMarkerStopsTheLoad) {
    GridModel g;
    fillSetup(g, 2, 1, "x");
    g.setText(4, 52, "Product Line without marker");
    g.setText(5, 11, "Sales Fact");
    CurrentReport current;
    current.definitionText = GetRepDefFromSS(g, 2);
    current.header = ExtractRepDefVars(current.definitionText);
    GridModel out;
    EXPECT_FALSE(LoadSSFromRepDef(eh, out, current, "MSSQL"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(lastMessage(),
              "An error has been encountered in the formulation of a base table. It is "
              "probably due to the database table or field names being very long. ");
    EXPECT_EQ(out.text(5, 11), "Sales Fact");  // the load stopped in column 4
    EXPECT_TRUE(QFileInfo::exists(errors.lastLogFile));
    // The loader must turn painting and recalculation back on when it fails as well; otherwise the
    // grid would stay frozen after the message.
    EXPECT_FALSE(out.repaintSuspended());
    EXPECT_TRUE(out.autoRecalc());
}

// The Reports table of a metadata file, written with the SQLite library itself.
void createReportsTable(const QString& path, const QString& name, const QString& definition) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    // SQLite accepts these type names without enforcing the length of 50. MEMO gives the column
    // numeric affinity, but a definition does not look like a number and is kept as text.
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE Reports (ReportName TEXT(50), FamilyName TEXT(50), "
                           "FamilyVersion INTEGER, ReportDefinition MEMO)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO Reports VALUES (?, 'Retail Sales', 1, ?)", -1, &st,
                                 nullptr),
              SQLITE_OK);
    const QByteArray n = name.toUtf8(), d = definition.toUtf8();
    // Name and text are bound, not pasted into the SQL, so an apostrophe in the report name needs
    // no escaping. The lengths are byte counts of the UTF-8 form, not character counts.
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

class Central : public ReportFixture {};

// The table stores the bare definition without banner or closing blank line, so the text read back
// equals the writer's output exactly. The report name contains an apostrophe to show that the
// lookup copes with one.
TEST_F(Central, DefinitionsComeFromTheReportsTable) {
    GridModel g;
    fillSetup(g, 3, 1, QString::fromUtf8("Zürich"));
    const QString definition = GetRepDefFromSS(g, 3);
    const QString meta = dir + "/meta.db";
    createReportsTable(meta, "O'Brien's central", definition);
    engine::createWorkgroupFile(dir + "/system.vwg", "admin", "pw");
    auto engine = engine::createEngine();
    engine->setSystemDB(dir + "/system.vwg");
    auto ws = engine->createWorkspace("META", "admin", "pw");
    // Declared after the engine and the workspace so that it is destroyed before them: the
    // database closes while the workspace that opened it still exists.
    std::unique_ptr<engine::Database> db;
    int opened = 0;
    // Opens the database on the first call and hands out the same connection afterwards. The
    // counter shows that one load asks for it only once.
    const MetadataOpener open = [&]() -> engine::Database& {
        ++opened;
        if (!db) db = ws->openDatabase(meta, false, true, {});
        return *db;
    };

    CurrentReport current;
    ASSERT_TRUE(MetaToSpread(eh, current, open, "O'Brien's central"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(current.definitionText, definition);
    EXPECT_EQ(current.header.title, QString::fromUtf8("Title: Zürich"));
    GridModel out;
    ASSERT_TRUE(LoadSSFromRepDef(eh, out, current, "ACCESS"));
    expectSameSetup(g, out, 3);

    CurrentReport other;
    // An unknown name gives a message and false, not an exception; a report that is found but has
    // a bad definition throws, as the next test shows.
    EXPECT_FALSE(MetaToSpread(eh, other, open, "No such report"));
    EXPECT_FALSE(other.loaded);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(lastMessage().contains("\"No such report\" is not among the central reports"));

    // A metadata file that cannot be opened fails through the protocol as well.
    ui.clearRecord();
    const MetadataOpener broken = [&]() -> engine::Database& {
        db = ws->openDatabase(dir + "/missing.db", false, true, {});
        return *db;
    };
    EXPECT_FALSE(GetRepDefFromMetaDB(eh, broken, "O'Brien's central").has_value());
    EXPECT_EQ(ui.messages().size(), 1u);
}

// Every row of a definition carries its own label, so a line lost or added is seen where
// it happened: such a definition is refused, from a file or from the Reports table, and
// the message names the first row that does not line up. A cell longer than a setup
// cell holds is refused too; nothing of a refused definition is published.
TEST_F(Central, RowsOutOfLineAndOverlongCellsAreRefused) {
    GridModel g;
    fillSetup(g, 3, 1, "x");
    // Grid column 5 is the second report column, which the message calls "column B". 5000
    // characters are still accepted, so the longer cell below exceeds the limit by just one.
    g.setText(5, 20, QString(5000, QChar('e')));  // as long as a setup cell may be
    const QString good = GetRepDefFromSS(g, 3);
    const QStringList rows = good.split("\r\n");  // 71 rows and the empty text after them
    ASSERT_EQ(rows.size(), 72);
    // Each edit works on a fresh copy of the rows, so the cases do not affect one another. Index i
    // in the list is definition row i + 1.
    const auto edited = [&](const std::function<void(QStringList&)>& edit) {
        QStringList r = rows;
        edit(r);
        return r.join("\r\n");
    };
    struct Case {
        const char* name;
        QString text;
        QStringList reason;
    };
    // With Base Group1 deleted, row 52 holds "Base Group2:" and is the row named. The added empty
    // line becomes row 13 but is accepted because its label is blank; the mismatch shows at row
    // 14, where "Data Type:" stands in place of "Aggregation Type:".
    const Case cases[] = {
        {"Base Group1 line deleted",
         edited([](QStringList& r) { r.removeAt(51); }),
         {"row 52", "\"Base Group2:\"", "\"Base Group1:\""}},
        {"empty line added after Field Name",
         edited([](QStringList& r) { r.insert(12, "\t\t\t\t\t"); }),
         {"row 14", "\"Data Type:\"", "\"Aggregation Type:\""}},
        {"Exception line doubled",
         edited([](QStringList& r) { r.insert(20, r[19]); }),
         {"row 21", "\"Reset By:\""}},
        {"two labels swapped",
         edited([](QStringList& r) { r.swapItemsAt(2, 3); }),
         {"row 3", "\"Dictionary Version:\""}},
        {"text after the last row",
         edited([](QStringList& r) { r.insert(71, "Extra:\tx"); }),
         {"row 72"}},
        {"text in the row that holds nothing",
         edited([](QStringList& r) { r[70] = "\tx\t\t\t\t"; }),
         {"row 71"}},
        {"Base Group19 line doubled",
         edited([](QStringList& r) { r.insert(70, r[69]); }),
         {"row 71"}},
        {"an overlong cell",
         edited([](QStringList& r) {
             r[19].replace(QString(5000, QChar('e')), QString(5001, QChar('e')));
         }),
         {"row 20", "column B", "5001 characters", "5000"}},
    };
    engine::createWorkgroupFile(dir + "/system.vwg", "admin", "pw");
    auto engine = engine::createEngine();
    engine->setSystemDB(dir + "/system.vwg");
    auto ws = engine->createWorkspace("META", "admin", "pw");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/shifted.qry";
        writeBytes(path, encodeReportText(reportFileContent(c.text)));
        // A new metadata file for each case, since the helper creates the Reports table and would
        // fail on a file that already has one.
        const QString meta = dir + QString("/meta%1.db").arg(++n);
        createReportsTable(meta, "Shifted", c.text);
        std::unique_ptr<engine::Database> db;
        const MetadataOpener open = [&]() -> engine::Database& {
            if (!db) db = ws->openDatabase(meta, false, true, {});
            return *db;
        };
        // Runs the same text through both sources, first the file and then the table. Both must
        // refuse it with the same facts in the message, so the row check cannot belong to one of
        // them alone.
        for (const bool central : {false, true}) {
            ui.clearRecord();
            CurrentReport current;
            EXPECT_THROW(central ? MetaToSpread(eh, current, open, "Shifted")
                                 : FileToSpread(eh, current, path),
                         VlError);
            EXPECT_FALSE(current.loaded);
            ASSERT_EQ(ui.messages().size(), 1u);
            for (const QString& t : c.reason)
                EXPECT_TRUE(lastMessage().contains(t)) << lastMessage().toStdString();
        }
        EXPECT_FALSE(inspectReportFile(path).ok);
    }
    // The definition itself opens whole, its longest cell included.
    writeBytes(dir + "/good.qry", encodeReportText(reportFileContent(good)));
    CurrentReport current;
    ASSERT_TRUE(FileToSpread(eh, current, dir + "/good.qry"));
    GridModel out;
    ASSERT_TRUE(LoadSSFromRepDef(eh, out, current, "ACCESS"));
    expectSameSetup(g, out, 3);
}

class Snapshot : public ReportFixture {
  protected:
    // Each cell holds "column.row", so a search for "1.73" or "9.222" tells whether that very cell
    // got into the log.
    static void fillGrid(GridModel& g, int cols, int rows) {
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) g.setText(c, r, QStringLiteral("%1.%2").arg(c).arg(r));
    }
    // The rows and the fields per row of the block text after "Spreadsheet Follows:".
    static std::pair<int, int> blockShape(const QString& log) {
        // 21 is the length of "Spreadsheet Follows:" with its line feed. The block itself
        // separates rows with CR LF, so cutting at the last one drops whatever the writer adds
        // after the block.
        const QString block = log.mid(log.indexOf("Spreadsheet Follows:\n") + 21);
        const QStringList rows = block.left(block.lastIndexOf("\r\n")).split("\r\n");
        return {int(rows.size()), int(rows.front().count(u'\t')) + 1};
    }
    QString snapshot(const GridModel& g, int n, bool ask) {
        QString text;
        QTextStream out(&text);
        AddReportData(eh, out, g, n, ask);
        out.flush();
        return text;
    }
};

TEST_F(Snapshot, BlockIsCutToAboutTwoThousandCells) {
    struct Case {
        int cols, rows, n;
        std::pair<int, int> shape;  // rows, columns written
    };
    // At most n + 3 columns are written: 40 columns with n = 5 give 8. The rows are then limited
    // to 2000 divided by that width, so 9 columns allow 222 rows (1998 cells), while 8 columns
    // allow 250 and all 80 rows fit.
    const Case cases[] = {{9, 300, 6, {222, 9}},
                          {9, 100, 6, {100, 9}},
                          {9, 50, 6, {50, 9}},
                          {40, 80, 5, {80, 8}},
                          {30, 80, 10, {80, 13}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        GridModel g;
        fillGrid(g, c.cols, c.rows);
        const QString log = snapshot(g, c.n, false);
        // The two counts give the full size of the grid even when the block below them is cut.
        EXPECT_TRUE(log.startsWith(QStringLiteral("Data Column Count: %1\nData Row Count: %2\n"
                                                  "Spreadsheet Follows:\n")
                                       .arg(c.cols)
                                       .arg(c.rows)));
        EXPECT_EQ(blockShape(log), c.shape);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(Snapshot, TheUserMayKeepTheResultsOutOfABugReport) {
    GridModel g;
    fillGrid(g, 9, 300);
    ui.answer(Answer::No);
    const QString withheld = snapshot(g, 6, true);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(lastMessage(), "Do you want to include the actual report data in your bug report?");
    EXPECT_EQ(ui.shown().back().buttons, Buttons::YesNo);
    // On No, the block ends after row 72, just past the 71 rows of the definition. The setup still
    // reaches the report while the result rows from 73 on are held back.
    EXPECT_EQ(blockShape(withheld).first, 72);
    EXPECT_TRUE(withheld.endsWith("\r\n\nData suppressed by end user.\n"));
    EXPECT_FALSE(withheld.contains("1.73"));

    ui.answer(Answer::Yes);
    EXPECT_EQ(blockShape(snapshot(g, 6, true)).first, 222);

    // Through the handler: only "Report a Bug" asks.
    installReportDataWriter(eh, g, [] { return 6; });
    ui.clearRecord();
    ui.typeInput(QStringLiteral("totals look wrong"));
    ui.answer(Answer::No);
    eh.ReportBug();
    // The one message is the question about the data. The typed description is not recorded as a
    // message.
    ASSERT_EQ(ui.messages().size(), 1u);
    const QString bugLog = QString::fromUtf8(readBytes(errors.lastLogFile));
    EXPECT_TRUE(bugLog.contains("User's Bug Description: totals look wrong"));
    EXPECT_TRUE(bugLog.contains("Data suppressed by end user."));

    ui.clearRecord();
    Procedure p(eh, "DoSomething", "Orlin1");
    // The step passes the error to the handler, which shows it and writes the log. The data block
    // is added without asking, up to its last cell in column 9 of row 222.
    p.step([] { throw VlError(errnum::kFileIo, "device failed"); });
    ASSERT_EQ(ui.messages().size(), 1u);  // the error message, no question
    const QString errorLog = QString::fromUtf8(readBytes(errors.lastLogFile));
    EXPECT_TRUE(errorLog.contains("9.222\r\n"));
    EXPECT_FALSE(errorLog.contains("Data suppressed"));
}

}  // namespace
}  // namespace vl::reports
