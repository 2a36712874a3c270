/*
 * Turns column definitions into grid formula text and uses the grid to compute the values that
 * data columns show. EnterColumnCalculation takes a letter formula from the user and stores it
 * once checkColumnFormula accepts it. formulaOrThrow then picks one of two builders:
 * columnCalculationFormula for such a stored formula, dataColumnFormula for a column computed from
 * its atom cells. SetFormulasAndRecalc runs the second builder down the result rows, has the grid
 * calculate, and strips the formulas again. Automatic recalculation is held off during that run,
 * so placing a formula does not set off a calculation of its own.
 */
#include "layout/formula_columns.h"

#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "grid/formula_parser.h"
#include "grid/grid_scopes.h"
#include "layout/formats.h"
#include "layout/report_grid.h"

namespace vl::layout {

using grid::Block;

namespace {

using grid::RecalcOff;

// Letter of a grid column as the user sees it (grid column 4 = A).
QString userLetter(int gridCol) { return ColumnLetters(gridCol - 3); }

// Letters must already be capitals, so callers convert the text first. The check below 128 keeps
// out digits of other scripts, which isDigit also accepts. A decimal point is not in the list, so
// "0.5*B" is refused at the point.
bool allowedFormulaChar(QChar ch) {
    if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) return true;
    if (ch.isDigit() && ch.unicode() < 128) return true;
    switch (ch.unicode()) {
        case ' ':
        case '+':
        case '-':
        case '*':
        case '/':
        case '(':
        case ')':
            return true;
        default:
            return false;
    }
}

bool isLetter(QChar ch) { return ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'); }

// Recalculates every formula once: automatic recalculation on for the recalculation and
// off again.
void recalcOnce(grid::GridModel& m) {
    // SetFormulasAndRecalc holds automatic recalculation off, so it takes the on-and-off path
    // below. Either way the setting ends as it began.
    if (m.autoRecalc()) {
        m.recalc();
        return;
    }
    m.setAutoRecalc(true);
    m.setAutoRecalc(false);
}

}  // namespace

QString cellReference(int col, int row) { return grid::columnName(col) + QString::number(row); }

// The terms are put in parentheses because they can be whole expressions: with a = "(P73)+(Q73)",
// a bare division would apply to Q73 alone. "Index", "Share" and "Index Difference" carry their
// own factor 100. "Ratio", "Percent" and "Percent Difference" do not, and get it from
// percentWrapped when the column has a percent format.
QString compareFormula(const QString& t, const QString& a, const QString& b) {
    if (t == QLatin1String("Difference")) return "(" + a + ") - (" + b + ")";
    if (t == QLatin1String("Ratio")) return "(" + a + ") / (" + b + ")";
    if (t == QLatin1String("Index") || t == QLatin1String("Share"))
        return "100*(" + a + ") / (" + b + ")";
    if (t == QLatin1String("Index Difference"))
        return "100*((" + a + ") - (" + b + "))/(" + b + ")";
    if (t == QLatin1String("Percent")) return "(" + a + ") / (" + b + ")";
    if (t == QLatin1String("Percent Difference")) return "((" + a + ") - (" + b + "))/(" + b + ")";
    return a;
}

// "2,A/B" gives 2 atoms and the letter formula "A/B". The split is at the first comma, and the
// rest is kept untrimmed. "A/B", "0,A" and "x,A" all give nothing.
std::optional<AtomCount> parseCalculationAtomCount(const QString& text) {
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    bool ok = false;
    const int m = text.left(comma).trimmed().toInt(&ok);
    if (!ok || m < 1) return std::nullopt;
    return AtomCount{m, text.mid(comma + 1)};
}

QString substituteAtomLetters(const QString& letterFormula, int m,
                              const std::function<QString(int)>& ref) {
    QString out = letterFormula;
    int from = 0;
    for (int b = 1; b <= m; ++b) {
        const QChar letter(QChar(u'A').unicode() + b - 1);
        // The search starts behind the last insertion because references contain letters
        // themselves. With "A/B" and m = 2, A at 0 becomes "(P73)" and from moves to 5; B is then
        // found at 6, giving "(P73)/(Q73)". Letters are thus expected in alphabetical order, one
        // occurrence each.
        const int at = out.indexOf(letter, from);
        if (at < 0) continue;
        const QString r = ref(b);
        out.replace(at, 1, r);
        from = at + int(r.size());
    }
    return out;
}

// "Column Calculation" is not in the list, so a column calculation cannot refer to another one or
// to itself, which rules out circular references.
bool isReferenceableAggregation(const QString& t) {
    static const QStringList kTypes = {QStringLiteral("Sum"),
                                       QStringLiteral("Count"),
                                       QStringLiteral("Max"),
                                       QStringLiteral("Min"),
                                       QStringLiteral("Avg"),
                                       QStringLiteral("AvgPeriodSum"),
                                       QStringLiteral("AvgPeriodCount"),
                                       QStringLiteral("Calculation")};
    return kTypes.contains(t);
}

// Stops at the first fault, so the message concerns the leftmost offending character. The grammar
// is tried last, on a formula whose letters have all been found usable.
ColumnFormulaCheck checkColumnFormula(const QString& formula, const ReportGrid& rg) {
    ColumnFormulaCheck out;
    const int first = rg.firstDataCol();
    const int last = rg.lastReportCol();
    QString probe;  // the formula with each letter as a cell reference, for the grammar
    for (QChar ch : formula) {
        if (!allowedFormulaChar(ch)) {
            out.kind = ColumnFormulaCheck::Kind::BadCharacter;
            out.message = "The character " + QString(ch) +
                          " is not allowed in a column formula. Please try again.";
            return out;
        }
        if (!isLetter(ch)) {
            probe += ch;
            continue;
        }
        // A is the first report column, so C gives kFirstReportCol + 2. Row header columns have
        // letters too, but lie before first and are refused.
        const int col = kFirstReportCol + (ch.unicode() - 'A');
        if (col < first || col > last) {
            out.kind = ColumnFormulaCheck::Kind::OutOfRange;
            out.message = "Your reference to column " + QString(ch) +
                          " is invalid. Please use letters between " + userLetter(first) + " and " +
                          userLetter(last) + ".";
            return out;
        }
        if (!isReferenceableAggregation(rg.GetAggregationType(col))) {
            out.kind = ColumnFormulaCheck::Kind::Unsupported;
            out.message =
                "The columns referenced in your formula must be aggregate or regular "
                "calculation columns. You can't use column " +
                QString(ch);
            return out;
        }
        // Zero means that no letter has been accepted yet. The value survives a later fault, so
        // the caller can take a format from a refused formula as well.
        if (out.firstLetterCol == 0) out.firstLetterCol = col;
        // The row does not matter for the grammar; the first result row merely makes the letter a
        // complete cell reference.
        probe += cellReference(col, row::kFirstResult);
    }
    if (!grid::compileFormula(probe)->ok) {
        out.kind = ColumnFormulaCheck::Kind::NotWellFormed;
        out.message = "The formula " + formula +
                      " is not a complete formula. Please check its operators and "
                      "parentheses and try again.";
    }
    return out;
}

FormulaColumns::FormulaColumns(ReportGrid& grid, ErrorHandler& handler, Formats& formats,
                               StatusDisplay& status, TaskTimer& timer, ColumnRemoval& columns)
    : rg_(grid),
      handler_(handler),
      formats_(formats),
      status_(status),
      timer_(timer),
      columns_(columns) {}

// "(W73) / (X73)" with a percent format becomes "100*((W73) / (X73))". An "Index" formula already
// begins with "100*" and is left alone, since a second factor would make it 100 times too large.
// Callers must sort out kNoFormula beforehand, or the blank would be wrapped as well.
QString FormulaColumns::percentWrapped(const QString& f, const QString& spec) {
    if (!isPercentFormat(spec)) return f;
    if (f.startsWith(QLatin1String("100*")) || f.startsWith(QLatin1String("(100*"))) return f;
    return "100*(" + f + ")";
}

QString FormulaColumns::columnCalculationFormula(int c, int r) const {
    const QString stored = rg_.GetColField(c);
    QString out;
    const QString rowText = QString::number(r);
    for (QChar ch : stored) {
        if (!isLetter(ch)) {
            out += ch;
            continue;
        }
        const int col = kFirstReportCol + (ch.unicode() - 'A');
        const QString ref = grid::columnName(col) + rowText;
        // A percent column holds its value times 100, so the division restores the fraction: 45
        // counts as 0.45. In row 75 the stored "A+B", with B a percent column, reads
        // "D75+(E75/100)".
        if (rg_.GetFormatSpec(col).endsWith(QLatin1Char('%')))
            out += "(" + ref + "/100)";
        else
            out += ref;
    }
    return out;
}

QString FormulaColumns::dataColumnFormula(int c, int r) const {
    const grid::GridModel& m = rg_.model();
    const int s = rg_.stride();
    const QString agg = rg_.GetAggregationType(c);
    const bool comparison = !rg_.GetCompareType(c).isEmpty();
    QString a;
    QString b;
    if (agg == kAggCalculation) {
        const QString atomText = rg_.GetAtomCount(c);
        const std::optional<AtomCount> ac = parseCalculationAtomCount(atomText);
        if (!ac)
            throw VlError(errnum::kInvalidArgument,
                          "The Atom Count of calculation column " + userLetter(c) + " (\"" +
                              atomText + "\") holds no formula.",
                          QStringLiteral("Formula"));
        // Base atoms come first, then the versus atoms in the same order. With c = 5, s = 20 and 2
        // atoms, the base cells are in columns 25 and 45, the versus cells in 65 and 85. One empty
        // atom leaves the whole cell without a formula, so a gap is not calculated as a zero.
        for (int k = 1; k <= ac->atoms; ++k) {
            if (m.text(c + k * s, r).isEmpty()) return kNoFormula;
            if (comparison && m.text(c + (ac->atoms + k) * s, r).isEmpty()) return kNoFormula;
        }
        // Each atom reference stands in parentheses: "A/B" reads "(P73)/(Q73)".
        a = substituteAtomLetters(ac->letterFormula, ac->atoms,
                                  [&](int k) { return "(" + cellReference(c + k * s, r) + ")"; });
        if (comparison)
            b = substituteAtomLetters(ac->letterFormula, ac->atoms, [&](int k) {
                return "(" + cellReference(c + (ac->atoms + k) * s, r) + ")";
            });
    } else {
        // Other aggregations have a single atom per term: the base one stride to the right, the
        // versus two strides.
        if (m.text(c + s, r).isEmpty()) return kNoFormula;
        if (comparison && m.text(c + 2 * s, r).isEmpty()) return kNoFormula;
        a = cellReference(c + s, r);
        b = cellReference(c + 2 * s, r);
    }
    // Reversing only has a meaning for a comparison; without one the base term stays.
    if (comparison && rg_.GetReverseFlag(c) == kTrue) std::swap(a, b);
    return compareFormula(rg_.GetCompareType(c), a, b);
}

// Lets errors through, so that a caller can tell a failure from a cell that simply has no formula.
// Formula merges the two cases; SetFormulasAndRecalc keeps them apart.
QString FormulaColumns::formulaOrThrow(int c, int r) const {
    if (!rg_.isDataCol(c)) return kNoFormula;
    if (rg_.GetAggregationType(c) == kAggColumnCalculation) return columnCalculationFormula(c, r);
    return dataColumnFormula(c, r);
}

QString FormulaColumns::Formula(int c, int r) {
    // Set beforehand because a failing step never reaches the assignment, and this blank is then
    // the answer.
    QString f = kNoFormula;
    Procedure p(handler_, QStringLiteral("Formula"), kModule);
    p.step([&] { f = formulaOrThrow(c, r); });
    return f;
}

void FormulaColumns::EnterColumnCalculation(int p) {
    Procedure proc(handler_, QStringLiteral("EnterColumnCalculation"), kModule);
    auto removeColumn = [&] { columns_.deleteCol(p); };
    proc.step([&] {
        const QString field = rg_.GetColField(p);
        // Editing a column that already has a formula: Cancel keeps the column as it was
        // rather than deleting it with its definition.
        const bool reedit = !field.isEmpty() && field != kReportColumnsField;
        // Kept because a refused attempt may already have changed the Format Spec; Cancel has to
        // put it back along with leaving the formula alone.
        const QString oldFormat = rg_.GetFormatSpec(p);
        QString proposal = reedit ? field : QString();
        for (;;) {
            const std::optional<QString> answer =
                handler_.ui().inputBox(kColumnCalculationPrompt, kAggColumnCalculation, proposal);
            if (!answer && reedit) {
                rg_.SetFormatSpec(p, oldFormat);
                return;
            }
            // An answer of blanks counts as empty, and removes the column even when an existing
            // formula was being edited.
            if (!answer || answer->trimmed().isEmpty()) {
                removeColumn();
                return;
            }
            const QString formula = answer->toUpper();
            const ColumnFormulaCheck check = checkColumnFormula(formula, rg_);
            // Happens before the outcome is looked at, so the last attempt that had an accepted
            // letter decides the format.
            if (check.firstLetterCol != 0)
                rg_.SetFormatSpec(p, rg_.GetFormatSpec(check.firstLetterCol));
            switch (check.kind) {
                case ColumnFormulaCheck::Kind::Ok:
                    rg_.SetColField(p, formula);
                    return;
                case ColumnFormulaCheck::Kind::Unsupported:
                    handler_.ui().msgBox(check.message);
                    removeColumn();
                    return;
                // These faults can be corrected by typing, so the break leaves just the switch and
                // the loop asks again with the refused text.
                case ColumnFormulaCheck::Kind::BadCharacter:
                case ColumnFormulaCheck::Kind::OutOfRange:
                case ColumnFormulaCheck::Kind::NotWellFormed:
                    handler_.ui().msgBox(check.message);
                    proposal = formula;
                    break;
            }
        }
    });
}

void FormulaColumns::SetFormulasAndRecalc(StatusBar& bar, int pass) {
    grid::GridModel& m = rg_.model();
    Procedure proc(handler_, QStringLiteral("SetFormulasAndRecalc"), kModule);
    RecalcOff recalcOff(m);
    int count = 0;
    const int first = rg_.firstDataCol();
    const int lastCol = rg_.lastReportCol();
    for (int j = first; j <= lastCol && !proc.leaving(); ++j) {
        // A return inside the step ends this column alone; the loop goes on with the next.
        proc.step([&] {
            if (rg_.GetAggregationType(j) == kAggColumnCalculation) return;
            // Comes before the pass 2 test, so the ranked columns passed over there are marked
            // full as well.
            rg_.SetStatus(j, kStatusFull);
            if (pass == 2) {
                const QString d = rg_.GetDisplayType(j);
                if (d == QLatin1String("Rank") || d == QLatin1String("Tertile") ||
                    d == QLatin1String("Quartile"))
                    return;
            }
            const int lastRow = m.lastUsedRow();
            if (lastRow < row::kFirstResult) return;
            const QString spec = rg_.GetFormatSpec(j);
            bool columnFailed = false;
            for (int i = row::kFirstResult; i <= lastRow; ++i) {
                ++count;
                status_.DisplayStatusBar(bar, QStringLiteral("Formula "), QString::number(count));
                if (i == row::kFirstResult) formats_.SetFormat(j, false);
                QString f = kNoFormula;
                if (!columnFailed) {
                    // One failure of a column's formula is handled once, not per row.
                    Procedure fp(handler_, QStringLiteral("Formula"), kModule);
                    bool built = false;
                    fp.step([&] {
                        f = formulaOrThrow(j, i);
                        built = true;
                    });
                    // The flag is needed because f is a blank both after a failure and for an
                    // empty atom. After a failure the remaining rows are still visited, so that
                    // old values in them are cleared.
                    if (!built) {
                        columnFailed = true;
                        f = kNoFormula;
                    }
                }
                if (f.isEmpty() || f == kNoFormula) {
                    // An atom without a value: the cell stays empty.
                    if (!m.isEmpty(j, i)) m.clearBlock(Block::cell(j, i));
                } else {
                    m.setFormula(Block::cell(j, i), percentWrapped(f, spec));
                }
            }
            status_.DisplayStatusBar(bar, QStringLiteral("Recalculating column "), QString());
            // Must come between placing and removing: the formulas need to be calculated before
            // they go, or the cells would not hold this run's values.
            recalcOnce(m);
            m.setFormula(Block::range(j, row::kFirstResult, j, lastRow), QString());
        });
    }
    timer_.Tasktiming(QStringLiteral("Place formulas (no recalc)."));
}

}  // namespace vl::layout
