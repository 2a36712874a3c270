#pragma once
// What the query engine reads from the report grid beyond layout's own readers: the
// group-cell readers of the SQL generation (rows 31-50 versus groups, rows 51-70 base
// groups, one row per dimension slot 0-19), the owner of a companion column, the atom
// count, and the result-row extent. A group cell reads
//
//     dimension table "!!!" group name "***" [FactKey]=[DimensionKey] "\\\" study
//
// (layout::GroupCell; parsed with layout::parseGroupCell) and may be empty (slot not in
// use): every reader returns "" for an empty cell. The counts N, A, D, the stride and
// the setup rows are the report grid's (layout::ReportGrid); nothing here keeps state.
//
// A non-empty cell that lacks a separator a reader needs throws MalformedCellError, a
// vl::VlError with the program's number base + 0 (logged without a message box), the
// message for the user as description and the reader's name as source. The caller shows
// the description and hands the error to the error protocol. Nothing else throws.
#include <QString>

#include "app/app_state.h"
#include "app/errors.h"
#include "layout/column_build.h"
#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::query {

using layout::ReportGrid;

inline const QString kColumnCalculation = QStringLiteral("Column Calculation");

class MalformedCellError : public VlError {
  public:
    MalformedCellError(const QString& message, const QString& reader)
        : VlError(appError(kReportBug), message, reader) {}
};

// The user messages of a malformed group cell (kConstraint is layout's message).
namespace cellmsg {
inline const QString kBaseTable = QStringLiteral(
    "An error has been encountered in the formulation of a base table. It is probably due to "
    "the database table or field names being very long. ");
inline const QString kGroup = QStringLiteral(
    "An error has been encountered in the formulation of a group. It is probably due to the "
    "database table or field names being very long. ");
inline const QString& kConstraint = layout::kMalformedConstraintMessage;
inline const QString kConstraintNoBlank = QStringLiteral(
    "An error has been encountered in the formulation of a constraint. It is probably due to "
    "the database table or field names being very long.");
}  // namespace cellmsg

// Marks the study key inside a Base Group cell (read by the report loader).
inline const QString kStudyKeyMark = QStringLiteral("|||");

// The group-cell readers of one report grid. `app` supplies the database type
// (AppState::databaseType): blanks in a table name read from a group cell become "_"
// unless it is "ACCESS", the rule ReportGrid::GetColTable applies to row 11. Holds
// references only; both must outlive it.
class GroupCells {
  public:
    GroupCells(const ReportGrid& grid, const AppState& app) : g_(grid), app_(app) {}

    QString adaptTable(const QString& name) const;

    // Base Group cell (row 51 + slot) of grid column `col`.
    QString explicitcolbasetable(int col, int slot) const;  // adapted table
    QString explicitcolbasegroup(int col, int slot) const;
    QString explicitcolconstr(int col, int slot) const;  // raw join text
    // "[" + Table Name of col (adapted) + "]." + [FactKey] + "=[" + base table + "]." +
    // [DimensionKey].
    QString explicitcolbaseconstraint(int col, int slot) const;
    QString explicitcolstudyGroup(int col, int slot) const;
    QString explicitcolstudykey(int col, int slot) const;
    QString explicitcolstudyfield(int col, int slot) const;  // [DimensionKey]
    QString explicitcolpastGroup(int col, int slot) const;   // from "***" on

    // Versus Dim Group cell (row 31 + slot).
    QString versusdimTable(int col, int slot) const;
    QString versusdimgroup(int col, int slot) const;
    QString versusDimConstraint(int col, int slot) const;

  private:
    QString tableOf(const QString& cell, const char* reader) const;
    QString joinTerm(int col, const QString& cell, const char* reader) const;

    const ReportGrid& g_;
    const AppState& app_;
};

// Report-level base group and study of a dimension (grid column 2, row 51 + slot).
QString baseGroup(const ReportGrid& g, int slot);
QString studyGroup(const ReportGrid& g, int slot);

// Number of non-empty Versus Dim Group cells of a column (0..20).
int CountVersusGroups(const ReportGrid& g, int col);

// After a report is opened: copies each data column's Base Group cells into all its
// companion columns, and its Versus Dim Group cells into all of them when its Compare
// Type is empty, else only into those after its first (Atom Count + 1) panels. Stops at
// the first companion column whose Field Name is empty.
void DistributeVersusGroups(ReportGrid& g);

// The atom count m of a data column (the number before the first "," of row 30; 1 when
// the cell is empty or unreadable).
int atomCount(const ReportGrid& g, int col);

// The report column that owns companion column j: 3 + ((j - 3) mod S).
int ownerOf(const ReportGrid& g, int companionCol);
// The letter the user sees for a grid column (grid column 4 is "A"): the column builder's.
using layout::columnLetter;
// A report of row headers only (N = A).
inline bool attributesOnly(const ReportGrid& g) { return g.columnCount() == g.attributeCount(); }

// The last grid row holding data when it is a result row, else 72.
int lastResultRow(const ReportGrid& g);
inline int resultRowCount(const ReportGrid& g) { return lastResultRow(g) - layout::row::kHeading; }
// The most result rows the grid can hold (9928 for 10,000 rows).
inline int maxResultRows(const ReportGrid& g) {
    return g.model().maxRows() - layout::row::kHeading;
}

}  // namespace vl::query
