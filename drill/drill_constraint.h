#pragma once
// The drill-down constraint: the row-header equalities of the result rows a user drills
// from, as one SQL term that the target report's statements carry (see query/report_sql.h).
//
// Text form: "(" + "(" match1 + ")" + " or " + "(" match2 + ")" ... + ")", a match being
// "[table].[field] = literal" for every row-header column, joined by " AND ". Empty, or
// "()", means no constraint.
//
// Every value placed in the text is a literal the engine reads as a value: texts between
// apostrophes with each apostrophe doubled, dates as date literals, numbers only when the
// cell really holds a number. Pure functions over the grid model; none throws for cells
// inside the grid.
#include <QString>

#include <vector>

#include "engine/engine.h"
#include "grid/grid_model.h"

namespace vl::drill {

// One row-header column of the source report.
struct RowHeader {
    int col = 0;                   // grid column
    QString table;                 // Table Name as stored
    QString field;                 // Field Name
    int dataType = engine::kText;  // engine::kDate, kText, or a number code
};

// A cell the drill uses: grid column and result row.
struct DrillCell {
    int col = 0;
    int row = 0;
    bool operator==(const DrillCell&) const = default;
};

// The literal for the value shown in (col, row) of a row-header column of `dataType`:
// - 10 (and any text that is not a valid value of its type): apostrophes, each inner
//   apostrophe doubled;
// - 8: the database type's date literal: "#M/d/yyyy#" on "ACCESS", "'yyyy-MM-dd'" on
//   "POSTGRESQL", "'M/d/yyyy'" on the other servers (the shown date read back, whatever
//   its display format);
// - numbers: the number as stored in the cell, or the text when it is a plain number.
QString drillLiteral(const grid::GridModel& grid, int col, int row, int dataType,
                     const QString& databaseType);

// "[" + table + "].[" + field + "]": blanks of the table become "_" unless "ACCESS".
QString drillColumnRef(const RowHeader& h, const QString& databaseType);

// The match of one result row: one equality per row-header column, joined by " AND ".
QString rowMatch(const grid::GridModel& grid, const std::vector<RowHeader>& headers, int row,
                 const QString& databaseType);

// The constraint of the given cells, in their order: "(" + match + ")" for each, joined by
// " or ", the whole enclosed once more in parentheses. Empty without cells or without row
// headers (a report without row headers has one result row: nothing to restrict).
QString buildDrillConstraint(const grid::GridModel& grid, const std::vector<RowHeader>& headers,
                             const std::vector<DrillCell>& cells, const QString& databaseType);

// True when the constraint restricts anything (neither empty nor "()").
bool constraintActive(const QString& constraint);

}  // namespace vl::drill
