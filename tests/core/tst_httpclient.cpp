// The HTTP layer against a scripted local server: headers, redirects,
// charsets, cookies, time-outs, transport and TLS failures, Idempotency-Key.
#include "awaitoutcome.h"
#include "backend/httpclient.h"
#include "scriptedserver.h"

#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QTest>

namespace {

using Mode = ScriptedServer::Mode;

// The context keeps only a pointer to the manager, so the manager must outlive each client built
// from it. The default limit of 60000 ms leaves ordinary tests undisturbed; tests that expect a
// stall pass a short one.
ServiceContext contextFor(QNetworkAccessManager *nam, const QString &base, int timeoutMs = 60000)
{
    ServiceContext c;
    c.network = nam;
    c.server = ServerAddress::parse(base);
    c.inactivityTimeoutMs = timeoutMs;
    return c;
}

// With the defaults this is a bare request: empty body, no token, no key. A token of nullopt and
// an empty key both mean that the matching header must be absent, which headers() checks.
HttpRequest request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                    std::optional<QString> token = std::nullopt, const QByteArray &key = {})
{
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.bearerToken = std::move(token);
    r.idempotencyKey = key;
    return r;
}

} // namespace

// Qt Test runs each slot ending in _data first, then calls the slot of the same name once for each
// row it added.
class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void headers_data();
    void headers();
    void redirectNotFollowed();
    void noCookies();
    void charset_data();
    void charset();
    void transportFailures_data();
    void transportFailures();
    void refusedAndUnknownHost_data();
    void refusedAndUnknownHost();
    void tlsFailureKeepsQtText();
    void repeatedPostCarriesSameKey();
    void statusIsAnAnswer();

private:
    // Shared by the tests, so its connections and cookie jar outlive a single test. The scripted
    // servers are local to the test functions, which keeps their request counts separate.
    QNetworkAccessManager m_nam;
};

void TestHttpClient::headers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("withKey");
    QTest::newRow("GET, no token") << QByteArray("GET") << false << false;
    QTest::newRow("GET, token") << QByteArray("GET") << true << false;
    QTest::newRow("POST, token, key") << QByteArray("POST") << true << true;
    QTest::newRow("PUT, no token, key") << QByteArray("PUT") << false << true;
}

void TestHttpClient::headers()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, withToken);
    QFETCH(bool, withKey);
    ScriptedServer server;
    server.enqueue({.status = 200, .body = "{}"});
    const QByteArray key = withKey ? HttpClient::newIdempotencyKey() : QByteArray();
    // The temporary HttpClient lives until the end of the full expression, so it is still there
    // while awaitOutcome waits for the answer.
    const auto r = awaitOutcome(
        HttpClient(contextFor(&m_nam, server.baseUrl()))
            .send(request(method, "/dartas", method == "GET" ? "" : "{\"a\":1}",
                          withToken ? std::optional<QString>("tok-1") : std::nullopt, key)));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Exactly one request also makes last() below unambiguous.
    QCOMPARE(server.requestCount(), 1);
    const auto got = server.last();
    QCOMPARE(got.method, method);
    QCOMPARE(got.path, QByteArray("/dartas"));
    // Expected for the GET rows too, although they send no body.
    QCOMPARE(got.header("Content-Type"), QByteArray("application/json")); // no charset
    QCOMPARE(got.hasHeader("Authorization"), withToken);
    if (withToken) QCOMPARE(got.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(got.hasHeader("Idempotency-Key"), withKey);
    if (withKey) QCOMPARE(got.header("Idempotency-Key"), key);
    if (method != "GET") QCOMPARE(got.body, QByteArray("{\"a\":1}"));
}

void TestHttpClient::redirectNotFollowed()
{
    ScriptedServer elsewhere;
    ScriptedServer server;
    // The target is a second server on its own port, so following the redirect would show up there
    // as a request, made with the bearer token at stake.
    server.enqueue({.status = 302,
                    .body = "",
                    .headers = {{"Location", (elsewhere.baseUrl() + "/steal").toUtf8()}}});
    const auto r = awaitOutcome(HttpClient(contextFor(&m_nam, server.baseUrl()))
                                    .send(request("GET", "/dartas", {}, QStringLiteral("secret"))));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // The redirect comes back as a plain answer with its own status, not as an error.
    QCOMPARE(r.value->status, 302);
    // Runs the event loop a little longer, so that a late request to the other server would be
    // counted. Without the wait, a count of 0 could just mean that it had not arrived yet.
    QTest::qWait(50);
    QCOMPARE(elsewhere.requestCount(), 0);
}

void TestHttpClient::noCookies()
{
    ScriptedServer server;
    // Path=/ makes the cookie apply to /b as well, so a client that stored it would send it with
    // the second request.
    server.enqueue({.body = "{}", .headers = {{"Set-Cookie", "session=abc; Path=/"}}});
    server.enqueue({.body = "{}"});
    HttpClient client(contextFor(&m_nam, server.baseUrl()));
    QVERIFY(awaitOutcome(client.send(request("GET", "/a"))).ok());
    QVERIFY(awaitOutcome(client.send(request("GET", "/b"))).ok());
    QCOMPARE(server.requestCount(), 2);
    // Index 1 is the request for /b. The count check above returns from the test on failure, so
    // the index is in range here.
    QVERIFY(!server.received().at(1).hasHeader("Cookie"));
}

// The rows fix the decoding rule: a named charset wins; without one, JSON is read as UTF-8 and
// anything else as Latin-1. For example, byte E9 under text/plain becomes é.
void TestHttpClient::charset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QString nepali = QStringLiteral("\"दर्ता\"");
    QTest::newRow("json, no charset: UTF-8")
        << QByteArray("application/json") << nepali.toUtf8() << nepali;
    QTest::newRow("json, utf-8") << QByteArray("application/json; charset=utf-8") << nepali.toUtf8()
                                 << nepali;
    QTest::newRow("json, quoted UTF-8")
        << QByteArray("application/json; charset=\"UTF-8\"") << nepali.toUtf8() << nepali;
    QTest::newRow("text, no charset: Latin-1")
        << QByteArray("text/plain") << QByteArray("\"caf\xe9\"") << QStringLiteral("\"café\"");
    QTest::newRow("no content type: Latin-1")
        << QByteArray("") << QByteArray("\"\xe9\"") << QStringLiteral("\"é\"");
    QTest::newRow("json, latin-1 named") << QByteArray("application/json; charset=ISO-8859-1")
                                         << QByteArray("\"\xe9\"") << QStringLiteral("\"é\"");
    QTest::newRow("text, utf-8 named")
        << QByteArray("text/html; charset=utf-8") << nepali.toUtf8() << nepali;
    // The length must be given: the opening quote is the bytes 22 00, and a plain C string would
    // end at that zero. Seven code units (five letters and signs, two quotes) make 14 bytes,
    // without a byte order mark.
    QTest::newRow("json, UTF-16") << QByteArray("application/json; charset=utf-16le")
                                  << QByteArray(reinterpret_cast<const char *>(nepali.utf16()),
                                                nepali.size() * 2)
                                  << nepali;
}

void TestHttpClient::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    ScriptedServer server;
    server.enqueue({.body = body, .headers = {{"Content-Type", contentType}}});
    const auto r =
        awaitOutcome(HttpClient(contextFor(&m_nam, server.baseUrl())).send(request("GET", "/x")));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->text(), text);
    // utf8() must give the text re-encoded, not the raw body: a Latin-1 E9 has to come out as C3
    // A9.
    QCOMPARE(QString::fromUtf8(r.value->utf8()), text);
}

void TestHttpClient::transportFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("server silent") << int(Mode::StallHeaders);
    QTest::newRow("server stops mid-body") << int(Mode::StallMidBody);
    QTest::newRow("body cut half way") << int(Mode::CutHalfway);
    QTest::newRow("closed without answer") << int(Mode::CloseNoAnswer);
}

void TestHttpClient::transportFailures()
{
    QFETCH(int, mode);
    ScriptedServer server;
    // The body is long enough for the modes that stop part way to leave a real remainder unsent.
    const ScriptedServer::Reply reply{.body = QByteArray(4000, 'x'), .mode = Mode(mode)};
    // Qt may send a request once more on a connection closed early.
    server.enqueue(reply);
    server.enqueue(reply);
    // The 400 ms limit ends the two stalling rows; the other two fail when the server closes the
    // connection.
    const auto r = awaitOutcome(
        HttpClient(contextFor(&m_nam, server.baseUrl(), 400)).send(request("GET", "/dartas")));
    QVERIFY(!r.ok());
    QCOMPARE(r.kind, ServiceError::Kind::Transport);
    QVERIFY2(r.error.contains(QLatin1String("network")), qPrintable(r.error));
    server.closeAll();
}

void TestHttpClient::refusedAndUnknownHost_data()
{
    QTest::addColumn<QString>("base");
    quint16 freePort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, so nothing listens there when the test connects.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1").arg(freePort);
    // The .invalid domain is reserved and never resolves. The failure comes at name lookup, before
    // any TLS handshake, so it counts as Transport despite the https address.
    QTest::newRow("name not found") << QStringLiteral("https://no-such-host.invalid");
}

void TestHttpClient::refusedAndUnknownHost()
{
    QFETCH(QString, base);
    const auto r = awaitOutcome(HttpClient(contextFor(&m_nam, base)).send(request("GET", "/")));
    QVERIFY(!r.ok());
    QCOMPARE(r.kind, ServiceError::Kind::Transport);
    QVERIFY2(r.error.startsWith(QLatin1String("network error: ")), qPrintable(r.error));
    // The prefix "network error: " is 15 characters long, so a larger size means that something
    // comes after it.
    QVERIFY(r.error.size() > 15); // Qt's own text follows
}

void TestHttpClient::tlsFailureKeepsQtText()
{
    // A server that answers a TLS hello with plain text: the handshake fails.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One newConnection signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket *s = plain.nextPendingConnection()) {
            // The answer waits for the client's first bytes. They are discarded, and the reply is
            // no TLS record, so the client cannot complete the handshake.
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
        }
    });
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort());
    const auto r =
        awaitOutcome(HttpClient(contextFor(&m_nam, base, 5000)).send(request("GET", "/")));
    QVERIFY(!r.ok());
    // TLS trouble has a kind of its own, and its message must lack the word "network" that
    // transportFailures() requires.
    QCOMPARE(r.kind, ServiceError::Kind::Tls);
    QVERIFY2(!r.error.contains(QLatin1String("network")), qPrintable(r.error));
}

void TestHttpClient::repeatedPostCarriesSameKey()
{
    // The connection is reused after the first answer; the POST then meets a
    // closed connection. Whatever Qt does next, every copy of the POST that
    // reaches the server carries one key.
    ScriptedServer server;
    server.enqueue({.body = "{}"});
    // Meant for the POST. The 201 queued after it is there for a resend, should Qt make one.
    server.enqueue({.mode = Mode::CloseNoAnswer});
    server.enqueue({.status = 201, .body = "{\"id\":1}"});
    HttpClient client(contextFor(&m_nam, server.baseUrl(), 2000));
    QVERIFY(awaitOutcome(client.send(request("GET", "/dartas"))).ok());
    // Made once, before sending, so a resend has no other key to carry. The outcome of the POST is
    // ignored, because both a failure and the 201 are acceptable.
    const QByteArray key = HttpClient::newIdempotencyKey();
    (void)awaitOutcome(client.send(request("POST", "/dartas", "{}", std::nullopt, key)));
    int posts = 0;
    for (const auto &got : server.received()) {
        if (got.method != "POST") continue;
        ++posts;
        QCOMPARE(got.header("Idempotency-Key"), key);
    }
    // Without this the loop would also pass if no POST had arrived at all.
    QVERIFY(posts >= 1);
    QVERIFY(HttpClient::newIdempotencyKey() != HttpClient::newIdempotencyKey());
}

void TestHttpClient::statusIsAnAnswer()
{
    // Qt reports these statuses as errors of several kinds; each is still an answer.
    const QList<int> statuses = {400, 401, 403, 404, 409, 500, 503};
    // Replies are queued in list order and the requests go out one at a time, so each answer is
    // compared with the status at the same position.
    ScriptedServer server;
    for (int status : statuses)
        server.enqueue({.status = status, .body = "{\"message\":\"x\"}"});
    HttpClient client(contextFor(&m_nam, server.baseUrl()));
    for (int status : statuses) {
        const auto r = awaitOutcome(client.send(request("POST", "/a", "{}")));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.value->status, status);
    }
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
