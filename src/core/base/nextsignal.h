#pragma once
// Awaiting the next emission of a signal that may come again and again.
//
// qCoro(object, &Class::signal) connects queued and disconnects only when its
// event is delivered: a signal emitted twice before that posts two events, and
// the second one resumes a wait that has already ended (a crash). Here the
// connection is single-shot, so it is gone the moment the signal is emitted;
// the resumption still comes from the event loop, as with qCoro.

#include <QObject>
#include <QPointer>

#include <coroutine>

namespace base {

template <typename T, typename Signal> class NextSignal
{
public:
    NextSignal(T *object, Signal signal) : m_object(object), m_signal(signal) {}

    // An object already gone sends nothing more: the wait ends at once.
    [[nodiscard]] bool await_ready() const noexcept { return m_object.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            m_object.data(), m_signal, m_object.data(), [waiting](auto &&...) { waiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}

private:
    QPointer<T> m_object;
    Signal m_signal;
};

// co_await base::nextSignal(this, &Class::changed);
template <typename T, typename Signal> NextSignal<T, Signal> nextSignal(T *object, Signal signal)
{
    return NextSignal<T, Signal>(object, signal);
}

} // namespace base
