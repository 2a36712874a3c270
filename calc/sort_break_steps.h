#pragma once
// The ordering steps of the calculation pass: the final sort by the column whose Sort
// Priority asks for one (or by the date row headers), and the break rows with their group
// totals and the grand total.
//
// Errors. Grid failures throw the grid's VlError (an insert that would push data past the
// last grid row, for example); the calculation pass runs these steps as steps of its own
// procedure ("CalcReport"), which hands them to the error protocol. Automatic
// recalculation is restored on every way out.
#include <QString>

#include <optional>
#include <vector>

namespace vl::layout {
class ReportGrid;
}

namespace vl::calc {

struct CalcEnv;

// Step "Final sort.": the first report column (grid order) with a Sort Priority other than
// "None" (an empty one counts as "None") sorts every result row, ascending for
// "Ascending" and descending otherwise; a percent column's "%" texts are turned back into
// numbers first. Without one, when one of the first min(A, 3) row headers is a date
// (Data Type 8) or has an order of its own (CalcHost::rowHeaderOrder: month and day
// names by their numbers), the rows are sorted ascending by those row headers, a date
// header by its days also when its cells already hold date texts (a second cycle), an
// ordered one by its values' order (values it does not know after the known ones, by
// text). A sort sets the application's re-sorted flag. Returns the column sorted on (0
// for such a row-header sort or none).
int FinalSortStep(CalcEnv& env);

// The aggregate of the values of one atom over a group of rows, by the owning column's
// Aggregation Type: "Sum", "Calculation", "Count", "AvgPeriodSum" and "AvgPeriodCount"
// add; "Max" / "Min" take the largest / smallest; any other type 0. Empty cells do not
// take part; nothing when no cell holds a number (the total cell then stays empty) unless
// the type yields 0. "Avg" and "Count Distinct" do not combine from the rows' values (a
// mean of averages, a sum of distinct counts): nothing (totalFromFactRows).
std::optional<double> aggregateAtom(const QString& aggregationType,
                                    const std::vector<double>& values);
// The types whose group totals come from the fact rows (CalcHost::groupTotal).
bool totalFromFactRows(const QString& aggregationType);

// What the break-row step did.
struct BreakOutcome {
    bool applied = false;  // some row-header column has a Break Filler
    int breakRows = 0;     // group break rows inserted (the grand-total row not counted)
};

// Step "Break rows.", when a row-header column has a Break Filler: earlier break rows are
// deleted; a grand-total row is appended (grid column 1 "break", column 2 999999, the
// first row-header column "Grand Break By"); after each group of rows with the same text
// in a break column a break row is inserted (column 1 "break", column 2 the sequence
// number of the row before it + 1), labelled with the enclosing row-header texts and the
// column's Break Filler whose first "*" becomes the group's value. When a break column
// changes, every break column to its right ends its group there too (innermost first).
// Group totals (and the grand total over every data row) are written into the companion
// columns of data columns without Display Type (an "Avg" or "Count Distinct" total through
// CalcHost::groupTotal, empty when it is not known); then the data columns' formulas are
// evaluated (pass 2) so break rows show their values. The timing log records
// "Break rows." in every case.
BreakOutcome BreakRowsStep(CalcEnv& env);

}  // namespace vl::calc
