// Visible values of data columns, column calculations and SetFormulasAndRecalc, on a real
// report grid whose atoms are filled as a run fills them.
#include <cmath>

#include "grid/formula_parser.h"
#include "tests/layout/formula_fixture.h"

namespace vl::layout {
namespace {

using grid::Block;

// Each form puts its operands in parentheses, because an operand may itself be a formula such as
// A-B. Index and Share share one formula. The two percent forms carry no factor of a hundred here;
// that is added later, according to the column's format.
TEST(FormulaTexts, ComparisonFormsReadExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "D73"},
        {"Difference", "(D73) - (E73)"},
        {"Ratio", "(D73) / (E73)"},
        {"Index", "100*(D73) / (E73)"},
        {"Share", "100*(D73) / (E73)"},
        {"Index Difference", "100*((D73) - (E73))/(E73)"},
        {"Percent", "(D73) / (E73)"},
        {"Percent Difference", "((D73) - (E73))/(E73)"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(compareFormula(QString::fromLatin1(type), "D73", "E73"),
                  QString::fromLatin1(text))
            << type;
    // Column letters run on after Z: 27 is AA.
    EXPECT_EQ(cellReference(23, 73), "W73");
    EXPECT_EQ(cellReference(27, 80), "AA80");
}

// The b-th letter found gets atom b, whatever letter it is. A stored calculation is the number of
// atoms, a comma and the letter formula: "2,A/B" gives 2 and "A/B". Without the comma, or with a
// count that is no number, nothing is returned.
TEST(FormulaTexts, AtomLettersAreReplacedInOrderOfAppearance) {
    auto ref = [](int b) { return QStringLiteral("X%1Y").arg(b); };
    EXPECT_EQ(substituteAtomLetters("A/B", 2, ref), "X1Y/X2Y");
    EXPECT_EQ(substituteAtomLetters("(A-B)/C", 3, ref), "(X1Y-X2Y)/X3Y");
    // References themselves hold letters: the search goes on after each replacement.
    EXPECT_EQ(substituteAtomLetters("A+B", 2,
                                    [](int b) { return b == 1 ? QString("AB73") : QString("B9"); }),
              "AB73+B9");
    const auto ac = parseCalculationAtomCount("2,A/B");
    ASSERT_TRUE(ac);
    EXPECT_EQ(ac->atoms, 2);
    EXPECT_EQ(ac->letterFormula, "A/B");
    EXPECT_FALSE(parseCalculationAtomCount("2"));
    EXPECT_FALSE(parseCalculationAtomCount("x,A"));
}

// One data column (grid 5) over a row header: base atoms in V (5 + 17), versus atoms in AM.
class ComparisonTest : public FormulaTest {
  protected:
    void SetUp() override {
        report(2, 1, 4);
        for (int r = 73; r <= 76; ++r) {
            // A missing value leaves its atom cell empty instead of writing a zero, which is a
            // different case.
            if (base[r - 73]) atom(5, 1, r, *base[r - 73]);
            if (versus[r - 73]) atom(5, 2, r, *versus[r - 73]);
        }
    }
    // The four rows cover an ordinary pair (120 and 100), a zero versus value, a missing versus
    // atom and a missing base atom.
    std::optional<double> base[4] = {120, 50, 80, std::nullopt};
    std::optional<double> versus[4] = {100, 0, std::nullopt, 40};
};

TEST_F(ComparisonTest, EveryComparisonShowsTheArithmeticOverItsAtoms) {
    struct Form {
        const char* type;
        const char* format;  // as the comparison menu sets it
        const char* formula73;
        std::function<double(double, double)> value;  // shown value from base a, versus b
        bool divides;
    };
    // For the two percent types the expected value is a hundred times what the listed formula
    // gives: 120/100 = 1.2 has to be shown as 120. The extra factor comes from the "0.00%" format
    // when the formulas are placed.
    const Form forms[] = {
        {"Difference", "0", "(V73) - (AM73)", [](double a, double b) { return a - b; }, false},
        {"Ratio", "0.00", "(V73) / (AM73)", [](double a, double b) { return a / b; }, true},
        {"Index", "0", "100*(V73) / (AM73)", [](double a, double b) { return 100 * a / b; }, true},
        {"Share", "0.0", "100*(V73) / (AM73)", [](double a, double b) { return 100 * a / b; },
         true},
        {"Index Difference", "0.0", "100*((V73) - (AM73))/(AM73)",
         [](double a, double b) { return 100 * (a - b) / b; }, true},
        {"Percent", "0.00%", "(V73) / (AM73)", [](double a, double b) { return 100 * a / b; },
         true},
        {"Percent Difference", "0.00%", "((V73) - (AM73))/(AM73)",
         [](double a, double b) { return 100 * (a - b) / b; }, true},
    };
    for (const Form& f : forms) {
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(std::string(f.type) + (reverse ? " reversed" : ""));
            dataColumn(5, "Sum", f.type, reverse, f.format);
            QString expected73 = f.formula73;
            if (reverse) {
                // The swap goes through "#", because renaming V73 to AM73 directly would make both
                // references alike and the second step would turn them all into V73.
                expected73.replace("V73", "#").replace("AM73", "V73").replace("#", "AM73");
            }
            EXPECT_EQ(formulas.Formula(5, 73), expected73);
            formulas.SetFormulasAndRecalc(bar, 1);
            // The column is marked full once its values are in place.
            EXPECT_EQ(rg.GetStatus(5), kStatusFull);
            for (int r = 73; r <= 76; ++r) {
                SCOPED_TRACE(r);
                EXPECT_EQ(m().formula(5, r), "") << "formulas are removed after evaluation";
                if (!base[r - 73] || !versus[r - 73]) {
                    EXPECT_TRUE(m().isEmpty(5, r))
                        << "an atom without a value leaves the cell empty";
                    continue;
                }
                double a = *base[r - 73], b = *versus[r - 73];
                // Swapped together with the formula. In row 74 this matters: 50 / 0 leaves the
                // cell blank, while the reversed 0 / 50 is an ordinary zero that must be shown.
                if (reverse) std::swap(a, b);
                if (f.divides && b == 0) {
                    EXPECT_EQ(m().text(5, r), "") << "a division by zero shows nothing";
                    continue;
                }
                const grid::CellValue v = m().value(5, r);
                ASSERT_EQ(v.kind, grid::CellValue::Kind::Number);
                EXPECT_NEAR(v.number, f.value(a, b), 1e-9);
            }
            // Results are wiped before the next form, so a cell left over from this one cannot
            // satisfy its checks.
            m().clearBlock(Block::range(5, 73, 5, 76));
        }
    }
}

// Without a compare type there is no second operand to exchange, so the reverse flag, set here on
// purpose, has no effect. A row with an empty atom gets kNoFormula and stays empty.
TEST_F(ComparisonTest, PlainSumShowsItsBaseAtomAndIgnoresTheReverseFlag) {
    dataColumn(5, "Sum", QString(), true, "#,##0");
    EXPECT_EQ(formulas.Formula(5, 73), "V73");
    EXPECT_EQ(formulas.Formula(5, 76), kNoFormula);
    formulas.SetFormulasAndRecalc(bar, 1);
    EXPECT_EQ(m().text(5, 73), "120");
    EXPECT_EQ(m().text(5, 74), "50");
    EXPECT_EQ(m().text(5, 75), "80");
    EXPECT_TRUE(m().isEmpty(5, 76));
    EXPECT_EQ(m().cellFormat(5, 73), grid::CellFormat::number(0, true, false));
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Recalculating column ");
    EXPECT_TRUE(timer.text().contains("Place formulas (no recalc)."));
    // Row headers never get a formula.
    EXPECT_EQ(formulas.Formula(4, 73), kNoFormula);
}

// Sales appears twice in the formula but under two letters, so its values are stored in atoms 1
// and 3. Atoms lie 17 columns apart here: 5 + 17 is V, 5 + 34 is AM and 5 + 51 is BD.
TEST_F(FormulaTest, CalculatedMeasureWithThreeReferences) {
    // A margin in percent: 100*(Sales - Cost)/Sales, each reference its own atom.
    report(2, 1, 3);
    dataColumn(5, "Calculation", QString(), false, "0.0", "3,100*(A-B)/C");
    // Row 74 gives 100 * (50 - 60) / 50 = -20, so a negative margin is covered as well.
    const double sales[] = {200, 50, 80}, cost[] = {150, 60, 20};
    for (int r = 73; r <= 75; ++r) {
        atom(5, 1, r, sales[r - 73]);
        atom(5, 2, r, cost[r - 73]);
        atom(5, 3, r, sales[r - 73]);
    }
    EXPECT_EQ(formulas.Formula(5, 73), "100*((V73)-(AM73))/(BD73)");
    formulas.SetFormulasAndRecalc(bar, 1);
    for (int r = 73; r <= 75; ++r)
        EXPECT_NEAR(m().value(5, r).number, 100 * (sales[r - 73] - cost[r - 73]) / sales[r - 73],
                    1e-9);
    EXPECT_EQ(m().text(5, 74), "-20.0");

    // With a comparison the versus term uses the atoms m + 1 .. 2m.
    dataColumn(5, "Calculation", "Difference", false, "0.0", "3,100*(A-B)/C");
    for (int r = 73; r <= 75; ++r) {
        // The versus margin is the same in each row: 100 * (100 - 90) / 100 = 10.
        atom(5, 4, r, 100);
        atom(5, 5, r, 90);
        atom(5, 6, r, 100);
    }
    EXPECT_EQ(formulas.Formula(5, 73),
              "(100*((V73)-(AM73))/(BD73)) - (100*((BU73)-(CL73))/(DC73))");
    dataColumn(5, "Calculation", "Difference", true, "0.0", "3,100*(A-B)/C");
    EXPECT_EQ(formulas.Formula(5, 73),
              "(100*((BU73)-(CL73))/(DC73)) - (100*((V73)-(AM73))/(BD73))");
    // Reversed, the base margin is taken from the versus one: row 73 gives 10 - 25 = -15.
    formulas.SetFormulasAndRecalc(bar, 1);
    for (int r = 73; r <= 75; ++r)
        EXPECT_NEAR(m().value(5, r).number,
                    10 - 100 * (sales[r - 73] - cost[r - 73]) / sales[r - 73], 1e-9);
    // A ratio of two facts: each atom reference in parentheses.
    dataColumn(5, "Calculation", QString(), false, "0.00", "2,A/B");
    EXPECT_EQ(formulas.Formula(5, 73), "(V73)/(AM73)");
    // The comparison is put back so that the versus atoms count again for the two checks on empty
    // cells.
    dataColumn(5, "Calculation", "Difference", false, "0.0", "3,100*(A-B)/C");

    // Any empty atom, base or versus, leaves the cell empty.
    m().clearBlock(Block::cell(5 + 5 * S(), 74));
    EXPECT_EQ(formulas.Formula(5, 74), kNoFormula);
    m().clearBlock(Block::cell(5 + 2 * S(), 75));
    EXPECT_EQ(formulas.Formula(5, 75), kNoFormula);
}

TEST_F(FormulaTest, CalculationWithoutAFormulaGoesThroughTheErrorProtocolOnce) {
    report(2, 1, 3);
    dataColumn(5, "Calculation", QString(), false, "0", "2,A/B");
    // Overwrites the "2,A/B" that the column was set up with by a count without a letter formula.
    rg.SetAtomCount(5, "2");
    for (int r = 73; r <= 75; ++r) atom(5, 1, r, 1), atom(5, 2, r, 2);
    formulas.SetFormulasAndRecalc(bar, 1);
    // Three rows meet the same error, yet the user sees one message, and all three cells stay
    // empty.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].contains("holds no formula")) << ui.messages()[0].toStdString();
    EXPECT_EQ(state.failingProcedure, "Formula");
    for (int r = 73; r <= 75; ++r) EXPECT_TRUE(m().isEmpty(5, r));
    EXPECT_EQ(formulas.Formula(5, 73), kNoFormula);
}

TEST_F(FormulaTest, PercentColumnsGetTheFactorHundredOnce) {
    // The factor is wrapped around the whole formula, so it applies to the complete quotient.
    EXPECT_EQ(FormulaColumns::percentWrapped("(V73) / (AM73)", "0.00%"), "100*((V73) / (AM73))");
    // A formula that already contains the factor is left as it is, also when the factor stands
    // inside parentheses as in the next line; a second one would show 120 percent as 12000.
    EXPECT_EQ(FormulaColumns::percentWrapped("100*(V73) / (AM73)", "0%"), "100*(V73) / (AM73)");
    EXPECT_EQ(FormulaColumns::percentWrapped("(100*V73)", "0.0%"), "(100*V73)");
    EXPECT_EQ(FormulaColumns::percentWrapped("V73", "0.00"), "V73");
    // "00%" is not one of the known percent formats, so its percent sign alone adds no factor.
    EXPECT_EQ(FormulaColumns::percentWrapped("V73", "00%"), "V73");
}

// In pass two a ranked column keeps the ranks already written, while other columns are computed
// from their atoms. Pass one computes both, so rank 1 is replaced by the sum 7 at the end.
TEST_F(FormulaTest, PassTwoKeepsRankedColumns) {
    report(3, 1, 2);
    dataColumn(5, "Sum");
    dataColumn(6, "Sum");
    rg.SetDisplayType(5, "Rank");
    for (int r = 73; r <= 74; ++r) atom(5, 1, r, 7), atom(6, 1, r, 8);
    m().setNumber(5, 73, 1);  // a rank already written
    m().setNumber(5, 74, 2);
    formulas.SetFormulasAndRecalc(bar, 2);
    EXPECT_EQ(m().value(5, 73).number, 1);
    EXPECT_EQ(m().value(5, 74).number, 2);
    EXPECT_EQ(m().text(6, 73), "8");
    formulas.SetFormulasAndRecalc(bar, 1);
    EXPECT_EQ(m().text(5, 73), "7");
}

TEST_F(FormulaTest, ColumnCalculationFormulaNamesGridCells) {
    // A formula letter counts report columns, a cell reference counts grid columns, and the two
    // are three apart: B is grid column 5, written E, and X is grid column 27, written AA.
    report(25, 1, 1);  // report columns A..Y = grid 4..28
    for (int c = 5; c <= 28; ++c) dataColumn(c, "Sum");
    columnCalculation(28, "(2*B)+(3*C)");
    EXPECT_EQ(formulas.Formula(28, 80), "(2*E80)+(3*F80)");
    rg.SetFormatSpec(5, "0.00%");
    // The visible cell of a percent column already contains the factor of a hundred, so it is
    // divided out before the value enters another calculation.
    EXPECT_EQ(formulas.Formula(28, 80), "(2*(E80/100))+(3*F80)");
    columnCalculation(28, "X-B");
    // Column 5 still has its percent format, so B is divided here too.
    EXPECT_EQ(formulas.Formula(28, 73), "AA73-(E73/100)");
}

TEST_F(FormulaTest, EnteringAColumnFormula) {
    report(4, 1, 1);  // A row header, B and C sums, D the new calculation
    dataColumn(5, "Sum", QString(), false, "#,##0");
    dataColumn(6, "Count Distinct");
    columnCalculation(7, kReportColumnsField);

    // Lower case is stored in capitals; the first letter's format is copied.
    ui.typeInput(QStringLiteral("(2*b)+(3*b)"));
    formulas.EnterColumnCalculation(7);
    EXPECT_EQ(rg.GetColField(7), "(2*B)+(3*B)");
    EXPECT_EQ(rg.GetFormatSpec(7), "#,##0");
    EXPECT_TRUE(ui.messages().empty());
    // The list collects the columns the formula entry asks to have removed; an accepted formula
    // must leave it empty.
    EXPECT_TRUE(deleted.empty());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, kColumnCalculationPrompt);

    // Refusals that ask again, then a good answer.
    ui.clearRecord();
    // Five answers for one call: each of the first four is refused with its own message and the
    // prompt returns, until "b/2" ends the loop. They cover a forbidden character, a row header, a
    // letter beyond the last column and an incomplete formula.
    ui.typeInput(QStringLiteral("1.5*B"));
    ui.typeInput(QStringLiteral("A+B"));
    ui.typeInput(QStringLiteral("E+B"));
    ui.typeInput(QStringLiteral("(B+"));
    ui.typeInput(QStringLiteral("b/2"));
    formulas.EnterColumnCalculation(7);
    const std::vector<QString> expected = {
        "The character . is not allowed in a column formula. Please try again.",
        "Your reference to column A is invalid. Please use letters between B and D.",
        "Your reference to column E is invalid. Please use letters between B and D.",
        "The formula (B+ is not a complete formula. Please check its operators and parentheses "
        "and try again.",
    };
    EXPECT_EQ(ui.messages(), expected);
    EXPECT_EQ(rg.GetColField(7), "B/2");
    EXPECT_TRUE(deleted.empty());
}

// A reference to a column of an unsuitable kind is not asked again: the new column is removed
// after the message. An empty answer and Cancel remove it too, without a formula being stored.
TEST_F(FormulaTest, RefusedOrEmptyColumnFormulasRemoveTheColumn) {
    report(4, 1, 1);
    dataColumn(5, "Sum");
    dataColumn(6, "Count Distinct");
    columnCalculation(7, kReportColumnsField);
    // C is a Count Distinct column, so one unsuitable letter is enough to refuse the formula
    // although B is allowed.
    ui.typeInput(QStringLiteral("B+C"));
    formulas.EnterColumnCalculation(7);
    EXPECT_EQ(ui.messages(),
              std::vector<QString>{"The columns referenced in your formula must be aggregate or "
                                   "regular calculation columns. You can't use column C"});
    EXPECT_EQ(deleted, std::vector<int>{7});

    // Another column calculation cannot be used either.
    columnCalculation(6, "B*2");
    ui.clearRecord();
    ui.typeInput(QStringLiteral("C"));
    formulas.EnterColumnCalculation(7);
    EXPECT_EQ(ui.messages().size(), 1u);

    deleted.clear();
    ui.typeInput(QStringLiteral(""));
    formulas.EnterColumnCalculation(7);
    ui.typeInput(std::nullopt);  // Cancel
    formulas.EnterColumnCalculation(7);
    EXPECT_EQ(deleted, (std::vector<int>{7, 7}));
    // Deletion is only recorded here, so the column still exists and shows that its field kept the
    // placeholder.
    EXPECT_EQ(rg.GetColField(7), kReportColumnsField);
}

// Editing an existing column calculation again (the double click): a refused answer comes
// back in capitals, Cancel keeps the column, its formula and its format, and an empty
// answer still removes it. A new column is removed by Cancel.
TEST_F(FormulaTest, EditingAColumnFormulaAgain) {
    report(4, 1, 1);
    dataColumn(5, "Sum", QString(), false, "#,##0");
    dataColumn(6, "Sum", QString(), false, "0.00%");
    columnCalculation(7, "B+C", "#,##0");

    // One editing session: the answers given in turn, the text each prompt should offer, and the
    // field, format and removal expected afterwards.
    struct Case {
        std::vector<std::optional<QString>> answers;
        std::vector<QString> offered;  // the default of each prompt
        QString field;                 // row 12 afterwards
        QString format;                // row 24 afterwards
        bool removed;
    };
    // An accepted formula takes the format of its first letter: "c-b" begins with C, so the column
    // changes from "#,##0" to "0.00%". An empty answer requests removal but leaves field and
    // format untouched.
    const std::vector<Case> cases = {
        // The refused "c/1.5" copied C's format before failing; Cancel puts it back.
        {{"c/1.5", std::nullopt}, {"B+C", "C/1.5"}, "B+C", "#,##0", false},
        {{std::nullopt}, {"B+C"}, "B+C", "#,##0", false},
        {{"c-b"}, {"B+C"}, "C-B", "0.00%", false},
        {{""}, {"B+C"}, "B+C", "#,##0", true},
    };
    for (const Case& k : cases) {
        // Restored for each case, because an accepted answer changes both the formula and the
        // format.
        columnCalculation(7, "B+C", "#,##0");
        ui.clearRecord();
        deleted.clear();
        for (const auto& a : k.answers) ui.typeInput(a);
        formulas.EnterColumnCalculation(7);
        // Refusal messages are recorded in the same list as the prompts, so only the input dialogs
        // are collected.
        std::vector<QString> offered;
        for (const ShownDialog& d : ui.shown())
            if (d.kind == ShownDialog::Kind::Input) offered.push_back(d.defaultText);
        EXPECT_EQ(offered, k.offered) << k.offered.size();
        EXPECT_EQ(rg.GetColField(7), k.field);
        EXPECT_EQ(rg.GetFormatSpec(7), k.format);
        EXPECT_EQ(deleted, k.removed ? std::vector<int>{7} : std::vector<int>{});
    }

    // A newly dropped column offers an empty answer and goes with Cancel.
    columnCalculation(7, kReportColumnsField);
    ui.clearRecord();
    deleted.clear();
    ui.typeInput(std::nullopt);
    formulas.EnterColumnCalculation(7);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].defaultText, "");
    EXPECT_EQ(deleted, std::vector<int>{7});
}

TEST_F(FormulaTest, EveryCharacterOfTheLanguagePasses) {
    // 27 report columns reach grid column 30, so the letter Z, grid column 29, is a valid
    // reference.
    report(27, 1, 1);
    // Odd columns are averages and even ones calculations, both of which a column formula may use.
    for (int c = 5; c <= 30; ++c) dataColumn(c, c % 2 ? "Avg" : "Calculation");
    const ColumnFormulaCheck ok = checkColumnFormula("(B + C - D) * (Z / 12) - 0", rg);
    EXPECT_EQ(ok.kind, ColumnFormulaCheck::Kind::Ok) << ok.message.toStdString();
    // The first letter is B, grid column 5; the opening parenthesis and blanks do not count. Its
    // format is the one a new calculation copies.
    EXPECT_EQ(ok.firstLetterCol, 5);
    // Functions, commas, other operators and even a tab are refused, although blanks pass. The
    // text is put in capitals first, as the formula entry stores it.
    for (const char* bad : {"B%2", "B^2", "B,C", "SUM(B)", "B\t"}) {
        const ColumnFormulaCheck k = checkColumnFormula(QString::fromLatin1(bad).toUpper(), rg);
        EXPECT_NE(k.kind, ColumnFormulaCheck::Kind::Ok) << bad;
    }
}

}  // namespace
}  // namespace vl::layout
