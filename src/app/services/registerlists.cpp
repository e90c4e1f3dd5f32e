/*
 * Serves the two registers' lists to the pages and lets several readers share one transfer. read()
 * picks the path: a plain fetch() checked by epoch and session, or, with a token and a server that
 * offers "changes" or was not reached, readWithChanges(), which adds a disk copy, catchUp() and
 * the watch() long poll. The shared state is one Entry per register. Another coroutine may change
 * it, or the object may go, during a co_await, so the coroutines test a QPointer and compare
 * sequence numbers, cursors or sessions afterwards. lock() and unlock() keep merges apart, and
 * queueCopy() hands results to writeCopies(), one writer per register.
 */
#include "registerlists.h"

#include "backend/auth/authservice.h"
#include "backend/httpclient.h"
#include "backend/registers/registryservice.h"
#include "base/nextsignal.h"
#include "base/offthread.h"
#include "base/serviceerror.h"
#include "calendar/bscalendar.h"
#include "records/registertraits.h"
#include "servercapabilities.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <memory>

Q_LOGGING_CATEGORY(lcLists, "dc.lists")

namespace {

// The registers that watch() and clearCopies() visit. A further kind would also need a slot in
// m_entries and a branch in entry().
constexpr RegisterKind kKinds[] = {RegisterKind::Darta, RegisterKind::Chalani};

// What a list belongs to: the server and the session's token (hashed, never kept).
QByteArray sessionKey(const ServiceContext &context, const std::optional<QString> &token)
{
    // "-" can never equal a 64-digit hex hash, so a list fetched without a token is not taken for
    // one fetched with a token.
    return context.server.text().toUtf8() + '\n' +
           (token ? QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex()
                  : QByteArray("-"));
}

bool isUnreachable(const std::exception &e)
{
    // The cast gives null for other exception types, so only a transport failure turns callers to
    // the offline path.
    const auto *se = dynamic_cast<const ServiceError *>(&e);
    return se && se->kind() == ServiceError::Kind::Transport;
}

} // namespace

const QString RegisterLists::offlineSaveMessage =
    QStringLiteral("सर्भरसँग जडान छैन। सुरक्षित गर्न सकिँदैन। (No connection to the server. Cannot save.)");

RegisterLists::RegisterLists(std::function<ServiceContext()> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

RegisterLists::Entry &RegisterLists::entry(RegisterKind kind)
{
    // Every kind other than Chalani lands in slot 0.
    return m_entries[kind == RegisterKind::Chalani ? 1 : 0];
}

const RegisterLists::Entry &RegisterLists::entry(RegisterKind kind) const
{
    return m_entries[kind == RegisterKind::Chalani ? 1 : 0];
}

void RegisterLists::markStale(RegisterKind kind)
{
    Entry &e = entry(kind);
    // The save's answer and the change feed keep such a list current.
    if (e.changes) return;
    // The new epoch fails the comparisons in read(): a list or running fetch from epoch 1 no
    // longer matches 2, so the next snapshot() starts its own transfer.
    ++e.epoch;
    // A Loading entry needs no change here, since fetch() compares epochs when it ends. A Failed
    // one keeps its state and error.
    if (e.state == State::Ready) e.state = State::Stale;
}

QCoro::Task<RecordList> RegisterLists::snapshot(RegisterKind kind)
{
    return read(kind, false);
}

QCoro::Task<RecordList> RegisterLists::reload(RegisterKind kind)
{
    return read(kind, true);
}

QCoro::Task<RecordList> RegisterLists::read(RegisterKind kind, bool fresh)
{
    // The object may be destroyed while this coroutine is suspended. After that no member may be
    // touched, so the reader gets an exception instead.
    QPointer<RegisterLists> self(this);
    const ServiceContext context = m_context();
    // A list belongs to the server and the session it was fetched for.
    auto reading = AuthService(context).getToken();
    const std::optional<QString> token = co_await reading;
    if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
    const QByteArray session = sessionKey(context, token);
    ServerOffers offers;
    if (m_capabilities) {
        auto settling = m_capabilities->settled();
        offers = co_await settling;
        if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
    }
    // An unreached server has not said what it offers, yet the path is taken because the disk copy
    // may still answer. Without a token the list is fetched whole.
    if (token && (offers.has(QStringLiteral("changes")) || offers.unreached())) {
        auto reading2 = readWithChanges(kind, fresh, !offers.unreached(), context, session);
        co_return co_await reading2;
    }
    if (!fresh) {
        const Entry &e = entry(kind);
        if (e.state == State::Ready && e.listEpoch == e.epoch && e.listSession == session)
            co_return e.list;
        if (e.running.isValid() && e.runningEpoch == e.epoch && e.runningSession == session) {
            // A copy of the future, because fetch() resets e.running when it ends, while this
            // reader may still be waiting.
            QFuture<RecordList> under = e.running;
            co_return co_await under; // its list, or its error rethrown
        }
    }
    auto fetching = fetch(kind, context, session);
    co_return co_await fetching;
}

// Starts a transfer of its own and delivers the list three ways: into the Entry if it is newer, to
// joined readers through the promise, and to the caller. `seq` orders the fetches, and `epoch`
// tells whether a save was reported after the start.
QCoro::Task<RecordList> RegisterLists::fetch(RegisterKind kind, ServiceContext context,
                                             QByteArray session, bool changes)
{
    QPointer<RegisterLists> self(this);
    auto promise = std::make_shared<QPromise<RecordList>>();
    quint64 seq = 0;
    quint64 epoch = 0;
    {
        Entry &e = entry(kind);
        seq = ++e.seq;
        epoch = e.epoch;
        // Published before the first co_await, so a reader arriving during the transfer finds it
        // and can join.
        e.running = promise->future();
        e.runningSession = session;
        e.runningEpoch = epoch;
        e.state = State::Loading;
        ++m_transfers;
    }
    promise->start();
    RecordList list;
    QByteArray cursor;
    try {
        if (changes) {
            auto getting = RegistryService(context).getWholeList(kind);
            CursoredList got = co_await getting;
            list = std::move(got.list);
            cursor = std::move(got.cursor);
        } else {
            auto getting = RegistryService(context).getRecords(kind);
            list = co_await getting;
        }
    } catch (const std::exception &e) {
        if (self) {
            Entry &en = entry(kind);
            // Only the newest fetch reports a failure. An older one failing late must not put
            // Failed over a transfer that is still running.
            if (en.seq == seq) {
                en.running = {};
                en.state = State::Failed;
                en.error = QString::fromUtf8(e.what());
            }
        }
        // Readers that joined get the same exception as the caller. This happens even when the
        // object is gone, so that none waits for ever.
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
    if (self) {
        Entry &e = entry(kind);
        // If fetch 2 ends first, listSeq is 2, and fetch 1 then fails 1 > 2. Its own caller still
        // gets the list it fetched.
        if (seq > e.listSeq) {
            e.list = list; // an older fetch that ends late never replaces a newer list
            e.listSeq = seq;
            e.listEpoch = epoch;
            e.listSession = session;
            e.changes = changes;
            e.cursor = cursor;
            if (changes) {
                e.copyTime = QDateTime::currentDateTimeUtc();
                // Written after the page has the list, off the UI thread.
                if (!cursor.isEmpty()) queueCopy(kind, {true, list, {}, cursor});
            }
        }
        // A separate test from the one above: if fetch 1 ends while fetch 2 runs, its list is
        // taken (1 > 0), but the state stays Loading and `running` stays with fetch 2.
        if (e.seq == seq) {
            e.running = {};
            // If markStale() raised the epoch during the transfer, the list is from before that
            // save and arrives already Stale.
            e.state = epoch == e.epoch ? State::Ready : State::Stale;
            e.error.clear();
        }
    }
    promise->addResult(list);
    promise->finish();
    co_return list;
}

// Looks for the disk copy once per session, then answers from the current list, from a running
// fetch or from a new whole fetch, in that order; `fresh` skips the first two. If the new fetch
// cannot reach the server, a list already held for this session is the answer.
QCoro::Task<RecordList> RegisterLists::readWithChanges(RegisterKind kind, bool fresh,
                                                       bool reachable, ServiceContext context,
                                                       QByteArray session)
{
    QPointer<RegisterLists> self(this);
    // Also when unreachable: its first answer ends the offline state.
    startWatching(session);
    Entry *e = &entry(kind);
    if (e->copySession != session) {
        // The copy on disk is this server's and this user's, or it is not used.
        CopyOwner owner{context.server.text(), {}};
        try {
            auto gettingUser = AuthService(context).getUser();
            const std::optional<Record> user = co_await gettingUser;
            if (user) owner.user = records::textValue(*user, "id").value_or(QString());
        } catch (const std::exception &ex) {
            qCWarning(lcLists, "no user for the register copy: %s", ex.what());
        }
        if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
        e = &entry(kind);
        // Tested again because another reader may have begun the same lookup while the user was
        // being asked for.
        if (e->copySession != session) {
            e->copySession = session;
            // A new token for the same server and user keeps the copy's state and queued writes.
            // For another owner they are dropped, so that they are not written under the new one.
            if (!(e->copyOwner == owner)) {
                e->copyOwner = owner;
                e->copyState.reset();
                e->copyOps.clear();
            }
            // Set before the read suspends, so that later readers of this session wait below
            // instead of starting a fetch.
            e->copyReading = true;
            auto reading = RegisterCopy(copyStore(context), kind, owner).read();
            std::optional<RegisterCopyState> copy = co_await reading;
            if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
            e = &entry(kind);
            // Cleared before copyLooked() is emitted, as the woken readers test it.
            e->copyReading = false;
            emit copyLooked();
            // A list fetched meanwhile for this session is newer than the copy.
            if (copy && e->copyOwner == owner && !(e->listSession == session && e->listSeq > 0)) {
                // listSeq is left as it is, so a whole fetch still under way can replace the copy
                // when it ends.
                e->copyState = copy;
                e->list = copy->list;
                e->listSession = session;
                e->listEpoch = e->epoch;
                e->changes = true;
                e->cursor = copy->cursor;
                e->copyTime = copy->savedAt;
                if (e->state != State::Loading) e->state = State::Ready;
                // Online, the page gets the copy at once while catchUp() runs unawaited. A fresh
                // read skips that, since it fetches the whole list below anyway.
                if (!reachable || m_offline)
                    setOffline(true);
                else if (!fresh)
                    catchUp(kind, context, session);
            }
        }
    }
    // Readers that came while the copy was being read wait for it.
    while (entry(kind).copyReading && entry(kind).copySession == session) {
        // Both registers emit copyLooked(), so each wake-up leads back to the loop's test.
        auto waiting = base::nextSignal(this, &RegisterLists::copyLooked);
        co_await waiting;
        if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
    }
    e = &entry(kind);
    // The copy or a list since kept current: a first look takes it.
    if (!fresh && e->listSession == session && e->changes)
        co_return RecordList(e->list); // a copy: an lvalue co_returned is moved from
    if (!fresh && e->running.isValid() && e->runningSession == session) {
        QFuture<RecordList> under = e->running;
        co_return co_await under;
    }
    try {
        auto fetching = fetch(kind, context, session, true);
        RecordList list = co_await fetching;
        if (self) setOffline(false);
        co_return list;
    } catch (const std::exception &ex) {
        // Only a transport failure falls back to the held list. Any other error, or having no such
        // list for this session, reaches the page.
        if (!self || !isUnreachable(ex)) throw;
        const Entry &en = entry(kind);
        if (!(en.listSession == session && en.changes)) throw;
        // Unreachable: the pages read the copy.
        setOffline(true);
        // fetch() has just set Failed, but the page is getting a usable list.
        entry(kind).state = State::Ready;
    }
    co_return RecordList(entry(kind).list);
}

// Lets one merge at a time into a register's list. mutationDone() wakes waiters of both registers,
// so each tests again, and nothing suspends between the last test and taking the flag. If the
// object is gone it returns without the lock, so callers check their own pointer first.
QCoro::Task<> RegisterLists::lock(RegisterKind kind)
{
    QPointer<RegisterLists> self(this);
    while (self && entry(kind).mutating) {
        auto waiting = base::nextSignal(this, &RegisterLists::mutationDone);
        co_await waiting;
    }
    if (self) entry(kind).mutating = true;
}

void RegisterLists::unlock(RegisterKind kind)
{
    // The flag falls before the signal, or the woken waiters would find it still set and wait
    // again.
    entry(kind).mutating = false;
    emit mutationDone();
}

// Asks for the changes after the list's cursor and merges them in, holding the lock for that time.
// Request and merge errors are logged rather than thrown, because one caller does not await it.
QCoro::Task<> RegisterLists::catchUp(RegisterKind kind, ServiceContext context, QByteArray session)
{
    QPointer<RegisterLists> self(this);
    auto locking = lock(kind);
    co_await locking;
    if (!self) co_return;
    const Entry &start = entry(kind);
    // Checked only once the lock is held, since the list or its session may have changed during
    // the wait.
    if (!(start.listSession == session && start.changes) || start.cursor.isEmpty()) {
        unlock(kind);
        co_return;
    }
    // fetch() does not take the lock, so it can replace the list meanwhile. If fetch 4 lands while
    // changes for list 3 are on their way, 4 == 3 fails and they are dropped.
    const quint64 seq = start.listSeq;
    const QByteArray cursor = start.cursor;
    setUpdating(kind, true);
    bool whole = false;
    try {
        auto asking = RegistryService(context).getChanges(kind, cursor);
        ChangeSet set = co_await asking;
        if (!self) co_return;
        Entry &e = entry(kind);
        // A whole list that arrived meanwhile is at least as new.
        if (e.listSeq == seq && e.listSession == session && e.cursor == cursor) {
            if (set.gone) {
                whole = true;
            } else if (!set.changes.isEmpty()) {
                // The worker gets its own copies and never touches the Entry, which belongs to
                // this object's thread.
                auto merging = offthread::run([list = e.list, changes = set.changes] {
                    return RegisterCopy::applied(list, changes);
                });
                RecordList merged = co_await merging;
                if (!self) co_return;
                Entry &after = entry(kind);
                if (after.listSeq == seq && after.cursor == cursor) {
                    after.list = merged;
                    after.cursor = set.cursor;
                    after.copyTime = QDateTime::currentDateTimeUtc();
                    // The op carries the merged list as well as the changes, so the writer can
                    // append or, lacking a state, write it whole.
                    queueCopy(kind, {false, merged, set.changes, set.cursor});
                    emit listChanged(kind);
                }
            } else {
                // Nothing changed, so only the cursor and time advance, and no disk write is
                // queued.
                e.cursor = set.cursor;
                e.copyTime = QDateTime::currentDateTimeUtc();
            }
        }
        setOffline(false);
    } catch (const std::exception &ex) {
        if (!self) co_return;
        qCInfo(lcLists, "changes of %s not read: %s", registerTraits(kind).pathSegment, ex.what());
        if (isUnreachable(ex)) setOffline(true);
    }
    // Released before a whole fetch, which needs no lock, so that a waiting mergeSaved() can go
    // on.
    unlock(kind);
    setUpdating(kind, false);
    if (whole) {
        // The server cannot continue from the copy's cursor.
        try {
            auto fetching = fetch(kind, context, session, true);
            co_await fetching;
            if (self) emit listChanged(kind);
        } catch (const std::exception &ex) {
            qCInfo(lcLists, "whole list not read: %s", ex.what());
        }
    }
}

void RegisterLists::recordSaved(RegisterKind kind, const QString &idText, const Record &sent,
                                const Record &returned)
{
    if (!entry(kind).changes) return;
    mergeSaved(kind, idText, sent, returned);
}

// Takes its arguments by value, because it goes on after recordSaved() has returned and that
// method's references may have ended.
QCoro::Task<> RegisterLists::mergeSaved(RegisterKind kind, QString idText, Record sent,
                                        Record returned)
{
    QPointer<RegisterLists> self(this);
    auto locking = lock(kind);
    co_await locking;
    if (!self) co_return;
    const RecordList list = entry(kind).list;
    auto merging = offthread::run([list, idText, sent, returned] {
        // An update's answer may hold only some members: it goes over the
        // record as the list has it and what was sent.
        Record merged = Record::object();
        // An empty id, or one not in the list, gives -1, and the record is built from what was
        // sent and returned alone.
        const qsizetype i = idText.isEmpty() ? -1 : list.indexOfId(idText);
        if (i >= 0) merged = list.record(i);
        merged = records::mergedRecord(records::mergedRecord(std::move(merged), sent), returned);
        return RegisterCopy::applied(list, RecordList::fromRecords({merged}));
    });
    RecordList merged;
    try {
        merged = co_await merging;
    } catch (const std::exception &ex) {
        qCWarning(lcLists, "saved record not merged: %s", ex.what());
    }
    if (!self) co_return;
    Entry &e = entry(kind);
    // If a fetch replaced the list during the merge, the data is no longer shared and the result
    // is dropped. A failed merge leaves `merged` empty and the old list in place.
    if (e.list.sharesDataWith(list) && merged.size() > 0) {
        e.list = merged;
        // The cursor stays: the feed brings this change again, with its number.
        emit listChanged(kind);
    }
    unlock(kind);
}

void RegisterLists::queueCopy(RegisterKind kind, Entry::CopyOp op)
{
    Entry &e = entry(kind);
    if (!e.copyOwner.valid()) return;
    if (op.whole) e.copyOps.clear(); // a whole list makes what is queued before it moot
    e.copyOps.push_back(std::move(op));
    // One writer per register: its loop picks up the new op. The flag is set before the timer
    // fires, so copiesWritten() also waits for a write not yet begun.
    if (e.copyWriting) return;
    e.copyWriting = true;
    // Started from the event loop: the page shows its list first.
    QTimer::singleShot(0, this, [this, kind] { writeCopies(kind); });
}

QCoro::Task<> RegisterLists::writeCopies(RegisterKind kind)
{
    QPointer<RegisterLists> self(this);
    const std::shared_ptr<PreferencesStore> store = copyStore(m_context());
    while (self && !entry(kind).copyOps.empty()) {
        Entry &e = entry(kind);
        // Taken off the queue before suspending, since queueCopy() may clear or extend the vector
        // during the write.
        Entry::CopyOp op = std::move(e.copyOps.front());
        e.copyOps.erase(e.copyOps.begin());
        const RegisterCopy copy(store, kind, e.copyOwner);
        std::optional<RegisterCopyState> state = e.copyState;
        try {
            // Without a state there is nothing to append to, as on a first write or after a failed
            // one. Even a change op holds the full list for this case.
            if (op.whole || !state) {
                auto writing = copy.writeWhole(op.list, op.cursor, state);
                state = co_await writing;
            } else {
                state->list = op.list;
                auto appending = copy.append(*state, op.changes, op.cursor);
                state = co_await appending;
            }
        } catch (const std::exception &ex) {
            qCWarning(lcLists, "register copy not written: %s", ex.what());
            state.reset(); // the next write is a whole one
        }
        if (!self) co_return;
        entry(kind).copyState = state;
    }
    if (!self) co_return;
    entry(kind).copyWriting = false;
    emit copiesIdle();
}

QCoro::Task<void> RegisterLists::copiesWritten()
{
    QPointer<RegisterLists> self(this);
    while (self &&
           (entry(RegisterKind::Darta).copyWriting || entry(RegisterKind::Chalani).copyWriting)) {
        auto waiting = base::nextSignal(this, &RegisterLists::copiesIdle);
        co_await waiting;
    }
}

QCoro::Task<void> RegisterLists::clearCopies()
{
    QPointer<RegisterLists> self(this);
    auto waiting = copiesWritten();
    // A write still running could otherwise put a copy back after it was cleared.
    co_await waiting;
    if (!self) co_return;
    const std::shared_ptr<PreferencesStore> store = copyStore(m_context());
    for (RegisterKind kind : kKinds) {
        if (!self) co_return;
        Entry &e = entry(kind);
        e.copyState.reset();
        e.copyOps.clear();
        // Nothing more is written for this session: the next sign-in makes a copy anew.
        e.copyOwner = CopyOwner();
        auto clearing = RegisterCopy(store, kind, {}).clear();
        co_await clearing;
    }
}

void RegisterLists::startWatching(const QByteArray &session)
{
    // watch() clears m_watching when it gives up, for instance after a 404, so a later read starts
    // it again.
    if (m_watching && m_watchSession == session) return;
    m_watchSession = session;
    m_watching = true;
    // The raised number retires an older loop: run 1 sees 2 at its next stillMine() test and ends.
    watch(++m_watchRun, session);
}

QCoro::Task<> RegisterLists::watch(quint64 run, QByteArray session)
{
    QPointer<RegisterLists> self(this);
    QByteArray after;
    int delayMs = 1000;
    const auto stillMine = [&] { return self && m_watchRun == run; };
    while (stillMine()) {
        // Context and token are read anew each round, which is how the loop notices a sign-out or
        // a change of server.
        const ServiceContext context = m_context();
        auto reading = AuthService(context).getToken();
        const std::optional<QString> token = co_await reading;
        if (!stillMine()) co_return;
        const QByteArray now = sessionKey(context, token);
        if (!token || now != session) break; // signed out, or another session
        HttpRequest request;
        request.path = QStringLiteral("/changes");
        // The first round has no cursor to send. It is percent-encoded because characters such as
        // & or + would change the query's meaning.
        if (!after.isEmpty())
            request.path += QStringLiteral("?after=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(after)));
        request.bearerToken = token;
        // A refused session is found out by the pages' next request, which
        // ends it by the usual rule: a form's save then keeps its inputs.
        request.reportsRejection = false;
        HttpResponse response;
        bool answered = false;
        try {
            auto sending = HttpClient(context).send(std::move(request));
            response = co_await sending;
            answered = true;
        } catch (const std::exception &ex) {
            if (!stillMine()) co_return;
            if (isUnreachable(ex)) setOffline(true);
        }
        if (!stillMine()) co_return;
        // 401: the session is over (the next request of a page says so); 404: no feed.
        if (answered && (response.status == 401 || response.status == 404)) break;
        // The feed cursor is no longer accepted, so the next round asks without one.
        if (answered && response.status == 410) {
            after.clear();
            continue;
        }
        if (answered && response.status == 200) {
            delayMs = 1000;
            const QJsonObject o = QJsonDocument::fromJson(response.utf8()).object();
            // A missing or non-string cursor becomes empty, and the loop then waits below instead
            // of asking again at once.
            const QByteArray cursor = o.value(QLatin1String("cursor")).toString().toUtf8();
            if (!cursor.isEmpty()) {
                // Remembered before setOffline(false) clears it: after an outage both registers
                // catch up even if their cursors look unmoved.
                const bool wasOffline = m_offline;
                setOffline(false);
                // Started while the server was away: learn what it offers now.
                if (m_capabilities && m_capabilities->offers().unreached())
                    m_capabilities->refresh();
                for (RegisterKind kind : kKinds) {
                    const Entry &e = entry(kind);
                    const QByteArray moved =
                        o.value(QLatin1String(registerTraits(kind).pathSegment))
                            .toString()
                            .toUtf8();
                    if (!(e.listSession == session && e.changes)) continue;
                    if (moved != e.cursor || wasOffline) {
                        auto catching = catchUp(kind, context, session);
                        // Awaited, so `after` advances only when both registers have been dealt
                        // with.
                        co_await catching;
                        if (!stillMine()) co_return;
                    }
                }
                after = cursor;
                continue;
            }
        }
        // Unreachable, or an answer that is no use: try again later.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        // Lets retryNow() cut the wait short. The timer lives in this coroutine's frame, and the
        // QPointer turns null if the frame goes.
        m_retryTimer = &timer;
        co_await timer;
        if (!stillMine()) co_return;
        m_retryTimer = nullptr;
        // The waits run 1, 2, 4, 8, 16 and then 30 seconds, until a 200 answer resets them.
        delayMs = std::min(delayMs * 2, 30000);
    }
    // A newer run owns the flag by now, so a retired loop must leave it alone.
    if (self && m_watchRun == run) m_watching = false;
}

std::shared_ptr<PreferencesStore> RegisterLists::copyStore(const ServiceContext &context) const
{
    // Without a store factory the context's own store is used. The empty deleter leaves its
    // ownership where it was, so it must outlive the writes.
    if (m_copyStore) return m_copyStore();
    return std::shared_ptr<PreferencesStore>(context.preferences, [](PreferencesStore *) {});
}

void RegisterLists::retryNow()
{
    // Restarting with 0 fires the timer on the next pass of the event loop. With no wait under way
    // the pointer is null and nothing happens.
    if (m_retryTimer) m_retryTimer->start(0);
}

void RegisterLists::setOffline(bool offline)
{
    // Also called again as a copy's time becomes known: the text follows it.
    m_offline = offline;
    // Read after m_offline is set, because offlineText() depends on it.
    const QString text = offlineText();
    if (offline == m_offlineTold && text == m_offlineTextTold) return;
    m_offlineTold = offline;
    m_offlineTextTold = text;
    emit offlineChanged();
}

void RegisterLists::setUpdating(RegisterKind kind, bool updating)
{
    Entry &e = entry(kind);
    if (e.updating == updating) return;
    e.updating = updating;
    emit updatingChanged();
}

bool RegisterLists::dartasUpdating() const
{
    return updating(RegisterKind::Darta);
}

bool RegisterLists::chalanisUpdating() const
{
    return updating(RegisterKind::Chalani);
}

QString RegisterLists::offlineText(const QDateTime &copyTime)
{
    // The offset is in seconds: 5 h 45 min ahead of UTC. It can move the date, so it comes before
    // the calendar conversion: 18:30 UTC becomes 00:15 the next day.
    const QDateTime nepal = copyTime.toTimeZone(QTimeZone(20700));
    // A date the calendar cannot convert is shown as a Gregorian ISO date. Otherwise month and day
    // are padded, so month 4 gives "04".
    const std::optional<bs::BsDate> day = bs::BsCalendar::fromGregorian(nepal.date());
    const QString ascii = (day ? QStringLiteral("%1-%2-%3")
                                     .arg(day->year)
                                     .arg(day->month, 2, 10, QLatin1Char('0'))
                                     .arg(day->day, 2, 10, QLatin1Char('0'))
                               : nepal.date().toString(Qt::ISODate)) +
                          QLatin1Char(' ') + nepal.time().toString(QStringLiteral("HH:mm"));
    return QStringLiteral("अफलाइन: %1 सम्मको प्रति (Offline: copy as of %2)")
        .arg(bs::toDevanagariDigits(ascii), ascii);
}

QString RegisterLists::offlineText() const
{
    if (!m_offline) return {};
    // The older of the two registers' copies is what the pages can vouch for.
    QDateTime oldest;
    // With copies from 10:00 and 09:30 the text says 09:30. If no kept list has a valid time, the
    // text is empty even while offline.
    for (const Entry &e : m_entries)
        if (e.changes && e.copyTime.isValid() && (!oldest.isValid() || e.copyTime < oldest))
            oldest = e.copyTime;
    return oldest.isValid() ? offlineText(oldest) : QString();
}
