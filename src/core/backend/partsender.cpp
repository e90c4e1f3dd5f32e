/*
 * Uploads parts as HTTP PUT requests over a small pool of reusable connections. send() checks and
 * assembles one complete request, and exchange() carries it on an idle or a new connection, then
 * turns the outcome into a response or a thrown ServiceError. Each running coroutine holds the
 * shared pool, which therefore outlives the sender; the closed flag tells such a coroutine neither
 * to retry nor to hand its connection back. A connection is owned either by the idle list or by
 * the exchange using it, while the busy list only watches it.
 */
#include "backend/partsender.h"

#include "backend/partconnection.h"
#include "backend/requestpolicy.h"
#include "base/serviceerror.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

struct Later
{
    void operator()(PartConnection *c) const
    {
        if (!c) return;
        c->close();
        // Later: this may run while the connection is emitting its done().
        c->deleteLater();
    }
};
using Connection = std::unique_ptr<PartConnection, Later>;

} // namespace

// Shared with the sends on the way, so that they may end after the sender.
struct PartSender::Pool
{
    ServiceContext context;
    std::optional<QString> token;
    std::vector<Connection> idle;
    QList<QPointer<PartConnection>> busy;
    bool closed = false;
};

PartSender::PartSender(const ServiceContext &context, std::optional<QString> bearerToken)
    : m_pool(std::make_shared<Pool>())
{
    m_pool->context = context;
    m_pool->token = std::move(bearerToken);
}

PartSender::~PartSender()
{
    // Set before any stop(), because a stopped coroutine can resume inside that call and must
    // already see the flag when it decides about a retry.
    m_pool->closed = true;
    m_pool->idle.clear();
    // Each stopped send resumes here and leaves the busy list.
    const QList<QPointer<PartConnection>> busy = m_pool->busy;
    for (const QPointer<PartConnection> &c : busy)
        if (c) c->stop(QStringLiteral("network error: the upload was stopped"));
}

QCoro::Task<HttpResponse> PartSender::send(QString path, QByteArray body)
{
    std::shared_ptr<Pool> pool = m_pool; // this sender may be gone when the answer comes
    const ServiceContext &context = pool->context;
    requestpolicy::requireServer(context);
    // Both go into the request's head as they are.
    const QByteArray target = path.toUtf8();
    const QByteArray authorization =
        pool->token ? requestpolicy::authorization(*pool->token) : QByteArray();
    const auto printable = [](const QByteArray &s, char low) {
        return std::all_of(s.begin(), s.end(), [low](char ch) { return ch >= low && ch < 0x7f; });
    };
    // A space or line break in the path would break the request line, so its bytes must lie in
    // 0x21 to 0x7e; the authorization value may also hold spaces. With no token it is empty and
    // passes, as all_of is true for no bytes.
    if (!target.startsWith('/') || !printable(target, 0x21) || !printable(authorization, 0x20))
        throw ServiceError(ServiceError::Kind::InvalidArgument,
                           QStringLiteral("the part's address or the token is not valid"));
    const QUrl &origin = context.server.origin;
    QByteArray request;
    request.reserve(body.size() + 512);
    request += "PUT " + target +
               " HTTP/1.1\r\nHost: " + origin.authority(QUrl::FullyEncoded).toUtf8() +
               "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n";
    if (pool->token) request += "Authorization: " + authorization + "\r\n";
    request += "\r\n";
    request += body;
    body.clear();
    // context and origin refer into the pool, so it is moved only after their last use.
    auto sending = exchange(std::move(pool), std::move(request));
    co_return co_await sending;
}

QCoro::Task<HttpResponse> PartSender::exchange(std::shared_ptr<Pool> pool, QByteArray request)
{
    const ServiceContext context = pool->context;
    for (bool retried = false;;) {
        if (pool->closed)
            throw ServiceError(ServiceError::Kind::Transport,
                               QStringLiteral("network error: the upload was stopped"));
        Connection c;
        while (!pool->idle.empty() && !c) {
            c = std::move(pool->idle.back());
            pool->idle.pop_back();
            // Clearing c sends the loop on to the next idle connection; when none is left, c stays
            // null and a new one is opened.
            if (!c->reusable()) c.reset(); // the server closed it while idle
        }
        if (!c) c.reset(new PartConnection(context.server.origin, context.inactivityTimeoutMs));
        // Read before the exchange starts, so that it tells of earlier exchanges only.
        const bool reused = c->wasUsed();
        pool->busy.append(c.get());
        c->exchange(request);
        // An exchange that ended inside the call has already emitted done(), and waiting for it
        // now would never resume.
        if (!c->finished()) co_await qCoro(c.get(), &PartConnection::done);
        pool->busy.removeAll(c.get());

        switch (c->failure()) {
        case PartConnection::Failure::None:
            break;
        case PartConnection::Failure::Tls:
            throw ServiceError(ServiceError::Kind::Tls, c->errorText());
        case PartConnection::Failure::Transport:
            // A kept connection the server closed just as this part left:
            // a part may be sent again, once, on a fresh one.
            if (reused && !c->answerStarted() && !retried && !pool->closed) {
                // One repeat at most: the flag outlives this pass, while c ends with it and closes
                // the failed connection.
                retried = true;
                continue;
            }
            [[fallthrough]];
        case PartConnection::Failure::Timeout:
            throw ServiceError(ServiceError::Kind::Transport, c->errorText());
        }

        HttpResponse response;
        response.status = c->answer().status;
        response.body = c->answer().body;
        response.contentType = c->answer().contentType;
        if (!pool->closed && c->reusable()) pool->idle.push_back(std::move(c));
        requestpolicy::reportRejection(context, response.status, pool->token);
        co_return response;
    }
}
