/*
 * Turns a report grid into SQL statements, one batch of columns at a time. buildNext takes the
 * first empty data column, snapshots its groups per dimension, adds later columns with the same
 * restriction, and assemble joins the parts into one statement; buildTotals does this for a single
 * column with the caller's own select items. Calls depend on order through shared members: the
 * snapshot must exist before columns are compared or joins written, and the row headers must be
 * collected before the data items, which read timeHeaders_. Group constraints and period counts
 * are fetched from the database while the statement is being built. BatchFailed and
 * MalformedCellError end a batch as Outcome::Failed.
 */
#include "query/report_sql.h"

#include "connection/connection.h"
#include "connection/dialect.h"
#include "connection/group_pieces.h"
#include "engine/engine.h"

#include <algorithm>

namespace vl::query {

namespace {

// Serves as the line break inside a statement; the log kept by runGroupQuery ends each statement
// with "\r\n" instead.
const QString kCR = QStringLiteral("\r");

// A failure already reported to the user (or left by the error protocol): the batch ends.
struct BatchFailed {};

// Sets the batch's columns back to "empty" unless the batch was completed.
class StatusGuard {
  public:
    StatusGuard(ReportGrid& g, std::vector<int>& cols) : g_(g), cols_(cols) {}
    // Runs on every way out of buildNext, including an exception that its handlers do not catch,
    // so a column is not left marked full without a statement.
    ~StatusGuard() {
        if (done_) return;
        for (int c : cols_) g_.SetStatus(c, layout::kStatusEmpty);
    }
    // Must be the last step before success is returned, because assemble can still throw.
    void commit() { done_ = true; }

  private:
    ReportGrid& g_;
    // A reference, not a copy: the guard is created while the list is still empty, and the
    // destructor has to see the columns added later. The list must outlive the guard.
    std::vector<int>& cols_;
    bool done_ = false;
};

// A study name is placed into the statement as a table name: refuse the characters that
// could end the bracketed name or the statement.
bool validStudyName(const QString& name) {
    // An empty name passes this loop; takeSnapshot asks only about non-empty ones.
    for (QChar ch : name)
        if (ch == QLatin1Char('[') || ch == QLatin1Char(']') || ch == QLatin1Char(';'))
            return false;
    return true;
}

// A stored group constraint is SQL on purpose, but only ever one condition.
void refuseUnsafeConstraint(const QString& group, const QString& table, const QString& text) {
    // A returned reason means refusal and is quoted to the user. The exception leaves before the
    // text becomes part of a statement.
    if (const auto why = conditionProblem(text, true))
        throw UnsafeSqlError("The group " + group + " of " + table +
                                 " cannot be used: its stored constraint is not a single "
                                 "condition (" +
                                 *why + "). The report was not run.",
                             QStringLiteral("createReportSQL"));
}

}  // namespace

// Flattens a row's header values into one string, used as the key of RowDivisor::days. Each value
// starts with a marker for its kind, so a null, the number 5 and the text "5" give three different
// keys.
QString keyText(const std::vector<KeyValue>& key) {
    QString out;
    for (const KeyValue& k : key) {
        switch (k.kind) {
            case KeyValue::Kind::Null:
                out += QStringLiteral("\x01N");
                break;
            case KeyValue::Kind::Number:
                // Seventeen significant digits are enough to tell any two different doubles apart;
                // 0.1 is written as 0.10000000000000001.
                out += QStringLiteral("\x01D") + QString::number(k.number, 'g', 17);
                break;
            case KeyValue::Kind::Text:
                out += QStringLiteral("\x01T") + k.text;
                break;
        }
    }
    return out;
}

ReportSqlBuilder::ReportSqlBuilder(SqlEnv& env) : env_(env), cells_(env.grid, env.handler.app()) {}

// Gives the start of the column names in a group table, to which the callers add _SQL, _KEY, _TYPE
// or _GRP_NAME. The database type is trimmed and upper-cased first, so its spelling in the
// settings does not change the result.
QString ReportSqlBuilder::prefixOf(const QString& table) const {
    return GroupColumnPrefix(table, env_.handler.app().databaseType.trimmed().toUpper());
}

void ReportSqlBuilder::message(const QString& text) { env_.handler.ui().msgBox(text); }

void ReportSqlBuilder::timing(const QString& text) {
    // The timer is optional; without one the milestones are dropped.
    if (env_.timer) env_.timer->Tasktiming(text);
}

// Runs a helper query needed while a statement is being built. The text is logged before the query
// is opened, so a failing query is already in reportSQL and lastSQL. Callers get a non-null result
// set, since a null one ends the batch here.
std::unique_ptr<engine::ResultSet> ReportSqlBuilder::runGroupQuery(const QString& sql,
                                                                   const QString& prefix) {
    ErrorState& st = env_.handler.state();
    st.reportSQL += sql + QStringLiteral("\r\n");
    st.lastSQL = prefix + sql;
    auto rs = env_.openResults(sql);
    if (!rs) throw BatchFailed{};
    return rs;
}

// Finds the leftmost column still waiting for data, starting one stride after the first data
// column. The aggregation type is read from the owning column, and calculated columns are passed
// over. The result 0 stands for "no column".
int ReportSqlBuilder::firstPending() const {
    const ReportGrid& g = env_.grid;
    const int last = g.model().lastUsedCol();
    for (int j = g.firstDataCol() + g.stride(); j <= last; ++j)
        if (g.GetStatus(j) == layout::kStatusEmpty &&
            g.GetAggregationType(ownerOf(g, j)) != kColumnCalculation)
            return j;
    return 0;
}

// Reads the groups, joins and studies of column j into snap_, which compatible, studyTerm,
// assemble and createReportSQL then use. It throws BatchFailed on a bad study name.
void ReportSqlBuilder::takeSnapshot(int j) {
    for (int slot = 0; slot < layout::kMaxDimensions; ++slot) {
        SlotSnapshot& x = snap_[slot];
        x.baseGroup = cells_.explicitcolbasegroup(j, slot);
        x.baseJoin = cells_.explicitcolbaseconstraint(j, slot);
        x.baseTable = cells_.explicitcolbasetable(j, slot);
        x.versusGroup = cells_.versusdimgroup(j, slot);
        x.versusJoin = cells_.versusDimConstraint(j, slot);
        x.study = cells_.explicitcolstudyGroup(j, slot);
        x.studyKey = x.study.isEmpty() ? QString() : cells_.explicitcolstudyfield(j, slot);
        if (!x.study.isEmpty()) {
            // The fact key is the left side of the join text: "CUST_ID=ID" gives "CUST_ID".
            // Without an equals sign both tables are taken to use the study key.
            const QString join = cells_.explicitcolconstr(j, slot);
            const qsizetype eq = join.indexOf(QLatin1Char('='));
            x.studyFactKey = eq < 0 ? x.studyKey : join.left(eq);
        }
        // studyTerm writes this name into the statement as it stands, so it has to be checked
        // before any SQL is built from the snapshot.
        if (!x.study.isEmpty() && !validStudyName(x.study)) {
            message("The study " + x.study +
                    " is not a valid study table name. Consider changing your report.");
            throw BatchFailed{};
        }
    }
    haveFirst_ = true;
}

// Tests column l against the batch being built, so takeSnapshot must have run for first_.
bool ReportSqlBuilder::compatible(int l) const { return joins(snap_, first_, l); }

// Decides whether column l can share a statement with column first. The snapshot is a parameter so
// that pendingStatements can apply the same rule to its own local snapshots and its count follows
// buildNext.
bool ReportSqlBuilder::joins(const std::array<SlotSnapshot, layout::kMaxDimensions>& snap,
                             int first, int l) const {
    const ReportGrid& g = env_.grid;
    constexpr int kSlots = layout::kMaxDimensions;
    if (g.GetStatus(l) != layout::kStatusEmpty) return false;
    if (g.GetAggregationType(ownerOf(g, l)) == kColumnCalculation) return false;
    // A statement has one base table, so columns of different tables cannot be combined.
    if (g.GetColTable(l) != g.GetColTable(first)) return false;
    std::array<QString, kSlots> table, group, versus, study;
    for (int m = 0; m < kSlots; ++m) {
        table[m] = cells_.explicitcolbasetable(l, m);
        group[m] = cells_.explicitcolbasegroup(l, m);
        versus[m] = cells_.versusdimgroup(l, m);
        study[m] = cells_.explicitcolstudyGroup(l, m);
    }
    // Slots are paired by table name, not by position. If the snapshot restricts Time to group
    // 2023 in slot 0 and column l restricts Time to 2024 in slot 2, the pair is found and the
    // column refused. Two empty names also count as a match, so their groups must be equal too.
    for (int slot = 0; slot < kSlots; ++slot)
        for (int m = 0; m < kSlots; ++m) {
            if (snap[slot].baseTable != table[m]) continue;
            // The study is part of the restriction too: columns under different studies
            // cannot share one statement.
            if (group[m] != snap[slot].baseGroup || versus[m] != snap[slot].versusGroup ||
                study[m] != snap[slot].study)
                return false;
        }
    return true;
}

// Writes the select item for column j, the n-th of its batch, with P as the column that owns its
// settings. Besides the text it returns the separator to put before it, and either a divisor
// inside the text or one in rowDivisor for the loader to apply.
QString ReportSqlBuilder::dataItem(int j, int P, int n, QString& separator,
                                   std::optional<RowDivisor>& rowDivisor) {
    const ReportGrid& g = env_.grid;
    QString agg = g.GetAggregationType(P);
    QString distinct;
    if (agg == QLatin1String("Count Distinct")) {
        // Every engine the program runs on counts distinct values, the embedded one too.
        agg = QStringLiteral("Count");
        distinct = QStringLiteral("distinct ");
    } else if (agg == QLatin1String("AvgPeriodSum") || agg == QLatin1String("Calculation")) {
        // A period average is a plain sum or count here; the division by the number of periods is
        // added below.
        agg = QStringLiteral("Sum");
    } else if (agg == QLatin1String("AvgPeriodCount")) {
        agg = QStringLiteral("Count");
    }
    // The table comes from the owning column but the field from column j itself.
    const QString operand = "[" + g.GetColTable(P) + "].[" + g.GetColField(j) + "]";
    const QString display = g.GetDisplayType(P);
    // Quartile is excluded even where the database has display functions, so such a column gets
    // the plain aggregate.
    const bool databaseDisplay =
        dialectFor(env_.handler.app().databaseType).databaseDisplayFunctions &&
        !display.isEmpty() && display != QLatin1String("Quartile");
    // The caller reuses one variable for all columns, and moving from an optional leaves it
    // engaged. Without this reset a column with no row divisor would inherit a leftover one.
    rowDivisor.reset();
    QString divisor;
    // Rows of periods divide by their own days: the loader divides, because the count
    // differs from row to row. A display function the database computes needs the
    // divided values inside the statement, so it keeps the whole group's count.
    if (!timeHeaders_.empty() && !databaseDisplay)
        rowDivisor = TimeGroupDays(j, P, timeHeaders_);
    else
        divisor = TimeGroupCount(j, P);
    // For example "Sum([Sales].[Amount])/ 31.0" for a period average, or "Count(distinct
    // [Sales].[Customer])" with an empty divisor.
    const QString core = agg + "(" + distinct + operand + ")" + divisor;
    if (databaseDisplay) {
        separator = QStringLiteral(", ");
        // Both moving functions have names of nine letters, so this cuts off a window given in
        // parentheses.
        const QString head = display.left(9);
        if (head != QLatin1String("MovingSum") && head != QLatin1String("MovingAvg"))
            return kCR + display + "(" + core + ") as Col1";
        const int open = display.indexOf(QLatin1Char('('));
        const int close = display.indexOf(QLatin1Char(')'));
        // "MovingSum(5)" has its parentheses at 9 and 11, which gives the window "5"; a bare
        // "MovingSum" falls back to 3.
        const QString window =
            open < 0 || close < 0 ? QStringLiteral("3") : display.mid(open + 1, close - open - 1);
        return kCR + head + "(" + core + "," + window + ") as Col1";
    }
    if (n == 1) {
        separator = QStringLiteral(", ");
        return kCR + core + " as Col1";
    }
    separator = QStringLiteral(", ") + kCR;
    return core + " as Col" + QString::number(n);
}

// Limits the base table to the keys listed in the study table. As a subquery rather than a join,
// it does not multiply fact rows when the study holds a key twice.
QString ReportSqlBuilder::studyTerm(const QString& baseTable, int slot) const {
    const SlotSnapshot& x = snap_[slot];
    // The base table is joined on its own key, which may be named differently from the
    // dimension key that the study table holds.
    return "[" + baseTable + "]." + x.studyFactKey + " IN (SELECT " + x.studyKey + " FROM [" +
           x.study + "])";
}

// Appends each row header to both the select list and the group list, since a column that is not
// aggregated must appear in both. It also refills timeHeaders_, which dataItem uses to choose
// between the two kinds of divisor.
void ReportSqlBuilder::rowHeaderItems(int headers, bool check, bool attributesOnly, QString& select,
                                      QString& groupBy) {
    const ReportGrid& g = env_.grid;
    timeHeaders_.clear();
    const QString timeTable = cells_.adaptTable(env_.family.timeDimensionTableName);
    // The first data column caps the range, so a header count that is too large cannot turn data
    // columns into row headers.
    const int end = std::min(g.firstDataCol(), layout::kFirstReportCol + headers);
    for (int i = layout::kFirstReportCol; i < end; ++i) {
        const QString T = g.GetColTable(i);
        const QString F = g.GetColField(i);
        if (check && !attributesOnly) {
            for (int k = g.firstDataCol(); k <= g.lastReportCol(); ++k) {
                if (g.GetAggregationType(k) == kColumnCalculation) continue;
                // A header fits a data column only if its table is that column's own table or one
                // of the column's dimension tables; otherwise the statement would have nothing to
                // join it on.
                bool ok = T == g.GetColTable(k);
                for (int slot = 0; !ok && slot < g.dimensionCount(); ++slot)
                    ok = T == cells_.explicitcolbasetable(k, slot);
                if (!ok) {
                    message("The attribute " + F +
                            " cannot be used as a row header because it is incompatible with "
                            "column " +
                            columnLetter(k) + ". You must remove one of them.");
                    throw BatchFailed{};
                }
            }
        }
        // Positions are counted from the first report column, so the first row header is 0;
        // TimeGroupDays adds the offset back. An empty time table name must not match a header
        // that has no table.
        if (!timeTable.isEmpty() && T.compare(timeTable, Qt::CaseInsensitive) == 0)
            timeHeaders_.push_back(i - layout::kFirstReportCol);
        const QString item = "[" + T + "].[" + F + "]";
        select = AddStr(select, item, QStringLiteral(", "));
        groupBy = AddStr(groupBy, item, QStringLiteral(", "));
    }
}

// Puts the statement together from finished select and group lists. The select list has to be
// complete, because createReportSQL searches it to decide whether a dimension is needed.
QString ReportSqlBuilder::assemble(int j, int P, bool attributesOnly, const QString& select,
                                   const QString& groupBy) {
    const ReportGrid& g = env_.grid;
    const FamilyModel& fam = env_.family;
    // The base table, then one term per dimension in family order.
    const bool starJoin = attributesOnly || g.GetColDataType(P) != engine::kNumber;
    // A star join is used for attribute-only reports and for owners whose data is not numeric: the
    // base is then the fact table, and the joins come from the family's keys instead of the cells.
    // With attributesOnly set, P is not looked at, as it is 0 then.
    const QString base = starJoin ? fam.factTableName : g.GetColTable(j);
    QString from = "[" + base + "]";
    QString where;
    for (int slot = 0; slot < fam.dimensionCount() && slot < layout::kMaxDimensions; ++slot) {
        const FamilyDimension& dim = fam.dimensions[slot];
        const SlotSnapshot& x = snap_[slot];
        const QString G = attributesOnly             ? baseGroup(g, slot)
                          : !x.versusGroup.isEmpty() ? x.versusGroup
                                                     : x.baseGroup;
        // A star join reads like "[Sales].[TIME_ID]=[Time].[ID]". In the other cases the join must
        // come from the same side as the group, versus or base.
        const QString J = starJoin ? "[" + fam.factTableName + "].[" + dim.factKey + "]=[" +
                                         dim.name + "].[" + dim.key + "]"
                          : !x.versusGroup.isEmpty() ? x.versusJoin
                                                     : x.baseJoin;
        // Without a join or a group the dimension stays out of the statement altogether.
        if (J.isEmpty() || G.isEmpty()) continue;
        const QString DT = attributesOnly ? dim.name : x.baseTable;
        if (env_.status) env_.status(DT + " defn.");
        QString constraint;
        const int r = createReportSQL(DT, G, G == dim.defaultGroup, slot, select, from, where, J,
                                      base, attributesOnly, constraint);
        // The user has already been told which group is missing.
        if (r == kGroupNotFound) throw BatchFailed{};
        // For kNoRestriction createReportSQL has itself added the table and join if they were
        // needed; going on would list the table twice.
        if (r != kGroupRead) continue;
        from += ", [" + DT + "]";
        where = AddStr(where, J, QStringLiteral(" AND ") + kCR);
        if (!attributesOnly && !x.study.isEmpty()) {
            studyUsed_ = true;
            where = AddStr(where, studyTerm(base, slot), QStringLiteral(" AND ") + kCR);
        }
        const QString c = constraint.trimmed();
        if (!c.isEmpty()) where = AddStr(where, c, QStringLiteral(" AND ") + kCR);
    }

    // The drill-down constraint is the last term (the only one when there is none
    // other, so the clause stays valid).
    const QString drill = env_.drillConstraint;
    // An empty pair of parentheses also means no drill-down, and would not be valid as a
    // condition.
    if (!drill.isEmpty() && drill != QLatin1String("()"))
        where = AddStr(where, drill, QStringLiteral(" AND ") + kCR);

    QString sql = "SELECT " + select + kCR + " FROM " + from + kCR;
    sql += where.isEmpty() ? QStringLiteral(" ") : " WHERE " + where;
    // Without row headers there is no grouping, so the aggregates give a single total row.
    // Otherwise the rows come back sorted by the headers from left to right.
    if (!groupBy.isEmpty()) sql += kCR + " GROUP BY " + groupBy + kCR + " ORDER BY " + groupBy;
    return sql;
}

// Predicts how many statements buildNext will produce, without touching the grid. The taken flags
// play the part of the status changes, so the loops must follow the same order, limit and joining
// rule as buildNext.
int ReportSqlBuilder::pendingStatements() const {
    const ReportGrid& g = env_.grid;
    if (query::attributesOnly(g)) return resultRowCount(g) == 0 ? 1 : 0;
    const int last = g.model().lastUsedCol();
    std::vector<bool> taken(size_t(std::max(last, 0)) + 1, false);
    int count = 0;
    // A cell buildNext will refuse (with its message) ends the count there.
    try {
        for (int j = g.firstDataCol() + g.stride(); j <= last; ++j) {
            if (taken[size_t(j)] || g.GetStatus(j) != layout::kStatusEmpty ||
                g.GetAggregationType(ownerOf(g, j)) == kColumnCalculation)
                continue;
            // Only the fields that joins compares are filled in.
            std::array<SlotSnapshot, layout::kMaxDimensions> snap;
            for (int slot = 0; slot < layout::kMaxDimensions; ++slot) {
                snap[slot].baseTable = cells_.explicitcolbasetable(j, slot);
                snap[slot].baseGroup = cells_.explicitcolbasegroup(j, slot);
                snap[slot].versusGroup = cells_.versusdimgroup(j, slot);
                snap[slot].study = cells_.explicitcolstudyGroup(j, slot);
            }
            ++count;
            taken[size_t(j)] = true;
            // The first column counts towards the limit, as in buildNext. With a limit of 3, five
            // compatible columns would make two statements, of three and two columns.
            int members = 1;
            for (int l = j + 1; l <= last && members < kMaxBatchColumns; ++l) {
                if (taken[size_t(l)] || !joins(snap, j, l)) continue;
                taken[size_t(l)] = true;
                ++members;
            }
        }
    } catch (const VlError&) {
        return count + 1;
    }
    return count;
}

// Builds the next statement and marks its columns full. After Failed they are empty again, so
// another call would start with the same column. The owner, companions and divisors in out tell
// the caller which column each ColN belongs to.
ReportSqlBuilder::Outcome ReportSqlBuilder::buildNext(QueryBatch& out, bool firstOfRun) {
    ReportGrid& g = env_.grid;
    const bool attributesOnly = query::attributesOnly(g);
    out = QueryBatch{};
    haveFirst_ = false;
    studyUsed_ = false;
    // An attribute-only report takes no snapshot, so groups or studies left from the previous
    // batch must not remain.
    snap_ = {};

    const int j = firstPending();
    if (j == 0 && !attributesOnly) return Outcome::NothingPending;
    // Cleared only once there is something to build, so a call with nothing pending keeps the text
    // of the previous run.
    if (firstOfRun) env_.handler.state().reportSQL.clear();

    // Declared outside the try block, so the statuses are set back after the handlers have run,
    // and also when handle raises the abort.
    StatusGuard guard(g, out.companions);
    try {
        int P = 0;
        if (j != 0 && !attributesOnly) {
            first_ = j;
            // Listed before takeSnapshot, which can throw: the guard resets only the columns in
            // this list.
            out.companions.push_back(j);
            g.SetStatus(j, layout::kStatusFull);
            takeSnapshot(j);
            P = ownerOf(g, j);
        }
        out.owner = P;

        // Row headers, each checked against every data column.
        QString select, groupBy;
        rowHeaderItems(g.attributeCount(), true, attributesOnly, select, groupBy);

        // Nothing has been sent yet: every name the cells place into SQL is checked now.
        if (auto why = reportCellProblem(g, env_.family, env_.handler.app().databaseType,
                                         env_.tableColumns))
            throw UnsafeSqlError(*why, QStringLiteral("CheckReportCells"));

        // Data items: the first companion column, then every compatible later one.
        if (!attributesOnly) {
            QString sep;
            std::optional<RowDivisor> rd;
            QString item = dataItem(j, P, 1, sep, rd);
            // One entry is added per companion, empty or not, so divisors and companions share the
            // same index.
            out.divisors.push_back(std::move(rd));
            select = AddStr(select, item, sep);
            const int last = g.model().lastUsedCol();
            for (int l = j + 1; l <= last && int(out.companions.size()) < kMaxBatchColumns; ++l) {
                if (!compatible(l)) continue;
                out.companions.push_back(l);
                g.SetStatus(l, layout::kStatusFull);
                // The size after the push is the column's number in the statement, so the second
                // companion becomes Col2.
                item = dataItem(l, ownerOf(g, l), int(out.companions.size()), sep, rd);
                out.divisors.push_back(std::move(rd));
                select = AddStr(select, item, sep);
            }
        }

        out.sql = assemble(j, P, attributesOnly, select, groupBy);
        timing(QStringLiteral("Finish SQL preparation."));
        out.studyUsed = studyUsed_;
        guard.commit();
        return Outcome::Statement;
    } catch (const BatchFailed&) {
        return Outcome::Failed;
    } catch (const MalformedCellError& e) {
        message(e.description());
        env_.handler.handle(e, e.source(), QStringLiteral("Orlin1"));  // may raise the abort
        return Outcome::Failed;
    }
}

// Builds a statement for column j alone, grouped by the first headers row headers. It does not use
// dataItem, so no period divisor or display function is applied, and it leaves the column statuses
// and the reportSQL log from earlier statements in place. The header compatibility test is
// skipped.
ReportSqlBuilder::Outcome ReportSqlBuilder::buildTotals(int j, int headers,
                                                        const QStringList& items, QueryBatch& out) {
    ReportGrid& g = env_.grid;
    out = QueryBatch{};
    haveFirst_ = false;
    studyUsed_ = false;
    snap_ = {};
    try {
        first_ = j;
        takeSnapshot(j);
        if (auto why = reportCellProblem(g, env_.family, env_.handler.app().databaseType,
                                         env_.tableColumns))
            throw UnsafeSqlError(*why, QStringLiteral("CheckReportCells"));
        const int P = ownerOf(g, j);
        out.owner = P;
        out.companions.push_back(j);
        QString select, groupBy;
        rowHeaderItems(headers, false, false, select, groupBy);
        const QString operand = "[" + g.GetColTable(P) + "].[" + g.GetColField(j) + "]";
        for (int n = 1; n <= items.size(); ++n) {
            // Each item is a template with a place marker for the operand: "Sum(%1)" becomes
            // "Sum([Sales].[Amount]) as Col1".
            QString item = items[n - 1].arg(operand) + " as Col" + QString::number(n);
            select = AddStr(select, (n == 1 ? kCR : QString()) + item,
                            n == 1 ? QStringLiteral(", ") : QStringLiteral(", ") + kCR);
        }
        out.sql = assemble(j, P, false, select, groupBy);
        out.studyUsed = studyUsed_;
        return Outcome::Statement;
    } catch (const BatchFailed&) {
        return Outcome::Failed;
    } catch (const MalformedCellError& e) {
        message(e.description());
        env_.handler.handle(e, e.source(), QStringLiteral("Orlin1"));
        return Outcome::Failed;
    }
}

// Looks up what group G of dimension table DT means for the statement. kGroupRead hands the
// condition back in constraint and leaves the join to assemble; kNoRestriction means from and
// where are already final for this dimension; kGroupNotFound means the group has no rows. The
// family's default group needs no query.
int ReportSqlBuilder::createReportSQL(const QString& DT, const QString& G, bool isDefault, int slot,
                                      const QString& select, QString& from, QString& where,
                                      const QString& J, const QString& base, bool attributesOnly,
                                      QString& constraint) {
    constraint.clear();
    if (!isDefault) {
        const QString X = prefixOf(DT);
        // One condition may be stored in pieces over several rows, so the key order is needed to
        // put it back together.
        const QString sql = "SELECT [" + X + "_SQL], [" + X + "_KEY], [" + X + "_TYPE] FROM [" +
                            DT + "_GP] WHERE [" + X + "_GRP_NAME] = '" + enQuote(G) +
                            "' ORDER BY [" + X + "_KEY]";
        auto rs = runGroupQuery(sql, QStringLiteral("CreateReport: "));
        if (rs->eof()) {
            rs->close();
            message("Couldn't find the group " + G + ". Consider changing your report.");
            return kGroupNotFound;
        }
        bool toDefault = false;
        QStringList pieces;
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant v = rs->value(0);
            const QString piece = v.isNull() ? QString() : v.toString();
            const QVariant t = rs->value(2);
            const QString type = t.isNull() ? QString() : t.toString().trimmed();
            // Both signs are required: a row of type default that does carry text is still read as
            // a condition.
            if (type == QLatin1String("default") && piece.trimmed().isEmpty()) {
                toDefault = true;
                break;
            }
            pieces << piece;
        }
        rs->close();
        // The browser's reader: the pieces come back exactly as they were written.
        constraint = joinGroupPieces(pieces);
        // Once over the whole text: a piece may end inside a quoted literal.
        if (dialectFor(env_.handler.app().databaseType).constraintDatesToQuotes)
            constraint = dateDelimitersToQuotes(constraint);
        if (!toDefault) {
            // Checked only after joining, since a single piece need not be a complete condition.
            refuseUnsafeConstraint(G, DT, constraint);
            return kGroupRead;
        }
        constraint.clear();
    }

    // Default rule: the dimension joins only where something needs it.
    const QString study = attributesOnly ? QString() : snap_[slot].study;
    // With the select list "[Time].[Month], Sum([Sales].[Amount])" the mark "[Time]." is found and
    // Time is joined, while an unrestricted Customer dimension that nothing mentions is left out.
    const QString mark = "[" + DT + "].";
    if (!study.isEmpty() || env_.drillConstraint.contains(mark) || select.contains(mark)) {
        from += ", [" + DT + "]";
        where = AddStr(where, J, QStringLiteral(" AND ") + kCR);
        if (!study.isEmpty()) {
            studyUsed_ = true;
            where = AddStr(where, studyTerm(base, slot), QStringLiteral(" AND ") + kCR);
        }
    }
    return kNoRestriction;
}

// The warning and the answer are the column builder's (CheckDimensionConflict with the
// caller "CreateReport"); without it nothing conflicts.
bool ReportSqlBuilder::timeDimensionConflict() {
    return env_.checkDimensionConflict && env_.checkDimensionConflict();
}

// Finds the time group whose periods an average is divided by. It returns false, leaving the
// column undivided, if the owner is not a period average, the dimensions conflict or the family
// has no usable time dimension.
bool ReportSqlBuilder::timeGroupOf(int j, int P, QString& group) {
    const ReportGrid& g = env_.grid;
    if (!g.GetAggregationType(P).startsWith(QLatin1String("AvgPeriod"))) return false;
    if (timeDimensionConflict()) return false;
    const int t = env_.family.timeDimensionIndex;
    if (t < 0 || t >= layout::kMaxDimensions) return false;
    // If the owner compares 2024 with 2023, a column with no versus group of its own is divided by
    // its base group's periods, and the others by those of 2023. Without a versus group on the
    // owner the base group is used.
    const QString versusP = cells_.versusdimgroup(P, t);
    if (versusP.isEmpty())
        group = cells_.explicitcolbasegroup(j, t);
    else if (!g.GetCompareType(P).isEmpty() && cells_.versusdimgroup(j, t).isEmpty())
        group = cells_.explicitcolbasegroup(j, t);
    else
        group = versusP;
    return true;
}

// Gives one divisor for the whole column, as text to append to the aggregate, or an empty string
// when no division applies.
QString ReportSqlBuilder::TimeGroupCount(int j, int P) {
    QString group;
    if (!timeGroupOf(j, P, group)) return {};
    timing(QStringLiteral("Set up time group count for Agg Period."));
    const QString clause = TimeGrpConstrant(group);
    const QString divisor = TimeGrpCount(clause);
    timing(QStringLiteral("Retrieve time group count from database."));
    return divisor;
}

// Counts the periods separately for each combination of time headers, so with months as rows
// January is divided by 31 and April by 30. An empty result means that the column is not divided.
std::optional<RowDivisor> ReportSqlBuilder::TimeGroupDays(int j, int P,
                                                          const std::vector<int>& headers) {
    QString group;
    if (headers.empty() || !timeGroupOf(j, P, group)) return std::nullopt;
    timing(QStringLiteral("Set up time group count for Agg Period."));
    const QString clause = TimeGrpConstrant(group);
    const ReportGrid& g = env_.grid;
    const FamilyModel& fam = env_.family;
    const int t = fam.timeDimensionIndex;
    const QString key = t >= 0 && t < fam.dimensionCount() ? fam.dimensions[t].key : QString();
    QString fields;
    for (int h : headers) {
        const int col = layout::kFirstReportCol + h;
        fields = AddStr(fields, "[" + g.GetColTable(col) + "].[" + g.GetColField(col) + "]",
                        QStringLiteral(", "));
    }
    QString sql = "SELECT " + fields + ", COUNT([" + key + "]) FROM [" +
                  fam.timeDimensionTableName + "]" + clause + " GROUP BY " + fields;
    if (dialectFor(env_.handler.app().databaseType).constraintDatesToQuotes)
        sql = dateDelimitersToQuotes(sql);
    auto rs = runGroupQuery(sql, QStringLiteral("TimeGroupCount: "));
    RowDivisor out;
    out.headers = headers;
    const int n = int(headers.size());
    // The kinds are stored with the counts because a lookup has to convert its header values in
    // the same way, or keyText would give a different key.
    for (int i = 0; i < n; ++i)
        out.kinds.push_back(
            keyKindFor(g.GetColDataType(layout::kFirstReportCol + headers[i]), rs->fieldType(i)));
    std::vector<KeyValue> k(n);
    for (; !rs->eof(); rs->moveNext()) {
        for (int i = 0; i < n; ++i) k[i] = resultKey(rs->value(i), out.kinds[i]);
        // The count follows the n header fields, so its index is n.
        out.days[keyText(k)] = rs->value(n).toDouble();
    }
    rs->close();
    timing(QStringLiteral("Retrieve time group count from database."));
    return out;
}

// Returns the time group's condition as a complete " where ..." clause, or an empty string when
// the group covers the whole time table. Both callers append it directly after the table name,
// hence the leading space.
QString ReportSqlBuilder::TimeGrpConstrant(const QString& group) {
    const QString GT = env_.family.timeDimensionGroupTable;
    // Drops the three-character ending of the group table's name, so "Time_GP" gives the prefix
    // for "Time".
    const QString X = prefixOf(GT.left(GT.size() - 3));
    const QString sql = "SELECT [" + X + "_SQL], [" + X + "_KEY] FROM [" + GT + "] WHERE [" + X +
                        "_GRP_NAME] = '" + enQuote(group) + "' ORDER BY [" + X + "_KEY]";
    auto rs = runGroupQuery(sql, QStringLiteral("Time Group Count: "));
    QStringList pieces;
    bool unconstrained = false;
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant v = rs->value(0);
        const QString piece = v.isNull() ? QString() : v.toString();
        // One blank piece is enough to lift the restriction, whatever was read before it.
        if (piece.trimmed().isEmpty()) {
            unconstrained = true;
            break;
        }
        pieces << piece;
    }
    rs->close();
    const QString constraint = unconstrained ? QString() : joinGroupPieces(pieces);
    if (constraint.isEmpty()) return {};
    refuseUnsafeConstraint(group, env_.family.timeDimensionTableName, constraint);
    return " where " + constraint;
}

// Counts the time rows that match the clause and returns the division as text. A count of 8 gives
// "/ 8.0", so a sum of 100 becomes 12.5 and not 12.
QString ReportSqlBuilder::TimeGrpCount(const QString& clause) {
    const FamilyModel& fam = env_.family;
    const int t = fam.timeDimensionIndex;
    const QString key = t >= 0 && t < fam.dimensionCount() ? fam.dimensions[t].key : QString();
    QString sql = "SELECT COUNT([" + key + "]) FROM [" + fam.timeDimensionTableName + "]" + clause;
    // TimeGrpConstrant returns the clause with its date delimiters unchanged, so they are
    // converted here on the whole statement.
    if (dialectFor(env_.handler.app().databaseType).constraintDatesToQuotes)
        sql = dateDelimitersToQuotes(sql);
    auto rs = runGroupQuery(sql, QStringLiteral("TimeGroupCount: "));
    const qlonglong n = rs->eof() ? 0 : rs->value(0).toLongLong();
    rs->close();
    // Written as a decimal so the division is a real division on every backend (an
    // integer sum divided by an integer count would otherwise be truncated).
    return "/ " + QString::number(n) + ".0";
}

}  // namespace vl::query
