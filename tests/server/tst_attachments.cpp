// Uploads of attachments against the real darta-server, on SQLite and
// PostgreSQL (the "postgresql" rows skip when DC_TEST_PG_URL is not set).

#include "serverapi.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace serverapi;

namespace {

// start() creates these two users when a test names none of its own. The first does the uploading
// in the tests; the second stands for somebody else, who must not reach the first one's uploads.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
const QString kOtherPhone = QStringLiteral("9822222222");
const QString kOtherPassword = QStringLiteral("other-secret-9");
// Must equal the part size the server hands out. send() cuts files by it, and capabilities() and
// announceRules() compare it with the server's own partBytes.
constexpr qint64 kPart = 1024 * 1024;
constexpr int kGroupOrOther = 0x00ff; // QFile's group and other permission bits

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Lower-case hex, 64 characters. The tests also use it as the name under which the server keeps a
// completed file.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The same size and seed give the same bytes again, and two seeds differ at each position. With
// seed 'a', byte 0 is 'a' (97) and byte 1 is 97 + 7 = 104, 'h'; the cast keeps the low eight bits
// when the sum grows past them.
QByteArray bytesOf(qint64 size, char seed)
{
    // The loop below writes each byte, so filling the array first would be wasted work. A size of
    // 0 gives an empty array.
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + i * 7 + (i >> 11));
    return b;
}

// Size and hash are passed apart from any content, so a test can announce sizes it never sends or
// a hash that is malformed. The announced type is the same each time, so the image and PDF types
// that reading() expects back cannot come from it.
QByteArray announcement(const std::string &name, qint64 size, const QByteArray &hash)
{
    return QByteArray::fromStdString(json{
        {"name", name},
        {"type", "application/octet-stream"},
        {"size", size},
        {"sha256", hash.toStdString()}}.dump());
}

} // namespace

// Most tests are run once per row of a "backend" column, which start() and shared() read from the
// current row. A test starts its own servers on m_folder, which is new for each row, so a second
// server started inside one test finds the files the first one left. Only reading() uses the
// servers in m_shared, which live as long as the test object.
class TestAttachments : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    // One server per backend for the tests whose rows need no server of their own.
    QTemporaryDir m_sharedFolder;
    // Keyed by backend name. An entry stays null when its backend cannot be used. Declared after
    // m_sharedFolder, so the server objects are destroyed before the folder they write to is
    // removed.
    std::map<QString, std::unique_ptr<ServerProcess>> m_shared;

    // Starts the backend's server on first use and hands out the same one afterwards. Uploads of
    // earlier rows are still there, so a test using it must not count files or expect an empty
    // folder. Returns null when start() does; the caller has to skip then.
    ServerProcess *shared()
    {
        // QFETCH looks the column up in the row being run, so this method and start() can be
        // called only from a test whose data has a "backend" column.
        QFETCH(QString, backend);
        auto &s = m_shared[backend];
        if (!s) {
            // Each backend gets a folder of its own below the shared one, since both servers may
            // be alive at once. The limit of 5000 bytes holds for each row that uses them.
            const QStringList args{
                QStringLiteral("--attachments"), m_sharedFolder.filePath(backend),
                QStringLiteral("--max-attachment-bytes"), QStringLiteral("5000")};
            s = start(args);
        }
        return s.get();
    }

    // Null means one thing only: a "postgresql" row with no test database to use. A server that
    // fails to start is still returned, after a warning, so that START_OR_SKIP can fail the test
    // instead of skipping it.
    std::unique_ptr<ServerProcess> start(QStringList extra = {}, ServerProcess::Options o = {})
    {
        QFETCH(QString, backend);
        if (backend == QLatin1String("postgresql")) {
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
            // A database given by the caller is kept: that is how a test restarts a server on the
            // records of an earlier one. Without one, each PostgreSQL server gets a fresh
            // database.
            if (o.database.isEmpty()) o.database = freshPostgresDatabase();
        }
        // An empty list is taken as "use the defaults". A test that restarts on a kept database
        // therefore names a new user of its own, as these two would otherwise be passed a second
        // time.
        if (o.users.isEmpty())
            o.users = {
                {kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"), {}},
                {kOtherPhone, QStringLiteral("Sita"), kOtherPassword, QStringLiteral("2"), {}}};
        o.extraServeArgs = extra;
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("%s", qPrintable(s->errorString()));
        return s;
    }

    // Stays the same path for the whole row, whichever server of the test is asking.
    QString folder() const { return m_folder->filePath(QStringLiteral("att")); }
    // Returns a new list each time, so tests can append further options with << without changing
    // what the next call gives.
    QStringList on() const { return {QStringLiteral("--attachments"), folder()}; }

    // The header is sent even for an empty token. To send no header at all, pass an empty Headers
    // list, as announceRules() does.
    static Headers auth(const QString &token) { return {{"Authorization", bearer(token)}}; }

    // Announces and sends every part; the upload's id.
    static QString send(ServerProcess &s, const QString &token, const std::string &name,
                        const QByteArray &bytes)
    {
        // Size and hash are taken from the bytes themselves, so an upload sent this way is ready
        // to be completed.
        const Answer a = request("POST", s.url(QStringLiteral("/attachments")),
                                 announcement(name, bytes.size(), sha256(bytes)), auth(token));
        // A refused announcement or part gives an empty id. Callers check it with isEmpty() or see
        // the completion fail.
        if (a.status != 201) return {};
        const QString id = QString::fromStdString(a.parsed().value("id", std::string()));
        // For kPart + 1000 bytes this sends part 0 with kPart bytes and part 1 with the last 1000,
        // as mid() stops at the end. For empty content it sends no part at all, only the
        // announcement, which completionAnswers() relies on.
        for (qint64 i = 0; i * kPart < bytes.size(); ++i)
            if (request("PUT", s.url(QStringLiteral("/attachments/%1/parts/%2").arg(id).arg(i)),
                        bytes.mid(i * kPart, kPart), auth(token))
                    .status != 204)
                return {};
        return id;
    }

    // Hands back the whole answer, because the tests look at different pieces of it: the status,
    // the "missing" list, the error text or the address.
    static Answer complete(ServerProcess &s, const QString &token, const QString &id)
    {
        return request("POST", s.url(QStringLiteral("/attachments/%1/complete").arg(id)), {},
                       auth(token));
    }

    // An answer without an address gives an empty string, so a failed completion shows up in the
    // caller's isEmpty() or address check.
    static QString urlOf(const Answer &a)
    {
        return QString::fromStdString(a.parsed().value("url", std::string()));
    }

    // Writes `wire` on one connection and reads `count` answers: (status, body) each.
    static QList<std::pair<int, QByteArray>> pipeline(quint16 port, const QByteArray &wire,
                                                      int count)
    {
        // A raw socket sends the request targets byte for byte as written and keeps the requests
        // on one connection, which the tests on spelling and on double completion depend on.
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, port);
        // No connection gives an empty list. Callers must compare the list's size before they
        // index into it.
        if (!c.waitForConnected(5000)) return {};
        c.write(wire);
        QByteArray in;
        QList<std::pair<int, QByteArray>> out;
        // One deadline covers all the answers together. When it passes, the answers read so far
        // are returned, fewer than `count`.
        QDeadlineTimer deadline(30000);
        while (out.size() < count && !deadline.hasExpired()) {
            // The wait is kept short so that the deadline is looked at again often. It may time
            // out with nothing read, which is no error here. Waiting also lets the socket write
            // out what write() has only queued.
            c.waitForReadyRead(100);
            in += c.readAll();
            // One read may bring several answers or only a piece of one, so whole answers are
            // taken off the front until what is left is incomplete.
            for (qsizetype end; (end = in.indexOf("\r\n\r\n")) >= 0;) {
                // Header names may come in any case; lower-casing them lets one search find the
                // length. The 16 below is the length of "content-length: ". When that header is
                // the last one, no '\r' follows it, the count turns negative and mid() takes the
                // rest of the text. An answer without the header counts as having no body.
                const QByteArray h = in.left(end).toLower();
                const qsizetype at = h.indexOf("content-length: ");
                const qint64 length =
                    at < 0 ? 0 : h.mid(at + 16, h.indexOf('\r', at) - at - 16).toLongLong();
                // The 4 is the blank line "\r\n\r\n". If the body has not fully arrived, the bytes
                // stay in `in` and are parsed again after the next read.
                if (in.size() < end + 4 + length) break;
                // In "HTTP/1.1 204 ..." the status code starts at offset 9 and is three characters
                // long.
                out.append({in.mid(9, 3).toInt(), in.mid(end + 4, length)});
                in.remove(0, end + 4 + length);
            }
        }
        return out;
    }

// A macro and not a function, because QSKIP and QVERIFY2 leave the function they stand in, and
// that has to be the test itself. It declares `var` in the caller's scope and expands to several
// statements, so it cannot be the body of an if without braces.
#define START_OR_SKIP(var, ...)                                                                    \
    auto var = start(__VA_ARGS__);                                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

    // The "postgresql" row is added in either case; whether it is skipped is decided only when the
    // test asks for a server.
    static void addBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

private slots:
    // Qt Test calls this before each row of each test. Assigning the new folder destroys the old
    // one and with it the files of the row before.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
    }

    void capabilities_data()
    {
        addBackends();
    }
    // Offered only with a folder, with the limit given; without one the routes are not there.
    void capabilities()
    {
        {
            // Started without --attachments. The inner braces end this server's life before the
            // second one starts and let both be called `s`.
            START_OR_SKIP(s);
            QVERIFY(!request("GET", s->url(QStringLiteral("/capabilities")))
                         .parsed()
                         .contains("attachments"));
            const QString t = token(signIn(*s, kPhone, kPassword));
            // Sent with a valid token, so that the 404 can only mean the route is not there, not
            // that the sign-in was refused.
            QCOMPARE(request("POST", s->url(QStringLiteral("/attachments")),
                             announcement("a.png", 10, sha256("0123456789")), auth(t))
                         .status,
                     404);
        }
        START_OR_SKIP(s,
                      on() << QStringLiteral("--max-attachment-bytes") << QStringLiteral("5000"));
        // Comparing the dumped text also proves that nothing else is offered. The part size stays
        // 1048576 although the file limit of 5000 is far smaller.
        QCOMPARE(request("GET", s->url(QStringLiteral("/capabilities")))
                     .parsed()
                     .value("attachments", json())
                     .dump(),
                 std::string(R"({"maxBytes":5000,"partBytes":1048576})"));
        // The attachments folder itself must be closed to group and others, not just the files in
        // it.
        QCOMPARE(int(QFileInfo(folder()).permissions() & kGroupOrOther), 0);
    }

    // These rows stop at the announcement and send no bytes, so the hash only has to be well
    // formed; it need not fit the size. The program names cover an extension in capitals, one
    // followed by a colon, and one followed by a dot and a space. Windows takes text after a colon
    // as a stream name and drops trailing dots and spaces, so those names would still end up as a
    // .bat and a .ps1.
    void announceRules_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray h = sha256("x");
        for (const char *b : {"sqlite", "postgresql"}) {
            // Returns the address of the new row so that the caller can go on adding columns with
            // `*row(...) << ...`. The backend is put into the name ("no token sqlite") to keep row
            // names apart, and is already filled in as the first column.
            const auto row = [&](const char *name) {
                return &(QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, b)))
                         << QString::fromLatin1(b));
            };
            *row("no token") << false << announcement("a.png", 1, h) << 401;
            *row("over the limit") << true << announcement("a.png", 5001, h) << 413;
            *row("at the limit") << true << announcement("a.png", 5000, h) << 201;
            *row("program") << true << announcement("setup.EXE", 10, h) << 415;
            *row("script behind a stream") << true << announcement("run.bat:x", 10, h) << 415;
            *row("script behind a dot") << true << announcement("run.ps1. ", 10, h) << 415;
            *row("negative size") << true << announcement("a.png", -1, h) << 400;
            *row("bad hash") << true << announcement("a.png", 1, "abc") << 400;
            *row("no name") << true << QByteArray(R"({"type":"x","size":1})") << 400;
        }
    }
    void announceRules()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The limit the size rows are written for: 5000 bytes is accepted and 5001 refused with
        // 413.
        START_OR_SKIP(s,
                      on() << QStringLiteral("--max-attachment-bytes") << QStringLiteral("5000"));
        const QString t = signedIn ? token(signIn(*s, kPhone, kPassword)) : QString();
        // A row without sign-in sends no Authorization header at all, which is a different case
        // from the empty token in partsAndCompletion().
        const Answer a = request("POST", s->url(QStringLiteral("/attachments")), body,
                                 signedIn ? auth(t) : Headers{});
        QCOMPARE(a.status, status);
        if (status == 201) QCOMPARE(a.parsed().value("partBytes", 0), kPart);
    }

    void partsAndCompletion_data()
    {
        addBackends();
    }
    // Parts out of range or of the wrong length, missing parts, another user,
    // a wrong hash, and the file read back.
    void partsAndCompletion()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        const QString other = token(signIn(*s, kOtherPhone, kOtherPassword));
        // Makes two parts: index 0 with kPart bytes and index 1 with 1000. Any other index or
        // length has to be refused.
        const QByteArray bytes = bytesOf(kPart + 1000, 'a');
        const Answer a = request("POST", s->url(QStringLiteral("/attachments")),
                                 announcement("scan.png", bytes.size(), sha256(bytes)), auth(t));
        QCOMPARE(a.status, 201);
        const QString id = QString::fromStdString(a.parsed().value("id", std::string()));
        // The part number is text, so that "-1" can be put in the path. The lambda is tied to this
        // first upload; the second one below builds its own path.
        const auto put = [&](const QString &n, const QByteArray &b, const QString &who) {
            return request("PUT", s->url(QStringLiteral("/attachments/%1/parts/%2").arg(id, n)), b,
                           auth(who))
                .status;
        };
        // Index 2 lies past the end and -1 before the start. Both are sent with 1000 bytes, the
        // proper length of the last part, so only the index can be the reason for the 409.
        QCOMPARE(put(QStringLiteral("2"), bytes.right(1000), t), 409);
        QCOMPARE(put(QStringLiteral("-1"), bytes.right(1000), t), 409);
        // The right index with one byte too few: 999 instead of 1000, then kPart - 1 instead of
        // kPart.
        QCOMPARE(put(QStringLiteral("1"), bytes.right(999), t), 409);
        QCOMPARE(put(QStringLiteral("0"), bytes.left(kPart - 1), t), 409);
        // The last part goes first, and it is accepted after the refusals above, so a refused part
        // does not spoil the upload.
        QCOMPARE(put(QStringLiteral("1"), bytes.right(1000), t), 204);
        // Another user gets 404, the same answer as for an upload that does not exist, so the
        // answer does not tell them that the id is in use.
        QCOMPARE(put(QStringLiteral("0"), bytes.left(kPart), other), 404);
        QCOMPARE(put(QStringLiteral("0"), bytes.left(kPart), QString()), 401);
        // Part 0 must still be listed as missing: the two refused attempts just above carried the
        // right bytes and yet may not have been stored.
        Answer c = complete(*s, t, id);
        QCOMPARE(c.status, 409);
        QCOMPARE(c.parsed().value("missing", json()).dump(), std::string("[0]"));
        QCOMPARE(put(QStringLiteral("0"), bytes.left(kPart), t), 204);
        // Asked while all parts are there and the owner has not completed yet, so the 404 is due
        // to the user alone.
        QCOMPARE(complete(*s, other, id).status, 404);
        c = complete(*s, t, id);
        QCOMPARE(c.status, 201);
        const QString url = urlOf(c);
        // No --public-url is given here, so the address starts with the server's own base URL.
        QVERIFY2(url.startsWith(s->baseUrl() + QStringLiteral("/attachments/")) &&
                     url.endsWith(QStringLiteral("/scan.png")),
                 qPrintable(url));
        QCOMPARE(urlOf(complete(*s, t, id)), url); // again: the same address
        // A completed upload takes no more parts, even the right bytes of a part it already has.
        QCOMPARE(put(QStringLiteral("0"), bytes.left(kPart), t), 409);
        // No token is sent: whoever has the address can read the file.
        const Answer got = request("GET", QUrl(url));
        QCOMPARE(got.status, 200);
        QVERIFY(got.body == bytes);

        // Parts that are not the announced file: refused, and to be sent again.
        const QByteArray announced = bytesOf(300, 'z');
        // A 300-byte file, so part 0 is the whole of it and is allowed to be shorter than kPart.
        const Answer b =
            request("POST", s->url(QStringLiteral("/attachments")),
                    announcement("b.pdf", announced.size(), sha256(announced)), auth(t));
        const QString id2 = QString::fromStdString(b.parsed().value("id", std::string()));
        // The length is right and every byte is wrong. The part is accepted, because the hash is
        // checked only when the upload is completed.
        QCOMPARE(request("PUT", s->url(QStringLiteral("/attachments/%1/parts/0").arg(id2)),
                         bytesOf(300, 'y'), auth(t))
                     .status,
                 204);
        c = complete(*s, t, id2);
        QCOMPARE(c.status, 409);
        QVERIFY2(c.body.contains("sha256"), c.body.constData());
        // The failed completion has thrown the bad part away: a second try no longer complains
        // about the hash but lists part 0 as missing.
        QCOMPARE(complete(*s, t, id2).parsed().value("missing", json()).dump(), std::string("[0]"));

        // Kept by content, private: no file under the uploaded name.
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // The walk covers the whole folder with hidden files. Exactly one file may be found, the
        // completed one; data left over from the refused b.pdf would show up as a second file or
        // under another name.
        int files = 0;
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            QCOMPARE(f.fileName(), QString::fromLatin1(sha256(bytes)));
            QCOMPARE(int(f.permissions() & kGroupOrOther), 0);
            QCOMPARE(int(QFileInfo(f.path()).permissions() & kGroupOrOther), 0);
            ++files;
        }
        QCOMPARE(files, 1);
        // The log never holds the address's token.
        const QString tokenPart = url.section(QLatin1Char('/'), -2, -2);
        // Waits for the line first, as the log may arrive after the answer does. Checking for the
        // token's absence before that could pass on a log that is merely late. The three escaped
        // bytes are the UTF-8 form of the ellipsis that stands where the token was.
        QTRY_VERIFY(s->serverLog().contains("GET /attachments/\xe2\x80\xa6/scan.png 200"));
        QVERIFY(!s->serverLog().contains(tokenPart.toLatin1()));
    }

    void partsInAnyOrder_data()
    {
        addBackends();
    }
    // The server hashes the parts as they come: parts in any order, and a part
    // sent again with other bytes, end in the file as it was last sent.
    void partsInAnyOrder()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        // Four parts: 0 to 2 are full and part 3 holds 77 bytes.
        const QByteArray bytes = bytesOf(3 * kPart + 77, 'k');
        const QByteArray wrong = bytesOf(kPart, 'w');
        // One part to send, in the order the list gives them.
        struct Put
        {
            int index;
            bool right; // the file's own bytes, or others of the same length
        };
        // An order of sending and the status its completion must give. The name is shown when the
        // case fails, since the cases are no data rows of their own.
        struct Case
        {
            const char *name;
            QList<Put> puts;
            int status;
        };
        // The interesting cases are those where a part changes after later ones have come: the
        // bytes sent first may already have gone into the running hash, and that hash must not be
        // used any more. The last case shows the reverse, that the last bytes sent count even when
        // the earlier ones were right, so its completion ends in 409.
        const Case cases[] = {
            {"in order", {{0, true}, {1, true}, {2, true}, {3, true}}, 201},
            {"backwards", {{3, true}, {2, true}, {1, true}, {0, true}}, 201},
            {"gap filled last", {{0, true}, {2, true}, {3, true}, {1, true}}, 201},
            {"wrong part sent again",
             {{0, false}, {1, true}, {2, true}, {3, true}, {0, true}},
             201},
            {"wrong part past the hashed ones sent again",
             {{0, true}, {1, true}, {2, false}, {1, true}, {2, true}, {3, true}},
             201},
            {"right part overwritten",
             {{0, true}, {1, true}, {2, true}, {3, true}, {1, false}},
             409},
        };
        // All cases run on one server and announce the same file. Each gets a new upload id, so no
        // parts are carried over from the case before.
        for (const Case &c : cases) {
            const Answer a =
                request("POST", s->url(QStringLiteral("/attachments")),
                        announcement("scan.pdf", bytes.size(), sha256(bytes)), auth(t));
            QCOMPARE(a.status, 201);
            const QString id = QString::fromStdString(a.parsed().value("id", std::string()));
            for (const Put &p : c.puts) {
                // A full-size body, right or wrong. For part 3 it is not used: the call below
                // sends the file's own 77 bytes whatever `right` says, as a full part would be
                // refused for its length.
                const QByteArray body =
                    p.right ? bytes.mid(p.index * kPart, kPart) : wrong.left(kPart);
                QCOMPARE(
                    request("PUT",
                            s->url(QStringLiteral("/attachments/%1/parts/%2").arg(id).arg(p.index)),
                            p.index == 3 ? bytes.mid(3 * kPart) : body, auth(t))
                        .status,
                    204);
            }
            const Answer done = complete(*s, t, id);
            QVERIFY2(done.status == c.status, c.name);
            if (c.status == 201) {
                const Answer got = request("GET", QUrl(urlOf(done)));
                QVERIFY2(got.status == 200 && got.body == bytes, c.name);
            }
        }
    }

    void pipelinedParts_data()
    {
        addBackends();
    }
    // Every part and the completion written at once on one connection: each
    // part is held until it is stored (the connection reads on only then), and
    // the answers come back in order, the completion's last.
    void pipelinedParts()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        const QByteArray bytes = bytesOf(3 * kPart + 5, 'p');
        const Answer a = request("POST", s->url(QStringLiteral("/attachments")),
                                 announcement("scan.pdf", bytes.size(), sha256(bytes)), auth(t));
        QCOMPARE(a.status, 201);
        const QByteArray id = QByteArray::fromStdString(a.parsed().value("id", std::string()));
        // Shared by the four parts and the completion. The health request below goes without a
        // token.
        const QByteArray head = "Host: 127.0.0.1\r\nAuthorization: " + bearer(t) + "\r\n";
        QByteArray wire;
        // Parts 0 to 2 carry kPart bytes and part 3 the last 5. Each Content-Length must be exact,
        // as the next request starts right after the body on the same connection.
        for (int i = 0; i < 4; ++i) {
            const QByteArray part = bytes.mid(i * kPart, kPart);
            wire += "PUT /attachments/" + id + "/parts/" + QByteArray::number(i) + " HTTP/1.1\r\n" +
                    head + "Content-Length: " + QByteArray::number(part.size()) + "\r\n\r\n" + part;
            // A request that stores nothing is put between parts 1 and 2. Its answer must wait for
            // its turn and not overtake that of a part still being stored.
            if (i == 1) wire += "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        }
        wire += "POST /attachments/" + id + "/complete HTTP/1.1\r\n" + head +
                "Content-Length: 0\r\n\r\n";
        // Reads the answers the way pipeline() does, but keeps the statuses in a list and only the
        // body of the latest answer.
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, s->port());
        QVERIFY(c.waitForConnected(5000));
        c.write(wire);
        QByteArray in;
        QList<int> statuses;
        QByteArray last;
        QDeadlineTimer deadline(30000);
        // Six answers: four parts, the health request and the completion.
        while (statuses.size() < 6 && !deadline.hasExpired()) {
            c.waitForReadyRead(100);
            in += c.readAll();
            for (qsizetype end; (end = in.indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray h = in.left(end).toLower();
                const qsizetype at = h.indexOf("content-length: ");
                const qint64 length =
                    at < 0 ? 0 : h.mid(at + 16, h.indexOf('\r', at) - at - 16).toLongLong();
                if (in.size() < end + 4 + length) break;
                statuses.append(in.mid(9, 3).toInt());
                // Overwritten by each answer, so at the end it holds the body of the completion,
                // which comes last.
                last = in.mid(end + 4, length);
                in.remove(0, end + 4 + length);
            }
        }
        // The 200 in third place is the health request, in the position where it was written.
        QCOMPARE(statuses, (QList<int>{204, 204, 200, 204, 204, 201}));
        // With exceptions switched off, a body that is not JSON gives a discarded value. That is
        // no object, so the next line fails the test instead of an exception ending the run.
        const auto url = nlohmann::json::parse(last.toStdString(), nullptr, false);
        QVERIFY(url.is_object() && url.value("url", json()).is_string());
        const Answer got =
            request("GET", QUrl(QString::fromStdString(url["url"].get<std::string>())));
        QVERIFY(got.status == 200 && got.body == bytes);
    }

    // The type and disposition follow from the name alone. Images and PDFs may open in the
    // browser; HTML and SVG can carry script, so they are expected as plain bytes to download. The
    // stored name keeps only what follows the last '/' or '\\', loses NUL and reserved characters
    // ("a", NUL, "b<c>.pdf" becomes "abc.pdf"), and falls back to "file" when nothing usable is
    // left.
    void reading_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("disposition");
        for (const char *b : {"sqlite", "postgresql"}) {
            const auto row = [&](const char *name) {
                return &(QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, b)))
                         << QString::fromLatin1(b));
            };
            *row("image") << QStringLiteral("पत्र.JPG") << QStringLiteral("पत्र.JPG")
                          << QByteArray("image/jpeg") << QByteArray("inline");
            *row("pdf") << QStringLiteral("a.pdf") << QStringLiteral("a.pdf")
                        << QByteArray("application/pdf") << QByteArray("inline");
            *row("html") << QStringLiteral("page.html") << QStringLiteral("page.html")
                         << QByteArray("application/octet-stream") << QByteArray("attachment");
            *row("svg") << QStringLiteral("x.svg") << QStringLiteral("x.svg")
                        << QByteArray("application/octet-stream") << QByteArray("attachment");
            *row("separators") << QStringLiteral("../../etc\\passwd.png")
                               << QStringLiteral("passwd.png") << QByteArray("image/png")
                               << QByteArray("inline");
            *row("nul and reserved")
                << QStringLiteral("a\u0000b<c>.pdf") << QStringLiteral("abc.pdf")
                << QByteArray("application/pdf") << QByteArray("inline");
            *row("dots only") << QStringLiteral("..") << QStringLiteral("file")
                              << QByteArray("application/octet-stream") << QByteArray("attachment");
        }
    }
    // The headers of a read, the name as kept, and every other path a 404.
    void reading()
    {
        QFETCH(QString, name);
        QFETCH(QString, storedName);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, disposition);
        // The shared server is handed out as a plain pointer, so the skip is written out here
        // instead of using START_OR_SKIP.
        ServerProcess *s = shared();
        if (!s) QSKIP("DC_TEST_PG_URL is not set");
        const QString t = token(signIn(*s, kPhone, kPassword));
        // The content is script whatever the name says. A row that expects image/png thus also
        // shows that the type is not taken from the bytes.
        const QByteArray bytes = "<script>alert(1)</script>";
        const QString id = send(*s, t, name.toStdString(), bytes);
        QVERIFY(!id.isEmpty());
        const QString url = urlOf(complete(*s, t, id));
        // The address carries the name percent-encoded; it has to be decoded before it can be
        // compared with the kept name.
        QCOMPARE(QUrl::fromPercentEncoding(url.section(QLatin1Char('/'), -1).toUtf8()), storedName);
        const Answer a = request("GET", QUrl(url));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, bytes);
        QCOMPARE(a.headers.value("content-type"), type);
        QVERIFY2(a.headers.value("content-disposition").startsWith(disposition),
                 a.headers.value("content-disposition").constData());
        // nosniff keeps a browser from guessing another type out of the bytes, sandbox keeps
        // script from running if the file is opened as a page, and private keeps shared caches
        // from storing it.
        QCOMPARE(a.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(a.headers.value("content-security-policy"), QByteArray("sandbox"));
        QCOMPARE(a.headers.value("cache-control"), QByteArray("private"));
        {
            // A HEAD request is sent directly, since what matters is the Content-Length header: it
            // must give the file's full size although no body comes with it.
            QNetworkAccessManager nam;
            QNetworkReply *head = nam.head(QNetworkRequest(QUrl(url)));
            QTRY_VERIFY(head->isFinished());
            QCOMPARE(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(head->header(QNetworkRequest::ContentLengthHeader).toLongLong(), bytes.size());
            delete head;
        }

        const QString tokenText = url.section(QLatin1Char('/'), -2, -2);
        QString wrong = tokenText;
        // Changes the first character and nothing else: '0' becomes '1' and anything else becomes
        // '0'. The result has the right length and is sure to differ from the real token.
        wrong[0] = wrong[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        const QString encoded = url.section(QLatin1Char('/'), -1);
        // Right and wrong pieces are combined: a wrong token with the right name, the right token
        // with a wrong name, with no name and with one segment too many. Each must give the same
        // 404, so the answer does not tell which piece was right.
        for (const QString &path :
             {QStringLiteral("/attachments/%1/%2").arg(wrong, encoded),
              QStringLiteral("/attachments/%1/other.png").arg(tokenText),
              QStringLiteral("/attachments/%1/%2").arg(id, encoded), // the upload id is no address
              QStringLiteral("/attachments/%1").arg(tokenText),
              QStringLiteral("/attachments/%1/%2/x").arg(tokenText, encoded),
              QStringLiteral("/attachments/"), QStringLiteral("/attachments/files")})
            QCOMPARE(request("GET", s->url(path)).status, 404);
    }

    void recordsKeepTheMarker_data()
    {
        addBackends();
    }
    // A record stores the address as the marker and shows it under the public address.
    void recordsKeepTheMarker()
    {
        // The public address ends in a slash here, and the addresses made from it must still have
        // just one before "attachments".
        START_OR_SKIP(s, on() << QStringLiteral("--public-url")
                              << QStringLiteral("https://darta.example.org/"));
        const QString t = token(signIn(*s, kPhone, kPassword));
        // The name has a space and characters outside ASCII, so its form in the address differs
        // from its plain form; both are checked below.
        const QString id = send(*s, t, "पत्र १.png", "png bytes");
        const QString url = urlOf(complete(*s, t, id));
        QVERIFY2(url.startsWith(QStringLiteral("https://darta.example.org/attachments/")),
                 qPrintable(url));
        const Answer created =
            request("POST", s->url(QStringLiteral("/dartas")),
                    QByteArray::fromStdString(
                        json{{"subject", "s"}, {"attachedFile", url.toStdString()}}.dump()),
                    auth(t));
        QCOMPARE(created.status, 201);
        QCOMPARE(QString::fromStdString(created.parsed().value("attachedFile", std::string())),
                 url);
        // From here on the database is read directly, with no server running on it.
        s->stop();
        QSqlDatabase db = openDirect(s->databasePath(), QStringLiteral("direct"));
        {
            // The braces destroy the query before the connection is removed below. Qt complains
            // about a connection that is still in use when a query or a database handle is left.
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT body FROM records")) && q.next());
            const json body = json::parse(q.value(0).toString().toStdString());
            // Two things change between the address and the stored value: the marker takes the
            // place of the public base, and the name is stored decoded. The token is kept as it
            // is.
            QCOMPARE(QString::fromStdString(body.value("attachedFile", std::string())),
                     QStringLiteral("darta-server:attachments/") +
                         url.section(QLatin1Char('/'), -2, -2) + QStringLiteral("/पत्र १.png"));
            QVERIFY(q.exec(QStringLiteral("SELECT user_id, name, size, sha256 FROM uploads")) &&
                    q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral("पत्र १.png"));
            // "png bytes" is 9 bytes long.
            QCOMPARE(q.value(2).toLongLong(), 9);
            QCOMPARE(q.value(3).toByteArray(), sha256("png bytes"));
        }
        db.close();
        // Drops the last handle on the connection; removeDatabase() must come after this.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    }

    void expiry_data()
    {
        addBackends();
    }
    // An unfinished upload is gone a day after it was announced; a complete one stays.
    void expiry()
    {
        // The servers get their clock from testNow, so the test can move a day on without waiting.
        // The times are UTC, and t0 is the point both servers count from.
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        ServerProcess::Options o;
        o.testNow = t0.toString(Qt::ISODate).toLatin1();
        START_OR_SKIP(s, on(), o);
        QString t = token(signIn(*s, kPhone, kPassword));
        const QByteArray bytes = bytesOf(kPart + 10, 'q');
        // All parts are sent and only the completion is left out. An upload counts as unfinished
        // until it is completed, even with all its bytes there.
        const QString unfinished = send(*s, t, "half.png", bytes);
        const QString done = send(*s, t, "whole.png", "whole");
        const QString url = urlOf(complete(*s, t, done));
        QVERIFY(!unfinished.isEmpty() && !url.isEmpty());
        QVERIFY(QFileInfo(folder() + QStringLiteral("/parts/") + unfinished).isDir());
        // Saved because the next server may listen elsewhere; addresses handed out by this one
        // must have their base replaced before they are used.
        const QString firstBase = s->baseUrl();
        s->stop();

        ServerProcess::Options later;
        // The same database and, through on(), the same folder: the second server carries on with
        // the first one's uploads.
        later.database = s->databasePath();
        // 25 hours are 90000 seconds, an hour past the day an unfinished upload is given.
        later.testNow = t0.addSecs(25 * 3600).toString(Qt::ISODate).toLatin1();
        // A name and number not yet in the database. The first user is still in it and signs in
        // below.
        later.users = {{QStringLiteral("9833333333"), QStringLiteral("x"), kPassword, {}, {}}};
        START_OR_SKIP(again, on(), later);
        t = token(signIn(*again, kPhone, kPassword)); // the sign-in runs the cleanup
        QVERIFY(!t.isEmpty());
        QCOMPARE(complete(*again, t, unfinished).status, 404);
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/parts/") + unfinished));
        QCOMPARE(request("GET", QUrl(QString(url).replace(firstBase, again->baseUrl()))).body,
                 QByteArray("whole"));
    }

    void concurrentUploads_data()
    {
        addBackends();
    }
    // A hundred clerks upload at once, each on its own connection.
    void concurrentUploads()
    {
        ServerProcess::Options o;
        // The extra `true` at the end is set for this user only; with its token the test then
        // creates the clerks.
        o.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"), {}, true}};
        START_OR_SKIP(s, on(), o);
        const QString admin = token(signIn(*s, kPhone, kPassword));
        constexpr int kCount = 100;
        // A QNetworkAccessManager opens only a few connections to one host and queues the rest.
        // With one manager for each clerk, all hundred requests can really be under way together.
        std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
        for (int i = 0; i < kCount; ++i)
            nams.push_back(std::make_unique<QNetworkAccessManager>());
        // A clerk each: what one user may hold at once is bounded.
        QStringList tokens;
        {
            QList<QNetworkReply *> made;
            // The number is padded to eight digits after "97": clerk 7 gets 9700000007. The
            // sign-in loop below must build it in the same way.
            for (int i = 0; i < kCount; ++i) {
                QNetworkRequest r(s->url(QStringLiteral("/users")));
                r.setRawHeader("Authorization", bearer(admin));
                r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
                made.append(nams[0]->post( // its few connections: the administrator's own
                    r, QByteArray::fromStdString(json{
                           {"name", "clerk"},
                           {"phoneNumber",
                            QStringLiteral("97%1").arg(i, 8, 10, QChar(u'0')).toStdString()},
                           {"password",
                            "clerk password"}}.dump())));
            }
            for (QNetworkReply *r : made) {
                QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 120000);
                QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
                r->deleteLater();
            }
            for (int i = 0; i < kCount; ++i) {
                tokens.append(token(signIn(*s, QStringLiteral("97%1").arg(i, 8, 10, QChar(u'0')),
                                           QStringLiteral("clerk password"))));
                QVERIFY(!tokens.last().isEmpty());
            }
        }
        QList<QByteArray> contents;
        // Sizes run from 20000 to 20099 bytes and each file has its own seed, so bytes ending up
        // in a wrong clerk's file would be noticed in the comparison at the end. All are far below
        // kPart, so part 0 is the whole file.
        for (int i = 0; i < kCount; ++i)
            contents.append(bytesOf(20000 + i, char(i)));
        // One round of requests, all in flight together; the answers in order.
        const auto round = [&](const std::function<QNetworkReply *(int)> &startOne) {
            // All requests are started before the first is waited for; waiting inside this loop
            // would send them one by one.
            QList<QNetworkReply *> replies;
            for (int i = 0; i < kCount; ++i)
                replies.append(startOne(i));
            QList<Answer> answers;
            for (QNetworkReply *r : replies) {
                // A reply may have finished while an earlier one was being waited for. Its signal
                // has already been sent then, and a new loop would sit until the timer ends it.
                if (!r->isFinished()) {
                    QEventLoop loop;
                    connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                    // Ends the wait after two minutes. The reply then has no status, the answer's
                    // status is 0 and the caller's check fails.
                    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                Answer a;
                a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                a.body = r->readAll();
                answers.append(a);
                r->deleteLater();
            }
            return answers;
        };
        // Signs the request as clerk i, who has to be the owner of the upload in the path.
        const auto req = [&](const QString &path, int i) {
            QNetworkRequest r(s->url(path));
            r.setRawHeader("Authorization", bearer(tokens[i]));
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            return r;
        };
        const QList<Answer> ids = round([&](int i) {
            return nams[i]->post(req(QStringLiteral("/attachments"), i),
                                 announcement("f" + std::to_string(i) + ".pdf", contents[i].size(),
                                              sha256(contents[i])));
        });
        // round() keeps the order of the clerks, so entry i is the upload of clerk i in the two
        // rounds that follow.
        QStringList idList;
        for (const Answer &a : ids) {
            QCOMPARE(a.status, 201);
            idList.append(QString::fromStdString(a.parsed().value("id", std::string())));
        }
        for (const Answer &a : round([&](int i) {
                 return nams[i]->put(
                     req(QStringLiteral("/attachments/%1/parts/0").arg(idList[i]), i), contents[i]);
             }))
            QCOMPARE(a.status, 204);
        const QList<Answer> done = round([&](int i) {
            return nams[i]->post(req(QStringLiteral("/attachments/%1/complete").arg(idList[i]), i),
                                 QByteArray());
        });
        // The files are read back one at a time and without a token, after all completions are in.
        for (int i = 0; i < kCount; ++i) {
            QCOMPARE(done[i].status, 201);
            QCOMPARE(request("GET", QUrl(urlOf(done[i]))).body, contents[i]);
        }
    }

    void completionAnswers_data()
    {
        addBackends();
    }
    // Completing answers with the file's address whenever the file is whole: an
    // empty file, a completion sent twice at once, and one after a stop between
    // the file being put in place and the upload getting its address.
    void completionAnswers()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        // `empty` is the upload's id, not its content. The file has no parts, so it is completed
        // right after it was announced.
        const QString empty = send(*s, t, "blank.pdf", QByteArray());
        QVERIFY(!empty.isEmpty());
        const Answer done = complete(*s, t, empty);
        QCOMPARE(done.status, 201);
        const Answer read = request("GET", QUrl(urlOf(done)));
        QCOMPARE(read.status, 200);
        QCOMPARE(read.body, QByteArray());

        const QByteArray bytes = bytesOf(2 * kPart + 3, 'r');
        const QByteArray twice = send(*s, t, "twice.pdf", bytes).toLatin1();
        QVERIFY(!twice.isEmpty());
        const QByteArray completion =
            "POST /attachments/" + twice +
            "/complete HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer(t) +
            "\r\nContent-Length: 0\r\n\r\n";
        // Both completions are on the wire before either is answered. The second must give the
        // same address, not a conflict or a second address.
        const auto both = pipeline(s->port(), completion + completion, 2);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[0].first, 201);
        QCOMPARE(both[1].first, 201);
        QCOMPARE(both[1].second, both[0].second);
        // A third completion, sent later on another connection, still gives the same body.
        QCOMPARE(complete(*s, t, QString::fromLatin1(twice)).body, both[0].second);

        // The file renamed into place, the address never stored: what a stop at that
        // moment leaves. Completing again finishes it.
        const QByteArray other = bytesOf(kPart + 9, 's');
        const QString stuck = send(*s, t, "stuck.pdf", other);
        QVERIFY(!stuck.isEmpty());
        const QString hash = QString::fromLatin1(sha256(other));
        // A completed file lies in files/, in a folder named after the first two characters of its
        // hash: one starting with "ab12" goes to files/ab/. That folder may not exist yet, and the
        // rename would fail without it.
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/files/") + hash.left(2)));
        // Takes the gathered parts away from the upload by hand while the database still has it as
        // unfinished. The completion below must find the file at its final place and not ask for
        // the parts again.
        QVERIFY(QFile::rename(
            folder() + QStringLiteral("/parts/") + stuck + QStringLiteral("/data"),
            folder() + QStringLiteral("/files/") + hash.left(2) + QLatin1Char('/') + hash));
        const Answer finished = complete(*s, t, stuck);
        QCOMPARE(finished.status, 201);
        QCOMPARE(request("GET", QUrl(urlOf(finished))).body, other);
    }

    void tokensNeverLogged_data()
    {
        addBackends();
    }
    // However the request target spells an attachment's address (absolute form,
    // percent-encoded letters), it is served and routed as the plain path is, and
    // the log shows the path without the token.
    void tokensNeverLogged()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        const QString id = send(*s, t, "scan.pdf", "content");
        const QString url = urlOf(complete(*s, t, id));
        QVERIFY(!url.isEmpty());
        // Has the form /attachments/<token>/scan.pdf. Splitting at '/' gives an empty first piece,
        // so the token is piece 2.
        const QByteArray path = QUrl(url).path(QUrl::FullyEncoded).toLatin1();
        // This local hides the token() function for the rest of the test, so the sign-in has to be
        // done before it.
        const QByteArray token = path.split('/').at(2);
        QCOMPARE(token.size(), 32);
        // %61 is the letter 'a'. The token's first character is spelled the same way, so an 'f'
        // becomes %66; once decoded, the path is the plain one again.
        QByteArray percent = path;
        percent.replace("/attachments/", "/%61ttachments/");
        percent.replace(token, "%" + QByteArray::number(token.at(0), 16) + token.mid(1));
        QByteArray wire;
        // In turn: the absolute form, the percent-encoded path, the plain path with the token
        // repeated in the query, and a path in capitals. The last names no route and gets 404, yet
        // its token must stay out of the log too.
        for (const QByteArray &target : {url.toLatin1(), percent, path + "?t=" + token,
                                         QByteArray("/ATTACHMENTS/" + token + "/x")})
            wire += "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const auto got = pipeline(s->port(), wire, 4);
        QCOMPARE(got.size(), 4);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(got[i].first, 200);
            QCOMPARE(got[i].second, QByteArray("content"));
        }
        QCOMPARE(got[3].first, 404);
        // All three served spellings must be logged as the same line. The status follows the name
        // directly, so the query is not in it either.
        QTRY_VERIFY_WITH_TIMEOUT(
            s->serverLog().count("GET /attachments/\xe2\x80\xa6/scan.pdf 200") == 3, 10000);
        QVERIFY2(!s->serverLog().contains(token), s->serverLog().constData());
    }

    void quotas_data()
    {
        addBackends();
    }
    // Per user: at most 20 unfinished uploads and 256 MB of them, and the bytes a day
    // allows (settable); another user is not held back by them.
    void quotas()
    {
        START_OR_SKIP(s, on());
        const QString t = token(signIn(*s, kPhone, kPassword));
        const QString other = token(signIn(*s, kOtherPhone, kOtherPassword));
        // Only announces; no bytes are sent, so the limits must count announced sizes. The hash is
        // well formed but belongs to no file, which does not matter here as these uploads are
        // never completed. Inside the lambda, `on` is the server and hides the method of that
        // name.
        const auto announce = [](ServerProcess &on, const QString &who, qint64 size) {
            return request("POST", on.url(QStringLiteral("/attachments")),
                           announcement("a.pdf", size, QByteArray(64, 'a')), auth(who));
        };
        // Ten of these make 250 MB and stay under the 256 MB; the eleventh would go over it.
        constexpr qint64 kBig = 25 * kPart;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(announce(*s, t, kBig).status, 201);
        const Answer tooMuch = announce(*s, t, kBig); // 275 MB unfinished
        QCOMPARE(tooMuch.status, 429);
        QVERIFY(tooMuch.headers.contains("retry-after"));
        // The refused announcement does not count. These ten bring the user to 20 unfinished
        // uploads, and their 100 bytes still fit under the 256 MB, so the next refusal is due to
        // the count alone.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(announce(*s, t, 10).status, 201);
        QCOMPARE(announce(*s, t, 10).status, 429); // a 21st unfinished one
        QCOMPARE(announce(*s, other, kBig).status, 201);
        s->stop();

        START_OR_SKIP(daily, on() << QStringLiteral("--max-upload-bytes-per-day")
                                  << QStringLiteral("3000"));
        const QString d = token(signIn(*daily, kPhone, kPassword));
        // Completed, so it no longer counts as unfinished, but its 2000 bytes stay charged to the
        // day.
        const QString id = send(*daily, d, "done.pdf", bytesOf(2000, 'd'));
        QCOMPARE(complete(*daily, d, id).status, 201);
        const Answer overDay = announce(*daily, d, 1500); // nothing unfinished, 3500 today
        QCOMPARE(overDay.status, 429);
        QVERIFY(overDay.headers.contains("retry-after"));
        // 2000 + 900 = 2900 fits into 3000, which also shows that the refused 1500 were not
        // charged.
        QCOMPARE(announce(*daily, d, 900).status, 201);
        QCOMPARE(announce(*daily, token(signIn(*daily, kOtherPhone, kOtherPassword)), 1500).status,
                 201);
    }

    void unfinishedRemovedOnATimer_data()
    {
        addBackends();
    }
    // A day after they were announced, unfinished parts go without anyone signing in;
    // a week after completion, a file no record names goes too, and one a record
    // names stays.
    void unfinishedRemovedOnATimer()
    {
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        ServerProcess::Options o;
        o.testNow = t0.toString(Qt::ISODate).toLatin1();
        START_OR_SKIP(s, on(), o);
        const QString t = token(signIn(*s, kPhone, kPassword));
        const QString unfinished = send(*s, t, "half.png", bytesOf(kPart + 10, 'q'));
        // Two files are completed with different contents, as files are kept by content and equal
        // ones would share one file. Only the second gets a record that names it.
        const QString lonely = urlOf(complete(*s, t, send(*s, t, "lonely.png", "lonely")));
        const QString named = urlOf(complete(*s, t, send(*s, t, "named.png", "named")));
        QVERIFY(!unfinished.isEmpty() && !lonely.isEmpty() && !named.isEmpty());
        QCOMPARE(request("POST", s->url(QStringLiteral("/dartas")),
                         QByteArray::fromStdString(
                             json{{"subject", "x"}, {"attachedFile", named.toStdString()}}.dump()),
                         auth(t))
                     .status,
                 201);
        const QString firstBase = s->baseUrl();
        s->stop();
        // Counts the files below a folder at any depth; directories are not counted, and a folder
        // that does not exist gives 0.
        const auto filesUnder = [](const QString &dir) {
            int n = 0;
            for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
                 it.next())
                ++n;
            return n;
        };
        QCOMPARE(filesUnder(folder() + QStringLiteral("/files")), 2);

        ServerProcess::Options later;
        later.database = s->databasePath();
        later.testNow = t0.addSecs(25 * 3600).toString(Qt::ISODate).toLatin1();
        later.users = {{QStringLiteral("9833333333"), QStringLiteral("x"), kPassword, {}, {}}};
        START_OR_SKIP(dayLater, on(), later);
        // No request has been sent to this server yet, so the parts can only go through its own
        // cleanup. The test polls because that does not happen at a fixed moment.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFileInfo::exists(folder() + QStringLiteral("/parts/") + unfinished), 10000);
        QCOMPARE(filesUnder(folder() + QStringLiteral("/files")), 2); // a day is not a week
        // Stopped before the next server opens the same database and folder.
        dayLater->stop();

        // Eight days from t0, not from the day-later server: one day past the week a completed
        // file without a record is given. The options keep the same database; only the time and
        // the user to add are replaced.
        later.testNow = t0.addSecs(8 * 24 * 3600).toString(Qt::ISODate).toLatin1();
        later.users = {{QStringLiteral("9844444444"), QStringLiteral("y"), kPassword, {}, {}}};
        START_OR_SKIP(weekLater, on(), later);
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(folder() + QStringLiteral("/files")), 1, 10000);
        // Addresses were handed out by the first server, so their base is replaced by that of the
        // server now running.
        const auto at = [&](const QString &url) {
            return request("GET", QUrl(QString(url).replace(firstBase, weekLater->baseUrl())));
        };
        QCOMPARE(at(lonely).status, 404);
        QCOMPARE(at(named).body, QByteArray("named"));
        // A record cannot be given the address of a file that is gone.
        const QString t2 = token(signIn(*weekLater, kPhone, kPassword));
        // The address has the right form and base for this server, so the 409 comes from the file
        // being gone.
        const QString lonelyHere = QString(lonely).replace(firstBase, weekLater->baseUrl());
        QCOMPARE(
            request("POST", weekLater->url(QStringLiteral("/dartas")),
                    QByteArray::fromStdString(
                        json{{"subject", "y"}, {"attachedFile", lonelyHere.toStdString()}}.dump()),
                    auth(t2))
                .status,
            409);
    }

    // Has no data rows, so it can call neither start() nor shared() and runs the program itself.
    // Attachments are asked for while listening on all interfaces and without a public address.
    // The command has to end with exit code 2 and an error that names --public-url.
    void commandLine()
    {
        ServerProcess s;
        const auto r =
            s.run({QStringLiteral("serve"), QStringLiteral("--database"),
                   m_folder->filePath(QStringLiteral("x.db")), QStringLiteral("--listen"),
                   QStringLiteral("0.0.0.0:0"), QStringLiteral("--tls-cert"), QStringLiteral("c"),
                   QStringLiteral("--tls-key"), QStringLiteral("k"),
                   QStringLiteral("--attachments"), folder()});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--public-url"), r.err.constData());
    }
};

// Creates the application object, whose event loop the network calls need, and runs the slots
// above. The .moc include is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
