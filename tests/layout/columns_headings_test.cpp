// Column headings, the heading editor, the report title and the group panel caption.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/layout/columns_fixture.h"

namespace vl::layout {
namespace {

using ::testing::ElementsAre;

// Headings are kept in the grid with a carriage return between lines, so lines({"Sum of",
// "Sales"}) gives "Sum of\rSales". The heading editor works with "\n" and the stored user heading
// with "{CR}", so expected texts for those two are written out in the tests instead.
QString lines(std::initializer_list<const char*> parts) {
    QStringList l;
    for (const char* p : parts) l << QString::fromUtf8(p);
    return l.join(QLatin1Char('\r'));
}

// A break replaces the first blank at or after the 8th character of what is left, and counting
// restarts behind it. In "Average Selling Price Per Unit" the blanks after "Average" and "Selling"
// are each 8th and break; in "Price Per Unit" the blank after "Price" is only 6th, so the break
// waits for the 10th. Underscores follow the same count.
TEST(DisplayBroken, BreaksLongNamesAtBlanksThenUnderscores) {
    struct Case {
        const char* text;
        const char* expected;
        int breaks;
    } cases[] = {
        {"Sales", "Sales", 0},
        {"Total Sales Amount", "Total Sales\rAmount", 1},
        {"Total_Sales_Amount", "Total_Sales\rAmount", 1},
        {"Dollar_Sales", "Dollar_Sales", 0},  // no break at or after the 8th character
        {"Average Selling Price Per Unit", "Average\rSelling\rPrice Per\rUnit", 3},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // The text starts as "x" to show that the function appends to what is there and counts
        // only its own breaks. The prefix does not shift the count either: otherwise the
        // underscore of "Dollar_Sales", the 7th character, would become the 8th and break.
        QString h = QStringLiteral("x");
        EXPECT_EQ(DisplayBroken(h, c.text), c.breaks) << c.text;
        EXPECT_EQ(h, "x" + QString::fromUtf8(c.expected)) << c.text;
    }
}

// Report columns written directly into the setup area.
// The window around the headings, as a test sees it: what the panels and the status bar
// were told, and the windowless heading editor in a window of the given size.
struct RecordedHeadingView : HeadingView {
    void showTitle(const QString& title) override { titles << title; }
    void showGroupPanel(const QString& caption, uint32_t rgb) override {
        // A caption in another colour than 0 fails here, whichever test triggers the call.
        EXPECT_EQ(rgb, 0u);
        captions << caption;
    }
    void status(const std::optional<QString>& p, const std::optional<QString>& v) override {
        // An absent text is recorded as "-", which keeps it apart from an empty text in the
        // expected lists.
        statuses << p.value_or("-") + "|" + v.value_or("-");
    }
    // The caller owns the new form; the test reaches it through the handler it registers with
    // ui.onForm("ColEdit", ...).
    std::unique_ptr<ColEditForm> makeColEditForm(ReportGrid& g, ErrorHandler& h) override {
        return std::make_unique<ColEditForm>(g, h);
    }
    std::pair<double, double> windowSize() const override { return {15000, 10000}; }
    QStringList titles, captions, statuses;
};

// Writes setup rows straight into the grid instead of dropping items through the column builder,
// so each heading depends only on the values named in the test. Grid column 4 is the first report
// column.
class HeadingsTest : public ColumnsTest {
  protected:
    // Hide and sort get neutral values, so "(Hidden)" and "Sorted" lines appear only when a test
    // sets them afterwards.
    void rowHeader(int c, const char* field) {
        rg.SetColTable(c, "STORE");
        rg.SetColField(c, field);
        rg.SetHideFlag(c, kFalse);
        rg.SetSortPriority(c, "None");
    }
    // Prepares a data column whose heading names no group unless base or versus is given: "All
    // Periods" in dimension 0 adds no "for" line.
    void sum(int c, const char* field, const char* base = "All Periods", const char* versus = "") {
        rg.SetColTable(c, "SALES_FACT");
        rg.SetColField(c, field);
        rg.SetAggregationType(c, "Sum");
        rg.SetReverseFlag(c, kFalse);
        rg.SetHideFlag(c, kFalse);
        rg.SetSortPriority(c, "None");
        // Default groups go in for five dimensions first; the next statement then overwrites
        // dimension 0 with the wanted base group, so the order matters.
        for (int d = 0; d < 5; ++d)
            rg.setBaseGroupCell(c, d, cellFor(d, family.dimensions[size_t(d)].defaultGroup));
        rg.setBaseGroupCell(c, 0, cellFor(0, base));
        // The versus cell is left untouched without a versus group, because a group there changes
        // the heading even when no compare type is set.
        if (*versus) rg.setVersusGroupCell(c, 0, cellFor(0, versus));
    }
    // The first a of the n report columns are row headers: report(3, 1) makes column 4 a row
    // header and columns 5 and 6 data columns.
    void report(int n, int a) {
        rg.setColumnCount(n);
        rg.setAttributeCount(a);
    }
    QString heading(int c) const { return rg.cellText(c, row::kHeading); }
};

// The heading is stacked in a fixed order: display type, compare type, aggregation, field with its
// time type, "for" group, "vs." group, hidden mark, sort mark. Reversing swaps the two groups, so
// 1997 against 1996 reads "for 1996", "vs. 1997". Without a compare type the versus group alone is
// named.
TEST_F(HeadingsTest, SystemHeadings) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString expected;
    };
    // Each setup is a lambda because it must run after the column has been cleared, not while the
    // table is being built.
    const Case cases[] = {
        {"plain sum", [this] { sum(4, "Sales"); }, lines({"Sum of", "Sales"})},
        {"ranked",
         [this] {
             sum(4, "Sales");
             rg.SetDisplayType(4, "Rank");
         },
         lines({"Rank of", "Sum of", "Sales"})},
        {"index of two years",
         [this] {
             sum(4, "Sales", "1997", "1996");
             rg.SetCompareType(4, "Index");
         },
         lines({"Index of", "Sum of", "Sales", "for 1997", "vs. 1996"})},
        {"index reversed",
         [this] {
             sum(4, "Sales", "1997", "1996");
             rg.SetCompareType(4, "Index");
             rg.SetReverseFlag(4, kTrue);
         },
         lines({"Index of", "Sum of", "Sales", "for 1996", "vs. 1997"})},
        {"versus group without a comparison", [this] { sum(4, "Sales", "All Periods", "2023"); },
         lines({"Sum of", "Sales", "for 2023"})},
        {"long compare type and field",
         [this] {
             sum(4, "Total Sales Amount", "1997", "1996");
             rg.SetCompareType(4, "Percent Difference");
         },
         lines({"Percent", "Difference of", "Sum of", "Total Sales", "Amount", "for 1997",
                "vs. 1996"})},
        {"time type, hidden, sorted down",
         [this] {
             sum(4, "Sales");
             rg.SetTimeType(4, "YTD");
             rg.SetHideFlag(4, kTrue);
             rg.SetSortPriority(4, "Descending");
         },
         lines({"Sum of", "Sales YTD", "(Hidden)", "Sorted Down"})},
        {"column calculation",
         [this] {
             rg.SetAggregationType(4, "Column Calculation");
             rg.SetColField(4, "A+C");
         },
         lines({"Column", "Calculation of", "A+C"})},
        {"user heading",
         [this] {
             sum(4, "Sales");
             rg.SetColumnHead(4, "Our\nSales");
         },
         lines({"Our", "Sales"})},
    };
    for (const Case& c : cases) {
        // Some cases fill only a few rows; the column calculation sets two. Without clearing, it
        // would inherit the time type, hide flag and sort order of the case before it.
        m().clearBlock(grid::Block::columns(4, 4));
        report(1, 0);
        c.setUp();
        BuildColLabels(rg, handler, true);
        EXPECT_EQ(heading(4), c.expected) << c.what;
    }
}

TEST_F(HeadingsTest, RowHeadersAndOtherColumnsComparisons) {
    report(3, 1);
    rowHeader(4, "SALES_REGION");
    rg.SetHideFlag(4, kTrue);
    rg.SetSortPriority(4, "Ascending");
    // The break filler is what turns this row header's heading into a "Break By" one.
    rg.SetBreakFiller(4, "Total *");
    sum(5, "Sales", "1997", "1996");
    sum(6, "Units", "1997");
    BuildColLabels(rg, handler, true);
    EXPECT_EQ(heading(4), lines({"Break By", "SALES_REGION", " (Hidden)", " Sorted Up"}));
    // Column 5 has a versus group but no compare type, so 1996 is named and the base group 1997 is
    // not.
    EXPECT_EQ(heading(5), lines({"Sum of", "Sales", "for 1996"}));
    // Another column compares on the period: this one says which period it shows.
    EXPECT_EQ(heading(6), lines({"Sum of", "Units", "for 1997"}));
}

TEST_F(HeadingsTest, HeadingRowTakesTheHeightOfTheTallestHeading) {
    report(3, 0);
    // The headings have 2, 5 and 3 lines. The tallest sets the row: 190 * 5 + 50 = 1000, and the
    // print line count is 5 as well.
    rg.SetColumnHead(4, "a{CR}b");
    rg.SetColumnHead(5, "a{CR}b{CR}c{CR}d{CR}e");
    rg.SetColumnHead(6, "a{CR}b{CR}c");
    BuildColLabels(rg, handler, false);
    EXPECT_EQ(m().rowHeight(row::kHeading), 1000);
    EXPECT_EQ(rg.CountRowZeroPrintLines(), 5);
    // Columns grow to show their headings, never shrink.
    rg.SetColumnHead(4, "A heading much wider than the column");
    // 5000 is set by hand as a width beyond what the short heading in column 5 needs, so any
    // shrinking would show.
    m().setColWidth(5, 5000);
    BuildColLabels(rg, handler, false);
    EXPECT_GE(m().colWidth(4), m().textWidth("A heading much wider than the column"));
    EXPECT_EQ(m().colWidth(5), 5000);
}

TEST_F(HeadingsTest, AlignmentOfHeadingAndResultCells) {
    report(1, 0);
    sum(4, "Sales");
    m().setText(4, 73, "12");
    m().setText(4, 74, "13");
    // The whole column starts left aligned, so right alignment in rows 73 and 74 can only come
    // from the call, and row 72, the heading, shows that it was spared.
    m().setAlignment(grid::Block::columns(4, 4), grid::HAlign::Left);
    AlignDataRight(rg, handler, 4);
    EXPECT_EQ(m().alignment(4, 73), grid::HAlign::Right);
    EXPECT_EQ(m().alignment(4, 74), grid::HAlign::Right);
    EXPECT_EQ(m().alignment(4, 72), grid::HAlign::Left);
    m().setAlignment(grid::Block::cell(4, 72), grid::HAlign::Right);
    AlignHeaderLeft(rg, handler, 4);
    EXPECT_EQ(m().alignment(4, 72), grid::HAlign::Left);
}

TEST_F(HeadingsTest, HeadingEditorStoresTypedLinesAsUserHeading) {
    report(2, 0);
    sum(4, "Sales");
    sum(5, "Units");
    BuildColLabels(rg, handler, true);
    ReportTexts texts;
    RecordedHeadingView view;
    HeadingCommands cmds(rg, family, handler, ui, texts, view);

    // Column 2 lies before the first report column and nothing is selected, so the command answers
    // with a message.
    m().setActiveCell(2, 72);
    cmds.mnuColEdit_Click();
    EXPECT_THAT(ui.messages(), ElementsAre("Please select a spreadsheet column header first"));

    QString shownText;
    // The handler plays the user: it notes the offered text, types a new one and returns 1 for OK;
    // the Cancel handler below returns 0.
    ui.onForm("ColEdit", [&](NamedForm& f) {
        auto& logic = static_cast<ColEditForm&>(f).logic();
        shownText = logic.text;
        logic.text = "Units\nsold\nin 2023";
        logic.pressOK();
        return 1;
    });
    m().setSelection(grid::Block::columns(5, 5));
    cmds.mnuColEdit_Click();
    // The editor offers the composed system heading when no user heading exists yet, with "\n" in
    // place of the grid's "\r".
    EXPECT_EQ(shownText, "Sum of\nUnits");
    EXPECT_EQ(app.currentOperation, "Edit Column Heading");
    EXPECT_EQ(rg.cellText(5, row::kColumnHead), "Units{CR}sold{CR}in 2023");
    EXPECT_EQ(heading(5), lines({"Units", "sold", "in 2023"}));
    EXPECT_EQ(m().rowHeight(row::kHeading), 190 * 3 + 50);

    // Cancel leaves the heading as it was.
    ui.onForm("ColEdit", [&](NamedForm& f) {
        auto& logic = static_cast<ColEditForm&>(f).logic();
        logic.text = "Something else";
        logic.pressCancel();
        return 0;
    });
    // The selection of column 5 still stands, so the command opens the editor for the same column.
    cmds.mnuColEdit_Click();
    EXPECT_EQ(rg.cellText(5, row::kColumnHead), "Units{CR}sold{CR}in 2023");
}

TEST_F(HeadingsTest, ReportTitleAndItsPanel) {
    ReportTexts texts;
    texts.title = "Old";
    RecordedHeadingView view;
    const QStringList& shown = view.titles;
    const QStringList& statuses = view.statuses;
    HeadingCommands cmds(rg, family, handler, ui, texts, view);

    // Queued answers are taken in order, one for each title prompt: first Cancel, then an empty
    // text. Both must keep the old title and leave the report unchanged.
    ui.typeInput(std::nullopt);  // cancel
    ui.typeInput(QString());     // empty
    cmds.mnuTitle_Click();
    cmds.mnuTitle_Click();
    EXPECT_EQ(texts.title, "Old");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(app.reportChanged);

    // Results are marked present before the title changes, the state in which the user is asked to
    // run the report again.
    app.resultsPresent = true;
    ui.typeInput(QString("Sales by Region"));
    cmds.TitlePanelDblClick();
    EXPECT_EQ(texts.title, "Sales by Region");
    EXPECT_EQ(rg.headerValue(row::kReportTitle), "Sales by Region");
    EXPECT_THAT(shown, ElementsAre("Sales by Region"));
    EXPECT_TRUE(app.reportChanged);
    EXPECT_THAT(statuses, ElementsAre("Report Changed |Please re-run Report"));
    // The three prompts are the cancelled, the empty and the accepted one; index 2 is the last.
    ASSERT_EQ(ui.shown().size(), 3u);
    EXPECT_EQ(ui.shown()[2].text, "Enter Report Title:");
    // The newest action comes first: the double click is recorded, then the title command it
    // passes on to.
    EXPECT_EQ(state.lastActions[0], "Report Title");
    EXPECT_EQ(state.lastActions[1], "Title Panel Double Click");
}

TEST_F(HeadingsTest, GroupPanelNamesTheNonDefaultBaseGroups) {
    EXPECT_EQ(groupPanelCaption(rg, family), "No Constraints");
    rg.setReportBaseGroup(0, {"2023", QString()});
    EXPECT_EQ(groupPanelCaption(rg, family), "for 2023");
    // The second text of the pair is appended with " in ", and dimensions are joined by commas in
    // dimension order.
    rg.setReportBaseGroup(2, {"All Stores", "WESTSTORES"});
    EXPECT_EQ(groupPanelCaption(rg, family), "for 2023, All Stores in WESTSTORES");

    ReportTexts texts;
    RecordedHeadingView view;
    HeadingCommands cmds(rg, family, handler, ui, texts, view);
    cmds.FillInGroupPanel();
    // The panel is first emptied and then filled, hence two captions for one call.
    EXPECT_THAT(view.captions, ElementsAre("", "for 2023, All Stores in WESTSTORES"));
}

}  // namespace
}  // namespace vl::layout
