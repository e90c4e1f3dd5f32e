#include "api/changefeed.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

constexpr int kHoldMs = 25 * 1000;
constexpr int kMaxPerSession = 8;

} // namespace

ChangeFeed::ChangeFeed(ReadState readState, SignedIn signedIn, QObject *parent)
    : QObject(parent), m_readState(std::move(readState)), m_signedIn(std::move(signedIn))
{
    m_clock.start();
    // Other processes' writes are seen within a tick; one query per tick, however many wait.
    m_tick.setInterval(std::clamp(holdMs() / 5, 20, 1000));
    connect(&m_tick, &QTimer::timeout, this, &ChangeFeed::check);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ChangeFeed::check);
}

void ChangeFeed::timersFor(qint64 nowMs)
{
    if (m_waiters.empty()) {
        m_tick.stop();
        m_deadline.stop();
        return;
    }
    if (!m_tick.isActive()) m_tick.start();
    m_deadline.start(int(std::max<qint64>(0, m_waiters.front().untilMs - nowMs)));
}

int ChangeFeed::holdMs()
{
    bool ok = false;
    const int test = qEnvironmentVariableIntValue("DARTA_SERVER_TEST_CHANGES_WAIT_MS", &ok);
    return ok && test > 0 ? std::min(test, kHoldMs) : kHoldMs;
}

HttpReply ChangeFeed::answerFor(const ChangeState &state)
{
    const nlohmann::ordered_json body{
        {"cursor", changecursor::format(state, state.number).toStdString()},
        {"dartas", changecursor::format(state, state.darta).toStdString()},
        {"chalanis", changecursor::format(state, state.chalani).toStdString()},
    };
    HttpReply r;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

void ChangeFeed::hold(const changecursor::Cursor &after, const secrets::TokenHash &token,
                      gate::Answer answer)
{
    const qint64 now = m_clock.elapsed();
    // A client waits with one request at a time. One that went away leaves its request here
    // until the hold ends: a session's oldest is answered once it has too many.
    auto oldest = m_waiters.end();
    int same = 0;
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->token.full != token.full) continue;
        if (same++ == 0) oldest = it;
    }
    if (same >= kMaxPerSession) {
        const gate::Answer first = std::move(oldest->answer);
        m_waiters.erase(oldest);
        const std::optional<ChangeState> state = m_readState();
        first(state ? answerFor(*state) : errorReply(503, "the database is not available"));
    }
    m_waiters.push_back({after, token, std::move(answer), now + holdMs()});
    if (m_waiters.size() == 1) timersFor(now);
}

void ChangeFeed::committed()
{
    if (!m_waiters.empty()) checkSoon();
}

void ChangeFeed::checkSoon()
{
    // After the writer's own answer, once for any number of writes in one pass of the loop.
    if (m_checkQueued) return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            check();
        },
        Qt::QueuedConnection);
}

void ChangeFeed::sessionsChanged()
{
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (m_signedIn(it->token)) {
            ++it;
            continue;
        }
        const gate::Answer answer = std::move(it->answer);
        it = m_waiters.erase(it);
        HttpReply r = errorReply(401, "sign in first");
        r.headers.append(std::pair<QByteArray, QByteArray>{"WWW-Authenticate", "Bearer"});
        answer(r);
    }
    timersFor(m_clock.elapsed());
}

void ChangeFeed::check()
{
    const qint64 now = m_clock.elapsed();
    if (m_waiters.empty()) {
        timersFor(now);
        return;
    }
    // A database that cannot be read now: the waiters wait on, and their holds end as usual.
    const std::optional<ChangeState> state = m_readState();
    std::list<Waiter> due;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        const bool moved =
            state && (it->after.number < state->number ||
                      it->after.databaseId != state->databaseId || it->after.epoch != state->epoch);
        if (moved || it->untilMs <= now)
            due.splice(due.end(), m_waiters, it++);
        else
            ++it;
    }
    timersFor(now);
    if (due.empty()) return;
    const HttpReply reply =
        state ? answerFor(*state) : errorReply(503, "the database is not available");
    for (Waiter &w : due)
        w.answer(reply);
}
