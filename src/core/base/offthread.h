#pragma once
// Runs blocking work on the thread pool and awaits it, passing any exception
// back to the awaiting coroutine unchanged (QtConcurrent alone would wrap a
// non-QException exception in QUnhandledException).

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace offthread {

struct Done
{
};

template <typename F> auto run(F work) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    using Value = std::conditional_t<std::is_void_v<R>, Done, R>;
    using Outcome = std::variant<Value, std::exception_ptr>;
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                return Done{};
            } else {
                return work();
            }
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome outcome = co_await future;
    if (auto *e = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*e);
    if constexpr (!std::is_void_v<R>) co_return std::get<Value>(std::move(outcome));
}

} // namespace offthread
