#pragma once
// The sequence steps of the calculation pass over the filled report grid:
//
// - ranks and labels (step 3): for each report column with a display function other than a
//   moving one (or with an exception), the result rows are sorted so that the data rows
//   come first in descending order of the column and break rows last; then "Rank" writes
//   positions (ties share the lower one: 1, 2, 2, 4), "Tertile" writes "High" / "Medium" /
//   "Low" and "Quartile" "1st" .. "4th" by position among the non-empty cells, with
//   T = data rows + 1 as the base of the bands. Equal values (written in the column's
//   Format Spec) always get the same label: a value equal to the one before it takes that
//   one's label. The exception painting that shares this sort is passed in as a callback.
// - sequential functions (step 8): "Cume" replaces each numeric cell by the running total
//   from row 73 down; "MovingSum(n)" / "MovingAvg(n)" by the sum / mean of the last n
//   numeric cells (fewer at the start). Break rows are skipped and keep their values; the
//   window does not restart at them. Non-numeric and empty cells stay as they are.
// - the special metric (step 8): a "Calculation" column whose Field Name is "Corvin Special
//   Metric" shows, per row, a digit 1 to 8 that codes the signs of the three data columns
//   to its left (1 + 4·[a > 0] + 2·[b > 0] + [c > 0]), empty when one of them is 0; the
//   "At or Above" / "At or Below" exception conditions of the column colour the digits.
//
// When the database type is "REDBRICK" the database computes these functions itself for
// columns without a Compare Type (quartiles excepted), and the steps leave such columns.
//
// Errors. The column functions throw the grid's VlError for a grid failure; RanksAndLabels
// and SequentialFunctions run each column as a step of the procedure "CalcReport"
// (module "Orlin1") so a failing column goes to HandleError (retry, next or leave) and an
// abort error climbs out. Automatic recalculation is switched on again on every way out.
#include <QString>

#include <functional>

namespace vl {
class ErrorHandler;
}

namespace vl::grid {
class GridModel;
}

namespace vl::layout {
class ReportGrid;
}

namespace vl::calc {

// Whether step 3 sorts and labels a column for this Display Type: non-empty and not a
// moving function.
bool sortsForDisplay(const QString& displayType);
// Whether the labels of a column are computed here rather than by the database.
bool labelsComputedHere(const QString& databaseType, const QString& displayType,
                        const QString& compareType);
// Whether step 8 treats a column here rather than leaving it to the database.
bool sequencesComputedHere(const QString& databaseType, const QString& compareType);

// N0 (countDataRows), the break-row test (isBreakRow) and the sort for a column
// (sortDataRowsDescending) are the exception step's (calc/exception_steps.h).

// The positional labels of the c-th non-empty cell (c from 1) among n0 data rows,
// before ties are considered.
QString tertileLabel(int c, int n0);
QString quartileLabel(int c, int n0);

// Writes the "Rank", "Tertile" or "Quartile" labels of column j over the rows as they
// stand (sortDataRowsDescending first), from row 73 to the first break row; then aligns the column
// right and refits its width. Other display types: nothing.
void writeLabels(layout::ReportGrid& grid, ErrorHandler& handler, int j, int n0);

// Step 3 without the exception painting: N0 once, then for every report column that needs
// it, the sort, the labels, and `exceptionStep(j, n0)` when the column has an exception
// text and the callback is set. Returns N0.
int RanksAndLabels(layout::ReportGrid& grid, ErrorHandler& handler, const QString& databaseType,
                   const std::function<void(int j, int n0)>& exceptionStep = {});

// The window of "MovingSum(n)" / "MovingAvg(n)": the number between the first "(" and the
// first ")", 3 without "("; at least 1.
int movingWindowSize(const QString& displayType);

// Running total of column j from row 73 down.
void cumulateColumn(layout::ReportGrid& grid, int j);
// Moving sum (average with `average`) of column j over a window of n numeric cells.
void movingColumn(layout::ReportGrid& grid, int j, int n, bool average);

// The Field Name that makes a "Calculation" column the special metric.
inline const QString kSpecialMetricField = QStringLiteral("Corvin Special Metric");
inline const QString kSpecialMetricMessage = QStringLiteral(
    "You must have three data columns to the left of the Corvin special metric. Ignore the "
    "displayed values.");
bool isSpecialMetric(const layout::ReportGrid& grid, int j);
// The digit of one row from the values a, b, c of the three columns to the left; empty
// when any of them is 0. A cell that holds no number counts as 0, as an empty cell does.
QString specialMetricDigit(double a, double b, double c);
// Column j as the special metric. With fewer than three data columns to its left it shows
// kSpecialMetricMessage and leaves the column alone (returns false). Otherwise every data
// row's cell becomes its digit as static text, painted black, then in the top colour when
// the column's exception top condition is "At or Above Value of M" and the digit is, as
// text, not less than M, then in the bottom colour for "At or Below Value of N" and a digit
// not greater than N; break rows keep their values.
bool specialMetricColumn(layout::ReportGrid& grid, ErrorHandler& handler, int j);

// "Cume", "MovingSum(n)" or "MovingAvg(n)" over column j as its Display Type asks; false
// (and nothing done) for any other Display Type.
bool sequenceColumn(layout::ReportGrid& grid, int j);

// Step 8 for "Cume", the moving functions and the special metric over every data column
// but the column calculations (their values come later, in the column-calculation step,
// which applies their running and moving values itself); automatic recalculation is off
// while it works. Returns the number of columns treated.
int SequentialFunctions(layout::ReportGrid& grid, ErrorHandler& handler,
                        const QString& databaseType);

}  // namespace vl::calc
