#pragma once
// Sharing of register list fetches that run at the same time. Pages that ask
// for the same list (same server, same signed-in token, same register) while
// a fetch of it is under way join that fetch: one transfer, one parse, one
// cache write, and every joining page gets the same RecordList (a shared,
// immutable parse) or the same error. A request made after the fetch ended
// starts a new one. Owned by AppServices; a null pointer in the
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
    void ended(const QByteArray &key) { m_running.remove(key); }

    // Fetches started since the object was made (joins not counted).
    [[nodiscard]] int transfers() const { return m_transfers; }

private:
    QHash<QByteArray, QFuture<RecordList>> m_running;
    int m_transfers = 0;
};
