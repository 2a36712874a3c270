#pragma once
// Report SQL generation: turns the pending companion columns of the setup area into one
// statement per query batch (columns that share one star join, the same group and study
// restrictions and the same comparison group; at most 100 per statement), and the time
// divisor of the two averaging aggregations.
//
// Statements are written in the program's SQL flavour ([name], #date#) with a CR between
// clauses; the run removes the CRs before sending. Group constraints are SQL fragments
// stored in the group tables and are used as they stand; every value the program itself
// places into SQL (group names) is a quoted literal with its apostrophes doubled.
//
// Success: buildNext() returns the statement and its companion columns, marked "full".
// Expected failures (group not found, incompatible row header, malformed group cell, a
// group query that fails and is left by the error protocol) show their message and return
// Outcome::Failed; the batch's columns are then "empty" again so nothing is lost. An abort
// error raised by the error protocol (F10, or any failure during a run) passes through.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/error_handler.h"
#include "app/utility.h"
#include "engine/engine.h"
#include "metadata/family_model.h"
#include "query/result_keys.h"
#include "query/setup_cells.h"
#include "query/sql_guard.h"
#include "ui/interaction.h"

namespace vl::query {

// Opens a read-only result of an SQL text on the data database (the connection layer's
// openResults); nullptr when it failed and the error protocol left it.
using OpenResultsFn = std::function<std::unique_ptr<engine::ResultSet>(const QString& sql)>;
// Shows a step on the status bar (DisplayStatusBar with a prompt); may throw the abort.
using StatusFn = std::function<void(const QString& prompt)>;

inline constexpr int kMaxBatchColumns = 100;

struct SqlEnv {
    ReportGrid& grid;  // setup area and counts N, A, D
    const FamilyModel& family;
    ErrorHandler& handler;  // error state (report SQL, last SQL), messages, protocol, and
                            // the AppState whose database type the statements follow
    OpenResultsFn openResults;
    StatusFn status;             // optional
    TaskTimer* timer = nullptr;  // optional
    QString drillConstraint;     // the drill-down constraint ("" or "()" for none)
    // The column builder's CheckDimensionConflict with the caller "CreateReport", where the
    // composition has one; without it the run uses its own check of the time dimension.
    std::function<bool()> checkDimensionConflict = {};
    // The warehouse's catalogue, against which the cells' field names are checked; without
    // it a field must be a plain name.
    TableColumnsFn tableColumns = {};
};

// The per-slot snapshot of a batch's first companion column.
struct SlotSnapshot {
    QString baseTable, baseGroup, baseJoin, versusGroup, versusJoin, study, studyKey;
    QString studyFactKey;  // the base table's own key of the dimension (join text before "=")
};

// One text for a row's key fields (resultKey / gridKey values), for looking rows up.
QString keyText(const std::vector<KeyValue>& key);

// The day counts of an average over periods when the statement groups by row headers of
// the time dimension: each row divides by the days of its own period within the time
// group, not by those of the whole group. `headers` are the row-header fields (0-based)
// that come from the time dimension, `kinds` their key kinds; `days` maps their key
// (keyText) to the number of time-dimension rows of that period under the time group.
struct RowDivisor {
    std::vector<int> headers;
    std::vector<KeyKind> kinds;
    std::map<QString, double> days;
};

struct QueryBatch {
    QString sql;                  // with CRs
    std::vector<int> companions;  // companion n of the data part is companions[n - 1]
    int owner = 0;                // P: report column of the first companion column
    bool studyUsed = false;
    // Per companion (same order), the per-row divisor the loader applies; empty when the
    // statement divides itself (or does not average over periods).
    std::vector<std::optional<RowDivisor>> divisors;
};

class ReportSqlBuilder {
  public:
    enum class Outcome { Statement, NothingPending, Failed };
    // createReportSQL results.
    static constexpr int kGroupRead = 1;
    static constexpr int kNoRestriction = -2;
    static constexpr int kGroupNotFound = 0;

    explicit ReportSqlBuilder(SqlEnv& env);

    // Builds the statement of the next batch. `firstOfRun` empties the report SQL when a
    // pending column is found.
    Outcome buildNext(QueryBatch& out, bool firstOfRun);

    // How many statements buildNext would build from the pending columns as they stand
    // (for the run's progress: statement i of n); reads the setup area only.
    int pendingStatements() const;

    // A statement of companion column j alone, for the totals of break rows: grouped by the
    // first `headers` row headers (0: one row over all), with `items` as Col1, Col2, ...,
    // each an aggregate text in which "%1" stands for the operand ("Sum(%1)"). The
    // column's groups, study and the drill-down constraint restrict it as in its batch;
    // nothing is marked. Failed: a group could not be read (message shown).
    Outcome buildTotals(int j, int headers, const QStringList& items, QueryBatch& out);

    // Reads one group's constraint (see the header comment for results). Updates the
    // FROM list and WHERE terms for the default rule.
    int createReportSQL(const QString& dimTable, const QString& group, bool isDefault, int slot,
                        const QString& selectList, QString& fromList, QString& whereTerms,
                        const QString& join, const QString& baseTable, bool attributesOnly,
                        QString& constraint);

    // The time divisor of companion column j of report column P ("" or "/ n").
    QString TimeGroupCount(int j, int P);
    // " where " + the time group's constraint, or "" for no constraint.
    QString TimeGrpConstrant(const QString& group);
    // "/ " + the number of time-dimension rows under the clause.
    QString TimeGrpCount(const QString& clause);
    // The day counts per period of the row headers `headers` (0-based fields, all from the
    // time dimension) under the time group of companion column j of P: one statement
    // "SELECT <fields>, COUNT([key]) FROM [time table] <clause> GROUP BY <fields>". Nothing
    // when the column does not divide (not an average over periods, or the conflict).
    std::optional<RowDivisor> TimeGroupDays(int j, int P, const std::vector<int>& headers);

    // The dimension-conflict check in its report-run form: true (after the warning) when
    // the time dimension is both a row header and in a comparison group. Uses
    // SqlEnv::checkDimensionConflict when given.
    bool timeDimensionConflict();

    const std::array<SlotSnapshot, layout::kMaxDimensions>& snapshot() const { return snap_; }

  private:
    QString prefixOf(const QString& table) const;
    QString dataItem(int j, int P, int n, QString& separator,
                     std::optional<RowDivisor>& rowDivisor);
    // The time group whose days divide companion j of P; false when nothing divides.
    bool timeGroupOf(int j, int P, QString& group);
    // The row-header items of the first `headers` row headers; fills timeHeaders_.
    void rowHeaderItems(int headers, bool check, bool attributesOnly, QString& select,
                        QString& groupBy);
    // FROM, WHERE and the assembly, for the batch of first companion column j.
    QString assemble(int j, int P, bool attributesOnly, const QString& select,
                     const QString& groupBy);
    void takeSnapshot(int j);
    bool compatible(int l) const;
    // Whether pending companion column l may join the statement of column `first` whose
    // slots read `snap` (same table, the same groups, comparison groups and studies).
    bool joins(const std::array<SlotSnapshot, layout::kMaxDimensions>& snap, int first,
               int l) const;
    int firstPending() const;
    QString studyTerm(const QString& baseTable, int slot) const;
    std::unique_ptr<engine::ResultSet> runGroupQuery(const QString& sql, const QString& prefix);
    void message(const QString& text);
    void timing(const QString& text);

    SqlEnv& env_;
    GroupCells cells_;
    std::array<SlotSnapshot, layout::kMaxDimensions> snap_;
    bool haveFirst_ = false;
    bool studyUsed_ = false;
    int first_ = 0;                 // the batch's first companion column
    std::vector<int> timeHeaders_;  // row-header fields of the statement from the time dimension
};

}  // namespace vl::query
