#pragma once
// Runs a job in a task on the global thread pool cut down to one thread, as
// on a computer with few cores, and gives its result; nothing when it has
// not finished within a minute (it waits for pool work that cannot start).
// The pool gets its threads back afterwards, which lets such a job end.
//
//     const auto list = inOnePoolTask([json] { return RecordList::fromJson(json); });
//     QVERIFY(list);

#include <QFuture>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <type_traits>
#include <utility>

template <typename F> std::optional<std::invoke_result_t<F>> inOnePoolTask(F job)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QFuture<std::invoke_result_t<F>> running = QtConcurrent::run(std::move(job));
    const bool finished = QTest::qWaitFor([&] { return running.isFinished(); }, 60000);
    pool->setMaxThreadCount(threads);
    if (!finished) return std::nullopt;
    return running.takeResult();
}
