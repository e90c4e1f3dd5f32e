/*
 * Runs queued jobs on a fixed set of threads, each with a SqlStorage of its own on its stack. Jobs
 * need a successful start first; run then queues them under the mutex, and serve takes them from
 * the front. Destruction sets the stop flag under that mutex before waking and joining the
 * threads.
 */
#include "storage/readerpool.h"

#include "storage/sqlstorage.h"

#include <algorithm>
#include <utility>

int ReaderPool::defaultSize()
{
    // An unknown core count is reported as 0 and taken as 1, giving 2 threads; 4 cores or more
    // give 8.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(8, 2 * cores);
}

ReaderPool::ReaderPool(QString database, int size)
    : m_database(std::move(database)), m_size(std::max(1, size))
{
}

ReaderPool::~ReaderPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

bool ReaderPool::start(QString *why)
{
    std::vector<std::promise<QString>> opened(static_cast<size_t>(m_size));
    for (std::promise<QString> &p : opened)
        m_threads.emplace_back([this, &p] { serve(&p); });
    QString failure;
    // Waits for every thread even after a failure, because each holds a pointer into `opened`.
    for (std::promise<QString> &p : opened) {
        const QString e = p.get_future().get();
        if (!e.isEmpty() && failure.isEmpty()) failure = e;
    }
    if (!failure.isEmpty() && why) *why = failure;
    return failure.isEmpty();
}

void ReaderPool::run(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ReaderPool::serve(std::promise<QString> *opened)
{
    SqlStorage storage(m_database);
    const bool ok = storage.openForReading();
    opened->set_value(ok ? QString() : storage.lastError());
    if (!ok) return; // (the pool is not used: start said so)
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so other threads can take jobs meanwhile.
        job(storage);
    }
}
