#pragma once
// Break-row and grand totals that the rows' own values cannot give, read from the
// warehouse: the average of an "Avg" column over the fact rows of the group (not the mean
// of the rows' averages) and the distinct count of a "Count Distinct" column over the
// group (distinct counts do not add up).
//
// - "Avg": one statement per companion column, grouped by every row header, fetches each
//   row's sum and count; a group's total is the sum of its rows' sums over the sum of
//   their counts. Rows the calculation pass removed (restrictions) do not take part.
// - "Count Distinct": one statement per companion column and break level, grouped by the
//   row headers that define the level (none for the grand total), fetches the distinct
//   count. It is the group's total only when the group's rows are exactly the rows of that
//   level: every row shares the level's row-header values and none was removed (the rows
//   with a value number as many as the warehouse has under that level).
// - "AvgPeriodSum" / "AvgPeriodCount" whose rows the run divided by the days of their own
//   period (a row header of the time dimension): the group's total over the group's
//   days, the sum of the rows' undivided values over the days of the distinct periods
//   among them. Divided by one count for every row, the rows' values add up.
//
// Rows are found by the program's key rule (query/result_keys.h), as the run merges them.
// A total that cannot be known (a statement refused, a row not found, a group cut by
// restrictions) is nothing: the cell stays empty, never 0 or a sum. Statements go into the
// report SQL; the last SQL carries the prefix "Break Totals: ". Results are kept until
// clear() (the start of each run). An abort error raised by the error protocol passes.
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "query/report_sql.h"

namespace vl::query {

struct TotalsEnv {
    ReportGrid& grid;
    const FamilyModel& family;
    ErrorHandler& handler;
    OpenResultsFn openResults;
    std::function<QString()> drillConstraint;  // may be empty
};

class GroupTotals {
  public:
    explicit GroupTotals(TotalsEnv env) : env_(std::move(env)) {}

    // What the run divided companion column `companion` by when it loaded it: the days of
    // each row's own period (`rowDivisor`), or one count for every row (nothing). Kept
    // with what the companion looked like then (its definition and the row headers), so a
    // column that moved or changed since is not mistaken for it.
    void rememberDivisor(int companion, const std::optional<RowDivisor>& rowDivisor);

    // Forgets every fetched statement (the warehouse or the report may have changed).
    void clear() {
        fetched_.clear();
        under_.clear();
    }

    // The total of companion column `companion` over the data rows first..last (break
    // rows in between are passed over) of a group defined by the first `headers` row
    // headers (0: the grand total). Nothing when it cannot be known or the column's
    // aggregate adds up from its rows.
    std::optional<double> total(int companion, int first, int last, int headers);

  private:
    struct Fetched {
        bool ok = false;
        std::vector<KeyKind> kinds;
        std::unordered_map<QString, std::vector<double>> rows;  // keyText -> items
        std::vector<std::vector<KeyValue>> keys;                // every row's key
    };
    const Fetched& fetch(int companion, int headers, const QStringList& items);
    QString gridKeyText(int row, int headers, const std::vector<KeyKind>& kinds) const;
    std::optional<double> average(int companion, int first, int last);
    std::optional<double> distinctCount(int companion, int first, int last, int headers);
    std::optional<double> periodAverage(int companion, int first, int last);
    QString signature(int companion) const;

    TotalsEnv env_;
    std::map<std::pair<int, int>, Fetched> fetched_;  // (companion, headers)
    // (companion, headers) -> the number of fetched rows under each level key
    std::map<std::pair<int, int>, std::unordered_map<QString, int>> under_;
    struct Divisor {
        QString signature;
        std::optional<RowDivisor> perRow;
    };
    std::map<int, Divisor> divisors_;  // by companion column; kept across runs
};

}  // namespace vl::query
