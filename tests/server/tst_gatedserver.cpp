// The real darta-server's socket layer, spoken to with raw bytes: request
// framing, the Host check of a loopback listener, escaped log lines,
// connection caps and the header deadline, answers in request order while
// sign-ins are hashed on other threads. One SQLite server per test: the
// socket layer does not depend on the storage.

#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <sys/resource.h>

namespace {

const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
const QByteArray kLoginBody = R"({"phoneNumber":"9811111111","password":"correct horse 7"})";

struct Response
{
    int status = 0;
    QByteArray head; // lower-case header block
    QByteArray body;
};

// Splits complete responses off the front of `data`; the one numbered `headAt`
// (counting from `first`) answers a HEAD request and has no body.
QList<Response> parseResponses(QByteArray &data, qsizetype first = 0, qsizetype headAt = -1)
{
    QList<Response> out;
    for (;;) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) break;
        Response r;
        r.head = data.left(end + 2).toLower();
        r.status = data.mid(9, 3).toInt();
        static const QRegularExpression lengthRe(QStringLiteral("content-length: *(\\d+)"));
        const auto m = lengthRe.match(QString::fromLatin1(r.head));
        const qint64 length = first + out.size() == headAt ? 0
                              : m.hasMatch()               ? m.captured(1).toLongLong()
                                                           : 0;
        if (data.size() < end + 4 + length) break;
        r.body = data.mid(end + 4, length);
        data.remove(0, end + 4 + length);
        out.append(r);
    }
    return out;
}

// A raw client connection, optionally from another loopback address.
std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QHostAddress &from = {})
{
    auto s = std::make_unique<QTcpSocket>();
    if (!from.isNull()) s->bind(from);
    s->connectToHost(QHostAddress::LocalHost, port);
    if (!s->waitForConnected(5000)) return nullptr;
    return s;
}

// Sends `bytes` and reads until `count` responses came or the server closed.
QList<Response> exchange(QTcpSocket &s, const QByteArray &bytes, int count, int timeoutMs = 10000,
                         int headAt = -1)
{
    s.write(bytes);
    QByteArray data;
    QList<Response> got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !deadline.hasExpired()) {
        if (s.bytesAvailable() == 0 && s.state() != QAbstractSocket::ConnectedState) break;
        s.waitForReadyRead(50);
        data += s.readAll();
        got += parseResponses(data, got.size(), headAt);
    }
    return got;
}

// True when the server closes the connection within `timeoutMs`.
bool closesWithin(QTcpSocket &s, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (s.state() == QAbstractSocket::UnconnectedState) return true;
        s.waitForReadyRead(50);
        s.readAll();
    }
    return s.state() == QAbstractSocket::UnconnectedState;
}

QByteArray get(const QByteArray &path, const QByteArray &host = "127.0.0.1")
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

QByteArray loginRequest(const QByteArray &extraHeaders = {})
{
    return "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           extraHeaders + "Content-Length: " + QByteArray::number(kLoginBody.size()) + "\r\n\r\n" +
           kLoginBody;
}

bool canBindSecondLoopback()
{
    QTcpSocket probe;
    return probe.bind(QHostAddress(QStringLiteral("127.0.0.2")));
}

} // namespace

class TestGatedServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> start(const QStringList &extraArgs = {},
                                         const QString &filesDir = {})
    {
        ServerProcess::Options o;
        o.users = {{kPhone, QStringLiteral("राम"), kPassword, QStringLiteral("4"), {}},
                   {QStringLiteral("9822222222"),
                    QStringLiteral("सीता"),
                    QStringLiteral("other-secret-9"),
                    QStringLiteral("2"),
                    {}}};
        o.extraServeArgs = extraArgs;
        o.filesDir = filesDir;
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("%s", qPrintable(s->errorString()));
        return s;
    }

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray start = "POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("two lengths")
            << start + "Content-Length: 2\r\nContent-Length: 300000000\r\n\r\n{}" << 400;
        QTest::newRow("two equal lengths")
            << start + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("length and chunked")
            << start + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}" << 400;
        QTest::newRow("chunked and length")
            << start + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("chunked alone")
            << start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
            << 411;
        QTest::newRow("bare LF lines")
            << QByteArray("POST /dartas HTTP/1.1\nHost: 127.0.0.1\nContent-Length: 2\n\n{}") << 400;
        QTest::newRow("bare LF after CR LF lines") << start + "Content-Length: 2\n\r\n{}" << 400;
        QTest::newRow("bare CR") << start + "Content-Length: 2\rX: y\r\n\r\n{}" << 400;
        QTest::newRow("folded line")
            << start + "X-A: b\r\n c\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("space before colon") << start + "Content-Length : 2\r\n\r\n{}" << 400;
        QTest::newRow("signed length") << start + "Content-Length: +2\r\n\r\n{}" << 400;
        QTest::newRow("length list") << start + "Content-Length: 2, 2\r\n\r\n{}" << 400;
        QTest::newRow("over 1 MB") << start + "Content-Length: 1048577\r\n\r\n{" << 413;
        QTest::newRow("sane") << start + "Content-Length: 2\r\n\r\n{}" << 401;
    }
    void framing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QList<Response> got = exchange(*c, request, 1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].status, status);
        if (status >= 400 && status != 401) {
            QVERIFY(got[0].head.contains("connection: close"));
            QVERIFY(closesWithin(*c, 6000));
        }
    }

    // A request smuggled in behind a refused one is never answered.
    void nothingBehindARefusedFrame()
    {
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QByteArray hidden = get("/files/x");
        const QList<Response> got = exchange(
            *c,
            "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                QByteArray::number(hidden.size()) + "\r\nContent-Length: 0\r\n\r\n" + hidden,
            2, 3000);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].status, 400);
    }

    void loopbackHost_data()
    {
        QTest::addColumn<QByteArray>("host"); // "-": no Host header
        QTest::addColumn<int>("status");
        QTest::newRow("127.0.0.1 with port") << QByteArray("127.0.0.1:8080") << 404;
        QTest::newRow("127.9.8.7") << QByteArray("127.9.8.7") << 404;
        QTest::newRow("localhost") << QByteArray("LocalHost:1") << 404;
        QTest::newRow("[::1]") << QByteArray("[::1]") << 404;
        QTest::newRow("[::1] with port") << QByteArray("[::1]:80") << 404;
        QTest::newRow("rebound name") << QByteArray("attacker.example:8080") << 421;
        QTest::newRow("name ending in an address") << QByteArray("127.0.0.1.evil.example") << 421;
        QTest::newRow("localhost subdomain") << QByteArray("localhost.evil.example") << 421;
        QTest::newRow("hex loopback") << QByteArray("0x7f.0.0.1") << 421;
        QTest::newRow("other address") << QByteArray("10.0.0.1") << 421;
        QTest::newRow("empty") << QByteArray("") << 421;
        QTest::newRow("no Host") << QByteArray("-") << 421;
    }
    void loopbackHost()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QByteArray request =
            host == "-" ? QByteArray("GET /nowhere HTTP/1.1\r\n\r\n") : get("/nowhere", host);
        const QList<Response> got = exchange(*c, request, 1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].status, status);
    }

    // Control bytes of a refused request reach the log escaped: no forged line, no
    // terminal escape sequence.
    void logLinesEscaped()
    {
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        for (const QByteArray &line : {QByteArray("GET /a\x1b[2J\x07\xff HTTP/1.1\r\n"),
                                       QByteArray("GET /b\nFORGED /x 200 1ms\n\x1b[31m")}) {
            auto c = connectTo(s->port());
            QVERIFY(c);
            // Larger than a header block may be: refused unread.
            const QList<Response> got =
                exchange(*c, line + "X: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", 1);
            QCOMPARE(got.size(), 1);
            QVERIFY(got[0].status == 431 || got[0].status == 400);
        }
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log = s->serverLog()).contains(" 431 ") && log.contains(" 400 "),
                                 5000);
        QVERIFY2(!log.contains('\x1b') && !log.contains('\x07') && !log.contains('\xff'),
                 log.constData());
        QVERIFY2(!log.contains("\nFORGED"), log.constData());
        QVERIFY2(log.contains("GET /a\\x1b[2J\\x07\\xff 431"), log.constData());
    }

    // One connection's answers in the order of its requests, though the sign-in
    // before them completes last.
    void answersInRequestOrder()
    {
        QTemporaryDir files;
        QFile f(files.filePath(QStringLiteral("note.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("file body");
        f.close();
        auto s = start({}, files.path());
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QList<Response> got = exchange(
            *c,
            loginRequest() + get("/files/note.txt") + get("/nowhere") + loginRequest() +
                "HEAD /files/note.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + get("/dartas"),
            6, 10000, 4);
        QCOMPARE(got.size(), 6);
        QCOMPARE(got[0].status, 200);
        QVERIFY(got[0].body.contains("\"token\""));
        QCOMPARE(got[1].status, 200);
        QCOMPARE(got[1].body, QByteArray("file body"));
        QCOMPARE(got[2].status, 404);
        QCOMPARE(got[3].status, 200);
        QVERIFY(got[3].body.contains("\"token\""));
        QCOMPARE(got[4].status, 200);
        QVERIFY(got[4].body.isEmpty() && got[4].head.contains("content-length: 9"));
        QCOMPARE(got[5].status, 401);
    }

    // Requests read while the answers before them wait to be sent are answered
    // once those drain, with nothing more coming from the client.
    void pipelinedBehindLargeAnswers()
    {
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QList<Response> login = exchange(*c, loginRequest(), 1, 30000);
        QCOMPARE(login.size(), 1);
        static const QRegularExpression tokenRe(QStringLiteral("\"token\":\"([^\"]+)\""));
        const QByteArray auth =
            "Authorization: Bearer " +
            tokenRe.match(QString::fromUtf8(login[0].body)).captured(1).toLatin1() + "\r\n";
        // A record keeps at most 64 KB of members: 32 of 60 KB make a list of about 1.9 MB.
        const QByteArray body =
            "{\"subject\":\"x\",\"remarks\":\"" + QByteArray(60 * 1024, 'r') + "\"}";
        const QByteArray create = "POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Type: application/json\r\n" +
                                  auth + "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\n\r\n" + body;
        for (int batch = 0; batch < 4; ++batch) {
            const QList<Response> made = exchange(*c, create.repeated(8), 8);
            QCOMPARE(made.size(), 8);
            QCOMPARE(made[7].status, 201);
        }
        const QByteArray list = "GET /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n";
        const QList<Response> lists = exchange(*c, list + list + list, 3, 20000);
        QCOMPARE(lists.size(), 3);
        for (const Response &r : lists)
            QVERIFY(r.status == 200 && r.body.size() > 1800 * 1024);
    }

    // Sign-ins hashing on two connections do not hold up a third connection.
    void signInsDoNotStallOthers()
    {
#if defined(__SANITIZE_ADDRESS__)
        // Under the sanitizers the event loop's own work around each sign-in varies
        // tenfold with the machine's load, and is what a plain request waits for.
        QSKIP("times the event loop; needs a server without sanitizers");
#endif
        // The database on a memory file system where there is one: each sign-in's
        // commit stays on the event loop, and a busy disk would make it, not the
        // hashing, what the plain requests wait for.
        QTemporaryDir memory(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/gated-XXXXXX")
                                 : QDir::temp().filePath(QStringLiteral("gated-XXXXXX")));
        QVERIFY(memory.isValid());
        ServerProcess::Options o;
        o.users = {{kPhone, QStringLiteral("राम"), kPassword, QStringLiteral("4"), {}}};
        o.database = memory.filePath(QStringLiteral("records.sqlite"));
        ServerProcess s(o);
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // What one sign-in costs on this machine as it is now (the sanitizers, the
        // load): the slower of two, each alone on a connection of its own.
        qint64 oneSignInMs = 0;
        for (int i = 0; i < 2; ++i) {
            auto solo = connectTo(s.port());
            QVERIFY(solo);
            QElapsedTimer timer;
            timer.start();
            const QList<Response> signedIn = exchange(*solo, loginRequest(), 1, 30000);
            QCOMPARE(signedIn.size(), 1);
            QCOMPARE(signedIn[0].status, 200);
            oneSignInMs = std::max(oneSignInMs, timer.elapsed());
        }
        // Two connections of twelve sign-ins each: six rounds of hashes on the pool.
        constexpr int kPerConnection = 12;
        std::vector<std::unique_ptr<QTcpSocket>> signIns;
        for (int c = 0; c < 2; ++c) {
            signIns.push_back(connectTo(s.port()));
            QVERIFY(signIns.back());
            signIns.back()->write(loginRequest().repeated(kPerConnection));
            QVERIFY(signIns.back()->waitForBytesWritten(5000));
        }
        auto other = connectTo(s.port());
        QVERIFY(other);
        QTest::qWait(50);
        // Plain requests on a third connection, one after the other, while the
        // sign-ins hash. Hashing on the event loop makes each wait for a hash or two
        // (ten of them, ten sign-ins' time or more); on the pool they wait only for
        // the sign-ins' database work. Measured against this run's own sign-in, not
        // a fixed time, as the sanitizers and a loaded machine slow everything alike.
        constexpr int kPlain = 10;
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < kPlain; ++i) {
            const QList<Response> answer = exchange(*other, get("/nowhere"), 1, 60000);
            QCOMPARE(answer.size(), 1);
            QCOMPARE(answer[0].status, 404);
        }
        const qint64 waitedMs = waited.elapsed();
        qInfo("%d plain requests took %lld ms; one sign-in takes %lld ms", kPlain, waitedMs,
              oneSignInMs);
        QVERIFY2(waitedMs < 4 * oneSignInMs,
                 qPrintable(QStringLiteral("%1 plain requests took %2 ms; one sign-in takes %3 ms")
                                .arg(kPlain)
                                .arg(waitedMs)
                                .arg(oneSignInMs)));
        // And every sign-in is answered in the end.
        QDeadlineTimer deadline(60000);
        for (auto &c : signIns) {
            QByteArray rest;
            qsizetype answered = 0;
            while (answered < kPerConnection && !deadline.hasExpired()) {
                c->waitForReadyRead(50);
                rest += c->readAll();
                answered += parseResponses(rest).size();
            }
            QCOMPARE(answered, qsizetype(kPerConnection));
        }
    }

    // Past the waiting sign-ins the pool takes, a sign-in is told to come back.
    void signInOverload()
    {
        // Each from an address of its own for a number of its own (forwarded by a trusted
        // proxy), so that the sign-in throttle lets every one through to the pool.
        auto s = start({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")});
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        constexpr int kCount = 60;
        std::vector<std::unique_ptr<QTcpSocket>> conns;
        for (int i = 0; i < kCount; ++i) {
            conns.push_back(connectTo(s->port()));
            QVERIFY(conns.back());
        }
        for (int i = 0; i < kCount; ++i) {
            const QByteArray body = "{\"phoneNumber\":\"98700000" + QByteArray::number(10 + i) +
                                    "\",\"password\":\"x\"}";
            conns[size_t(i)]->write("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/json\r\nX-Forwarded-For: 10.0.2." +
                                    QByteArray::number(i) + "\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
            conns[size_t(i)]->flush(); // all at once, not as each answer is awaited
        }
        int ok = 0, busy = 0;
        for (auto &c : conns) {
            const QList<Response> got = exchange(*c, {}, 1, 120000);
            QCOMPARE(got.size(), 1);
            if (got[0].status == 401) ++ok; // checked (unknown numbers)
            if (got[0].status == 503) {
                ++busy;
                QVERIFY(got[0].head.contains("retry-after: "));
            }
        }
        QCOMPARE(ok + busy, kCount);
        QVERIFY2(busy > 0 && ok >= 32,
                 qPrintable(QStringLiteral("%1 ok, %2 busy").arg(ok).arg(busy)));
        // Once the queue drained, a sign-in goes through again.
        auto later = connectTo(s->port());
        QVERIFY(later);
        const QList<Response> again = exchange(*later, loginRequest(), 1, 30000);
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].status, 200);
    }

    // The per-address cap closes one address's extra connections, while
    // another address is still served.
    void connectionsPerAddress()
    {
        if (!canBindSecondLoopback()) QSKIP("127.0.0.2 is not usable here");
        auto s = start({QStringLiteral("--max-connections-per-address"), QStringLiteral("3")});
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(connectTo(s->port()));
            QVERIFY(held.back());
        }
        QTest::qWait(200);
        for (auto &h : held)
            QCOMPARE(h->state(), QAbstractSocket::ConnectedState);
        auto extra = connectTo(s->port());
        QVERIFY(extra);
        QVERIFY(closesWithin(*extra, 3000));
        auto elsewhere = connectTo(s->port(), QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(elsewhere);
        const QList<Response> got = exchange(*elsewhere, get("/nowhere"), 1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].status, 404);
        // A closed connection frees its place, once the server has seen it
        // close; until then a new one is closed at once. Tried until one is
        // served, and not again after (QTRY evaluates more than once, and each
        // try holds a place until the server sees it close).
        held.front()->abort();
        bool served = false;
        const auto servedAgain = [&] {
            if (!served) {
                auto again = connectTo(s->port());
                served = again && exchange(*again, get("/nowhere"), 1).size() == 1;
            }
            return served;
        };
        QTRY_VERIFY_WITH_TIMEOUT(servedAgain(), 30000);
    }

    // A trusted proxy is exempt from the cap, and the address it forwards is the
    // client's (here: the sign-in throttle blocks the forwarded address only).
    void trustedProxy()
    {
        if (!canBindSecondLoopback()) QSKIP("127.0.0.2 is not usable here");
        const QHostAddress proxy(QStringLiteral("127.0.0.2"));
        auto s = start({QStringLiteral("--max-connections-per-address"), QStringLiteral("2"),
                        QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.2")});
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(connectTo(s->port(), proxy));
            QVERIFY(held.back());
        }
        const QByteArray wrong = R"({"phoneNumber":"9811111111","password":"nope"})";
        const auto attempt = [&](QTcpSocket &c, const QByteArray &body, const QByteArray &extra) {
            const QList<Response> got =
                exchange(c,
                         "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                         "application/json\r\n" +
                             extra + "Content-Length: " + QByteArray::number(body.size()) +
                             "\r\n\r\n" + body,
                         1, 30000);
            return got.isEmpty() ? 0 : got[0].status;
        };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(attempt(*held[3], wrong, "X-Forwarded-For: 10.1.1.1, 10.0.0.7\r\n"), 401);
        // The number is refused from 10.0.0.7 now; not from the proxy's other clients.
        QCOMPARE(attempt(*held[0], kLoginBody, "X-Forwarded-For: 10.0.0.7\r\n"), 429);
        QCOMPARE(attempt(*held[1], kLoginBody, "X-Forwarded-For: 10.0.0.8\r\n"), 200);
        // From an untrusted peer the header names nobody: its own address counts.
        auto direct = connectTo(s->port());
        QVERIFY(direct);
        QCOMPARE(attempt(*direct, kLoginBody, "X-Forwarded-For: 10.0.0.7\r\n"), 200);
    }

    // A TLS handshake never finished holds its place under the cap for 10 s at most.
    void tlsHandshakeDeadline()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl is not available to make a test certificate");
        auto s = start({QStringLiteral("--max-connections-per-address"), QStringLiteral("2"),
                        QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        QElapsedTimer t;
        t.start();
        auto first = connectTo(s->port());
        auto second = connectTo(s->port());
        QVERIFY(first && second);
        auto third = connectTo(s->port());
        QVERIFY(third);
        QVERIFY(closesWithin(*third, 3000)); // over the cap while two handshakes are pending
        QVERIFY(closesWithin(*first, 14000) && closesWithin(*second, 1000));
        QVERIFY2(t.elapsed() >= 9500, QByteArray::number(t.elapsed()));
        auto later = connectTo(s->port());
        QVERIFY(later);
        QVERIFY(!closesWithin(*later, 1000)); // the places are free again
    }

    // Out of file descriptors, accepting pauses; once connections close, new
    // ones are accepted again.
    void acceptResumesAfterFileLimit()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer runtime opens pipes to check pointers; out of descriptors it
        // reports valid objects as bad and stops the server.
        QSKIP("needs a server without sanitizers");
#endif
        QTemporaryDir dir;
        QProcess server;
        server.setStandardErrorFile(QProcess::nullDevice());
        server.setChildProcessModifier([] {
            const rlimit rl{18, 18}; // below what the server's connection cap allows
            ::setrlimit(RLIMIT_NOFILE, &rl);
        });
        server.start(ServerProcess::binaryPath(),
                     {"serve", "--database", dir.filePath(QStringLiteral("f.sqlite")), "--listen",
                      "127.0.0.1:0"});
        QVERIFY(server.waitForStarted(10000) && server.waitForReadyRead(20000));
        const quint16 port =
            QString::fromUtf8(server.readLine()).trimmed().section(':', -1).toUShort();
        QVERIFY(port > 0);
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 40; ++i) {
            flood.push_back(connectTo(port));
            QVERIFY(flood.back());
        }
        QTest::qWait(1000); // the server runs out of descriptors
        flood.clear();
        QTest::qWait(500);
        auto c = connectTo(port);
        QVERIFY(c);
        const QList<Response> got = exchange(*c, get("/nowhere"), 1, 5000);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].status, 404);
        server.terminate();
        server.waitForFinished(10000);
    }

    // A header block dripping in a byte at a time is cut off 10 s after its first
    // byte, however often bytes come.
    void headerDeadline()
    {
        auto s = start();
        QVERIFY2(s->isRunning(), qPrintable(s->errorString()));
        auto c = connectTo(s->port());
        QVERIFY(c);
        const QByteArray head = "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        QElapsedTimer t;
        t.start();
        c->write(head);
        while (c->state() == QAbstractSocket::ConnectedState && t.elapsed() < 20000) {
            c->write("a");
            c->waitForBytesWritten(100);
            c->waitForReadyRead(500);
            QVERIFY(c->readAll().isEmpty());
        }
        QCOMPARE(c->state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(t.elapsed() >= 9500 && t.elapsed() < 13000, QByteArray::number(t.elapsed()));
    }
};

QTEST_GUILESS_MAIN(TestGatedServer)
#include "tst_gatedserver.moc"
