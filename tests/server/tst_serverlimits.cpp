// darta-server against hostile and oversized input, on both storage back
// ends: what it refuses, what it never stores, and that it stays up.

#include "records/recordlist.h"
#include "serverapi.h"
#include "serverprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace serverapi;

namespace {

// The account start() creates when a test names no users of its own. Tests that restart the server
// on the same database sign in with this pair again, without passing users a second time.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");

// {"subject":"a","x":[[…]]} with `levels` levels in all (the body object is one).
QByteArray nestedBody(int levels, char open = '[')
{
    // The step is repeated levels - 1 times because the body object is already the first level.
    // nestedBody(3) gives {"subject":"a","x":[[1]]}, with '{' it gives
    // {"subject":"a","x":{"k":{"k":1}}}, and nestedBody(1) is a flat body with x set to 1.
    const char close = open == '[' ? ']' : '}';
    const QByteArray step = open == '[' ? QByteArray("[") : QByteArray("{\"k\":");
    QByteArray b = "{\"subject\":\"a\",\"x\":";
    for (int i = 1; i < levels; ++i)
        b += step;
    // The innermost value keeps the object form valid: a "k": with nothing after it would be a
    // syntax error, and a 400 would then say nothing about depth.
    b += '1';
    for (int i = 1; i < levels; ++i)
        b += close;
    return b + '}';
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

private:
    // Returns null in one case, PostgreSQL without DC_TEST_PG_URL, which the caller turns into a
    // skip. A server that failed to start is still returned, so that START_OR_SKIP can fail the
    // test with its error text.
    std::unique_ptr<ServerProcess> start(ServerProcess::Options options = {})
    {
        // QFETCH reads the current data row, so start() works just in tests whose _data function
        // defines a "backend" column.
        QFETCH(QString, backend);
        if (backend == QLatin1String("postgresql")) {
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
            // A PostgreSQL test gets a database of its own unless the caller names one; otherwise
            // the record counts would include rows from other tests. For SQLite the path is left
            // empty here and read back later through databasePath().
            if (options.database.isEmpty()) options.database = freshPostgresDatabase();
        }
        // The default user is filled in after the caller's options are taken, so a test can change
        // other options, such as the clock, and still sign in with kPhone.
        if (options.users.isEmpty())
            options.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"),
                              QStringLiteral("9")}};
        auto server = std::make_unique<ServerProcess>(options);
        if (!server->start()) qWarning("%s", qPrintable(server->errorString()));
        return server;
    }

    static void addBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    // The path is a parameter so that the same body can be sent to either register, /dartas or
    // /chalanis.
    static Answer post(const ServerProcess &s, const QString &token, const QByteArray &body,
                       const char *path = "/dartas")
    {
        return request("POST", s.url(QLatin1String(path)), body,
                       {{"Authorization", bearer(token)}});
    }
    // The id is appended directly to the path, so a caller's path must end in a slash, as
    // "/chalanis/" does; post() takes its path without one.
    static Answer put(const ServerProcess &s, const QString &token, qint64 id,
                      const QByteArray &body, const char *path = "/dartas/")
    {
        return request("PUT", s.url(QLatin1String(path) + QString::number(id)), body,
                       {{"Authorization", bearer(token)}});
    }
    // The register as the client reads it; -1 when its reader refuses the list.
    static qsizetype clientListSize(const ServerProcess &s, const QString &token,
                                    const char *path = "/dartas")
    {
        // Reading goes through the client's own RecordList parser. Comparing the result with a
        // count therefore checks two things at once: how many records were stored, and that none
        // of them makes the whole list unreadable. A status other than 200 also gives -1, which no
        // expected count equals.
        const Answer a =
            request("GET", s.url(QLatin1String(path)), {}, {{"Authorization", bearer(token)}});
        if (a.status != 200) return -1;
        try {
            return RecordList::fromJson(a.body).size();
        } catch (...) {
            return -1;
        }
    }

// This has to be a macro: QSKIP and QVERIFY2 work by returning from the function they stand in,
// which must be the test itself. It also declares the variable in the test's scope, so the server
// lives until the test ends. Arguments after the name go to start().
#define START_OR_SKIP(var, ...)                                                                    \
    auto var = start(__VA_ARGS__);                                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

private slots:
    void nestingLimit_data()
    {
        addBackends();
    }
    void nestingLimit()
    {
        START_OR_SKIP(s);
        const QString token = ::serverapi::token(signIn(*s, kPhone, kPassword));
        QVERIFY(!token.isEmpty());
        // This record is the target of the PUT requests below, both the accepted one and the
        // refused ones.
        const Answer made = post(*s, token, R"({"subject":"पहिलो"})");
        QCOMPARE(made.status, 201);
        const qint64 id = made.parsed()["id"].get<qint64>();

        // 32 levels are kept, in both registers and on update; 33 are refused.
        QCOMPARE(post(*s, token, nestedBody(32)).status, 201);
        QCOMPARE(post(*s, token, nestedBody(32, '{'), "/chalanis").status, 201);
        QCOMPARE(put(*s, token, id, nestedBody(32, '{')).status, 200);
        // Each shape is one level over the limit or far beyond it. The 100,000 level bodies show
        // that the depth is refused with an ordinary 400 and message rather than by exhausting the
        // stack of a recursive parser.
        const struct
        {
            const char *name;
            QByteArray body;
            bool update;
        } refused[] = {
            {"33 arrays", nestedBody(33), false},
            {"33 objects", nestedBody(33, '{'), false},
            {"100,000 arrays", nestedBody(100000), false},
            {"100,000 arrays, update", nestedBody(100000), true},
            {"33 objects, update", nestedBody(33, '{'), true},
        };
        for (const auto &c : refused) {
            const Answer a = c.update ? put(*s, token, id, c.body) : post(*s, token, c.body);
            QVERIFY2(a.status == 400, c.name);
            // The message is checked too, because a plain syntax error would also give 400.
            QVERIFY2(a.error().find("nested deeper than 32") != std::string::npos, c.name);
        }
        // Brackets inside strings are text, not nesting.
        const QByteArray brackets = QByteArray(200, '[') + "\\\"{" + QByteArray(200, '{');
        // The text holds 200 '[', an escaped quote and 201 '{'. A depth count that took the
        // escaped quote for the end of the string would see the braces after it as nesting and
        // refuse the body.
        QCOMPARE(post(*s, token, "{\"subject\":\"" + brackets + "\"}").status, 201);

        // Every record stored is one the client's list reader takes.
        QCOMPARE(clientListSize(*s, token), qsizetype(3));
        // The three dartas are the first record, the 32 level array and the bracket text; the one
        // chalani is the 32 level object. The five refused requests add nothing.
        QCOMPARE(clientListSize(*s, token, "/chalanis"), qsizetype(1));
        QVERIFY(s->isRunning());
    }

    void sizeLimit_data()
    {
        addBackends();
    }
    void sizeLimit()
    {
        START_OR_SKIP(s);
        const QString token = ::serverapi::token(signIn(*s, kPhone, kPassword));
        // dump() writes the Devanagari subject as UTF-8 bytes and adds no spaces, so every extra
        // 'r' makes the body exactly one byte longer.
        const auto body = [](qsizetype remarks) {
            return QByteArray::fromStdString(
                json{{"subject", "ठूलो"}, {"remarks", std::string(size_t(remarks), 'r')}}.dump());
        };
        // The kept members' JSON: {"subject":"ठूलो","remarks":"…"} is 38 bytes beside the text.
        const qsizetype overhead = body(0).size();
        // 64 * 1024 is 65536, and taking off the measured overhead makes this body exactly 65536
        // bytes, the largest that is accepted. The next one has 65537 and is refused.
        const Answer fits = post(*s, token, body(64 * 1024 - overhead));
        QCOMPARE(fits.status, 201);
        const Answer over = post(*s, token, body(64 * 1024 - overhead + 1));
        QCOMPARE(over.status, 400);
        QVERIFY2(over.error().find("64 KB") != std::string::npos, over.body.constData());
        // The server's own members are not the client's: sent, they do not count.
        const json withOwn{{"subject", "ठूलो"},
                           {"remarks", std::string(size_t(64 * 1024 - overhead), 'r')},
                           {"id", std::string(2000, 'i')}};
        // With its 2000 byte id the request is well over 65536 bytes, yet it is accepted: the
        // limit applies to the members that are kept, not to the request as sent.
        QCOMPARE(post(*s, token, QByteArray::fromStdString(withOwn.dump())).status, 201);

        // An update that would make the record too large is refused and changes nothing.
        const qint64 id = fits.parsed()["id"].get<qint64>();
        // The record already fills the limit, so any added member goes over it, however small the
        // PUT body is. This shows that an update is measured as the merged record and not by what
        // was sent.
        const Answer grow = put(*s, token, id, R"({"documentType":"पत्र"})");
        QCOMPARE(grow.status, 400);
        const Answer list = request("GET", s->url(QStringLiteral("/dartas")), {},
                                    {{"Authorization", bearer(token)}});
        QVERIFY(!list.parsed()[0].contains("documentType"));
        // The two are the record that just fits and the one sent with an id; the body one byte too
        // long was not stored.
        QCOMPARE(clientListSize(*s, token), qsizetype(2));
    }

    void anyBodyUpToOneMegabyte_data()
    {
        addBackends();
    }
    void anyBodyUpToOneMegabyte()
    {
        // Whatever the shape of a body within the size limit, the server answers and stays up.
        START_OR_SKIP(s);
        const QString token = ::serverapi::token(signIn(*s, kPhone, kPassword));
        // The valid target for the PUT half of the loop, and the one record that should be left at
        // the end.
        const qint64 id = post(*s, token, R"({"subject":"a"})").parsed()["id"].get<qint64>();
        const qsizetype mb = 1000 * 1000;
        // Unclosed objects, five bytes a step, so close to 200,000 levels are opened before the
        // input breaks off.
        QByteArray objects = "{";
        while (objects.size() < mb - 8)
            objects += "\"a\":{";
        QByteArray mixed;
        while (mixed.size() < mb - 8)
            mixed += "[{\"a\":";
        // The shapes cover deep nesting left open, deep nesting closed properly, surplus closing
        // braces and one long string. The run of backslashes has an even length, 999,980, so they
        // pair up and the quote after them really ends the string; that body is valid JSON and is
        // refused for another reason than its syntax.
        const struct
        {
            const char *name;
            QByteArray body;
        } shapes[] = {
            {"open arrays", "{\"subject\":\"a\",\"x\":" + QByteArray(mb - 20, '[')},
            {"closed arrays", nestedBody(int(mb / 2 - 20))},
            {"open objects", objects},
            {"arrays and objects", "{\"x\":" + mixed},
            {"a bare array", QByteArray(mb, '[')},
            {"closing brackets", "{\"subject\":\"a\"" + QByteArray(mb - 20, '}')},
            {"one long string", "{\"subject\":\"" + QByteArray(mb - 20, '\\') + "\"}"},
        };
        for (const auto &c : shapes) {
            for (const char *method : {"POST", "PUT"}) {
                // The comparison goes through QByteArrayView so that it looks at the characters;
                // comparing two const char pointers with == would compare addresses.
                const QUrl url = method == QByteArrayView("POST")
                                     ? s->url(QStringLiteral("/dartas"))
                                     : s->url(QStringLiteral("/dartas/") + QString::number(id));
                const Answer a = request(method, url, c.body, {{"Authorization", bearer(token)}});
                QVERIFY2(a.status == 400,
                         qPrintable(QStringLiteral("%1 %2: %3")
                                        .arg(QLatin1String(method), QLatin1String(c.name))
                                        .arg(a.status)));
                // Checked after every request, so that a crash is reported under the name of the
                // shape that caused it.
                QVERIFY2(s->isRunning(), c.name);
            }
            // Sign-in reads a body too.
            QCOMPARE(request("POST", s->url(QStringLiteral("/auth/login")), c.body).status, 400);
        }
        // The one record is the target created at the start: none of the refused POST bodies was
        // stored.
        QCOMPARE(clientListSize(*s, token), qsizetype(1));
    }

    void storedRecordsBeyondLimits_data()
    {
        addBackends();
    }
    void storedRecordsBeyondLimits()
    {
        // Records stored before the limits are named at start and can be put right.
        START_OR_SKIP(s);
        QString token = ::serverapi::token(signIn(*s, kPhone, kPassword));
        const qint64 deep = post(*s, token, R"({"subject":"गहिरो"})").parsed()["id"].get<qint64>();
        const qint64 large =
            post(*s, token, R"({"subject":"ठूलो"})", "/chalanis").parsed()["id"].get<qint64>();
        const qint64 fine = post(*s, token, R"({"subject":"ठीक"})").parsed()["id"].get<qint64>();
        s->stop();
        const QString database = s->databasePath();
        {
            QSqlDatabase db = openDirect(database, QStringLiteral("poke"));
            QVERIFY(db.isOpen());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE records SET body = ? WHERE id = ?"));
            const QByteArray deepBody = nestedBody(40);
            q.bindValue(
                0, QString::fromUtf8(deepBody.left(deepBody.size() - 1) + ",\"remarks\":\"r\"}"));
            q.bindValue(1, deep);
            QVERIFY(q.exec());
            q.bindValue(0, QString::fromStdString(json{
                               {"subject", "ठूलो"},
                               {"big", std::string(70000, 'b')},
                               {"small", "s"}}.dump()));
            q.bindValue(1, large);
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("poke"));

        // The check runs beside serving: held back until a file appears, it leaves the server
        // answering in the meantime.
        QTemporaryDir holdDir;
        const QString hold = holdDir.filePath(QStringLiteral("go"));
        qputenv("DARTA_SERVER_TEST_HOLD_RECORD_CHECK", hold.toLocal8Bit());
        ServerProcess::Options o;
        o.database = database;
        ServerProcess again(o);
        const bool started = again.start();
        qunsetenv("DARTA_SERVER_TEST_HOLD_RECORD_CHECK");
        QVERIFY2(started, qPrintable(again.errorString()));
        QCOMPARE(request("GET", again.url(QStringLiteral("/health"))).status, 200);
        QCOMPARE(clientListSize(again, ::serverapi::token(signIn(again, kPhone, kPassword))),
                 qsizetype(2));
        QVERIFY2(!again.serverLog().contains("darta record") &&
                     !again.serverLog().contains("chalani record"),
                 again.serverLog().constData());
        QFile go(hold);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_VERIFY_WITH_TIMEOUT(again.serverLog().contains("chalani record"), 30000);
        const QByteArray log = again.serverLog();
        QVERIFY2(log.contains("darta record " + QByteArray::number(deep) +
                              ": member \"x\" is nested 40 levels deep"),
                 log.constData());
        QVERIFY2(log.contains("chalani record " + QByteArray::number(large) + ": its members take"),
                 log.constData());
        QVERIFY2(log.contains("the largest is \"big\""), log.constData());
        QVERIFY(!log.contains("record " + QByteArray::number(fine) + ":"));

        // A PUT that leaves the deep member is refused, naming it; one that replaces it works.
        token = ::serverapi::token(signIn(again, kPhone, kPassword));
        const Answer keep = put(again, token, deep, R"({"remarks":"नयाँ"})");
        QCOMPARE(keep.status, 400);
        QVERIFY2(keep.error().find("\"x\"") != std::string::npos, keep.body.constData());
        QCOMPARE(put(again, token, deep, R"({"x":null})").status, 200);
        QCOMPARE(put(again, token, large, R"({"big":"b"})", "/chalanis/").status, 200);
        QCOMPARE(clientListSize(again, token), qsizetype(2));
    }

    void idempotencyKeyReuse_data()
    {
        addBackends();
    }
    void idempotencyKeyReuse()
    {
        // Two processes on one database: a key's answer is the same from either, and a key
        // reused for another request is refused by either, applying nothing.
        START_OR_SKIP(a);
        // The second process shares nothing with the first but the database, so whatever it knows
        // about a key must have been stored there.
        ServerProcess::Options o;
        o.database = a->databasePath();
        ServerProcess b(o);
        QVERIFY2(b.start(), qPrintable(b.errorString()));
        const QString ta = ::serverapi::token(signIn(*a, kPhone, kPassword));
        const QString tb = ::serverapi::token(signIn(b, kPhone, kPassword));
        const auto send = [](const ServerProcess &s, const QString &t, const QByteArray &method,
                             const QString &path, const QByteArray &body, const QByteArray &key) {
            return request(method, s.url(path), body,
                           {{"Authorization", bearer(t)}, {"Idempotency-Key", key}});
        };
        const QByteArray body = R"({"subject":"एक पटक"})";
        const Answer first = send(*a, ta, "POST", QStringLiteral("/dartas"), body, "k1");
        QCOMPARE(first.status, 201);
        const Answer replayed = send(b, tb, "POST", QStringLiteral("/dartas"), body, "k1");
        QCOMPARE(replayed.status, 201);
        // The replay must repeat the first body byte for byte, including the id it was given; the
        // header is what tells the client that nothing new was created.
        QCOMPARE(replayed.body, first.body);
        QCOMPARE(replayed.headers.value("idempotent-replayed"), QByteArray("true"));

        const QString id = QString::number(first.parsed()["id"].get<qint64>());
        // Method, path and body all belong to what a key stands for. The last case differs from
        // the first request by a single space, so bodies are compared as sent and not as parsed
        // JSON.
        const struct
        {
            const char *name;
            QByteArray method;
            QString path;
            QByteArray body;
        } reuses[] = {
            {"another body", "POST", QStringLiteral("/dartas"), R"({"subject":"अर्को"})"},
            {"another register", "POST", QStringLiteral("/chalanis"), body},
            {"a PUT", "PUT", QStringLiteral("/dartas/") + id, body},
            {"the same body written otherwise", "POST", QStringLiteral("/dartas"),
             R"({ "subject":"एक पटक"})"},
        };
        for (const auto &c : reuses) {
            for (ServerProcess *s : {a.get(), &b}) {
                // The key stays "k1" throughout, and each process is sent the token that was
                // obtained from it.
                const Answer r = send(*s, s == &b ? tb : ta, c.method, c.path, c.body, "k1");
                QVERIFY2(r.status == 422, c.name);
                QVERIFY2(r.error().find("Idempotency-Key") != std::string::npos, c.name);
            }
        }
        // A PUT's key works the same way.
        const QString put = QStringLiteral("/dartas/") + id;
        // The key is first used on b and repeated on a, the opposite direction to "k1". The third
        // request has other remarks and must be refused, which the stored "पहिलो" confirms below.
        QCOMPARE(send(b, tb, "PUT", put, R"({"remarks":"पहिलो"})", "k2").status, 200);
        QCOMPARE(send(*a, ta, "PUT", put, R"({"remarks":"पहिलो"})", "k2").status, 200);
        QCOMPARE(send(*a, ta, "PUT", put, R"({"remarks":"दोस्रो"})", "k2").status, 422);

        const Answer dartas =
            request("GET", a->url(QStringLiteral("/dartas")), {}, {{"Authorization", bearer(ta)}});
        QCOMPARE(dartas.parsed().size(), size_t(1));
        QCOMPARE(dartas.parsed()[0]["subject"].get<std::string>(), std::string("एक पटक"));
        QCOMPARE(dartas.parsed()[0]["remarks"].get<std::string>(), std::string("पहिलो"));
        QCOMPARE(clientListSize(b, tb, "/chalanis"), qsizetype(0));
    }

    void throttleAcrossProcesses_data()
    {
        addBackends();
    }
    void throttleAcrossProcesses()
    {
        START_OR_SKIP(a);
        ServerProcess::Options o;
        o.database = a->databasePath();
        ServerProcess b(o);
        QVERIFY2(b.start(), qPrintable(b.errorString()));
        // Failures on either process count together: 3 on one and 2 on the other block the
        // number on both, the right password included.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(signIn(i < 3 ? *a : b, kPhone, QStringLiteral("wrong")).status, 401);
        for (ServerProcess *s : {a.get(), &b}) {
            const Answer blocked = signIn(*s, kPhone, kPassword);
            QCOMPARE(blocked.status, 429);
            QCOMPARE(blocked.headers.value("retry-after"), QByteArray("60"));
        }
        // A process started now knows it too.
        ServerProcess c(o);
        QVERIFY2(c.start(), qPrintable(c.errorString()));
        QCOMPARE(signIn(c, kPhone, kPassword).status, 429);
        // The number was refused from this address, not the address: another number from
        // it is still checked.
        QCOMPARE(signIn(b, QStringLiteral("9800000000"), QStringLiteral("x")).status, 401);
    }

    void tokensPerUser_data()
    {
        QTest::addColumn<QString>("backend");
        // The cap becomes a command line option when it is above zero; a row with 0 tests the
        // limit the server uses by itself, which is 20 here.
        QTest::addColumn<int>("cap"); // 0: the default
        QTest::newRow("sqlite, default") << QStringLiteral("sqlite") << 0;
        QTest::newRow("sqlite, --max-tokens-per-user 3") << QStringLiteral("sqlite") << 3;
        QTest::newRow("postgresql, --max-tokens-per-user 3") << QStringLiteral("postgresql") << 3;
    }
    void tokensPerUser()
    {
        QFETCH(int, cap);
        ServerProcess::Options options;
        // The server's clock is set so that the later run can be put 31 days ahead without
        // waiting.
        options.testNow = "2025-01-10T10:00:00Z";
        if (cap > 0)
            options.extraServeArgs = {QStringLiteral("--max-tokens-per-user"),
                                      QString::number(cap)};
        START_OR_SKIP(s, options);
        // Two sign-ins more than the limit are made. With a cap of 3 that is five tokens, of which
        // numbers 0 and 1 must give 401 and numbers 2 to 4 must give 200.
        const int keep = cap > 0 ? cap : 20;
        QStringList tokens;
        for (int i = 0; i < keep + 2; ++i)
            tokens << ::serverapi::token(signIn(*s, kPhone, kPassword));
        // The oldest two ended; the newest `keep` work.
        for (int i = 0; i < tokens.size(); ++i) {
            const int status = request("GET", s->url(QStringLiteral("/dartas")), {},
                                       {{"Authorization", bearer(tokens.at(i))}})
                                   .status;
            QVERIFY2(status == (i < 2 ? 401 : 200), qPrintable(QString::number(i)));
        }
        if (cap == 0) return;

        // 31 days on, every token has expired; the next sign-in removes their rows.
        s->stop();
        // The second server opens the same database with the clock moved on, so the old tokens are
        // still stored when it starts.
        options.database = s->databasePath();
        options.users.clear();
        options.testNow = "2025-02-10T10:00:00Z";
        ServerProcess later(options);
        QVERIFY2(later.start(), qPrintable(later.errorString()));
        QVERIFY(!::serverapi::token(signIn(later, kPhone, kPassword)).isEmpty());
        later.stop();
        {
            QSqlDatabase db = openDirect(options.database, QStringLiteral("count"));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tokens")) && q.next());
            // A single row is the token just issued. The cap of 3 alone would have let two older
            // ones stay, so this count shows that expired tokens are removed as well.
            QCOMPARE(q.value(0).toInt(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
    }

    void storageFull()
    {
        // A database that cannot grow (as on a full disk) answers 507, and keeps serving reads.
        qputenv("DARTA_SERVER_TEST_MAX_PAGES", "60");
        // The variable has to be set before start() and is removed right after it. The result is
        // kept in a variable for that reason: QVERIFY2 may return from the test, which would leave
        // the limit set for the tests that follow.
        ServerProcess s({.users = {{kPhone, QStringLiteral("राम"), kPassword, {}, {}}}});
        const bool started = s.start();
        qunsetenv("DARTA_SERVER_TEST_MAX_PAGES");
        QVERIFY2(started, qPrintable(s.errorString()));
        const QString token = ::serverapi::token(signIn(s, kPhone, kPassword));
        // 60,000 bytes of remarks stay under the 64 KB record limit, so a refusal comes from the
        // storage and not from the size check.
        const QByteArray big = QByteArray::fromStdString(
            json{{"subject", "ठूलो"}, {"remarks", std::string(60000, 'r')}}.dump());
        Answer a;
        int created = 0;
        // The loop ends at the first answer other than 201, which stays in a for the checks below.
        // Forty records are the upper bound, so a limit that has no effect fails the test instead
        // of looping on.
        for (int i = 0; i < 40 && (a = post(s, token, big)).status == 201; ++i)
            ++created;
        QCOMPARE(a.status, 507);
        QCOMPARE(a.body, QByteArray("{\"error\":\"the server\'s storage is full\"}"));
        QVERIFY(created > 0);
        // The list is read after the 507: reads still work, and the record that was refused is not
        // half stored.
        QCOMPARE(clientListSize(s, token), qsizetype(created));
        QVERIFY(s.serverLog().contains("test page limit in use"));
    }

    void privateDatabaseFiles()
    {
#ifndef Q_OS_UNIX
        QSKIP("file modes are POSIX");
#else
        // Whatever the umask, every command that makes a database makes it 0600, and SQLite
        // gives its -wal and -shm the same mode.
        const mode_t old = ::umask(0);
        QTemporaryDir dir;
        // Gives -1 for a file that does not exist, so a missing file fails the comparison with
        // 0600 instead of passing unnoticed.
        const auto mode = [&](const QString &name) {
            struct stat st = {};
            return ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0
                       ? int(st.st_mode & 0777)
                       : -1;
        };
        const ServerProcess runner;
        const QString added = dir.filePath(QStringLiteral("added.sqlite"));
        const ServerProcess::Result add = runner.run(
            {QStringLiteral("add-user"), QStringLiteral("--database"), added,
             QStringLiteral("--phone"), kPhone, QStringLiteral("--name"), QStringLiteral("राम")},
            kPassword.toUtf8() + '\n');
        QCOMPARE(add.exitCode, 0);
        QCOMPARE(mode(QStringLiteral("added.sqlite")), 0600);
        const ServerProcess::Result seeded =
            runner.run({QStringLiteral("seed-demo"), QStringLiteral("--database"),
                        dir.filePath(QStringLiteral("seeded.sqlite"))});
        QCOMPARE(seeded.exitCode, 0);
        QCOMPARE(mode(QStringLiteral("seeded.sqlite")), 0600);

        ServerProcess serving({.database = dir.filePath(QStringLiteral("served.sqlite"))});
        QVERIFY2(serving.start(), qPrintable(serving.errorString()));
        // Checked while the server runs, since SQLite normally removes the -wal and -shm files
        // when the last connection closes.
        for (const char *name : {"served.sqlite", "served.sqlite-wal", "served.sqlite-shm"})
            QVERIFY2(mode(QLatin1String(name)) == 0600, name);
        QVERIFY(!serving.serverLog().contains("other users"));
        serving.stop();

        // An existing database others can read is served, with a warning.
        QVERIFY(::chmod(QFile::encodeName(added).constData(), 0644) == 0);
        ::umask(022);
        ServerProcess readable({.database = added});
        QVERIFY2(readable.start(), qPrintable(readable.errorString()));
        QTRY_VERIFY(readable.serverLog().contains("other users of this machine can read"));
        // The warning has to give the path and the mode in octal, so that whoever runs the server
        // can see which file to change.
        QVERIFY(readable.serverLog().contains(QFile::encodeName(added) + " (mode 0644)"));
        readable.stop();
        ::umask(old);
#endif
    }
};

QTEST_MAIN(TestServerLimits)
#include "tst_serverlimits.moc"
