#pragma once
// The one owner of each register's list in the client. It holds the list
// the pages last fetched, its state and error; a page takes an immutable
// snapshot (a RecordList shares the one parse) and keeps it until its own
// refresh. A page's first look gets the current list, or joins the fetch
// under way, or starts one; a refresh always fetches anew and leaves other
// pages' snapshots alone. A create or update of a record marks the register
// stale (RegistryService reports it through the ServiceContext), so that a
// reader after a save never gets a list, or joins a fetch, from before it.
// A list is kept per session: another token or server fetches anew.

#include "backend/servicecontext.h"
#include "records/recordlist.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <qcorotask.h>

enum class RegisterKind;

class RegisterLists : public QObject
{
    Q_OBJECT
public:
    enum class State { Stale, Loading, Ready, Failed };

    // `context` gives the services' context at the time of each fetch.
    explicit RegisterLists(std::function<ServiceContext()> context, QObject *parent = nullptr);

    // A page's first look at the register.
    [[nodiscard]] QCoro::Task<RecordList> snapshot(RegisterKind kind);
    // A page's own refresh or retry: a new transfer; its list becomes the current one.
    [[nodiscard]] QCoro::Task<RecordList> reload(RegisterKind kind);
    // snapshot() for a first load, reload() for any later one.
    [[nodiscard]] QCoro::Task<RecordList> load(RegisterKind kind, bool firstLoad)
    {
        return firstLoad ? snapshot(kind) : reload(kind);
    }
    // A record of the register was saved: what was fetched or is being
    // fetched is from before it.
    void markStale(RegisterKind kind);

    [[nodiscard]] State state(RegisterKind kind) const { return entry(kind).state; }
    [[nodiscard]] QString error(RegisterKind kind) const { return entry(kind).error; }
    [[nodiscard]] RecordList current(RegisterKind kind) const { return entry(kind).list; }
    // Transfers started since the object was made (readers that joined one not counted).
    [[nodiscard]] int transfers() const { return m_transfers; }

private:
    struct Entry
    {
        RecordList list;
        QByteArray listSession;
        quint64 listEpoch = 0;
        quint64 listSeq = 0;
        State state = State::Stale;
        QString error;
        QFuture<RecordList> running; // the newest fetch, while it runs
        QByteArray runningSession;
        quint64 runningEpoch = 0;
        quint64 epoch = 1; // advanced by markStale
        quint64 seq = 0;   // fetches started
    };
    [[nodiscard]] Entry &entry(RegisterKind kind);
    [[nodiscard]] const Entry &entry(RegisterKind kind) const;
    QCoro::Task<RecordList> read(RegisterKind kind, bool fresh);
    QCoro::Task<RecordList> fetch(RegisterKind kind, ServiceContext context, QByteArray session);

    std::function<ServiceContext()> m_context;
    Entry m_entries[2];
    int m_transfers = 0;
};
