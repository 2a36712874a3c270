#pragma once
// The thread on which a report run sends its statements and reads their rows, so that
// the thread that called the run (the window's) stays free to repaint, resize, scroll and
// take a Cancel while the database works.
//
// A RunWorker owns one QThread and, on it, one read-only session of the data database
// (a Qt SQL connection may be used only on the thread that opened it, so the session is
// opened there from the connection's SessionSource, and opened again when the source's
// generation changes). Statements are jobs, run one after another in the order
// submitted; each job's rows are read completely on the worker (a snapshot), so the
// result set handed back holds no statement and may be read on any thread.
//
// Cancel. cancel() (any thread) refuses every job not yet started and interrupts the
// statement in flight (sqlite3_interrupt, PostgreSQL's cancel request, SQLCancel); the
// job then ends with a Cancelled error and the session stays open and usable. An
// interrupt that reaches the engine just before a statement starts does nothing, so a
// waiter that wants the run stopped calls cancel() again while it waits (waitFor's tick).
// clearCancel() lets the next jobs run. cancelJob() stops one job only (refused when not
// yet started, interrupted when in flight), for a run that no longer needs its rows.
//
// Ownership and lifetime. The worker outlives its jobs' results; ~RunWorker waits for the
// job in flight (after cancelling it), closes the session on its thread and ends the
// thread. A failed job (other than a cancelled one) closes the session, so that a session
// lost on the server side is opened anew by the next job.
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/errors.h"
#include "connection/connection.h"
#include "engine/engine.h"

class QThread;

namespace vl::query {

// One statement handed to the worker and what became of it.
class StatementJob {
  public:
    bool done() const { return done_.load(std::memory_order_acquire); }
    // Rows read so far (updated by the worker while the snapshot fills; with a filter,
    // the rows kept).
    long rowsRead() const { return rows_.load(std::memory_order_relaxed); }
    // Once done: the rows, or the statement's error thrown again on the calling thread.
    std::unique_ptr<engine::ResultSet> take();
    // Once done: whether it ended with an error, and whether that error is a cancel.
    bool failed() const { return done() && error_.has_value(); }
    bool cancelled() const;
    // Once done: the seconds the statement itself took on the worker (sent, rows read).
    double seconds() const { return seconds_; }

  private:
    friend class RunWorker;
    friend void waitFor(StatementJob& job, std::chrono::milliseconds interval,
                        const std::function<void()>& tick);

    void finish();

    SessionSource source_;
    QString sql_;
    bool openOnly_ = false;  // openAhead: the session, no statement
    int type_ = engine::kSnapshot;
    int options_ = 0;
    engine::SnapshotFilter* filter_ = nullptr;
    std::atomic<long> rows_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> cancelled_{false};  // cancelJob: this job alone
    double seconds_ = 0;
    std::unique_ptr<engine::ResultSet> result_;
    std::optional<VlError> error_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::function<void()> onDone_;  // set by the waiter; called on the worker when done
};

class RunWorker {
  public:
    RunWorker();
    ~RunWorker();
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Queues one statement (already converted for its database) for the worker's session
    // of `source`. Forward-only requests are read as snapshots all the same. With
    // `filter`, the snapshot keeps only the rows it chooses (engine::SnapshotFilter; it
    // is used on the worker and must live until the job is done).
    std::shared_ptr<StatementJob> submit(const SessionSource& source, const QString& sent, int type,
                                         int options, engine::SnapshotFilter* filter = nullptr);

    // Opens the worker's session of `source` in the background when it is not open yet
    // (or is stale), so that the first statement does not wait for a login: a job of its
    // own, queued like a statement, that sends nothing and hands nothing back. An open
    // that fails is forgotten; the next statement opens the session and meets its error.
    void openAhead(const SessionSource& source);

    // Any thread: see the header comment.
    void cancel();
    void clearCancel();
    // Any thread: stops `job` (one of this worker's) without touching the others.
    void cancelJob(StatementJob& job);
    bool cancelled() const { return cancel_.load(); }

    // Closes the session now (on the worker's thread; waits until it is closed), e.g.
    // when the data database closes. The next job opens it again.
    void closeSession();

    // Whether the worker's session is open (for tests of its reuse).
    bool hasSession() const { return hasSession_.load(); }
    // The worker's thread (for tests of thread affinity); nullptr before the first job.
    QThread* thread() const { return thread_; }

  private:
    void start();
    void loop();
    void runJob(StatementJob& job);
    void dropSession();

    QThread* thread_ = nullptr;
    std::mutex mutex_;  // guards queue_, stopping_, closeRequests_
    std::condition_variable wake_;
    std::deque<std::shared_ptr<StatementJob>> queue_;
    int closeRequests_ = 0;
    std::condition_variable closed_;
    bool stopping_ = false;
    bool exited_ = false;  // the loop has ended
    std::atomic<bool> cancel_{false};
    std::atomic<bool> hasSession_{false};

    // The session lives on the worker thread; interrupt() comes from others, so its
    // replacement and its interruption are kept apart by sessionMutex_.
    std::mutex sessionMutex_;
    std::unique_ptr<engine::Database> session_;
    StatementJob* current_ = nullptr;  // the job whose statement may be in flight
    quint64 generation_ = 0;
    quint64 names_ = 0;
};

// Waits on the calling thread until `job` is done, calling `tick` every `interval` (it
// must not throw). On the application's main thread the wait is an event loop of its
// own, so the window keeps being served (repaints, resizes, scrolls, menus, timers);
// elsewhere it blocks.
void waitFor(StatementJob& job, std::chrono::milliseconds interval,
             const std::function<void()>& tick);

}  // namespace vl::query
