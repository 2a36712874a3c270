// Page layout and pagination against a recording surface with fixed font metrics; the
// expected positions come from the page geometry (points) and those metrics.
#include "tests/print/print_fixture.h"

namespace vl::print {
namespace {

// Letter page, 36-point margin, default sizes.
constexpr double kM = 36, kOff = 14, kPw = 612, kPh = 792;
// Text and the rule's left end are shifted left by kOff, but kRight is not. The rule therefore
// runs from 22 to 576, while right-aligned footer text ends at kRight - kOff, which is 562.
constexpr double kLeft = kM - kOff;               // 22
constexpr double kRight = kPw - kM;               // 576
// The row limit in rowsPerPage is derived from this position, so a change to the footer geometry
// also moves the expected page breaks.
constexpr double kFooterY = kPh - kM - 8 - kOff;  // 734
constexpr double kTitleY = kM + 8 + 8 - kOff;     // 38

// Matches page, text and exact size, because the same string can be drawn twice on a page: "Sales"
// is both the footer text at 8 and the title at 14. The result points into rec.texts, so it holds
// only while that container is unchanged, and it is null when nothing matches.
const DrawnText* sized(const Recording& rec, int page, const QString& text, double size) {
    for (const auto& t : rec.texts)
        if (t.page == page && t.text == text && t.size == size) return &t;
    return nullptr;
}

// Rows that fit on a page whose rule is at ruleY (heading size 10, body size 10).
int rowsPerPage(double ruleY, double headingSize = 10, double bodySize = 10) {
    // The first row sits three quarters of the heading size below the rule, and later rows step by
    // 1.25 times the heading size, not the body size. With the rule at 106 the first row is at
    // 113.5.
    double y = ruleY + 0.75 * headingSize;
    int n = 0;
    for (;;) {
        ++n;
        y += 1.25 * headingSize;
        // The row is counted before this test, so a page takes at least one row. The limit is 734
        // - 20 = 714: with the rule at 106, y is 713.5 after 48 rows, which still admits one more,
        // and 726 after 49, so the result is 49.
        if (y > kFooterY - 2 * bodySize) return n;
    }
}

// Checks absolute positions, each expected value built from the one above it on the page: title,
// constraints line, heading block, rule, rows. An error in an early step therefore shows up in the
// later ones too.
TEST_F(PrintTest, FirstPageLaysOutFooterTitleHeadingsRuleAndRows) {
    makeReport({"Region", "Units\r\nSold\rIn Total", "Amount"}, 1);
    setRow(0, {"East", "twelve", "fifteen hundred"});
    setRow(1, {"West", "seven", "twenty"});
    setRow(2, {"North-East", "many", "five"});
    const PrintOutcome out = print(job());
    ASSERT_EQ(out.pages, 1);
    EXPECT_FALSE(out.interrupted);
    EXPECT_EQ(rec.endCount, 1);
    EXPECT_EQ(rec.pages, 1);

    // Footer in the footer size.
    const QString printed = QStringLiteral("Printed: Monday, June 03, 1996");
    const DrawnText* f = sized(rec, 1, printed, 8);
    // The fatal form is needed for each lookup: a null result must end the test before the pointer
    // is dereferenced.
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->x, kLeft);
    EXPECT_DOUBLE_EQ(f->y, kFooterY);
    const DrawnText* ft = sized(rec, 1, "Sales", 8);
    ASSERT_TRUE(ft);
    EXPECT_DOUBLE_EQ(ft->x, kPw / 2 - kOff - fixedWidth("Sales", 8) / 2);
    EXPECT_DOUBLE_EQ(ft->y, kFooterY);
    const DrawnText* pg = sized(rec, 1, "Page 1", 8);
    ASSERT_TRUE(pg);
    EXPECT_DOUBLE_EQ(pg->x, kRight - kOff - fixedWidth("Page 1", 8));
    EXPECT_EQ(pg->font, "Arial");

    // Title and constraints line.
    const DrawnText* t = sized(rec, 1, "Sales", 14);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->x, kPw / 2 - kOff - fixedWidth("Sales", 14) / 2);
    EXPECT_DOUBLE_EQ(t->y, kTitleY);
    const double constraintsY = kTitleY + 1.5 * 14;
    const DrawnText* c = sized(rec, 1, "No Constraints", 14);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->y, constraintsY);
    EXPECT_DOUBLE_EQ(c->x, kPw / 2 - kOff - fixedWidth("No Constraints", 14) / 2);

    // Column widths: the widest of heading and results.
    std::vector<double> w;
    // Column 4 is the row header, and 5 and 6 are data. Row 72 holds the headings, and results
    // start at row 73.
    for (int col = 4; col <= 6; ++col) {
        double width = fixedWidth(rg.cellText(col, 72), 10);
        for (int r = 73; r <= 75; ++r) width = std::max(width, fixedWidth(rg.cellText(col, r), 10));
        w.push_back(width);
    }
    // Neighbouring columns are 12 points apart. The ten characters of "North-East" at size 10 take
    // 50 points and set the first width, so x5 is 22 + 50 + 12 = 84.
    const double x4 = kLeft, x5 = x4 + w[0] + 12, x6 = x5 + w[1] + 12;

    // Headings bottom-aligned in a block of three lines.
    const double top = constraintsY + 36;
    const struct {
        const char* text;
        double x;
        int line;
    } heads[] = {{"Region", x4, 3},
                 {"Units", x5, 1},
                 {"Sold", x5, 2},
                 {"In Total", x5, 3},
                 {"Amount", x6, 3}};
    for (const auto& h : heads) {
        const DrawnText* d = sized(rec, 1, h.text, 10);
        ASSERT_TRUE(d) << h.text;
        EXPECT_DOUBLE_EQ(d->x, h.x) << h.text;
        EXPECT_DOUBLE_EQ(d->y, top + h.line * 10 - kOff) << h.text;
    }

    // The rule and the rows under it.
    ASSERT_EQ(rec.rules.size(), 1u);
    // Three heading lines give 95 + 30 - 14 + 15 = 126, so the rows below are expected at 133.5,
    // 146 and 158.5.
    const double ruleY = top + 3 * 10 - kOff + 15;
    EXPECT_DOUBLE_EQ(rec.rules[0].x1, kLeft);
    EXPECT_DOUBLE_EQ(rec.rules[0].x2, kRight);
    EXPECT_DOUBLE_EQ(rec.rules[0].y, ruleY);
    EXPECT_DOUBLE_EQ(rec.rules[0].width, 16);
    for (int r = 0; r < 3; ++r) {
        const double y = ruleY + 7.5 + r * 12.5;
        const DrawnText* rh = rec.find(1, rg.cellText(4, 73 + r));
        ASSERT_TRUE(rh);
        EXPECT_DOUBLE_EQ(rh->x, x4);
        EXPECT_DOUBLE_EQ(rh->y, y);
        for (int col = 5; col <= 6; ++col) {
            const QString text = rg.cellText(col, 73 + r);
            const DrawnText* d = rec.find(1, text);
            ASSERT_TRUE(d) << text;
            // Results in data columns are right-aligned, so the text's start plus its width must
            // meet the column's right edge. Headings and row headers start at the left edge
            // instead.
            const double right = (col == 5 ? x5 + w[1] : x6 + w[2]);
            EXPECT_DOUBLE_EQ(d->x + fixedWidth(text, 10), right) << text;
            EXPECT_DOUBLE_EQ(d->y, y) << text;
            EXPECT_DOUBLE_EQ(d->size, 10);
        }
    }
}

TEST_F(PrintTest, DataColumnsThatDoNotFitGoOnPagesBesideTheSameRows) {
    // One narrow row header and five data columns of 200 points: two fit across a page.
    QStringList heads{"Name"};
    // Padding to 40 characters makes the heading, at 200 points, the widest text of its column.
    // After the 20-point row header, two such columns end at 466, and a third would end at 678,
    // past 576.
    for (int i = 1; i <= 5; ++i) heads << QStringLiteral("Data%1").arg(i).leftJustified(40, '.');
    makeReport(heads, 1);
    const int rows = 60;
    for (int r = 0; r < rows; ++r) {
        QStringList texts{QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'))};
        for (int i = 1; i <= 5; ++i) texts << QStringLiteral("c%1r%2").arg(i).arg(r);
        setRow(r, texts);
    }
    const PrintOutcome out = print(job());
    EXPECT_EQ(out.columnHeadingSize, 10);  // no shrinking needed

    // Expected pages from the geometry: the first page's rule lies below the title block.
    const double rule1 = kTitleY + 21 + 36 + 10 - kOff + 15;
    const double ruleN = (kM + 10 - kOff) + 10 - kOff + 15;
    // The rules lie at 106 and 43, which gives 49 rows on the first page and 54 on a later one.
    // The 60 rows therefore form two bands, 0 to 48 and 49 to 59.
    const int first = rowsPerPage(rule1), later = rowsPerPage(ruleN);
    ASSERT_LT(first, rows);
    struct Band {
        int from, to;  // rows
    };
    std::vector<Band> bands{{0, first - 1}};
    for (int r = first; r < rows; r += later) bands.push_back({r, std::min(rows, r + later) - 1});
    const std::vector<std::vector<int>> colsPerPage{{1, 2}, {3, 4}, {5}};
    // Two bands times three column groups make six pages. The loops below also fix the order: all
    // column groups of one band come before the next band starts.
    ASSERT_EQ(out.pages, static_cast<int>(bands.size() * 3));
    int page = 0;
    for (const Band& b : bands) {
        for (const auto& cols : colsPerPage) {
            ++page;
            for (int r = 0; r < rows; ++r) {
                const bool inBand = r >= b.from && r <= b.to;
                const QString rh = QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'));
                EXPECT_EQ(rec.find(page, rh) != nullptr, inBand) << "page " << page << " " << rh;
                for (int i = 1; i <= 5; ++i) {
                    // Absence is checked as strictly as presence, so a cell repeated on a wrong
                    // page fails as well as a missing one.
                    const bool expected = inBand && std::count(cols.begin(), cols.end(), i);
                    EXPECT_EQ(rec.find(page, QStringLiteral("c%1r%2").arg(i).arg(r)) != nullptr,
                              expected)
                        << "page " << page << " col " << i << " row " << r;
                }
            }
            // Every page repeats the footer and the headings of its columns.
            EXPECT_TRUE(sized(rec, page, QStringLiteral("Page %1").arg(page), 8));
            EXPECT_TRUE(rec.find(page, "Name"));
            const DrawnText* h = rec.find(page, heads[cols[0]]);
            ASSERT_TRUE(h) << page;
            // The heading line is at 91 on page 1 and at 28 on later pages, which have no title
            // block above it.
            EXPECT_DOUBLE_EQ(h->y, (page == 1 ? kTitleY + 21 + 36 : kM + 10 - kOff) + 10 - kOff);
        }
    }
    // The title block is on the first page only.
    EXPECT_TRUE(sized(rec, 1, "Sales", 14));
    for (int p = 2; p <= out.pages; ++p) {
        EXPECT_FALSE(sized(rec, p, "Sales", 14));
        EXPECT_FALSE(rec.find(p, "No Constraints"));
    }
}

TEST_F(PrintTest, FontsShrinkUntilRowHeadersAndTheWidestDataColumnFit) {
    makeReport({"A", "B", "C", "D"}, 2);
    setRow(0, {QString(40, 'a'), QString(30, 'b'), QString(50, 'c'), QString(10, 'd')});
    setRow(1, {"x", "y", "z", "w"});
    // Widths scale with the size: 0.5 s (40 + 30 + 50) + 2 gaps must fit 540 points.
    double s = 10;
    while (kCharWidth * s * 120 + 24 > kPw - 2 * kM) s -= 1;
    // At size 10 the text and gaps need 624 points and at 9 they need 564, so the loop stops at 8
    // with 504. The assertion makes sure the data really forces a shrink.
    ASSERT_LT(s, 10);
    const PrintOutcome out = print(job());
    EXPECT_EQ(out.columnHeadingSize, s);
    EXPECT_EQ(out.bodySize, s);
    EXPECT_EQ(sized(rec, 1, "A", s) != nullptr, true);
    const DrawnText* r0 = rec.find(1, QString(40, 'a'));
    const DrawnText* r1 = rec.find(1, "x");
    ASSERT_TRUE(r0 && r1);
    EXPECT_EQ(r0->size, s);
    EXPECT_DOUBLE_EQ(r1->y - r0->y, 1.25 * s);  // rows step by the heading size
    // The last data column follows on this page when it fits beside the third.
    EXPECT_EQ(rec.pageOf(QString(50, 'c')), 1);
    // Column C ends at 22 + 480 + 24 = 526, and D would end at 526 + 12 + 40 = 578. That is past
    // 576, so D goes to page 2 although the shrunken fonts fit C.
    const double dRight = kLeft + kCharWidth * s * 120 + 24 + 12 + kCharWidth * s * 10;
    EXPECT_EQ(rec.pageOf(QString(10, 'd')), dRight <= kRight ? 1 : 2);
    EXPECT_EQ(out.pages, dRight <= kRight ? 1 : 2);
}

TEST_F(PrintTest, ShrinkingStopsAtTheSmallestSizeAndEveryColumnStillPrints) {
    makeReport({"RH", "D1", "D2", "D3"}, 1);
    setRow(0, {"r", QString(300, '1'), QString(300, '2'), QString(300, '3')});
    const PrintOutcome out = print(job());
    // At size 4 a column of 300 characters is still 600 points wide, more than the 540 available,
    // so the minimum size is what ends the shrinking.
    EXPECT_EQ(out.bodySize, 4);
    EXPECT_EQ(out.columnHeadingSize, 4);
    ASSERT_EQ(out.pages, 3);  // one over-wide column per page
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(rec.pageOf(QString(300, QChar('0' + i))), i);
}

TEST_F(PrintTest, HiddenColumnsNeitherPrintNorTakeSpace) {
    makeReport({"Region", "Hidden", "Amount", "Secret"}, 2);
    rg.SetHideFlag(5, layout::kTrue);      // a row header
    // With two row headers in columns 4 and 5, the data starts at column 6, so this is column 7.
    rg.SetHideFlag(6 + 1, layout::kTrue);  // the last data column, very wide
    setRow(0, {"East", "h1", "a1", QString(2000, 's')});
    const PrintOutcome out = print(job());
    EXPECT_EQ(out.pages, 1);
    EXPECT_EQ(out.bodySize, 10);  // the hidden wide column does not shrink the fonts
    EXPECT_FALSE(rec.find(1, "Hidden"));
    EXPECT_FALSE(rec.find(1, "h1"));
    EXPECT_FALSE(rec.find(1, "Secret"));
    EXPECT_FALSE(rec.find(1, QString(2000, 's')));
    const double wRegion = fixedWidth("Region", 10), wAmount = fixedWidth("Amount", 10);
    const DrawnText* a = rec.find(1, "a1");
    ASSERT_TRUE(a);
    // There is a single gap between Region and Amount, so the hidden column 5 adds neither its
    // width nor a gap of its own. The right edge is 22 + 30 + 12 + 30 = 94.
    EXPECT_DOUBLE_EQ(a->x + fixedWidth("a1", 10), kLeft + wRegion + 12 + wAmount);
    const DrawnText* h = rec.find(1, "Amount");
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->x, kLeft + wRegion + 12);
}

TEST_F(PrintTest, EuroPaperMarginAndGapComeFromTheJob) {
    defaults.useEuroPaper();
    makeReport({"Region", "Amount"}, 1);
    setRow(0, {"East", "a1"});
    PrintJob j = job();
    j.specs.marginPoints = 54;
    j.specs.columnGap = 20;
    j.specs.footerSize = 6;
    print(j);
    // The job's margin and footer size replace the defaults in the same formula, giving 761.
    const double footerY = 835 - 54 - 6 - 14;
    const DrawnText* pg = sized(rec, 1, "Page 1", 6);
    ASSERT_TRUE(pg);
    EXPECT_DOUBLE_EQ(pg->y, footerY);
    EXPECT_DOUBLE_EQ(pg->x, 583 - 54 - 14 - fixedWidth("Page 1", 6));
    ASSERT_EQ(rec.rules.size(), 1u);
    EXPECT_DOUBLE_EQ(rec.rules[0].x1, 54 - 14);
    EXPECT_DOUBLE_EQ(rec.rules[0].x2, 583 - 54);
    const DrawnText* a = rec.find(1, "a1");
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->x + fixedWidth("a1", 10),
                     40 + fixedWidth("Region", 10) + 20 + fixedWidth("Amount", 10));
}

TEST_F(PrintTest, ConstraintsLineListsWhatDiffersFromTheDefaultGroups) {
    const struct {
        std::vector<DimensionConstraint> dims;
        const char* line;
    } cases[] = {
        {{}, "No Constraints"},
        {{{"All Regions", "", "All Regions"}, {"All Years", "", "All Years"}}, "No Constraints"},
        {{{"All Regions", "Top Stores", "All Regions"}}, "for All Regions in Top Stores"},
        {{{"East", "", "All Regions"}, {"All Years", "", "All Years"}, {"1996", "S1", "All Years"}},
         "for East, 1996 in S1"},
    };
    // A group equal to its default is left out unless its second field is filled: "All Regions"
    // with "Top Stores" is listed, while "All Years" alone is not.
    for (const auto& c : cases) EXPECT_EQ(constraintsLine(c.dims), c.line);
}

TEST_F(PrintTest, ALongConstraintsLineShrinksUntilItFitsThePage) {
    makeReport({"Region"}, 1);
    PrintJob j = job();
    j.constraintsLine = "for " + QString(90, 'g');  // 94 characters
    double s = 14;
    while (fixedWidth(j.constraintsLine, s) > kPw - 2 * kM) s -= 1;
    // The 94 characters take 658 points at size 14 and 564 at 12. At 11 they take 517 and fit in
    // 540.
    ASSERT_LT(s, 14);
    const PrintOutcome out = print(j);
    EXPECT_EQ(out.constraintsSize, s);
    const DrawnText* c = rec.find(1, j.constraintsLine);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size, s);
    // The offset of 21 is 1.5 times the title's 14, not the shrunken size, so the line does not
    // move up.
    EXPECT_DOUBLE_EQ(c->y, kTitleY + 21);     // the line keeps its place
    EXPECT_TRUE(sized(rec, 1, "Sales", 14));  // the title keeps its size
}

TEST_F(PrintTest, AnInterruptEndsTheDocumentWithThePagesGenerated) {
    makeReport({"Name", QString(300, 'H'), QString(300, 'J')}, 1);  // one data column per page
    setRow(0, {"r", "1", "2"});
    int asked = 0;
    // The callback counts its calls and answers true on the second. One page is out by then, and
    // the true answer keeps the page for the second data column from being produced.
    const PrintOutcome out = print(job(), [&] { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(out.interrupted);
    EXPECT_EQ(out.pages, 1);
    EXPECT_EQ(rec.pages, 1);
    // An interrupted document is still ended, and exactly once, just like a completed one.
    EXPECT_EQ(rec.endCount, 1);
    EXPECT_FALSE(rec.find(1, QString(300, 'J')));
}

// No setRow call is made here, so pagination must yield a page even when there are no rows to
// place.
TEST_F(PrintTest, AReportWithoutResultRowsPrintsItsHeadingsOnOnePage) {
    makeReport({"Region", "Amount"}, 1);
    const PrintOutcome out = print(job());
    EXPECT_EQ(out.pages, 1);
    EXPECT_TRUE(rec.find(1, "Region"));
    EXPECT_TRUE(rec.find(1, "Amount"));
    EXPECT_EQ(rec.rules.size(), 1u);
}

}  // namespace
}  // namespace vl::print
