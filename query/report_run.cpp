#include "query/report_run.h"

#include <QLocale>
#include <QThread>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <span>

#include "app/settings.h"
#include "engine/engine.h"
#include "query/result_keys.h"
#include "query/shown_rows.h"

namespace vl::query {

namespace {

const QString kOrlin1 = QStringLiteral("Orlin1");
using layout::kFirstReportCol;
constexpr int kFirstResultRow = layout::row::kFirstResult;

struct FetchedRow {
    std::vector<KeyValue> key;
    std::vector<QVariant> headers;
    std::vector<QVariant> measures;
};

int compareKeyRows(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (const int c = compareStrict(a[i], b[i])) return c;
    return 0;
}

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

// A measure value in its general form; numbers stay numbers.
void writeMeasure(grid::GridModel& g, int col, int row, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return;
    if (isNumeric(v)) {
        const double d = v.toDouble();
        if (std::isfinite(d)) g.setNumber(col, row, d);
        return;
    }
    if (v.typeId() == QMetaType::QDate) {
        g.setText(col, row, QLocale::c().toString(v.toDate(), QStringLiteral("M/d/yyyy")));
        return;
    }
    const QString t = v.toString();
    if (!t.isEmpty()) g.setText(col, row, t);
}

VlError abortError() {
    return VlError(appError(kAbortReport), QStringLiteral("Abort Report"),
                   operationNames(Operation::CreateReport).procedure);
}

// The worker is asked again this often while a cancelled statement has not ended yet (an
// interrupt that came just before the statement started does nothing).
constexpr std::chrono::milliseconds kTick{50};
constexpr qint64 kProgressMs = 100;    // the strip's refresh, at most ten a second
constexpr qint64 kStripAfterMs = 500;  // the strip appears once a run lasts this long

// The foresight of the statements ends at whatever would speak to the user.
struct StopForesight {};

class SilentInteraction : public Interaction {
  public:
    Answer msgBox(const QString&, Buttons, Icon, const QString&) override { throw StopForesight{}; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
        throw StopForesight{};
    }
    std::optional<QString> openFileDialog(const FileDialogSpec&) override { throw StopForesight{}; }
    std::optional<QString> saveFileDialog(const FileDialogSpec&) override { throw StopForesight{}; }
    int showForm(NamedForm&) override { throw StopForesight{}; }
};

}  // namespace

ReportRun::ReportRun(RunEnv& env)
    : env_(env),
      totals_(TotalsEnv{env.grid, env.family, env.handler,
                        [this](const QString& sql) { return open(sql); },
                        [&env] { return env.host.drillConstraint(); }}),
      worker_(std::make_unique<RunWorker>()) {
    env_.status.attachRun(this);
}

ReportRun::~ReportRun() {
    env_.status.attachRun(nullptr);
    worker_.reset();
}

void ReportRun::deleteResultRows() { env_.grid.DeleteAllRows(); }

void ReportRun::requestCancel() {
    if (!running_.load()) return;
    int none = 0;
    stop_.compare_exchange_strong(none, 1);
    cancelAll();
}

void ReportRun::requestStop() {
    stop_.store(2);
    cancelAll();
}

void ReportRun::cancelAll() {
    worker_->cancel();
    const std::lock_guard<std::mutex> lock(poolMutex_);
    for (const auto& w : pool_) w->cancel();
}

void ReportRun::closeSessions() {
    worker_->closeSession();
    const std::lock_guard<std::mutex> lock(poolMutex_);
    for (const auto& w : pool_) w->closeSession();
}

int ReportRun::connectionLimit() const {
    int n = env_.runConnections ? env_.runConnections() : 0;
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("VELMORA_RUN_CONNECTIONS", &ok);
    if (ok) n = forced;
    const int cores = std::max(1, QThread::idealThreadCount());
    return n <= 0 || n > cores ? cores : n;
}

RunWorker& ReportRun::poolWorker(size_t i) {
    const std::lock_guard<std::mutex> lock(poolMutex_);
    while (pool_.size() <= i) {
        pool_.push_back(std::make_unique<RunWorker>());
        if (stop_.load() != 0) pool_.back()->cancel();
    }
    return *pool_[i];
}

void ReportRun::startAhead(const TableColumnsFn& tableColumns) {
    const int limit = connectionLimit();
    if (limit < 2 || !env_.openResultsOn || !env_.prepare || statementCount_ < 2) return;
    ReportGrid& rg = env_.grid;
    const int last = rg.model().lastUsedCol();
    std::vector<QString> status;
    for (int c = kFirstReportCol; c <= last; ++c) status.push_back(rg.GetStatus(c));

    // A builder of its own: nothing it does is shown, asked, logged or kept.
    AppState app = env_.app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    SilentInteraction silent;
    ErrorHandler quiet(app, settings, install, state, silent);
    const auto open = [this](const QString& sql) -> std::unique_ptr<engine::ResultSet> {
        if (stopRequested()) throw StopForesight{};
        const PreparedStatement p = env_.prepare(sql);
        if (!p.source.open) throw StopForesight{};
        const auto job = worker_->submit(p.source, p.sent, engine::kSnapshot, engine::kPassThrough);
        waitFor(*job, kTick, [this] {
            if (stopRequested()) cancelAll();
        });
        try {
            return job->take();
        } catch (const VlError&) {
            throw StopForesight{};
        }
    };
    SqlEnv sqlEnv{rg,
                  env_.family,
                  quiet,
                  open,
                  {},
                  nullptr,
                  env_.host.drillConstraint(),
                  // The time dimension's conflict asks; a guess without it at worst
                  // builds a text the run will not take.
                  [] { return false; },
                  tableColumns};
    ReportSqlBuilder builder(sqlEnv);
    size_t started = 0;
    try {
        for (;;) {
            QueryBatch batch;
            if (builder.buildNext(batch, false) != ReportSqlBuilder::Outcome::Statement) break;
            QString sql = batch.sql;
            sql.remove(QLatin1Char('\r'));
            const PreparedStatement p = env_.prepare(sql);
            if (!p.source.open) break;
            RunWorker& w = poolWorker(started++ % size_t(limit));
            Ahead a;
            a.generation = p.source.generation;
            a.names = p.source.names;
            a.sent = p.sent;
            a.worker = &w;
            a.job = w.submit(p.source, p.sent, engine::kSnapshot, engine::kPassThrough);
            ahead_.push_back(std::move(a));
        }
    } catch (...) {
        // the foresight ends here; the run finds out for itself
    }
    for (int c = kFirstReportCol; c <= last; ++c) {
        const QString& was = status[size_t(c - kFirstReportCol)];
        if (rg.GetStatus(c) != was) rg.SetStatus(c, was);
    }
}

void ReportRun::cancelAfterFailure() {
    size_t i = 0;
    while (i < ahead_.size() && !(ahead_[i].job->failed() && !ahead_[i].job->cancelled())) ++i;
    for (size_t k = i + 1; k < ahead_.size(); ++k)
        if (!ahead_[k].job->done()) ahead_[k].worker->cancelJob(*ahead_[k].job);
}

void ReportRun::dropAhead() {
    for (const Ahead& a : ahead_) a.worker->cancelJob(*a.job);
    for (const Ahead& a : ahead_) waitFor(*a.job, kTick, [&a] { a.worker->cancelJob(*a.job); });
    ahead_.clear();
}

QString ReportRun::progressText() const {
    QString t = env_.status.rememberedPrompt().trimmed();
    if (t.isEmpty()) t = QStringLiteral("Running the report");
    const int i = summary_.statements;
    const int n = std::max(statementCount_, i);
    if (n > 0) t += QStringLiteral(", statement %1 of %2").arg(std::max(i, 1)).arg(n);
    const long rows = summary_.rowsFetched + rowsInFlight_;
    t += QStringLiteral(", %1 rows").arg(rows);
    if (clock_.isValid()) t += QStringLiteral(", %1 s").arg(clock_.elapsed() / 1000.0, 0, 'f', 1);
    return t;
}

void ReportRun::showProgress(bool force) {
    if (!running_.load() || !clock_.isValid()) return;
    const qint64 ms = clock_.elapsed();
    if (!force && shownAt_ >= 0 && ms - shownAt_ < kProgressMs) return;
    if (ms < kStripAfterMs) return;
    shownAt_ = ms;
    ActivityProgress p;
    p.shown = true;
    p.busy = true;
    p.cancellable = true;
    p.text = progressText();
    env_.bar.showActivity(p);
}

std::unique_ptr<engine::ResultSet> ReportRun::open(const QString& sql) {
    if (!env_.openResultsOn) {
        engine::filterSnapshotRows(fetchFilter_);
        struct Unfilter {
            ~Unfilter() { engine::filterSnapshotRows(nullptr); }
        } unfilter;
        return env_.host.openResults(sql);
    }
    return env_.openResultsOn(
        sql, [this](const SessionSource& source, const QString& sent, int type, int options) {
            return runOnWorker(source, sent, type, options);
        });
}

std::unique_ptr<engine::ResultSet> ReportRun::runOnWorker(const SessionSource& source,
                                                          const QString& sent, int type,
                                                          int options) {
    if (stopRequested()) throw abortError();
    std::shared_ptr<StatementJob> job;
    if (type == engine::kSnapshot && options == engine::kPassThrough)
        for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
            if (it->sent != sent || it->generation != source.generation ||
                it->names != source.names)
                continue;
            // Read whole (its rows were not known to be wanted yet): the merge keeps and
            // cuts the same rows, and counts the same rows the database had.
            job = it->job;
            ahead_.erase(it);
            waitFor(*job, kTick, [this, &job] { tick(*job); });
            // Cancelled because an earlier statement failed, and needed all the same.
            if (job->cancelled() && !stopRequested())
                job.reset();
            else
                ++takenAhead_;
            break;
        }
    if (!job) {
        job = worker_->submit(source, sent, type, options, fetchFilter_);
        waitFor(*job, kTick, [this, &job] { tick(*job); });
    }
    rowsInFlight_ = 0;
    if (stopRequested()) throw abortError();
    if (job->done()) statementSeconds_ = job->seconds();
    return job->take();
}

// While the worker works: the cancel asked again, the steps' texts and the strip kept
// current, F10 looked at. Nothing may leave it (it runs inside the wait's event loop).
void ReportRun::tick(StatementJob& job) {
    try {
        if (stopRequested()) {
            cancelAll();
            return;
        }
        cancelAfterFailure();
        rowsInFlight_ = job.rowsRead();
        if (rowsInFlight_ > 0)
            statusText("Query row " + QString::number(rowsInFlight_));
        else
            env_.status.DisplayStatusBar(env_.bar, std::nullopt, std::nullopt);
        showProgress();
    } catch (const VlError&) {
        // F10 answered Yes: the abort is carried out once the statement has stopped.
        requestCancel();
    } catch (...) {
        requestCancel();
    }
}

void ReportRun::setCommandState(const QString& state) {
    env_.app.commandState = state;
    if (env_.window) env_.window->applyCommandState(state);
}

// Every non-empty Status from column 4 to the last used column back to "empty", so the
// whole report is fetched again.
void ReportRun::resetAllStatus() {
    ReportGrid& rg = env_.grid;
    const int last = rg.model().lastUsedCol();
    for (int c = layout::kFirstReportCol; c <= last; ++c)
        if (!rg.GetStatus(c).isEmpty()) rg.SetStatus(c, layout::kStatusEmpty);
}

void ReportRun::statusText(const QString& prompt) {
    env_.status.DisplayStatusBar(env_.bar, prompt, std::nullopt);
    showProgress();
}

void ReportRun::removeBreakRows() {
    ReportGrid& rg = env_.grid;
    for (int r = layout::row::kFirstResult; r <= lastResultRow(rg);) {
        if (rg.cellText(1, r) == QLatin1String("break"))
            rg.DeleteRow(r);
        else
            ++r;
    }
}

// The rows back in the order of their keys, whatever sorted them since (a sort priority,
// a date row header, ranks), so that the merge meets them in the order it expects.
void ReportRun::restoreKeyOrder() {
    ReportGrid& rg = env_.grid;
    grid::GridModel& g = rg.model();
    const int last = lastResultRow(rg);
    const int A = rg.attributeCount();
    if (last >= kFirstResultRow && A > 0) {
        std::vector<KeyKind> kinds(A);
        for (int i = 0; i < A; ++i) {
            const int dt = rg.GetColDataType(kFirstReportCol + i);
            kinds[i] = keyKindFor(dt, dt);
        }
        const int count = last - kFirstResultRow + 1;
        std::vector<std::vector<KeyValue>> keys(count);
        for (int r = 0; r < count; ++r) {
            keys[r].reserve(A);
            for (int i = 0; i < A; ++i)
                keys[r].push_back(gridKey(rg, kFirstReportCol + i, kFirstResultRow + r, kinds[i]));
        }
        std::vector<int> order(count);
        for (int r = 0; r < count; ++r) order[r] = r;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compareKeyRows(keys[a], keys[b]) < 0; });
        bool sorted = true;
        for (int r = 0; r < count && sorted; ++r) sorted = order[r] == r;
        if (!sorted) {
            // Each row's place in key order on a scratch column right of everything.
            const int scratch = g.lastUsedCol() + 1;
            for (int pos = 0; pos < count; ++pos)
                g.setNumber(scratch, kFirstResultRow + order[pos], pos);
            const grid::SortKey key{scratch, grid::SortOrder::Ascending};
            g.sortRows(grid::Block::range(1, kFirstResultRow, scratch, last), std::span(&key, 1));
            g.clearBlock(grid::Block::range(scratch, kFirstResultRow, scratch, last));
        }
    }
    env_.app.columnSortApplied = false;
}

// Date row headers hold their days again instead of the texts of their display format
// (which may leave out the year or the day), so the calculation pass sorts and formats
// every row, old and new, from its day.
void ReportRun::datesToDays() {
    ReportGrid& rg = env_.grid;
    grid::GridModel& g = rg.model();
    const int last = lastResultRow(rg);
    for (int c = kFirstReportCol; c < rg.firstDataCol(); ++c) {
        if (rg.GetColDataType(c) != engine::kDate) continue;
        for (int r = kFirstResultRow; r <= last; ++r) {
            const std::optional<KeyValue> kept = storedKey(rg, c, r);
            if (kept && kept->kind == KeyValue::Kind::Number) {
                g.setNumber(c, r, std::floor(kept->number));
                continue;
            }
            if (kept || g.value(c, r).kind == grid::CellValue::Kind::Number) continue;
            if (auto d = parseDateText(g.text(c, r))) g.setNumber(c, r, *d);
        }
    }
}

std::unique_ptr<engine::ResultSet> ReportRun::CreateReport_Aggregate(const QString& statement) {
    ErrorState& st = env_.handler.state();
    st.reportSQL += statement + QStringLiteral("\r\n");
    st.lastSQL = QStringLiteral("CreateReport: ") + statement;
    QString sent = statement;
    sent.remove(QLatin1Char('\r'));
    ++summary_.statements;
    showProgress(true);
    return open(sent);
}

// The rows of the next report statement the grid can still show (query/shown_rows.h);
// nullptr (every row read) when a shown row has no kept key to merge by.
std::unique_ptr<ShownRowsFilter> ReportRun::shownRowsFilter() const {
    const ReportGrid& rg = env_.grid;
    const int A = rg.attributeCount();
    std::vector<int> types(size_t(std::max(A, 0)));
    for (int i = 0; i < A; ++i) types[size_t(i)] = rg.GetColDataType(kFirstReportCol + i);
    const int existing = resultRowCount(rg);
    std::vector<std::vector<KeyValue>> shown(static_cast<size_t>(existing));
    for (int r = 0; r < existing; ++r) {
        shown[size_t(r)].reserve(size_t(A));
        for (int i = 0; i < A; ++i) {
            const auto kept = storedKey(rg, kFirstReportCol + i, kFirstResultRow + r);
            if (!kept) return nullptr;
            shown[size_t(r)].push_back(*kept);
        }
    }
    return std::make_unique<ShownRowsFilter>(std::move(types), std::move(shown),
                                             maxResultRows(rg) - existing);
}

int ReportRun::CreateReportMain(const QueryBatch& batch, int counter, bool attributesOnly) {
    ReportGrid& rg = env_.grid;
    grid::GridModel& g = rg.model();
    // Rows the grid cannot show are passed over while the result is read.
    const std::unique_ptr<ShownRowsFilter> filter = readEveryRow_ ? nullptr : shownRowsFilter();
    fetchFilter_ = filter.get();
    struct Unset {
        engine::SnapshotFilter*& f;
        ~Unset() { f = nullptr; }
    } unset{fetchFilter_};
    auto rs = CreateReport_Aggregate(batch.sql);
    fetchFilter_ = nullptr;
    if (!rs) return -1;
    const int P = batch.owner > 0 ? batch.owner : kFirstReportCol;
    if (rs->eof()) {
        rs->close();
        return 0;
    }
    env_.timer.Tasktiming(QStringLiteral("Run main SQL from gblDB."));

    // Result types replace the columns' data types where they differ.
    const int A = rg.attributeCount();
    const int n = attributesOnly ? 0 : int(batch.companions.size());
    if (rs->fieldCount() < A + n) {
        rs->close();
        throw VlError(
            errnum::kInvalidArgument,
            QStringLiteral("The report statement returned fewer fields than the report needs."),
            QStringLiteral("CreateReportMain"));
    }
    std::vector<KeyKind> kinds(A);
    for (int i = 0; i < A; ++i) {
        const int col = kFirstReportCol + i;
        const int rt = rs->fieldType(i);
        const int dt = rg.GetColDataType(col);
        if (const int adopted = adoptedHeaderType(dt, rt); adopted != dt) {
            rg.SetColDataType(col, adopted);
            if (adopted == engine::kDate) rg.SetFormatSpec(col, QStringLiteral("mmm d, yyyy"));
        }
        kinds[i] = keyKindFor(rg.GetColDataType(col), rt);
    }
    for (int k = 0; k < n; ++k)
        totals_.rememberDivisor(batch.companions[k], k < int(batch.divisors.size())
                                                         ? batch.divisors[k]
                                                         : std::optional<RowDivisor>());
    for (int k = 0; k < n; ++k) {
        const int col = batch.companions[k];
        const int rt = rs->fieldType(A + k);
        if (rt == rg.GetColDataType(col)) continue;
        if (rt == 8) {
            rg.SetColDataType(col, engine::kDate);
            rg.SetFormatSpec(col, QStringLiteral("mmm d, yyyy"));
        } else if (rt == 6) {
            rg.SetColDataType(col, engine::kNumber);
        }
    }

    // Read the result once, then order it by the program's key rule.
    std::vector<FetchedRow> rows;
    for (int j = 1; !rs->eof(); rs->moveNext(), ++j) {
        statusText("Query row " + QString::number(j));
        FetchedRow row;
        row.key.reserve(A);
        row.headers.reserve(A);
        for (int i = 0; i < A; ++i) {
            row.headers.push_back(rs->value(i));
            row.key.push_back(resultKey(row.headers.back(), kinds[i]));
        }
        row.measures.reserve(n);
        for (int k = 0; k < n; ++k) {
            QVariant v = rs->value(A + k);
            // A row of a period divides by that period's days within the time group; a
            // period the group has no day of has no average.
            if (k < int(batch.divisors.size()) && batch.divisors[k] && !v.isNull()) {
                const RowDivisor& d = *batch.divisors[k];
                std::vector<KeyValue> key;
                for (size_t h = 0; h < d.headers.size(); ++h)
                    key.push_back(resultKey(row.headers[d.headers[h]], d.kinds[h]));
                const auto days = d.days.find(keyText(key));
                v = days == d.days.end() || days->second <= 0
                        ? QVariant()
                        : QVariant(v.toDouble() / days->second);
            }
            row.measures.push_back(std::move(v));
        }
        rows.push_back(std::move(row));
    }
    rs->close();
    // With the rows chosen while they were read: the database had the rows the filter saw,
    // and those it passed over are cut as the merge below cuts the rest.
    const bool chosen = filter && filter->decided();
    const long had = chosen ? filter->seen() : long(rows.size());
    summary_.rowsFetched += int(had);
    std::stable_sort(rows.begin(), rows.end(), [](const FetchedRow& a, const FetchedRow& b) {
        return compareKeyRows(a.key, b.key) < 0;
    });

    const int existing = resultRowCount(rg);
    const bool append = existing == 0 && P == rg.firstDataCol();

    // Plan the merge: each result row either matches grid row `at` or goes before it.
    struct Place {
        int at;  // 0-based index among the existing rows
        bool match;
    };
    std::vector<Place> plan(rows.size());
    {
        std::vector<KeyValue> gk(A);
        auto gridKeyAt = [&](int idx) {
            for (int i = 0; i < A; ++i)
                gk[i] = gridKey(rg, kFirstReportCol + i, kFirstResultRow + idx, kinds[i]);
        };
        int gi = 0;
        bool loaded = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            int c = -1;
            while (gi < existing) {
                if (!loaded) {
                    gridKeyAt(gi);
                    loaded = true;
                }
                c = compareKeyRows(rows[r].key, gk);
                if (c <= 0) break;
                ++gi;
                loaded = false;
            }
            if (gi < existing && c == 0) {
                plan[r] = {gi, true};
                ++gi;  // the next result row compares with the next grid row
                loaded = false;
            } else {
                plan[r] = {gi, false};
            }
        }
    }

    // Rows past the grid's capacity are not loaded: the new rows with the greatest keys go.
    const int room = maxResultRows(rg) - existing;
    int inserts = 0;
    for (const Place& p : plan) inserts += p.match ? 0 : 1;
    std::vector<bool> keep(rows.size(), true);
    int cut = chosen ? int(filter->passed()) : 0;
    summary_.rowsPassed += cut;
    for (size_t r = rows.size(); r-- > 0 && inserts > room;) {
        if (plan[r].match) continue;
        keep[r] = false;
        --inserts;
        ++cut;
    }

    const bool autoRecalc = g.autoRecalc();
    g.setAutoRecalc(false);

    // Insert the new rows' grid rows, one block per gap, from the bottom up so that the
    // positions planned above stay valid.
    {
        int r = int(rows.size()) - 1;
        while (r >= 0) {
            if (!keep[r] || plan[r].match) {
                --r;
                continue;
            }
            const int at = plan[r].at;
            int count = 0;
            while (r >= 0 && (!keep[r] || (!plan[r].match && plan[r].at == at))) {
                if (keep[r]) ++count;
                --r;
            }
            if (at < existing && count > 0) g.insertRows(kFirstResultRow + at, count);
        }
    }

    // Write the rows. Final grid position of each row: its planned place shifted by the
    // new rows placed before it.
    std::vector<int> owners;
    for (int c : batch.companions) {
        const int o = ownerOf(rg, c);
        if (std::find(owners.begin(), owners.end(), o) == owners.end()) owners.push_back(o);
    }
    // The widest new cell of each row-header column (its row), for the widening below.
    std::vector<int> widest(A, 0), widestRow(A, 0);
    int insertedBefore = 0;
    bool firstWrite = true;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!keep[r]) continue;
        const FetchedRow& row = rows[r];
        const int gridRow = kFirstResultRow + plan[r].at + insertedBefore;
        if (plan[r].match) {
            if (firstWrite)
                for (int o : owners) env_.host.setFormat(o, false);
            for (int i = 0; i < A; ++i)
                if (!storedKey(rg, kFirstReportCol + i, gridRow))
                    storeKey(rg, kFirstReportCol + i, gridRow, row.key[i]);
        } else {
            ++insertedBefore;
            for (int i = 0; i < A; ++i) {
                const int col = kFirstReportCol + i;
                g.setCellFormat(grid::Block::cell(col, gridRow), grid::CellFormat::text());
                if (!append) g.setAlignment(grid::Block::cell(col, gridRow), grid::HAlign::Left);
                const KeyValue& k = row.key[i];
                storeKey(rg, col, gridRow, k);
                if (k.kind == KeyValue::Kind::Null) continue;
                const int dt = rg.GetColDataType(col);
                // Shown trimmed; a date shows the day it falls on.
                if (k.kind == KeyValue::Kind::Text)
                    g.setText(col, gridRow, k.text.trimmed());
                else if (kinds[i] == KeyKind::Date)
                    g.setNumber(col, gridRow, std::floor(k.number));
                else if (engine::isTextCode(dt) || dt == engine::kLong)
                    g.setText(col, gridRow, row.headers[i].toString().trimmed());
                else
                    g.setNumber(col, gridRow, k.number);
                const int w = g.textWidth(g.text(col, gridRow));
                if (w > widest[i]) {
                    widest[i] = w;
                    widestRow[i] = gridRow;
                }
            }
            if (!append)
                for (int o : owners) {
                    g.setCellFormat(grid::Block::cell(o, gridRow), grid::CellFormat::number());
                    g.setAlignment(grid::Block::cell(o, gridRow), grid::HAlign::Right);
                }
            if (existing == 0 && firstWrite)
                for (int i = 0; i < A; ++i) rg.SetStatus(kFirstReportCol + i, layout::kStatusFull);
        }
        for (int k = 0; k < n; ++k) writeMeasure(g, batch.companions[k], gridRow, row.measures[k]);
        firstWrite = false;
    }
    // Each row-header column fits its widest new cell (never narrower than before); the
    // widest cell decides, so the grid's rule runs once per column, not once per row.
    for (int i = 0; i < A; ++i)
        if (widestRow[i] > 0) rg.SetColWidthFromCell(kFirstReportCol + i, widestRow[i], false);
    g.setAutoRecalc(autoRecalc);
    env_.timer.Tasktiming(QStringLiteral("Insert rows."));

    if (cut > 0) {
        summary_.rowsCut += cut;
        summary_.rowsHad << QString::number(had) + " result rows for column " + columnLetter(P);
        env_.handler.ui().msgBox(
            "The report was cut: it has more result rows than the grid can hold (" +
                QString::number(maxResultRows(rg)) + "). " + QString::number(cut) +
                " result rows of column " + columnLetter(P) +
                " were not loaded; the database had " + QString::number(had) + " result rows.",
            Buttons::OK, Icon::Exclamation);
    }
    (void)counter;
    return 1;
}

void ReportRun::DoCreateReport() {
    AppState& app = env_.app;
    ReportGrid& rg = env_.grid;
    grid::GridModel& g = rg.model();
    // A run asked for while one is on (from an event served during its wait) waits for
    // nothing: the command state keeps such commands disabled, this keeps the run whole.
    if (running_.load()) return;
    summary_ = RunSummary{};
    if (stop_.load() == 1) stop_.store(0);  // a cancel of an earlier run
    if (stop_.load() == 0) {
        worker_->clearCancel();
        const std::lock_guard<std::mutex> lock(poolMutex_);
        for (const auto& w : pool_) w->clearCancel();
    }
    takenAhead_ = 0;
    clock_.start();
    summary_.started = std::chrono::steady_clock::now();
    shownAt_ = -1;
    statementCount_ = 0;
    rowsInFlight_ = 0;
    running_.store(true);
    env_.bar.setCancelAction([this] { requestCancel(); });
    env_.host.runStarted();

    env_.handler.RecordAction(QStringLiteral("Run Report"));
    app.flags.reportRunning = true;
    setCommandState(cmdstate::kRunning);
    while (env_.keys.isDown(Key::F10)) env_.host.processEvents();
    const bool wasSuspended = g.repaintSuspended();
    bool busy = false;
    std::vector<int> loading;  // the batch being loaded, reset when it does not load
    bool nothingToRun = false;

    bool aborted = false;  // F10 answered Yes, or a cancel
    Procedure p(env_.handler, Operation::CreateReport);
    const auto steps = [&] {
        try {
            if (stopRequested()) throw abortError();
            env_.status.DisplayStatusBar(env_.bar, QString(), QString());
            g.suspendRepaint();
            if (rg.attributeCount() == 0 || rg.columnCount() == 0) {
                setCommandState(cmdstate::kSomeColumns);
                nothingToRun = true;
                return;
            }
            summary_.startedAt = env_.timer.now();
            env_.timer.Tasktiming(QStringLiteral("Start report"), summary_.startedAt);
            statusText(QStringLiteral("Setting Up SQL"));
            removeBreakRows();
            restoreKeyOrder();
            env_.busy.setBusy(true);
            busy = true;
            const bool attributesOnly = query::attributesOnly(rg);

            // Every averaging column part asks; the warning and its answer come once a run.
            std::optional<bool> conflictAnswer;
            const std::function<bool()> dimensionConflict = [this, &conflictAnswer] {
                if (!conflictAnswer) conflictAnswer = env_.host.checkDimensionConflict();
                return *conflictAnswer;
            };
            // The catalogue is read once a run, for the statements foreseen and the run's own.
            TableColumnsFn tableColumns;
            if (env_.tableColumns)
                tableColumns =
                    [this,
                     cache = std::make_shared<std::map<QString, std::optional<QStringList>>>()](
                        const QString& table) {
                        auto it = cache->find(table);
                        if (it == cache->end())
                            it = cache->emplace(table, env_.tableColumns(table)).first;
                        return it->second;
                    };
            SqlEnv sqlEnv{rg,
                          env_.family,
                          env_.handler,
                          [this](const QString& sql) { return open(sql); },
                          [this](const QString& t) { statusText(t); },
                          &env_.timer,
                          env_.host.drillConstraint(),
                          dimensionConflict,
                          tableColumns};
            ReportSqlBuilder builder(sqlEnv);
            statementCount_ = builder.pendingStatements();
            totals_.clear();
            if (!attributesOnly) startAhead(tableColumns);
            int counter = 0;
            int withRows = 0;    // statements of this run that returned rows
            int firstEmpty = 0;  // the column of the first statement without rows
            QStringList emptyLetters;
            for (;;) {
                if (attributesOnly && resultRowCount(rg) > 0) break;
                QueryBatch batch;
                const auto outcome = builder.buildNext(batch, counter == 0);
                if (outcome == ReportSqlBuilder::Outcome::Failed) {
                    setCommandState(cmdstate::kSomeColumns);
                    return;
                }
                if (outcome == ReportSqlBuilder::Outcome::NothingPending) break;
                g.resumeRepaint();
                g.suspendRepaint();
                env_.timer.Tasktiming(QStringLiteral("Search for Aggregates."));
                statusText(QStringLiteral("Fetching facts."));
                ++counter;
                loading = batch.companions;
                const int r = CreateReportMain(batch, counter, attributesOnly);
                if (r == -1)
                    for (int c : loading) rg.SetStatus(c, layout::kStatusEmpty);
                loading.clear();
                if (r < 0) {
                    setCommandState(cmdstate::kSomeColumns);
                    return;
                }
                if (r == 0) {
                    // Its columns stay fetched and empty; the others still run.
                    const int P = batch.owner > 0 ? batch.owner : kFirstReportCol;
                    if (firstEmpty == 0) firstEmpty = P;
                    const QString letter = columnLetter(P);
                    if (!emptyLetters.contains(letter)) emptyLetters << letter;
                } else {
                    ++withRows;
                }
                if (attributesOnly) break;
            }
            if (firstEmpty != 0 && (withRows == 0 && resultRowCount(rg) == 0)) {
                // Nothing to show: an empty result, fetched again as a whole next time.
                env_.handler.ui().msgBox("No rows were returned for column " +
                                         columnLetter(firstEmpty) + ".");
                resetAllStatus();
                setCommandState(cmdstate::kSomeColumns);
                return;
            }
            if (!emptyLetters.isEmpty()) {
                summary_.emptyColumns = emptyLetters;
                summary_.note = emptyLetters.size() == 1
                                    ? "No rows were returned for column " + emptyLetters[0] + "."
                                    : "No rows were returned for columns " +
                                          emptyLetters.join(QStringLiteral(", ")) + ".";
            }
            datesToDays();
            // The calculation pass shows the hourglass itself, up to its last warnings.
            if (busy) {
                env_.busy.setBusy(false);
                busy = false;
            }
            summary_.loadedSeconds = clock_.nsecsElapsed() / 1e9;
            env_.host.calcReport();
            summary_.calculatedSeconds = clock_.nsecsElapsed() / 1e9;
            if (stopRequested()) throw abortError();
            setCommandState(cmdstate::kRun);
            app.resultsPresent = true;
            summary_.completed = true;
        } catch (const VlError& e) {
            if (e.number() == appError(kAbortReport)) aborted = true;
            throw;
        }
    };

    // Exit section, also when an error the batch owns leaves the run: a run that did not
    // complete leaves its columns to be fetched again.
    const auto finish = [&] {
        dropAhead();
        for (int c : loading) rg.SetStatus(c, layout::kStatusEmpty);
        // A cancelled run ends as the abort ends it: no result rows, every column to fetch.
        if (!summary_.completed && (aborted || stopRequested())) {
            summary_.cancelled = true;
            summary_.cancelledDuring = progressText();
            rg.DeleteAllRows();
            setCommandState(cmdstate::kSomeColumns);
        }
        running_.store(false);
        if (stop_.load() == 1) stop_.store(0);
        env_.bar.setCancelAction({});
        env_.bar.showActivity(ActivityProgress{});
        if (!summary_.completed && app.commandState == cmdstate::kRunning)
            setCommandState(cmdstate::kSomeColumns);
        app.flags.reportRunning = false;
        if (busy) env_.busy.setBusy(false);
        // A run that cannot start says why where the user looks, instead of doing nothing.
        if (nothingToRun)
            env_.status.DisplayStatusBar(
                env_.bar, QStringLiteral("Nothing to run: "),
                QStringLiteral("drag a dimension field into the report as a row heading"));
        else if (summary_.completed && !summary_.note.isEmpty())
            env_.status.DisplayStatusBar(env_.bar, summary_.note, QString());
        else
            env_.status.DisplayStatusBar(env_.bar, QString(), QString());
        if (!wasSuspended) g.resumeRepaint();
    };
    try {
        p.step(steps);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void mnuCreateReport_Click(ReportRun& run) {
    run.env().handler.RecordAction(QStringLiteral("Run Report"));
    run.DoCreateReport();
}

void Toolbar1_ButtonClick(ReportRun& run, const QString& key) {
    if (key == QLatin1String("Run Report")) run.DoCreateReport();
}

void mnuClearAndRun_Click(ReportRun& run) {
    run.env().handler.RecordAction(QStringLiteral("Clear Rows and Run"));
    run.env().grid.DeleteAllRows();
    run.DoCreateReport();
}

}  // namespace vl::query
