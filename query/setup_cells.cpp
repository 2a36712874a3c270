#include "query/setup_cells.h"

namespace vl::query {

namespace {

QString baseCell(const SetupArea& s, int col, int slot) {
    return s.cell(col, setuprow::kBaseGroup0 + slot);
}
QString versusCell(const SetupArea& s, int col, int slot) {
    return s.cell(col, setuprow::kVersusGroup0 + slot);
}

// The pieces of one group cell; each reader asks for what it needs and names itself in
// the error.
QString tableOf(const QString& cell, const SetupArea& s, const char* reader) {
    if (cell.isEmpty()) return {};
    const int p = cell.indexOf(kTableMark);
    if (p < 0) throw MalformedCellError(cellmsg::kBaseTable, QString::fromLatin1(reader));
    return s.adaptTable(cell.left(p));
}

QString groupOf(const QString& cell, const char* reader) {
    if (cell.isEmpty()) return {};
    const int p = cell.indexOf(kTableMark);
    const int q = p < 0 ? -1 : cell.indexOf(kGroupMark, p + kTableMark.size());
    if (p < 0 || q < 0) throw MalformedCellError(cellmsg::kConstraint, QString::fromLatin1(reader));
    return cell.mid(p + kTableMark.size(), q - p - kTableMark.size());
}

// The join text between "***" and the three backslashes; nullopt-like empty + ok flag.
bool joinOf(const QString& cell, QString& join) {
    const int q = cell.indexOf(kGroupMark);
    if (q < 0) return false;
    const int b = cell.indexOf(kStudyMark, q + kGroupMark.size());
    if (b < 0) return false;
    join = cell.mid(q + kGroupMark.size(), b - q - kGroupMark.size());
    return true;
}

QString joinTerm(const SetupArea& s, int col, const QString& cell, const char* reader) {
    if (cell.isEmpty()) return {};
    QString join;
    if (!joinOf(cell, join)) throw MalformedCellError(cellmsg::kConstraintNoBlank, QString::fromLatin1(reader));
    const int eq = join.indexOf(QLatin1Char('='));
    if (eq < 0) throw MalformedCellError(cellmsg::kConstraintNoBlank, QString::fromLatin1(reader));
    const QString table = tableOf(cell, s, reader);
    return "[" + s.tableName(col) + "]." + join.left(eq) + "=[" + table + "]." + join.mid(eq + 1);
}

}  // namespace

QString explicitcolbasetable(const SetupArea& s, int col, int slot) {
    return tableOf(baseCell(s, col, slot), s, "explicitcolbasetable");
}

QString explicitcolbasegroup(const SetupArea& s, int col, int slot) {
    return groupOf(baseCell(s, col, slot), "explicitcolbasegroup");
}

QString explicitcolconstr(const SetupArea& s, int col, int slot) {
    const QString cell = baseCell(s, col, slot);
    if (cell.isEmpty()) return {};
    QString join;
    if (!joinOf(cell, join)) throw MalformedCellError(cellmsg::kConstraint, QStringLiteral("explicitcolconstr"));
    return join;
}

QString explicitcolbaseconstraint(const SetupArea& s, int col, int slot) {
    return joinTerm(s, col, baseCell(s, col, slot), "explicitcolbaseconstraint");
}

QString explicitcolstudyGroup(const SetupArea& s, int col, int slot) {
    const QString cell = baseCell(s, col, slot);
    const int b = cell.indexOf(kStudyMark);
    return b < 0 ? QString() : cell.mid(b + kStudyMark.size());
}

QString explicitcolstudykey(const SetupArea& s, int col, int slot) {
    const QString cell = baseCell(s, col, slot);
    const int b = cell.indexOf(kStudyKeyMark);
    return b < 0 ? QString() : cell.mid(b + kStudyKeyMark.size());
}

QString explicitcolstudyfield(const SetupArea& s, int col, int slot) {
    const QString cell = baseCell(s, col, slot);
    if (cell.isEmpty()) return {};
    QString join;
    if (!joinOf(cell, join)) throw MalformedCellError(cellmsg::kGroup, QStringLiteral("explicitcolstudyfield"));
    const int eq = join.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : join.mid(eq + 1);
}

QString explicitcolpastGroup(const SetupArea& s, int col, int slot) {
    const QString cell = baseCell(s, col, slot);
    if (cell.isEmpty()) return {};
    const int q = cell.indexOf(kGroupMark);
    if (q < 0 || cell.indexOf(kStudyMark, q) < 0)
        throw MalformedCellError(cellmsg::kGroup, QStringLiteral("explicitcolpastGroup"));
    return cell.mid(q);
}

QString versusdimTable(const SetupArea& s, int col, int slot) {
    return tableOf(versusCell(s, col, slot), s, "versusdimTable");
}

QString versusdimgroup(const SetupArea& s, int col, int slot) {
    return groupOf(versusCell(s, col, slot), "versusdimgroup");
}

QString versusDimConstraint(const SetupArea& s, int col, int slot) {
    return joinTerm(s, col, versusCell(s, col, slot), "versusDimConstraint");
}

QString baseGroup(const SetupArea& s, int slot) {
    const QString cell = s.cell(2, setuprow::kBaseGroup0 + slot);
    const int b = cell.indexOf(kStudyMark);
    return b < 0 ? cell : cell.left(b);
}

QString studyGroup(const SetupArea& s, int slot) {
    const QString cell = s.cell(2, setuprow::kBaseGroup0 + slot);
    const int b = cell.indexOf(kStudyMark);
    return b < 0 ? QString() : cell.mid(b + kStudyMark.size());
}

int CountVersusGroups(const SetupArea& s, int col) {
    int n = 0;
    for (int slot = 0; slot < kMaxSlots; ++slot)
        if (!versusCell(s, col, slot).isEmpty()) ++n;
    return n;
}

int atomCount(const SetupArea& s, int col) {
    const QString t = s.cell(col, setuprow::kAtomCount);
    bool ok = false;
    const int m = t.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    return ok && m > 0 ? m : 1;
}

void DistributeVersusGroups(SetupArea& s) {
    const int S = s.stride();
    const int maxCol = s.grid().maxCols();
    for (int c = s.firstDataCol(); c <= s.lastReportCol(); ++c) {
        const int m = atomCount(s, c);
        const bool compare = !s.compareType(c).isEmpty();
        for (int k = 1; c + k * S <= maxCol; ++k) {
            const int j = c + k * S;
            if (s.fieldName(j).isEmpty()) break;
            for (int slot = 0; slot < kMaxSlots; ++slot) {
                s.setCell(j, setuprow::kBaseGroup0 + slot, baseCell(s, c, slot));
                if (!compare || k > m)
                    s.setCell(j, setuprow::kVersusGroup0 + slot, versusCell(s, c, slot));
            }
        }
    }
}

}  // namespace vl::query
