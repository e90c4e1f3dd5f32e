#pragma once
// Runs the parts of one long job on the calling thread and on whichever
// threads of the global pool are idle at the time. Work already on the pool
// may call it: the caller takes parts itself, a helper is only started where
// a thread is free at once (tryStart, never queued), and the caller waits
// only for the parts that a running helper has taken. So a job never waits
// for pool work that has not begun, and with a pool of one thread (or a
// busy one) the caller does every part itself.

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace inparts {

namespace detail {

struct Job
{
    Job(qsizetype n, const std::function<void(qsizetype)> &w) : count(n), work(&w) {}

    // Takes parts in turn until none is left. A helper that starts after the
    // last part was taken touches only this object, never `work`.
    void take()
    {
        for (;;) {
            const qsizetype part = next.fetch_add(1);
            if (part >= count) return;
            if (!failed.load(std::memory_order_relaxed)) {
                try {
                    (*work)(part);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure) failure = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                }
            }
            if (finished.fetch_add(1) + 1 == count) {
                std::lock_guard lock(mutex);
                allDone.notify_all();
            }
        }
    }

    const qsizetype count;
    const std::function<void(qsizetype)> *work; // valid until every part has finished
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> finished{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable allDone;
    std::exception_ptr failure;
};

} // namespace detail

// Calls work(part) once for every part in [0, count), in no set order, on
// this thread and on at most `helpers` idle threads of the global pool
// (by default as many as the pool has, less this one). Returns when every
// part has finished; the first exception a part threw is then rethrown, and
// the parts not begun by then are skipped.
inline void run(qsizetype count, const std::function<void(qsizetype)> &work, int helpers = -1)
{
    if (count <= 0) return;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (helpers < 0) helpers = pool->maxThreadCount() - 1;
    helpers = int(std::min<qsizetype>(helpers, count - 1));
    if (helpers <= 0) {
        for (qsizetype part = 0; part < count; ++part)
            work(part);
        return;
    }
    const auto job = std::make_shared<detail::Job>(count, work);
    for (int h = 0; h < helpers; ++h) {
        if (!pool->tryStart([job] { job->take(); })) break;
    }
    job->take();
    {
        // What is left is being worked on by helpers that are running.
        std::unique_lock lock(job->mutex);
        job->allDone.wait(lock, [&] { return job->finished.load() == count; });
    }
    if (job->failure) std::rethrow_exception(job->failure);
}

} // namespace inparts
