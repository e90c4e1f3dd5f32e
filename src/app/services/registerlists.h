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
//
// With a server that offers "changes" the lists are also kept on disk (one
// RegisterCopy per register, for this server and user): a page's first look
// gets the copy at once while the changes since its cursor are asked for
// (`updating`), a save's answer enters the current list, and one long poll
// of GET /changes brings other clients' changes (listChanged). When the
// server cannot be reached the copy is what the pages get (`offline`, with
// the time the copy was current). Against any other server none of this
// happens: whole lists only, the copy never shown.

#include "backend/registers/registercopy.h"
#include "backend/servicecontext.h"
#include "records/record.h"
#include "records/recordlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <qcorotask.h>

enum class RegisterKind;
class ServerCapabilities;
class QTimer;

class RegisterLists : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AppServices")
    // Pages show the copy because the server cannot be reached.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    // "अफलाइन: <BS date and time> सम्मको प्रति (Offline: copy as of <time>)"; empty online.
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY offlineChanged)
    Q_PROPERTY(bool dartasUpdating READ dartasUpdating NOTIFY updatingChanged)
    Q_PROPERTY(bool chalanisUpdating READ chalanisUpdating NOTIFY updatingChanged)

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
    // fetched is from before it. (With change cursors the save's answer and
    // the change feed keep the list current instead.)
    void markStale(RegisterKind kind);
    // A save's answer: with change cursors it enters the current list at once.
    void recordSaved(RegisterKind kind, const QString &idText, const Record &sent,
                     const Record &returned);

    // Where the offers come from (AppServices sets it).
    void setCapabilities(ServerCapabilities *capabilities) { m_capabilities = capabilities; }

    // What entry forms and editors say, without sending, while offline.
    static const QString offlineSaveMessage;
    [[nodiscard]] bool offline() const { return m_offline; }
    // The long poll, waiting to try again, tries now.
    void retryNow();
    [[nodiscard]] QString offlineText() const;
    [[nodiscard]] static QString offlineText(const QDateTime &copyTime);
    [[nodiscard]] bool updating(RegisterKind kind) const { return entry(kind).updating; }
    [[nodiscard]] bool dartasUpdating() const;
    [[nodiscard]] bool chalanisUpdating() const;
    // The register cursor of the current list (empty without change cursors).
    [[nodiscard]] QByteArray cursor(RegisterKind kind) const { return entry(kind).cursor; }
    // Whether the long poll is running (tests).
    [[nodiscard]] bool watching() const { return m_watching; }
    // Removes both registers' copies from this computer and writes none for
    // this session; the lists in memory stay.
    QCoro::Task<void> clearCopies();
    // Waits until the copy writes queued so far are on the disk (tests, clearing).
    QCoro::Task<void> copiesWritten();

signals:
    // The current list of `kind` was changed in place (changes, a save's answer).
    void listChanged(RegisterKind kind);
    void offlineChanged();
    void updatingChanged();
    void copiesIdle();
    void mutationDone();
    void copyLooked(); // a register's copy was read (or found missing)

public:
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
        // With change cursors:
        bool changes = false;   // the list is kept current by change cursors
        QByteArray cursor;      // the register cursor of `list`
        QByteArray copySession; // the session whose copy was looked for
        bool updating = false;
        bool copyReading = false; // the copy of copySession is being read
        bool mutating = false;    // a change is being merged into `list`
        QDateTime copyTime;       // when `list` was last known current
        // The disk copy's writer: the owner, the state, what is still to write.
        struct CopyOp
        {
            bool whole = false;
            RecordList list; // the whole list after the op
            RecordList changes;
            QByteArray cursor;
        };
        CopyOwner copyOwner;
        std::optional<RegisterCopyState> copyState;
        std::vector<CopyOp> copyOps;
        bool copyWriting = false;
    };
    [[nodiscard]] Entry &entry(RegisterKind kind);
    [[nodiscard]] const Entry &entry(RegisterKind kind) const;
    QCoro::Task<RecordList> read(RegisterKind kind, bool fresh);
    QCoro::Task<RecordList> fetch(RegisterKind kind, ServiceContext context, QByteArray session,
                                  bool changes = false);
    QCoro::Task<RecordList> readWithChanges(RegisterKind kind, bool fresh, bool reachable,
                                            ServiceContext context, QByteArray session);
    QCoro::Task<> catchUp(RegisterKind kind, ServiceContext context, QByteArray session);
    QCoro::Task<> mergeSaved(RegisterKind kind, QString idText, Record sent, Record returned);
    QCoro::Task<> lock(RegisterKind kind);
    void unlock(RegisterKind kind);
    void queueCopy(RegisterKind kind, Entry::CopyOp op);
    QCoro::Task<> writeCopies(RegisterKind kind);
    QCoro::Task<> watch(quint64 run, QByteArray session);
    void startWatching(const QByteArray &session);
    void setOffline(bool offline);
    void setUpdating(RegisterKind kind, bool updating);

    std::function<ServiceContext()> m_context;
    QPointer<ServerCapabilities> m_capabilities;
    Entry m_entries[2];
    int m_transfers = 0;
    bool m_offline = false;
    bool m_offlineTold = false; // what offlineChanged last told
    QString m_offlineTextTold;
    bool m_watching = false;
    quint64 m_watchRun = 0;
    QByteArray m_watchSession;
    QPointer<QTimer> m_retryTimer; // the feed's wait before its next try
};
