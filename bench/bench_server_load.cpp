// Load check of darta-server on loopback. Both registers are seeded with K
// records each (10,000 by default); then N clients (50 by default), each its
// own user on its own connection, send R requests each (160 by default) in a
// fixed mix: three creations, then a whole list, alternating the registers.
// The work is the same whatever the server's speed: the same requests, on
// registers of the same size. Afterwards every created record must be listed
// exactly once beside the seeded ones, with unique numbers. Prints requests
// per second, p50/p99 latency and errors.
//
//   bench_server_load [--clients N] [--requests R] [--records K] [--database DB]
//
// Without --database a temporary SQLite file is used; a PostgreSQL address
// must name an empty database (the seeded SQLite file is copied into it). The
// server binary is the darta-server beside this program (or DARTA_SERVER_BIN).
// One user's creations are bounded by a rate (a burst of 120): R up to 160
// keeps each client's 3/4 creations within the burst.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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

// Runs the server as a child process and drives it from a single thread. Preparation is strictly
// ordered: administrator, seeded rows, an optional copy to PostgreSQL, server start, client users
// and their tokens, then a first listing that notes the seeded ids. In the timed part each Client
// sends its next request from the handler of the last reply, so one event loop carries them all
// and the shared Stats needs no lock. A timer ends that loop once the clients are done. The ids
// that creations answered with and the seeded ids are then compared with fresh listings, and the
// outcome decides the exit code.
struct Stats
{
    // One entry per finished request, failed ones included, so its size is also the number of
    // requests answered.
    std::vector<double> latencies; // ms
    // Includes the throttled ones, so the two are not to be added together.
    long errors = 0;
    long throttled = 0; // 429: a user's writes beyond the rate
    long creates = 0;
    long lists = 0;
    // Index 0 is Darta and 1 is Chalani, as in the arrays in main. A count above 1 means that two
    // creations were answered with the same id.
    std::map<qint64, int> createdIds[2]; // id -> times answered
};

// One simulated user with at most one request under way. It holds references to the Stats and the
// clock, so both must outlive it. Each object has its own network manager, and with that its own
// connection.
class Client : public QObject
{
public:
    Client(int index, const QString &base, const QByteArray &token, Stats &stats,
           const QElapsedTimer &clock, int requests)
        : m_index(index), m_base(base), m_token(token), m_stats(stats), m_clock(clock),
          m_requests(requests)
    {
    }

    // Sends one request and returns at once; the finished handler records the result and calls
    // next() again. A failed request moves the client on like a good one, so each client sends
    // exactly m_requests, with no retries.
    void next()
    {
        if (m_step >= m_requests) {
            m_done = true;
            return;
        }
        // The register changes every four steps, and neighbouring clients start on opposite ones.
        // Client 0 uses Darta for steps 0 to 3 and Chalani for 4 to 7, while client 1 does the
        // reverse.
        const int reg = (m_index + m_step / 4) % 2; // 0 Darta, 1 Chalani
        // Steps 3, 7, 11 and so on are lists. With 160 requests a client makes 120 creations and
        // 40 lists.
        const bool listing = m_step % 4 == 3;
        ++m_step;
        QNetworkRequest req(QUrl(m_base + (reg == 0 ? "/dartas" : "/chalanis")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("Authorization", "Bearer " + m_token);
        // Captured by value in the handler below, so the latency belongs to this request although
        // all clients share one clock.
        const qint64 started = m_clock.nsecsElapsed();
        QNetworkReply *reply;
        if (listing) {
            reply = m_nam.get(req);
        } else {
            // A fresh key for each creation, so that no two of them can be taken for a repeat of
            // the same one.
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
            // Measured first, before the body is read and parsed, so the JSON work for this reply
            // stays out of its own latency.
            m_stats.latencies.push_back(double(m_clock.nsecsElapsed() - started) / 1e6);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            // The reply is still emitting its signal here, so it must not be deleted directly.
            reply->deleteLater();
            // Tested before the general case, because Qt reports a 429 as a network error too and
            // it would be counted without being told apart.
            if (status == 429) {
                ++m_stats.throttled;
                ++m_stats.errors;
            } else if (reply->error() != QNetworkReply::NoError ||
                       status != (listing ? 200 : 201)) {
                ++m_stats.errors;
            } else if (listing) {
                ++m_stats.lists;
            } else {
                ++m_stats.creates;
                // Parsing with exceptions off gives a discarded value on bad JSON. That is not an
                // object, so a 201 without a usable body counts as an error beside the creation.
                const json r = json::parse(body.toStdString(), nullptr, false);
                if (r.is_object() && r.contains("id"))
                    ++m_stats.createdIds[reg][r["id"].get<qint64>()];
                else
                    ++m_stats.errors;
            }
            // Runs from the event loop, not from inside the previous next(), so a long run does
            // not deepen the stack.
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
    Stats &m_stats;
    const QElapsedTimer &m_clock;
    int m_requests;
    bool m_done = false;
};

// Waits in a nested event loop until the reply is finished. *status is 0 when no HTTP answer came,
// for example on a refused connection. main uses it before the clients start and after they
// finish, so it does not mix with the timed requests.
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
    return v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))];
}

// Both registers of `records` each, straight into the database (shaped as the
// server stores them, one fiscal year, numbered from 1).
bool seed(const QString &database, int records, QString *error)
{
    bool ok = false;
    {
        // The connection and its queries live in this block so that they are gone when
        // removeDatabase() is called after it.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(database);
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        // Both registers go in as one transaction, which spares SQLite a commit per row and leaves
        // no half-seeded register behind after a failure.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO records (register, number, fiscal_year, body, created_at,"
            " updated_at, created_by, department_id) VALUES (?, ?, ?, ?, ?, ?, 1, NULL)"));
        static const char *subjects[] = {"बजेट निकासा सम्बन्धमा", "सडक मर्मत अनुरोध", "कर्मचारी सरुवा",
                                         "Annual progress report", "भवन निर्माण अनुमति"};
        static const char *offices[] = {"जिल्ला समन्वय समिति", "Ministry of Finance", "वडा कार्यालय ४",
                                        "प्रदेश सरकार"};
        ok = true;
        for (const char *reg : {"darta", "chalani"}) {
            // The first failed insert clears ok, which ends this loop and keeps the other
            // register's rows from being tried.
            for (int n = 1; ok && n <= records; ++n) {
                // The texts cycle with different periods so that the rows vary. For n = 12 the
                // subject is entry 2, the date 2024-04-12, the office entry 0, and the remarks are
                // empty, as for each multiple of 3.
                QByteArray body = "{\"subject\":\"";
                body += subjects[n % 5];
                body += " #" + QByteArray::number(n) + "\",\"documentDate\":\"2024-0" +
                        QByteArray::number(1 + n % 9) + "-1" + QByteArray::number(n % 10) +
                        "\",\"receiverInfo\":\"";
                body += offices[n % 4];
                body += "\",\"documentType\":\"पत्र\",\"isConfidential\":false,\"remarks\":\"";
                body += n % 3 ? "तुरुन्त कारबाही गर्नुहोस्" : "";
                body += "\"";
                // The two registers end in different fields; this part also closes the JSON
                // object.
                body += QByteArray(reg) == "darta"
                            ? ",\"receivedPatraDate\":null,\"receiverName\":\"Sita\","
                              "\"receivedDate\":null}"
                            : ",\"patraDate\":null}";
                // The values must be added in the order of the question marks in the statement;
                // running it starts the binding over for the next row.
                q.addBindValue(QString::fromLatin1(reg));
                q.addBindValue(n);
                q.addBindValue(QStringLiteral("2081/82"));
                q.addBindValue(QString::fromUtf8(body));
                q.addBindValue(QStringLiteral("2024-08-01T10:00:00Z"));
                q.addBindValue(QStringLiteral("2024-08-01T10:00:00Z"));
                ok = q.exec();
            }
            // Stores the last number used, to match the rows just written: with 10,000 records the
            // row for 2081/82 says 10000.
            QSqlQuery c(db);
            c.prepare(QStringLiteral(
                "INSERT INTO counters (register, fiscal_year, last_number) VALUES (?, ?, ?)"));
            c.addBindValue(QString::fromLatin1(reg));
            c.addBindValue(QStringLiteral("2081/82"));
            c.addBindValue(records);
            ok = ok && c.exec();
            if (!ok) *error = q.lastError().text() + c.lastError().text();
        }
        // Without the commit, closing the connection discards the inserted rows.
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return ok;
}

// Runs one server subcommand to its end and reports failure on standard error. The wait is up to
// ten minutes, since copying a large seeded file can take long.
bool run(const QString &bin, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(bin, args);
    if (!input.isEmpty()) p.write(input);
    // Closed even when there is no input, so a command that reads standard input sees its end
    // instead of waiting.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Prints only the subcommand's name, not the other arguments; value(0) gives an empty
        // string if there are none.
        std::fprintf(stderr, "darta-server %s failed: %s\n", qPrintable(args.value(0)),
                     p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Returns the bearer token, or an empty array on failure, which the callers test for. A body that
// is not JSON does not throw: it parses to a discarded value, and contains() is false for it.
QByteArray signIn(QNetworkAccessManager &nam, const QString &base, const QString &phone,
                  const QString &password)
{
    int status = 0;
    const json login = json::parse(syncRequest(nam, "POST", QUrl(base + "/auth/login"), {},
                                               QByteArray::fromStdString(json{
                                                   {"phoneNumber", phone.toStdString()},
                                                   {"password",
                                                    password.toStdString()}}.dump()),
                                               &status)
                                       .toStdString(),
                                   nullptr, false);
    if (status != 200 || !login.contains("token")) {
        std::fprintf(stderr, "sign-in of %s failed (%d)\n", qPrintable(phone), status);
        return {};
    }
    return QByteArray::fromStdString(login["token"].get<std::string>());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int clients = 50;
    int requests = 160;
    int records = 10000;
    QString database;
    const QStringList args = app.arguments();
    // Read in pairs, so an option at the very end without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clients"))
            clients = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--requests"))
            requests = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--database"))
            database = args[i + 1];
    }
    // Zero records are allowed and leave both registers empty at the start. A word that is not a
    // number reads as 0, so it is refused for clients and requests.
    if (clients < 1 || requests < 1 || records < 0) {
        std::fprintf(stderr, "usage: bench_server_load [--clients N] [--requests R] "
                             "[--records K] [--database DB]\n");
        return 2;
    }
    QString bin = qEnvironmentVariable("DARTA_SERVER_BIN");
    if (bin.isEmpty())
        bin = QDir(app.applicationDirPath()).filePath(QStringLiteral("darta-server"));
    QTemporaryDir tmp;
    const bool postgres = database.startsWith(QLatin1String("postgres"));
    const QString seeded = tmp.filePath(QStringLiteral("load.sqlite"));
    if (database.isEmpty()) database = seeded;

    // The administrator makes the clients' users; the registers are seeded
    // into a SQLite file, copied into PostgreSQL when that is the database.
    const QString adminPhone = QStringLiteral("9800099999");
    const QString adminPassword = QStringLiteral("load-test-password");
    QString why;
    // Comes first because seed() needs the tables in place and enters user 1 as the creator of the
    // rows.
    if (!run(bin,
             {"add-user", "--database", seeded, "--phone", adminPhone, "--name", "Load", "--admin"},
             adminPassword.toUtf8() + '\n'))
        return 1;
    if (!seed(seeded, records, &why)) {
        std::fprintf(stderr, "seeding: %s\n", qPrintable(why));
        return 1;
    }
    // Copied only after seeding, so that the administrator and both registers arrive together.
    if (postgres && !run(bin, {"copy", "--from", seeded, "--to", database})) return 1;

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // Nothing here reads the log, and through a pipe QProcess would keep it in this program's
    // memory.
    server.setStandardErrorFile(QProcess::nullDevice()); // the request log
#ifdef Q_OS_LINUX
    // The server ends with this program, however it ends.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Port 0 has the system choose a free port; the address comes back in the server's first
    // output line.
    server.start(bin, {"serve", "--database", database, "--listen", "127.0.0.1:0"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "darta-server did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QString base = line.mid(QStringLiteral("listening on ").size());

    QNetworkAccessManager nam;
    int status = 0;
    const QByteArray admin = signIn(nam, base, adminPhone, adminPassword);
    if (admin.isEmpty()) return 1;
    QList<QByteArray> tokens;
    for (int i = 0; i < clients; ++i) {
        // Pads to ten digits in all: user 7 gets 9810000007. The range starts above the
        // administrator's number, so the two do not meet.
        const QString phone = QStringLiteral("98%1").arg(10000000 + i, 8, 10, QLatin1Char('0'));
        const QString password = QStringLiteral("load-user-%1").arg(i);
        syncRequest(nam, "POST", QUrl(base + "/users"), admin,
                    QByteArray::fromStdString(json{{"name", "Load " + std::to_string(i)},
                                                   {"phoneNumber", phone.toStdString()},
                                                   {"password", password.toStdString()}}
                                                  .dump()),
                    &status);
        if (status != 201) {
            std::fprintf(stderr, "making user %d failed (%d)\n", i, status);
            return 1;
        }
        // Order matters: the token at position i is handed to client i below.
        tokens.append(signIn(nam, base, phone, password));
        if (tokens.last().isEmpty()) return 1;
    }

    // The seeded records, listed once before the clock starts (as a warm server has them).
    const char *paths[2] = {"/dartas", "/chalanis"};
    // The field that holds a record's number differs by register; the index matches paths.
    const char *keys[2] = {"dartaNumber", "chalaniNumber"};
    std::set<qint64> seededIds[2];
    for (int reg = 0; reg < 2; ++reg) {
        const json list = json::parse(
            syncRequest(nam, "GET", QUrl(base + paths[reg]), admin, {}, &status).toStdString(),
            nullptr, false);
        // A short or overfull list ends the run here, since the comparison at the end rests on
        // these ids.
        if (status != 200 || !list.is_array() || list.size() != size_t(records)) {
            std::fprintf(stderr, "the seeded %s list is not whole (%d)\n", paths[reg], status);
            return 1;
        }
        for (const json &r : list)
            seededIds[reg].insert(r["id"].get<qint64>());
    }

    Stats stats;
    QElapsedTimer clock;
    clock.start();
    // Held by pointer because a QObject can be neither copied nor moved, while a vector moves its
    // elements as it grows. Declared after stats and clock, so the clients are destroyed before
    // what they refer to.
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(std::make_unique<Client>(i, base, tokens[i], stats, clock, requests));
    // Started only when all clients exist, so making them does not overlap the first requests. The
    // replies are handled once app.exec() runs.
    for (auto &c : all)
        c->next();
    QTimer poll;
    // Checking every 10 ms can add about that much to the elapsed time, but nothing to the
    // latencies.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (std::all_of(all.begin(), all.end(), [](const auto &c) { return c->done(); }))
            app.quit();
    });
    poll.start(10);
    app.exec();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    // Every created record listed exactly once, numbers unique per fiscal year.
    long lost = 0, duplicated = 0, unexpected = 0, numberClashes = 0;
    size_t listed[2] = {0, 0};
    for (int reg = 0; reg < 2; ++reg) {
        const json list = json::parse(
            syncRequest(nam, "GET", QUrl(base + paths[reg]), admin, {}, &status).toStdString(),
            nullptr, false);
        std::map<qint64, int> seen;
        // Keyed by year as well as number, because the same number may occur in two fiscal years;
        // new records need not fall in the seeded 2081/82.
        std::set<std::pair<std::string, qint64>> numbers;
        for (const json &r : list) {
            ++seen[r["id"].get<qint64>()];
            if (!numbers.insert({r["financialYear"].get<std::string>(), r[keys[reg]].get<qint64>()})
                     .second)
                ++numberClashes;
        }
        listed[reg] = list.size();
        // Checks both ends of a creation: its id was answered once, and it is listed once. An id
        // that fails both ways adds two to duplicated.
        for (const auto &[id, times] : stats.createdIds[reg]) {
            if (times != 1) ++duplicated; // the server gave one id to two creations
            const auto it = seen.find(id);
            if (it == seen.end())
                ++lost;
            else if (it->second != 1)
                ++duplicated;
        }
        // Seeded records are checked too, so one that vanished under the load counts as lost.
        for (const qint64 id : seededIds[reg])
            if (!seen.count(id)) ++lost;
        // Catches records that nobody was told about, such as one stored although its creation was
        // answered with an error.
        for (const auto &[id, times] : seen)
            if (!stats.createdIds[reg].count(id) && !seededIds[reg].count(id)) ++unexpected;
    }
    server.terminate();
    server.waitForFinished(10000);

    // Counts failed requests as well, so the rate printed below is of answers, not of successes.
    const long answered = long(stats.latencies.size());
    std::printf("clients %d (each its own user), %d requests each, registers seeded with %d "
                "records each, database %s\n",
                clients, requests, records, postgres ? "PostgreSQL" : "SQLite");
    std::printf("requests %ld (%ld creates, %ld lists) in %.2f s, %.0f req/s\n", answered,
                stats.creates, stats.lists, elapsed, double(answered) / elapsed);
    std::printf("latency p50 %.1f ms, p99 %.1f ms\n", percentile(stats.latencies, 0.50),
                percentile(stats.latencies, 0.99));
    std::printf("errors %ld (of them throttled %ld)\n", stats.errors, stats.throttled);
    std::printf("listed %zu darta + %zu chalani; lost %ld, duplicated %ld, unexpected %ld, "
                "number clashes %ld\n",
                listed[0], listed[1], lost, duplicated, unexpected, numberClashes);
    // Throttled requests are among the errors, so a run that goes over the creation rate also
    // exits with 1.
    return stats.errors == 0 && lost == 0 && duplicated == 0 && unexpected == 0 &&
                   numberClashes == 0
               ? 0
               : 1;
}
