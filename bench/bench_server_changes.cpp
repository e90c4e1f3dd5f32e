// The registers' change cursors on darta-server at scale: a Darta register of
// N records (1,000,000 unless --records says otherwise) seeded into a SQLite
// file, then on loopback: the whole list (first and warm), the same list
// answered 304 to its ETag, and the changes since its cursor after 10 changes
// (5 updates of old records, 5 creations), each timed by the server's own log
// line (its time from the request to the answer's start) and by the round
// trip here.
//
//     bench_server_changes [--records N] [--repeat R]
//
// The server binary is the darta-server beside this program (or DARTA_SERVER_BIN).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sets up its own server and measures it over a plain socket, without an HTTP library. The order
// in main is fixed: add-user runs on the new database file, seed() writes rows into it, then the
// server starts, and the login's token is stored in the Client for the later requests. The ETag of
// the warm list serves first as If-None-Match and then, without its quotes, as the cursor for the
// ?since= requests. Timings come in pairs: Client::send() gives the round trip, and serverMs()
// right after it takes the matching line from the server's standard error.
const QByteArray kPhone = "9800077777";
const QByteArray kPassword = "changes-bench-pw";

// Creates no tables, so the file must already have the server's schema. Record n gets both number
// n and change number n, and the counters row and database_state are set to the same last value,
// so the stored state agrees with the rows. On failure *error gets a text and the transaction
// stays uncommitted.
bool seed(const QString &database, int records, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(database);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    {
        QSqlQuery q(db);
        // One transaction spans all the inserts; otherwise SQLite would commit to disk once per
        // row, which at a million rows would dominate the run.
        db.transaction();
        q.prepare(QStringLiteral(
            "INSERT INTO records (register, number, fiscal_year, body, created_at, updated_at,"
            " created_by, department_id, change_number) VALUES ('darta', ?, '2081/82', ?,"
            " '2024-08-01T10:00:00Z', '2024-08-01T10:00:00Z', 1, NULL, ?)"));
        for (int n = 1; n <= records; ++n) {
            // The dates vary but stay valid: the month is 1 to 9, so a fixed leading 0 fits, and
            // the day is 10 to 19. For n = 25 this gives month 1 + 7 = 8 and day 15, so
            // 2024-08-15.
            const QByteArray body =
                "{\"subject\":\"बजेट निकासा सम्बन्धमा #" + QByteArray::number(n) +
                "\",\"documentDate\":\"2024-0" + QByteArray::number(1 + n % 9) + "-1" +
                QByteArray::number(n % 10) +
                "\",\"receiverInfo\":\"जिल्ला समन्वय समिति\",\"documentType\":\"पत्र\","
                "\"isConfidential\":false,\"remarks\":\"तुरुन्त कारबाही गर्नुहोस्\","
                "\"receivedPatraDate\":null,\"receiverName\":\"Sita\",\"receivedDate\":null}";
            q.bindValue(0, n);
            q.bindValue(1, QString::fromUtf8(body));
            q.bindValue(2, n);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
        QSqlQuery c(db);
        const bool ok =
            c.exec(QStringLiteral("INSERT INTO counters (register, fiscal_year, last_number)"
                                  " VALUES ('darta', '2081/82', %1)")
                       .arg(records)) &&
            c.exec(QStringLiteral("UPDATE database_state SET change_number = %1").arg(records));
        if (!ok || !db.commit()) {
            *error = c.lastError().text();
            return false;
        }
    }
    db.close();
    // The handle must let go of the connection, and the queries above must have left their block,
    // before removeDatabase(); otherwise Qt warns that the connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return true;
}

struct Reply
{
    // Stays 0 when no complete header arrived.
    int status = 0;
    QByteArray head;
    QByteArray body; // empty when only counted
    // Counts body bytes even when they are not kept, so a large list can be measured without
    // holding it here.
    qint64 bodyBytes = 0;
    double ms = 0;
    // Matches the name without regard to case at the start of a header line and returns the value
    // up to the line's end, or empty when the header is absent. The name goes into the pattern as
    // it is, so it must hold no regex characters. An ETag comes back with its quotes.
    [[nodiscard]] QByteArray header(const char *name) const
    {
        const QRegularExpression re(QStringLiteral("(?im)^%1: *([^\\r\\n]*)").arg(name));
        return re.match(QString::fromLatin1(head)).captured(1).toLatin1();
    }
};

// One keep-alive connection, blocking: the server is another process.
class Client
{
public:
    explicit Client(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }
    // Sends one request and blocks until its reply is read to the end, so requests never overlap
    // on the connection. The body's length comes from Content-Length alone; without that header
    // the body counts as empty. If waiting fails before the header is complete, the default Reply
    // comes back with status 0; if it fails later, bodyBytes shows how much arrived.
    Reply send(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
               const QList<QByteArray> &headers = {}, bool keepBody = true)
    {
        QByteArray req = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const QByteArray &h : headers)
            req += h + "\r\n";
        // The token is empty until setToken(), so the login itself goes out without this header.
        if (!m_token.isEmpty()) req += "Authorization: Bearer " + m_token + "\r\n";
        if (!body.isEmpty())
            req += "Content-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
        req += "\r\n" + body;
        QElapsedTimer t;
        // Started after the request text is built, so ms runs from the write to the last body
        // byte.
        t.start();
        m_socket.write(req);
        Reply r;
        // The 120 s limit applies to each wait for more data, not to the whole reply.
        while (!m_in.contains("\r\n\r\n") && m_socket.waitForReadyRead(120000))
            m_in += m_socket.readAll();
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) return r;
        r.head = m_in.left(end);
        // In "HTTP/1.1 200 OK" the code starts at index 9, after the eight characters of the
        // version and a space.
        r.status = m_in.mid(9, 3).toInt();
        qint64 left = r.header("Content-Length").toLongLong();
        // Drops the header and its four-byte blank line; what is left is the start of the body.
        m_in.remove(0, end + 4);
        for (;;) {
            // Takes no more than this reply still owes. With 10 bytes left and 4 buffered it takes
            // 4, waits, then takes the other 6.
            const qint64 take = std::min<qint64>(left, m_in.size());
            if (keepBody) r.body += m_in.left(take);
            r.bodyBytes += take;
            m_in.remove(0, take);
            left -= take;
            if (left == 0 || !m_socket.waitForReadyRead(120000)) break;
            m_in += m_socket.readAll();
        }
        r.ms = double(t.nsecsElapsed()) / 1e6;
        return r;
    }
    void setToken(const QByteArray &token) { m_token = token; }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
    QByteArray m_token;
};

// The milliseconds of the server's last log line for `method path status`.
int serverMs(QProcess &server, const QByteArray &line)
{
    // Kept between calls, since one read may end in the middle of a line; the rest is added by a
    // later read.
    static QByteArray log;
    QElapsedTimer t;
    t.start();
    int ms = -1;
    while (t.elapsed() < 2000) {
        log += server.readAllStandardError();
        const qsizetype at = log.lastIndexOf(line + ' ');
        if (at >= 0) {
            const qsizetype end = log.indexOf("ms", at);
            if (end > 0) {
                ms = log.mid(at + line.size() + 1, end - at - line.size() - 1).toInt();
                // Removes the matched entry and what came before it, so that the next call for the
                // same request line cannot return this old time.
                log.remove(0, end);
                break;
            }
        }
        server.waitForReadyRead(20);
    }
    return ms;
}

// Takes a copy, so the caller's order is untouched. The index is p times the size, capped at the
// last element: for 20 values, 0.5 picks index 10 and 1.0 picks index 19, the maximum. No values
// give 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int records = 1000000, repeat = 20;
    const QStringList args = app.arguments();
    // Options are read in pairs; a last option without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records")) records = args[i + 1].toInt();
        if (args[i] == QLatin1String("--repeat")) repeat = args[i + 1].toInt();
    }
    QString bin = qEnvironmentVariable("DARTA_SERVER_BIN");
    if (bin.isEmpty())
        bin = QDir(app.applicationDirPath()).filePath(QStringLiteral("darta-server"));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("changes.sqlite"));

    QProcess add;
    // Must come before seed(), which needs the tables and names user 1 as the creator of its rows.
    add.start(bin, {"add-user", "--database", db, "--phone", QString::fromLatin1(kPhone), "--name",
                    "Bench", "--department-id", "4", "--admin"});
    // The password goes in on standard input as one line, and closing the channel marks the end of
    // the input.
    add.write(kPassword + '\n');
    add.closeWriteChannel();
    if (!add.waitForFinished(60000) || add.exitCode() != 0) {
        std::printf("add-user failed: %s\n", add.readAllStandardError().constData());
        return 1;
    }
    QElapsedTimer seeding;
    seeding.start();
    QString why;
    if (!seed(db, records, &why)) {
        std::printf("seeding failed: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("seeded %d Darta records in %.1f s\n", records, double(seeding.elapsed()) / 1000.0);

    QProcess server;
    // Port 0 lets the system choose a free port, which is then read from the end of the first line
    // the server prints.
    server.start(bin, {"serve", "--database", db, "--listen", "127.0.0.1:0"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(60000)) {
        std::printf("the server did not start\n");
        return 1;
    }
    static const QRegularExpression portRe(QStringLiteral(":(\\d+)\\s*$"));
    const quint16 port = portRe.match(QString::fromUtf8(server.readLine())).captured(1).toUShort();
    Client c(port);
    const Reply in =
        c.send("POST", "/auth/login",
               "{\"phoneNumber\":\"" + kPhone + "\",\"password\":\"" + kPassword + "\"}");
    static const QRegularExpression tokenRe(QStringLiteral("\"token\":\"([^\"]+)\""));
    c.setToken(tokenRe.match(QString::fromUtf8(in.body)).captured(1).toLatin1());

    const Reply first = c.send("GET", "/dartas", {}, {}, false);
    const int firstMs = serverMs(server, "GET /dartas 200");
    const Reply warm = c.send("GET", "/dartas", {}, {}, false);
    const int warmMs = serverMs(server, "GET /dartas 200");
    const QByteArray tag = warm.header("ETag");
    const Reply same = c.send("GET", "/dartas", {}, {"If-None-Match: " + tag});
    const int sameMs = serverMs(server, "GET /dartas 304");
    std::printf("whole list: %.1f MB, status %d; first %.0f ms here (server %d ms), warm %.0f ms "
                "(server %d ms); If-None-Match with its ETag: %d in %.2f ms (server %d ms)\n",
                double(warm.bodyBytes) / 1e6, warm.status, first.ms, firstMs, warm.ms, warmMs,
                same.status, same.ms, sameMs);

    // Cuts the first and last character, the quotes, so "abc" in quotes becomes abc. It is taken
    // before the changes below, so those fall after it.
    const QByteArray cursor = tag.mid(1, tag.size() - 2);
    const Reply none = c.send("GET", "/dartas?since=" + cursor);
    const int noneMs = serverMs(server, "GET /dartas 200");
    // 10 changes: 5 old records updated (spread over the register), 5 new ones.
    int changed = 0;
    for (int i = 0; i < 5; ++i) {
        // Relies on seeded ids running from 1. With 1,000,000 records the ids are 1, 200001,
        // 400001, 600001 and 800001.
        const QByteArray id = QByteArray::number(1 + qint64(i) * (records / 5));
        changed += c.send("PUT", "/dartas/" + id, R"({"remarks":"फेरि हेर्नुहोस्"})").status == 200;
        // The time is not used; the call only takes the line out of the log. The creations below
        // do the same.
        serverMs(server, "PUT /dartas/" + id + " 200");
    }
    for (int i = 0; i < 5; ++i) {
        changed += c.send("POST", "/dartas", R"({"subject":"नयाँ पत्र"})").status == 201;
        serverMs(server, "POST /dartas 201");
    }
    std::vector<double> here, own;
    qint64 bytes = 0;
    int count = -1;
    for (int i = 0; i < repeat; ++i) {
        // The cursor never moves forward, so the repeats ask for the same set of changes.
        const Reply r = c.send("GET", "/dartas?since=" + cursor);
        here.push_back(r.ms);
        own.push_back(serverMs(server, "GET /dartas 200"));
        bytes = r.bodyBytes;
        // Counts records by their number key rather than parsing the JSON; -1 marks a last reply
        // that was not 200.
        count = r.status == 200 ? int(r.body.count("\"dartaNumber\"")) : -1;
    }
    std::printf("?since= with no change: %.2f ms here (server %d ms), %lld bytes\n", none.ms,
                noneMs, static_cast<long long>(none.bodyBytes));
    std::printf("?since= after %d changes on a register of %d records: %d records, %lld bytes; "
                "server p50 %.0f ms, max %.0f ms (its log counts whole ms); round trip here p50 "
                "%.2f ms, max %.2f ms (%d requests)\n",
                changed, records, count, static_cast<long long>(bytes), percentile(own, 0.5),
                percentile(own, 1.0), percentile(here, 0.5), percentile(here, 1.0), repeat);
    server.terminate();
    server.waitForFinished(20000);
    return 0;
}
