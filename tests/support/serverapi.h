/*
 * Lets a test talk to a running server over HTTP and reach its database without going through it.
 * signIn() and token() build on request(): the login answer yields a token, which bearer() turns
 * into an Authorization value for later requests. freshPostgresDatabase() creates an empty
 * database through openDirect() and returns a URL in the form openDirect() accepts.
 */
#pragma once
// Small HTTP helpers for the darta-server API tests: one blocking request,
// sign-in, and a fresh PostgreSQL database per server (DC_TEST_PG_URL).

#include "serverprocess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace serverapi {

using json = nlohmann::ordered_json;

struct Answer
{
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    // Invalid JSON gives a discarded value instead of an exception, because the last argument
    // turns exceptions off.
    json parsed() const
    {
        return json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    }
    // The body must be a JSON object, since value() throws on other kinds; an object without
    // "error" gives an empty string.
    std::string error() const { return parsed().value("error", std::string()); }
};

inline Answer request(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                      const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[k, v] : headers)
        req.setRawHeader(k, v);
    // The reply belongs to `nam`, so everything needed is copied into the Answer before both go
    // away.
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 30 seconds if the reply never finishes. Without any response headers the
    // status attribute is unset, so `status` stays 0, as it does for a refused connection.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    for (const auto &[k, v] : reply->rawHeaderPairs())
        a.headers.insert(k.toLower(), v);
    reply->deleteLater();
    return a;
}

inline QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

inline Answer signIn(const ServerProcess &s, const QString &phone, const QString &password)
{
    return request("POST", s.url(QStringLiteral("/auth/login")),
                   QByteArray::fromStdString(json{{"phoneNumber", phone.toStdString()},
                                                  {"password", password.toStdString()}}
                                                 .dump()));
}

inline QString token(const Answer &signedIn)
{
    return signedIn.status == 200
               ? QString::fromStdString(signedIn.parsed().value("token", std::string()))
               : QString();
}

// Opens the server's database directly (SQLite file or PostgreSQL URL) under `connection`.
inline QSqlDatabase openDirect(const QString &database, const QString &connection)
{
    QSqlDatabase db;
    if (database.startsWith(QLatin1String("postgresql://"))) {
        const QUrl url(database);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        // The URL path starts with a slash that is not part of the name: "/records" becomes
        // "records".
        db.setDatabaseName(url.path().mid(1));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
    }
    db.open();
    return db;
}

// A fresh PostgreSQL database per server, so tests never see each other's rows.
inline QString freshPostgresDatabase()
{
    const QUrl base(qEnvironmentVariable("DC_TEST_PG_URL"));
    static int counter = 0;
    // Process id and counter keep names apart across parallel and repeated use: process 4711 gets
    // dc_l_4711_1, then dc_l_4711_2. All lower case, so PostgreSQL's folding of unquoted names
    // leaves it equal to the URL path.
    const QString name =
        QStringLiteral("dc_l_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    {
        QSqlDatabase db = openDirect(base.toString(), QStringLiteral("admin"));
        if (!db.isOpen())
            qFatal("cannot reach the test PostgreSQL: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + name))
            qFatal("CREATE DATABASE failed: %s", qPrintable(q.lastError().text()));
        db.close();
    }
    // The block above has already destroyed `db` and `q`; Qt warns that the connection is still in
    // use if either outlives this call.
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    QUrl url = base;
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

} // namespace serverapi
