#pragma once
// The sender of an upload's parts: each part is one PUT with the whole body
// written at once, over a few kept-alive connections to the records server,
// instead of QNetworkAccessManager's small writes (on loopback 1.5 to 2 times
// the rate). It follows the request policy HttpClient follows
// (requestpolicy.h) and sends what HttpClient would for such a request (the
// server's address, Host, the bearer header, Content-Length) with
// "Content-Type: application/octet-stream", and fails as HttpClient does: a transport
// failure or the inactivity time throws ServiceError (Transport) with
// "network" in its text, a failed TLS handshake ServiceError (Tls) with Qt's
// text; a 401 to a request with a token is told to sessionRejected and
// returned.
//
// One sender per upload; each part takes an idle connection or opens one.
// Dropping the sender closes every connection, also one with a part on the
// way, whose send then fails.

#include "backend/httpclient.h"
#include "backend/servicecontext.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class PartSender
{
public:
    PartSender(const ServiceContext &context, std::optional<QString> bearerToken);
    ~PartSender();
    PartSender(const PartSender &) = delete;
    PartSender &operator=(const PartSender &) = delete;

    // PUTs `body` to `path` (begins with "/", already percent-encoded) and
    // waits for the whole answer.
    [[nodiscard]] QCoro::Task<HttpResponse> send(QString path, QByteArray body);

private:
    struct Pool;
    [[nodiscard]] static QCoro::Task<HttpResponse> exchange(std::shared_ptr<Pool> pool,
                                                            QByteArray request);
    std::shared_ptr<Pool> m_pool;
};
