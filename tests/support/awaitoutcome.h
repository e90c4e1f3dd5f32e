#pragma once
// Runs a coroutine to its end inside a test (a nested event loop) and keeps
// what it gave: its value, or the text and kind of the error it raised.
// QCoro::waitFor alone would never return when the task throws.
//
//     const auto r = awaitOutcome(service.getRecords(RegisterKind::Darta));
//     QVERIFY2(r.ok(), qPrintable(r.error));
//     QCOMPARE(r.value->size(), 2);

#include "base/serviceerror.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <type_traits>

struct NoValue
{
};

template <typename T>
struct Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, NoValue, T>;
    std::optional<Value> value;
    QString error; // what() of the error, empty on success
    std::optional<ServiceError::Kind> kind; // when the error was a ServiceError
    bool threw = false;
    [[nodiscard]] bool ok() const { return !threw; }
};

template <typename T>
QCoro::Task<Outcome<T>> captureOutcome(QCoro::Task<T> task)
{
    Outcome<T> o;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            o.value = NoValue{};
        } else {
            o.value = co_await task;
        }
    } catch (const ServiceError &e) {
        o.threw = true;
        o.error = QString::fromUtf8(e.what());
        o.kind = e.kind();
    } catch (const std::exception &e) {
        o.threw = true;
        o.error = QString::fromUtf8(e.what());
    }
    co_return o;
}

template <typename T>
Outcome<T> awaitOutcome(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(captureOutcome(std::move(task)));
}
