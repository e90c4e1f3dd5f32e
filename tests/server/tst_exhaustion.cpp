// darta-server against clients that would take it away from everyone else:
// bodies dripped a byte at a time, many held bodies from one address, a clerk
// writing records as fast as the connection allows. (How much memory such
// loads take is bench_server_attack's to print.)

#include "serverapi.h"
#include "serverprocess.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace serverapi;

namespace {

const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
const QString kOtherPhone = QStringLiteral("9822222222");
const QString kOtherPassword = QStringLiteral("other-secret-9");

std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QHostAddress &from = {})
{
    auto s = std::make_unique<QTcpSocket>();
    if (!from.isNull() && !s->bind(from)) return nullptr;
    s->connectToHost(QHostAddress::LocalHost, port);
    if (!s->waitForConnected(5000)) return nullptr;
    return s;
}

QByteArray bodyHead(qint64 length)
{
    return "POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(length) + "\r\n\r\n";
}

// The status of the first answer on `c` within `ms` (0: none).
int statusWithin(QTcpSocket &c, int ms)
{
    QByteArray in;
    QDeadlineTimer d(ms);
    while (!d.hasExpired() && !in.contains("\r\n\r\n")) {
        c.waitForReadyRead(50);
        in += c.readAll();
        if (c.state() != QAbstractSocket::ConnectedState && c.bytesAvailable() == 0) break;
    }
    return in.contains("\r\n\r\n") ? in.mid(9, 3).toInt() : 0;
}

bool canBindSecondLoopback()
{
    QTcpSocket probe;
    return probe.bind(QHostAddress(QStringLiteral("127.0.0.2")));
}

} // namespace

class TestExhaustion : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> start(QStringList extra = {}, bool admin = false)
    {
        QFETCH(QString, backend);
        ServerProcess::Options o;
        o.extraServeArgs = extra;
        if (backend == QLatin1String("postgresql")) {
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
            o.database = freshPostgresDatabase();
        }
        o.users = {{kPhone, QStringLiteral("राम"), kPassword, QStringLiteral("4"), {}, admin},
                   {kOtherPhone, QStringLiteral("सीता"), kOtherPassword, QStringLiteral("2"), {}}};
        auto server = std::make_unique<ServerProcess>(o);
        if (!server->start()) qWarning("%s", qPrintable(server->errorString()));
        return server;
    }

#define START_OR_SKIP(var, ...)                                                                    \
    auto var = start(__VA_ARGS__);                                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

private slots:
    void bodyDeadline_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    // A body that keeps coming a byte at a time is cut off once the time its
    // length allows has passed (10 s and 64 KB a second: 13 s for 200,000 bytes),
    // though no pause between its bytes is long.
    void bodyDeadline()
    {
        START_OR_SKIP(s);
        auto c = connectTo(s->port());
        QVERIFY(c);
        c->write(bodyHead(200000) + QByteArray(100, 'x'));
        QDeadlineTimer d(40000);
        while (!d.hasExpired() && c->state() == QAbstractSocket::ConnectedState) {
            c->write("x");
            c->waitForReadyRead(500);
            c->readAll();
        }
        QVERIFY2(c->state() != QAbstractSocket::ConnectedState,
                 "a dripped body still open after 40 s");
    }

    void bodyBudgetPerAddress_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    // One address holds at most 64 MB of bodies at once: beyond them a request is
    // told to come back before its body is read, while another address is served.
    void bodyBudgetPerAddress()
    {
        START_OR_SKIP(s);
        constexpr qint64 kBody = 1024 * 1024;
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 64; ++i) {
            held.push_back(connectTo(s->port()));
            QVERIFY(held.back());
            held.back()->write(bodyHead(kBody) + QByteArray(1024, 'x'));
            held.back()->flush();
        }
        auto over = connectTo(s->port());
        QVERIFY(over);
        over->write(bodyHead(kBody) + QByteArray(1024, 'x'));
        QByteArray in;
        QTRY_VERIFY_WITH_TIMEOUT((in += over->readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(in.startsWith("HTTP/1.1 503"), in.constData());
        QVERIFY(in.toLower().contains("retry-after: "));

        if (canBindSecondLoopback()) {
            auto elsewhere = connectTo(s->port(), QHostAddress(QStringLiteral("127.0.0.2")));
            QVERIFY(elsewhere);
            elsewhere->write(bodyHead(kBody) + QByteArray(kBody, ' '));
            QCOMPARE(statusWithin(*elsewhere, 20000), 401); // read whole, then asked to sign in
        }
        // Room given back by connections that went away is taken again.
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                auto again = connectTo(s->port());
                if (!again) return false;
                again->write(bodyHead(kBody) + QByteArray(kBody, ' '));
                return statusWithin(*again, 20000) == 401;
            }(),
            20000);
    }

    // A connection reads no more once 16 of its requests wait for their answers
    // (behind a sign-in still being checked), answers them and closes; answered
    // requests do not count, so a kept connection serves any number in turn.
    void waitingRequestsPerConnection_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    void waitingRequestsPerConnection()
    {
        START_OR_SKIP(s);
        const QByteArray nowhere = "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const auto answers = [](QTcpSocket &c, int atMost, int ms) {
            QByteArray in;
            QDeadlineTimer d(ms);
            while (!d.hasExpired() && in.count("HTTP/1.1 ") < atMost &&
                   (c.state() == QAbstractSocket::ConnectedState || c.bytesAvailable() > 0)) {
                c.waitForReadyRead(50);
                in += c.readAll();
            }
            return in;
        };
        auto kept = connectTo(s->port());
        QVERIFY(kept);
        kept->write(nowhere.repeated(40));
        QCOMPARE(answers(*kept, 40, 20000).count("HTTP/1.1 404"), 40);
        QCOMPARE(kept->state(), QAbstractSocket::ConnectedState);

        const QByteArray login = R"({"phoneNumber":"9811111111","password":"correct horse 7"})";
        auto held = connectTo(s->port());
        QVERIFY(held);
        held->write("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                    "application/json\r\nContent-Length: " +
                    QByteArray::number(login.size()) + "\r\n\r\n" + login + nowhere.repeated(20));
        const QByteArray in = answers(*held, 21, 30000);
        QCOMPARE(in.count("HTTP/1.1 "), 16);
        QVERIFY(in.startsWith("HTTP/1.1 200"));
        QVERIFY(in.contains("Connection: close"));
        QTRY_VERIFY_WITH_TIMEOUT(held->state() == QAbstractSocket::UnconnectedState, 10000);
    }

    // An office of 50 clerks behind one NAT address, each client with its few
    // connections at once (lists, a record, an upload): everything is answered.
    // One user alone may not take more than 64 connections of it.
    void officeBehindOneAddress_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    void officeBehindOneAddress()
    {
        QTemporaryDir folder;
        START_OR_SKIP(s, {QStringLiteral("--attachments"), folder.filePath(QStringLiteral("att"))},
                      true);
        constexpr int kClerks = 50;
        const QString admin = token(signIn(*s, kPhone, kPassword));
        QNetworkAccessManager adminNam;
        const auto req = [&](const QString &path, const QString &t) {
            QNetworkRequest r(s->url(path));
            r.setRawHeader("Authorization", bearer(t));
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            return r;
        };
        const auto phone = [](int i) { return QStringLiteral("96%1").arg(i, 8, 10, QChar(u'0')); };
        QList<QNetworkReply *> made;
        for (int i = 0; i < kClerks; ++i)
            made.append(adminNam.post(req(QStringLiteral("/users"), admin),
                                      QByteArray::fromStdString(json{
                                          {"name", "clerk"},
                                          {"phoneNumber", phone(i).toStdString()},
                                          {"password",
                                           "clerk password"}}.dump())));
        for (QNetworkReply *r : made) {
            QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 120000);
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
            r->deleteLater();
        }
        QStringList tokens;
        for (int i = 0; i < kClerks; ++i) {
            tokens.append(token(signIn(*s, phone(i), QStringLiteral("clerk password"))));
            QVERIFY(!tokens.last().isEmpty());
        }
        // Each clerk's client at once: two lists of each register, a record, an upload.
        std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
        QList<QNetworkReply *> work;
        QList<QString> ids(kClerks);
        for (int i = 0; i < kClerks; ++i) {
            nams.push_back(std::make_unique<QNetworkAccessManager>());
            QNetworkAccessManager &nam = *nams.back();
            for (const char *path : {"/dartas", "/chalanis", "/dartas", "/chalanis"})
                work.append(nam.get(req(QLatin1String(path), tokens[i])));
            work.append(nam.post(req(QStringLiteral("/dartas"), tokens[i]),
                                 QByteArray(R"({"subject":"कार्यालयको पत्र"})")));
            const QByteArray file = "scan of clerk " + QByteArray::number(i);
            work.append(nam.post(req(QStringLiteral("/attachments"), tokens[i]),
                                 QByteArray::fromStdString(json{
                                     {"name", "scan.pdf"},
                                     {"type", "application/pdf"},
                                     {"size", file.size()},
                                     {"sha256",
                                      QCryptographicHash::hash(file, QCryptographicHash::Sha256)
                                          .toHex()
                                          .toStdString()}}.dump())));
        }
        for (QNetworkReply *r : work) {
            QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 120000);
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QVERIFY2(status == 200 || status == 201,
                     qPrintable(QStringLiteral("%1 %2: %3 %4")
                                    .arg(r->url().path())
                                    .arg(status)
                                    .arg(r->errorString(), QString::fromUtf8(r->readAll()))));
            r->deleteLater();
        }

        // One clerk's connections beyond 64 are refused; the others' are not.
        nams.clear();
        std::vector<std::unique_ptr<QTcpSocket>> conns;
        const QByteArray list =
            "GET /chalanis HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer(tokens[0]) +
            "\r\n\r\n";
        QList<int> statuses;
        for (int i = 0; i < 70; ++i) {
            conns.push_back(connectTo(s->port()));
            QVERIFY(conns.back());
            conns.back()->write(list);
            statuses.append(statusWithin(*conns.back(), 10000));
        }
        // (Its client's kept connections may still count a moment after they closed.)
        QCOMPARE(statuses.count(200) + statuses.count(429), 70);
        QVERIFY2(statuses.count(200) <= 64 && statuses.count(200) >= 58,
                 qPrintable(QString::number(statuses.count(200))));
        auto another = connectTo(s->port());
        QVERIFY(another);
        another->write("GET /chalanis HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                       bearer(tokens[1]) + "\r\n\r\n");
        QCOMPARE(statusWithin(*another, 10000), 200);
    }

    void writeRate_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    // One clerk creates and changes records at most 120 at once and then 120 a
    // minute; beyond that 429 with Retry-After, while another clerk goes on.
    void writeRate()
    {
        START_OR_SKIP(s);
        const QString fast = token(signIn(*s, kPhone, kPassword));
        const QString other = token(signIn(*s, kOtherPhone, kOtherPassword));
        QVERIFY(!fast.isEmpty() && !other.isEmpty());
        const auto create = [&](const QString &t) {
            return request("POST", s->url(QStringLiteral("/dartas")), R"({"subject":"पत्र"})",
                           {{"Authorization", bearer(t)}});
        };
        int created = 0;
        Answer a;
        while (created < 400 && (a = create(fast)).status == 201)
            ++created;
        QCOMPARE(a.status, 429);
        QVERIFY2(created >= 120 && created < 200, qPrintable(QString::number(created)));
        QVERIFY(a.headers.value("retry-after").toInt() >= 1);
        QVERIFY(a.parsed()["error"].is_string());
        // An update is a write too; reading is not bound.
        QCOMPARE(request("PUT", s->url(QStringLiteral("/dartas/1")), R"({"remarks":"x"})",
                         {{"Authorization", bearer(fast)}})
                     .status,
                 429);
        QCOMPARE(
            request("GET", s->url(QStringLiteral("/dartas")), {}, {{"Authorization", bearer(fast)}})
                .status,
            200);
        QCOMPARE(create(other).status, 201);
        // After the wait it asked for, the clerk writes again.
        QTest::qWait(a.headers.value("retry-after").toInt() * 1000 + 200);
        QCOMPARE(create(fast).status, 201);
    }
};

QTEST_GUILESS_MAIN(TestExhaustion)
#include "tst_exhaustion.moc"
