// Display formats: the format table, date texts, the percent and "R" forms, the Format
// Finder's logic and the "Format Column Data" command on a real report grid.
#include <QRegularExpression>

#include "layout/fmt_finder.h"
#include "tests/layout/formula_fixture.h"

namespace vl::layout {
namespace {

using grid::Block;
using grid::CellFormat;

// The format belongs to the number cells only: percent and "R" patterns give the same cell format
// as their plain forms, because the sign or letter is added later by applyDisplayForm. "General"
// and an empty pattern fall back to two decimals.
TEST_F(FormulaTest, SetFormatAppliesEachNumericRowOfTheTable) {
    report(2, 1, 2);
    dataColumn(5, "Sum");
    struct Row {
        const char* spec;
        int decimals;
        bool thousands, currency;
        const char* shown;  // 1234.5678 in the column
    };
    const Row rows[] = {
        {"0", 0, false, false, "1235"},
        {"0%", 0, false, false, "1235"},
        {"R0", 0, false, false, "1235"},
        {"0.0", 1, false, false, "1234.6"},
        {"0.0%", 1, false, false, "1234.6"},
        {"0.00", 2, false, false, "1234.57"},
        {"0.00%", 2, false, false, "1234.57"},
        {"R0.00", 2, false, false, "1234.57"},
        {"0.000", 3, false, false, "1234.568"},
        {"0.000%", 3, false, false, "1234.568"},
        {"#,##0", 0, true, false, "1,235"},
        {"R#,##0", 0, true, false, "1,235"},
        {"#,##0.0", 1, true, false, "1,234.6"},
        {"#,##0.00", 2, true, false, "1,234.57"},
        {"R#,##0.00", 2, true, false, "1,234.57"},
        {"#,##0.000", 3, true, false, "1,234.568"},
        {"$#,##0", 0, true, true, "$1,235"},
        {"$#,##0.00", 2, true, true, "$1,234.57"},
        {"General", 2, false, false, "1234.57"},
        {"", 2, false, false, "1234.57"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.spec);
        // Both rows are written again for each pattern, so every round starts from the unrounded
        // 1234.5678. Row 74 shows that the format reaches past the first result row.
        m().setNumber(5, 73, 1234.5678);
        m().setNumber(5, 74, -2);
        // SetFormat is given only the column, so the pattern has to be in the setup area before
        // the call.
        rg.SetFormatSpec(5, r.spec);
        formats.SetFormat(5, true);
        EXPECT_EQ(m().cellFormat(5, 73), CellFormat::number(r.decimals, r.thousands, r.currency));
        EXPECT_EQ(m().cellFormat(5, 74), CellFormat::number(r.decimals, r.thousands, r.currency));
        EXPECT_EQ(m().text(5, 73), r.shown);
        // Repainting must be switched on again once the column is done.
        EXPECT_FALSE(m().repaintSuspended());
    }
}

// A date may arrive as a day serial, as the m/d/yyyy text of a run or as the text of an earlier
// date format; all three have to end in the new pattern.
TEST_F(FormulaTest, SetFormatWritesDatesInEachDatePattern) {
    report(2, 1, 3);
    dataColumn(5, "Max");
    const std::pair<const char*, const char*> rows[] = {
        {"m/d/yy", "12/7/58"},
        {"m/d/yyyy", "12/7/1958"},
        {"yymmdd", "581207"},
        {"yyyymmdd", "19581207"},
        {"mmmm d, yyyy", "December 7, 1958"},
        {"dddd, mmmm d, yyyy", "Sunday, December 7, 1958"},
        {"mmm d, yyyy", "Dec 7, 1958"},
        {"d-mmmm-yy", "7-December-58"},
        {"d mmmm", "7 December"},
        {"mmmm yy", "December 58"},
    };
    for (const auto& [spec, text] : rows) {
        SCOPED_TRACE(spec);
        // Patterns such as yymmdd leave text cells behind, so the cells get the result format back
        // before the next pattern is tried.
        m().setCellFormat(Block::range(5, 73, 5, 75), resultCellFormat());
        m().setNumber(5, 73, 21526);        // the day serial of 7 December 1958
        m().setText(5, 74, "12/7/1958");    // a date result as the run writes it
        m().setText(5, 75, "Dec 7, 2021");  // a text written by an earlier date format
        rg.SetFormatSpec(5, spec);
        formats.SetFormat(5, false);
        EXPECT_EQ(m().text(5, 73), text);
        EXPECT_EQ(m().text(5, 74), text);
        // Row 75 holds 7 December 2021, a Tuesday. The full year has to be replaced before the
        // short one: starting with "58" would turn "1958" into "1921".
        EXPECT_EQ(
            m().text(5, 75),
            QString(text).replace("1958", "2021").replace("58", "21").replace("Sunday", "Tuesday"));
        // A date of digits only, such as 19581207, must sit in a text cell, or it would read as a
        // plain number. The other patterns leave the serial's cell a number cell.
        EXPECT_EQ(m().cellFormat(5, 73).type, QString(text).contains(QRegularExpression("^[0-9]+$"))
                                                  ? grid::CellType::Text
                                                  : grid::CellType::Number);
    }
}

TEST(FormatHelpers, TextsAndDates) {
    EXPECT_EQ(RemoveCurrency("$1,234.00"), "1,234.00");
    // Only the first dollar sign goes, and a minus before it stays.
    EXPECT_EQ(RemoveCurrency("-$5 and $6"), "-5 and $6");
    EXPECT_EQ(RemoveCurrency("12"), "12");
    EXPECT_EQ(RemovePercent("12.50%"), "12.50");
    EXPECT_EQ(RemovePercent("12.50"), "12.50");
    EXPECT_TRUE(isPercentFormat("0.000%"));
    // Only the patterns of the format table count, not everything that ends in a percent sign;
    // likewise "R0.0" below is no "R" format.
    EXPECT_FALSE(isPercentFormat("0.0000%"));
    EXPECT_TRUE(isRFormat("R#,##0.00"));
    EXPECT_FALSE(isRFormat("R0.0"));
    EXPECT_EQ(daySerial(QDate(1958, 12, 7)), 21526);
    // The fraction is the time of day and is dropped: 21526.75 is still 7 December.
    EXPECT_EQ(dateFromSerial(21526.75), QDate(1958, 12, 7));
    grid::CellValue t;
    t.kind = grid::CellValue::Kind::Text;
    for (const char* s : {"1/2/25", "250102", "2-January-25"}) {
        t.text = s;
        EXPECT_EQ(dateOfCell(t), QDate(2025, 1, 2)) << s;
    }
    // Two-digit years are split between centuries: 25 is read as 2025 above, 45 as 1945.
    t.text = "1/2/45";
    EXPECT_EQ(dateOfCell(t), QDate(1945, 1, 2));
    // Month and year without a day do not make a date, so nothing is returned.
    t.text = "December 58";
    EXPECT_FALSE(dateOfCell(t));
    // formatNumber multiplies by a hundred for percent patterns: 0.1234 becomes 12.34 and shows as
    // "12.3%". applyDisplayForm does not; it only appends the sign to the text shown.
    EXPECT_EQ(formatNumber(0.1234, "0.0%"), "12.3%");
    EXPECT_EQ(formatNumber(1234.5, "$#,##0.00"), "$1,234.50");
    // The minus goes before the letter and no blank follows it, unlike the "R 1,235" of the grid
    // cells. The half is rounded away from zero, 1234.5 to 1235.
    EXPECT_EQ(formatNumber(-1234.5, "R#,##0"), "-R1,235");
    EXPECT_EQ(formatNumber(2.5, "0.000"), "2.500");
    // A value that rounds to zero from below shows no minus sign.
    EXPECT_EQ(formatNumber(-0.004, "0.00"), "0.00");
    // The sign is judged after scaling and rounding: -0.00004 becomes -0.004 percent, which is
    // zero at two decimals.
    EXPECT_EQ(formatNumber(-0.00004, "0.00%"), "0.00%");
    EXPECT_EQ(formatNumber(-0.4, "$#,##0"), "$0");
}

TEST_F(FormulaTest, PercentAndRFormsBecomeStaticTexts) {
    report(3, 1, 3);
    dataColumn(5, "Sum", QString(), false, "0.00%");
    dataColumn(6, "Sum", QString(), false, "R#,##0");
    for (int c : {5, 6}) {
        m().setNumber(c, 73, 1234.5);
        m().setText(c, 74, "");  // empty cells stay empty
        m().setNumber(c, 75, 7);
        // The number format comes first, because the display form is built from the text it
        // produces: 1234.5 shows as "1,235" and becomes "R 1,235".
        formats.SetFormat(c, false);
        formats.applyDisplayForm(c);
    }
    EXPECT_EQ(m().text(5, 73), "1234.50%");
    EXPECT_EQ(m().text(6, 73), "R 1,235");
    EXPECT_EQ(m().text(6, 75), "R 7");
    for (int c : {5, 6}) {
        // The result is fixed text, which would no longer be right aligned by being a number, so
        // the alignment is checked too.
        EXPECT_EQ(m().cellFormat(c, 73).type, grid::CellType::StaticText);
        EXPECT_EQ(m().alignment(c, 73), grid::HAlign::Right);
        EXPECT_TRUE(m().isEmpty(c, 74));
    }
    // A second pass changes nothing: the cells are no longer number cells.
    formats.applyDisplayForm(5);
    EXPECT_EQ(m().text(5, 73), "1234.50%");
}

TEST_F(FormulaTest, FmtFinderLogic) {
    FmtFinderLogic f(handler, app);
    // Samples and patterns share one index, so choosing a sample by its position puts the matching
    // pattern into the box.
    const QStringList texts = f.sampleTexts();
    ASSERT_EQ(texts.size(), 26);
    EXPECT_EQ(texts.first(), "0");
    EXPECT_EQ(texts[17], "0.000%");
    EXPECT_EQ(texts.last(), "7 December");
    ASSERT_TRUE(f.chooseSample(texts.indexOf("Dec 7, 1958")));
    EXPECT_EQ(f.resultBox(), "mmm d, yyyy");
    ASSERT_TRUE(f.chooseSample(texts.indexOf("581207")));
    EXPECT_EQ(f.resultBox(), "yymmdd");
    // 26 is one past the last sample: the choice is refused and the box keeps its pattern.
    EXPECT_FALSE(f.chooseSample(26));
    EXPECT_EQ(f.resultBox(), "yymmdd");

    // OK returns the box only while the operation is "Choose Format".
    app.currentOperation = "Run Report";
    f.ok();
    EXPECT_EQ(f.result(), "");
    app.currentOperation = kChooseFormatOperation;
    // The box is not limited to the samples; a typed pattern is returned as it stands.
    f.setResultBox("0.0000");  // typed by the user
    f.ok();
    EXPECT_EQ(f.result(), "0.0000");
    EXPECT_EQ(state.lastActions[0], "OK New Column Format");
    // Cancel empties both the result and the box, so no earlier choice survives in them.
    f.cancel();
    EXPECT_EQ(f.result(), "");
    EXPECT_EQ(f.resultBox(), "");
    EXPECT_EQ(state.lastActions[0], "Cancel New Column Format");
}

// "Format Column Data" on a report whose run has finished: Sum columns B and C, a Percent
// comparison in D.
class FormatCommandTest : public FormulaTest {
  protected:
    // Rebuilds the state after a run: atoms first, then visible values computed from them, then
    // the percent texts. Column 5 holds 1000.25, 2000.25 and 3000.25; column 7 holds 1, 2 and 3
    // over 8, shown as 12.5%, 25.0% and 37.5%.
    void SetUp() override {
        report(4, 1, 3);
        dataColumn(5, "Sum");
        dataColumn(6, "Max");
        dataColumn(7, "Sum", "Percent", false, "0.0%");
        for (int r = 73; r <= 75; ++r) {
            atom(5, 1, r, 1000.0 * (r - 72) + 0.25);
            atom(7, 1, r, r - 72);
            atom(7, 2, r, 8);
        }
        // 6 + S() is the column of column 6's first atom. One date is a serial and the other a
        // text, so both kinds pass through the command.
        m().setNumber(6 + S(), 73, 21526);
        m().setText(6 + S(), 74, "1/2/2023");
        // The run's visible values (formulas evaluated and removed), then the display forms.
        formulas.SetFormulasAndRecalc(bar, 1);
        formats.applyDisplayForm(7);
        m().setText(6, 73, m().text(6 + S(), 73));
        m().setNumber(6, 73, 21526);
        m().setText(6, 74, "1/2/2023");
        app.resultsPresent = true;
        // Cleared last, so that a set flag in a test can only come from the format command.
        app.reportChanged = false;
    }
    // Selects grid columns c1..c2 and answers the Format Finder with the sample `sample`
    // (or, when it is not a sample, types it; empty: Cancel).
    void choose(int c1, int c2, const QString& sample) {
        m().setSelection(Block::columns(c1, c2));
        m().setActiveCell(c1, 72);
        // The sample is captured by value because the handler runs later, in run(), when the
        // parameter of choose() no longer exists.
        ui.onForm("FmtFinder", [sample](NamedForm& form) {
            FmtFinderLogic& logic = dynamic_cast<FmtFinderForm&>(form).logic();
            if (sample.isEmpty()) {
                logic.cancel();
                return 0;
            }
            // A text that is no sample gives -1 and goes into the box as if typed by the user.
            const int i = logic.sampleTexts().indexOf(sample);
            if (i >= 0)
                logic.chooseSample(i);
            else
                logic.setResultBox(sample);
            logic.ok();
            return 1;
        });
    }
    // Call choose() first: the command opens the Format Finder, which is answered by the handler
    // registered there.
    void run() {
        FormatCommandEnv env{rg, handler, formats, formulas, status, bar};
        mnuFormat_Click(env);
    }
};

TEST_F(FormatCommandTest, TheRunLeftPercentTexts) {
    EXPECT_EQ(m().text(7, 73), "12.5%");
    EXPECT_EQ(m().text(7, 75), "37.5%");
}

TEST_F(FormatCommandTest, CurrencyFormatOnTwoColumnsAndTheStatusBar) {
    choose(5, 5, "$#,##0.00");
    run();
    EXPECT_EQ(rg.GetFormatSpec(5), "$#,##0.00");
    EXPECT_EQ(m().cellFormat(5, 74), CellFormat::number(2, true, true));
    EXPECT_EQ(m().text(5, 74), "$2,000.25");
    EXPECT_EQ(app.currentOperation, kChooseFormatOperation);
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Report Changed ");
    EXPECT_EQ(bar.panelText(panel::kVariable), "Please re-run Report");
    // The entry sits at index 1 because the Format Finder's OK was recorded after the command
    // itself.
    EXPECT_EQ(state.lastActions[1], "Format Data");
    EXPECT_FALSE(m().repaintSuspended());
}

TEST_F(FormatCommandTest, DateSampleRewritesTheDates) {
    choose(6, 6, "Dec 7, 1958");
    run();
    EXPECT_EQ(rg.GetFormatSpec(6), "mmm d, yyyy");
    EXPECT_EQ(m().text(6, 73), "Dec 7, 1958");
    // The text date is read month first, so "1/2/2023" is 2 January.
    EXPECT_EQ(m().text(6, 74), "Jan 2, 2023");
}

TEST_F(FormatCommandTest, TypedPatternOutsideTheTableGivesTwoDecimals) {
    // The pattern is stored as typed, but the cells fall back to two decimals because the table
    // has no row for it.
    choose(5, 5, "0.0000");
    run();
    EXPECT_EQ(rg.GetFormatSpec(5), "0.0000");
    EXPECT_EQ(m().text(5, 73), "1000.25");
    EXPECT_EQ(m().cellFormat(5, 73), CellFormat::number(2, false, false));
}

TEST_F(FormatCommandTest, LeavingAPercentFormatRestoresThePlainValues) {
    choose(7, 7, "0.00");
    run();
    for (int r = 73; r <= 75; ++r) {
        EXPECT_EQ(m().cellFormat(7, r).type, grid::CellType::Number);
        // The cells held texts such as "12.5%". After the change they hold the quotient of the
        // atoms again, 1/8 = 0.125 in row 73, without the factor of a hundred; two decimals show
        // it as "0.13".
        EXPECT_NEAR(m().value(7, r).number, (r - 72) / 8.0, 1e-12);
        EXPECT_EQ(m().formula(7, r), "");
    }
    EXPECT_EQ(m().text(7, 73), "0.13");
}

TEST_F(FormatCommandTest, EnteringAPercentFormatMultipliesByHundred) {
    choose(5, 5, "0%");
    run();
    // 1000.25 times a hundred is 100025.
    EXPECT_EQ(m().text(5, 73), "100025%");
    // Between two percent formats the factor is applied once.
    choose(7, 7, "0.000%");
    run();
    // Row 74 is 2/8 = 0.25, so 25 percent; a second factor would show 2500.
    EXPECT_EQ(m().text(7, 74), "25.000%");
}

// An "R" format chosen here shows the plain number until the next run puts "R " before
// it; a column whose run left "R" texts gets its numbers back with its next format.
TEST_F(FormatCommandTest, RFormatWaitsForTheRunAndLeavingItRestoresTheNumbers) {
    choose(5, 5, "R#,##0");
    run();
    EXPECT_EQ(rg.GetFormatSpec(5), "R#,##0");
    EXPECT_EQ(m().cellFormat(5, 74), CellFormat::number(0, true, false));
    EXPECT_EQ(m().text(5, 74), "2,000");
    formats.applyDisplayForm(5);  // what the run does
    EXPECT_EQ(m().text(5, 74), "R 2,000");
    EXPECT_EQ(m().cellFormat(5, 74).type, grid::CellType::StaticText);

    choose(5, 5, "0.00");
    run();
    for (int r = 73; r <= 75; ++r) {
        EXPECT_EQ(m().cellFormat(5, r), CellFormat::number(2, false, false));
        // "R 2,000" no longer contains the .25, so the exact 2000.25 shows that the numbers come
        // back from the atoms and not from the text on display.
        EXPECT_DOUBLE_EQ(m().value(5, r).number, 1000.0 * (r - 72) + 0.25);
    }
    EXPECT_EQ(m().text(5, 74), "2000.25");
}

TEST_F(FormatCommandTest, CancelAndNoSelectionChangeNothing) {
    // The block spans the setup rows as well as the results, so a changed pattern would show up
    // just like a changed value.
    const QString before = m().blockText(Block::range(1, 1, 60, 75));
    choose(5, 7, "");
    run();
    EXPECT_EQ(m().blockText(Block::range(1, 1, 60, 75)), before);
    EXPECT_FALSE(app.reportChanged);

    m().clearSelection();
    m().setActiveCell(2, 72);
    run();
    // The list holds this one message only, so the cancelled choice before it said nothing.
    EXPECT_EQ(ui.messages(),
              std::vector<QString>{"Please select a spreadsheet column header first"});
    EXPECT_EQ(m().blockText(Block::range(1, 1, 60, 75)), before);
}

}  // namespace
}  // namespace vl::layout
