/*
 * Turns the live report grid into a plain ShownReport that can be written out without touching the
 * grid again. shownReport first collects the visible columns, then walks the result rows and hands
 * that same column list to shownRow, so the cells of each row line up with the columns by index.
 * Each cell is classed as empty, date, text or number, and the order of those tests decides the
 * outcome. Numbers in text cells are recovered by stripping what the display format added.
 */
#include "layout/shown_report.h"

#include <QRegularExpression>

#include <algorithm>

#include "layout/formats.h"
#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::layout {

namespace {

constexpr int kDateType = 8;
const QString kBreakMark = QStringLiteral("break");

QString headingText(const QString& cell) {
    // "\r\n" stands first in the pattern so that it counts as one line break; otherwise it would
    // split twice and leave an empty line between.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = cell.split(kBreak);
    return lines.join(QLatin1Char('\n'));
}

// A shown number back to its value: sign, "$", an "R " prefix, thousands separators and
// a final "%" are what the display forms add.
std::optional<double> shownNumber(QString t) {
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool negative = false;
    // The sign goes first because it stands in front of the prefix or currency sign: "-$1,234.50"
    // is noted as negative, reduced to "1234.50" and returned as -1234.5.
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    if (t.startsWith(QLatin1String("R "))) t.remove(0, 2);
    t = RemovePercent(RemoveCurrency(t));
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return negative ? -v : v;
}

bool isHidden(const ReportGrid& g, int c) { return g.GetHideFlag(c) == kTrue; }

}  // namespace

int ShownReport::rowHeaderCount() const {
    int n = 0;
    for (const ShownColumn& c : columns) n += c.rowHeader ? 1 : 0;
    return n;
}

std::optional<double> cellNumber(const grid::CellValue& value, const QString& shown,
                                 const QString& formatSpec) {
    // The scaling applies to number and text cells alike, so 4.27 in a percent column gives 0.0427
    // either way. Other kinds give nothing.
    const bool percent = isPercentFormat(formatSpec);
    std::optional<double> v;
    if (value.kind == grid::CellValue::Kind::Number)
        v = value.number;
    else if (value.kind == grid::CellValue::Kind::Text)
        v = shownNumber(shown);
    // A percent column's cells hold 100 times the fraction (the shown "4.27").
    if (v && percent) *v /= 100;
    return v;
}

std::vector<ShownColumn> shownColumns(const ReportGrid& g) {
    std::vector<ShownColumn> out;
    const grid::GridModel& m = g.model();
    for (int c = kFirstReportCol; c <= g.lastReportCol(); ++c) {
        // Skipping hidden columns makes the list index differ from the grid column, which is why
        // gridCol is kept for later reads.
        if (isHidden(g, c)) continue;
        ShownColumn col;
        col.gridCol = c;
        col.rowHeader = c < g.firstDataCol();
        col.heading = headingText(m.text(c, row::kHeading));
        col.formatSpec = g.GetFormatSpec(c);
        col.dataType = g.GetColDataType(c);
        col.widthTwips = m.colWidth(c);
        out.push_back(std::move(col));
    }
    return out;
}

ShownRow shownRow(const ReportGrid& g, const std::vector<ShownColumn>& columns, int r) {
    const grid::GridModel& m = g.model();
    ShownRow out;
    out.gridRow = r;
    out.breakRow = m.text(kLabelCol, r) == kBreakMark;
    if (out.breakRow) {
        // The grand total is a break row whose column 2 holds 999999, either as a number or as
        // text, so both forms are tested.
        const grid::CellValue seq = m.value(kReportValueCol, r);
        out.grandTotal = (seq.kind == grid::CellValue::Kind::Number && seq.number == 999999) ||
                         m.text(kReportValueCol, r).trimmed() == QLatin1String("999999");
    }
    out.cells.reserve(columns.size());
    for (const ShownColumn& col : columns) {
        ShownCell cell;
        const grid::CellValue v = m.value(col.gridCol, r);
        cell.shown = m.text(col.gridCol, r);
        cell.colour = m.textColor(col.gridCol, r);
        // Trimming before the empty test makes a row header of blanks an Empty cell.
        if (col.rowHeader) cell.shown = cell.shown.trimmed();
        // Error cells are treated as empty too, and their text is dropped.
        if (cell.shown.isEmpty() || v.kind == grid::CellValue::Kind::Empty ||
            v.kind == grid::CellValue::Kind::Error) {
            cell.kind = ShownCell::Kind::Empty;
            cell.shown.clear();
        } else if ((col.rowHeader && col.dataType == kDateType) || isDateFormat(col.formatSpec)) {
            // A text cell is passed on with its shown text, which is already trimmed for row
            // headers; other kinds go in unchanged. If no date comes back, the cell falls to Text
            // and is not tried as a number.
            const std::optional<QDate> d = dateOfCell(
                v.kind == grid::CellValue::Kind::Text ? grid::CellValue{v.kind, 0, cell.shown, {}}
                                                      : v);
            if (d) {
                cell.kind = ShownCell::Kind::Date;
                cell.number = daySerial(*d);
            } else {
                cell.kind = ShownCell::Kind::Text;
            }
        } else if (col.rowHeader) {
            // Row headers are never turned into numbers, so a code such as "007" keeps its zeros.
            cell.kind = ShownCell::Kind::Text;
        } else if (const std::optional<double> n = cellNumber(v, cell.shown, col.formatSpec)) {
            cell.kind = ShownCell::Kind::Number;
            cell.number = *n;
        } else {
            cell.kind = ShownCell::Kind::Text;
        }
        out.cells.push_back(std::move(cell));
    }
    return out;
}

ShownReport shownReport(const ReportGrid& g, const QString& groupLine) {
    ShownReport t;
    t.title = g.headerValue(row::kReportTitle);
    t.groupLine = groupLine;
    t.columns = shownColumns(g);
    const int last = g.model().lastUsedRow();
    // The test keeps a report without results from making a negative count, which would become
    // huge as size_t. With a last row of 80, 8 rows are reserved.
    if (last >= row::kFirstResult) t.rows.reserve(size_t(last - row::kFirstResult + 1));
    for (int r = row::kFirstResult; r <= last; ++r) t.rows.push_back(shownRow(g, t.columns, r));
    return t;
}

}  // namespace vl::layout
