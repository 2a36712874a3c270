// Exception colours and row restrictions through the whole calculation pass, on a report
// whose atoms are filled as a run leaves them.
#include <map>

#include "calc/calc_report.h"
#include "calc/exception_steps.h"
#include "metadata/family_model.h"
#include "tests/layout/formula_fixture.h"
#include "tests/support/recording_calc_host.h"

namespace vl::calc {
namespace {

// Column A: row header "R1".."R7"; B: Sum over the atom; rows in fetch order.
class ExceptionTest : public layout::FormulaTest {
  protected:
    // `values`: one per row; nullopt leaves the atom empty.
    void build(const std::vector<std::optional<double>>& values, const QString& exception) {
        report(2, 1, int(values.size()));
        dataColumn(5, "Sum");
        for (int i = 0; i < int(values.size()); ++i)
            if (values[i]) atom(5, 1, 73 + i, *values[i]);
        rg.SetException(5, exception);
    }

    // Colour letter of each result row's B cell: G, R, or . for black.
    QString colours(int rows) {
        QString s;
        for (int r = 73; r < 73 + rows; ++r) {
            const uint32_t c = m().textColor(5, r);
            s += c == kGreen ? 'G' : c == kRed ? 'R' : c == kBlack ? '.' : '?';
        }
        return s;
    }

    FamilyModel family;
    vltest::RecordingCalcHost host{timer};
    vltest::RecordingBusyPointer busy;
    CalcEnv env{app, handler, rg, family, formulas, formats, status, bar, timer, host, busy};
    ReportCalc calc{env};
};

// Values in fetch order: 30 10 50 20 40 40 (N0 = 6, total S = 190). After the pass the rows
// are back in fetch order, so each expectation lists the colours in that order.
struct ColourCase {
    const char* name;
    const char* exception;
    const char* expected;  // per row: 30 10 50 20 40 40
};

class ExceptionColours : public ExceptionTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ExceptionColours, PaintsTheChosenValues) {
    const ColourCase& k = GetParam();
    build({30, 10, 50, 20, 40, 40}, QString::fromLatin1(k.exception));
    calc.CalcReport();
    ASSERT_EQ(m().lastUsedRow(), 78) << "no row is removed without a restriction";
    EXPECT_EQ(colours(6), QString::fromLatin1(k.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExceptionColours,
    ::testing::Values(
        // Top M: the three largest.
        ColourCase{"TopM", "1,3,0,,0,G,0,0", "..G.GG"},
        // Top M Percent: at most 50 % of 6 rows = 3 rows; 40 % of 6 = 2.4 -> 2 rows (50 and
        // the first 40 in the stable descending order).
        ColourCase{"TopPercent50", "2,50,0,,0,G,0,0", "..G.GG"},
        ColourCase{"TopPercent40", "2,40,0,,0,G,0,0", "..G.G."},
        // Top M Percent Contribution 50: 50 (sum 0 <= 95), 40 (50 <= 95), 40 (90 <= 95);
        // the value that crosses half the total is painted too.
        ColourCase{"TopContribution50", "3,50,0,,0,G,0,0", "..G.GG"},
        ColourCase{"TopContribution20", "3,20,0,,0,G,0,0", "..G..."},
        ColourCase{"AtOrAbove", "4,40,0,,0,G,0,0", "..G.GG"},
        // Bottom N: the last two rows in descending order (20, 10).
        ColourCase{"BottomN", "0,,1,2,0,G,0,0", ".R.R.."},
        // Bottom 50 %: rows 4..6 of 6 (30, 20, 10).
        ColourCase{"BottomPercent", "0,,2,50,0,G,0,0", "RR.R.."},
        // Bottom contribution 20: running sum >= 190 - 38 = 152 from 30 on (160).
        ColourCase{"BottomContribution", "0,,3,20,0,G,0,0", "RR.R.."},
        ColourCase{"AtOrBelow", "0,,4,20,0,G,0,0", ".R.R.."},
        // Red for high values: top red, bottom green.
        ColourCase{"RedHigh", "1,1,1,1,0,R,0,0", ".GR..."},
        // Overlap: the bottom paint wins on 30.
        ColourCase{"Overlap", "1,4,1,3,0,G,0,0", "RRGRGG"},
        // The six-field form reads its colour from the final character.
        ColourCase{"SixFields", "1,1,1,1,0,R", ".GR..."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ExceptionTest, EmptyCellsAreNeitherTopNorBottom) {
    // Descending: 50, 30, empty. Top 1 paints 50; Bottom 1 the lowest value, 30.
    build({30, std::nullopt, 50}, "1,1,1,1,0,G,0,0");
    calc.CalcReport();
    EXPECT_EQ(m().text(5, 74), "");
    EXPECT_EQ(colours(3), "R.G");
    // The percents count the four values among six rows: 25 % is one value each way.
    build({30, std::nullopt, 50, std::nullopt, 10, 20}, "2,25,2,25,0,G,0,0");
    calc.CalcReport();
    EXPECT_EQ(colours(6), "..G.R.");
}

struct RestrictCase {
    const char* name;
    const char* exception;
    const char* keptRows;  // row headers left, in order
};

class Restrictions : public ExceptionTest, public ::testing::WithParamInterface<RestrictCase> {};

TEST_P(Restrictions, RemoveRows) {
    const RestrictCase& k = GetParam();
    // R1..R5: 30, empty, 50, 20, empty.
    build({30, std::nullopt, 50, 20, std::nullopt}, QString::fromLatin1(k.exception));
    calc.CalcReport();
    QStringList kept;
    for (int r = 73; r <= m().lastUsedRow(); ++r) kept << m().text(4, r);
    EXPECT_EQ(kept.join(' '), QString::fromLatin1(k.keptRows));
    EXPECT_TRUE(ui.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Restrictions,
                         ::testing::Values(
                             // Top 1 with the restriction: 50 only is painted.
                             RestrictCase{"ExceptionValues", "1,1,0,,1,G,0,0", "R3"},
                             RestrictCase{"ExceptionValuesTopAndBottom", "1,1,4,20,1,G,0,0",
                                          "R3 R4"},
                             RestrictCase{"NullValues", "0,,0,,0,G,1,0", "R2 R5"},
                             RestrictCase{"OmitNulls", "0,,0,,0,G,0,1", "R1 R3 R4"},
                             // Colouring alone keeps every row.
                             RestrictCase{"NoRestriction", "1,1,0,,0,G,0,0", "R1 R2 R3 R4 R5"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ExceptionTest, RestrictionThatLeavesNothingSaysSo) {
    build({30, 20}, "0,,0,,0,G,1,0");
    calc.CalcReport();
    EXPECT_LT(m().lastUsedRow(), 73);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "Originally, the report had 2 rows, but after applying row restrictions there were "
              "none left.");
}

TEST_F(ExceptionTest, RestrictedRowsKeepTheirValuesAndRowHeadersTogether) {
    // Atoms move with their rows: the values left match their row headers.
    build({30, 10, 50, 20, 40}, "1,2,0,,1,G,0,0");
    calc.CalcReport();
    ASSERT_EQ(m().lastUsedRow(), 74);
    EXPECT_EQ(m().text(4, 73), "R3");
    EXPECT_EQ(m().value(5, 73).number, 50);
    EXPECT_EQ(m().text(4, 74), "R5");
    EXPECT_EQ(m().value(5, 74).number, 40);
}

TEST(ExceptionDefinition, ReadsByPositionAndWritesEightFields) {
    const auto d = layout::ExceptionDef::parse("2,60,2,40,1,R,0,1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->top, 2);
    EXPECT_EQ(d->m, "60");
    EXPECT_EQ(d->bottom, 2);
    EXPECT_EQ(d->n, "40");
    EXPECT_TRUE(d->restrictToExceptions);
    EXPECT_FALSE(d->highGreen);
    EXPECT_FALSE(d->restrictToNulls);
    EXPECT_TRUE(d->omitNulls);
    EXPECT_EQ(d->toText(), "2,60,2,40,1,R,0,1");

    const auto six = layout::ExceptionDef::parse("1,10,0,,1,G");
    ASSERT_TRUE(six);
    EXPECT_TRUE(six->highGreen);
    EXPECT_FALSE(six->restrictToNulls);
    EXPECT_FALSE(six->omitNulls);
    EXPECT_EQ(six->toText(), "1,10,0,,1,G,0,0");
    EXPECT_FALSE(layout::ExceptionDef::parse(""));
}

}  // namespace
}  // namespace vl::calc
