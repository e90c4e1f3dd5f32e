#include "registerlists.h"

#include "backend/auth/authservice.h"
#include "backend/registers/registryservice.h"
#include "base/serviceerror.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QPointer>
#include <QPromise>
#include <memory>

RegisterLists::RegisterLists(std::function<ServiceContext()> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

RegisterLists::Entry &RegisterLists::entry(RegisterKind kind)
{
    return m_entries[kind == RegisterKind::Chalani ? 1 : 0];
}

const RegisterLists::Entry &RegisterLists::entry(RegisterKind kind) const
{
    return m_entries[kind == RegisterKind::Chalani ? 1 : 0];
}

void RegisterLists::markStale(RegisterKind kind)
{
    Entry &e = entry(kind);
    ++e.epoch;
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
    QPointer<RegisterLists> self(this);
    const ServiceContext context = m_context();
    // A list belongs to the server and the session it was fetched for.
    auto reading = AuthService(context).getToken();
    const std::optional<QString> token = co_await reading;
    if (!self) throw ServiceError(ServiceError::Kind::Store, QStringLiteral("Signed out."));
    const QByteArray session =
        context.server.text().toUtf8() + '\n' +
        (token ? QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex()
               : QByteArray("-"));
    if (!fresh) {
        const Entry &e = entry(kind);
        if (e.state == State::Ready && e.listEpoch == e.epoch && e.listSession == session)
            co_return e.list;
        if (e.running.isValid() && e.runningEpoch == e.epoch && e.runningSession == session) {
            QFuture<RecordList> under = e.running;
            co_return co_await under; // its list, or its error rethrown
        }
    }
    auto fetching = fetch(kind, context, session);
    co_return co_await fetching;
}

QCoro::Task<RecordList> RegisterLists::fetch(RegisterKind kind, ServiceContext context,
                                             QByteArray session)
{
    QPointer<RegisterLists> self(this);
    auto promise = std::make_shared<QPromise<RecordList>>();
    quint64 seq = 0;
    quint64 epoch = 0;
    {
        Entry &e = entry(kind);
        seq = ++e.seq;
        epoch = e.epoch;
        e.running = promise->future();
        e.runningSession = session;
        e.runningEpoch = epoch;
        e.state = State::Loading;
        ++m_transfers;
    }
    promise->start();
    RecordList list;
    try {
        auto getting = RegistryService(context).getRecords(kind);
        list = co_await getting;
    } catch (const std::exception &e) {
        if (self) {
            Entry &en = entry(kind);
            if (en.seq == seq) {
                en.running = {};
                en.state = State::Failed;
                en.error = QString::fromUtf8(e.what());
            }
        }
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
    if (self) {
        Entry &e = entry(kind);
        if (seq > e.listSeq) {
            e.list = list; // an older fetch that ends late never replaces a newer list
            e.listSeq = seq;
            e.listEpoch = epoch;
            e.listSession = session;
        }
        if (e.seq == seq) {
            e.running = {};
            e.state = epoch == e.epoch ? State::Ready : State::Stale;
            e.error.clear();
        }
    }
    promise->addResult(list);
    promise->finish();
    co_return list;
}
