/*
 * Colours the highest and lowest values of report columns, then deletes the result rows that the
 * restriction options exclude. RanksAndExceptionsStep handles one column at a time: it sorts the
 * rows by that column, lets the label hook write, paints, and finally hands back the restriction
 * flags. RestrictRowsStep takes those flags but reads the text colours back from the grid, as the
 * colour of a cell is the only record that its value is an exception. Painting must therefore come
 * first, and nothing may recolour data cells in between.
 */
#include "calc/exception_steps.h"

#include <vector>

#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "calc/calc_report.h"
#include "grid/grid_model.h"
#include "grid/grid_scopes.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"

namespace vl::calc {

using grid::Block;
using grid::GridModel;
using layout::ExceptionDef;
using layout::ReportGrid;
namespace row = layout::row;

namespace {

using grid::RecalcOff;

bool displayAsksForLabels(const QString& d) {
    return !d.isEmpty() && !d.startsWith(QLatin1String("MovingSum")) &&
           !d.startsWith(QLatin1String("MovingAvg"));
}

// Value >= limit ("at or above") or value <= limit ("at or below"): as numbers when both
// are numbers, else as texts.
bool reaches(const GridModel& m, int j, int r, const QString& limit, bool above) {
    const std::optional<double> v = cellNumber(m, j, r);
    const std::optional<double> l = layout::numericValue(limit);
    if (v && l) return above ? *v >= *l : *v <= *l;
    // Reached as soon as one side is no number. Text order goes character by character, so a cell
    // with 9 is above a limit of 10x.
    const int cmp = QString::compare(m.text(j, r), limit);
    return above ? cmp >= 0 : cmp <= 0;
}

}  // namespace

bool isBreakRow(const GridModel& m, int r) { return m.text(1, r) == layout::kBreakMark; }

int countDataRows(const GridModel& m) {
    int n = 0;
    const int last = m.lastUsedRow();
    for (int r = row::kFirstResult; r <= last; ++r)
        if (!isBreakRow(m, r)) ++n;
    return n;
}

bool isBlankCell(const GridModel& m, int c, int r) {
    const QString t = m.text(c, r);
    return t.isEmpty() || t == QLatin1String(" ");
}

std::optional<double> cellNumber(const GridModel& m, int c, int r) {
    const grid::CellValue v = m.value(c, r);
    if (v.kind == grid::CellValue::Kind::Number) return v.number;
    if (v.kind != grid::CellValue::Kind::Text) return std::nullopt;
    QString t = v.text;
    const int dollar = t.indexOf(QLatin1Char('$'));
    if (dollar >= 0) t.remove(dollar, 1);
    return layout::numericValue(t);
}

int sortDataRowsDescending(GridModel& m, int j) {
    const int last = m.lastUsedRow();
    if (last < row::kFirstResult) return 0;
    const int dataRows = countDataRows(m);
    const int rows = last - row::kFirstResult + 1;
    const grid::SortKey byJ{j, grid::SortOrder::Descending};
    if (dataRows == rows) {
        m.sortRows(Block::range(1, row::kFirstResult, m.lastUsedCol(), last), std::span(&byJ, 1));
        return dataRows;
    }
    // Break rows go last: a scratch key column right of everything, 0 for data rows and 1
    // for break rows, emptied again afterwards.
    const int key = m.lastUsedCol() + 1;
    for (int r = row::kFirstResult; r <= last; ++r) m.setNumber(key, r, isBreakRow(m, r) ? 1 : 0);
    const grid::SortKey keys[2] = {{key, grid::SortOrder::Ascending}, byJ};
    // The range takes in the scratch column, so the keys travel with their rows. With break rows
    // at 75 and 78 and the last row 78, the data rows end up in 73 to 76 and the break rows in 77
    // and 78.
    m.sortRows(Block::range(1, row::kFirstResult, key, last), std::span(keys, 2));
    // Left filled, the keys would count as a used column and the next call would place its own one
    // column further right.
    m.clearBlock(Block::range(key, row::kFirstResult, key, last));
    return dataRows;
}

void paintExceptions(GridModel& m, int j, const ExceptionDef& def) {
    const int last = m.lastUsedRow();
    // A limit that is no number counts as 0 in the counting and percent conditions; condition 4
    // goes back to the text itself through reaches.
    const double mv = layout::numericValue(def.m).value_or(0);
    const double nv = layout::numericValue(def.n).value_or(0);
    const uint32_t topColour = def.highGreen ? kGreen : kRed;
    const uint32_t bottomColour = def.highGreen ? kRed : kGreen;

    // Rows before the first break row.
    int end = row::kFirstResult;
    while (end <= last && !isBreakRow(m, end)) ++end;

    // The conditions count values: a row without a value in this column is no one's top
    // or bottom (the descending sort puts such rows last).
    int values = 0;    // N1, the cells that hold a value
    double total = 0;  // S, for the percent-contribution conditions
    for (int r = row::kFirstResult; r < end; ++r) {
        if (isBlankCell(m, j, r)) continue;
        ++values;
        // Text that is no number adds 0 but still counts as a value, so it takes up a place
        // without moving the sums.
        total += cellNumber(m, j, r).value_or(0);
    }

    int k1 = 0;  // cells with a value so far
    double paintedSum = 0;
    double runningSum = 0;
    for (int r = row::kFirstResult; r < end; ++r) {
        if (isBlankCell(m, j, r)) continue;
        ++k1;
        const double v = cellNumber(m, j, r).value_or(0);
        runningSum += v;
        const Block cell = Block::cell(j, r);
        // Takes back the colour of an earlier cycle; otherwise a value that is no longer an
        // exception would still keep its row in RestrictRowsStep.
        m.setTextColor(cell, kBlack);
        bool top = false;
        switch (def.top) {
            case 1:
                top = k1 < mv + 1;
                break;
            // At most M percent of the values (k1 <= M% of N1), as the bottom condition.
            case 2:
                // With 25 values and M = 10 the limit is 2.5, so places 1 and 2 are painted.
                top = k1 <= mv / 100.0 * values;
                break;
            case 3:
                // The sum is tested before the value is added, so the value that crosses the limit
                // is still painted. For 40, 30, 20, 10 and M = 50 the tested sums are 0, 40 and
                // 70: 40 and 30 are painted, 20 is not.
                if (paintedSum <= mv / 100.0 * total) {
                    top = true;
                    paintedSum += v;
                }
                break;
            case 4:
                top = reaches(m, j, r, def.m, true);
                break;
            default:
                break;
        }
        if (top) m.setTextColor(cell, topColour);
        bool bottom = false;
        switch (def.bottom) {
            case 1:
                bottom = k1 > values - nv;
                break;
            case 2:
                bottom = k1 > values - nv / 100.0 * values;
                break;
            case 3:
                // The running sum already includes this value. For 40, 30, 20, 10 and N = 20 the
                // threshold is 80 and the sums are 40, 70, 90, 100, so 20 and 10 are painted.
                bottom = runningSum >= total - nv / 100.0 * total;
                break;
            case 4:
                bottom = reaches(m, j, r, def.n, false);
                break;
            default:
                break;
        }
        if (bottom) m.setTextColor(cell, bottomColour);
    }
}

ColumnFlags RanksAndExceptionsStep(CalcEnv& env, const LabelHook& labels) {
    ReportGrid& rg = env.grid;
    GridModel& m = rg.model();
    env.status.DisplayStatusBar(env.bar, QStringLiteral("Ranks/Excptns"), QString());
    ColumnFlags flags;
    // Taken once for all columns, since sorting and painting neither add nor remove rows.
    const int n0 = countDataRows(m);
    for (int j = layout::kFirstReportCol; j <= rg.lastReportCol(); ++j) {
        const std::optional<ExceptionDef> def = ExceptionDef::parse(rg.GetException(j));
        const bool wantsLabels = displayAsksForLabels(rg.GetDisplayType(j));
        if (!wantsLabels && !def) continue;
        sortDataRowsDescending(m, j);
        // The hook sits between sorting and painting: it gets the rows in descending order, and
        // the painting then reads whatever the hook left in the cells.
        if (wantsLabels && labels) labels(j, n0);
        if (!def) continue;
        flags[j] =
            RestrictionFlags{def->restrictToExceptions, def->restrictToNulls, def->omitNulls};
        paintExceptions(m, j, *def);
    }
    return flags;
}

RestrictOutcome RestrictRowsStep(CalcEnv& env, const ColumnFlags& flags) {
    ReportGrid& rg = env.grid;
    GridModel& m = rg.model();
    RestrictOutcome out;
    env.timer.Tasktiming(QStringLiteral("Final sort."));

    // The flags that count: data columns only.
    std::vector<std::pair<int, RestrictionFlags>> cols;
    for (int j = rg.firstDataCol(); j <= rg.lastReportCol(); ++j) {
        auto it = flags.find(j);
        const RestrictionFlags f = it == flags.end() ? RestrictionFlags{} : it->second;
        if (f.any()) out.applied = true;
        // Columns without a flag stay in the list too, because a coloured value in one of them can
        // still save a row.
        cols.emplace_back(j, f);
    }
    if (!out.applied) return out;

    env.status.DisplayStatusBar(env.bar, QStringLiteral("Restrict rows."), QString());
    const int last = m.lastUsedRow();
    out.rowsBefore = last >= row::kFirstResult ? last - row::kFirstResult + 1 : 0;
    {
        RecalcOff recalcOff(m);
        // One vote removes a row unless some column keeps it. If an exceptions-only column holds a
        // black value it votes the row out, but a red value in another data column, even one
        // without flags, makes the row stay.
        const auto removed = [&](int r) {
            if (isBreakRow(m, r)) return false;
            bool keep = false;
            bool vote = false;
            for (const auto& [j, f] : cols) {
                const bool empty = isBlankCell(m, j, r);
                if (!f.nullsOnly && !empty && m.textColor(j, r) != kBlack)
                    keep = true;
                else if (f.nullsOnly && empty)
                    keep = true;
                else if (f.nullsOnly)
                    vote = true;
                else if (f.omitNulls && empty)
                    vote = true;
                else if (f.exceptionsOnly)
                    vote = true;
            }
            return vote && !keep;
        };
        // From the bottom up; consecutive removed rows go as one block.
        int r = last;
        // A deletion moves the rows below it up, so working upwards leaves the numbers of the
        // untested rows valid. When 80 to 82 are voted out, one call deletes all three and testing
        // goes on at 79.
        while (r >= row::kFirstResult) {
            if (!removed(r)) {
                --r;
                continue;
            }
            int top = r;
            while (top - 1 >= row::kFirstResult && removed(top - 1)) --top;
            m.deleteRows(top, r);
            out.rowsRemoved += r - top + 1;
            r = top - 1;
        }
        if (countDataRows(m) == 0) {
            // Break rows alone would total nothing.
            const int left = m.lastUsedRow();
            if (left >= row::kFirstResult) m.deleteRows(row::kFirstResult, left);
            out.noneLeft = true;
            env.handler.ui().msgBox(QStringLiteral("Originally, the report had ") +
                                    QString::number(out.rowsBefore) +
                                    QStringLiteral(" rows, but after applying row restrictions "
                                                   "there were none left."));
        }
    }
    env.timer.Tasktiming(QStringLiteral("Delete retricted rows, no recalc."));
    // The deletions ran with recalculation off, so the grid is brought up to date before the
    // columns' formulas are evaluated over the remaining rows.
    m.recalc();
    env.formulas.SetFormulasAndRecalc(env.bar, 2);
    return out;
}

}  // namespace vl::calc
