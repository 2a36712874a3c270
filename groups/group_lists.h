#pragma once
// The group and study listings of the dimension panels and the base-group cell editors.
//
// Listings (module DATA) run one statement on the family's data database through the
// Connection; the statement text becomes the last SQL (with its origin prefix) before it
// is sent. A statement the database rejects goes through the error protocol under the
// procedure's name: the listing then returns false (or an empty name) with whatever rows
// were added so far. Every value placed between single quotes has its quotes doubled.
//
// The cell editors (module Orlin1) change one base group cell (row 51 + dimension) of
// the report grid and never fail: a report-column cell without the markers they need is
// left as it is (and reported as unchanged).
#include <QString>
#include <QStringList>

namespace vl {
class Connection;
namespace layout {
class ReportGrid;
}

// The column prefix of a group table: GroupColumnPrefix of the table's stem (the name
// without its "_GP" ending) for the current database type.
QString groupTablePrefix(const QString& groupTable, const QString& databaseType);

// GroupsTabClick1: appends to `list` the trimmed names of the groups owned by "Public" or
// by `owner` (the "Private Group User Name" setting, trimmed here), in the order the
// database returns them. Refuses, returning false and listing nothing, a table name that
// does not end in "_GP" (compared in upper case).
bool GroupsTabClick1(Connection& connection, const QString& groupTable, const QString& owner,
                     QStringList& list);

// GetdfltGroupName: the trimmed name of the group table's "default" group; empty when it
// has none or the statement failed.
QString GetdfltGroupName(Connection& connection, const QString& groupTable);

// StudiesTabList: appends "<study table>: <description>" (both trimmed) for every study of
// the dimension table in STUDY_DICT. False when the statement failed.
bool StudiesTabList(Connection& connection, const QString& dimension, QStringList& list);

// The study name of a STUDIES list entry: its text up to (not including) the first ":".
QString studyNameOfEntry(const QString& entry);

// EnterGroupName: puts `group` into the base group cell of `dimension` in grid column
// `column`. Column 2 (the report level) becomes the name, followed by its study part
// ("\\\" + study) when it had one. In a report column the text between "!!!" and "***"
// becomes the name. Returns false when a report-column cell lacks those markers.
bool EnterGroupName(layout::ReportGrid& grid, int column, int dimension, const QString& group);

// EnterStudyName: a cell holding "\\\" keeps the text before it and gets "\\\" + study
// (replacing an earlier study); a cell without it gets "\\\" + study only in column 2.
// Returns false when nothing was written (a report-column cell without the marker).
bool EnterStudyName(layout::ReportGrid& grid, int column, int dimension, const QString& study);

}  // namespace vl
