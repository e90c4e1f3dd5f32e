#pragma once
// The requests that wait for the database's next change (GET /changes): each
// is kept as its answer and a few numbers, on the event loop's thread (no
// thread per waiter). A waiter is answered with the database's cursors once
// its change number is passed (a write here wakes the waiters at once; a
// timer reads the database's state while any wait, for the writes of other
// processes), when its hold ends, or with 401 once its session ended.

#include "api/changecursor.h"
#include "common/secrets.h"
#include "http/gatedserver.h"
#include "storage/records.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <list>
#include <optional>

class ChangeFeed final : public QObject
{
public:
    using ReadState = std::function<std::optional<ChangeState>()>;
    using SignedIn = std::function<bool(const secrets::TokenHash &)>;
    ChangeFeed(ReadState readState, SignedIn signedIn, QObject *parent = nullptr);

    // How long a request waits for a change: 25 s (DARTA_SERVER_TEST_CHANGES_WAIT_MS
    // shortens it for tests).
    [[nodiscard]] static int holdMs();
    // The answer of GET /changes for the database as `state` tells.
    [[nodiscard]] static HttpReply answerFor(const ChangeState &state);

    // Answers once the database moved past `after` (or its id or epoch changed).
    void hold(const changecursor::Cursor &after, const secrets::TokenHash &token,
              gate::Answer answer);
    // A write committed in this process.
    void committed();
    // Sessions may have ended (a logout, tokens revoked, a user deactivated).
    void sessionsChanged();
    [[nodiscard]] int waiting() const { return int(m_waiters.size()); }

private:
    struct Waiter
    {
        changecursor::Cursor after;
        secrets::TokenHash token;
        gate::Answer answer;
        qint64 untilMs = 0;
    };
    void check();
    void checkSoon();
    void timersFor(qint64 nowMs);

    ReadState m_readState;
    SignedIn m_signedIn;
    std::list<Waiter> m_waiters;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QTimer m_deadline; // the first waiter's hold ends (they wait in the order they came)
    bool m_checkQueued = false;
};
