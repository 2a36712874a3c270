/*
 * Turns the setup area of a report into label and value lines that can be read without knowing the
 * grid. definitionInWords goes from the general to the particular: the report's header values, the
 * base group of each dimension, then one block per report column from left to right. The grid is
 * only read, through ReportGrid and its model, and the lines come back in that order.
 * exceptionInWords serves the column blocks by wording the comma-separated exception setting; an
 * empty answer from it means that the block gets no such line.
 */
#include "reports/definition_words.h"

#include <QRegularExpression>

#include <algorithm>

#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::reports {

using layout::ReportGrid;
namespace row = layout::row;

namespace {

QString oneLineHeading(const QString& cell) {
    // CR LF stands first in the pattern so that the pair counts as one break: "Net\r\nSales"
    // becomes "Net Sales", while matching CR alone first would leave two spaces.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    return cell.split(kBreak).join(QLatin1Char(' '));
}

}  // namespace

QString exceptionInWords(const QString& definition) {
    const QStringList f = definition.split(QLatin1Char(','));
    // The minimum of six fields is what makes the reads of f[0] to f[4] below valid without
    // further checks; shorter text counts as no exception.
    if (definition.trimmed().isEmpty() || f.size() < 6) return QString();
    static const char* const kTop[] = {"", "Top %1", "Top %1 Percent",
                                       "Top %1 Percent Contribution", "At or Above %1"};
    static const char* const kBottom[] = {"", "Bottom %1", "Bottom %1 Percent",
                                          "Bottom %1 Percent Contribution", "At or Below %1"};
    QStringList parts;
    // Text that is not a number gives 0, which means no condition, so the "" at index 0 of both
    // tables is never used. In "4,500,2,10,0,R" the 4 gives "At or Above 500" and the 2 gives
    // "Bottom 10 Percent".
    const int t = f[0].toInt();
    const int b = f[2].toInt();
    if (t > 0 && t < 5) parts << QString::fromLatin1(kTop[t]).arg(f[1]);
    if (b > 0 && b < 5) parts << QString::fromLatin1(kBottom[b]).arg(f[3]);
    if (f[4] != QLatin1String("0") && !f[4].isEmpty())
        parts << QStringLiteral("restricted to exception values");
    // The null flags are read only when there are at least eight fields; with six or seven, both
    // count as not set.
    const bool nullOnly = f.size() >= 8 && f[6] == QLatin1String("1");
    const bool omitNull = f.size() >= 8 && f[7] == QLatin1String("1");
    if (nullOnly) parts << QStringLiteral("restricted to null values");
    if (omitNull) parts << QStringLiteral("null values omitted");
    if (parts.isEmpty()) return QString();
    // With eight fields or more the colour is f[5]; in a shorter definition it is the last
    // character, so "1,10,0,,0,G" gives "G".
    const QString colour = f.size() >= 8 ? f[5] : definition.right(1);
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
        // Reached when no data column has a group cell that parses. The index counts from 0 and
        // the name from 1, so index 0 reads "Dimension 1".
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
        // Columns left of the first data column are row headers. Their blocks have no function,
        // comparison, groups or exception, but can have a "Break rows" line.
        const bool header = c < g.firstDataCol();
        const QString letter = grid::columnName(c - 3);
        const QString heading = oneLineHeading(g.model().text(c, row::kHeading));
        section("Column " + letter + (header ? QStringLiteral(" (row header)") : QString()));
        line(QStringLiteral("Heading"), heading);
        const QString agg = g.GetAggregationType(c);
        if (agg == QLatin1String("Column Calculation")) {
            line(QStringLiteral("Formula"), g.GetColField(c));
        } else {
            line(QStringLiteral("Source"),
                 g.model().text(c, row::kTableName) + "." + g.GetColField(c));
        }
        if (!header) {
            line(QStringLiteral("Function"), agg);
            const QString cmp = g.GetCompareType(c);
            if (!cmp.isEmpty()) {
                // The versus groups stand in the first versus panel, after the m atoms.
                const int atoms =
                    std::max(1, g.GetAtomCount(c).section(QLatin1Char(','), 0, 0).toInt());
                // The panels of a column lie one stride apart: its own, then one for each atom,
                // then the first versus panel. With column 5, a stride of 10 and 2 atoms that is 5
                // + 10 * 3 = 35.
                const int versusPanel = c + g.stride() * (atoms + 1);
                QStringList versus;
                // A versus panel beyond the grid's last column ends the loop before its first
                // read; the comparison is then written without groups.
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
                // Only groups that differ from the report's base group are listed, since the
                // "Groups" section has already given the shared ones.
                if (p.ok() && p.cell->groupText != g.reportBaseGroup(d).group)
                    groups << p.cell->dimensionTable + " " + p.cell->groupText;
            }
            if (!groups.isEmpty())
                line(QStringLiteral("Own groups"), groups.join(QStringLiteral(", ")));
            if (!g.GetDisplayType(c).isEmpty())
                line(QStringLiteral("Display"), g.GetDisplayType(c));
            const QString ex = exceptionInWords(g.GetException(c));
            if (!ex.isEmpty()) line(QStringLiteral("Exception"), ex);
        } else if (!g.GetBreakFiller(c).isEmpty()) {
            line(QStringLiteral("Break rows"), g.GetBreakFiller(c));
        }
        line(QStringLiteral("Format"), g.GetFormatSpec(c));
        const QString sort = g.GetSortPriority(c);
        if (!sort.isEmpty() && sort != QLatin1String("None")) line(QStringLiteral("Sort"), sort);
        if (g.GetHideFlag(c) == layout::kTrue)
            line(QStringLiteral("Hidden"), QStringLiteral("yes"));
    }
    return out;
}

}  // namespace vl::reports
