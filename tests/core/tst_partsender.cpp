// The sender of upload parts against a scripted HTTP server on loopback that
// sees the raw bytes: what goes on the wire, when a connection is kept and
// reused, how each kind of answer is read, and how it fails (inactivity,
// refusal, a closed kept connection, an untrusted certificate, answers over
// the bounds, the sender dropped while a part travels).

#include "awaitoutcome.h"
#include "backend/auth/authservice.h"
#include "backend/partconnection.h"
#include "backend/partsender.h"
#include "backend/uploads/uploadservice.h"
#include "base/serviceerror.h"
#include "platform/securestore.h"
#include "tlstestserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Answers each whole request (framed by Content-Length) with the next
// scripted answer, sent as given, or "204 No Content" when none is left.
class RawServer : public QObject
{
public:
    // Scripts fill this by position: bytes, closeAfter, trickle, hold. Hold is looked at first,
    // then empty bytes, so closeAfter also works with no bytes: the connection closes unanswered.
    struct Answer
    {
        QByteArray bytes; // empty: never answer
        bool closeAfter = false;
        bool trickle = false; // a few bytes at a time, each in a write of its own
        bool hold = false;    // kept until release()
    };
    struct Request
    {
        QByteArray head;
        QByteArray body;
        int connection = 0; // 1 for the first connection accepted
        // The value of the first header of that name, compared without regard to case, or an empty
        // array when there is none. Splitting at the line feed leaves a carriage return on the
        // line, which trimming removes.
        [[nodiscard]] QByteArray header(const QByteArray &name) const
        {
            for (const QByteArray &line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(colon + 1).trimmed();
            }
            return {};
        }
    };

    RawServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied here.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // The number is captured by value in the handlers, so a connection can still be
                // told apart after its socket is gone.
                const int number = ++connections;
                m_sockets.append(s);
                connect(s, &QTcpSocket::readyRead, this, [this, s, number] { read(s, number); });
                connect(s, &QTcpSocket::disconnected, this, [this, s, number] {
                    ++closed;
                    closedConnections.insert(number);
                    m_sockets.removeAll(s);
                    // The socket is still emitting its own signal here, so it may be deleted only
                    // later, from the event loop.
                    s->deleteLater();
                });
            }
        });
        // Port 0 lets the system choose a free port; baseUrl() reads back the one it gave.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    // m_server is declared before the lists and so is destroyed after them, taking its child
    // sockets along. Without the disconnect, a socket closing at that point could call a handler
    // that uses lists already destroyed.
    ~RawServer() override
    {
        // The sockets are the listener's children and outlive the lists here.
        for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
            if (s) s->disconnect(this);
    }
    [[nodiscard]] QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    void closeAll()
    {
        // The loop runs over a copy because the disconnected handler removes the socket from
        // m_sockets, which can happen during the call.
        for (const QPointer<QTcpSocket> &s : QList(m_sockets))
            if (s) s->disconnectFromHost();
    }

    // Writes the held answer (see Answer::hold).
    void release(const QByteArray &bytes)
    {
        // m_held becomes null when its socket is deleted, so a release after the client has gone
        // writes nothing. The connection is left open after the write.
        if (m_held) m_held->write(bytes);
    }

    // Taken from the front, one per request, across all connections in the order their requests
    // become complete.
    QList<Answer> script;
    // When set, chooses each answer instead of the script.
    std::function<Answer(const Request &)> route;
    // Whole requests in order of arrival, over all connections. A request cut off before its body
    // is complete is not listed.
    QList<Request> requests;
    // Counts accepted connections and does not go down when one closes, so an unchanged value
    // after another part shows that a connection was reused.
    int connections = 0;
    int closed = 0;
    QSet<int> closedConnections;

private:
    // Collects the bytes of one connection and answers each request once it is whole. A megabyte
    // body arrives over many calls, and what is incomplete stays in that connection's buffer for
    // the next one.
    void read(QTcpSocket *s, int number)
    {
        QByteArray &in = m_buffers[number];
        in += s->readAll();
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) return;
            Request r{in.left(end), {}, number};
            // Without a Content-Length header this is 0, and the request ends with its head.
            const qsizetype length = r.header("Content-Length").toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a length of 4,
            // the request is whole at 108 bytes.
            if (in.size() < end + 4 + length) return;
            r.body = in.mid(end + 4, length);
            // Taken out before answering, so the next turn of the loop starts at the following
            // request, if its bytes are already here.
            in.remove(0, end + 4 + length);
            requests.append(r);
            if (route)
                answer(s, route(r));
            else
                answer(s, script.isEmpty() ? Answer{"HTTP/1.1 204 No Content\r\n\r\n"}
                                           : script.takeFirst());
        }
    }
    // Sends one answer in the way its flags ask for. A held answer sends nothing now and only
    // remembers the socket; there is room for one, so a second held request would replace the
    // first.
    void answer(QTcpSocket *s, const Answer &a)
    {
        if (a.hold) {
            m_held = s;
            return;
        }
        if (a.bytes.isEmpty()) {
            // Closing without a byte is how a server that drops a connection on a request looks to
            // the client.
            if (a.closeAfter) s->disconnectFromHost();
            return;
        }
        if (!a.trickle) {
            s->write(a.bytes);
            // disconnectFromHost() lets the bytes already written go out before it closes, so the
            // answer is not cut.
            if (a.closeAfter) s->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> socket(s);
        // The offset serves as the delay in milliseconds too, so pieces leave in order. An answer
        // of 10 bytes goes out at 0, 3, 6 and 9 ms, and the piece at 9, a single byte, is the last
        // since 9 + 3 >= 10.
        for (qsizetype at = 0; at < a.bytes.size(); at += 3) {
            const bool last = at + 3 >= a.bytes.size();
            // The answer is copied into the timer's function because the reference ends with this
            // call. The socket is held by a QPointer since the client may close, and the socket be
            // deleted, between two pieces.
            QTimer::singleShot(int(at), this, [socket, a, at, last] {
                if (!socket) return;
                socket->write(a.bytes.mid(at, 3));
                // Pushes the piece out at once; left in the socket's buffer it could be joined
                // with the next, and the client would see fewer splits.
                socket->flush();
                if (last && a.closeAfter) socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_held;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<int, QByteArray> m_buffers;
};

// Network manager, secure store and sessionRejected keep their defaults, which is enough for a
// bare PartSender. Tests that need more set it on the returned context.
ServiceContext contextFor(const QString &base, int inactivityMs = 10000)
{
    ServiceContext c;
    c.server = ServerAddress::parse(base);
    c.inactivityTimeoutMs = inactivityMs;
    return c;
}

// Sends one part and runs the event loop until it ends. A failure comes back in the outcome, so a
// test can look at its kind and text.
Outcome<HttpResponse> sendPart(PartSender &sender, const QByteArray &body = "part",
                               const QString &path = QStringLiteral("/attachments/u1/parts/0"))
{
    return awaitOutcome(sender.send(path, body));
}

// Runs a task in the background and leaves its outcome in a shared slot. A test can start several
// tasks before waiting for any, then poll the slots with QTRY macros, which keep the event loop
// turning. The slot is shared so that it outlives whichever of test and coroutine ends first.
template <typename T>
QCoro::Task<void> keepOutcome(QCoro::Task<T> task, std::shared_ptr<std::optional<Outcome<T>>> out)
{
    auto outcome = captureOutcome(std::move(task));
    *out = co_await outcome;
}

} // namespace

// RawServer answers on the test's own thread, so a request is read and answered only while the
// test runs the event loop, through sendPart(), a QTRY macro or qWait(). Parts started one after
// another without such a wait are therefore all unanswered at the same time.
class TestPartSender : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row, failed ones included. Authority trust set up by one
    // row of certificates() must not reach the next, which expects the same certificate to be
    // refused.
    void cleanup() { TlsTestServer::forgetTestCa(); }
    void requestOnTheWire();
    void keptConnections();
    void answers_data();
    void answers();
    void refusedAnswers_data();
    void refusedAnswers();
    void rejectedSession();
    void silentServer();
    void refusedConnection();
    void closedKeptConnection_data();
    void closedKeptConnection();
    void certificates_data();
    void certificates();
    void droppedWhileSending();
    void uploadStoppedMidway();
};

void TestPartSender::requestOnTheWire()
{
    RawServer server;
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("tok-1"));
    QByteArray body(1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same body on each run. fillRange() counts 32-bit values, so 1048576 /
    // 4 = 262144 of them fill the body to its last byte.
    QRandomGenerator gen(19);
    gen.fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
    // The path is already percent-encoded and must arrive as given: neither decoded to a space nor
    // encoded again to %2520.
    const auto r = sendPart(sender, body, QStringLiteral("/attachments/a%20b/parts/7"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->status, 204);
    QCOMPARE(server.requests.size(), 1);
    const RawServer::Request &got = server.requests.first();
    QCOMPARE(got.head.left(got.head.indexOf("\r\n")), "PUT /attachments/a%20b/parts/7 HTTP/1.1");
    // The authority includes the port, which the Host header has to carry when it is not the
    // default one.
    QCOMPARE(got.header("Host"), QUrl(server.baseUrl()).authority().toUtf8());
    QCOMPARE(got.header("Authorization"), "Bearer tok-1");
    QCOMPARE(got.header("Content-Type"), "application/octet-stream");
    QCOMPARE(got.header("Content-Length"), "1048576");
    QVERIFY(got.body == body);

    // Without a token no Authorization header is sent.
    PartSender anonymous(contextFor(server.baseUrl()), std::nullopt);
    QVERIFY(sendPart(anonymous).ok());
    QVERIFY(!server.requests.last().head.contains("Authorization"));

    // A line break in the address would add a header of its own: refused unsent.
    const auto bad = sendPart(sender, "x", QStringLiteral("/p\r\nX-Other: 1"));
    QCOMPARE(bad.kind, ServiceError::Kind::InvalidArgument);
    // Still two: the first part and the anonymous one. The refused address added none.
    QCOMPARE(server.requests.size(), 2);
}

void TestPartSender::keptConnections()
{
    RawServer server;
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("t"));
    QVERIFY(sendPart(sender).ok());
    QVERIFY(sendPart(sender).ok());
    // Two requests over one connection: the second part found the first one's connection free.
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.connections, 1);

    // Three parts at once need three connections (the kept one and two new);
    // the next three reuse them.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::shared_ptr<std::optional<Outcome<HttpResponse>>>> outs;
        std::vector<QCoro::Task<void>> runs;
        // The loop does not return to the event loop, so no part can be answered before the third
        // has been started, and no connection comes free in between.
        for (int i = 0; i < 3; ++i) {
            outs.push_back(std::make_shared<std::optional<Outcome<HttpResponse>>>());
            runs.push_back(keepOutcome(sender.send(QStringLiteral("/p"), "x"), outs.back()));
        }
        for (const auto &o : outs) {
            QTRY_VERIFY_WITH_TIMEOUT(o->has_value(), 10000);
            QVERIFY2((*o)->ok(), qPrintable((*o)->error));
        }
    }
    // The two single parts and two rounds of three make 8 requests. The connections stop at 3, so
    // the second round opened none.
    QCOMPARE(server.requests.size(), 8);
    QCOMPARE(server.connections, 3);
}

// Answers the sender must accept, with what it should read from them and whether the connection
// may serve another part. An HTTP/1.1 connection persists unless told otherwise, an HTTP/1.0 one
// only when the answer says keep-alive, and a body that ends with the connection leaves nothing to
// reuse.
void TestPartSender::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("kept"); // the next part goes over the same connection
    struct Row
    {
        const char *name;
        QByteArray answer;
        bool closeAfter;
        int status;
        QByteArray body;
        QByteArray contentType;
        bool kept;
    };
    // In the chunked row the extension after "5;" and the trailer must not reach the body, which
    // is "hello" plus " world". The "connection: close" and "HTTP/1.0 with a length" rows leave
    // the server's end open, so it is the client that has to give the connection up.
    const QList<Row> rows{
        {"204", "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", false, 204, "", "", true},
        {"content-length",
         "HTTP/1.1 409 Conflict\r\ncontent-type: application/json\r\ncontent-length: "
         "13\r\n\r\n{\"missing\":1}",
         false, 409, "{\"missing\":1}", "application/json", true},
        {"chunked",
         "HTTP/1.1 409 Conflict\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n"
         "6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n",
         false, 409, "hello world", "", true},
        {"close-delimited",
         "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/html\r\n\r\n<h1>too large</h1>",
         true, 413, "<h1>too large</h1>", "text/html", false},
        {"connection: close", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", false, 204,
         "", "", false},
        {"HTTP/1.0 with a length", "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 3\r\n\r\nbad",
         false, 502, "bad", "", false},
        {"HTTP/1.0 keep-alive", "HTTP/1.0 204 No Content\r\nConnection: Keep-Alive\r\n\r\n", false,
         204, "", "", true},
        {"interim 100 first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", false,
         204, "", "", true},
    };
    // Eight answers, each sent whole and in 3-byte pieces, give 16 rows. The pieces split line
    // ends, chunk sizes and header names between reads, so a parser that expects a whole line in
    // one read fails here.
    for (const Row &r : rows)
        for (const bool trickle : {false, true}) {
            // The trickled rows are told apart by their name.
            QTest::addRow("%s%s", r.name, trickle ? ", trickled" : "")
                << r.answer << r.closeAfter << r.status << r.body << r.contentType << r.kept;
        }
}

void TestPartSender::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, kept);
    // The row's name is what carries the flag, so the suffix must match the one added in
    // answers_data().
    const bool trickle = QByteArray(QTest::currentDataTag()).endsWith("trickled");
    RawServer server;
    server.script.append({answer, closeAfter, trickle});
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("t"));
    const auto r = sendPart(sender);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->status, status);
    QCOMPARE(r.value->body, body);
    QCOMPARE(r.value->contentType, contentType);
    // The script is used up, so this part gets the default 204. It also shows that nothing of the
    // first answer was left unread: leftover bytes on a kept connection would be taken for the
    // start of this one.
    const auto next = sendPart(sender);
    QVERIFY2(next.ok(), qPrintable(next.error));
    QCOMPARE(next.value->status, 204);
    QCOMPARE(server.connections, kept ? 1 : 2);
}

void TestPartSender::refusedAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closeAfter");
    // One byte more than the largest body accepted, so the rows built from it test the bound
    // itself.
    const QByteArray big(PartConnection::kMaxBody + 1, 'x');
    // The value alone is 65536 bytes, so the status line and the header's name take the block past
    // 64 KB.
    QTest::newRow("header block over 64 KB")
        << "HTTP/1.1 204 No Content\r\nX-Long: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n"
        << false;
    // Just the head is sent. The announced length is over the bound although no body byte ever
    // arrives.
    QTest::newRow("Content-Length over 1 MB")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n"
        << false;
    // The chunks hold 524288 and 524289 bytes, together 1048577, one more than 1 MiB. Neither is
    // too large alone, so the bound has to apply to their sum.
    QTest::newRow("chunks over 1 MB")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000\r\n" +
               QByteArray(0x80000, 'x') + "\r\n80001\r\n" + QByteArray(0x80001, 'x') +
               "\r\n0\r\n\r\n"
        << false;
    // No length is announced, so the excess shows only as the bytes come in.
    QTest::newRow("close-delimited over 1 MB") << "HTTP/1.1 200 OK\r\n\r\n" + big << true;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false;
    // The lengths disagree on whether the body is "a" or "ab". Choosing either could leave the
    // reader out of step with the server, so the answer is refused.
    QTest::newRow("two lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
        << false;
    QTest::newRow("bad chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false;
    // Three of ten bytes come before the close. The short body must count as a failure and not be
    // handed on as if complete.
    QTest::newRow("cut in the body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true;
    QTest::newRow("closed without answering") << QByteArray() << true;
}

void TestPartSender::refusedAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfter);
    RawServer server;
    server.script.append({answer, closeAfter});
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("t"));
    const auto r = sendPart(sender);
    QVERIFY(!r.ok());
    QCOMPARE(r.kind, ServiceError::Kind::Transport);
    QVERIFY2(r.error.contains(QLatin1String("network")), qPrintable(r.error));
    // A fresh connection is not tried again: the part went out once.
    QCOMPARE(server.requests.size(), 1);
}

void TestPartSender::rejectedSession()
{
    RawServer server;
    server.script = {{"HTTP/1.1 204 No Content\r\n\r\n"},
                     {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\n\r\n{}"}};
    ServiceContext context = contextFor(server.baseUrl());
    QStringList rejected;
    // Set before the sender is made from this context. It records the token it is told about,
    // which must be the sender's own, so that a newer session is not taken for the rejected one.
    context.sessionRejected = [&rejected](const QString &t) { rejected.append(t); };
    PartSender sender(context, QStringLiteral("old-token"));
    QVERIFY(sendPart(sender).ok()); // 204: nothing told
    QVERIFY(rejected.isEmpty());
    const auto r = sendPart(sender);
    // A 401 is still a complete answer: the outcome is ok with status 401, and the rejection is
    // reported through the callback as well.
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->status, 401);
    QCOMPARE(rejected, QStringList{QStringLiteral("old-token")});
}

void TestPartSender::silentServer()
{
    RawServer server;
    server.script.append({QByteArray()}); // read, never answered
    // An inactivity limit of 300 ms in place of the usual 10000 keeps the test short.
    PartSender sender(contextFor(server.baseUrl(), 300), QStringLiteral("t"));
    QElapsedTimer timer;
    timer.start();
    const auto r = sendPart(sender);
    QVERIFY(!r.ok());
    QCOMPARE(r.kind, ServiceError::Kind::Transport);
    QVERIFY2(r.error.contains(QLatin1String("network")), qPrintable(r.error));
    // The lower bound shows that the sender really waited. It lies 50 ms under the limit because
    // timers may fire slightly early.
    QVERIFY(timer.elapsed() >= 250);
    // A part that ran into the limit is not sent again, since the server had received it whole.
    QCOMPARE(server.requests.size(), 1);
}

void TestPartSender::refusedConnection()
{
    // The probe gets a free port from the system and gives it back at the end of the block, so a
    // connection to that port finds no listener.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    PartSender sender(contextFor(QStringLiteral("http://127.0.0.1:%1").arg(port)),
                      QStringLiteral("t"));
    const auto r = sendPart(sender);
    QVERIFY(!r.ok());
    QCOMPARE(r.kind, ServiceError::Kind::Transport);
    QVERIFY2(r.error.contains(QLatin1String("network")), qPrintable(r.error));
}

void TestPartSender::closedKeptConnection_data()
{
    QTest::addColumn<bool>("whileIdle");
    // Closed while idle: seen before the next part, which opens a new one.
    QTest::newRow("closed while idle") << true;
    // Closed as the next part arrives, unanswered: that part is sent again.
    QTest::newRow("closed as the next part arrives") << false;
}

// The first part leaves a kept connection, which the server then closes at one of two moments.
// Either way the second part must arrive over connection 2, and the caller sees a plain success.
void TestPartSender::closedKeptConnection()
{
    QFETCH(bool, whileIdle);
    RawServer server;
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("t"));
    QVERIFY(sendPart(sender).ok());
    if (whileIdle) {
        server.closeAll();
        // This counts the close at the server's end; the client's end may learn of it a little
        // later, hence the wait that follows.
        QTRY_COMPARE(server.closed, 1);
        QTest::qWait(200); // the client's end reads the close meanwhile
    } else {
        // The first part used the default answer, so this entry meets the second one: read whole,
        // then closed unanswered. The resent part finds the script empty again and gets 204.
        server.script.append({QByteArray(), true});
    }
    const auto r = sendPart(sender, "second");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->status, 204);
    QCOMPARE(server.connections, 2);
    // Idle: the first part and the second make 2. Otherwise the second part is counted twice, once
    // on the closed connection and once on the new one, which makes 3.
    QCOMPARE(server.requests.size(), whileIdle ? 2 : 3);
    QCOMPARE(server.requests.last().body, "second");
    QCOMPARE(server.requests.last().connection, 2);
}

// QFETCH and addColumn pass values through QVariant, which needs the enum known as a metatype. The
// macro has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(TlsTestServer::Cert)

void TestPartSender::certificates_data()
{
    QTest::addColumn<TlsTestServer::Cert>("cert");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<QString>("reason"); // in Qt's text of the refusal; empty: accepted
    using C = TlsTestServer::Cert;
    QTest::newRow("good, authority trusted") << C::Good << true << QString();
    // The same certificate as in the row before; the missing trust is the one difference. The row
    // depends on cleanup() having taken the authority back.
    QTest::newRow("good, authority not trusted")
        << C::Good << false << QStringLiteral("issuer certificate");
    QTest::newRow("self-signed") << C::SelfSigned << true << QStringLiteral("self-signed");
    // The authority is trusted here, so the name is left as the reason for refusal.
    QTest::newRow("wrong host name") << C::WrongHost << true << QStringLiteral("host name");
}

void TestPartSender::certificates()
{
    QFETCH(TlsTestServer::Cert, cert);
    QFETCH(bool, trustTestCa);
    QFETCH(QString, reason);
    if (trustTestCa) TlsTestServer::trustTestCaInProcess();
    TlsTestServer server(cert);
    QVERIFY(server.isListening());
    server.setReply(204, {});
    PartSender sender(contextFor(server.baseUrl()), QStringLiteral("secret-token"));
    const auto r = sendPart(sender);
    if (reason.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.value->status, 204);
        QCOMPARE(server.requests(), 1);
    } else {
        QVERIFY(!r.ok());
        QCOMPARE(r.kind, ServiceError::Kind::Tls);
        QVERIFY2(r.error.contains(reason, Qt::CaseInsensitive), qPrintable(r.error));
        QCOMPARE(server.requests(), 0); // nothing, the token least of all, was sent
    }
}

// Destroying the sender must end what it still has under way: its connections close, and a caller
// still waiting gets an error instead of waiting for ever.
void TestPartSender::droppedWhileSending()
{
    RawServer server;
    server.script = {{"HTTP/1.1 204 No Content\r\n\r\n"}, {QByteArray()}, {QByteArray()}};
    // With a limit of 60 seconds, far beyond the QTRY waits below, the failure can come only from
    // dropping the sender and not from inactivity.
    auto sender =
        std::make_unique<PartSender>(contextFor(server.baseUrl(), 60000), QStringLiteral("t"));
    QVERIFY(sendPart(*sender).ok());
    // Two parts on the way, neither answered: one still awaited, one whose
    // task was dropped as a failed upload drops its other parts.
    auto out = std::make_shared<std::optional<Outcome<HttpResponse>>>();
    QCoro::Task<void> awaited = keepOutcome(sender->send(QStringLiteral("/p/1"), "one"), out);
    {
        // The task is destroyed at the end of this block, yet its part still reaches the server as
        // the third request. Dropping a task does not by itself stop the transfer.
        auto dropped = sender->send(QStringLiteral("/p/2"), "two");
    }
    QTRY_COMPARE(server.requests.size(), 3);
    sender.reset();
    // One part took the kept connection and the other opened a second, so both have to close.
    QTRY_COMPARE(server.closed, 2);
    QTRY_VERIFY(out->has_value());
    QVERIFY(!(*out)->ok());
    QCOMPARE((*out)->kind, ServiceError::Kind::Transport);
    QVERIFY2((*out)->error.contains(QLatin1String("network")), qPrintable((*out)->error));
}

void TestPartSender::uploadStoppedMidway()
{
    // Three parts on the way; the first is refused once the other two travel.
    RawServer server;
    // Answers depend on the request here because three parts may arrive in any order, which a
    // fixed script could not follow.
    server.route = [](const RawServer::Request &r) -> RawServer::Answer {
        const QByteArray line = r.head.left(r.head.indexOf("\r\n"));
        if (line.startsWith("POST /attachments "))
            return {"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                    "Content-Length: 25\r\n\r\n{\"id\":\"u1\",\"partBytes\":4}"};
        // Part 0 is held, the fourth field being hold, until release() sends its refusal. The test
        // thus decides when the upload fails.
        if (line.startsWith("PUT /attachments/u1/parts/0 ")) return {{}, false, false, true};
        return {}; // never answered
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pdf"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 12 bytes at the 4 per part that the server's answer names make three parts.
        f.write("aaaabbbbcccc");
    }
    QNetworkAccessManager nam;
    MemorySecureStore secure;
    secure.set(QString::fromLatin1(AuthService::tokenKey), QStringLiteral("tok"));
    // As in droppedWhileSending(), the limit is far above the waits, so connections that close do
    // so because the upload stopped.
    ServiceContext context = contextFor(server.baseUrl(), 60000);
    context.network = &nam;
    context.secureStore = &secure;
    auto out = std::make_shared<std::optional<Outcome<QString>>>();
    QCoro::Task<void> run = keepOutcome(
        UploadService(context).upload(path, std::make_shared<UploadSession>(), UploadControl()),
        out);
    // The connection number of each part received so far. It is worked out anew on each call, so
    // the QTRY macro can poll it.
    const auto puts = [&server] {
        QList<int> connections;
        for (const RawServer::Request &r : std::as_const(server.requests))
            if (r.head.startsWith("PUT ")) connections.append(r.connection);
        return connections;
    };
    // Once the third part has arrived whole, part 0 has its socket held and the other two are
    // waiting for answers. Refusing earlier could stop the upload before they were sent.
    QTRY_COMPARE_WITH_TIMEOUT(puts().size(), 3, 10000);
    server.release("HTTP/1.1 409 Conflict\r\nContent-Length: 0\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), 10000);
    QVERIFY(!(*out)->ok());
    QCOMPARE((*out)->error, QStringLiteral("the server refused a part"));
    // Every connection that carried a part is closed, the unanswered ones too.
    for (const int c : puts())
        QTRY_VERIFY2_WITH_TIMEOUT(server.closedConnections.contains(c),
                                  qPrintable(QString::number(c)), 10000);
}

QTEST_GUILESS_MAIN(TestPartSender)
#include "tst_partsender.moc"
