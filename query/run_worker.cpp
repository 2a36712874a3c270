/*
 * Runs statements one after another on a single background thread that owns the database session,
 * so that the caller can keep working and cancel. submit queues a job and starts the thread if
 * needed; loop takes jobs in order, and runJob opens or reuses the session. The caller waits in
 * waitFor and then collects the rows or the error with take. mutex_ guards the queue and the stop
 * and close requests, sessionMutex_ guards the session pointer and the current job for threads
 * that interrupt them, and a mutex in the job guards its completion.
 */
#include "query/run_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <vector>

#include "engine/errors.h"

namespace vl::query {

namespace {

VlError cancelledError() {
    return VlError(engine::errorNumber(engine::ErrorKind::Cancelled),
                   QStringLiteral("Operation cancelled."), QStringLiteral("RunWorker"));
}

bool isCancelled(const VlError& e) {
    return e.number() == engine::errorNumber(engine::ErrorKind::Cancelled);
}

}  // namespace

// Call it after the job is done, since it reads the outcome without a lock. The result is moved
// out, so a second call returns nullptr.
std::unique_ptr<engine::ResultSet> StatementJob::take() {
    if (error_) throw *error_;
    return std::move(result_);
}

bool StatementJob::cancelled() const { return failed() && isCancelled(*error_); }

void StatementJob::finish() {
    {
        // The waiter's notification runs under the lock: the waiter clears it under the
        // same lock before its event loop goes, so it never meets a loop that is gone.
        const std::lock_guard<std::mutex> lock(mutex_);
        done_.store(true, std::memory_order_release);
        if (onDone_) onDone_();
        onDone_ = nullptr;
    }
    finished_.notify_all();
}

RunWorker::RunWorker() = default;

// The cancel comes first so that a running statement is interrupted rather than waited out. The
// loop still works through the queue before it ends; with the cancel set, queued statements finish
// as cancelled and their waiters are released.
RunWorker::~RunWorker() {
    if (!thread_) return;
    cancel();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        // The loop's end, seen through this mutex: everything the thread did happens
        // before what follows here.
        closed_.wait(lock, [this] { return exited_; });
    }
    thread_->wait();
    delete thread_;
}

// Called with mutex_ held, which keeps two callers from creating two threads. The new thread
// blocks on that mutex until the caller has queued its job.
void RunWorker::start() {
    if (thread_) return;
    thread_ = QThread::create([this] { loop(); });
    thread_->setObjectName(QStringLiteral("Velmora report run"));
    thread_->start();
}

// The filter is kept as a bare pointer and used on the worker thread, so it must stay valid until
// the job is done.
std::shared_ptr<StatementJob> RunWorker::submit(const SessionSource& source, const QString& sent,
                                                int type, int options,
                                                engine::SnapshotFilter* filter) {
    auto job = std::make_shared<StatementJob>();
    job->source_ = source;
    job->filter_ = filter;
    job->sql_ = sent;
    // Always a snapshot: a forward-only result would read its rows on the caller's thread.
    job->type_ = type == engine::kForwardOnlyType ? engine::kSnapshot : type;
    job->options_ = options & ~engine::kForwardOnly;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        start();
        queue_.push_back(job);
    }
    wake_.notify_all();
    return job;
}

// No job is handed back, so a failed login is not reported here: the session stays unset and the
// next statement opens it again, reporting its own error.
void RunWorker::openAhead(const SessionSource& source) {
    if (!source.open) return;
    auto job = std::make_shared<StatementJob>();
    job->source_ = source;
    job->openOnly_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        start();
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void RunWorker::cancel() {
    // Set before the interrupt, so that a statement not yet running finds it in runJob. It stays
    // in force for later statements until clearCancel.
    cancel_.store(true);
    const std::lock_guard<std::mutex> lock(sessionMutex_);
    if (session_) session_->interrupt();
}

void RunWorker::clearCancel() { cancel_.store(false); }

void RunWorker::cancelJob(StatementJob& job) {
    job.cancelled_.store(true);
    const std::lock_guard<std::mutex> lock(sessionMutex_);
    // Compared under the lock, so that another job's statement is not interrupted; a job still
    // queued is stopped by its flag when its turn comes.
    if (current_ == &job && session_) session_->interrupt();
}

void RunWorker::closeSession() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_) return;
    // A login started ahead that has not begun is not wanted any more: the caller would
    // otherwise wait for a whole login only to close it.
    std::vector<std::shared_ptr<StatementJob>> dropped;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->openOnly_) {
            dropped.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& job : dropped) {
        job->error_ = cancelledError();
        job->finish();
    }
    ++closeRequests_;
    wake_.notify_all();
    // Blocks until the worker has closed the session. Statements already queued run first, because
    // the loop serves close requests when the queue is empty.
    closed_.wait(lock, [this] { return closeRequests_ == 0 || stopping_; });
}

void RunWorker::dropSession() {
    std::unique_ptr<engine::Database> old;
    {
        const std::lock_guard<std::mutex> lock(sessionMutex_);
        // Moved out under the lock but closed outside it: a slow close does not hold up cancel(),
        // which finds no session to interrupt meanwhile.
        old = std::move(session_);
        hasSession_.store(false);
    }
    if (!old) return;
    try {
        old->close();
    } catch (const VlError&) {
        // a session the server dropped is gone already
    }
}

void RunWorker::loop() {
    for (;;) {
        std::shared_ptr<StatementJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || closeRequests_ > 0 || !queue_.empty(); });
            if (closeRequests_ > 0 && queue_.empty()) {
                lock.unlock();
                dropSession();
                lock.lock();
                // One drop answers all the callers waiting at this point, so the count goes to
                // zero rather than down by one.
                closeRequests_ = 0;
                closed_.notify_all();
                continue;
            }
            if (stopping_ && queue_.empty()) break;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        runJob(*job);
        job->finish();
    }
    // The session is closed on the thread that used it, before exited_ lets the destructor go on.
    dropSession();
    const std::lock_guard<std::mutex> lock(mutex_);
    closeRequests_ = 0;
    exited_ = true;
    closed_.notify_all();
}

void RunWorker::runJob(StatementJob& job) {
    // A cancelled run stops its statements; a login started ahead for the next run goes on
    // (the run clears the cancel only when it starts).
    const auto stopped = [&] {
        return (cancel_.load() && !job.openOnly_) || job.cancelled_.load();
    };
    if (stopped()) {
        job.error_ = cancelledError();
        return;
    }
    try {
        // A session is reused while the generation stays the same; a job with another generation
        // closes it and logs in anew.
        if (!session_ || generation_ != job.source_.generation) {
            dropSession();
            if (!job.source_.open)
                throw VlError(engine::errorNumber(engine::ErrorKind::ObjectClosed),
                              QStringLiteral("Object invalid or no longer set."),
                              QStringLiteral("DAO.Database"));
            // Opened without the lock, so cancel() does not block during a login; it cannot
            // interrupt the login either, hence the second check of stopped() below.
            std::unique_ptr<engine::Database> opened = job.source_.open();
            const std::lock_guard<std::mutex> lock(sessionMutex_);
            session_ = std::move(opened);
            generation_ = job.source_.generation;
            names_ = job.source_.names;
            hasSession_.store(true);
        }
        if (names_ != job.source_.names) {
            session_->namesChanged();  // tables made or dropped through the write connection
            names_ = job.source_.names;
        }
        if (job.openOnly_) return;
        {
            const std::lock_guard<std::mutex> lock(sessionMutex_);
            current_ = &job;
        }
        // Clears current_ on return and on a throw, before the job can be released, so that
        // cancelJob does not match a stale pointer.
        struct Uncurrent {
            RunWorker& w;
            ~Uncurrent() {
                const std::lock_guard<std::mutex> lock(w.sessionMutex_);
                w.current_ = nullptr;
            }
        } uncurrent{*this};
        // A cancel that came while the session opened: the statement does not start.
        if (stopped()) {
            job.error_ = cancelledError();
            return;
        }
        engine::countSnapshotRows(&job.rows_);
        engine::filterSnapshotRows(job.filter_);
        // The two hooks point to the job's counter and the caller's filter, so they are taken back
        // even when openRecordset throws.
        struct Uncount {
            ~Uncount() {
                engine::countSnapshotRows(nullptr);
                engine::filterSnapshotRows(nullptr);
            }
        } uncount;
        QElapsedTimer clock;
        clock.start();
        job.result_ = session_->openRecordset(job.sql_, job.type_, job.options_);
        job.seconds_ = double(clock.nsecsElapsed()) / 1e9;
    } catch (const VlError& e) {
        job.result_.reset();
        // Once a stop was requested, whatever error the interrupted statement raised is reported
        // as a cancel. The session survives a cancel; after other errors it is dropped and the
        // next job logs in again.
        job.error_ = stopped() ? cancelledError() : e;
        if (!isCancelled(*job.error_)) dropSession();
    } catch (const std::exception& e) {
        job.result_.reset();
        job.error_ = VlError(errnum::kInvalidArgument, QString::fromLocal8Bit(e.what()),
                             QStringLiteral("RunWorker"));
        dropSession();
    }
}

// On the application's thread an event loop keeps events flowing while waiting; elsewhere the
// thread sleeps on the job's condition variable. Both call tick about once per interval.
void waitFor(StatementJob& job, std::chrono::milliseconds interval,
             const std::function<void()>& tick) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        {
            const std::lock_guard<std::mutex> lock(job.mutex_);
            // Checked under the lock finish() takes: either the job is seen as done here, or
            // finish() will find onDone_ set. No completion is missed between the two.
            if (job.done()) return;
            QEventLoop* target = &loop;
            // Posted to the loop's thread; dropped by Qt if the loop is gone by then.
            job.onDone_ = [target] {
                QMetaObject::invokeMethod(target, "quit", Qt::QueuedConnection);
            };
        }
        QTimer timer;
        timer.setInterval(int(interval.count()));
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (tick) tick();
            if (job.done()) loop.quit();
        });
        timer.start();
        loop.exec();
        const std::lock_guard<std::mutex> lock(job.mutex_);
        job.onDone_ = nullptr;
        return;
    }
    std::unique_lock<std::mutex> lock(job.mutex_);
    while (!job.done()) {
        if (job.finished_.wait_for(lock, interval, [&] { return job.done(); })) break;
        // tick runs without the lock; otherwise a long tick would hold up finish() on the worker
        // thread.
        lock.unlock();
        if (tick) tick();
        lock.lock();
    }
}

}  // namespace vl::query
