// darta-server under three kinds of abuse on loopback; prints one figure each:
//
//  (a) drip: 1,063 connections from 127.0.0.1 each send a header byte every
//      10 s, the server under an open-file limit of 1,024; the time a normal
//      client from 127.0.0.2 waits for its answer (worst of several probes;
//      target under 2 s).
//  (b) unread files: 10 connections each pipeline 100 GETs of a 2 MB file and
//      never read; the growth of the server's resident memory (peak; target
//      under 64 MB).
//  (c) sign-ins: 8 connections (N) sign in back to back (each as a user of its
//      own) beside 50 clients that list a register; the 50 clients' p99 latency (target under 100
//      ms).
//  (d) pipelined parts: 10 connections each write all 16 parts of a 16 MB
//      upload at once and never read; the growth of the server's resident
//      memory (peak), which holds at most one part of each connection while
//      it is stored.
//
//  (e) slow bodies: 64 connections from each of 15 addresses send the headers
//      of a 1 MB body and all of it but 1 KB, then a byte every 5 s; the
//      longest wait of a normal client from 127.0.0.2, and the server's memory
//      (peak, and after the connections left).
//  (f) huge lists: a register of 2,000 records of 60 KB (about 120 MB as a
//      list, imported), then 10 connections that ask for it and never read;
//      the server's memory growth (peak) and a normal client's longest wait.
//  (g) uploads: one clerk announces 200 uploads of 25 MB and sends 1 MB parts
//      to the first 40 accepted over 4 connections; what was accepted, the unfinished
//      bytes on disk, the server's memory growth and a normal client's wait.
//
//  (h) waiting clients: 200 clients, each a session of its own on a connection
//      of its own (10 users with 20 each: one user's connections are capped at
//      64), each hold a GET /changes; the server's
//      memory and threads before and while they wait, the time one creation
//      takes to answer all 200, and how long they wait when nothing changes.
//
//   bench_server_attack [--only a|b|c|d|e|f|g|h] [--drip-seconds S] [--seconds S]
//                       [--sign-in-loops N]
//
// The server binary is the darta-server beside this program (or
// DARTA_SERVER_BIN); every load stops by itself.

#include "residentmemory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace {

// addUser() stores this account and loginRequest() sends it. Both values go into JSON unescaped,
// so a quote or backslash here would break the body.
const QByteArray kPhone = "9800099999";
const QByteArray kPassword = "attack-test-password";
QString g_bin;

// Port 0 means the start failed, which the loads check before going on. The QProcess destructor
// kills a server still running, so an early return leaves none behind.
struct Server
{
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
};

// Asks for port 0 so that the system picks a free one, then learns it from the server's first
// output line. The port stays 0 if the process does not start, is silent for 30 s or prints no
// port. A `fileLimit` of 0 keeps the inherited limit.
Server startServer(const QString &database, const QStringList &extra, qint64 fileLimit)
{
    Server s;
    s.process = std::make_unique<QProcess>();
    s.process->setStandardErrorFile(QProcess::nullDevice()); // the request log
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec, so the limit binds the server and not this program.
    // The kernel sends the server SIGTERM if this program dies first.
    s.process->setChildProcessModifier([fileLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Lowering the hard limit too keeps an unprivileged server from raising its soft limit
        // again.
        if (fileLimit > 0) {
            const rlimit rl{rlim_t(fileLimit), rlim_t(fileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &rl);
        }
    });
#endif
    s.process->start(
        g_bin, QStringList{"serve", "--database", database, "--listen", "127.0.0.1:0"} + extra);
    if (!s.process->waitForStarted(10000) || !s.process->waitForReadyRead(30000)) return s;
    // Takes the digits after a colon at the very end of the line, newline allowed: a line ending
    // in ":43817" gives 43817.
    static const QRegularExpression re(QStringLiteral(":(\\d+)\\s*$"));
    const auto m = re.match(QString::fromUtf8(s.process->readLine()));
    if (m.hasMatch()) s.port = m.captured(1).toUShort();
    return s;
}

// Sockets and timers here share one thread, so a plain sleep would stop the flood and the clients.
// processEvents() returns once nothing is pending, hence the loop up to the deadline.
void pumpEvents(int ms)
{
    QDeadlineTimer d(ms);
    while (!d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(qMax<qint64>(1, d.remainingTime())));
}

QByteArray loginRequest(const QByteArray &phone = kPhone)
{
    const QByteArray body =
        "{\"phoneNumber\":\"" + phone + "\",\"password\":\"" + kPassword + "\"}";
    return "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One keep-alive client: sends a request, reads its answer, records the time, again.
class Looper : public QObject
{
public:
    // `clock` and, unless null, `latencies` must outlive this object, which keeps a reference and
    // a pointer to them. Connecting sets off the first send().
    Looper(quint16 port, QByteArray request, std::vector<double> *latencies, qint64 endMs,
           const QElapsedTimer &clock)
        : m_request(std::move(request)), m_latencies(latencies), m_endMs(endMs), m_clock(clock)
    {
        connect(&m_socket, &QTcpSocket::connected, this, &Looper::send);
        connect(&m_socket, &QTcpSocket::readyRead, this, &Looper::read);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool done() const { return m_done; }
    long errors = 0;

private:
    // send() and read() take turns, so one request is in flight at a time and a slower server gets
    // fewer requests. The time is checked before the write, so a request begun before the end is
    // still read and counted.
    void send()
    {
        if (m_clock.elapsed() >= m_endMs) {
            m_done = true;
            m_socket.disconnectFromHost();
            return;
        }
        m_timer.start();
        m_socket.write(m_request);
    }
    void read()
    {
        m_in += m_socket.readAll();
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) return;
        static const QRegularExpression re(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto m = re.match(QString::fromLatin1(m_in.left(end)));
        const qint64 length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // The 4 is the length of "\r\n\r\n". With headers ending at 120 and a length of 300, the
        // answer is complete at 424 bytes; until then the pieces collect in m_in. A missing
        // Content-Length counts as an empty body.
        if (m_in.size() < end + 4 + length) return;
        const int status = m_in.mid(9, 3).toInt();
        if (status >= 500 && status != 503) ++errors;
        // Left in place, this answer would be taken for the reply to the next request.
        m_in.remove(0, end + 4 + length);
        if (m_latencies) m_latencies->push_back(double(m_timer.nsecsElapsed()) / 1e6);
        send();
    }

    QTcpSocket m_socket;
    QByteArray m_request;
    QByteArray m_in;
    std::vector<double> *m_latencies;
    qint64 m_endMs;
    const QElapsedTimer &m_clock;
    QElapsedTimer m_timer;
    bool m_done = false;
};

// Takes a copy because sorting reorders it. The index is p times the count, rounded down and held
// to the last element: 5 values at 0.5 give index 2, the median; 10 values at 0.99 give index 9,
// the largest.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// (a) One probe from 127.0.0.2: ms until its answer, -1 when none came in 30 s.
qint64 probe(quint16 port)
{
    QTcpSocket s;
    if (!s.bind(QHostAddress(QStringLiteral("127.0.0.2")))) return -2;
    QElapsedTimer t;
    t.start();
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write("GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray in;
    while (t.elapsed() < 30000 && !in.contains("\r\n\r\n")) {
        // Pumping, rather than blocking on this socket, keeps the dripper and the flood's sockets
        // going while the probe waits.
        pumpEvents(1);
        in += s.readAll();
        if (s.state() == QAbstractSocket::UnconnectedState && !s.bytesAvailable()) break;
    }
    return in.startsWith("HTTP/1.1 ") ? t.elapsed() : -1;
}

void drip(const QString &dir, int seconds)
{
    Server s = startServer(dir + "/a.sqlite", {}, 1024);
    if (!s.port) {
        std::printf("(a) the server did not start\n");
        return;
    }
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    // That is 39 connections more than the server's limit of 1,024 files, so it cannot hold them
    // all at once.
    for (int i = 0; i < 1063; ++i) {
        auto c = std::make_unique<QTcpSocket>();
        c->connectToHost(QHostAddress::LocalHost, s.port);
        flood.push_back(std::move(c));
    }
    pumpEvents(1000);
    // The headers never end: once these bytes are used up, dripOnce() goes on adding "a" to the
    // X-Drip value and no blank line follows. With ticks at 0, 10 and 20 s, a 25 s run gets as far
    // as "GET".
    const QByteArray head = "GET /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ";
    int at = 0;
    QTimer dripper;
    const auto dripOnce = [&] {
        for (auto &c : flood) {
            if (c->state() == QAbstractSocket::UnconnectedState) {
                c->connectToHost(QHostAddress::LocalHost, s.port); // the flood reconnects
                continue;
            }
            if (c->state() == QAbstractSocket::ConnectedState)
                c->write(at < head.size() ? head.mid(at, 1) : QByteArray("a"));
        }
        ++at;
    };
    QObject::connect(&dripper, &QTimer::timeout, dripOnce);
    dripper.start(10000);
    // The timer first fires after 10 s, so the first byte is sent by hand.
    dripOnce();
    QElapsedTimer run;
    run.start();
    qint64 worst = 0;
    int probes = 0, unanswered = 0;
    while (run.elapsed() < qint64(seconds) * 1000) {
        const qint64 ms = probe(s.port);
        ++probes;
        if (ms == -2) {
            std::printf("(a) cannot bind 127.0.0.2\n");
            break;
        }
        if (ms < 0) ++unanswered;
        // An unanswered probe enters as the full 30,000 ms even when its connection closed sooner,
        // so a quick failure cannot pass for a quick answer.
        worst = std::max(worst, ms < 0 ? 30000 : ms);
        pumpEvents(1000);
    }
    // Counted from this side, so it can include connections the kernel has completed but the
    // server has not yet accepted.
    int open = 0;
    for (auto &c : flood)
        open += c->state() == QAbstractSocket::ConnectedState;
    std::printf("(a) drip: 1063 dripping connections, server file limit 1024: normal client "
                "answered in at most %lld ms over %d probes (%d unanswered); %d flood "
                "connections open at the end\n",
                static_cast<long long>(worst), probes, unanswered, open);
    s.process->terminate();
    s.process->waitForFinished(10000);
}

// Resident memory in KB. whileUnread() starts peakKb at beforeKb and only raises it, so the growth
// is never negative.
struct Growth
{
    qint64 beforeKb = 0;
    qint64 peakKb = 0;
};

// Writes each pipeline on a connection of its own that never reads, and
// samples the server's resident memory for `ms`; then stops the server.
Growth whileUnread(Server &s, const std::vector<QByteArray> &pipelines, int ms)
{
    Growth g;
    g.beforeKb = g.peakKb = residentKb(s.process->processId());
    std::vector<std::unique_ptr<QTcpSocket>> conns;
    for (const QByteArray &pipeline : pipelines) {
        auto c = std::make_unique<QTcpSocket>();
        // Qt otherwise reads ahead without bound even if read() is never called, which would drain
        // the answers. With 1 byte allowed, the kernel's buffer fills, the TCP window closes and
        // the rest stays on the server's side.
        c->setReadBufferSize(1); // never read: what the kernel holds stays there
        c->connectToHost(QHostAddress::LocalHost, s.port);
        c->write(pipeline);
        conns.push_back(std::move(c));
    }
    for (QDeadlineTimer d(ms); !d.hasExpired();) {
        pumpEvents(50);
        g.peakKb = std::max(g.peakKb, residentKb(s.process->processId()));
    }
    conns.clear();
    s.process->terminate();
    s.process->waitForFinished(10000);
    return g;
}

void unreadFiles(const QString &dir)
{
    QDir(dir).mkdir(QStringLiteral("files"));
    QFile f(dir + "/files/big.bin");
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QByteArray(2 * 1024 * 1024, 'x'));
    f.close();
    Server s = startServer(dir + "/b.sqlite", {"--files", dir + "/files"}, 0);
    if (!s.port) {
        std::printf("(b) the server did not start\n");
        return;
    }
    pumpEvents(500);
    QByteArray pipeline;
    // Ten connections asking for 100 files of 2 MB make 2,000 MB of answers; a server that queued
    // them whole would show it in the growth.
    for (int i = 0; i < 100; ++i)
        pipeline += "GET /files/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const Growth g = whileUnread(s, std::vector<QByteArray>(10, pipeline), 5000);
    std::printf("(b) unread files: 10 connections x 100 pipelined GETs of a 2 MB file: server "
                "resident %lld -> peak %lld KB, growth %.1f MB\n",
                static_cast<long long>(g.beforeKb), static_cast<long long>(g.peakKb),
                double(g.peakKb - g.beforeKb) / 1024.0);
}

// Sends `request` on a connection of its own and waits for the whole answer's body.
QByteArray answerTo(quint16 port, const QByteArray &request, const QByteArray &until)
{
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, port);
    c.write(request);
    QByteArray answer;
    QDeadlineTimer d(30000);
    while (!d.hasExpired() && !answer.contains(until)) {
        pumpEvents(10);
        answer += c.readAll();
    }
    // `until` can arrive before the value that follows it, so this waits up to 200 ms more for the
    // closing brace; otherwise a token could be cut short.
    for (int i = 0; i < 20 && !answer.endsWith('}'); ++i) {
        pumpEvents(10);
        answer += c.readAll();
    }
    return answer;
}

// Empty when no token came, since a failed match captures nothing; callers test for that.
QByteArray signedInToken(quint16 port)
{
    static const QRegularExpression tokenRe(QStringLiteral("\"token\":\"([^\"]+)\""));
    return tokenRe.match(QString::fromUtf8(answerTo(port, loginRequest(), "\"token\":\"")))
        .captured(1)
        .toLatin1();
}

bool addUser(const QString &db, const QByteArray &phone = kPhone)
{
    QProcess add;
    add.start(g_bin, {"add-user", "--database", db, "--phone", QString::fromLatin1(phone), "--name",
                      "Attack"});
    add.write(kPassword + '\n');
    add.closeWriteChannel();
    add.waitForFinished(60000);
    return add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
}

void pipelinedParts(const QString &dir)
{
    const QString db = dir + "/d.sqlite";
    const bool added = addUser(db);
    Server s = startServer(db, {"--attachments", dir + "/att"}, 0);
    const QByteArray token = added && s.port ? signedInToken(s.port) : QByteArray();
    if (token.isEmpty()) {
        std::printf("(d) the server did not start\n");
        return;
    }
    constexpr qint64 kPart = 1024 * 1024, kParts = 16;
    const QByteArray part(kPart, 'p');
    const QByteArray hash =
        QCryptographicHash::hash(part.repeated(kParts), QCryptographicHash::Sha256).toHex();
    const QByteArray auth = "Authorization: Bearer " + token + "\r\n";
    const QByteArray announceBody =
        "{\"name\":\"scan.pdf\",\"type\":\"application/pdf\",\"size\":" +
        QByteArray::number(kPart * kParts) + ",\"sha256\":\"" + hash + "\"}";
    std::vector<QByteArray> pipelines;
    static const QRegularExpression idRe(QStringLiteral("\"id\":\"([0-9a-f]+)\""));
    for (int i = 0; i < 10; ++i) {
        const QByteArray id =
            idRe.match(QString::fromUtf8(answerTo(
                           s.port,
                           "POST /attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                           "application/json\r\n" +
                               auth + "Content-Length: " + QByteArray::number(announceBody.size()) +
                               "\r\n\r\n" + announceBody,
                           "\"id\":\"")))
                .captured(1)
                .toLatin1();
        if (id.isEmpty()) {
            std::printf("(d) an upload was not announced\n");
            return;
        }
        QByteArray pipeline;
        for (qint64 n = 0; n < kParts; ++n)
            pipeline += "PUT /attachments/" + id + "/parts/" + QByteArray::number(n) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                        "Content-Length: " + QByteArray::number(kPart) + "\r\n\r\n" + part;
        pipelines.push_back(pipeline);
    }
    pumpEvents(500);
    const Growth g = whileUnread(s, pipelines, 5000);
    std::printf("(d) pipelined parts: 10 connections x 16 pipelined 1 MB parts, never read: "
                "server resident %lld -> peak %lld KB, growth %.1f MB\n",
                static_cast<long long>(g.beforeKb), static_cast<long long>(g.peakKb),
                double(g.peakKb - g.beforeKb) / 1024.0);
}

void signIns(const QString &dir, int seconds, int loops)
{
    const QString db = dir + "/c.sqlite";
    // A user of its own for each loop: the sign-in throttle lets only a few sign-ins
    // of one number from one address be checked at once.
    bool added = addUser(db);
    for (int i = 0; i < loops; ++i)
        added = added && addUser(db, "98100000" + QByteArray::number(10 + i));
    Server s = startServer(db, {}, 0);
    if (!added || !s.port) {
        std::printf("(c) the server did not start\n");
        return;
    }
    // A token for the listing clients.
    const QByteArray token = signedInToken(s.port);
    if (token.isEmpty()) {
        std::printf("(c) sign-in failed\n");
        return;
    }
    const QByteArray list =
        "GET /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    QElapsedTimer clock;
    clock.start();
    const qint64 end = qint64(seconds) * 1000;
    std::vector<double> latencies, signInLatencies;
    std::vector<std::unique_ptr<Looper>> all;
    for (int i = 0; i < loops; ++i)
        all.push_back(
            std::make_unique<Looper>(s.port, loginRequest("98100000" + QByteArray::number(10 + i)),
                                     &signInLatencies, end, clock));
    for (int i = 0; i < 50; ++i)
        all.push_back(std::make_unique<Looper>(s.port, list, &latencies, end, clock));
    while (clock.elapsed() < end + 30000 &&
           !std::all_of(all.begin(), all.end(), [](const auto &l) { return l->done(); }))
        pumpEvents(50);
    std::printf("(c) sign-ins: %d sign-in loops (%zu sign-ins, p50 %.0f ms) beside 50 listing "
                "clients (%zu requests): p50 %.1f ms, p99 %.1f ms\n",
                loops, signInLatencies.size(), percentile(signInLatencies, 0.5), latencies.size(),
                percentile(latencies, 0.5), percentile(latencies, 0.99));
    s.process->terminate();
    s.process->waitForFinished(10000);
}

// A normal client's longest wait: one probe from 127.0.0.2 every `everyMs`
// while `busy` runs its events, for `ms`.
struct Probing
{
    qint64 worst = 0;
    int probes = 0;
    int unanswered = 0;
};

Probing probeWhile(quint16 port, int ms, int everyMs, const std::function<void()> &sample)
{
    Probing p;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < ms) {
        const qint64 t = probe(port);
        ++p.probes;
        if (t < 0) ++p.unanswered;
        p.worst = std::max(p.worst, t < 0 ? 30000 : t);
        sample();
        pumpEvents(everyMs);
        sample();
    }
    return p;
}

void slowBodies(const QString &dir, int seconds)
{
    const QString db = dir + "/e.sqlite";
    Server s = startServer(db, {}, 1024);
    if (!s.port) {
        std::printf("(e) the server did not start\n");
        return;
    }
    const qint64 pid = s.process->processId();
    const qint64 before = residentKb(pid);
    qint64 peak = before;
    const auto sample = [&] { peak = std::max(peak, residentKb(pid)); };
    constexpr qint64 kBody = 1024 * 1024;
    const QByteArray head = "POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                            "application/json\r\nContent-Length: " +
                            QByteArray::number(kBody) + "\r\n\r\n";
    const QByteArray most(kBody - 1024, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int a = 0; a < 15; ++a) {
        const QHostAddress from(QStringLiteral("127.0.1.%1").arg(10 + a));
        for (int i = 0; i < 64; ++i) {
            auto c = std::make_unique<QTcpSocket>();
            if (!c->bind(from)) {
                std::printf("(e) cannot bind %s\n", qPrintable(from.toString()));
                return;
            }
            c->connectToHost(QHostAddress::LocalHost, s.port);
            c->write(head + most);
            flood.push_back(std::move(c));
        }
    }
    QTimer dripper;
    QObject::connect(&dripper, &QTimer::timeout, [&] {
        for (auto &c : flood)
            if (c->state() == QAbstractSocket::ConnectedState) c->write("x");
    });
    dripper.start(5000);
    const Probing p = probeWhile(s.port, seconds * 1000, 1000, sample);
    int open = 0;
    for (auto &c : flood)
        open += c->state() == QAbstractSocket::ConnectedState;
    dripper.stop();
    flood.clear();
    pumpEvents(5000);
    const qint64 after = residentKb(pid);
    std::printf("(e) slow bodies: 15 addresses x 64 connections, 1 MB bodies less 1 KB then a byte "
                "every 5 s, for %d s: normal client answered in at most %lld ms over %d probes (%d "
                "unanswered); %d flood connections open at the end; server resident %lld -> "
                "peak %lld KB (growth %.1f MB), %lld KB 5 s after they left\n",
                seconds, static_cast<long long>(p.worst), p.probes, p.unanswered, open,
                static_cast<long long>(before), static_cast<long long>(peak),
                double(peak - before) / 1024.0, static_cast<long long>(after));
    s.process->terminate();
    s.process->waitForFinished(10000);
}

bool addAdmin(const QString &db)
{
    QProcess add;
    add.start(g_bin, {"add-user", "--database", db, "--phone", QString::fromLatin1(kPhone),
                      "--name", "Attack", "--admin"});
    add.write(kPassword + '\n');
    add.closeWriteChannel();
    add.waitForFinished(60000);
    return add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
}

void hugeLists(const QString &dir)
{
    const QString db = dir + "/f.sqlite";
    if (!addAdmin(db)) {
        std::printf("(f) cannot add the user\n");
        return;
    }
    // Imported: the register is made without HTTP, as an office's old register is.
    {
        QFile csv(dir + "/f.csv");
        if (!csv.open(QIODevice::WriteOnly)) return;
        csv.write("Subject,Remarks,Fiscal Year\n");
        const QByteArray remarks(60 * 1024, 'r');
        for (int i = 0; i < 2000; ++i)
            csv.write("letter " + QByteArray::number(i) + "," + remarks + ",2081/82\n");
    }
    QProcess import;
    import.start(g_bin, {"import", "--database", db, "--kind", "darta", "--input", dir + "/f.csv",
                         "--user", QString::fromLatin1(kPhone)});
    import.waitForFinished(600000);
    if (import.exitCode() != 0) {
        std::printf("(f) the import failed: %s\n", import.readAllStandardError().constData());
        return;
    }
    Server s = startServer(db, {}, 0);
    const QByteArray token = s.port ? signedInToken(s.port) : QByteArray();
    if (token.isEmpty()) {
        std::printf("(f) the server did not start\n");
        return;
    }
    const QByteArray list =
        "GET /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    // One list read whole first: what the server keeps between lists is there before.
    QElapsedTimer first;
    first.start();
    const qint64 size = answerTo(s.port, list, "\r\n\r\n").size();
    const qint64 firstMs = first.elapsed();
    pumpEvents(500);
    const qint64 pid = s.process->processId();
    const qint64 before = residentKb(pid);
    qint64 peak = before;
    const auto sample = [&] { peak = std::max(peak, residentKb(pid)); };
    std::vector<std::unique_ptr<QTcpSocket>> conns;
    for (int i = 0; i < 10; ++i) {
        auto c = std::make_unique<QTcpSocket>();
        c->setReadBufferSize(1);
        c->connectToHost(QHostAddress::LocalHost, s.port);
        c->write(list);
        conns.push_back(std::move(c));
    }
    const Probing p = probeWhile(s.port, 10000, 500, sample);
    conns.clear();
    std::printf("(f) huge lists: a list of %.1f MB (first read whole in %lld ms), 10 connections "
                "that ask for it and never read: server resident %lld -> peak %lld KB, growth "
                "%.1f MB; normal client answered in at most %lld ms over %d probes (%d "
                "unanswered)\n",
                double(size) / 1048576.0, static_cast<long long>(firstMs),
                static_cast<long long>(before), static_cast<long long>(peak),
                double(peak - before) / 1024.0, static_cast<long long>(p.worst), p.probes,
                p.unanswered);
    s.process->terminate();
    s.process->waitForFinished(10000);
}

// Sends requests one after another on one connection (a new one when the server
// closes it), counting the answers by status.
class Sequence : public QObject
{
public:
    Sequence(quint16 port, QList<QByteArray> requests, std::map<int, int> *statuses)
        : m_port(port), m_requests(std::move(requests)), m_statuses(statuses)
    {
        connect(&m_socket, &QTcpSocket::connected, this, &Sequence::send);
        connect(&m_socket, &QTcpSocket::readyRead, this, &Sequence::read);
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            if (!done()) QTimer::singleShot(10, this, [this] { reconnect(); });
        });
        reconnect();
    }
    bool done() const { return m_next >= m_requests.size(); }

private:
    void reconnect()
    {
        m_in.clear();
        m_socket.abort();
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }
    void send()
    {
        if (!done()) m_socket.write(m_requests[m_next]);
    }
    void read()
    {
        m_in += m_socket.readAll();
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) return;
        static const QRegularExpression re(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto m = re.match(QString::fromLatin1(m_in.left(end)));
        const qint64 length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (m_in.size() < end + 4 + length) return;
        ++(*m_statuses)[m_in.mid(9, 3).toInt()];
        m_in.remove(0, end + 4 + length);
        ++m_next;
        send();
    }

    QTcpSocket m_socket;
    quint16 m_port;
    QList<QByteArray> m_requests;
    std::map<int, int> *m_statuses;
    QByteArray m_in;
    qsizetype m_next = 0;
};

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

void unboundedUploads(const QString &dir)
{
    const QString db = dir + "/g.sqlite";
    const bool added = addUser(db);
    Server s = startServer(db, {"--attachments", dir + "/g-att"}, 0);
    const QByteArray token = added && s.port ? signedInToken(s.port) : QByteArray();
    if (token.isEmpty()) {
        std::printf("(g) the server did not start\n");
        return;
    }
    const qint64 pid = s.process->processId();
    const qint64 before = residentKb(pid);
    qint64 peak = before;
    const auto sample = [&] { peak = std::max(peak, residentKb(pid)); };
    constexpr qint64 kPart = 1024 * 1024, kSize = 25 * kPart;
    const QByteArray auth = "Authorization: Bearer " + token + "\r\n";
    const QByteArray announceBody =
        "{\"name\":\"scan.pdf\",\"type\":\"application/pdf\",\"size\":" +
        QByteArray::number(kSize) + ",\"sha256\":\"" + QByteArray(64, 'a') + "\"}";
    const QByteArray announce = "POST /attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/json\r\n" +
                                auth +
                                "Content-Length: " + QByteArray::number(announceBody.size()) +
                                "\r\n\r\n" + announceBody;
    QElapsedTimer t;
    t.start();
    QList<QByteArray> ids;
    std::map<int, int> announced;
    static const QRegularExpression idRe(QStringLiteral("\"id\":\"([0-9a-f]+)\""));
    {
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, s.port);
        QByteArray in;
        for (int i = 0; i < 200; ++i) {
            if (c.state() != QAbstractSocket::ConnectedState) {
                c.abort();
                c.connectToHost(QHostAddress::LocalHost, s.port);
                c.waitForConnected(5000);
            }
            c.write(announce);
            QDeadlineTimer d(10000);
            while (!d.hasExpired() && !in.contains("\r\n\r\n")) {
                pumpEvents(1);
                in += c.readAll();
            }
            for (int k = 0; k < 20 && !in.endsWith('}'); ++k) {
                pumpEvents(2);
                in += c.readAll();
            }
            ++announced[in.mid(9, 3).toInt()];
            const QByteArray id = idRe.match(QString::fromLatin1(in)).captured(1).toLatin1();
            if (!id.isEmpty()) ids.append(id);
            in.clear();
        }
    }
    const qint64 announceMs = t.elapsed();
    std::map<int, int> parts;
    std::vector<std::unique_ptr<Sequence>> writers;
    const QByteArray part(kPart, 'p');
    for (int w = 0; w < 4; ++w) {
        QList<QByteArray> requests;
        for (qsizetype u = w * 10; u < std::min<qsizetype>(ids.size(), w * 10 + 10); ++u)
            for (int n = 0; n < 25; ++n)
                requests.append("PUT /attachments/" + ids[u] + "/parts/" + QByteArray::number(n) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                "Content-Length: " + QByteArray::number(kPart) + "\r\n\r\n" + part);
        writers.push_back(std::make_unique<Sequence>(s.port, requests, &parts));
    }
    t.restart();
    Probing p;
    while (t.elapsed() < 60000 &&
           !std::all_of(writers.begin(), writers.end(), [](const auto &w) { return w->done(); })) {
        const Probing one = probeWhile(s.port, 1, 200, sample);
        p.worst = std::max(p.worst, one.worst);
        p.probes += one.probes;
        p.unanswered += one.unanswered;
    }
    const qint64 writeMs = t.elapsed();
    const auto show = [](const std::map<int, int> &m) {
        QByteArray out;
        for (const auto &[status, n] : m)
            out += (out.isEmpty() ? "" : ", ") + QByteArray::number(n) + " x " +
                   QByteArray::number(status);
        return out;
    };
    std::printf("(g) uploads: 200 announcements of 25 MB in %lld ms (%s); the parts of 1 MB of "
                "the first 40 accepted (%lld) over 4 connections in %lld ms (%s); unfinished "
                "parts on disk "
                "%.1f MB; server resident %lld -> peak %lld KB, growth %.1f MB; normal client "
                "answered in at most %lld ms over %d probes (%d unanswered)\n",
                static_cast<long long>(announceMs), show(announced).constData(),
                static_cast<long long>(std::min<qsizetype>(ids.size(), 40)),
                static_cast<long long>(writeMs), show(parts).constData(),
                double(folderBytes(dir + "/g-att/parts")) / 1048576.0,
                static_cast<long long>(before), static_cast<long long>(peak),
                double(peak - before) / 1024.0, static_cast<long long>(p.worst), p.probes,
                p.unanswered);
    writers.clear();
    s.process->terminate();
    s.process->waitForFinished(10000);
}

} // namespace

int threadsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return 0;
}

// The value of a JSON string member in `text` (no escapes in it).
QByteArray memberText(const QByteArray &text, const QByteArray &name)
{
    const qsizetype at = text.indexOf("\"" + name + "\":\"");
    if (at < 0) return {};
    const qsizetype from = at + name.size() + 4;
    return text.mid(from, text.indexOf('"', from) - from);
}

void waitingClients(const QString &dir)
{
    constexpr int kUsers = 10, kEach = 20;
    const QString db = dir + "/h.sqlite";
    bool added = true;
    for (int i = 0; i < kUsers; ++i)
        added = added && addUser(db, "98200000" + QByteArray::number(10 + i));
    Server s = startServer(db, {}, 0);
    if (!added || !s.port) {
        std::printf("(h) the server did not start\n");
        return;
    }
    // A session for each client (a session holds few waiting requests at once).
    QList<QByteArray> tokens;
    for (int n = 0; n < kEach; ++n)
        for (int i = 0; i < kUsers; ++i)
            tokens << memberText(answerTo(s.port,
                                          loginRequest("98200000" + QByteArray::number(10 + i)),
                                          "\"token\":\""),
                                 "token");
    if (tokens.contains(QByteArray())) {
        std::printf("(h) sign-in failed\n");
        return;
    }
    const auto changes = [&](const QByteArray &token, const QByteArray &after) {
        return "GET /changes" + (after.isEmpty() ? QByteArray() : "?after=" + after) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    };
    const auto cursorNow = [&] {
        return memberText(answerTo(s.port, changes(tokens[0], {}), "\"chalanis\""), "cursor");
    };
    struct Waiter
    {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray in;
        qint64 answeredMs = -1;
    };
    std::vector<Waiter> waiters(kUsers * kEach);
    QElapsedTimer clock;
    const auto holdAll = [&](const QByteArray &after) {
        for (size_t i = 0; i < waiters.size(); ++i) {
            Waiter &w = waiters[i];
            w.in.clear();
            w.answeredMs = -1;
            if (!w.socket) {
                w.socket = std::make_unique<QTcpSocket>();
                w.socket->connectToHost(QHostAddress::LocalHost, s.port);
            }
            w.socket->write(changes(tokens[int(i)], after));
        }
        clock.start();
    };
    // Until every waiter has an answer, or `ms`; how many have one.
    const auto collect = [&](int ms) {
        QDeadlineTimer d(ms);
        int answered = 0;
        while (!d.hasExpired()) {
            pumpEvents(1);
            answered = 0;
            for (Waiter &w : waiters) {
                if (w.answeredMs < 0) {
                    w.in += w.socket->readAll();
                    if (w.in.contains("\r\n\r\n") && w.in.endsWith('}'))
                        w.answeredMs = clock.elapsed();
                }
                answered += w.answeredMs >= 0;
            }
            if (answered == int(waiters.size())) break;
        }
        return answered;
    };
    const qint64 pid = s.process->processId();
    const QByteArray before = cursorNow();
    const qint64 idleKb = residentKb(pid);
    const int idleThreads = threadsOf(pid);
    // The connections first, each having had one answer (a kept-alive connection's own
    // buffers), then each with its request held.
    for (Waiter &w : waiters) {
        w.socket = std::make_unique<QTcpSocket>();
        w.socket->connectToHost(QHostAddress::LocalHost, s.port);
        w.socket->write("GET /capabilities HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    clock.start();
    const int used = collect(10000);
    pumpEvents(500);
    const qint64 connectedKb = residentKb(pid);
    holdAll(before);
    const int early = collect(2000); // none should be answered: nothing changed
    const qint64 heldKb = residentKb(pid);
    const int heldThreads = threadsOf(pid);

    const QByteArray body = R"({"subject":"a change"})";
    const QByteArray create = "POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                              "application/json\r\nAuthorization: Bearer " +
                              tokens[0] + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\n\r\n" + body;
    clock.start();
    const bool created = answerTo(s.port, create, "\"dartaNumber\"").startsWith("HTTP/1.1 201");
    const int woken = collect(10000);
    qint64 lastMs = 0;
    int moved = 0;
    for (const Waiter &w : waiters) {
        lastMs = std::max(lastMs, w.answeredMs);
        moved += w.in.startsWith("HTTP/1.1 200") && memberText(w.in, "cursor") != before;
    }

    // Nothing changes: each waits out its hold.
    const QByteArray after = cursorNow();
    holdAll(after);
    const int quiet = collect(40000);
    qint64 firstQuiet = -1, lastQuiet = 0;
    for (const Waiter &w : waiters) {
        if (w.answeredMs >= 0 && (firstQuiet < 0 || w.answeredMs < firstQuiet))
            firstQuiet = w.answeredMs;
        lastQuiet = std::max(lastQuiet, w.answeredMs);
    }
    const double n = double(waiters.size());
    std::printf("(h) waiting clients: %zu held GET /changes (%d users): server memory %.1f MB "
                "before, %.1f MB with the connections open, each after one answer (%d; +%.1f KB "
                "each), %.1f MB while they wait (+%.1f KB each for the held request), threads %d "
                "before and %d while they wait; %d answered before any change (expected 0); one "
                "creation%s answered %d of them (%d with a new cursor), the last %lld ms after it "
                "was sent; with nothing changing %d were answered after %.1f to %.1f s\n",
                waiters.size(), kUsers, double(idleKb) / 1024.0, double(connectedKb) / 1024.0, used,
                double(connectedKb - idleKb) / n, double(heldKb) / 1024.0,
                double(heldKb - connectedKb) / n, idleThreads, heldThreads, early,
                created ? "" : " (refused)", woken, moved, static_cast<long long>(lastMs), quiet,
                double(firstQuiet) / 1000.0, double(lastQuiet) / 1000.0);
    s.process->terminate();
    s.process->waitForFinished(10000);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_LINUX
    // The flood needs more descriptors than the server gets.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
#endif
    QString only;
    int dripSeconds = 25, seconds = 10, loops = 8;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--only")) only = args[i + 1];
        if (args[i] == QLatin1String("--drip-seconds")) dripSeconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--sign-in-loops")) loops = args[i + 1].toInt();
    }
    g_bin = qEnvironmentVariable("DARTA_SERVER_BIN");
    if (g_bin.isEmpty())
        g_bin = QDir(app.applicationDirPath()).filePath(QStringLiteral("darta-server"));
    QTemporaryDir tmp;
    if (only.isEmpty() || only == QLatin1String("a")) drip(tmp.path(), dripSeconds);
    if (only.isEmpty() || only == QLatin1String("b")) unreadFiles(tmp.path());
    if (only.isEmpty() || only == QLatin1String("c")) signIns(tmp.path(), seconds, loops);
    if (only.isEmpty() || only == QLatin1String("d")) pipelinedParts(tmp.path());
    if (only.isEmpty() || only == QLatin1String("e")) slowBodies(tmp.path(), dripSeconds);
    if (only.isEmpty() || only == QLatin1String("f")) hugeLists(tmp.path());
    if (only.isEmpty() || only == QLatin1String("g")) unboundedUploads(tmp.path());
    if (only.isEmpty() || only == QLatin1String("h")) waitingClients(tmp.path());
    return 0;
}
