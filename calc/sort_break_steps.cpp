/*
 * Puts the filled result rows in order and then inserts total rows between their groups. The sort
 * uses either one report column or up to three leading row headers, with scratch columns as keys
 * for dates and named values. The break-row step compares each row with the one above, so it
 * depends on the order it finds: equal texts that do not stand together form separate groups. Its
 * totals go into the companion columns, and a closing formula pass brings them into the shown
 * ones. Both steps change the grid model of the CalcEnv in place.
 */
#include "calc/sort_break_steps.h"

#include <map>

#include <algorithm>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "calc/calc_report.h"
#include "calc/exception_steps.h"
#include "engine/engine.h"
#include "grid/grid_model.h"
#include "grid/grid_scopes.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "layout/sort_break_exception.h"

namespace vl::calc {

using grid::Block;
using grid::GridModel;
using layout::ReportGrid;
namespace row = layout::row;

namespace {

using grid::RecalcOff;

// A float cell without currency sign holding `v`.
void setFloat(GridModel& m, int c, int r, double v) {
    m.setCellFormat(Block::cell(c, r), grid::CellFormat::number(2, false, false));
    m.setNumber(c, r, v);
}

// Group totals of rows from..to (break rows left out) into the companion columns of
// `target`; `headers` row headers define the group (0: every row).
void writeTotals(CalcEnv& env, int target, int from, int to, int headers) {
    ReportGrid& rg = env.grid;
    GridModel& m = rg.model();
    const int lastCol = m.lastUsedCol();
    const int s = rg.stride();
    for (int c = rg.firstDataCol(); c <= rg.lastReportCol(); ++c) {
        if (!rg.GetDisplayType(c).isEmpty()) continue;
        const QString agg = rg.GetAggregationType(c);
        // The companions of column c lie one stride apart: with c = 10 and a stride of 20 they are
        // 30, 50, 70 and so on up to the last used column. One without a table name holds no atom
        // and is passed over.
        for (int comp = c + s; comp <= lastCol; comp += s) {
            if (rg.GetColTable(comp).isEmpty()) continue;
            std::optional<double> total;
            // These totals cannot be built from the rows' own values, so the host is asked with
            // the row range and the number of row headers that define the group. The prefix test
            // sends every "AvgPeriod..." type this way too.
            if (totalFromFactRows(agg) || agg.startsWith(QLatin1String("AvgPeriod"))) {
                total = env.host.groupTotal(comp, from, to, headers);
            } else {
                std::vector<double> values;
                for (int r = from; r <= to; ++r) {
                    if (isBreakRow(m, r)) continue;
                    if (const std::optional<double> v = cellNumber(m, comp, r))
                        values.push_back(*v);
                }
                total = aggregateAtom(agg, values);
            }
            // An unknown total leaves the cell empty instead of showing 0, and a value already
            // there is removed.
            if (total)
                m.setNumber(comp, target, *total);
            else if (!m.isEmpty(comp, target))
                m.clearBlock(Block::cell(comp, target));
        }
    }
}

}  // namespace

int FinalSortStep(CalcEnv& env) {
    ReportGrid& rg = env.grid;
    GridModel& m = rg.model();
    env.status.DisplayStatusBar(env.bar, QStringLiteral("Final sort."), QString());
    env.timer.Tasktiming(QStringLiteral("Process ranks and exceptions."));
    const int last = m.lastUsedRow();
    if (last < row::kFirstResult) return 0;
    // The block spans every used column from 1 on, so the companion columns move together with the
    // row they belong to.
    const Block rows = Block::range(1, row::kFirstResult, m.lastUsedCol(), last);
    for (int c = layout::kFirstReportCol; c <= rg.lastReportCol(); ++c) {
        const QString priority = rg.GetSortPriority(c);
        if (!layout::isSorted(priority)) continue;
        if (layout::isPercentFormat(rg.GetFormatSpec(c))) {
            // Sort on the numbers, not on texts ending in "%".
            for (int r = row::kFirstResult; r <= last; ++r) {
                // "12.5%" becomes 12.5, not 0.125; the order is the same as long as the whole
                // column is on one scale. Empty cells are passed over, and the first filled cell
                // without "%" ends the conversion. A text that is no number after the cut stays as
                // text without its sign.
                const QString t = m.text(c, r);
                if (t.isEmpty()) continue;
                if (!t.endsWith(QLatin1Char('%'))) break;
                const std::optional<double> v = layout::numericValue(t.chopped(1));
                m.setCellFormat(Block::cell(c, r), layout::resultCellFormat());
                if (v)
                    m.setNumber(c, r, *v);
                else
                    m.setText(c, r, t.chopped(1));
            }
        }
        const grid::SortKey key{c, priority == layout::kSortAscending
                                       ? grid::SortOrder::Ascending
                                       : grid::SortOrder::Descending};
        m.sortRows(rows, std::span(&key, 1));
        env.app.columnSortApplied = true;
        // Returning from inside the loop makes the leftmost sorted column the only key; a Sort
        // Priority further right has no effect, and the row headers are not looked at.
        return c;
    }
    const int k = std::min(rg.attributeCount(), 3);
    bool date = false;
    std::map<int, std::map<QString, double>> ordered;  // row header -> its values' order
    for (int c = layout::kFirstReportCol; c < layout::kFirstReportCol + k; ++c) {
        // The date test comes first, so a date header is never looked up for an order of its own.
        if (rg.GetColDataType(c) == engine::kDate) {
            date = true;
        } else if (auto order = env.host.rowHeaderOrder(rg.GetColTable(c), rg.GetColField(c))) {
            ordered[c] = std::move(*order);
        }
    }
    // Plain text headers alone do not cause a sort. Once a date or ordered header does, the plain
    // ones among the first k take part as keys as well.
    if (!date && ordered.empty()) return 0;
    // A date row header sorts on its days. In a second cycle its cells already hold the
    // date texts of the row-header step, which would sort by name ("Feb" before "Jan");
    // such a text is read back as its day on a scratch key column right of everything.
    const int scratch = m.lastUsedCol() + 1;
    // Next free scratch column; an ordered header takes two, a date header one, a plain header
    // none. Keys are added from left to right, so the leftmost header weighs most.
    int next = scratch;
    std::vector<grid::SortKey> keys;
    for (int c = layout::kFirstReportCol; c < layout::kFirstReportCol + k; ++c) {
        if (const auto it = ordered.find(c); it != ordered.end()) {
            // The value's order, then, for a value the order does not know, its text
            // after every known one.
            double after = 0;
            // With known values 1 to 12, after is 12 and an unknown name gets 13. All unknown
            // names share that number, and the text in the second scratch column orders them among
            // themselves.
            for (const auto& [name, key] : it->second) after = std::max(after, key);
            for (int r = row::kFirstResult; r <= last; ++r) {
                const QString t = m.text(c, r).trimmed();
                const auto known = it->second.find(t);
                m.setNumber(next, r, known != it->second.end() ? known->second : after + 1);
                m.setText(next + 1, r, t);
            }
            keys.push_back({next, grid::SortOrder::Ascending});
            keys.push_back({next + 1, grid::SortOrder::Ascending});
            next += 2;
            continue;
        }
        if (rg.GetColDataType(c) != engine::kDate) {
            keys.push_back({c, grid::SortOrder::Ascending});
            continue;
        }
        for (int r = row::kFirstResult; r <= last; ++r) {
            // Numbers are copied as they are and date texts become day serials, so both must be on
            // the same scale to compare within one key column. Text that is no date stays text,
            // and an empty cell leaves its key empty.
            const grid::CellValue v = m.value(c, r);
            if (v.kind == grid::CellValue::Kind::Number)
                m.setNumber(next, r, v.number);
            else if (const std::optional<QDate> d = layout::dateOfCell(v))
                m.setNumber(next, r, layout::daySerial(*d));
            else if (v.kind == grid::CellValue::Kind::Text)
                m.setText(next, r, v.text);
        }
        keys.push_back({next++, grid::SortOrder::Ascending});
    }
    // The scratch columns must lie inside the sorted block, otherwise the keys would stay behind
    // while the rows move. They are cleared afterwards so that they do not remain as report data.
    m.sortRows(Block::range(1, row::kFirstResult, std::max(next - 1, m.lastUsedCol()), last), keys);
    if (next > scratch) m.clearBlock(Block::range(scratch, row::kFirstResult, next - 1, last));
    env.app.columnSortApplied = true;
    return 0;
}

bool totalFromFactRows(const QString& type) {
    return type == QLatin1String("Avg") || type == QLatin1String("Count Distinct");
}

std::optional<double> aggregateAtom(const QString& type, const std::vector<double>& values) {
    if (totalFromFactRows(type)) return std::nullopt;
    const bool adds = type == QLatin1String("Sum") || type == layout::kAggCalculation ||
                      type == QLatin1String("Count") || type == QLatin1String("AvgPeriodSum") ||
                      type == QLatin1String("AvgPeriodCount");
    const bool known = adds || type == QLatin1String("Max") || type == QLatin1String("Min");
    // This comes before the test for an empty group, so an unknown type gives 0 even without
    // values, while "Sum" gives 7 for 3 and 4 and nothing for an empty group.
    if (!known) return 0.0;
    // Also guards the two dereferences below, since max_element and min_element return end() for
    // an empty vector.
    if (values.empty()) return std::nullopt;
    if (type == QLatin1String("Max")) return *std::max_element(values.begin(), values.end());
    if (type == QLatin1String("Min")) return *std::min_element(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    return sum;
}

BreakOutcome BreakRowsStep(CalcEnv& env) {
    ReportGrid& rg = env.grid;
    GridModel& m = rg.model();
    BreakOutcome out;
    struct BreakCol {
        int col;
        QString filler;
    };
    // Filled from left to right, so the index is the nesting level: 0 is the outermost break
    // column.
    std::vector<BreakCol> breaks;
    for (int c = layout::kFirstReportCol; c < rg.firstDataCol(); ++c)
        if (const QString f = rg.GetBreakFiller(c); !f.isEmpty()) breaks.push_back({c, f});
    if (breaks.empty()) {
        env.timer.Tasktiming(QStringLiteral("Break rows."));
        return out;
    }
    out.applied = true;
    {
        // The enclosing block ends before SetFormulasAndRecalc, so recalculation is restored by
        // the time the formulas are set.
        RecalcOff recalcOff(m);
        // Break rows of an earlier cycle are made again from the data rows.
        layout::DeleteBreakRows(rg);
        const int lastData = m.lastUsedRow();
        if (lastData >= row::kFirstResult) {
            // The grand-total row is appended before the groups are searched because it also marks
            // the end: on reaching it the loop closes every open group above it.
            const int grand = lastData + 1;
            setFloat(m, layout::kReportValueCol, grand, 999999);
            m.setText(1, grand, layout::kBreakMark);
            m.setText(layout::kFirstReportCol, grand, QStringLiteral("Grand Break By"));

            const int nb = int(breaks.size());
            std::vector<int> groupStart(nb, row::kFirstResult);
            // The bound is read again on each pass because every inserted break row moves the last
            // row down. The start is the second result row, as each row is compared with the one
            // above.
            for (int r = row::kFirstResult + 1; r <= m.lastUsedRow();) {
                const bool isLast = r == m.lastUsedRow();
                int level = isLast ? 0 : -1;
                for (int i = 0; !isLast && i < nb; ++i) {
                    const int b = breaks[i].col;
                    // The search stops at the outermost column that changed. With region and month
                    // as break columns, a new month gives level 1 and one break row, a new region
                    // level 0 and two.
                    if (m.text(b, r) != m.text(b, r - 1)) {
                        level = i;
                        break;
                    }
                }
                if (level < 0) {
                    ++r;
                    continue;
                }
                // The group ends at the data row before r for this break column and every
                // break column right of it; the innermost break row comes first.
                const int prev = r - 1;
                for (int k = nb - 1; k >= level; --k) {
                    env.status.DisplayStatusBar(
                        env.bar,
                        QStringLiteral("Break row ") + QString::number(r - (row::kFirstResult - 1)),
                        QString());
                    m.insertRows(r);
                    // Row r - 1 may be the break row just inserted: after a data row numbered 12
                    // the innermost break row gets 13 and the next one out 14.
                    setFloat(m, layout::kReportValueCol, r,
                             cellNumber(m, layout::kReportValueCol, r - 1).value_or(0) + 1);
                    m.setText(1, r, layout::kBreakMark);
                    const int b = breaks[k].col;
                    for (int c = layout::kFirstReportCol; c < b; ++c)
                        m.setText(c, r, m.text(c, prev));
                    QString label = breaks[k].filler;
                    const int star = label.indexOf(QLatin1Char('*'));
                    if (star >= 0) label.replace(star, 1, m.text(b, prev));
                    m.setText(b, r, label);
                    // The range can contain inner break rows, which writeTotals leaves out so that
                    // nothing is added twice. The last argument counts the headers up to and
                    // including b: 3 for the third row-header column.
                    writeTotals(env, r, groupStart[k], r - 1, b - layout::kFirstReportCol + 1);
                    ++out.breakRows;
                    ++r;
                }
                // Only the groups that were closed start again, at the data row now at r; groups
                // further out keep their start.
                for (int k = level; k < nb; ++k) groupStart[k] = r;
                // Steps over that data row, so the next comparison is again between two data rows.
                ++r;
            }
            // Read again because the insertions have pushed the row down from where it was
            // appended.
            const int grandRow = m.lastUsedRow();
            writeTotals(env, grandRow, row::kFirstResult, grandRow - 1, 0);
        }
    }
    env.formulas.SetFormulasAndRecalc(env.bar, 2);
    env.timer.Tasktiming(QStringLiteral("Break rows."));
    return out;
}

}  // namespace vl::calc
