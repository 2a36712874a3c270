#pragma once
// Readers of the group cells of the setup area (rows 31-50 versus groups, rows 51-70
// base groups, one row per dimension slot 0-19). A group cell reads
//
//     dimension table "!!!" group name "***" [FactKey]=[DimensionKey] "\\\" study
//
// and may be empty (slot not in use): every reader returns "" for an empty cell.
//
// A non-empty cell that lacks a separator a reader needs throws MalformedCellError, a
// vl::VlError with the program's number base + 0 (logged without a message box), the
// message for the user as description and the reader's name as source. The caller shows
// the description and hands the error to the error protocol.
#include <QString>

#include "app/errors.h"
#include "query/setup_area.h"

namespace vl::query {

class MalformedCellError : public VlError {
public:
    MalformedCellError(const QString& message, const QString& reader)
        : VlError(appError(kReportBug), message, reader) {}
};

// The user messages of a malformed group cell.
namespace cellmsg {
inline const QString kBaseTable = QStringLiteral(
    "An error has been encountered in the formulation of a base table. It is probably due to "
    "the database table or field names being very long. ");
inline const QString kGroup = QStringLiteral(
    "An error has been encountered in the formulation of a group. It is probably due to the "
    "database table or field names being very long. ");
inline const QString kConstraint = QStringLiteral(
    "An error has been encountered in the formulation of a constraint. It is probably due to "
    "the database table or field names being very long. ");
inline const QString kConstraintNoBlank = QStringLiteral(
    "An error has been encountered in the formulation of a constraint. It is probably due to "
    "the database table or field names being very long.");
}  // namespace cellmsg

inline const QString kTableMark = QStringLiteral("!!!");
inline const QString kGroupMark = QStringLiteral("***");
inline const QString kStudyMark = QStringLiteral("\\\\\\");
inline const QString kStudyKeyMark = QStringLiteral("|||");

// Base Group cell (row 51 + slot) of grid column `col`.
QString explicitcolbasetable(const SetupArea& s, int col, int slot);   // adapted table
QString explicitcolbasegroup(const SetupArea& s, int col, int slot);
QString explicitcolconstr(const SetupArea& s, int col, int slot);      // raw join text
// "[" + Table Name of col (adapted) + "]." + [FactKey] + "=[" + base table + "]." +
// [DimensionKey].
QString explicitcolbaseconstraint(const SetupArea& s, int col, int slot);
QString explicitcolstudyGroup(const SetupArea& s, int col, int slot);
QString explicitcolstudykey(const SetupArea& s, int col, int slot);
QString explicitcolstudyfield(const SetupArea& s, int col, int slot);  // [DimensionKey]
QString explicitcolpastGroup(const SetupArea& s, int col, int slot);   // from "***" on

// Versus Dim Group cell (row 31 + slot).
QString versusdimTable(const SetupArea& s, int col, int slot);
QString versusdimgroup(const SetupArea& s, int col, int slot);
QString versusDimConstraint(const SetupArea& s, int col, int slot);

// Report-level base group and study of a dimension (grid column 2, row 51 + slot).
QString baseGroup(const SetupArea& s, int slot);
QString studyGroup(const SetupArea& s, int slot);

// Number of non-empty Versus Dim Group cells of a column (0..20).
int CountVersusGroups(const SetupArea& s, int col);

// After a report is opened: copies each data column's Base Group cells into all its
// companion columns, and its Versus Dim Group cells into all of them when its Compare
// Type is empty, else only into those after its first (Atom Count + 1) panels. Stops at
// the first companion column whose Field Name is empty.
void DistributeVersusGroups(SetupArea& s);

// The atom count m of a data column (the number before the first "," of row 30; 1 when
// the cell is empty or unreadable).
int atomCount(const SetupArea& s, int col);

}  // namespace vl::query
