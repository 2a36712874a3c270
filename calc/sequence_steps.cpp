/*
 * Turns column values into ranks, tertile and quartile labels, cumulative and moving values and
 * the digit of the special metric, writing each result over the cell it belongs to. RanksAndLabels
 * sorts the rows for a column before writeLabels numbers them; SequentialFunctions takes the rows
 * as they stand, so their final order must be in place before it runs. In both, the database type
 * and the column's compare type decide whether the work is done here. Ranks and running values
 * replace their own input, so a second run over the same cells would rank ranks and cumulate
 * totals.
 */
#include "calc/sequence_steps.h"

#include "calc/exception_steps.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/error_handler.h"
#include "connection/dialect.h"
#include "grid/grid_model.h"
#include "grid/grid_scopes.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/headings.h"
#include "layout/report_grid.h"

namespace vl::calc {

using grid::Block;
using layout::ReportGrid;
namespace row = layout::row;

namespace {

const QString kRank = QStringLiteral("Rank");
const QString kTertile = QStringLiteral("Tertile");
const QString kQuartile = QStringLiteral("Quartile");
const QString kCume = QStringLiteral("Cume");
const QString kMovingSum = QStringLiteral("MovingSum");
const QString kMovingAvg = QStringLiteral("MovingAvg");

using grid::RecalcOff;

// Empty cells and the single blank of a value that could not be computed hold no value.
bool holdsValue(const QString& text) { return !text.isEmpty() && text != QLatin1String(" "); }

// The number a cell holds: its number, or a text that reads as one once its first "$"
// (and any thousands separators) are gone.
std::optional<double> numericValue(const grid::CellValue& v) {
    if (v.kind == grid::CellValue::Kind::Number) return v.number;
    if (v.kind != grid::CellValue::Kind::Text) return std::nullopt;
    QString t = layout::RemoveCurrency(v.text).trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

// Labels from best to worst, for the tie rule.
int labelOrder(const QString& label) {
    // A smaller index means a better label. Both families share the list, but one column holds
    // only one of them, so they are not compared with each other.
    static const QStringList order{"High", "Medium", "Low", "1st", "2nd", "3rd", "4th"};
    return int(order.indexOf(label));
}

}  // namespace

bool sortsForDisplay(const QString& displayType) {
    return !displayType.isEmpty() && !displayType.startsWith(kMovingSum) &&
           !displayType.startsWith(kMovingAvg);
}

bool labelsComputedHere(const QString& databaseType, const QString& displayType,
                        const QString& compareType) {
    // False only when the dialect has display functions, the display type is not Quartile and
    // there is no compare type. Quartiles and compared columns are thus labelled here on every
    // database.
    return !(dialectFor(databaseType).databaseDisplayFunctions && displayType != kQuartile &&
             compareType.isEmpty());
}

bool sequencesComputedHere(const QString& databaseType, const QString& compareType) {
    return !(dialectFor(databaseType).databaseDisplayFunctions && compareType.isEmpty());
}

QString tertileLabel(int c, int n0) {
    // Compares c / (n0 + 1) with one and two thirds in whole numbers, without dividing. With 10
    // rows t is 11: places 1 to 3 are High (9 < 11), 4 to 7 Medium (21 < 22) and 8 to 10 Low.
    const int t = n0 + 1;
    if (3 * c < t) return QStringLiteral("High");
    if (3 * c < 2 * t) return QStringLiteral("Medium");
    return QStringLiteral("Low");
}

QString quartileLabel(int c, int n0) {
    // With 10 rows t is 11, which gives places 1 and 2 the label 1st, 3 to 5 2nd, 6 to 8 3rd, and
    // 9 and 10 4th.
    const int t = n0 + 1;
    if (4 * c < t) return QStringLiteral("1st");
    if (4 * c < 2 * t) return QStringLiteral("2nd");
    if (4 * c < 3 * t) return QStringLiteral("3rd");
    return QStringLiteral("4th");
}

void writeLabels(ReportGrid& grid, ErrorHandler& handler, int j, int n0) {
    const QString display = grid.GetDisplayType(j);
    const bool rank = display == kRank;
    const bool tertile = display == kTertile;
    const bool quartile = display == kQuartile;
    if (!rank && !tertile && !quartile) return;
    grid::GridModel& m = grid.model();
    const QString spec = grid.GetFormatSpec(j);
    {
        RecalcOff recalc(m);
        const int last = m.lastUsedRow();
        int c = 0;
        int prevRank = 0;
        QString prevText;       // rank: the previous non-empty cell's text
        QString prevFormatted;  // labels: the previous non-empty cell's value in the format
        QString prevLabel;
        for (int r = row::kFirstResult; r <= last; ++r) {
            // Stopping here relies on the sort having put the break rows last; on unsorted rows
            // everything below the first break row would stay unlabelled.
            if (isBreakRow(m, r)) break;
            const QString text = m.text(j, r);
            if (!holdsValue(text)) continue;
            ++c;
            const Block cell = Block::cell(j, r);
            if (rank) {
                // Equal texts share a rank while c keeps counting, so 90, 90, 80 become 1, 1, 3.
                const int value = c > 1 && text == prevText ? prevRank : c;
                m.setCellFormat(cell, grid::CellFormat::integer());
                m.setAlignment(cell, grid::HAlign::Right);
                m.setNumber(j, r, value);
                prevText = text;
                prevRank = value;
                continue;
            }
            // Must be read before the label replaces the value. Values that look alike in the
            // column's format count as equal, even if they differ in decimals it hides.
            const QString formatted = layout::formatCellValue(m.value(j, r), spec);
            // If places 3 and 4 of 10 are equal, place 4 starts as Medium here and then takes High
            // from place 3.
            QString label = tertile ? tertileLabel(c, n0) : quartileLabel(c, n0);
            // A value equal to the one before it shares that one's label, however far the
            // run of equal values reaches.
            if (c > 1 && formatted == prevFormatted && labelOrder(prevLabel) < labelOrder(label))
                label = prevLabel;
            m.setCellFormat(cell, grid::CellFormat::staticText(false, false));
            m.setText(j, r, label);
            prevFormatted = formatted;
            prevLabel = label;
        }
    }
    layout::AlignDataRight(grid, handler, j);
    grid.SetColWidth(j, false);
}

int RanksAndLabels(ReportGrid& grid, ErrorHandler& handler, const QString& databaseType,
                   const std::function<void(int j, int n0)>& exceptionStep) {
    Procedure p(handler, QStringLiteral("CalcReport"), layout::kModule);
    const int n0 = countDataRows(grid.model());
    for (int j = layout::kFirstReportCol; j <= grid.lastReportCol() && !p.leaving(); ++j) {
        const QString display = grid.GetDisplayType(j);
        const bool exception = !grid.GetException(j).isEmpty();
        if (!sortsForDisplay(display) && !exception) continue;
        p.step([&] { sortDataRowsDescending(grid.model(), j); });
        if (labelsComputedHere(databaseType, display, grid.GetCompareType(j)))
            p.step([&] { writeLabels(grid, handler, j, n0); });
        // Comes after the labels, so where writeLabels replaced the values the exception step
        // finds ranks or labels in the cells.
        if (exception && exceptionStep) p.step([&] { exceptionStep(j, n0); });
    }
    return n0;
}

int movingWindowSize(const QString& displayType) {
    // MovingSum(6) gives 6, even without the closing bracket; MovingSum alone gives 3, and
    // MovingSum(0) or MovingSum(x) gives 1.
    const qsizetype open = displayType.indexOf(QLatin1Char('('));
    if (open < 0) return 3;
    const qsizetype close = displayType.indexOf(QLatin1Char(')'));
    const QString inner =
        close > open ? displayType.mid(open + 1, close - open - 1) : displayType.mid(open + 1);
    bool ok = false;
    const long long n = inner.trimmed().toLongLong(&ok);
    if (!ok || n < 1) return 1;
    return int(std::min<long long>(n, layout::kGridRows));
}

void cumulateColumn(ReportGrid& grid, int j) {
    grid::GridModel& m = grid.model();
    const int last = m.lastUsedRow();
    // One total runs through the whole report and is not reset at break rows: 5, empty, 7 becomes
    // 5, empty, 12.
    double total = 0;
    for (int r = row::kFirstResult; r <= last; ++r) {
        if (isBreakRow(m, r)) continue;
        const std::optional<double> v = numericValue(m.value(j, r));
        if (!v) {
            // A formula that yields no number is dropped, so a later recalculation cannot bring up
            // a value that the total left out.
            if (!m.formula(j, r).isEmpty()) m.setFormula(Block::cell(j, r), QString());
            continue;
        }
        total += *v;
        m.setNumber(j, r, total);
    }
    grid.SetColWidth(j, false);
}

void movingColumn(ReportGrid& grid, int j, int n, bool average) {
    grid::GridModel& m = grid.model();
    const int last = m.lastUsedRow();
    const QString spec = grid.GetFormatSpec(j);
    const bool percent = layout::isPercentFormat(spec);
    const QString format = spec.isEmpty() ? QStringLiteral("0") : spec;
    n = std::max(n, 1);
    // No window holds more values than there are rows, so it needs no more slots.
    const int width = std::min(n, std::max(last - row::kFirstResult + 1, 1));
    std::vector<double> window(size_t(width), 0.0);
    int entered = 0;
    for (int r = row::kFirstResult; r <= last; ++r) {
        if (isBreakRow(m, r)) continue;
        const std::optional<double> v = numericValue(m.value(j, r));
        if (!v) {
            if (!m.formula(j, r).isEmpty()) m.setFormula(Block::cell(j, r), QString());
            continue;
        }
        // The slots form a ring: with n = 3, the values 10, 20, 30, 40 give the sums 10, 30, 60,
        // 90, the 40 having overwritten the 10. Rows without a number take no slot, so the window
        // spans n values, not n rows.
        window[size_t(entered % width)] = *v;  // the oldest value drops out
        ++entered;
        double sum = 0;
        for (double x : window) sum += x;
        // Until the window is full, the divisor is the number of values so far: 10, 20, 30, 40
        // with n = 3 average to 10, 15, 20, 30.
        const double result = average ? sum / double(std::min(entered, n)) : sum;
        // A percent column keeps the number itself; other columns get text rounded by the format.
        // The window holds the values as read, so this rounding does not build up from row to row.
        if (percent)
            m.setNumber(j, r, result);
        else
            m.setText(j, r, layout::formatNumber(result, format));
    }
    grid.SetColWidth(j, false);
}

bool isSpecialMetric(const ReportGrid& grid, int j) {
    return grid.GetAggregationType(j) == layout::kAggCalculation &&
           grid.GetColField(j) == kSpecialMetricField;
}

QString specialMetricDigit(double a, double b, double c) {
    if (a == 0 || b == 0 || c == 0) return {};
    // The three signs act as bits on top of 1: a and c positive with b negative give 1 + 4 + 0 + 1
    // = 6. Results run from 1 to 8.
    return QString::number(1 + 4 * (a > 0) + 2 * (b > 0) + (c > 0));
}

bool specialMetricColumn(ReportGrid& grid, ErrorHandler& handler, int j) {
    // The digit is built from the three columns to the left, and all of them must be data columns;
    // further left, j - 3 would reach into the row headers.
    if (j < grid.firstDataCol() + 3) {
        handler.ui().msgBox(kSpecialMetricMessage);
        return false;
    }
    grid::GridModel& m = grid.model();
    const std::optional<layout::ExceptionDef> def =
        layout::ExceptionDef::parse(grid.GetException(j));
    const bool highGreen = !def || def->highGreen;
    const uint32_t topColour = highGreen ? kGreen : kRed;
    const uint32_t bottomColour = highGreen ? kRed : kGreen;
    const int last = m.lastUsedRow();
    for (int r = row::kFirstResult; r <= last; ++r) {
        if (isBreakRow(m, r)) continue;
        // A missing number becomes 0, which makes the digit empty and so clears the cell.
        const auto valueAt = [&](int c) { return numericValue(m.value(c, r)).value_or(0); };
        const QString digit = specialMetricDigit(valueAt(j - 3), valueAt(j - 2), valueAt(j - 1));
        const Block cell = Block::cell(j, r);
        if (digit.isEmpty()) {
            m.clearBlock(cell);
            continue;
        }
        m.setCellFormat(cell, grid::CellFormat::staticText(false, false));
        m.setText(j, r, digit);
        m.setTextColor(cell, kBlack);
        // Only condition 4 has an effect on this column. The comparison is by text, which for
        // one-digit limits is also numeric order: a limit of 7 paints 7 and 8.
        if (def && def->top == 4 && QString::compare(digit, def->m) >= 0)
            m.setTextColor(cell, topColour);
        if (def && def->bottom == 4 && QString::compare(digit, def->n) <= 0)
            m.setTextColor(cell, bottomColour);
    }
    return true;
}

bool sequenceColumn(ReportGrid& grid, int j) {
    const QString display = grid.GetDisplayType(j);
    if (display == kCume)
        cumulateColumn(grid, j);
    else if (display.startsWith(kMovingSum) || display.startsWith(kMovingAvg))
        movingColumn(grid, j, movingWindowSize(display), display.startsWith(kMovingAvg));
    else
        return false;
    return true;
}

int SequentialFunctions(ReportGrid& grid, ErrorHandler& handler, const QString& databaseType) {
    Procedure p(handler, QStringLiteral("CalcReport"), layout::kModule);
    grid::GridModel& m = grid.model();
    std::optional<RecalcOff> recalc;
    int treated = 0;
    // Going left to right means a metric column reads its neighbours after any cumulating or
    // averaging done to them here.
    for (int j = grid.firstDataCol(); j <= grid.lastReportCol() && !p.leaving(); ++j) {
        if (!sequencesComputedHere(databaseType, grid.GetCompareType(j))) continue;
        if (grid.GetAggregationType(j) == layout::kAggColumnCalculation) continue;
        const QString display = grid.GetDisplayType(j);
        const bool cume = display == kCume;
        const bool sum = display.startsWith(kMovingSum);
        const bool avg = display.startsWith(kMovingAvg);
        const bool metric = isSpecialMetric(grid, j);
        if (!cume && !sum && !avg && !metric) continue;
        // Recalculation goes off at the first column that needs work and stays off until the
        // function returns; without such a column it is not touched.
        if (!recalc) recalc.emplace(m);
        ++treated;
        if (cume || sum || avg) p.step([&] { sequenceColumn(grid, j); });
        if (metric) p.step([&] { specialMetricColumn(grid, handler, j); });
    }
    return treated;
}

}  // namespace vl::calc
