/*
 * Reads a finished report out of the grid into a table of typed cells, and words its definition as
 * label and value lines. exportTable first collects the visible columns and then builds one row
 * for each grid row from the first result row to the last used one, so the cells of a row stand in
 * the same order as the columns. exportRow decides for each cell whether it is empty, a date, a
 * number or text, and keeps the shown text and colour beside the value. definitionInWords works
 * apart from this, on the setup area, and calls exceptionInWords for each data column.
 */
#include "reports/export_table.h"

#include <QRegularExpression>

#include <algorithm>

#include "layout/formats.h"
#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::reports {

using layout::ReportGrid;
namespace row = layout::row;

namespace {

// Compared only with the data type of row-header columns; a data column counts as a date through
// its display format instead.
constexpr int kDateType = 8;
// The label cell must equal this exactly: it is not trimmed, and upper and lower case differ.
const QString kBreakMark = QStringLiteral("break");

QString headingText(const QString& cell) {
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    // CR LF, CR and LF all end up as a single "\n", so code that uses the heading has one kind of
    // line break to handle.
    QStringList lines = cell.split(kBreak);
    return lines.join(QLatin1Char('\n'));
}

// A shown number back to its value: sign, "$", an "R " prefix, thousands separators and
// a final "%" are what the display forms add.
std::optional<double> shownNumber(QString t) {
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool negative = false;
    // The sign is taken off first because it stands before the other marks: "-R 12" has to lose
    // its "-" before the "R " test can match. "-1,234.5" goes on as "1234.5" and comes back as
    // -1234.5.
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    if (t.startsWith(QLatin1String("R "))) t.remove(0, 2);
    t = layout::RemovePercent(layout::RemoveCurrency(t));
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return negative ? -v : v;
}

bool isHidden(const ReportGrid& g, int c) { return g.GetHideFlag(c) == layout::kTrue; }

}  // namespace

// Counts the exported row headers only; hidden ones never enter `columns`, so this can be less
// than the number in the grid.
int ExportTable::rowHeaderCount() const {
    int n = 0;
    for (const ExportColumn& c : columns) n += c.rowHeader ? 1 : 0;
    return n;
}

std::optional<double> cellNumber(const grid::CellValue& value, const QString& shown,
                                 const QString& formatSpec) {
    const bool percent = layout::isPercentFormat(formatSpec);
    std::optional<double> v;
    // A numeric cell gives its stored value, not the shown text, which may be rounded. Only a text
    // cell is parsed from what it shows, and the other kinds give no value.
    if (value.kind == grid::CellValue::Kind::Number)
        v = value.number;
    else if (value.kind == grid::CellValue::Kind::Text)
        v = shownNumber(shown);
    // A percent column's cells hold 100 times the fraction (the shown "4.27").
    if (v && percent) *v /= 100;
    return v;
}

std::vector<ExportColumn> exportColumns(const ReportGrid& g) {
    std::vector<ExportColumn> out;
    const grid::GridModel& m = g.model();
    for (int c = layout::kFirstReportCol; c <= g.lastReportCol(); ++c) {
        // Leaving out hidden columns makes the index in the result differ from the grid column,
        // which is why each entry keeps its gridCol. Grid order is kept, so the row headers come
        // before the data columns.
        if (isHidden(g, c)) continue;
        ExportColumn col;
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

ExportRow exportRow(const ReportGrid& g, const std::vector<ExportColumn>& columns, int r) {
    const grid::GridModel& m = g.model();
    ExportRow out;
    out.gridRow = r;
    out.breakRow = m.text(layout::kLabelCol, r) == kBreakMark;
    if (out.breakRow) {
        // The grand total is recognised by 999999 in the report value column, whether the cell
        // holds it as a number or as text. This is tested on break rows only, so a normal row
        // holding that value is not mistaken for the total.
        const grid::CellValue seq = m.value(layout::kReportValueCol, r);
        out.grandTotal = (seq.kind == grid::CellValue::Kind::Number && seq.number == 999999) ||
                         m.text(layout::kReportValueCol, r).trimmed() == QLatin1String("999999");
    }
    out.cells.reserve(columns.size());
    for (const ExportColumn& col : columns) {
        ExportCell cell;
        const grid::CellValue v = m.value(col.gridCol, r);
        cell.shown = m.text(col.gridCol, r);
        cell.colour = m.textColor(col.gridCol, r);
        // Row headers lose their outer spaces before the tests below, so one that holds only
        // spaces becomes Empty. Data cells keep their text as shown.
        if (col.rowHeader) cell.shown = cell.shown.trimmed();
        // Either sign of emptiness is enough: a stored number whose shown text is blank is
        // exported as Empty too. The shown text of an error cell is dropped, but its colour stays.
        if (cell.shown.isEmpty() || v.kind == grid::CellValue::Kind::Empty ||
            v.kind == grid::CellValue::Kind::Error) {
            cell.kind = ExportCell::Kind::Empty;
            cell.shown.clear();
        } else if ((col.rowHeader && col.dataType == kDateType) ||
                   layout::isDateFormat(col.formatSpec)) {
            // A text cell is passed on with the shown text, already trimmed for a row header, in
            // place of its stored value; other kinds go in unchanged.
            const std::optional<QDate> d = layout::dateOfCell(
                v.kind == grid::CellValue::Kind::Text ? grid::CellValue{v.kind, 0, cell.shown, {}}
                                                      : v);
            if (d) {
                cell.kind = ExportCell::Kind::Date;
                cell.number = layout::daySerial(*d);
            } else {
                // A cell in a date column that gives no date stays as its shown text and is not
                // tried as a number, so a column of dates never holds a stray numeric value.
                cell.kind = ExportCell::Kind::Text;
            }
        } else if (col.rowHeader) {
            // A row header that is not a date stays text even when it looks like a number, so a
            // code shown as "007" keeps its zeros.
            cell.kind = ExportCell::Kind::Text;
        } else if (const std::optional<double> n = cellNumber(v, cell.shown, col.formatSpec)) {
            cell.kind = ExportCell::Kind::Number;
            cell.number = *n;
        } else {
            cell.kind = ExportCell::Kind::Text;
        }
        out.cells.push_back(std::move(cell));
    }
    return out;
}

ExportTable exportTable(const ReportGrid& g, const QString& groupLine) {
    ExportTable t;
    t.title = g.headerValue(row::kReportTitle);
    t.groupLine = groupLine;
    t.columns = exportColumns(g);
    const int last = g.model().lastUsedRow();
    // The test guards the conversion to size_t: with no result rows the difference can be negative
    // and would turn into an enormous size. The loop below needs no such test, as it simply does
    // not run.
    if (last >= row::kFirstResult) t.rows.reserve(size_t(last - row::kFirstResult + 1));
    for (int r = row::kFirstResult; r <= last; ++r) t.rows.push_back(exportRow(g, t.columns, r));
    return t;
}

QString exceptionInWords(const QString& definition) {
    const QStringList f = definition.split(QLatin1Char(','));
    if (definition.trimmed().isEmpty() || f.size() < 6) return QString();
    static const char* const kTop[] = {"", "Top %1", "Top %1 Percent",
                                       "Top %1 Percent Contribution", "At or Above %1"};
    static const char* const kBottom[] = {"", "Bottom %1", "Bottom %1 Percent",
                                          "Bottom %1 Percent Contribution", "At or Below %1"};
    QStringList parts;
    const int t = f[0].toInt();
    const int b = f[2].toInt();
    // A code outside 1 to 4 adds no phrase, which also keeps the table index in range.
    // "2,25,0,,0,R" gives "Top 25 Percent; high values red, low green".
    if (t > 0 && t < 5) parts << QString::fromLatin1(kTop[t]).arg(f[1]);
    if (b > 0 && b < 5) parts << QString::fromLatin1(kBottom[b]).arg(f[3]);
    if (f[4] != QLatin1String("0") && !f[4].isEmpty())
        parts << QStringLiteral("restricted to exception values");
    const bool nullOnly = f.size() >= 8 && f[6] == QLatin1String("1");
    const bool omitNull = f.size() >= 8 && f[7] == QLatin1String("1");
    if (nullOnly) parts << QStringLiteral("restricted to null values");
    if (omitNull) parts << QStringLiteral("null values omitted");
    // This return comes before the colour phrase, so colours are never worded without a condition,
    // restriction or null rule in front of them.
    if (parts.isEmpty()) return QString();
    const QString colour = f.size() >= 8 ? f[5] : definition.right(1);
    // Any colour other than "G" is worded as red for high values.
    if (t > 0 || b > 0)
        parts << (colour == QLatin1String("G") ? QStringLiteral("high values green, low red")
                                               : QStringLiteral("high values red, low green"));
    return parts.join(QStringLiteral("; "));
}

std::vector<DefinitionLine> definitionInWords(const ReportGrid& g, const QString& groupLine,
                                              const QStringList& dimensionNames) {
    std::vector<DefinitionLine> out;
    auto line = [&](const QString& label, const QString& value) {
        out.push_back({label, value, false});
    };
    auto section = [&](const QString& label) { out.push_back({label, QString(), true}); };

    section(QStringLiteral("Report"));
    line(QStringLiteral("Title"), g.headerValue(row::kReportTitle));
    line(QStringLiteral("Descriptor"), g.headerValue(row::kReportDescriptor));
    line(QStringLiteral("Family"), g.headerValue(row::kFamily));
    QString db = g.headerValue(row::kDatabaseName);
    const QString type = g.headerValue(row::kDatabaseType);
    // The space is added only after a name: name "Sales" with type "X" gives "Sales (X)", and the
    // type alone gives "(X)".
    if (!type.isEmpty()) db += (db.isEmpty() ? QString() : QStringLiteral(" ")) + "(" + type + ")";
    line(QStringLiteral("Database"), db);
    line(QStringLiteral("Constraints"), groupLine);

    // The dimension of each index: the family's name, else the table part of a group cell.
    auto dimensionName = [&](int d) {
        if (d < dimensionNames.size() && !dimensionNames[d].isEmpty()) return dimensionNames[d];
        for (int c = g.firstDataCol(); c <= g.lastReportCol(); ++c) {
            const layout::GroupCellParse p = layout::parseGroupCell(g.baseGroupCell(c, d));
            if (p.ok()) return p.cell->dimensionTable;
        }
        return QStringLiteral("Dimension %1").arg(d + 1);
    };
    if (g.dimensionCount() > 0) section(QStringLiteral("Groups"));
    for (int d = 0; d < g.dimensionCount() && d < layout::kMaxDimensions; ++d) {
        const layout::ReportBaseGroup b = g.reportBaseGroup(d);
        QString v = b.group;
        if (!b.study.isEmpty()) v += " in study " + b.study;
        line(dimensionName(d), v);
    }

    for (int c = layout::kFirstReportCol; c <= g.lastReportCol(); ++c) {
        const bool header = c < g.firstDataCol();
        const QString letter = grid::columnName(c - 3);
        QString heading = headingText(g.model().text(c, row::kHeading));
        // The table's heading keeps its line breaks, but a definition value is one line, so here
        // they become spaces.
        heading.replace(QLatin1Char('\n'), QLatin1Char(' '));
        section("Column " + letter + (header ? QStringLiteral(" (row header)") : QString()));
        line(QStringLiteral("Heading"), heading);
        const QString agg = g.GetAggregationType(c);
        if (agg == QLatin1String("Column Calculation")) {
            line(QStringLiteral("Formula"), g.GetColField(c));
        } else {
            line(QStringLiteral("Source"), g.model().text(c, row::kTableName) + "." + g.GetColField(c));
        }
        if (!header) {
            line(QStringLiteral("Function"), agg);
            const QString cmp = g.GetCompareType(c);
            if (!cmp.isEmpty()) {
                // The versus groups stand in the first versus panel, after the m atoms.
                const int atoms = std::max(1, g.GetAtomCount(c).section(QLatin1Char(','), 0, 0).toInt());
                // A missing or zero atom count is taken as 1, which puts the first versus panel
                // two strides to the right of the column: column 4 with a stride of 10 looks at
                // column 24.
                const int versusPanel = c + g.stride() * (atoms + 1);
                QStringList versus;
                for (int d = 0; versusPanel <= g.model().maxCols() && d < g.dimensionCount() &&
                                d < layout::kMaxDimensions;
                     ++d) {
                    const layout::GroupCellParse p =
                        layout::parseGroupCell(g.versusGroupCell(versusPanel, d));
                    if (p.ok() && !p.cell->groupText.isEmpty())
                        versus << dimensionName(d) + " " + p.cell->groupText;
                }
                QString v = cmp;
                if (g.GetReverseFlag(c) == layout::kTrue) v += QStringLiteral(" (reversed)");
                if (!versus.isEmpty()) v += " versus " + versus.join(QStringLiteral(", "));
                line(QStringLiteral("Comparison"), v);
            }
            QStringList groups;
            for (int d = 0; d < g.dimensionCount() && d < layout::kMaxDimensions; ++d) {
                const layout::GroupCellParse p = layout::parseGroupCell(g.baseGroupCell(c, d));
                // These groups carry the table name from the cell itself, not the name
                // dimensionName would give, so a family's own name for the dimension does not
                // appear here.
                if (p.ok() && p.cell->groupText != g.reportBaseGroup(d).group)
                    groups << p.cell->dimensionTable + " " + p.cell->groupText;
            }
            if (!groups.isEmpty()) line(QStringLiteral("Own groups"), groups.join(QStringLiteral(", ")));
            if (!g.GetDisplayType(c).isEmpty()) line(QStringLiteral("Display"), g.GetDisplayType(c));
            const QString ex = exceptionInWords(g.GetException(c));
            if (!ex.isEmpty()) line(QStringLiteral("Exception"), ex);
        } else if (!g.GetBreakFiller(c).isEmpty()) {
            line(QStringLiteral("Break rows"), g.GetBreakFiller(c));
        }
        line(QStringLiteral("Format"), g.GetFormatSpec(c));
        const QString sort = g.GetSortPriority(c);
        if (!sort.isEmpty() && sort != QLatin1String("None")) line(QStringLiteral("Sort"), sort);
        // Hidden columns are missing from exportColumns but keep their block here, marked by this
        // line.
        if (isHidden(g, c)) line(QStringLiteral("Hidden"), QStringLiteral("yes"));
    }
    return out;
}

}  // namespace vl::reports
