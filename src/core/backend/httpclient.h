#pragma once
// The HTTP layer of the records protocol over QNetworkAccessManager, under
// the request policy every sender follows (requestpolicy.h: the address
// check, the bearer header, the 401 report):
// - every request carries "Content-Type: application/json" (no charset) and
//   "Authorization: Bearer <token>" only when a token is given;
// - redirects are not followed (a 3xx is just a status), no cookies, no cache;
// - a request fails after ServiceContext::inactivityTimeoutMs without a byte;
// - creations and updates carry an Idempotency-Key, so that a server that
//   honours it answers a repeated request with the first result;
// - transport failures throw ServiceError (Transport) whose text contains
//   "network" followed by Qt's own text; TLS failures keep Qt's text alone;
// - a 401 to a request that carried a token is told to the context's
//   sessionRejected (unless the request says otherwise) and still returned.
// An answer with any status is returned; the caller checks the status.

#include "backend/servicecontext.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct HttpResponse
{
    int status = 0;
    QByteArray body;        // as received
    QByteArray contentType; // the Content-Type header, empty when none
    QByteArray etag;        // the ETag header as sent (quotes included), empty when none

    // The body as text, decoded by the Content-Type charset
    // (application/json without one: UTF-8; anything else without one: Latin-1).
    [[nodiscard]] QString text() const;
    // The decoded body as UTF-8 for the JSON parsers; the body itself when it
    // already is UTF-8 (no copy).
    [[nodiscard]] QByteArray utf8() const;
};

struct HttpRequest
{
    QByteArray method = "GET"; // GET, POST or PUT
    QString path;              // begins with "/"; already percent-encoded where needed
    QByteArray body;           // sent when method is not GET
    std::optional<QString> bearerToken;
    QByteArray idempotencyKey; // sent when not empty
    QByteArray ifMatch;        // the If-Match header, sent when not empty
    QByteArray ifNoneMatch;    // the If-None-Match header, sent when not empty
    // The whole request fails like a transport error after this long; 0: no limit.
    int timeoutMs = 0;
    // A 401 is reported as a rejected session (logout's own request is not).
    bool reportsRejection = true;
};

class HttpClient
{
public:
    explicit HttpClient(const ServiceContext &context) : m_context(context) {}

    // Sends one request and waits for the whole answer.
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) const;

    // A fresh random key for one user action.
    [[nodiscard]] static QByteArray newIdempotencyKey();

    // The charset rule of HttpResponse::text for a Content-Type value.
    [[nodiscard]] static QString decode(const QByteArray &body, const QByteArray &contentType);
    [[nodiscard]] static QByteArray decodeToUtf8(const QByteArray &body,
                                                 const QByteArray &contentType);

private:
    ServiceContext m_context;
};
