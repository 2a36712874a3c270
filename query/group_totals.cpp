/*
 * Works out group and grand totals from fetched statements or from the divisors kept at loading
 * time, because the cells alone do not hold enough. total() picks one of three ways by the
 * column's aggregation type. The average and the distinct count share fetch(), which keeps its
 * results by column and number of row headers until clear(). The period average needs what
 * rememberDivisor() stored when a row header belongs to the time dimension. Grid rows and stored
 * rows meet through key texts, and a lookup that fails makes the whole total nothing.
 */
#include "query/group_totals.h"

#include "layout/sort_break_exception.h"

namespace vl::query {

namespace {

bool isBreak(const grid::GridModel& m, int r) { return m.text(1, r) == layout::kBreakMark; }

}  // namespace

// `kinds` must come from the fetch being searched, so that both sides build their key texts alike,
// and must hold at least `headers` entries. With 0 headers the key is empty, as it is for a grand
// total's fetched row.
QString GroupTotals::gridKeyText(int row, int headers, const std::vector<KeyKind>& kinds) const {
    std::vector<KeyValue> key(headers);
    for (int i = 0; i < headers; ++i)
        key[i] = gridKey(env_.grid, layout::kFirstReportCol + i, row, kinds[i]);
    return keyText(key);
}

const GroupTotals::Fetched& GroupTotals::fetch(int companion, int headers,
                                               const QStringList& items) {
    // The items are not part of the cache key, so a column has to ask for the same items at a
    // given level until clear().
    const auto at = std::make_pair(companion, headers);
    if (auto it = fetched_.find(at); it != fetched_.end()) return it->second;
    // The entry exists before the statement is tried, so a failure is remembered with `ok` false
    // and not sent again. Later insertions into the map leave this reference valid, which
    // distinctCount() needs when it fetches twice.
    Fetched& f = fetched_[at];
    SqlEnv sqlEnv{env_.grid,
                  env_.family,
                  env_.handler,
                  env_.openResults,
                  {},
                  nullptr,
                  env_.drillConstraint ? env_.drillConstraint() : QString()};
    ReportSqlBuilder builder(sqlEnv);
    QueryBatch batch;
    if (builder.buildTotals(companion, headers, items, batch) !=
        ReportSqlBuilder::Outcome::Statement)
        return f;
    ErrorState& st = env_.handler.state();
    st.reportSQL += batch.sql + QStringLiteral("\r\n");
    st.lastSQL = QStringLiteral("Break Totals: ") + batch.sql;
    QString sent = batch.sql;
    // Only the text sent loses its carriage returns; the logged text keeps them.
    sent.remove(QLatin1Char('\r'));
    auto rs = env_.openResults(sent);
    if (!rs) return f;
    const int n = int(items.size());
    // The fields are read by position, keys first and items after them, so a shorter result cannot
    // be used.
    if (rs->fieldCount() < headers + n) {
        rs->close();
        return f;
    }
    for (int i = 0; i < headers; ++i)
        f.kinds.push_back(
            keyKindFor(env_.grid.GetColDataType(layout::kFirstReportCol + i), rs->fieldType(i)));
    for (; !rs->eof(); rs->moveNext()) {
        std::vector<KeyValue> key(headers);
        for (int i = 0; i < headers; ++i) key[i] = resultKey(rs->value(i), f.kinds[i]);
        std::vector<double> values(n);
        for (int k = 0; k < n; ++k) values[k] = rs->value(headers + k).toDouble();
        f.rows[keyText(key)] = std::move(values);
        f.keys.push_back(std::move(key));
    }
    rs->close();
    // Set last, so a read that throws halfway leaves an entry nobody takes for complete.
    f.ok = true;
    return f;
}

std::optional<double> GroupTotals::average(int companion, int first, int last) {
    const grid::GridModel& m = env_.grid.model();
    const int A = env_.grid.attributeCount();
    // Weights each row by its count: rows with sum 10, count 1 and sum 90, count 3 give 100 / 4 =
    // 25, where the mean of their averages 10 and 30 would be 20.
    const Fetched& f =
        fetch(companion, A, {QStringLiteral("Sum(%1)"), QStringLiteral("Count(%1)")});
    if (!f.ok) return std::nullopt;
    double sum = 0, count = 0;
    for (int r = first; r <= last; ++r) {
        if (isBreak(m, r) || m.isEmpty(companion, r)) continue;
        const auto it = f.rows.find(gridKeyText(r, A, f.kinds));
        if (it == f.rows.end()) return std::nullopt;
        sum += it->second[0];
        count += it->second[1];
    }
    if (count <= 0) return std::nullopt;
    return sum / count;
}

std::optional<double> GroupTotals::distinctCount(int companion, int first, int last, int headers) {
    const grid::GridModel& m = env_.grid.model();
    const int A = env_.grid.attributeCount();
    // The range keeps the key prefix taken below within the A values of each key.
    headers = std::clamp(headers, 0, A);
    const QStringList item{QStringLiteral("Count(distinct %1)")};
    // The group's rows: all of one level, and how many hold a value.
    int firstData = 0, withValue = 0;
    for (int r = first; r <= last; ++r) {
        if (isBreak(m, r)) continue;
        // 0 stands for "no data row yet", so `first` must be above 0.
        if (firstData == 0) firstData = r;
        for (int i = 0; i < headers; ++i) {
            const int c = layout::kFirstReportCol + i;
            if (m.text(c, r) != m.text(c, firstData)) return std::nullopt;
        }
        if (!m.isEmpty(companion, r)) ++withValue;
    }
    if (firstData == 0 || withValue == 0) return std::nullopt;
    // Every row of the level must be there: as many as the warehouse has under it.
    const Fetched& rows = fetch(companion, A, item);
    if (!rows.ok) return std::nullopt;
    const QString level = gridKeyText(firstData, headers, rows.kinds);
    // Counted once per column and level by cutting each full key to its first `headers` values.
    // Keys (East, Jan), (East, Feb), (West, Jan) cut to one header give East 2 and West 1, so an
    // East group needs exactly two rows with a value.
    auto counted = under_.find({companion, headers});
    if (counted == under_.end()) {
        std::unordered_map<QString, int> counts;
        for (const std::vector<KeyValue>& key : rows.keys)
            ++counts[keyText(std::vector<KeyValue>(key.begin(), key.begin() + headers))];
        counted = under_.emplace(std::make_pair(companion, headers), std::move(counts)).first;
    }
    const auto under = counted->second.find(level);
    if (under == counted->second.end() || under->second != withValue) return std::nullopt;
    // At the deepest level the statement already fetched is the one needed; a higher level sends
    // its own, and its key kinds are used for the lookup.
    const Fetched& f = headers == A ? rows : fetch(companion, headers, item);
    if (!f.ok) return std::nullopt;
    const auto it = f.rows.find(gridKeyText(firstData, headers, f.kinds));
    if (it == f.rows.end()) return std::nullopt;
    return it->second[0];
}

QString GroupTotals::signature(int companion) const {
    const ReportGrid& g = env_.grid;
    const int P = ownerOf(g, companion);
    QStringList parts{g.GetAggregationType(P), g.GetCompareType(P), g.GetColTable(P),
                      g.GetColField(companion)};
    for (int d = 0; d < layout::kMaxDimensions; ++d)
        parts << g.baseGroupCell(companion, d) << g.versusGroupCell(companion, d)
              << g.versusGroupCell(P, d);
    for (int c = layout::kFirstReportCol; c < g.firstDataCol(); ++c)
        parts << g.GetColTable(c) + "." + g.GetColField(c);
    // The separator keeps neighbouring parts apart: "ab", "c" and "a", "bc" give different
    // signatures.
    return parts.join(QLatin1Char('\x1f'));
}

void GroupTotals::rememberDivisor(int companion, const std::optional<RowDivisor>& rowDivisor) {
    divisors_[companion] = Divisor{signature(companion), rowDivisor};
}

std::optional<double> GroupTotals::periodAverage(int companion, int first, int last) {
    const grid::GridModel& m = env_.grid.model();
    // Only a row header of the time dimension makes the rows' day counts differ.
    bool timeHeader = false;
    const GroupCells cells(env_.grid, env_.handler.app());
    const QString timeTable = cells.adaptTable(env_.family.timeDimensionTableName);
    for (int c = layout::kFirstReportCol; c < env_.grid.firstDataCol() && !timeHeader; ++c)
        timeHeader = !timeTable.isEmpty() &&
                     env_.grid.GetColTable(c).compare(timeTable, Qt::CaseInsensitive) == 0;
    const auto it = divisors_.find(companion);
    if (timeHeader && (it == divisors_.end() || it->second.signature != signature(companion)))
        return std::nullopt;
    double sum = 0, days = 0;
    bool any = false;
    // The order of the test matters: without a time header `it` may be the end of the map and must
    // not be read.
    if (!timeHeader || !it->second.perRow) {
        // One count for every row: the rows' averages add up.
        for (int r = first; r <= last; ++r) {
            if (isBreak(m, r)) continue;
            const grid::CellValue v = m.value(companion, r);
            if (v.kind != grid::CellValue::Kind::Number) continue;
            sum += v.number;
            any = true;
        }
        // `any` tells a true sum of 0 from a group without numbers.
        return any ? std::optional<double>(sum) : std::nullopt;
    }
    const RowDivisor& d = *it->second.perRow;
    // Marks the periods whose days are already counted. East 10 and West 20 in a period of 31 days
    // and East 5 in one of 28 give 310 + 620 + 140 = 1070 over 31 + 28 = 59 days, about 18.14.
    std::unordered_map<QString, bool> periods;
    for (int r = first; r <= last; ++r) {
        if (isBreak(m, r)) continue;
        const grid::CellValue v = m.value(companion, r);
        if (v.kind != grid::CellValue::Kind::Number) continue;
        std::vector<KeyValue> key;
        for (size_t h = 0; h < d.headers.size(); ++h)
            key.push_back(
                gridKey(env_.grid, layout::kFirstReportCol + d.headers[h], r, d.kinds[h]));
        const QString period = keyText(key);
        const auto n = d.days.find(period);
        if (n == d.days.end()) return std::nullopt;
        // Multiplying by the period's days undoes the division made when the row was loaded.
        sum += v.number * n->second;
        if (!periods[period]) {
            periods[period] = true;
            days += n->second;
        }
        any = true;
    }
    if (!any || days <= 0) return std::nullopt;
    return sum / days;
}

// `headers` matters only to the distinct count; the other two work from the rows first..last, both
// included.
std::optional<double> GroupTotals::total(int companion, int first, int last, int headers) {
    const QString agg = env_.grid.GetAggregationType(ownerOf(env_.grid, companion));
    if (agg == QLatin1String("Avg")) return average(companion, first, last);
    if (agg == QLatin1String("Count Distinct"))
        return distinctCount(companion, first, last, headers);
    if (agg.startsWith(QLatin1String("AvgPeriod"))) return periodAverage(companion, first, last);
    return std::nullopt;
}

}  // namespace vl::query
