/*
 * Tests the text helpers, the SQL window text and the task timer by comparing results with literal
 * values, mostly from tables whose row name is printed on failure. The helpers are called directly
 * and need no fixture. Two points go beyond plain input and output: prepareSqlWindowText also
 * changes the string passed to it, and TaskTimer keeps a mark between calls, so the order of its
 * steps decides the figures.
 */
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include "app/app_state.h"
#include "app/utility.h"

namespace vl {
namespace {

TEST(TextHelpers, AddStrAndQuotes) {
    EXPECT_EQ(AddStr("", "a", ", "), "a");
    EXPECT_EQ(AddStr("a", "b", ", "), "a, b");
    // The separator depends on the left text only: an empty left side gets none, but an empty
    // right side still leaves "a|".
    EXPECT_EQ(AddStr("a", "", "|"), "a|");
    EXPECT_EQ(enQuote("plain"), "plain");
    EXPECT_EQ(enQuote("'"), "''");
    EXPECT_EQ(enQuote("O'Brien's"), "O''Brien''s");
    // Each quote is counted singly, so the pair at the end adds two: 1 + 1 + 2 = 4.
    EXPECT_EQ(CountQuotes("O'Brien's ''"), 4);
    EXPECT_EQ(CountQuotes(""), 0);
    // Only the carriage returns go. The lone one between b and c leaves no break behind, so the
    // two letters join.
    EXPECT_EQ(RemoveCR("a\r\nb\rc\n"), "a\nbc\n");
}

struct DelimiterCase {
    const char* name;
    QString in, out;
};

TEST(TextHelpers, DateDelimitersOutsideLiteralsOnly) {
    // A # turns into a quote only outside '...'. A doubled quote does not end a literal: in 'x#'''
    // the last quote closes it, so that # stays and the date after it is converted.
    const DelimiterCase cases[] = {
        {"dates and a literal",
         "[P].[D] BETWEEN #1/1/2023# AND #2/1/2023# AND [S].[N] IN ('Store #20', 'a''#')",
         "[P].[D] BETWEEN '1/1/2023' AND '2/1/2023' AND [S].[N] IN ('Store #20', 'a''#')"},
        {"doubled quote before the hash", "[N] = 'O''Brien #5'", "[N] = 'O''Brien #5'"},
        {"doubled quote at the end", "[N] = 'x#''' AND [D] > #1/2/2023#",
         "[N] = 'x#''' AND [D] > '1/2/2023'"},
        {"only quotes", "[N] = '''' OR [D] = #3/1/2023#", "[N] = '''' OR [D] = '3/1/2023'"},
        {"literal after a date", "[D] = #1/1/2023# AND [N] = '#1'",
         "[D] = '1/1/2023' AND [N] = '#1'"},
        {"nothing to do", "[N] = 'Store 5'", "[N] = 'Store 5'"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dateDelimitersToQuotes(c.in), c.out) << c.name;
}

struct ReplaceCase {
    const char* name;
    QString in, rep, out;
};

TEST(TextHelpers, ReplaceCR) {
    // Three things count as a break: CR LF, a blank followed by LF, and a lone CR. Breaks at the
    // start vanish without a replacement, and inserted text is not searched again, so a
    // replacement that holds breaks itself does not loop.
    const ReplaceCase cases[] = {
        {"crlf", "SELECT a\r\nFROM t", " ", "SELECT a FROM t"},
        {"blank lf", "a \nb", "|", "a|b"},
        {"lone cr", "a\rb", "|", "a|b"},
        {"lone lf is no break", "a\nb", "|", "a\nb"},
        {"leading break dropped", "\r\nSELECT\r\nx", " ", "SELECT x"},
        {"two leading breaks dropped", "\r\n\r\nx", " ", "x"},
        {"mixed kinds", "a\r\nb \nc\rd", ",", "a,b,c,d"},
        {"replacement holding a break", "a\r\nb\r\nc", "\r\n\r\n", "a\r\n\r\nb\r\n\r\nc"},
        {"empty", "", " ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceCR(c.in, c.rep), c.out) << c.name;
}

TEST(TextHelpers, RemoveDelimiters) {
    int count = 0;
    EXPECT_EQ(removedelimiters("[a][b]", "[", "]", &count), "ab");
    // The count is the number of delimiters removed plus one: four brackets give 5, and text
    // without delimiters gives 1.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(removedelimiters("plain", "[", "]", &count), "plain");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(removedelimiters("<<x>>y<<", "<<", ">>", &count), "xy");
    EXPECT_EQ(count, 4);
    EXPECT_EQ(removedelimiters("a[b", "", "[", &count), "ab");  // empty delimiter ignored
    EXPECT_EQ(count, 2);
}

// The type selects the form in which the value is looked for, and dateDelimiter matters only to
// the date rows.
struct FoundCase {
    const char* name;
    QString value, list;
    int type;
    QChar dateDelimiter;
    bool found;
};

TEST(TextHelpers, FoundIn) {
    // Type 10 looks for the value in single quotes with its apostrophes doubled, type 8 puts it
    // between the date delimiters, and the numeric types compare it bare. A number must equal a
    // whole item: 3 is not found in "12, 13" although 13 ends with it. Type 12 finds nothing, even
    // for equal text.
    const FoundCase cases[] = {
        {"text item", "East", "'West', 'East'", 10, '#', true},
        {"text part of item", "East", "'NorthEast'", 10, '#', false},
        {"text with apostrophe", "O'Neil", "'O''Neil'", 10, '#', true},
        {"date access", "1/2/1996", "#1/2/1996#, #1/3/1996#", 8, '#', true},
        {"date access quoted", "1/2/1996", "'1/2/1996'", 8, '#', false},
        {"date server", "1996-01-02", "'1996-01-02'", 8, '\'', true},
        {"number first", "12", "12, 13", 4, '#', true},
        {"number last", "13", "12, 13", 7, '#', true},
        {"number only", "5", "5", 2, '#', true},
        {"number prefix of item", "1", "12, 13", 4, '#', false},
        {"number suffix of item", "2", "12, 13", 4, '#', false},
        {"number inside later item", "3", "12, 13", 6, '#', false},
        {"unknown type", "1", "1", 12, '#', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoundIn(c.value, c.list, c.type, c.dateDelimiter), c.found) << c.name;
}

TEST(TextHelpers, CountLines) {
    EXPECT_EQ(CountLines("", '\t', false), 1);
    EXPECT_EQ(CountLines("a\tb\tc", '\t', false), 3);
    // Leading tabs are skipped unless the last argument is true: one tab remains and gives 2
    // lines, while all three give 4. Trailing tabs count in either case.
    EXPECT_EQ(CountLines("\t\ta\tb", '\t', false), 2);
    EXPECT_EQ(CountLines("\t\ta\tb", '\t', true), 4);
    EXPECT_EQ(CountLines("a\t\t", '\t', false), 3);
}

TEST(TextHelpers, RemoveDay) {
    const QStringList days = standardDayNames();
    ASSERT_EQ(days.size(), 28);
    // The day goes together with its comma, but the blank after it stays, so the result starts
    // with a space.
    EXPECT_EQ(RemoveDay("Monday, June 3, 1996", days), " June 3, 1996");
    EXPECT_EQ(RemoveDay("Mon 3 June", days), " 3 June");
    EXPECT_EQ(RemoveDay("Sunday, Sunday,", days), " Sunday,");  // cut out once
    // "Mon," comes before "Sunday" in the table, so it wins even though it is later.
    EXPECT_EQ(RemoveDay("Sunday Mon, x", days), "Sunday  x");
    EXPECT_EQ(RemoveDay("3 June 1996", days), "3 June 1996");
}

TEST(TextHelpers, PrettyCase) {
    const QStringList words = {"ID", "SKU"};
    // Each word gets one capital and the rest in lower case, and the separators stay as they are.
    // A word found in the list, whatever its case, is written as the list has it.
    EXPECT_EQ(PrettyCase("ITEM_SKU", words), "Item_SKU");
    EXPECT_EQ(PrettyCase("customer id", words), "Customer ID");
    EXPECT_EQ(PrettyCase("SALES/REGION-CODE", words), "Sales/Region-Code");
    EXPECT_EQ(PrettyCase("a__b", words), "A__B");
    EXPECT_EQ(PrettyCase("", words), "");
    // Words after the first empty entry are not consulted.
    EXPECT_EQ(PrettyCase("sku id", {"", "SKU", "ID"}), "Sku Id");
}

TEST(TextHelpers, ColumnLetters) {
    // The letters act as digits from 1 to 26 with no zero, so 52 is 1 * 26 + 26, "AZ", and 500 is
    // 19 * 26 + 6, "SF". Zero and negative numbers give an empty text.
    const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},  {52, "AZ"},
                                                 {53, "BA"}, {500, "SF"}, {702, "ZZ"}, {703, "AAA"},
                                                 {0, ""},    {-3, ""}};
    for (auto [n, text] : cases) EXPECT_EQ(ColumnLetters(n), text) << n;
}

TEST(TextHelpers, ColorFromName) {
    EXPECT_EQ(ColorFromName("Blue"), QColor(0, 0, 128));
    EXPECT_EQ(ColorFromName("black"), QColor(0, 0, 0));
    EXPECT_EQ(ColorFromName("GREEN"), QColor(0, 150, 0));
    EXPECT_EQ(ColorFromName("Red"), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromName("Another Blue"), QColor(0, 0, 150));
    EXPECT_EQ(ColorFromName("c0c0c0"), QColor(192, 192, 192));
    // A decimal number holds red in its lowest byte: 224 + 194 * 256 + 163 * 65536 = 10732256.
    // Text that is neither a known name nor a number falls back to black, as in the next check.
    EXPECT_EQ(ColorFromName("10732256"), QColor(224, 194, 163));
    EXPECT_EQ(ColorFromName("mauve"), QColor(0, 0, 0));
}

TEST(SqlWindow, PreparesText) {
    QString sql = "SELECT [a]\rFROM [t]\r\nWHERE x\n= 1";
    // In the returned text a lone CR becomes CR LF and a lone LF is dropped, which joins "x" and
    // "= 1".
    EXPECT_EQ(prepareSqlWindowText(sql), "SELECT a\r\nFROM t\r\nWHERE x= 1");
    EXPECT_EQ(sql, "SELECT a\rFROM t\r\nWHERE x\n= 1");  // brackets removed in store

    QString longSql = QString("x").repeated(40000) + "END";
    const QString shown = prepareSqlWindowText(longSql);
    // Text that is too long loses its beginning: of 40003 characters the first 7236 are cut, so
    // the end of the statement stays visible.
    EXPECT_EQ(shown.size(), 32767);
    EXPECT_TRUE(shown.endsWith("END"));
}

TEST(TaskTiming, AppendsStepsWithElapsedTenths) {
    QTime now(10, 0, 0);
    // The timer reads now through the captured reference, so assigning to now moves its clock.
    TaskTimer timer([&] { return now; });
    timer.Tasktiming("first");   // from mark 0 (midnight)
    now = QTime(10, 0, 0, 400);  // within the same second
    timer.Tasktiming("same second");
    now = QTime(10, 0, 3, 40);  // 2.64 s after the last mark
    timer.Tasktiming("run query");
    now = QTime(10, 0, 3, 70);  // less than a twentieth
    timer.Tasktiming("quick step");
    now = QTime(10, 1, 0);
    // The second argument replaces the last mark as the start: 36060 - 36000 gives 60.0, where the
    // mark at 36003.07 would have given 56.9. The mark still moves on to the present time.
    timer.Tasktiming("whole run", 36000);
    EXPECT_EQ(timer.text(),
              "36000.0 seconds. first\r\n"
              "0.4 seconds. same second\r\n"
              "2.6 seconds. run query\r\n"
              "0.0 seconds. quick step\r\n"
              "60.0 seconds. whole run\r\n");
    EXPECT_EQ(timer.lastMark(), 36060);
}

TEST(TaskTiming, StepOverMidnightIsNotNegative) {
    QTime now(23, 59, 58);
    TaskTimer timer([&] { return now; });
    timer.Tasktiming("before");
    now = QTime(0, 0, 3);
    timer.Tasktiming("after");
    // The clock falls from 86398 to 3 seconds, a difference of -86395; adding a day of 86400 gives
    // the 5.0 expected here.
    EXPECT_TRUE(timer.text().endsWith("5.0 seconds. after\r\n"));
}

}  // namespace
}  // namespace vl
