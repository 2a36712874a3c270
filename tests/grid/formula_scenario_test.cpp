// Scenario tests of the formula engine: each scenario is a small script run against a fresh
// grid (set cells, place formulas, recalc, check), so a case reads like the sheet it is.
//
//   num  D73 5          put the number 5 into D73
//   text D73 abc        put a text into D73 (rest of the line)
//   fx   F73 <formula>  place a formula (rest of the line)
//   auto off|on         automatic recalculation switch
//   recalc
//   eq   F73 150        F73 holds this number (within 1e-9 relative)
//   err  F73 DIV/0!     F73 holds this error value (text shows "")
//   show F73 <text>     F73 shows exactly this text (rest of the line, may be empty)
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "grid/formula_parser.h"
#include "grid/grid_model.h"

namespace vl::grid {
namespace {

// One test case. The three tables below are arrays of these, and GoogleTest hands one at a time to
// runScenario.
struct Scenario {
    // Also becomes part of the GoogleTest test name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    // The steps, separated by line feeds and run from top to bottom.
    const char* script;
};

// Turns a reference into {column, row}, both counted from 1: D73 gives {4, 73}. A malformed
// reference is reported as a failure, but the function still returns a pair, because EXPECT_TRUE
// does not stop it.
std::pair<int, int> cellOf(const QString& ref) {
    // Static, so the pattern is compiled once for all steps; the anchors reject anything before or
    // after the reference.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)(\\d+)$"));
    const auto m = re.match(ref);
    EXPECT_TRUE(m.hasMatch()) << ref.toStdString();
    return {columnNumber(m.captured(1)), m.captured(2).toInt()};
}

// Returns void because ASSERT_EQ, used in the eq step, can only leave a function without a result.
void runScenario(const Scenario& sc) {
    GridModel g;
    // Gives the number cells two decimals, which is why a show step expects 12.50 for 12.5 and
    // 133.33 for 133.333.
    g.setCellFormat(Block::all(), CellFormat::number(2));
    const QStringList lines = QString::fromUtf8(sc.script).split(u'\n');
    int lineNo = 0;
    for (const QString& raw : lines) {
        // Counted before blank lines and # lines are skipped, so the number in a failure message
        // matches the script.
        ++lineNo;
        // Trimming also removes blanks at the end, so the step "show E1 " has an empty rest and
        // expects an empty text.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString op = line.section(u' ', 0, 0);
        const QString arg = line.section(u' ', 1, 1);
        // Each single blank separates fields, and everything from the third field on is kept with
        // its inner blanks. In "fx G80   ( e80 *  3 )" the formula therefore still starts with two
        // blanks, which the parser has to accept. A second blank before the cell would leave arg
        // empty.
        const QString rest = line.section(u' ', 2);
        SCOPED_TRACE(std::string(sc.name) + " line " + std::to_string(lineNo) + ": " +
                     line.toStdString());
        // The two steps without a cell are handled first, since cellOf would report a failure for
        // them.
        if (op == "recalc") {
            g.recalc();
        } else if (op == "auto") {
            // Anything other than on switches it off.
            g.setAutoRecalc(arg == "on");
        } else {
            const auto [c, r] = cellOf(arg);
            if (op == "num") {
                g.setNumber(c, r, rest.toDouble());
            } else if (op == "text") {
                // The text format must come first: in a number cell the text 42 would be stored as
                // the number 42, and the scenarios on numeric texts would not test a text at all.
                g.setCellFormat(Block::cell(c, r), CellFormat::text());
                g.setText(c, r, rest);
            } else if (op == "fx") {
                // The returned status is not looked at here. A formula that does not parse stays
                // in the cell with an error value, which an err step then checks.
                g.setFormula(Block::cell(c, r), rest);
            } else if (op == "eq") {
                const CellValue v = g.value(c, r);
                // A cell that holds no number ends the scenario here, as comparing v.number would
                // say nothing; the message names the error found instead.
                ASSERT_EQ(v.kind, CellValue::Kind::Number)
                    << "error " << formulaErrorText(v.error).toStdString();
                const double want = rest.toDouble();
                // The tolerance grows with the expected value but does not fall below 1e-9: for
                // 600 it is 6e-7, for 0.5 it is 1e-9.
                EXPECT_NEAR(v.number, want, 1e-9 * std::max(1.0, std::fabs(want)));
            } else if (op == "err") {
                // Scripts leave out the leading # of the error text, so DIV/0! is compared with
                // #DIV/0!.
                EXPECT_EQ(formulaErrorText(g.formulaError(c, r)), u'#' + rest);
                // Error texts are hidden unless setShowErrorTexts is on, so the cell must look
                // empty although it holds an error.
                EXPECT_EQ(g.text(c, r), QString());
            } else if (op == "show") {
                EXPECT_EQ(g.text(c, r), rest);
            } else {
                // A mistyped step has to fail, or its scenario would pass without checking
                // anything.
                ADD_FAILURE() << "unknown step";
            }
        }
    }
}

// Needs no members of its own; it exists so that one test body can be instantiated with the three
// tables.
class FormulaScenario : public ::testing::TestWithParam<Scenario> {};
TEST_P(FormulaScenario, Runs) { runScenario(GetParam()); }

// The shapes the report places: plain atom, the comparison forms, percent wrapping,
// calculations over atoms and column calculations (with the percent-reference form).
const Scenario kReportShapes[] = {
    {"PlainAtom", "num W73 12.5\nfx D73 W73\nrecalc\neq D73 12.5\nshow D73 12.50"},
    {"Difference", "num W73 10\nnum X73 4\nfx D73 (W73) - (X73)\nrecalc\neq D73 6"},
    {"Ratio", "num W73 10\nnum X73 4\nfx D73 (W73) / (X73)\nrecalc\neq D73 2.5"},
    {"IndexShare", "num W73 3\nnum X73 4\nfx D73 100*(W73) / (X73)\nrecalc\neq D73 75"},
    {"IndexReversed",
     "num W73 3\nnum X73 4\nfx D73 100*(X73) / (W73)\nrecalc\neq D73 133.33333333333334\nshow D73 "
     "133.33"},
    {"IndexDifference",
     "num D73 15\nnum E73 10\nfx F73 100*((D73) - (E73))/(E73)\nrecalc\neq F73 50"},
    {"PercentDifference",
     "num W73 15\nnum X73 10\nfx D73 ((W73) - (X73))/(X73)\nrecalc\neq D73 0.5"},
    {"PercentWrapped", "num W73 1\nnum X73 8\nfx D73 100*((W73) / (X73))\nrecalc\neq D73 12.5"},
    {"PercentDiffWrapped",
     "num W73 9\nnum X73 12\nfx D73 100*(((W73) - (X73))/(X73))\nrecalc\neq D73 -25"},
    {"CalculationBase", "num P73 9\nnum Q73 3\nfx D73 (P73)/(Q73)\nrecalc\neq D73 3"},
    {"CalculationIndex",
     "num P73 9\nnum Q73 3\nnum R73 1\nnum S73 2\nfx D73 100*(P73/Q73) / (R73/S73)\nrecalc\neq D73 "
     "600"},
    {"CalculationDecimals", "num P73 4\nfx D73 (P73*1.5)-0.25\nrecalc\neq D73 5.75"},
    {"ColumnCalc", "num E80 2\nnum F80 5\nfx G80 (2*E80)+(3*F80)\nrecalc\neq G80 19"},
    {"ColumnCalcPercentRef",
     "num E80 50\nnum F80 5\nfx G80 (2*(E80/100))+(3*F80)\nrecalc\neq G80 16"},
    {"TwoLetterColumn", "num AA80 7\nnum AB80 3\nfx AC80 AA80-AB80\nrecalc\neq AC80 4"},
    {"LowerCaseAndBlanks", "num E80 2\nfx G80   ( e80 *  3 ) \nrecalc\neq G80 6"},
    {"Precedence",
     "num D73 2\nnum E73 3\nnum F73 4\nfx G73 D73+E73*F73-F73/D73\nrecalc\neq G73 12"},
    {"LeftAssociative", "fx G73 100/10/2-3-1\nrecalc\neq G73 1"},
    {"UnaryMinus", "num D73 5\nfx G73 -D73*-2 - -(3)\nrecalc\neq G73 13"},
    {"UnaryPlus", "num D73 5\nfx G73 +D73\nrecalc\neq G73 5"},
    {"DifferenceReversed", "num W73 10\nnum X73 4\nfx D73 (X73) - (W73)\nrecalc\neq D73 -6"},
    {"CalculationDifference",
     "num P73 9\nnum Q73 3\nnum R73 8\nnum S73 4\nfx D73 (P73/Q73) - (R73/S73)\nrecalc\neq D73 1"},
    {"CalculationIndexDifference",
     "num P73 9\nnum Q73 3\nnum R73 8\nnum S73 4\nfx D73 100*((P73/Q73) - (R73/S73))/(R73/S73)\n"
     "recalc\neq D73 50"},
    {"CalculationPercentWrapped",
     "num P73 1\nnum Q73 4\nnum R73 1\nnum S73 2\nfx D73 100*((P73/Q73) / (R73/S73))\nrecalc\neq "
     "D73 50"},
    {"HundredInParens", "num W73 3\nnum X73 4\nfx D73 (100*W73)/(X73)\nrecalc\neq D73 75"},
    {"ColumnCalcPastZ", "num AA80 6\nnum E80 2\nfx AB80 (AA80/E80)-1\nrecalc\neq AB80 2"},
    // Forty atoms: longer than the evaluator's fixed stack.
    {"LongCalculation",
     "num D1 1\nnum D40 2\nfx E1 "
     "D1+D2+D3+D4+D5+D6+D7+D8+D9+D10+D11+D12+D13+D14+D15+D16+D17+D18+D19+"
     "D20+D21+D22+D23+D24+D25+D26+D27+D28+D29+D30+D31+D32+D33+D34+D35+D36+D37+D38+D39+D40\n"
     "recalc\neq E1 3"},
    {"DeepRightOperands",
     "num D1 2\nfx E1 D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*("
     "D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1*(D1))))))))))))))))))))))))))))))))"
     ")\nrecalc\neq E1 17179869184"},
};
// The function at the end makes the test name end in the scenario name, as in PlainAtom, rather
// than in an index. Two results to trace: LongCalculation gives 3 because D2 to D39 are empty and
// count as 0, leaving 1+2; UnaryMinus gives -5*-2 = 10, and subtracting -3 makes 13.
INSTANTIATE_TEST_SUITE_P(ReportShapes, FormulaScenario, ::testing::ValuesIn(kReportShapes),
                         [](const auto& i) { return std::string(i.param.name); });

// Empty cells, texts, division by zero, errors that propagate, references past the
// capacity, syntax errors.
const Scenario kValues[] = {
    {"EmptyIsZero", "num D73 5\nfx F73 D73+E73\nrecalc\neq F73 5"},
    {"EmptyDivisorIsDivZero", "num D73 5\nfx F73 100*(D73) / (E73)\nrecalc\nerr F73 DIV/0!"},
    {"ZeroDivisor", "num D73 5\nnum E73 0\nfx F73 (D73) / (E73)\nrecalc\nerr F73 DIV/0!"},
    {"ZeroOverZero", "fx F73 0/0\nrecalc\nerr F73 DIV/0!"},
    {"ErrorPropagates",
     "num D73 1\nfx E73 D73/0\nfx F73 E73+1\nrecalc\nerr E73 DIV/0!\nerr F73 DIV/0!"},
    {"NumericText", "text D73 42\nfx F73 D73*2\nrecalc\neq F73 84"},
    {"BlankText", "text D73  \nfx F73 D73+1\nrecalc\neq F73 1"},
    {"NonNumericText", "text D73 East\nfx F73 D73*2\nrecalc\nerr F73 VALUE!"},
    {"RowPastCapacity", "fx F73 D10001+1\nrecalc\nerr F73 REF!"},
    {"ColumnPastCapacity", "fx F73 SG73+1\nrecalc\nerr F73 REF!"},
    {"HugeReference", "fx F73 ZZZZZZZ99999999999+1\nrecalc\nerr F73 REF!"},
    {"LastCellInRange", "num SF10000 3\nfx F73 SF10000*2\nrecalc\neq F73 6"},
    {"Overflow", "num D73 1e300\nfx F73 D73*D73\nrecalc\nerr F73 NUM!"},
    {"SyntaxUnbalanced", "fx F73 (D73+1\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxTrailingOp", "fx F73 D73+\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxLetterOnly", "fx F73 A+1\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxBadChar", "fx F73 D73^2\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxTwoOperands", "fx F73 D73 E73\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxEmptyParens", "fx F73 ()\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxExtraClose", "fx F73 D73)\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxTwoPoints", "fx F73 1.2.3\nrecalc\nerr F73 SYNTAX!"},
    {"SyntaxNumberThenColumn", "num E80 2\nfx F73 2E80\nrecalc\nerr F73 SYNTAX!"},
    {"RowZero", "fx F73 D0+1\nrecalc\nerr F73 REF!"},
    {"SyntaxFeedsDependents", "fx E73 D73*\nfx F73 E73+1\nrecalc\nerr F73 SYNTAX!"},
};
// The capacity cases follow from 500 columns and 10000 rows: SF is column 19*26+6 = 500 and still
// valid, SG is 501 and gives REF!, as does row 10001.
INSTANTIATE_TEST_SUITE_P(Values, FormulaScenario, ::testing::ValuesIn(kValues),
                         [](const auto& i) { return std::string(i.param.name); });

// Dependency order, cycles and the automatic recalculation switch.
const Scenario kRecalc[] = {
    // Placed bottom-up so that a single row-major pass would read stale values.
    {"Chain", "auto off\nfx D5 D4*2\nfx D4 D3+1\nfx D3 D2+1\nnum D2 1\nrecalc\neq D5 6\neq D4 3"},
    {"Diamond", "auto off\nfx E1 C1+D1\nfx C1 B1*2\nfx D1 B1*3\nnum B1 2\nrecalc\neq E1 10"},
    {"SelfCycle", "fx D1 D1+1\nrecalc\nerr D1 CYCLE!"},
    {"TwoCycleAndDependent",
     "fx D1 E1+1\nfx E1 D1+1\nfx F1 E1*2\nfx G1 5\nrecalc\nerr D1 CYCLE!\nerr E1 CYCLE!\nerr F1 "
     "CYCLE!\neq G1 5"},
    {"AutoOn", "num D1 2\nfx E1 D1*10\neq E1 20\nnum D1 3\neq E1 30"},
    {"AutoOffWaits", "num D1 2\nfx E1 D1*10\nauto off\nnum D1 3\neq E1 20\nrecalc\neq E1 30"},
    {"AutoOnAgainRecalcs", "auto off\nnum D1 2\nfx E1 D1*10\nshow E1 \nauto on\neq E1 20"},
};
// In Chain one recalc has to work in the order of the references, not of the cells: D2 is 1, so D3
// is 2, D4 is 3 and D5 is 6. A cell that reads from a cycle gets CYCLE! too, while an unrelated
// one keeps its value.
INSTANTIATE_TEST_SUITE_P(Recalc, FormulaScenario, ::testing::ValuesIn(kRecalc),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FormulaParse, StatusNamesTheFault) {
    GridModel g;
    const FormulaStatus bad = g.setFormula(Block::cell(4, 73), "(D73+1");
    EXPECT_FALSE(bad.ok);
    // Positions count from 0. The formula has six characters, so 6 points just behind the last
    // one, where the bracket was expected.
    EXPECT_EQ(bad.position, 6);
    EXPECT_EQ(bad.message, "Missing \")\"");
    EXPECT_EQ(g.formula(4, 73), "(D73+1");  // kept, as a #SYNTAX! value

    const FormulaStatus bad2 = g.setFormula(Block::cell(4, 73), "D73 # 2");
    EXPECT_FALSE(bad2.ok);
    // The # is the fifth character, at index 4.
    EXPECT_EQ(bad2.position, 4);

    // A valid formula may replace a faulty one in the same cell.
    EXPECT_TRUE(g.setFormula(Block::cell(4, 73), "100*((D74) - (E74))/(E74)").ok);

    const auto deep = compileFormula(QString(500, u'(') + "1" + QString(500, u')'));
    EXPECT_FALSE(deep->ok);  // bounded depth, no stack exhaustion
}

TEST(FormulaCells, RemovingFormulaKeepsValue) {
    GridModel g;
    g.setCellFormat(Block::all(), CellFormat::number(2));
    g.setNumber(5, 73, 4);
    // The references are not shifted from cell to cell: D74 and D75 read E73 as well, so all three
    // show 4*2 = 8.00.
    g.setFormula(Block::range(4, 73, 4, 75), "E73*2");  // same text in each cell
    EXPECT_EQ(g.text(4, 74), "8.00");
    EXPECT_EQ(g.formulaCount(), 3);
    // An empty formula removes the ones in the block.
    g.setFormula(Block::range(4, 73, 4, 75), "");
    EXPECT_EQ(g.formulaCount(), 0);
    EXPECT_EQ(g.text(4, 75), "8.00");
    // With the formula still in place D75 would now show 2.00.
    g.setNumber(5, 73, 1);
    EXPECT_EQ(g.text(4, 75), "8.00");  // a plain value now

    g.setFormula(Block::cell(6, 1), "1/0");
    EXPECT_EQ(g.text(6, 1), "");
    g.setShowErrorTexts(true);
    EXPECT_EQ(g.text(6, 1), "#DIV/0!");
    // Automatic recalculation must not bring the old formula back, so both its text and the count
    // are checked.
    g.setText(6, 1, "5");  // typing over a formula removes it
    EXPECT_EQ(g.formula(6, 1), "");
    EXPECT_EQ(g.formulaCount(), 0);
}

}  // namespace
}  // namespace vl::grid
