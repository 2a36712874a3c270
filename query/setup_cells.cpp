/*
 * Takes the group cells of the report grid apart into tables, groups, joins and study texts for
 * the SQL generation. The base and versus readers share tableOf, groupOf and joinTerm, which ask
 * for more and more of the cell: its table marker, a text the parser accepts, a closed join with
 * an equals sign. Readers that throw put their own name into the error. DistributeVersusGroups is
 * the one function here that writes to the grid.
 */
#include "query/setup_cells.h"

#include "app/utility.h"
#include "connection/dialect.h"

namespace vl::query {

namespace {

using layout::kGroupMarker;
using layout::kStudyMarker;

// A cell read by layout's parser, and whether its join is closed by the three
// backslashes (the parser also reads a cell without them, with the rest as join text;
// the readers of a join need them).
struct ReadCell {
    std::optional<layout::GroupCell> cell;
    bool closed = false;
};

// The parsed cell is composed again and compared with the input, which shows whether the closing
// backslashes were there. closed is true only when cell is set, so callers may test closed alone
// before they use the cell.
ReadCell read(const QString& text) {
    layout::GroupCellParse p = layout::parseGroupCell(text);
    if (!p.ok()) return {};
    const bool closed = p.cell->compose() == text;
    return {std::move(p.cell), closed};
}

QString groupOf(const QString& cell, const char* reader) {
    if (cell.isEmpty()) return {};
    const ReadCell r = read(cell);
    if (!r.cell) throw MalformedCellError(cellmsg::kConstraint, QString::fromLatin1(reader));
    return r.cell->groupText;
}

}  // namespace

// The dialect is looked up on each call, so a change of the database type takes effect at once.
QString GroupCells::adaptTable(const QString& name) const {
    return dialectFor(app_.databaseType).tableName(name);
}

// The table needs only "!!!": a reader of the table alone accepts a cell cut after it.
QString GroupCells::tableOf(const QString& cell, const char* reader) const {
    if (cell.isEmpty()) return {};
    const qsizetype p = cell.indexOf(kGroupMarker);
    if (p < 0) throw MalformedCellError(cellmsg::kBaseTable, QString::fromLatin1(reader));
    return adaptTable(cell.left(p));
}

// The join text is split at its first equals sign and each side gets its table: [K]=[D] with
// column table Fact and dimension table Dim becomes [Fact].[K]=[Dim].[D].
QString GroupCells::joinTerm(int col, const QString& cell, const char* reader) const {
    if (cell.isEmpty()) return {};
    const ReadCell r = read(cell);
    const qsizetype eq = r.cell ? r.cell->joinText.indexOf(QLatin1Char('=')) : -1;
    if (!r.closed || eq < 0)
        throw MalformedCellError(cellmsg::kConstraintNoBlank, QString::fromLatin1(reader));
    const QString& join = r.cell->joinText;
    return "[" + g_.GetColTable(col) + "]." + join.left(eq) + "=[" +
           adaptTable(r.cell->dimensionTable) + "]." + join.mid(eq + 1);
}

QString GroupCells::explicitcolbasetable(int col, int slot) const {
    return tableOf(g_.baseGroupCell(col, slot), "explicitcolbasetable");
}

QString GroupCells::explicitcolbasegroup(int col, int slot) const {
    return groupOf(g_.baseGroupCell(col, slot), "explicitcolbasegroup");
}

QString GroupCells::explicitcolconstr(int col, int slot) const {
    const QString cell = g_.baseGroupCell(col, slot);
    if (cell.isEmpty()) return {};
    const ReadCell r = read(cell);
    if (!r.closed)
        throw MalformedCellError(cellmsg::kConstraint, QStringLiteral("explicitcolconstr"));
    return r.cell->joinText;
}

QString GroupCells::explicitcolbaseconstraint(int col, int slot) const {
    return joinTerm(col, g_.baseGroupCell(col, slot), "explicitcolbaseconstraint");
}

// A cell the parser refuses gives an empty string here, not an error.
QString GroupCells::explicitcolstudyGroup(int col, int slot) const {
    const ReadCell r = read(g_.baseGroupCell(col, slot));
    return r.cell ? r.cell->studyText : QString();
}

// Searches the raw text without the parser, so the key is found even in a cell the parser would
// refuse.
QString GroupCells::explicitcolstudykey(int col, int slot) const {
    const QString cell = g_.baseGroupCell(col, slot);
    const qsizetype b = cell.indexOf(kStudyKeyMark);
    return b < 0 ? QString() : cell.mid(b + kStudyKeyMark.size());
}

// A closed join without an equals sign gives an empty string here, where joinTerm throws.
QString GroupCells::explicitcolstudyfield(int col, int slot) const {
    const QString cell = g_.baseGroupCell(col, slot);
    if (cell.isEmpty()) return {};
    const ReadCell r = read(cell);
    if (!r.closed)
        throw MalformedCellError(cellmsg::kGroup, QStringLiteral("explicitcolstudyfield"));
    const qsizetype eq = r.cell->joinText.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : r.cell->joinText.mid(eq + 1);
}

QString GroupCells::explicitcolpastGroup(int col, int slot) const {
    const QString cell = g_.baseGroupCell(col, slot);
    if (cell.isEmpty()) return {};
    const std::optional<QString> past = layout::pastPart(cell);
    if (!past || !past->contains(kStudyMarker))
        throw MalformedCellError(cellmsg::kGroup, QStringLiteral("explicitcolpastGroup"));
    return *past;
}

QString GroupCells::versusdimTable(int col, int slot) const {
    return tableOf(g_.versusGroupCell(col, slot), "versusdimTable");
}

QString GroupCells::versusdimgroup(int col, int slot) const {
    return groupOf(g_.versusGroupCell(col, slot), "versusdimgroup");
}

QString GroupCells::versusDimConstraint(int col, int slot) const {
    return joinTerm(col, g_.versusGroupCell(col, slot), "versusDimConstraint");
}

QString baseGroup(const ReportGrid& g, int slot) { return g.reportBaseGroup(slot).group; }

QString studyGroup(const ReportGrid& g, int slot) { return g.reportBaseGroup(slot).study; }

// Looks at every slot, so an empty slot between used ones does not end the count.
int CountVersusGroups(const ReportGrid& g, int col) {
    int n = 0;
    for (int slot = 0; slot < layout::kMaxDimensions; ++slot)
        if (!g.versusGroupCell(col, slot).isEmpty()) ++n;
    return n;
}

// A cell of "3,7" gives 3; "0" and negative numbers give 1, like an empty cell.
int atomCount(const ReportGrid& g, int col) {
    bool ok = false;
    const int m = g.GetAtomCount(col).section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    return ok && m > 0 ? m : 1;
}

void DistributeVersusGroups(ReportGrid& g) {
    const int S = g.stride();
    const int maxCol = g.model().maxCols();
    for (int c = g.firstDataCol(); c <= g.lastReportCol(); ++c) {
        const int m = atomCount(g, c);
        const bool compare = !g.GetCompareType(c).isEmpty();
        // k is the panel number. With stride 20, a Compare Type and m = 2, column 5 passes its
        // base groups to columns 25, 45, 65 and so on, but its versus groups only from 65 (k = 3)
        // on; 25 and 45 keep their own.
        for (int k = 1; c + k * S <= maxCol; ++k) {
            const int j = c + k * S;
            if (g.GetColField(j).isEmpty()) break;
            for (int slot = 0; slot < layout::kMaxDimensions; ++slot) {
                g.setBaseGroupCell(j, slot, g.baseGroupCell(c, slot));
                if (!compare || k > m) g.setVersusGroupCell(j, slot, g.versusGroupCell(c, slot));
            }
        }
    }
}

// Undoes the step c + k * S: with stride 20, column 45 gives 3 + 42 mod 20 = 5.
int ownerOf(const ReportGrid& g, int companionCol) { return 3 + ((companionCol - 3) % g.stride()); }

// Never less than the heading row, so resultRowCount gives 0 for a grid without result rows.
int lastResultRow(const ReportGrid& g) {
    const int last = g.model().lastUsedRow();
    return last > layout::row::kHeading ? last : layout::row::kHeading;
}

}  // namespace vl::query
