#pragma once
// The exception steps of the calculation pass: the colours of the highest and lowest
// values of a column (green RGB(0, 150, 0), red RGB(255, 0, 0), black otherwise) and the
// removal of the rows that the exception options exclude.
//
// Rows. Result rows are grid rows 73 to the last used row; a row whose grid column 1
// reads "break" is a break row and never counts as a data row.
//
// Errors. Grid failures throw the grid's VlError; the calculation pass runs these steps
// as steps of its own procedure ("CalcReport"), which hands them to the error protocol.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "layout/sort_break_exception.h"

namespace vl::grid {
class GridModel;
}

namespace vl::calc {

struct CalcEnv;

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kGreen = 0x009600;  // RGB(0, 150, 0)
inline constexpr uint32_t kRed = 0xFF0000;    // RGB(255, 0, 0)

// The three restriction options of one column for the current cycle.
struct RestrictionFlags {
    bool exceptionsOnly = false;  // "Restrict Report to Exception Values"
    bool nullsOnly = false;       // "Restrict Report to Null Values"
    bool omitNulls = false;       // "Omit Null Values"
    bool any() const { return exceptionsOnly || nullsOnly || omitNulls; }
};
// Flags by grid column; a column without an entry has none.
using ColumnFlags = std::map<int, RestrictionFlags>;

bool isBreakRow(const grid::GridModel& m, int r);
// N0: the result rows that are not break rows.
int countDataRows(const grid::GridModel& m);
// A cell that counts as empty for exceptions: no text or a single blank.
bool isBlankCell(const grid::GridModel& m, int c, int r);
// The number a cell holds (a text after its first "$" removed); nothing when none.
std::optional<double> cellNumber(const grid::GridModel& m, int c, int r);

// Sorts every result row (all columns, stable): data rows first in descending order of
// column j (empty cells last), break rows after them. Returns the number of data rows.
int sortDataRowsDescending(grid::GridModel& m, int j);

// Paints column j over the data rows in their current order (rows 73 .. 72 + dataRows):
// each non-empty cell black, then by the top condition, then by the bottom condition (the
// later paint wins). The counting conditions (Top M, Bottom N and their percents) count
// the cells that hold a value, so a column that most rows leave empty still has its
// lowest values at the bottom.
void paintExceptions(grid::GridModel& m, int j, const layout::ExceptionDef& def);

// Step "Ranks/Excptns": counts N0; for every report column whose Display Type asks for a
// label (any but empty or a moving one) or that has an exception, sorts the rows for it,
// calls `labels(j, n0)` (ranks, tertiles, quartiles; may be empty) and paints its
// exception. Returns the restriction flags of the columns with an exception.
using LabelHook = std::function<void(int j, int n0)>;
ColumnFlags RanksAndExceptionsStep(CalcEnv& env, const LabelHook& labels = {});

// What the restriction step did.
struct RestrictOutcome {
    bool applied = false;  // some data column had a restriction flag
    int rowsBefore = 0;    // R0
    int rowsRemoved = 0;
    bool noneLeft = false;  // the message was shown and the report is empty
};

// Step "Restrict rows.": removes the data rows that no data column keeps and some data
// column votes out (see the .cpp for the votes). The caller passes no flags in a cycle
// whose rows must all stay (the first of two, before the column calculations hold their
// values). Break rows are never removed by a vote; when no data row is
// left every result row goes and "Originally, the report had <R0> rows, but after applying
// row restrictions there were none left." is shown. Afterwards the grid recalculates and
// the data columns' formulas are evaluated again (pass 2).
RestrictOutcome RestrictRowsStep(CalcEnv& env, const ColumnFlags& flags);

}  // namespace vl::calc
