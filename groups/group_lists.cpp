/*
 * Lists the groups and studies a dimension offers, and writes a chosen name into a base group cell
 * of the report grid. The listing functions derive column names from the group table's name, build
 * one SELECT, record it as the last SQL and pass the rows through eachRow to a small collector.
 * The cell editors touch no database: they find marker sequences in the cell text and replace what
 * stands beside or between them. studyNameOfEntry links the two halves by turning a listed study
 * entry back into its bare name.
 */
#include "groups/group_lists.h"

#include "app/error_handler.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "layout/report_grid.h"

namespace vl {

namespace {

const QString kGroupSuffix = QStringLiteral("_GP");

// The ending is compared in upper case but cut from the original text, so "Region_gp" gives
// "Region" with its case kept. A name without the ending comes back whole.
QString stemOf(const QString& groupTable) {
    if (groupTable.toUpper().endsWith(kGroupSuffix))
        return groupTable.left(groupTable.size() - kGroupSuffix.size());
    return groupTable;
}

// Runs `sql` under the protocol and hands every row to `row`; false when it failed.
template <typename RowFn>
bool eachRow(Connection& connection, const QString& procedure, const QString& sql, RowFn row) {
    bool ok = false;
    Procedure p(connection.handler(), procedure, QStringLiteral("DATA"));
    p.step([&] {
        auto rs = connection.openResults(sql);
        if (!rs) return;
        for (; !rs->eof(); rs->moveNext()) row(*rs);
        rs->close();
        // Set only after the last row was read and the result closed, so a null result or a step
        // left early counts as a failure.
        ok = true;
    });
    return ok;
}

}  // namespace

QString groupTablePrefix(const QString& groupTable, const QString& databaseType) {
    return GroupColumnPrefix(stemOf(groupTable), databaseType);
}

bool GroupsTabClick1(Connection& connection, const QString& groupTable, const QString& owner,
                     QStringList& list) {
    if (!groupTable.toUpper().endsWith(kGroupSuffix)) return false;
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    // A group has one row per stored piece, so without DISTINCT a group of three pieces would be
    // listed three times.
    const QString sql = "SELECT DISTINCT [" + p + "_GRP_NAME] FROM [" + groupTable + "] WHERE [" +
                        p + "_OWNER] = 'Public' OR [" + p + "_OWNER] = '" +
                        enQuote(owner.trimmed()) + "'";
    connection.handler().state().lastSQL = "GroupsTabClick: " + sql;
    return eachRow(connection, QStringLiteral("GroupsTabClick1"), sql,
                   [&](engine::ResultSet& rs) { list << rs.value(0).toString().trimmed(); });
}

QString GetdfltGroupName(Connection& connection, const QString& groupTable) {
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    const QString sql = "SELECT [" + p + "_GRP_NAME] FROM [" + groupTable + "] WHERE [" + p +
                        "_TYPE] LIKE 'default" + QString(connection.app().likeWildcard) + "'";
    connection.handler().state().lastSQL = "Get Default Group Name: " + sql;
    QString name;
    bool first = true;
    eachRow(connection, QStringLiteral("GetdfltGroupName"), sql, [&](engine::ResultSet& rs) {
        // The flag, not an empty `name`, marks the first row: a blank name there stays the answer
        // instead of giving way to the second row. Later rows are read and ignored, because this
        // eachRow has no early stop.
        if (first) name = rs.value(0).toString().trimmed();
        first = false;
    });
    return name;
}

bool StudiesTabList(Connection& connection, const QString& dimension, QStringList& list) {
    const QString sql =
        "SELECT STUDY_TABLE_NAME, STUDY_DESCRIP FROM STUDY_DICT WHERE STUDY_DIMENSION = '" +
        enQuote(dimension) + "'";
    connection.handler().state().lastSQL = "StudiesTab: " + sql;
    return eachRow(connection, QStringLiteral("StudiesTabList"), sql, [&](engine::ResultSet& rs) {
        // The ": " written here is what studyNameOfEntry cuts at, so the two must change together.
        list << rs.value(0).toString().trimmed() + ": " + rs.value(1).toString().trimmed();
    });
}

QString studyNameOfEntry(const QString& entry) {
    const int colon = entry.indexOf(':');
    // The first colon counts, so "Sales1: North: all" gives "Sales1" although the description
    // holds a colon too.
    return colon < 0 ? entry : entry.left(colon);
}

bool EnterGroupName(layout::ReportGrid& grid, int column, int dimension, const QString& group) {
    const QString cell = grid.baseGroupCell(column, dimension);
    if (column == layout::kReportValueCol) {
        // With group New, "Old\\\S1" becomes "New\\\S1", and "Old" alone becomes "New".
        const int marker = cell.indexOf(layout::kStudyMarker);
        grid.setBaseGroupCell(column, dimension, marker < 0 ? group : group + cell.mid(marker));
        return true;
    }
    const int open = cell.indexOf(layout::kGroupMarker);
    if (open < 0) return false;
    const int groupStart = open + layout::kGroupMarker.size();
    // The search starts behind the opening marker, so an earlier "***" cannot be taken for the
    // closing one. With group New, "a!!!Old***b" becomes "a!!!New***b"; both markers stay, so the
    // cell can be edited again.
    const int close = cell.indexOf(layout::kPastMarker, groupStart);
    if (close < 0) return false;
    grid.setBaseGroupCell(column, dimension, cell.left(groupStart) + group + cell.mid(close));
    return true;
}

bool EnterStudyName(layout::ReportGrid& grid, int column, int dimension, const QString& study) {
    const QString cell = grid.baseGroupCell(column, dimension);
    const int marker = cell.indexOf(layout::kStudyMarker);
    if (marker >= 0) {
        // Everything behind the marker is replaced: "G\\\S1" with study S2 becomes "G\\\S2".
        grid.setBaseGroupCell(column, dimension, cell.left(marker) + layout::kStudyMarker + study);
        return true;
    }
    if (column != layout::kReportValueCol) return false;
    grid.setBaseGroupCell(column, dimension, cell + layout::kStudyMarker + study);
    return true;
}

}  // namespace vl
