// The calculation pass on a small report whose atoms are filled as a run leaves them.
#include "calc/calc_report.h"
#include "calc/sequence_steps.h"
#include "metadata/family_model.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include "tests/layout/formula_fixture.h"
#include "tests/support/recording_calc_host.h"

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
    }

    const double c[4] = {123456789, 200, 300, 400};
    const double e[4] = {10, 0, 30, 40};
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    const std::vector<bool>& headingFlags = host.headingFlags;
    const std::vector<bool>& pointer = busy.states;
    FamilyModel family;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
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
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));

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

TEST_F(CalcReportTest, F10AbortClimbsToTheRunAndRestoresTheGrid) {
    app.flags.reportRunning = true;
    keys.hold(Key::F10, true);
    ui.answer(Answer::Yes);
    try {
        calc.CalcReport();
        FAIL() << "the abort must climb out";
    } catch (const VlError& error) {
        EXPECT_EQ(error.number(), appError(kAbortReport));
    }
    EXPECT_EQ(ui.messages(), std::vector<QString>{"Do you want to abort running report?"});
    EXPECT_EQ(state.failingProcedure, "CalcReport");
    EXPECT_TRUE(m().autoRecalc());
    EXPECT_FALSE(m().repaintSuspended());
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vl::calc

namespace vl::calc {
namespace {

// The special metric over the report grid: one row header (A), three Sum columns (B, C,
// D) and the metric (E), a "Calculation" column whose one atom holds 99 in every row.
class SpecialMetricTest : public layout::FormulaTest {
  public:
    struct Row {
        std::optional<double> a, b, c;
        const char* digit;  // "" = the cell is empty
    };

  protected:
    void build(const std::vector<Row>& rows) {
        report(5, 1, int(rows.size()));
        for (int c = 5; c <= 7; ++c) dataColumn(c, "Sum");
        dataColumn(8, "Calculation", {}, false, "0", "1,A");
        rg.SetColField(8, "Corvin Special Metric");
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = 73 + int(i);
            const std::optional<double> v[3] = {rows[i].a, rows[i].b, rows[i].c};
            for (int k = 0; k < 3; ++k)
                if (v[k]) atom(5 + k, 1, r, *v[k]);
            atom(8, 1, r, 99);
        }
    }
    // The row whose header reads "R<i + 1>", wherever the pass left it.
    int rowOf(size_t i) {
        for (int r = 73; r <= m().lastUsedRow(); ++r)
            if (m().text(4, r) == QStringLiteral("R%1").arg(i + 1)) return r;
        ADD_FAILURE() << "row R" << i + 1 << " is gone";
        return 73;
    }

    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc{env};
};

const std::vector<SpecialMetricTest::Row> kMetricRows = {
    {5, 3, 2, "8"},
    {5, 3, -2, "7"},
    {5, -3, 2, "6"},
    {5, -3, -2, "5"},
    {-5, 3, 2, "4"},
    {-5, 3, -2, "3"},
    {-5, -3, 2, "2"},
    {-5, -3, -2, "1"},
    {0, 3, 2, ""},
    {5, 0, 2, ""},
    {5, 3, 0, ""},
    {0, 0, 0, ""},
    {std::nullopt, 3, 2, ""},  // an empty value counts as 0
    {0.25, 1e6, -0.5, "7"},
};

TEST_F(SpecialMetricTest, DigitsCodeTheSignsOfTheThreeColumnsToTheLeft) {
    build(kMetricRows);
    calc.CalcReport();
    EXPECT_TRUE(ui.shown().empty());
    for (size_t i = 0; i < kMetricRows.size(); ++i) {
        SCOPED_TRACE(i);
        const int r = rowOf(i);
        EXPECT_EQ(m().text(8, r), kMetricRows[i].digit);
        if (*kMetricRows[i].digit) {
            EXPECT_EQ(m().cellFormat(8, r).type, grid::CellType::StaticText);
            EXPECT_EQ(m().textColor(8, r), kBlack) << "no exception: black";
        } else {
            EXPECT_TRUE(m().isEmpty(8, r));
        }
    }
    EXPECT_EQ(m().formulaCount(), 0);
}

// "At or Above Value of M" and "At or Below Value of N" colour the digits, compared as
// texts; the later (bottom) paint wins where both hold; other condition types leave black.
struct ColourCase {
    const char* exception;
    const char* colours;  // digits 1..8: G green, R red, . black
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.exception; }

class SpecialMetricColours : public SpecialMetricTest,
                             public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SpecialMetricColours, AtOrAboveAndAtOrBelowColourTheDigits) {
    build(std::vector<Row>(kMetricRows.begin(), kMetricRows.begin() + 8));
    rg.SetException(8, GetParam().exception);
    calc.CalcReport();
    QString got;
    for (int digit = 1; digit <= 8; ++digit) {
        const int r = rowOf(size_t(8 - digit));  // rows 0..7 hold the digits 8..1
        ASSERT_EQ(m().text(8, r), QString::number(digit));
        const uint32_t colour = m().textColor(8, r);
        got += colour == kGreen ? 'G' : colour == kRed ? 'R' : colour == kBlack ? '.' : '?';
    }
    EXPECT_EQ(got, QString::fromLatin1(GetParam().colours));
}

INSTANTIATE_TEST_SUITE_P(Exceptions, SpecialMetricColours,
                         ::testing::Values(ColourCase{"4,6,4,2,0,G", "RR...GGG"},
                                           ColourCase{"4,6,4,2,0,R", "GG...RRR"},
                                           ColourCase{"4,3,0,0,0,G", "..GGGGGG"},
                                           ColourCase{"0,0,4,5,0,G", "RRRRR..."},
                                           // 4 and 5 meet both: the bottom paint wins
                                           ColourCase{"4,4,4,5,0,G", "RRRRRGGG"},
                                           // Top M / Bottom N do not colour the digits
                                           ColourCase{"1,2,1,2,0,G", "........"},
                                           // as texts "2" .. "8" are not less than "10"
                                           ColourCase{"4,10,0,0,0,G", ".GGGGGGG"}));

TEST_F(SpecialMetricTest, FewerThanThreeDataColumnsToTheLeftShowTheMessage) {
    // The metric as the third data column (two to its left): the column is left alone.
    report(4, 1, 3);
    dataColumn(5, "Sum");
    dataColumn(6, "Sum");
    dataColumn(7, "Calculation", {}, false, "0", "1,A");
    rg.SetColField(7, "Corvin Special Metric");
    for (int r = 73; r <= 75; ++r) {
        atom(5, 1, r, 1);
        atom(6, 1, r, 2);
        atom(7, 1, r, 40 + r);
    }
    calc.CalcReport();
    EXPECT_EQ(ui.messages(), std::vector<QString>{kSpecialMetricMessage});
    EXPECT_EQ(kSpecialMetricMessage,
              "You must have three data columns to the left of the Corvin special metric. "
              "Ignore the displayed values.");
    for (int r = 73; r <= 75; ++r) EXPECT_EQ(m().value(7, r).number, 40 + r) << r;
}

TEST_F(SpecialMetricTest, RowHeadersDoNotCountAsColumnsToTheLeft) {
    // Two row headers, then B, C and the metric.
    report(5, 2, 2);
    dataColumn(6, "Sum");
    dataColumn(7, "Sum");
    dataColumn(8, "Calculation", {}, false, "0", "1,A");
    rg.SetColField(8, "Corvin Special Metric");
    for (int r = 73; r <= 74; ++r) {
        atom(6, 1, r, 1);
        atom(7, 1, r, 1);
        atom(8, 1, r, 7);
    }
    calc.CalcReport();
    EXPECT_EQ(ui.messages(), std::vector<QString>{kSpecialMetricMessage});
    EXPECT_EQ(m().text(8, 73), "7");
}

TEST_F(SpecialMetricTest, BreakRowsKeepTheirTotals) {
    build({{5, 3, 2, "8"}, {-5, 3, 2, "4"}});
    m().setText(4, 74, "R1");  // one group of two rows
    rg.SetBreakFiller(4, "Total *");
    calc.CalcReport();
    int breaks = 0;
    for (int r = 73; r <= m().lastUsedRow(); ++r) {
        if (m().text(1, r) != "break") {
            EXPECT_TRUE(m().text(8, r) == "8" || m().text(8, r) == "4") << r;
            continue;
        }
        ++breaks;
        EXPECT_EQ(m().value(8, r).number, 198) << "the break row keeps the atom total";
    }
    EXPECT_EQ(breaks, 2) << "group and grand total";
}

// The database computes display functions for REDBRICK columns without a comparison.
TEST_F(SpecialMetricTest, RedBrickLeavesTheColumnToTheDatabase) {
    app.databaseType = "REDBRICK";
    build({{5, 3, 2, "8"}});
    calc.CalcReport();
    EXPECT_EQ(m().value(8, 73).number, 99);
}

// Warnings about constraints on dimensions the family lacks, for data columns from
// another fact table. The family: fact table SALES_FACT, dimensions PERIOD and STORE.
class HiddenDimensionTest : public layout::FormulaTest {
  protected:
    void SetUp() override {
        family.factTableName = "SALES_FACT";
        for (const char* d : {"PERIOD", "STORE"}) {
            FamilyDimension dim;
            dim.name = d;
            family.dimensions.push_back(dim);
        }
        report(4, 1, 2);
        for (int c = 5; c <= 7; ++c) {
            dataColumn(c, "Sum");
            for (int r = 73; r <= 74; ++r) atom(c, 1, r, 10);
        }
        rg.SetColTable(5, "SALES_FACT");
        rg.SetColTable(6, "INVENTORY_FACT");
        rg.SetColTable(7, "INVENTORY_FACT");
    }
    static QString cell(const QString& table, const QString& group, const QString& study = {}) {
        return layout::GroupCell{table, group, "[" + table + "_KEY]=[" + table + "_KEY]", study}
            .compose();
    }
    QString intro(const char* letter, const char* table) {
        return QStringLiteral("Don't forget that Column %1 is from the table %2 and contains the ")
            .arg(letter, table);
    }

    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc{env};
};

TEST_F(HiddenDimensionTest, GroupsAndStudiesOnDimensionsTheFamilyLacks) {
    // Column B is from the family's fact table: hidden slots there say nothing.
    rg.setBaseGroupCell(5, 2, cell("WAREHOUSE", "North Warehouses"));
    // Column C from another fact table.
    rg.setBaseGroupCell(6, 0, cell("PERIOD", "2023", "HOLIDAYS"));  // the family's own
    rg.setBaseGroupCell(6, 1, cell("store", "West Region"));        // any case
    rg.setBaseGroupCell(6, 2, cell("WAREHOUSE", "North Warehouses"));
    rg.setBaseGroupCell(6, 3, cell("CARRIER", "All Carriers"));
    rg.setVersusGroupCell(6, 3, cell("CARRIER", "Air Freight"));
    rg.setBaseGroupCell(6, 4, cell("SUPPLIER", "All Suppliers"));
    rg.setVersusGroupCell(6, 4, cell("SUPPLIER", "All Suppliers"));
    rg.setBaseGroupCell(6, 5, cell("BIN", "All Bins", "BIGBINS"));
    rg.setBaseGroupCell(6, 7, cell("ZONE", "Coastal", "COASTSTUDY"));
    rg.setBaseGroupCell(6, 19, cell("AISLE", ""));
    // Column D from another fact table with only "All ..." groups and no study.
    rg.setBaseGroupCell(7, 2, cell("WAREHOUSE", "All Warehouses"));
    rg.setBaseGroupCell(7, 3, cell("CARRIER", "All Carriers"));

    calc.CalcReport();
    const QString c = intro("C", "INVENTORY_FACT");
    EXPECT_EQ(ui.messages(),
              (std::vector<QString>{
                  c + "constraint 'North Warehouses' on a hidden dimension.",
                  c + "constraint 'Air Freight' on a hidden dimension.",
                  c + "restriction to the study group 'BIGBINS' in the hidden dimension.",
                  c + "constraint 'Coastal' on a hidden dimension.",
                  c + "restriction to the study group 'COASTSTUDY' in the hidden dimension.",
              }));
    EXPECT_EQ(m().value(6, 73).number, 10) << "the warnings change no values";
}

TEST_F(HiddenDimensionTest, TableNamesAreReadAsTheDatabaseTypeWritesThem) {
    // Blanks read as "_" for server types: "SALES FACT" is the family's fact table and
    // "INV FACT" is reported as "INV_FACT"; "WARE HOUSE" is no family dimension either way.
    app.databaseType = "MSSQL";
    family.factTableName = "SALES FACT";
    rg.SetColTable(5, "SALES FACT");
    rg.SetColTable(6, "INV FACT");
    rg.setBaseGroupCell(5, 2, cell("WARE HOUSE", "North"));
    rg.setBaseGroupCell(6, 2, cell("WARE HOUSE", "North"));
    rg.setBaseGroupCell(6, 3, cell("PER IOD", "2023"));
    family.dimensions[0].name = "PER IOD";
    calc.CalcReport();
    EXPECT_EQ(ui.messages(), (std::vector<QString>{intro("C", "INV_FACT") +
                                                   "constraint 'North' on a hidden dimension."}));
}

TEST_F(HiddenDimensionTest, AMalformedGroupCellGoesThroughTheErrorProtocol) {
    rg.setBaseGroupCell(6, 2, "WAREHOUSE North");
    ui.answer(Answer::OK);
    calc.CalcReport();
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0], layout::kMalformedConstraintMessage);
    EXPECT_EQ(state.failingProcedure, "CalcReport");
}

}  // namespace
}  // namespace vl::calc

namespace vl::calc {
namespace {

// A report with a column calculation runs two cycles; in the second the date row headers
// already read as date texts, and the date sort must still order them by day.
class DateOrderTest : public layout::FormulaTest {
  protected:
    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc{env};
};

TEST_F(DateOrderTest, DateRowHeadersStayInDayOrderThroughTheSecondCycle) {
    const struct {
        const char* spec;
        const char* expected;
    } cases[] = {
        {"mmm d, yyyy", "Nov 30, 2022|Jan 2, 2023|Feb 2, 2023|Mar 2, 2023"},
        {"m/d/yyyy", "11/30/2022|1/2/2023|2/2/2023|3/2/2023"},
        {"yyyymmdd", "20221130|20230102|20230202|20230302"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        rg.DeleteAllRows();
        report(3, 1, 4);
        rg.SetColDataType(4, 8);
        rg.SetFormatSpec(4, c.spec);
        // Fetched out of day order: Feb, Nov, Mar, Jan.
        const double serial[4] = {44959, 44895, 44987, 44928};
        for (int r = 73; r <= 76; ++r) m().setNumber(4, r, serial[r - 73]);
        dataColumn(5, "Sum");
        columnCalculation(6, "B*2");
        for (int r = 73; r <= 76; ++r) atom(5, 1, r, r);
        const int lastCol = m().lastUsedCol();
        calc.CalcReport();
        ASSERT_EQ(calc.summary().cycles, 2);
        QStringList days, values;
        for (int r = 73; r <= 76; ++r) {
            days << m().text(4, r);
            values << m().text(5, r) + "/" + m().text(6, r);
        }
        EXPECT_EQ(days.join('|'), c.expected);
        EXPECT_EQ(values.join(' '), "74/148 76/152 73/146 75/150") << "whole rows moved";
        EXPECT_TRUE(app.columnSortApplied);
        EXPECT_EQ(m().lastUsedCol(), lastCol) << "no scratch key column is left behind";
    }
}

}  // namespace
}  // namespace vl::calc
