#pragma once
// What may reach a report statement from a report definition or a group table.
//
// A report file and a group table are data that anyone with the file or the database can
// write, yet their texts become SQL. Two rules keep them from ever being more than the
// program writes:
//
// - Names. Every table, field and key name that a setup cell places into a statement
//   must be a name of the family (its fact table and dimension tables, its join texts)
//   or, for a field, a column of that table in the warehouse's catalogue. A report with
//   drill-across columns (an origin count in column 3) may also name the tables of
//   another family of the same database: any table of the catalogue, joined by a field of
//   the column's table to a field of the dimension table. Without a catalogue a field must
//   at least be a plain name. reportCellProblem() checks the cells before a statement is
//   built, so nothing is sent for a report that fails.
// - Conditions. A group constraint and a constraint typed in the browser are SQL on
//   purpose; each must stay one condition that other terms are AND-ed to:
//   conditionProblem() refuses a text that could end or widen the clause around it.
//
// Refusals are return values (the message, or the reason); UnsafeSqlError carries one
// through the report SQL generation, which shows it and hands it to the error protocol
// like a malformed group cell.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "layout/report_grid.h"
#include "metadata/family_model.h"
#include "query/setup_cells.h"

namespace vl {
class Connection;
}

namespace vl::query {

// The columns of a warehouse table in the catalogue, or nothing when the database has no
// such table.
using TableColumnsFn = std::function<std::optional<QStringList>(const QString& table)>;

// The catalogue of the connection's data database (Connection::GetTableFields).
TableColumnsFn catalogueOf(Connection& connection);

// A refused part of a report statement; handled as a malformed group cell is (message,
// then the error protocol), so the run ends without sending the statement.
class UnsafeSqlError : public MalformedCellError {
  public:
    UnsafeSqlError(const QString& message, const QString& procedure)
        : MalformedCellError(message, procedure) {}
};

// Why `condition` is not one condition that can stand between AND terms, or nothing.
// Outside its quoted literals and bracketed names it must close every quote, bracket and
// parenthesis it opens (parentheses never closing more than were opened), and hold no
// statement separator, no comment, no PostgreSQL dollar quote or escape string and no
// backtick. With `clauseWords`, no word that widens the clause or starts another part of
// the statement (OR, UNION, GROUP, ORDER, LIMIT, SELECT, FROM, ...) may stand outside
// parentheses. The reason reads e.g. "it holds ; outside quotes", "a quote is not closed",
// "its parentheses do not match", "it holds OR outside parentheses".
std::optional<QString> conditionProblem(const QString& condition, bool clauseWords);

// Why the setup cells that the next statements of a run place into SQL cannot be used
// (the message for the user, naming the cell by its row label and the column letter), or
// nothing. Checks the row-header columns and, unless the report has row headers only,
// every companion column in use (a Status): the tables and fields, the aggregation, the display
// type where the database computes it ("REDBRICK"), and the dimension table, join text
// and study of each base and versus group cell of the family's dimension slots.
// `databaseType` is the run's; `catalogue` may be empty.
std::optional<QString> reportCellProblem(const ReportGrid& grid, const FamilyModel& family,
                                         const QString& databaseType,
                                         const TableColumnsFn& catalogue);

}  // namespace vl::query
