// Load check of darta-server on loopback: N clients (50 by default), each with
// its own connection, create and list records for S seconds (30 by default);
// then every created record must be listed exactly once, with unique numbers.
// Prints requests per second, p50/p99 latency and errors.
//
//   bench_server_load [--clients N] [--seconds S] [--database DB]
//
// Without --database a temporary SQLite file is used. The server binary is
// the darta-server beside this program (or DARTA_SERVER_BIN).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

using json = nlohmann::ordered_json;

namespace {

// Drives a closed-loop load: each Client sends one request, books its outcome in the shared Stats
// and sends the next from the reply handler, until the deadline. All clients run on the main
// thread's event loop, so Stats needs no lock. main creates a user, starts the server, signs in
// and runs the clients. Once all are done it fetches both registers and compares them with the ids
// gathered in Stats. The server must stay up until that comparison is over, since the lists are
// read from it.
struct Stats
{
    // One entry per finished request, failed ones included, so its size is also the request total.
    std::vector<double> latencies; // ms
    long errors = 0;
    long creates = 0;
    long lists = 0;
    // Index 0 holds dartas, 1 chalanis, as `reg` does in Client::next(). A count above 1 means two
    // creations were answered with the same id.
    std::map<qint64, int> createdIds[2]; // id -> times answered
};

class Client : public QObject
{
public:
    Client(int index, const QString &base, const QByteArray &token, Stats &stats,
           const QElapsedTimer &clock, qint64 endMs)
        : m_index(index), m_base(base), m_token(token), m_stats(stats), m_clock(clock),
          m_endMs(endMs)
    {
    }

    // Sends one request and returns at once; the finished handler calls it again, so a client has
    // at most one request in flight.
    void next()
    {
        // The deadline is checked only before sending. A request under way at that moment is still
        // awaited and counted, so m_done also means that nothing is pending.
        if (m_clock.elapsed() >= m_endMs) {
            m_done = true;
            return;
        }
        // Registers alternate by step, and odd clients start on the other one. Every fourth
        // request is a list: client 0 creates darta, chalani, darta, then lists chalanis. As steps
        // 3, 7, 11 are odd, even clients list only chalanis and odd clients only dartas.
        const int reg = (m_index + m_step) % 2; // 0 Darta, 1 Chalani
        const bool listing = m_step % 4 == 3;
        ++m_step;
        QNetworkRequest req(QUrl(m_base + (reg == 0 ? "/dartas" : "/chalanis")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("Authorization", "Bearer " + m_token);
        const qint64 started = m_clock.nsecsElapsed();
        QNetworkReply *reply;
        if (listing) {
            reply = m_nam.get(req);
        } else {
            // A fresh key for each creation, so no two of them can pass for a repeat of the same
            // request.
            req.setRawHeader("Idempotency-Key",
                             QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
            const json body{{"subject", "भार परीक्षण पत्र"},
                            {"documentDate", "2024-08-28"},
                            {"receiverInfo", "जिल्ला प्रशासन कार्यालय"},
                            {"documentType", "पत्र"},
                            {"isConfidential", false},
                            {"client", m_index}};
            reply = m_nam.post(req, QByteArray::fromStdString(body.dump()));
        }
        connect(reply, &QNetworkReply::finished, this, [this, reply, started, listing, reg] {
            // Taken before the status is looked at, so failures weigh in the percentiles too.
            m_stats.latencies.push_back(double(m_clock.nsecsElapsed() - started) / 1e6);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            // Deferred because this handler runs inside the reply's own signal; the body has
            // already been read.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError || status != (listing ? 200 : 201)) {
                ++m_stats.errors;
            } else if (listing) {
                ++m_stats.lists;
            } else {
                ++m_stats.creates;
                // With exceptions off, malformed JSON gives a discarded value, which fails
                // is_object(). Such an answer counts both as a create and as an error.
                const json r = json::parse(body.toStdString(), nullptr, false);
                if (r.is_object() && r.contains("id"))
                    ++m_stats.createdIds[reg][r["id"].get<qint64>()];
                else
                    ++m_stats.errors;
            }
            next();
        });
    }

    [[nodiscard]] bool done() const { return m_done; }

private:
    QNetworkAccessManager m_nam;
    int m_index;
    int m_step = 0;
    QString m_base;
    QByteArray m_token;
    // This and m_clock are references to main's objects, which must outlive the client.
    Stats &m_stats;
    const QElapsedTimer &m_clock;
    qint64 m_endMs;
    bool m_done = false;
};

// Blocks on a nested event loop until the reply finishes. Without an HTTP answer *status becomes
// 0, so callers see a failed connection as a status other than 200.
QByteArray syncRequest(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
                       const QByteArray &token, const QByteArray &body, int *status)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray out = reply->readAll();
    reply->deleteLater();
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, rounded by the added 0.5: for 100 values p = 0.99 gives 99 * 0.99 + 0.5 =
    // 98.51, index 98. The min keeps p = 1 (99.5) on the last index.
    return v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int clients = 50;
    int seconds = 30;
    QString database;
    const QStringList args = app.arguments();
    // Arguments are read in pairs: a last option without its value is ignored, and an unknown one
    // is skipped together with its value.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clients"))
            clients = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--database"))
            database = args[i + 1];
    }
    QString bin = qEnvironmentVariable("DARTA_SERVER_BIN");
    if (bin.isEmpty())
        bin = QDir(app.applicationDirPath()).filePath(QStringLiteral("darta-server"));
    QTemporaryDir tmp;
    if (database.isEmpty()) database = tmp.filePath(QStringLiteral("load.sqlite"));

    QProcess add;
    add.start(bin, {"add-user", "--database", database, "--phone", "9800099999", "--name", "Load"});
    // The password goes in on standard input; closing the channel then marks its end.
    add.write("load-test-password\n");
    add.closeWriteChannel();
    add.waitForFinished(60000);
    if (add.exitCode() != 0) {
        std::fprintf(stderr, "add-user failed: %s\n", add.readAllStandardError().constData());
        return 1;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice()); // the request log
#ifdef Q_OS_LINUX
    // The server ends with this program, however it ends.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Port 0 lets the system pick a free port; the real address is read from the server's first
    // output line.
    server.start(bin, {"serve", "--database", database, "--listen", "127.0.0.1:0"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(20000)) {
        std::fprintf(stderr, "darta-server did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QString base = line.mid(QStringLiteral("listening on ").size());

    QNetworkAccessManager nam;
    int status = 0;
    const json login = json::parse(
        syncRequest(nam, "POST", QUrl(base + "/auth/login"), {},
                    R"({"phoneNumber":"9800099999","password":"load-test-password"})", &status)
            .toStdString(),
        nullptr, false);
    if (status != 200) {
        std::fprintf(stderr, "sign-in failed (%d)\n", status);
        return 1;
    }
    const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());

    Stats stats;
    QElapsedTimer clock;
    // Started after sign-in, so the password check is not part of the measured time.
    clock.start();
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(
            std::make_unique<Client>(i, base, token, stats, clock, qint64(seconds) * 1000));
    for (auto &c : all)
        c->next();
    // Polling also covers a run of 0 seconds: there every client is done before exec(), when a
    // quit() would have no effect.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (std::all_of(all.begin(), all.end(), [](const auto &c) { return c->done(); }))
            app.quit();
    });
    poll.start(50);
    app.exec();
    // Includes the wait for the last replies, so the rate is over the time really spent.
    const double elapsed = double(clock.elapsed()) / 1000.0;

    // Every created record listed exactly once, numbers unique per fiscal year.
    long lost = 0, duplicated = 0, unexpected = 0, numberClashes = 0;
    const char *paths[2] = {"/dartas", "/chalanis"};
    const char *keys[2] = {"dartaNumber", "chalaniNumber"};
    size_t listed[2] = {0, 0};
    for (int reg = 0; reg < 2; ++reg) {
        const json list = json::parse(
            syncRequest(nam, "GET", QUrl(base + paths[reg]), token, {}, &status).toStdString(),
            nullptr, false);
        std::map<qint64, int> seen;
        std::set<std::pair<std::string, qint64>> numbers;
        for (const json &r : list) {
            ++seen[r["id"].get<qint64>()];
            // Numbers may repeat across fiscal years; only the same year and number together
            // clash.
            if (!numbers.insert({r["financialYear"].get<std::string>(), r[keys[reg]].get<qint64>()})
                     .second)
                ++numberClashes;
        }
        listed[reg] = list.size();
        for (const auto &[id, times] : stats.createdIds[reg]) {
            if (times != 1) ++duplicated; // the server gave one id to two creations
            const auto it = seen.find(id);
            if (it == seen.end())
                ++lost;
            else if (it->second != 1)
                ++duplicated;
        }
        // Records that were there before the run count as unexpected, so a database given with
        // --database must start without any.
        for (const auto &[id, times] : seen)
            if (!stats.createdIds[reg].count(id)) ++unexpected;
    }
    server.terminate();
    // Lets the server finish with the database before the temporary directory is removed.
    server.waitForFinished(10000);

    const long requests = long(stats.latencies.size());
    std::printf("clients %d, %.1f s, database %s\n", clients, elapsed,
                database.startsWith(QLatin1String("postgres")) ? "PostgreSQL" : "SQLite");
    std::printf("requests %ld (%ld creates, %ld lists), %.0f req/s\n", requests, stats.creates,
                stats.lists, double(requests) / elapsed);
    std::printf("latency p50 %.1f ms, p99 %.1f ms\n", percentile(stats.latencies, 0.50),
                percentile(stats.latencies, 0.99));
    std::printf("errors %ld\n", stats.errors);
    std::printf("listed %zu darta + %zu chalani; lost %ld, duplicated %ld, unexpected %ld, "
                "number clashes %ld\n",
                listed[0], listed[1], lost, duplicated, unexpected, numberClashes);
    // Only correctness decides the exit code; the rate and latencies are just printed.
    return stats.errors == 0 && lost == 0 && duplicated == 0 && unexpected == 0 &&
                   numberClashes == 0
               ? 0
               : 1;
}
