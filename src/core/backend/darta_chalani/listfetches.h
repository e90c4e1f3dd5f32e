#pragma once
// Sharing of register list fetches that run at the same time. Pages that ask
// for the same list (same server, same signed-in token, same register) while
// a fetch of it is under way join that fetch: one transfer, one parse, one
// cache write, and every joining page gets the same RecordList (a shared,
// immutable parse) or the same error. A request made after the fetch ended
// starts a new one, except while the fetches are held: the dashboard holds
// them while it makes its pages one after another, so that a page made after
// a fetch ended still gets that fetch's list instead of sending its own (a
// failed fetch is not kept). Owned by AppServices; a null pointer in the
// ServiceContext means every request fetches on its own.

#include "records/recordlist.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>

class ListFetches
{
public:
    // The fetch under way for `key`, or an invalid future.
    [[nodiscard]] QFuture<RecordList> running(const QByteArray &key) const
    {
        return m_running.value(key);
    }
    void started(const QByteArray &key, const QFuture<RecordList> &future)
    {
        m_running.insert(key, future);
        ++m_transfers;
    }
    void ended(const QByteArray &key)
    {
        if (m_holds == 0) m_running.remove(key);
    }
    // A failed fetch is never kept for later requests, held or not: a page
    // made late, or a Retry, asks again.
    void failed(const QByteArray &key) { m_running.remove(key); }

    // A new hold starts afresh: fetches that ended before it are not
    // joinable any more (a new dashboard after a save must see the server's
    // new state). Holds nest; the last release drops the ended fetches.
    void hold()
    {
        dropEnded();
        ++m_holds;
    }
    void release()
    {
        if (m_holds > 0 && --m_holds == 0) dropEnded();
    }
    // Takes part in the hold under way (or starts one when there is none)
    // without dropping what ended in it: a page made during the dashboard's
    // hold that asks for its lists one after another (the home overview)
    // keeps them joinable until it has asked for the last. Released with
    // release().
    void joinHold() { ++m_holds; }
    [[nodiscard]] bool held() const { return m_holds > 0; }

    // Fetches started since the object was made (joins not counted).
    [[nodiscard]] int transfers() const { return m_transfers; }

private:
    void dropEnded()
    {
        m_running.removeIf([](const auto &entry) { return entry.value().isFinished(); });
    }

    QHash<QByteArray, QFuture<RecordList>> m_running;
    int m_transfers = 0;
    int m_holds = 0;
};
