// darta-server's sign-in under attack, on both storage back ends: a burst of
// guesses on two processes, guesses from many addresses against one number,
// sign-ins posted by web pages, and two administrators demoting each other.

#include "serverapi.h"
#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace serverapi;

namespace {

const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
const QString kOtherPhone = QStringLiteral("9822222222");
const QString kOtherPassword = QStringLiteral("other-secret-9");

QByteArray loginBody(const QString &phone, const QString &password)
{
    return QByteArray::fromStdString(
        json{{"phoneNumber", phone.toStdString()}, {"password", password.toStdString()}}.dump());
}

QByteArray rawPost(const QByteArray &path, const QByteArray &body, const QByteArray &headers)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Sends each request on a connection of its own, all at once; the status of each answer
// (0: none within the time).
QList<int> sendAtOnce(const QList<std::pair<quint16, QByteArray>> &requests, int timeoutMs = 90000)
{
    std::vector<std::unique_ptr<QTcpSocket>> conns;
    for (const auto &[port, bytes] : requests) {
        auto c = std::make_unique<QTcpSocket>();
        c->connectToHost(QHostAddress::LocalHost, port);
        conns.push_back(std::move(c));
    }
    for (auto &c : conns)
        c->waitForConnected(5000);
    for (size_t i = 0; i < conns.size(); ++i)
        conns[i]->write(requests[qsizetype(i)].second);
    QList<QByteArray> in(qsizetype(conns.size()));
    QList<int> status(qsizetype(conns.size()), 0);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && status.contains(0)) {
        QTest::qWait(20);
        for (size_t i = 0; i < conns.size(); ++i) {
            in[qsizetype(i)] += conns[i]->readAll();
            if (status[qsizetype(i)] == 0 && in[qsizetype(i)].contains("\r\n\r\n"))
                status[qsizetype(i)] = in[qsizetype(i)].mid(9, 3).toInt();
        }
    }
    return status;
}

Answer signInFrom(const ServerProcess &s, const QByteArray &address, const QString &phone,
                  const QString &password)
{
    return request("POST", s.url(QStringLiteral("/auth/login")), loginBody(phone, password),
                   {{"X-Forwarded-For", address}});
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

    // The test client's own address is a trusted proxy: X-Forwarded-For names the client.
    std::unique_ptr<ServerProcess> start(const QString &database = {})
    {
        QFETCH(QString, backend);
        ServerProcess::Options o;
        o.database = database;
        if (backend == QLatin1String("postgresql")) {
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
            if (o.database.isEmpty()) o.database = freshPostgresDatabase();
        }
        if (database.isEmpty())
            o.users = {{kPhone, QStringLiteral("राम"), kPassword, QStringLiteral("4"), {}, true},
                       {kOtherPhone,
                        QStringLiteral("सीता"),
                        kOtherPassword,
                        QStringLiteral("4"),
                        {},
                        true}};
        o.extraServeArgs = {QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")};
        auto server = std::make_unique<ServerProcess>(o);
        if (!server->start()) qWarning("%s", qPrintable(server->errorString()));
        return server;
    }

#define START_OR_SKIP(var, ...)                                                                    \
    auto var = start(__VA_ARGS__);                                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

    static void addBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

private slots:
    // 50 wrong passwords for one number at the same moment, half on each of two
    // processes: each takes its place in the count before its password is checked,
    // so 5 are checked and the rest are not.
    void burstOnTwoProcesses_data()
    {
        addBackends();
    }
    void burstOnTwoProcesses()
    {
        START_OR_SKIP(a);
        auto b = start(a->databasePath());
        QVERIFY2(b->isRunning(), qPrintable(b->errorString()));
        const QByteArray wrong =
            rawPost("/auth/login", loginBody(kPhone, QStringLiteral("wrong guess")),
                    "Content-Type: application/json\r\n");
        QList<std::pair<quint16, QByteArray>> burst;
        for (int i = 0; i < 50; ++i)
            burst.append({i % 2 ? b->port() : a->port(), wrong});
        const QList<int> got = sendAtOnce(burst);
        // The rest: refused for a minute, or (while the five are being checked) told to
        // come back shortly.
        QCOMPARE(got.count(401), 5);
        QCOMPARE(got.count(429) + got.count(503), 45);
        // The right password from that address is refused too; from another it is taken.
        QCOMPARE(signIn(*a, kPhone, kPassword).status, 429);
        QCOMPARE(signInFrom(*b, "10.0.0.9", kPhone, kPassword).status, 200);
    }

    // Guesses from many addresses against the administrator's number slow every
    // further sign-in of it without keeping the administrator out; an address's
    // own failures refuse that address.
    void noLockoutFromElsewhere_data()
    {
        addBackends();
    }
    void noLockoutFromElsewhere()
    {
        START_OR_SKIP(s);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(signInFrom(*s, "10.0.0.1", kPhone, QStringLiteral("guess")).status, 401);
        const Answer refused = signInFrom(*s, "10.0.0.1", kPhone, kPassword);
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.headers.value("retry-after"), QByteArray("60"));
        // Another address has not failed: the right password is taken, after the wait
        // the number's failures ask for (1 s after 5).
        QElapsedTimer t;
        t.start();
        QCOMPARE(signInFrom(*s, "10.0.0.2", kPhone, kPassword).status, 200);
        QVERIFY2(t.elapsed() >= 900, qPrintable(QString::number(t.elapsed())));
        // A guess from a third address waits too, and longer for each failure of the number.
        t.restart();
        QCOMPARE(signInFrom(*s, "10.0.0.3", kPhone, QStringLiteral("guess")).status, 401);
        const qint64 first = t.elapsed();
        QVERIFY2(first >= 900, qPrintable(QString::number(first)));
        t.restart();
        QCOMPARE(signInFrom(*s, "10.0.0.4", kPhone, QStringLiteral("guess")).status, 401);
        QVERIFY2(t.elapsed() >= 1900, qPrintable(QString::number(t.elapsed())));
        // Other numbers are not slowed.
        t.restart();
        QCOMPARE(signInFrom(*s, "10.0.0.4", kOtherPhone, kOtherPassword).status, 200);

        // One address's failures over many numbers: after 20 it is refused, even the
        // right password of a number it never tried; other addresses are not.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(signInFrom(*s, "10.0.0.5",
                                QStringLiteral("98000000%1").arg(i, 2, 10, QChar(u'0')),
                                QStringLiteral("guess"))
                         .status,
                     401);
        QCOMPARE(signInFrom(*s, "10.0.0.5", kOtherPhone, kOtherPassword).status, 429);
        QCOMPARE(signInFrom(*s, "10.0.0.6", kOtherPhone, kOtherPassword).status, 200);
    }

    // A web page may post text/plain or a form to any address without asking: a
    // JSON route refuses every body that is not application/json.
    void jsonRoutesWantJson_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("contentType"); // empty: no header
        QTest::addColumn<int>("status");
        const QString be = QStringLiteral("sqlite");
        QTest::newRow("login, text/plain")
            << be << QByteArray("/auth/login") << QByteArray("text/plain") << 415;
        QTest::newRow("login, form") << be << QByteArray("/auth/login")
                                     << QByteArray("application/x-www-form-urlencoded") << 415;
        QTest::newRow("login, multipart") << be << QByteArray("/auth/login")
                                          << QByteArray("multipart/form-data; boundary=x") << 415;
        QTest::newRow("login, none") << be << QByteArray("/auth/login") << QByteArray() << 415;
        QTest::newRow("login, json with charset")
            << be << QByteArray("/auth/login") << QByteArray("Application/JSON; charset=utf-8")
            << 200;
        QTest::newRow("record, text/plain")
            << be << QByteArray("/dartas") << QByteArray("text/plain") << 415;
        QTest::newRow("record, json")
            << be << QByteArray("/dartas") << QByteArray("application/json") << 201;
        QTest::newRow("user, text/plain")
            << be << QByteArray("/users") << QByteArray("text/plain;charset=UTF-8") << 415;
        QTest::newRow("password, text/plain")
            << be << QByteArray("/auth/password") << QByteArray("text/plain") << 415;
    }
    void jsonRoutesWantJson()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        START_OR_SKIP(s);
        const QString token = serverapi::token(signIn(*s, kPhone, kPassword));
        QVERIFY(!token.isEmpty());
        const QByteArray body = path == "/auth/login" ? loginBody(kPhone, kPassword)
                                : path == "/dartas"   ? QByteArray(R"({"subject":"पत्र"})")
                                : path == "/users"
                                    ? QByteArray(R"({"name":"x","phoneNumber":"9833333333",)"
                                                 R"("password":"long enough 1"})")
                                    : QByteArray(R"({"oldPassword":"correct horse 7",)"
                                                 R"("newPassword":"long enough 1"})");
        QByteArray headers = "Authorization: " + bearer(token) + "\r\n";
        if (!contentType.isEmpty()) headers += "Content-Type: " + contentType + "\r\n";
        const QList<int> got = sendAtOnce({{s->port(), rawPost(path, body, headers)}});
        QCOMPARE(got.at(0), status);
        // Nothing was done for a refused body: the password still signs in.
        QVERIFY(!serverapi::token(signIn(*s, kPhone, kPassword)).isEmpty());
    }

    // Two administrators demote (or disable) each other at the same moment, on two
    // processes: one of the two changes is refused, and an administrator remains.
    void lastAdministratorKept_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("change");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/demote", b)
                << QString::fromLatin1(b) << QByteArray(R"({"isAdmin":false})");
            QTest::addRow("%s/disable", b)
                << QString::fromLatin1(b) << QByteArray(R"({"disabled":true})");
        }
    }
    void lastAdministratorKept()
    {
        QFETCH(QByteArray, change);
        START_OR_SKIP(a);
        auto b = start(a->databasePath());
        QVERIFY2(b->isRunning(), qPrintable(b->errorString()));
        const json users =
            request("GET", a->url(QStringLiteral("/users")), {},
                    {{"Authorization", bearer(token(signIn(*a, kPhone, kPassword)))}})
                .parsed();
        QVERIFY(users.is_array());
        qint64 ramId = 0, sitaId = 0;
        for (const json &u : users)
            (u["phoneNumber"] == kPhone.toStdString() ? ramId : sitaId) = u["id"].get<qint64>();
        QVERIFY(ramId > 0 && sitaId > 0);
        // Several rounds: each a race of its own.
        for (int round = 0; round < 4; ++round) {
            const QString ram = token(signIn(*a, kPhone, kPassword));
            const QString sita = token(signIn(*b, kOtherPhone, kOtherPassword));
            QVERIFY(!ram.isEmpty() && !sita.isEmpty());
            const auto put = [&](const QString &t, qint64 id) {
                return "PUT /users/" + QByteArray::number(id) +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "Authorization: " +
                       bearer(t) + "\r\nContent-Length: " + QByteArray::number(change.size()) +
                       "\r\n\r\n" + change;
            };
            const QList<int> got =
                sendAtOnce({{a->port(), put(ram, sitaId)}, {b->port(), put(sita, ramId)}});
            QVERIFY2(got.count(200) == 1,
                     qPrintable(QStringLiteral("%1 %2").arg(got[0]).arg(got[1])));
            // The refused one met the rule (409), or found itself no longer allowed (403/401).
            QVERIFY(got.contains(409) || got.contains(403) || got.contains(401));
            // The one whose change went through restores the other for the next round.
            const bool ramWon = got[0] == 200;
            const Answer restored =
                request("PUT", a->url(QStringLiteral("/users/%1").arg(ramWon ? sitaId : ramId)),
                        R"({"isAdmin":true,"disabled":false})",
                        {{"Authorization", bearer(ramWon ? ram : sita)}});
            QCOMPARE(restored.status, 200);
        }
    }
};

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
