#pragma once
// What the administration tests of darta-server share: an administrator and
// a clerk, a server for the row's backend, and one call with a token.

#include "serverapi.h"
#include "serverprocess.h"

#include <QTest>

#include <memory>

// Compares two JSON values by their text (member order included).
#define JCOMPARE(a, b)                                                                             \
    QCOMPARE(QString::fromStdString(serverapi::json(a).dump()),                                    \
             QString::fromStdString(serverapi::json(b).dump()))

namespace adminapi {

using namespace serverapi;

const QString kAdminPhone = QStringLiteral("9811111111");
const QString kAdminPassword = QStringLiteral("correct horse 7");
const QString kAdminName = QStringLiteral("राम थापा");
const QString kClerkPhone = QStringLiteral("9822222222");
const QString kClerkPassword = QStringLiteral("other-secret-9");
const QString kClerkName = QStringLiteral("सीता राई");

inline void addBackends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// A server for the current row's backend (nullptr: PostgreSQL is not set up),
// by default with the administrator (department 4) and the clerk (department 2).
inline std::unique_ptr<ServerProcess> startServer(ServerProcess::Options options = {})
{
    QFETCH(QString, backend);
    if (backend == QLatin1String("postgresql")) {
        if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
        if (options.database.isEmpty()) options.database = freshPostgresDatabase();
    }
    if (options.users.isEmpty() && !options.seedDemo)
        options.users = {{kAdminPhone, kAdminName, kAdminPassword, QStringLiteral("4"),
                          QStringLiteral("9"), true},
                         {kClerkPhone, kClerkName, kClerkPassword, QStringLiteral("2"), {}, false}};
    auto server = std::make_unique<ServerProcess>(options);
    if (!server->start()) qWarning("%s", qPrintable(server->errorString()));
    return server;
}

#define START_OR_SKIP(var, ...)                                                                    \
    auto var = adminapi::startServer(__VA_ARGS__);                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

inline Answer call(const ServerProcess &s, const QByteArray &method, const QString &path,
                   const QString &token, const json &body = nullptr)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty()) headers.append({"Authorization", bearer(token)});
    return request(method, s.url(path),
                   body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers);
}

inline QString signedIn(const ServerProcess &s, const QString &phone, const QString &password)
{
    return token(signIn(s, phone, password));
}

// The user object of a sign-in (null when it fails).
inline json userOf(const ServerProcess &s, const QString &phone, const QString &password)
{
    const Answer a = signIn(s, phone, password);
    return a.status == 200 ? a.parsed()["user"] : json();
}

inline qint64 userId(const ServerProcess &s, const QString &phone, const QString &password)
{
    return userOf(s, phone, password).value("id", qint64(0));
}

} // namespace adminapi
