// The calculation pass on a small report whose atoms are filled as a run leaves them.
#include "calc/calc_report.h"

#include <algorithm>
#include <functional>
#include "tests/layout/formula_fixture.h"

namespace vl::calc {
namespace {

using grid::Block;
using layout::kStatusFull;

// Columns: A text row header, B date row header, C Sum "#,##0", D Percent comparison,
// E Sum "R0.00", F = C+E, G = (C-E)/E, H = D*2 in percent.
class CalcReportTest : public layout::FormulaTest {
  protected:
    void SetUp() override {
        report(8, 2, 4);
        rg.SetColDataType(5, 8);
        rg.SetFormatSpec(5, "mmm d, yyyy");
        for (int r = 73; r <= 76; ++r) m().setNumber(5, r, 44928 + (r - 73));  // Jan 2, 2023 ...
        dataColumn(6, "Sum", {}, false, "#,##0");
        dataColumn(7, "Sum", "Percent", false, "0.00%");
        dataColumn(8, "Sum", {}, false, "R0.00");
        columnCalculation(9, "C+E");
        columnCalculation(10, "(C-E)/E", "0.00");
        columnCalculation(11, "D*2", "0.00%");
        for (int r = 73; r <= 76; ++r) {
            atom(6, 1, r, c[r - 73]);
            atom(8, 1, r, e[r - 73]);
            atom(7, 1, r, r - 72);
            atom(7, 2, r, r == 76 ? 0 : 4);
        }
        env.hooks.buildColLabels = [this](bool flag) { headingFlags.push_back(flag); };
        env.hooks.busyPointer = [this](bool busy) { pointer.push_back(busy); };
    }

    const double c[4] = {123456789, 200, 300, 400};
    const double e[4] = {10, 0, 30, 40};
    std::vector<bool> headingFlags;
    std::vector<bool> pointer;
    CalcEnv env{app, handler, rg, formulas, formats, status, bar, timer, {}};
    ReportCalc calc{env};
};

// The run leaves a date row header as its day serial in a text cell, as the other row
// headers are: it is shown as a date all the same.
TEST_F(CalcReportTest, DateRowHeadersWrittenAsTextSerialsShowAsDates) {
    for (int r = 73; r <= 76; ++r) {
        m().setCellFormat(Block::cell(5, r), grid::CellFormat::text());
        m().setNumber(5, r, 44928 + (r - 73));
        ASSERT_EQ(m().value(5, r).kind, grid::CellValue::Kind::Text);
    }
    calc.CalcReport();
    EXPECT_EQ(m().text(5, 73), "Jan 2, 2023");
    EXPECT_EQ(m().text(5, 76), "Jan 5, 2023");
}

TEST_F(CalcReportTest, ShowsValuesFormsAndColumnCalculations) {
    calc.CalcReport();

    for (int r = 73; r <= 76; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m().value(2, r).number, 10.0 * (r - 72)) << "sequence numbers";
        EXPECT_NEAR(m().value(6, r).number, c[r - 73], 1e-9);
        EXPECT_NEAR(m().value(9, r).number, c[r - 73] + e[r - 73], 1e-9);
        if (e[r - 73] == 0)
            EXPECT_EQ(m().text(10, r), "");
        else
            EXPECT_NEAR(m().value(10, r).number, (c[r - 73] - e[r - 73]) / e[r - 73], 1e-9);
    }
    EXPECT_EQ(m().text(5, 73), "Jan 2, 2023");
    EXPECT_EQ(m().text(5, 76), "Jan 5, 2023");
    EXPECT_EQ(m().text(6, 73), "123,456,789");
    EXPECT_EQ(m().text(7, 73), "25.00%");
    EXPECT_EQ(m().text(7, 75), "75.00%");
    EXPECT_EQ(m().text(7, 76), "") << "a zero versus value shows nothing";
    EXPECT_EQ(m().text(8, 73), "R 10.00");
    EXPECT_EQ(m().text(8, 74), "R 0.00");
    EXPECT_EQ(m().cellFormat(8, 74).type, grid::CellType::StaticText);
    EXPECT_EQ(m().text(9, 74), "200");
    EXPECT_EQ(m().text(10, 73), "12345677.90");
    // A percent column calculation reads percent columns as fractions and shows percent.
    EXPECT_EQ(m().text(11, 73), "50.00%");
    EXPECT_EQ(m().text(11, 75), "150.00%");

    for (int col = 6; col <= 11; ++col) EXPECT_EQ(rg.GetStatus(col), kStatusFull) << col;
    EXPECT_GE(m().colWidth(6), 11 * 100 + 200);
    EXPECT_GE(m().colWidth(10), 11 * 100 + 200);
    EXPECT_GE(m().colWidth(5), 11 * 100 + 200);
    EXPECT_EQ(m().formulaCount(), 0) << "results keep plain values";

    const CalcSummary& s = calc.summary();
    EXPECT_EQ(s.cycles, 2);
    EXPECT_EQ(s.columnCalculations, 3);
    EXPECT_TRUE(s.formulasPlaced);
    EXPECT_TRUE(s.headingsRebuilt);
    EXPECT_EQ(headingFlags, std::vector<bool>{false});
    EXPECT_EQ(pointer, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(s.stepsNotBuilt, QStringList{"hidden-dimension warnings"});

    const QString log = timer.text();
    for (const char* t :
         {" Main recalc.", " Reset column widths.", "Recalc.", "Column calculations.",
          "Sequential functions.", "Actually process percents.", " Turn on Calc Dependencies.",
          "Recalc - Percent formatting.", "TOTAL."})
        EXPECT_TRUE(log.contains(QString::fromLatin1(t))) << t;
    EXPECT_LT(log.indexOf("Column calculations."), log.indexOf("Sequential functions."));
    EXPECT_EQ(bar.panelText(panel::kPrompt), "");
    EXPECT_TRUE(m().autoRecalc());
    EXPECT_FALSE(m().repaintSuspended());
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(CalcReportTest, ReportWithoutColumnCalculationsRunsOneCycle) {
    for (int col = 9; col <= 11; ++col) rg.ClearEntireCol(col);
    rg.setColumnCount(5);  // S changes: the atoms move with it
    for (int r = 73; r <= 76; ++r) {
        atom(6, 1, r, c[r - 73]);
        atom(8, 1, r, e[r - 73]);
        atom(7, 1, r, r - 72);
        atom(7, 2, r, 4);
    }
    calc.CalcReport();
    EXPECT_EQ(calc.summary().cycles, 1);
    EXPECT_EQ(calc.summary().columnCalculations, 0);
    EXPECT_EQ(m().text(7, 76), "100.00%");
    EXPECT_FALSE(timer.text().contains("Actually process percents."));
}

TEST_F(CalcReportTest, ABreakFillerAddsBreakRowsAndKeepsTheValues) {
    rg.SetBreakFiller(4, "Total *");
    calc.CalcReport();
    std::vector<double> data;
    int breaks = 0;
    for (int r = 73; r <= m().lastUsedRow(); ++r) {
        if (m().text(1, r) == "break") {
            ++breaks;
            continue;
        }
        data.push_back(m().value(6, r).number);
    }
    EXPECT_GE(breaks, 1) << "a break row follows each row-header group";
    std::vector<double> expected(std::begin(c), std::end(c));
    std::sort(data.begin(), data.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(data.size(), expected.size());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], expected[i], 1e-9);
}

TEST_F(CalcReportTest, ADescendingSortOrdersTheDataRows) {
    rg.SetSortPriority(6, "Descending");
    calc.CalcReport();
    std::vector<double> expected(std::begin(c), std::end(c));
    std::sort(expected.begin(), expected.end(), std::greater<>());
    for (int r = 73; r <= 76; ++r) EXPECT_NEAR(m().value(6, r).number, expected[r - 73], 1e-9);
}

TEST_F(CalcReportTest, WithoutTheHeadingsHookTheSlotIsNamed) {
    env.hooks.buildColLabels = nullptr;
    calc.CalcReport();
    EXPECT_FALSE(calc.summary().headingsRebuilt);
    EXPECT_TRUE(
        calc.summary().stepsNotBuilt.contains("column headings (no BuildColLabels attached)"));
}

TEST_F(CalcReportTest, F10AbortClimbsToTheRunAndRestoresTheGrid) {
    app.flags.reportRunning = true;
    keys.hold(Key::F10, true);
    ui.answer(Answer::Yes);
    try {
        calc.CalcReport();
        FAIL() << "the abort must climb out";
    } catch (const VlError& e) {
        EXPECT_EQ(e.number(), appError(kAbortReport));
    }
    EXPECT_EQ(ui.messages(), std::vector<QString>{"Do you want to abort running report?"});
    EXPECT_EQ(state.failingProcedure, "CalcReport");
    EXPECT_TRUE(m().autoRecalc());
    EXPECT_FALSE(m().repaintSuspended());
    EXPECT_EQ(pointer.back(), false);
}

}  // namespace
}  // namespace vl::calc
