/*
 * Turns one GET /capabilities exchange into a ServerOffers value: askServerOffers sends the
 * request and fromAnswer judges status and body. Failures end as an empty value instead of
 * reaching the caller.
 */
#include "serveroffers.h"

#include "backend/httpclient.h"
#include "base/serviceerror.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

ServerOffers ServerOffers::fromAnswer(int status, const QByteArray &body)
{
    ServerOffers offers;
    if (status != 200) return offers;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) offers.m_members = doc.object();
    return offers;
}

QCoro::Task<ServerOffers> askServerOffers(ServiceContext context)
{
    HttpRequest request;
    request.path = QStringLiteral("/capabilities");
    try {
        auto sending = HttpClient(context).send(std::move(request));
        const HttpResponse response = co_await sending;
        co_return ServerOffers::fromAnswer(response.status, response.utf8());
    } catch (const ServiceError &e) {
        qInfo().noquote() << "capabilities: none offered:" << e.what();
        // Only a transport failure is marked unreached; other kinds fall through to the plain
        // empty value, which compares unequal to the marked one.
        if (e.kind() == ServiceError::Kind::Transport) co_return ServerOffers::unreachedServer();
    } catch (const std::exception &e) {
        qInfo().noquote() << "capabilities: none offered:" << e.what();
    }
    co_return ServerOffers();
}
