#include "backend/httpclient.h"

#include "backend/requestpolicy.h"
#include "base/serviceerror.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

enum class Charset { Utf8, Latin1, Other };

struct ContentType
{
    QByteArray mime;    // lower case
    QByteArray charset; // lower case, empty when none
};

ContentType parseContentType(const QByteArray &value)
{
    ContentType ct;
    const QList<QByteArray> parts = value.split(';');
    if (parts.isEmpty()) return ct;
    ct.mime = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        ct.charset = v.toLower();
    }
    return ct;
}

Charset charsetOf(const ContentType &ct)
{
    if (ct.charset.isEmpty())
        return ct.mime == "application/json" ? Charset::Utf8 : Charset::Latin1;
    if (ct.charset == "utf-8" || ct.charset == "utf8") return Charset::Utf8;
    if (ct.charset == "iso-8859-1" || ct.charset == "latin1" || ct.charset == "latin-1" ||
        ct.charset == "us-ascii" || ct.charset == "ascii")
        return Charset::Latin1;
    return Charset::Other;
}

QString decodeWith(const QByteArray &body, const ContentType &ct)
{
    switch (charsetOf(ct)) {
    case Charset::Utf8:
        return QString::fromUtf8(body);
    case Charset::Latin1:
        return QString::fromLatin1(body);
    case Charset::Other:
        break;
    }
    QStringDecoder decoder(ct.charset.constData());
    // A charset Qt does not know is read as Latin-1, every byte one character.
    if (!decoder.isValid()) return QString::fromLatin1(body);
    return decoder.decode(body);
}

bool isTransportError(QNetworkReply::NetworkError e)
{
    const int code = int(e);
    // Connection (1-99) and proxy (101-199) errors, and a broken or unknown
    // protocol: no complete HTTP answer arrived. The other content, protocol
    // and server errors are how Qt names 4xx and 5xx statuses: answers.
    return (code >= 1 && code <= 199) || e == QNetworkReply::ProtocolFailure ||
           e == QNetworkReply::ProtocolUnknownError;
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *r) const
    {
        if (r) r->deleteLater();
    }
};

} // namespace

QString HttpResponse::text() const
{
    return HttpClient::decode(body, contentType);
}

QByteArray HttpResponse::utf8() const
{
    return HttpClient::decodeToUtf8(body, contentType);
}

QString HttpClient::decode(const QByteArray &body, const QByteArray &contentType)
{
    return decodeWith(body, parseContentType(contentType));
}

QByteArray HttpClient::decodeToUtf8(const QByteArray &body, const QByteArray &contentType)
{
    const ContentType ct = parseContentType(contentType);
    if (charsetOf(ct) == Charset::Utf8) return body; // validated by the JSON parsers
    return decodeWith(body, ct).toUtf8();
}

QByteArray HttpClient::newIdempotencyKey()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) const
{
    // Copied before the first suspension: this object may be gone when the answer comes.
    const ServiceContext context = m_context;
    requestpolicy::requireServer(context);
    if (!context.network)
        throw ServiceError(ServiceError::Kind::Configuration,
                           QStringLiteral("No network access is set up."));

    const QUrl url =
        QUrl::fromEncoded(context.server.text().toUtf8() + request.path.toUtf8(), QUrl::StrictMode);
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    if (request.bearerToken)
        req.setRawHeader("Authorization", requestpolicy::authorization(*request.bearerToken));
    if (!request.idempotencyKey.isEmpty())
        req.setRawHeader("Idempotency-Key", request.idempotencyKey);
    if (!request.ifMatch.isEmpty()) req.setRawHeader("If-Match", request.ifMatch);
    if (!request.ifNoneMatch.isEmpty()) req.setRawHeader("If-None-Match", request.ifNoneMatch);
    // A redirect is an answer like any other: following it could carry the
    // bearer token to another origin.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(0); // our own inactivity timer below

    QNetworkReply *raw = nullptr;
    if (request.method == "GET")
        raw = context.network->get(req);
    else
        raw = context.network->sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    // A bounded read buffer keeps each hand-over from the network thread
    // small: unbounded, a fast server fills it with tens of megabytes that
    // the UI thread would then copy in one go.
    raw->setReadBufferSize(qint64(1) << 20);

    // The body is gathered as it comes, into one buffer sized from
    // Content-Length, so that the end of a large answer costs no copy.
    QByteArray body;
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(context.inactivityTimeoutMs);
    QObject::connect(&idle, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, [&body, &idle, raw] {
        idle.start();
        const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // 64 spare bytes: the JSON parser reads a little past the end.
        if (length > 0 && length < (qint64(1) << 31) && body.capacity() < length + 64)
            body.reserve(qsizetype(length) + 64);
    });
    QObject::connect(raw, &QIODevice::readyRead, &idle, [&body, &idle, raw] {
        idle.start();
        body.append(raw->readAll());
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, &idle, [&idle] { idle.start(); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &idle, [&idle] { idle.start(); });
    idle.start();
    bool overLimit = false;
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, raw, [&timedOut, &overLimit, raw] {
        timedOut = true;
        overLimit = true;
        raw->abort();
    });
    if (request.timeoutMs > 0) whole.start(request.timeoutMs);

    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    idle.stop();
    whole.stop();
    QObject::disconnect(raw, nullptr, &idle, nullptr);
    if (raw->isOpen()) body.append(raw->readAll());

    const QNetworkReply::NetworkError error = raw->error();
    if (timedOut) {
        throw ServiceError(
            ServiceError::Kind::Transport,
            overLimit ? QStringLiteral("network error: no whole answer within %1 seconds (%2)")
                            .arg(request.timeoutMs / 1000.0)
                            .arg(raw->errorString())
                      : QStringLiteral("network error: the server sent nothing for %1 seconds (%2)")
                            .arg(context.inactivityTimeoutMs / 1000.0)
                            .arg(raw->errorString()));
    }
    if (error == QNetworkReply::SslHandshakeFailedError)
        throw ServiceError(ServiceError::Kind::Tls, raw->errorString(), int(error));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || !status.isValid()) {
        throw ServiceError(ServiceError::Kind::Transport,
                           QStringLiteral("network error: %1").arg(raw->errorString()), int(error));
    }

    HttpResponse response;
    response.status = status.toInt();
    response.body = std::move(body);
    response.contentType = raw->rawHeader("Content-Type");
    response.etag = raw->rawHeader("ETag");
    if (request.reportsRejection)
        requestpolicy::reportRejection(context, response.status, request.bearerToken);
    co_return response;
}
