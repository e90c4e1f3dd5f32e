#pragma once
// Threads that read the database beside the one connection that writes. A Qt
// SQL connection belongs to the thread that opened it, so each thread opens
// its own (SqlStorage::openForReading) when the pool starts and closes it when
// the pool is destroyed. Jobs run in the order given, each on whichever
// thread is free; a job gets that thread's storage.

#include "storage/storage.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class ReaderPool
{
public:
    using Job = std::function<void(Storage &)>;

    // min(8, 2 x cores): what --database-connections is when not given.
    [[nodiscard]] static int defaultSize();

    ReaderPool(QString database, int size);
    ~ReaderPool(); // lets running jobs end, drops the ones not begun, closes every connection
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    // Opens every thread's connection; false (and `why`) when one cannot be opened.
    bool start(QString *why);
    void run(Job job);
    [[nodiscard]] int size() const { return m_size; }

private:
    void serve(std::promise<QString> *opened);

    const QString m_database;
    const int m_size;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
