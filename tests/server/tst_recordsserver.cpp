// API tests of the real darta-server on both storage back ends. Every test
// has a `backend` column: "sqlite" uses a temporary file, "postgresql" a
// fresh database in the cluster that DC_TEST_PG_URL names (skipped when it is
// not set; scripts/run-tests.sh starts one).

#include "serverapi.h"
#include "serverprocess.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

using namespace serverapi;

// Compares two JSON values by their text (member order included).
#define JCOMPARE(a, b)                                                                             \
    QCOMPARE(QString::fromStdString(json(a).dump()), QString::fromStdString(json(b).dump()))

namespace {

// start() registers this phone and password as the first user, and login() takes them as defaults,
// so a test that names no user signs in as this one. loginFailures() repeats the number as text in
// its JSON bodies; after a change here alone its wrong-password case would turn into a second
// unknown phone.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
// The second user is in department 2 and has no ward, so tests can tell whose name and department
// a record carries and whether limits and idempotency keys are kept apart per user.
const QString kOtherPhone = QStringLiteral("9822222222");
const QString kOtherPassword = QStringLiteral("other-secret-9");
// A name that needs escaping in JSON.
const QString kOtherName = QStringLiteral("Sita \"S\" Rai \\ \u0001 सीता");

} // namespace

// Each test starts real server processes and talks to them over HTTP, so a row shares no server
// with another row. Most slots go through START_OR_SKIP and start(), which read the backend column
// that the matching _data slot adds; tls() and commandLine() have no such column and build a
// ServerProcess themselves. Tests that need another clock or a restart stop the first server and
// start a new one on its databasePath(), which is how state is carried over.
class TestRecordsServer : public QObject
{
    Q_OBJECT

private:
    // Starts a server for the current row's backend, with the two test users.
    std::unique_ptr<ServerProcess> start(ServerProcess::Options options = {})
    {
        // QFETCH needs a column named backend in the current test's data, so a test without a
        // _data slot cannot call start().
        QFETCH(QString, backend);
        if (backend == QLatin1String("postgresql")) {
            // Null means one thing only, that this row is to be skipped. A server that was made
            // but failed to start is still returned, so that the macro can report its error.
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return nullptr;
            // A database named by the caller is kept, otherwise each PostgreSQL row gets its own.
            // For SQLite the option stays as it came, and tests read the place in use from
            // databasePath().
            if (options.database.isEmpty()) options.database = freshPostgresDatabase();
        }
        // Seeding brings its own accounts, which tests read from demoUsers(), so the two test
        // users are added only without it and only when the caller listed none.
        if (options.users.isEmpty() && !options.seedDemo)
            options.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"),
                              QStringLiteral("9")},
                             {kOtherPhone, kOtherName, kOtherPassword, QStringLiteral("2"), {}}};
        auto server = std::make_unique<ServerProcess>(options);
        // The failure is only a warning here because this function returns a value and cannot end
        // the test; START_OR_SKIP does that with isRunning().
        if (!server->start()) qWarning("%s", qPrintable(server->errorString()));
        return server;
    }

    // The PostgreSQL row is added even when no cluster is set, so the run reports it as skipped
    // instead of leaving it out.
    static void addBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    // Gives the token, or an empty string for any status but 200, so a wrong password (401) and a
    // blocked one (429) look the same. Tests that care which it was send the request themselves.
    static QString login(ServerProcess &s, const QString &phone = kPhone,
                         const QString &password = kPassword)
    {
        const Answer a = request("POST", s.url(QStringLiteral("/auth/login")),
                                 QByteArray::fromStdString(json{
                                     {"phoneNumber", phone.toStdString()},
                                     {"password",
                                      password.toStdString()}}.dump()));
        if (a.status != 200) return {};
        return QString::fromStdString(a.parsed().value("token", std::string()));
    }

    // A failed request gives a null value, not an empty list. Comparing with json::array() tells
    // the two apart ("null" against "[]"), while size() is 0 for both.
    static json list(ServerProcess &s, const QString &token, const char *path = "/dartas")
    {
        const Answer a =
            request("GET", s.url(QLatin1String(path)), {}, {{"Authorization", bearer(token)}});
        return a.status == 200 ? a.parsed() : json();
    }

    // Returns the whole answer, so callers can check refusals as well as records. The path picks
    // the register, and the body goes out with its members in the order they have in the value.
    static Answer create(ServerProcess &s, const QString &token, const json &body,
                         const char *path = "/dartas", const QByteArray &key = {})
    {
        QList<std::pair<QByteArray, QByteArray>> h{{"Authorization", bearer(token)}};
        // Without a key the header is left out altogether rather than sent empty, so ordinary
        // creations do not take part in the replay rules that idempotentReplay() checks.
        if (!key.isEmpty()) h.append({"Idempotency-Key", key});
        return request("POST", s.url(QLatin1String(path)), QByteArray::fromStdString(body.dump()),
                       h);
    }

// A macro and not a function, because QSKIP and QVERIFY2 return from the function they stand in
// and must end the test itself. The variable is declared in the test's own scope, so the server
// lives until the test returns. It expands to several statements and cannot be the body of an if
// without braces.
#define START_OR_SKIP(var, ...)                                                                    \
    auto var = start(__VA_ARGS__);                                                                 \
    if (!var) QSKIP("DC_TEST_PG_URL is not set");                                                  \
    QVERIFY2(var->isRunning(), qPrintable(var->errorString()))

private slots:
    void shapes_data()
    {
        addBackends();
    }
    // Pins the JSON a client depends on: member names, their types, and that a creation's answer
    // and the list show the same record.
    void shapes()
    {
        START_OR_SKIP(s);
        // Sent by hand because the helper keeps only the token, and here the headers and the user
        // object matter too. This local variable hides the helper of the same name for the rest of
        // the test.
        const Answer login = request("POST", s->url(QStringLiteral("/auth/login")),
                                     QByteArray::fromStdString(json{
                                         {"phoneNumber", kPhone.toStdString()},
                                         {"password",
                                          kPassword.toStdString()}}.dump()));
        QCOMPARE(login.status, 200);
        QVERIFY(login.headers.value("content-type").startsWith("application/json"));
        const json lj = login.parsed();
        QVERIFY(lj["token"].is_string());
        QVERIFY(lj["token"].get<std::string>().size() >= 40);
        const json &u = lj["user"];
        QVERIFY(u["id"].is_number_integer());
        QCOMPARE(u["name"].get<std::string>(), std::string("राम थापा"));
        QCOMPARE(u["phoneNumber"].get<std::string>(), kPhone.toStdString());
        // dump() gives the JSON text, so this checks the type along with the value: the number 4
        // is written 4, while a string would be written with quotes. The user was set up with the
        // text "4", and the API must answer with a number.
        QCOMPARE(u["departmentId"].dump(), std::string("4"));
        QCOMPARE(u["wardNumber"].dump(), std::string("9"));
        QCOMPARE(u["department"]["id"].dump(), std::string("4"));
        QVERIFY(u["department"]["name"].is_string());
        // Neither the password nor its hash may leave the server with the user object.
        QVERIFY(!u.contains("password") && !u.contains("passwordHash"));
        const QString token = QString::fromStdString(lj["token"].get<std::string>());

        JCOMPARE(list(*s, token), json::array());
        const Answer c = create(*s, token,
                                {{"subject", "पहिलो पत्र"},
                                 {"documentDate", "2024-08-28"},
                                 {"receiverInfo", "जिल्ला प्रशासन कार्यालय"},
                                 {"documentType", "पत्र"},
                                 {"isConfidential", false}});
        QCOMPARE(c.status, 201);
        const json r = c.parsed();
        QVERIFY(r["id"].is_number_integer());
        QCOMPARE(r["dartaNumber"].get<int>(), 1);
        // No clock is set for this server, so the year is not known here and only its form is
        // checked. "2081/82" fits; Devanagari digits do not, since \d matches only ASCII digits by
        // default. The exact years are checked in numberingAcrossFiscalYears().
        QVERIFY(QString::fromStdString(r["financialYear"].get<std::string>())
                    .contains(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}$"))));
        for (const char *k : {"createdAt", "updatedAt"}) {
            // Qt reads a text that ends in Z as UTC, one without a zone as local time, and one
            // like +05:45 as an offset. The timeSpec() check therefore refuses times that name the
            // right moment in another form.
            const QDateTime t = QDateTime::fromString(
                QString::fromStdString(r[k].get<std::string>()), Qt::ISODateWithMs);
            QVERIFY2(t.isValid() && t.timeSpec() == Qt::UTC, k);
        }
        JCOMPARE(r["createdBy"]["id"], u["id"]);
        JCOMPARE(r["createdBy"]["name"], u["name"]);
        QCOMPARE(r["department"]["id"].dump(), std::string("4"));
        QCOMPARE(r["subject"].get<std::string>(), std::string("पहिलो पत्र"));

        // A second record, and the other register numbers on its own.
        QCOMPARE(create(*s, token, {{"subject", "दोस्रो"}}).parsed()["dartaNumber"].get<int>(), 2);
        const Answer ch = create(*s, token, {{"subject", "चलानी"}}, "/chalanis");
        QCOMPARE(ch.status, 201);
        QCOMPARE(ch.parsed()["chalaniNumber"].get<int>(), 1);
        // A record carries only the number of its own register.
        QVERIFY(!ch.parsed().contains("dartaNumber"));

        const json all = list(*s, token);
        QVERIFY(all.is_array());
        QCOMPARE(all.size(), size_t(2));
        JCOMPARE(all[0], r); // the list shows the record as its creation answered
        QCOMPARE(all[1]["subject"].get<std::string>(), std::string("दोस्रो"));
        QCOMPARE(list(*s, token, "/chalanis").size(), size_t(1));
    }

    void loginFailures_data()
    {
        addBackends();
    }
    // Covers sign-ins that fail and the answers to malformed ones. The bodies are raw bytes, so
    // text that is not JSON can be sent as well.
    void loginFailures()
    {
        START_OR_SKIP(s);
        const auto attempt = [&](const QByteArray &body) {
            return request("POST", s->url(QStringLiteral("/auth/login")), body);
        };
        const Answer wrongPassword = attempt(R"({"phoneNumber":"9811111111","password":"nope"})");
        const Answer unknownPhone = attempt(R"({"phoneNumber":"9800000123","password":"nope"})");
        QCOMPARE(wrongPassword.status, 401);
        QCOMPARE(unknownPhone.status, 401);
        QCOMPARE(wrongPassword.body, unknownPhone.body); // nothing tells the two apart
        QVERIFY(wrongPassword.parsed()["error"].is_string());
        QCOMPARE(attempt("not json").status, 400);
        QCOMPARE(attempt(R"({"phoneNumber":"9811111111"})").status, 400);
        // The path exists but takes POST only, so another method gets 405 and not 404.
        QCOMPARE(request("GET", s->url(QStringLiteral("/auth/login"))).status, 405);
        QVERIFY(!login(*s).isEmpty()); // two failures do not lock anyone out
    }

    void throttle_data()
    {
        // Two limits are tried on each back end: five failures for one phone number, and twenty
        // from one address spread over different numbers.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("samePhone");
        QTest::addColumn<int>("failures");
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/one phone", b) << QString::fromLatin1(b) << true << 5;
            QTest::addRow("%s/one address", b) << QString::fromLatin1(b) << false << 20;
        }
    }
    void throttle()
    {
        QFETCH(bool, samePhone);
        QFETCH(int, failures);
        START_OR_SKIP(s);
        for (int i = 0; i < failures; ++i) {
            // In the address rows i runs from 0 to 19 and gives 9800000000 to 9800000019, none of
            // them registered. The first user's phone has no failure of its own there, so the
            // refusal that follows can only come from the address limit.
            const QString phone =
                samePhone ? kPhone : QStringLiteral("98000000%1").arg(i, 2, 10, QLatin1Char('0'));
            QCOMPARE(login(*s, phone, QStringLiteral("wrong")), QString());
        }
        // The right password is refused now too, for the phone from this address and for
        // the address.
        const Answer blocked = request("POST", s->url(QStringLiteral("/auth/login")),
                                       QByteArray::fromStdString(json{
                                           {"phoneNumber", kPhone.toStdString()},
                                           {"password",
                                            kPassword.toStdString()}}.dump()));
        QCOMPARE(blocked.status, 429);
        // The client is told when to try again, beside the error text.
        QVERIFY(blocked.headers.contains("retry-after"));
        QVERIFY(blocked.parsed()["error"].is_string());
    }

    void throttleCountsOnlyFailures_data()
    {
        addBackends();
    }
    // Four failures are one fewer than the five that block a phone in throttle(). Sign-ins by
    // another user from the same address follow, and the first user must still get in.
    void throttleCountsOnlyFailures()
    {
        START_OR_SKIP(s);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login(*s, kPhone, QStringLiteral("wrong")), QString());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!login(*s, kOtherPhone, kOtherPassword).isEmpty());
        QVERIFY(!login(*s).isEmpty());
    }

    void tokens_data()
    {
        // Every row signs in for real; the columns say what is then sent, how far the clock has
        // moved, and which status the two registers must answer.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("authorization"); // "VALID" is replaced by a real token
        QTest::addColumn<int>("days");                 // server clock after the sign-in
        QTest::addColumn<int>("status");
        for (const char *b : {"sqlite", "postgresql"}) {
            const QString be = QString::fromLatin1(b);
            QTest::addRow("%s/valid", b) << be << QByteArray("Bearer VALID") << 0 << 200;
            // This row and the next bracket the life of a token: 29 days after the sign-in it
            // works, after 31 it does not, so it must end in between.
            QTest::addRow("%s/valid after 29 days", b)
                << be << QByteArray("Bearer VALID") << 29 << 200;
            QTest::addRow("%s/expired after 31 days", b)
                << be << QByteArray("Bearer VALID") << 31 << 401;
            // An empty value means that no Authorization header is sent at all, not an empty one.
            QTest::addRow("%s/missing", b) << be << QByteArray() << 0 << 401;
            QTest::addRow("%s/wrong", b)
                << be << QByteArray("Bearer bm90LWEtdG9rZW4tYXQtYWxsLWJ1dC1sb25nLWVub3VnaA") << 0
                << 401;
            // The token itself is real here; only the scheme in front of it is wrong.
            QTest::addRow("%s/not bearer", b) << be << QByteArray("Basic VALID") << 0 << 401;
            // The placeholder is replaced inside the text, so this becomes the real token with one
            // more character at its end, which must not be accepted as the token.
            QTest::addRow("%s/altered", b) << be << QByteArray("Bearer VALIDx") << 0 << 401;
        }
    }
    void tokens()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, days);
        QFETCH(int, status);
        // A fixed sign-in time makes the later clock exact: 29 days on is 30 March 2025 and 31
        // days on is 1 April, whatever day the test runs.
        const QDateTime t0(QDate(2025, 3, 1), QTime(6, 0), Qt::UTC);
        ServerProcess::Options o;
        o.testNow = t0.toString(Qt::ISODate).toLatin1();
        START_OR_SKIP(s, o);
        const QString token = login(*s);
        QVERIFY(!token.isEmpty());
        // The clock is an option given at start, so moving it takes a new process on the same
        // database. The token has to outlive the server that issued it for the 29-day row to pass.
        if (days > 0) {
            s->stop();
            ServerProcess::Options l; // the users are in the database already
            l.database = s->databasePath();
            l.testNow = t0.addDays(days).toString(Qt::ISODate).toLatin1();
            ServerProcess later(l);
            QVERIFY2(later.start(), qPrintable(later.errorString()));
            // replace() changes this test's own copy of the column and returns it, so both paths
            // below are asked with the same finished header.
            const QByteArray h = authorization.replace("VALID", token.toUtf8());
            for (const char *path : {"/dartas", "/chalanis"}) {
                const Answer a =
                    request("GET", later.url(QLatin1String(path)), {}, {{"Authorization", h}});
                QCOMPARE(a.status, status);
            }
            return;
        }
        QList<std::pair<QByteArray, QByteArray>> h;
        if (!authorization.isEmpty())
            h.append({"Authorization", authorization.replace("VALID", token.toUtf8())});
        // Reading and creating are both tried on both registers, so neither a method nor a
        // register can be left open by accident.
        for (const char *path : {"/dartas", "/chalanis"}) {
            const Answer get = request("GET", s->url(QLatin1String(path)), {}, h);
            QCOMPARE(get.status, status);
            const Answer post =
                request("POST", s->url(QLatin1String(path)), R"({"subject":"x"})", h);
            // Where the GET gives 200 the POST creates a record and gives 201; a refusal has the
            // same status for both.
            QCOMPARE(post.status, status == 200 ? 201 : status);
            if (status == 401) QVERIFY(get.parsed()["error"].is_string());
        }
    }

    void numberingAcrossFiscalYears_data()
    {
        addBackends();
    }
    void numberingAcrossFiscalYears()
    {
        // Shrawan 1, 2082 BS is 17 July 2025; midnight in Nepal is 18:15 UTC the day before.
        const QDateTime beforeNewYear(QDate(2025, 7, 16), QTime(18, 5), Qt::UTC); // 23:50 NPT
        const QDateTime afterNewYear(QDate(2025, 7, 16), QTime(18, 16), Qt::UTC); // 00:01 NPT
        ServerProcess::Options o;
        o.testNow = beforeNewYear.toString(Qt::ISODate).toLatin1();
        START_OR_SKIP(s, o);
        // Signs in, creates one record and returns its fiscal year and number. The second letter
        // of the path picks the member: 'd' in "/dartas" reads dartaNumber, 'c' in "/chalanis"
        // reads chalaniNumber. An error object has neither member and gives an empty year and 0,
        // so the comparison fails with readable values.
        const auto run = [&](ServerProcess &server, const char *path) {
            const QString token = login(server);
            const json r = create(server, token, {{"subject", "x"}}, path).parsed();
            return std::pair{r.value("financialYear", std::string()),
                             r.value(path[1] == 'd' ? "dartaNumber" : "chalaniNumber", 0)};
        };
        QCOMPARE(run(*s, "/dartas"), std::pair(std::string("2081/82"), 1));
        QCOMPARE(run(*s, "/dartas"), std::pair(std::string("2081/82"), 2));
        // The other register starts at 1 although two dartas exist already, so each register
        // counts for itself.
        QCOMPARE(run(*s, "/chalanis"), std::pair(std::string("2081/82"), 1));
        s->stop();

        // The same database is opened with a clock eleven minutes later, on the other side of the
        // new year. Both registers must begin again at 1 under the new year.
        ServerProcess::Options next;
        next.database = s->databasePath();
        next.testNow = afterNewYear.toString(Qt::ISODate).toLatin1();
        ServerProcess s2(next);
        QVERIFY2(s2.start(), qPrintable(s2.errorString()));
        QCOMPARE(run(s2, "/dartas"), std::pair(std::string("2082/83"), 1));
        QCOMPARE(run(s2, "/chalanis"), std::pair(std::string("2082/83"), 1));
        QCOMPARE(run(s2, "/dartas"), std::pair(std::string("2082/83"), 2));
        s2.stop();

        // Back in the old year (a clock put right): its numbering goes on, nothing reused.
        next.testNow = beforeNewYear.addDays(-3).toString(Qt::ISODate).toLatin1();
        ServerProcess s3(next);
        QVERIFY2(s3.start(), qPrintable(s3.errorString()));
        // The old year already has dartas 1 and 2, so the next is 3, although the records made
        // last belong to the new year. The counter goes by fiscal year and not by the latest
        // record.
        QCOMPARE(run(s3, "/dartas"), std::pair(std::string("2081/82"), 3));
        const json all = list(s3, login(s3));
        // Two dartas from the first server, two from the second and one from the third; the
        // chalanis are in the other list. Numbers repeat between the years, so what must be unique
        // is the pair: 1, 2, 3 in 2081/82 and 1, 2 in 2082/83.
        QCOMPARE(all.size(), size_t(5));
        std::set<std::pair<std::string, int>> seen;
        for (const json &r : all)
            seen.insert({r["financialYear"].get<std::string>(), r["dartaNumber"].get<int>()});
        QCOMPARE(seen.size(), size_t(5));
    }

    void concurrentCreates_data()
    {
        addBackends();
    }
    // Forty creations are sent without waiting for one another. Each must succeed, and each
    // register must end up numbered without a gap or a repeat.
    void concurrentCreates()
    {
        START_OR_SKIP(s);
        const QString token = login(*s);
        // Many requests in flight at once, over several connections.
        std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
        // The replies belong to the managers that made them, so they stay valid only as long as
        // the managers do.
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 4; ++i)
            nams.push_back(std::make_unique<QNetworkAccessManager>());
        // Odd turns go to dartas and even ones to chalanis, which makes twenty each. With i % 4
        // managers 1 and 3 send only dartas, and 0 and 2 only chalanis, so each register is
        // written over two managers at once.
        for (int i = 0; i < 40; ++i) {
            QNetworkRequest req(
                s->url(i % 2 ? QStringLiteral("/dartas") : QStringLiteral("/chalanis")));
            req.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
            req.setRawHeader("Authorization", bearer(token));
            replies.append(nams[size_t(i % 4)]->post(req, QByteArray(R"({"subject":"समानान्तर"})")));
        }
        // The wait has to run the event loop, because the managers send and receive on this
        // thread; a blocking wait would hold up the very requests it waits for.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](QNetworkReply *r) { return r->isFinished(); }),
                                 30000);
        for (QNetworkReply *r : replies)
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        for (const auto &[path, key] :
             {std::pair{"/dartas", "dartaNumber"}, std::pair{"/chalanis", "chalaniNumber"}}) {
            const json all = list(*s, token, path);
            QCOMPARE(all.size(), size_t(20));
            std::set<int> numbers;
            for (const json &r : all)
                numbers.insert(r[key].get<int>());
            // Twenty different numbers with 1 as the lowest and 20 as the highest can only be 1 to
            // 20, each used once.
            QCOMPARE(numbers.size(), size_t(20));
            QCOMPARE(*numbers.begin(), 1);
            QCOMPARE(*numbers.rbegin(), 20);
        }
    }

    void twoServersOneDatabase_data()
    {
        // A render cache too small for one record starts over on every list.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("serveArgs");
        for (const char *backend : {"sqlite", "postgresql"}) {
            QTest::newRow(backend) << QString::fromLatin1(backend) << QStringList();
            QTest::addRow("%s, no render cache", backend)
                << QString::fromLatin1(backend)
                << QStringList{QStringLiteral("--render-cache-megabytes"), QStringLiteral("0")};
        }
    }
    void twoServersOneDatabase()
    {
        // Two server processes on one database (as behind a load balancer): the
        // numbering is kept by the database's transactions, not by one process.
        QFETCH(QStringList, serveArgs);
        // Only the first server gets the row's arguments, because its lists are the ones compared
        // before and after the other server's changes.
        ServerProcess::Options first;
        first.extraServeArgs = serveArgs;
        START_OR_SKIP(a, first);
        ServerProcess::Options o;
        // The second server is built directly and not through start(), which would give it a
        // PostgreSQL database of its own and try to add the test users again.
        o.database = a->databasePath();
        ServerProcess b(o);
        QVERIFY2(b.start(), qPrintable(b.errorString()));
        const QString ta = login(*a);
        const QString tb = login(b);
        std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 8; ++i)
            nams.push_back(std::make_unique<QNetworkAccessManager>());
        // The servers take turns, thirty requests each, and each is sent the token it issued. With
        // i % 8 the even managers talk only to the first server and the odd ones only to the
        // second.
        for (int i = 0; i < 60; ++i) {
            ServerProcess &target = i % 2 ? b : *a;
            QNetworkRequest req(target.url(QStringLiteral("/dartas")));
            req.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
            req.setRawHeader("Authorization", bearer(i % 2 ? tb : ta));
            replies.append(nams[size_t(i % 8)]->post(req, QByteArray(R"({"subject":"दुई सर्भर"})")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](QNetworkReply *r) { return r->isFinished(); }),
                                 60000);
        std::set<int> answered;
        for (QNetworkReply *r : replies) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
            const QByteArray body = r->readAll();
            answered.insert(json::parse(body.toStdString())["dartaNumber"].get<int>());
        }
        // The numbers come from the answers, not from a list, so this shows that no two clients
        // were told the same number by different servers. Sixty distinct numbers counted from 1
        // with 60 as the highest leave no gap.
        QCOMPARE(answered.size(), size_t(60));
        QCOMPARE(*answered.rbegin(), 60);
        QCOMPARE(list(b, tb).size(), size_t(60));

        // What one server changes, the other lists at once (its list texts are not stale).
        const json before = list(*a, ta);
        QCOMPARE(before.size(), size_t(60));
        // A record from the middle is changed, so the check also sees whether an update moves it;
        // it must still be at index 7, with the new record last at index 60.
        const auto id = QString::number(before[7]["id"].get<qint64>());
        QCOMPARE(request("PUT", b.url(QStringLiteral("/dartas/") + id), R"({"subject":"बदलियो"})",
                         {{"Authorization", bearer(tb)}})
                     .status,
                 200);
        QCOMPARE(create(b, tb, {{"subject", "पछिल्लो"}}).status, 201);
        const json after = list(*a, ta);
        QCOMPARE(after.size(), size_t(61));
        QCOMPARE(after[7]["subject"].get<std::string>(), std::string("बदलियो"));
        QCOMPARE(after[60]["subject"].get<std::string>(), std::string("पछिल्लो"));
        // The other records must come back with the same text in the same place, so refreshing one
        // record leaves its neighbours as they were.
        for (size_t i = 0; i < 60; ++i) {
            if (i != 7) JCOMPARE(after[i], before[i]);
        }
    }

    void unknownMembersSurvive_data()
    {
        addBackends();
    }
    // Clients may send members the server knows nothing about. They must come back unchanged and
    // in order after a creation and after an update, while the members the server sets cannot be
    // chosen by a client.
    void unknownMembersSurvive()
    {
        START_OR_SKIP(s);
        const QString token = login(*s);
        // The order in this text matters, since expectedOrder below repeats it. It mixes nested
        // values, nulls and a fraction with three members a client may not set: dartaNumber, id
        // and financialYear.
        const json sent = json::parse(R"({"subject":"विषय","documentDate":"2024-08-28",
            "zExtra":{"nested":[1,"दुई",null]},"receiverInfo":"कार्यालय","aNumber":12.5,
            "receivedPatraDate":null,"receiverName":"हरि","receivedDate":null,"isConfidential":true,
            "dartaNumber":999,"id":"mine","financialYear":"1999/00"})");
        const Answer c = create(*s, token, sent);
        QCOMPARE(c.status, 201);
        const json created = c.parsed();
        // The server's own members are its own; the rest come back in the order sent.
        QVERIFY(created["id"].is_number_integer());
        QCOMPARE(created["dartaNumber"].get<int>(), 1);
        QVERIFY(created["financialYear"].get<std::string>() != "1999/00");
        std::vector<std::string> clientKeys;
        // Goes through the answer in its own order and leaves out what the server added or
        // replaced, so clientKeys holds the client's members as they were kept.
        for (const auto &[k, v] : created.items()) {
            if (sent.contains(k) && k != "id" && k != "dartaNumber" && k != "financialYear") {
                clientKeys.push_back(k);
                JCOMPARE(v, sent[k]);
            }
        }
        const std::vector<std::string> expectedOrder{
            "subject",           "documentDate", "zExtra",       "receiverInfo",  "aNumber",
            "receivedPatraDate", "receiverName", "receivedDate", "isConfidential"};
        QCOMPARE(clientKeys, expectedOrder);
        JCOMPARE(list(*s, token)[0], created);

        const auto id = QString::number(created["id"].get<qint64>());
        // The first two members are to be applied. The other three are the server's own or belong
        // to the other register; they are ignored, and their presence does not make the request
        // fail.
        const json change{{"remarks", "नयाँ कैफियत"},
                          {"subject", "बदलिएको"},
                          {"createdAt", "2000-01-01"},
                          {"createdBy", "someone"},
                          {"chalaniNumber", 5}};
        const Answer u =
            request("PUT", s->url(QStringLiteral("/dartas/") + id),
                    QByteArray::fromStdString(change.dump()), {{"Authorization", bearer(token)}});
        QCOMPARE(u.status, 200);
        const json updated = u.parsed();
        QCOMPARE(updated["subject"].get<std::string>(), std::string("बदलिएको"));
        QCOMPARE(updated["remarks"].get<std::string>(), std::string("नयाँ कैफियत"));
        // An update is a merge: members the body does not name keep their values.
        JCOMPARE(updated["zExtra"], sent["zExtra"]);
        JCOMPARE(updated["aNumber"], sent["aNumber"]);
        JCOMPARE(updated["id"], created["id"]);
        JCOMPARE(updated["dartaNumber"], created["dartaNumber"]);
        JCOMPARE(updated["financialYear"], created["financialYear"]);
        JCOMPARE(updated["createdAt"], created["createdAt"]);
        JCOMPARE(updated["createdBy"], created["createdBy"]);
        QVERIFY(!updated.contains("chalaniNumber"));
        // Times in this one UTC format sort as text. Equal is allowed, because the creation and
        // the update can fall on the same clock reading.
        QVERIFY(updated["updatedAt"].get<std::string>() >= created["updatedAt"].get<std::string>());
        // The changed member keeps its place; the new one comes after the old ones.
        std::vector<std::string> order;
        for (const auto &[k, v] : updated.items())
            order.push_back(k);
        // Gives a member's place in the answer. A missing member gets order.size(), which is
        // behind every member present.
        const auto pos = [&](const char *k) {
            return std::find(order.begin(), order.end(), k) - order.begin();
        };
        QVERIFY(pos("subject") < pos("zExtra"));
        QVERIFY(pos("isConfidential") < pos("remarks"));
        // The answer to the update and the next list must be the same text, as with a creation.
        JCOMPARE(list(*s, token)[0], updated);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // "{id}" is the id of an existing record
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The cases are written once and crossed with both back ends below, so a new case needs a
        // single line.
        struct Case
        {
            const char *name, *method, *path, *body;
            int status;
        };
        // The statuses fall into three groups: 400 where the body is refused, 404 where the path
        // names nothing, and 405 where the path exists but not for that method. A darta's id under
        // /chalanis counts as naming nothing, and so does an id that is not a number.
        const Case cases[] = {
            {"malformed json", "POST", "/dartas", R"({"subject": )", 400},
            {"array body", "POST", "/dartas", R"([{"subject":"x"}])", 400},
            {"string body", "POST", "/chalanis", R"("subject")", 400},
            {"confidential as text", "POST", "/dartas",
             R"({"subject":"x","isConfidential":"true"})", 400},
            {"subject a number", "POST", "/chalanis", R"({"subject":12})", 400},
            {"remarks an object", "POST", "/dartas", R"({"subject":"x","remarks":{}})", 400},
            {"empty subject", "POST", "/dartas", R"({"subject":"   "})", 400},
            {"no subject", "POST", "/chalanis", R"({"remarks":"x"})", 400},
            {"empty body", "POST", "/dartas", "", 400},
            {"update bad kind", "PUT", "/dartas/{id}", R"({"isConfidential":1})", 400},
            {"update empty subject", "PUT", "/dartas/{id}", R"({"subject":""})", 400},
            {"update empty object", "PUT", "/dartas/{id}", R"({})", 400},
            {"update not json", "PUT", "/dartas/{id}", R"(subject=x)", 400},
            {"update unknown id", "PUT", "/dartas/987654", R"({"subject":"x"})", 404},
            {"update id of other register", "PUT", "/chalanis/{id}", R"({"subject":"x"})", 404},
            {"update text id", "PUT", "/dartas/abc", R"({"subject":"x"})", 404},
            {"unknown path", "GET", "/records", "", 404},
            {"deeper path", "PUT", "/dartas/{id}/x", R"({"subject":"x"})", 404},
            {"root", "GET", "/", "", 404},
            {"delete register", "DELETE", "/dartas", "", 405},
            {"get one record", "GET", "/dartas/{id}", "", 405},
            {"put register", "PUT", "/chalanis", R"({"subject":"x"})", 405},
            {"patch record", "PATCH", "/dartas/{id}", R"({"subject":"x"})", 405},
        };
        for (const char *b : {"sqlite", "postgresql"})
            for (const Case &c : cases)
                QTest::addRow("%s/%s", b, c.name)
                    << QString::fromLatin1(b) << QByteArray(c.method) << QString::fromLatin1(c.path)
                    << QByteArray(c.body) << c.status;
    }
    void badInput()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        START_OR_SKIP(s);
        const QString token = login(*s);
        // This record gives the {id} rows something to aim at, and gives every row something that
        // a refused request could have damaged.
        const Answer made = create(*s, token, {{"subject", "मूल"}, {"isConfidential", false}});
        QCOMPARE(made.status, 201);
        const QByteArray before = request("GET", s->url(QStringLiteral("/dartas")), {},
                                          {{"Authorization", bearer(token)}})
                                      .body;
        // Paths without the placeholder pass through unchanged.
        path.replace(QStringLiteral("{id}"), QString::number(made.parsed()["id"].get<qint64>()));
        const Answer a = request(method, s->url(path), body, {{"Authorization", bearer(token)}});
        QCOMPARE(a.status, status);
        // Refusals of every kind here, unknown paths and wrong methods included, carry a JSON
        // object with an error text, so a client can parse them all alike.
        QVERIFY(a.parsed().is_object());
        QVERIFY(a.parsed()["error"].is_string());
        // HTTP requires a 405 answer to name the methods that are allowed.
        if (status == 405) QVERIFY(!a.headers.value("allow").isEmpty());
        // Nothing changed.
        QCOMPARE(request("GET", s->url(QStringLiteral("/dartas")), {},
                         {{"Authorization", bearer(token)}})
                     .body,
                 before);
        // Several rows post to the other register, so it is checked as well; it had no records to
        // begin with.
        JCOMPARE(list(*s, token, "/chalanis"), json::array());
    }

    void oversizeBody_data()
    {
        addBackends();
    }
    void oversizeBody()
    {
        START_OR_SKIP(s);
        const QString token = login(*s);
        // Refused on the header alone: the body is never sent, and the answer still comes.
        QTcpSocket sock;
        // A plain socket is used because an HTTP client library would send the whole body it
        // announced. Here 50000000 bytes are promised and only six sent, so a server that waited
        // for the rest would not answer within the ten seconds.
        sock.connectToHost(QHostAddress::LocalHost, s->port());
        QVERIFY(sock.waitForConnected(5000));
        sock.write("POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   "Authorization: " +
                   bearer(token) + "\r\nContent-Length: 50000000\r\n\r\n{\"subj");
        QByteArray answer;
        // The condition is evaluated again and again, and each time adds what has arrived since.
        // The blank line that ends the headers is enough, as only the status is checked.
        QTRY_VERIFY_WITH_TIMEOUT((answer += sock.readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());

        // A chunked body is not taken: its size is unknown until it is buffered.
        QTcpSocket chunked;
        chunked.connectToHost(QHostAddress::LocalHost, s->port());
        QVERIFY(chunked.waitForConnected(5000));
        // One whole chunk of five bytes is sent and no closing chunk, so the answer must come
        // before the body is complete.
        chunked.write("POST /dartas HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                      bearer(token) + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"sub\r\n");
        QByteArray chunkedAnswer;
        QTRY_VERIFY_WITH_TIMEOUT((chunkedAnswer += chunked.readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(chunkedAnswer.startsWith("HTTP/1.1 411"), chunkedAnswer.constData());

        // The same on a kept-alive connection, for its second request.
        QTcpSocket kept;
        kept.connectToHost(QHostAddress::LocalHost, s->port());
        QVERIFY(kept.waitForConnected(5000));
        const QByteArray auth = "Authorization: " + bearer(token) + "\r\n";
        kept.write("GET /chalanis HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n");
        QByteArray first;
        // An empty register is answered with "[]", so this waits for the entire first answer.
        // Bytes left over from it would otherwise end up in front of the second answer and break
        // the startsWith check.
        QTRY_VERIFY_WITH_TIMEOUT((first += kept.readAll()).endsWith("[]"), 10000);
        QVERIFY2(first.startsWith("HTTP/1.1 200"), first.constData());
        kept.write("POST /chalanis HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                   "Content-Length: 3000000\r\n\r\n{");
        QByteArray second;
        QTRY_VERIFY_WITH_TIMEOUT((second += kept.readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(second.startsWith("HTTP/1.1 413"), second.constData());

        // Just over 1 MB with a body sent in full: 413; just under: read, and refused as a
        // record larger than the register keeps.
        const QByteArray big = QByteArray::fromStdString(
            json{{"subject", "x"}, {"remarks", std::string(1024 * 1024 + 10, 'a')}}.dump());
        // The limit is on the whole body: 1048586 letters are already past 1024 * 1024 before the
        // rest of the JSON is counted. The next body has 1000000 letters and stays below it, so it
        // gets as far as the record check and is refused there with 400.
        QCOMPARE(create(*s, token, json::parse(big)).status, 413);
        const json under{{"subject", "ठूलो"}, {"remarks", std::string(1000 * 1000, 'b')}};
        QCOMPARE(create(*s, token, under).status, 400);
        QCOMPARE(list(*s, token).size(), size_t(0));
    }

    void idempotentReplay_data()
    {
        addBackends();
    }
    // A request repeated under the same Idempotency-Key must have the effect of one. The numbers
    // handed out along the way show whether a repeat was carried out again.
    void idempotentReplay()
    {
        START_OR_SKIP(s);
        const QString token = login(*s);
        const QString other = login(*s, kOtherPhone, kOtherPassword);
        const Answer first = create(*s, token, {{"subject", "एक पटक"}}, "/dartas", "key-1");
        QCOMPARE(first.status, 201);
        const Answer again = create(*s, token, {{"subject", "एक पटक"}}, "/dartas", "key-1");
        QCOMPARE(again.status, 201);
        // The whole body is compared, id, number and times included, so the second answer is the
        // first one given again and not a new record that looks like it.
        QCOMPARE(again.body, first.body);
        // Another user's key is their own; another key is another action.
        const json byOther = create(*s, other, {{"subject", "अर्को"}}, "/dartas", "key-1").parsed();
        // Number 2 shows that the repeat above used up no number. The same key text from another
        // user makes a new record, so keys are kept per user.
        QCOMPARE(byOther["dartaNumber"].get<int>(), 2);
        // This name holds quotes, a backslash, a control character and Devanagari, so it also
        // shows that escaping gives back the same text.
        QCOMPARE(QString::fromStdString(byOther["createdBy"]["name"].get<std::string>()),
                 kOtherName);
        QCOMPARE(byOther["department"]["id"].dump(), std::string("2"));
        QCOMPARE(create(*s, token, {{"subject", "तेस्रो"}}, "/dartas", "key-2")
                     .parsed()["dartaNumber"]
                     .get<int>(),
                 3);
        // Four creations were answered with 201, but one was a repeat, which leaves three records.
        QCOMPARE(list(*s, token).size(), size_t(3));

        const QUrl url = s->url(QStringLiteral("/dartas/") +
                                QString::number(first.parsed()["id"].get<qint64>()));
        const Answer put1 =
            request("PUT", url, R"({"remarks":"पहिलो"})",
                    {{"Authorization", bearer(token)}, {"Idempotency-Key", "key-3"}});
        QCOMPARE(put1.status, 200);
        // A second change under the key is another request: refused, not applied.
        const Answer put2 =
            request("PUT", url, R"({"remarks":"दोस्रो"})",
                    {{"Authorization", bearer(token)}, {"Idempotency-Key", "key-3"}});
        QCOMPARE(put2.status, 422);
        // The refused change in between must not have replaced what the key stands for: the first
        // body still gets the first answer, byte for byte.
        const Answer put3 =
            request("PUT", url, R"({"remarks":"पहिलो"})",
                    {{"Authorization", bearer(token)}, {"Idempotency-Key", "key-3"}});
        QCOMPARE(put3.status, 200);
        QCOMPARE(put3.body, put1.body);
        QCOMPARE(list(*s, token)[0]["remarks"].get<std::string>(), std::string("पहिलो"));
        // A refused request stores no answer: the key still works once the input is right.
        QCOMPARE(create(*s, token, {{"subject", ""}}, "/chalanis", "key-4").status, 400);
        QCOMPARE(create(*s, token, {{"subject", "ठीक"}}, "/chalanis", "key-4").status, 201);
    }

    void files_data()
    {
        addBackends();
    }
    // Checks that files are served by name from one directory, and that nothing outside it can be
    // reached through dots, encoded separators or links. No request here for a file carries a
    // token, so files are served without signing in.
    void files()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString filesDir = dir.filePath(QStringLiteral("files"));
        // This file lies one level above the served directory, exactly where "../secret.txt"
        // leads, so a path that escaped would find a real file and not a 404 by chance.
        QFile secret(dir.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("not for the web");
        secret.close();
        ServerProcess::Options o;
        o.seedDemo = true;
        o.filesDir = filesDir;
        START_OR_SKIP(s, o);
        // Done after the start, because the test did not make filesDir itself and mkdir() fails
        // when the parent directory is missing.
        QVERIFY(QDir(filesDir).mkdir(QStringLiteral("sub")));
        // The link has a plain name inside the directory but its target lies outside, so checking
        // the name alone would not stop it.
        QVERIFY(QFile::link(secret.fileName(), filesDir + QStringLiteral("/link.txt")));

        struct Expect
        {
            const char *name;
            const char *type;
        };
        for (const Expect &e :
             {Expect{"patra-01.png", "image/png"}, Expect{"patra-04.jpg", "image/jpeg"},
              Expect{"suchana-01.pdf", "application/pdf"}}) {
            const Answer a =
                request("GET", s->url(QStringLiteral("/files/") + QLatin1String(e.name)));
            QCOMPARE(a.status, 200);
            QCOMPARE(a.headers.value("content-type"), QByteArray(e.type));
            QFile f(filesDir + QLatin1Char('/') + QLatin1String(e.name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(a.body, f.readAll());
        }
        QVERIFY(request("GET", s->url(QStringLiteral("/files/patra-01.png")))
                    .body.startsWith("\x89PNG"));
        // All of these answer 404, including the directory and the link that do exist, so the
        // answer does not show what is there. %2e stands for a dot and %2F for a slash, which
        // tests whether paths are checked after decoding.
        for (const char *bad : {"/files/", "/files/sub", "/files/sub/", "/files/missing.png",
                                "/files/%2e%2e/secret.txt", "/files/..%2fsecret.txt",
                                "/files/link.txt", "/files/%2Fetc%2Fpasswd"}) {
            QCOMPARE(
                request("GET", QUrl(s->baseUrl() + QLatin1String(bad), QUrl::StrictMode)).status,
                404);
        }
        // Dot segments sent as they are, past any URL normalisation of the client.
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, s->port());
        QVERIFY(sock.waitForConnected(5000));
        sock.write("GET /files/../secret.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray raw;
        QTRY_VERIFY_WITH_TIMEOUT((raw += sock.readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(raw.startsWith("HTTP/1.1 404"), raw.constData());
        QCOMPARE(request("POST", s->url(QStringLiteral("/files/patra-01.png")), "x").status, 405);

        // Demo records point at files the server serves.
        const ServerProcess::User admin = s->demoUsers().value(0);
        // The default user of login() is not there, since start() adds no users of its own when
        // seeding.
        const QString token = login(*s, admin.phone, admin.password);
        int attached = 0;
        // Every link must begin with the address of the running server, whose port is known only
        // once it has started. Only the first three are fetched, to keep the test short, while
        // attached counts them all.
        for (const json &r : list(*s, token)) {
            if (!r.contains("attachedFile")) continue;
            const QString url = QString::fromStdString(r["attachedFile"].get<std::string>());
            QVERIFY2(url.startsWith(s->baseUrl() + QStringLiteral("/files/")), qPrintable(url));
            if (attached++ < 3) QCOMPARE(request("GET", QUrl(url)).status, 200);
        }
        QVERIFY(attached >= 10);
    }

    void seedDemo_data()
    {
        addBackends();
    }
    // Checks the accounts and registers that seeding makes, with the same numbering rules that
    // records made over the API follow.
    void seedDemo()
    {
        ServerProcess::Options o;
        o.seedDemo = true;
        START_OR_SKIP(s, o);
        const QList<ServerProcess::User> users = s->demoUsers();
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].departmentId, QStringLiteral("4"));
        QVERIFY(users[1].departmentId != QStringLiteral("4"));
        QVERIFY(users[0].password != users[1].password);
        QVERIFY(users[0].password.size() >= 10);
        QVERIFY(login(*s, users[0].phone, QStringLiteral("guess")).isEmpty());
        const QString token = login(*s, users[1].phone, users[1].password);
        QVERIFY(!token.isEmpty());
        for (const auto &[path, key] :
             {std::pair{"/dartas", "dartaNumber"}, std::pair{"/chalanis", "chalaniNumber"}}) {
            const json all = list(*s, token, path);
            QVERIFY(all.size() >= 200);
            // Numbers are collected per fiscal year, because each year counts from 1 on its own.
            std::map<std::string, std::set<int>> numbers;
            int confidential = 0;
            std::string lastCreated;
            for (const json &r : all) {
                numbers[r["financialYear"].get<std::string>()].insert(r[key].get<int>());
                confidential += r["isConfidential"].get<bool>() ? 1 : 0;
                // The list runs in creation order, so the times may repeat but not go back. The
                // empty starting text sorts before any time, which lets the first record through.
                QVERIFY(r["createdAt"].get<std::string>() >= lastCreated); // creation order
                lastCreated = r["createdAt"].get<std::string>();
                QVERIFY(!r["subject"].get<std::string>().empty());
            }
            QCOMPARE(numbers.size(), size_t(2)); // two fiscal years
            size_t total = 0;
            for (const auto &[fy, set] : numbers) {
                QCOMPARE(*set.begin(), 1);
                QCOMPARE(size_t(*set.rbegin()), set.size()); // 1..n, no gap, no repeat
                total += set.size();
            }
            // A set drops duplicates silently, so a repeated number would make this sum smaller
            // than the list. Together with the check on lowest and highest it shows that each
            // number is used once.
            QCOMPARE(total, all.size());
            QVERIFY(confidential > 0 && confidential < 20);
        }
        // Seeding twice is refused.
        const auto again =
            s->run({QStringLiteral("seed-demo"), QStringLiteral("--database"), s->databasePath()});
        QVERIFY(again.exitCode != 0);
    }

    void addUserCommand_data()
    {
        addBackends();
    }
    void addUserCommand()
    {
        START_OR_SKIP(s);
        const QString db = s->databasePath();
        // Runs the add-user command against the database while the server has it open. The
        // password is passed apart from the arguments and ends in a newline, which is not part of
        // it: the sign-in below works without one.
        const auto add = [&](const QString &phone, const QByteArray &password) {
            return s->run({QStringLiteral("add-user"), QStringLiteral("--database"), db,
                           QStringLiteral("--phone"), phone, QStringLiteral("--name"),
                           QStringLiteral("नयाँ कर्मचारी"), QStringLiteral("--department-id"),
                           QStringLiteral("3")},
                          password);
        };
        QVERIFY(add(kPhone, "another\n").exitCode != 0);                // phone number taken
        QVERIFY(add(QStringLiteral("9833333333"), "\n").exitCode != 0); // no password
        // The same phone number was refused just before for want of a password, so success here
        // also shows that the refused attempt left no user behind.
        QCOMPARE(add(QStringLiteral("9833333333"), "new pass word\n").exitCode, 0);
        QVERIFY(
            !login(*s, QStringLiteral("9833333333"), QStringLiteral("new pass word")).isEmpty());
        // The refused attempt with the first user's phone must not have changed that user's
        // password.
        QVERIFY(login(*s, kPhone, QStringLiteral("another")).isEmpty());
    }

    void requestLogAndCleanStop_data()
    {
        addBackends();
    }
    // Follows one server from requests to stop signal and then reads its log: requests must be
    // listed, secrets and record texts must not, and the database must open again.
    void requestLogAndCleanStop()
    {
        START_OR_SKIP(s);
        const QString token = login(*s);
        QVERIFY(!token.isEmpty());
        // A failed sign-in is made on purpose, so that the log has a 401 line and a wrong password
        // it could have leaked.
        QVERIFY(login(*s, kPhone, QStringLiteral("a-wrong-secret")).isEmpty());
        QCOMPARE(create(*s, token, {{"subject", "गोप्य विषय"}}).status, 201);
        // Requests still in flight when the stop signal comes are answered.
        QNetworkAccessManager nam;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 10; ++i) {
            QNetworkRequest req(s->url(QStringLiteral("/dartas")));
            req.setRawHeader("Authorization", bearer(token));
            replies.append(nam.get(req));
        }
        // Waiting for the first answer makes sure that the requests are really under way when the
        // stop comes; without the event loop running, none would have been sent.
        QTRY_VERIFY(std::any_of(replies.begin(), replies.end(),
                                [](QNetworkReply *r) { return r->isFinished(); }));
        s->stop();
        // An exit code of 0 shows that the server ended in its normal way on the stop signal.
        QCOMPARE(s->exitCode(), 0);
        for (QNetworkReply *r : replies) {
            // QNetworkAccessManager opens only a few connections to one host, so some of the ten
            // may not have reached the server before it stopped. Only those that were answered are
            // checked, and they must be complete successes.
            if (r->isFinished() && r->error() == QNetworkReply::NoError)
                QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        }

        const QByteArray log = s->serverLog();
        QVERIFY2(log.contains("POST /auth/login 200 "), log.constData());
        QVERIFY(log.contains("POST /auth/login 401 "));
        QVERIFY(log.contains("POST /dartas 201 "));
        // The pattern is tied to both ends of a line, so the line holds the method, path, status
        // and time and nothing more.
        QVERIFY(QString::fromUtf8(log).contains(QRegularExpression(
            QStringLiteral("^GET /dartas 200 \\d+ms$"), QRegularExpression::MultilineOption)));
        // Besides the token and both passwords, this looks for a word from the record's subject:
        // what a record says must stay out of the log too.
        for (const QByteArray &secret : {token.toUtf8(), kPassword.toUtf8(),
                                         QByteArray("a-wrong-secret"), QString("गोप्य").toUtf8()})
            QVERIFY2(!log.contains(secret), secret.constData());

        // The database is intact for the next start.
        ServerProcess::Options again;
        again.database = s->databasePath();
        ServerProcess s2(again);
        QVERIFY2(s2.start(), qPrintable(s2.errorString()));
        QCOMPARE(list(s2, login(s2)).size(), size_t(1));
    }

    void schemaVersion_data()
    {
        addBackends();
    }
    void schemaVersion()
    {
        START_OR_SKIP(s);
        // The server is stopped first, so that this test is alone on the database when it changes
        // the version row.
        s->stop();
        QFETCH(QString, backend);
        QSqlDatabase db;
        if (backend == QLatin1String("sqlite")) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(s->databasePath());
        } else {
            // For PostgreSQL databasePath() is a URL, and the Qt driver wants its parts one by
            // one. The path comes with a leading slash, which mid(1) takes off to leave the
            // database name.
            const QUrl url(s->databasePath());
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
        }
        QVERIFY(db.open());
        {
            // The inner block ends the query before the connection is closed; a query still alive
            // would keep the connection in use when it is removed.
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next());
            // A change that raises the schema version has to raise this number as well.
            QCOMPARE(q.value(0).toInt(), 7);
            QVERIFY(!q.next()); // one row
            // A database from a newer server is left alone, not started on.
            QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        }
        db.close();
        // removeDatabase() wants no QSqlDatabase object left that refers to the connection, so the
        // handle is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        ServerProcess::Options o;
        o.database = s->databasePath();
        // The start is meant to fail, so the wait for it is kept to five seconds.
        o.startTimeoutMs = 5000;
        ServerProcess newer(o);
        QVERIFY(!newer.start());
        // Failing is not enough: the message must name the version found, so that an unrelated
        // start error does not pass for this refusal.
        QVERIFY2(newer.errorString().contains(QStringLiteral("schema version 99")),
                 qPrintable(newer.errorString()));
    }

    void tls()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Makes a self-signed certificate, which can serve as its own authority further down. The
        // subjectAltName names the IP address because the client connects by address and compares
        // it with the certificate.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        // waitForFinished() is also false when the program could not be started, so a machine
        // without openssl skips the test and does not fail it.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl is not available to make a test certificate");
        ServerProcess::Options o;
        o.users = {{kPhone, QStringLiteral("राम"), kPassword, QStringLiteral("4"), {}}};
        o.extraServeArgs = {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key};
        ServerProcess s(o);
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QVERIFY2(s.baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")),
                 qPrintable(s.baseUrl()));

        // Fetches a register with only the given authorities accepted and returns the HTTP status.
        // If the handshake fails there is no status, the attribute is empty, and toInt() gives 0.
        const auto get = [&](const QList<QSslCertificate> &trusted) {
            QNetworkAccessManager nam; // no connection kept from one check to the next
            QNetworkRequest req(s.url(QStringLiteral("/dartas")));
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setCaCertificates(trusted);
            req.setSslConfiguration(conf);
            QNetworkReply *r = nam.get(req);
            QEventLoop loop;
            QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r->deleteLater();
            return status;
        };
        QCOMPARE(get(QSslCertificate::fromPath(cert)), 401); // reached, and asks for a token
        // With no authority to vouch for the certificate the client breaks off before any HTTP is
        // exchanged, hence 0 and not 401.
        QCOMPARE(get({}), 0);                                // an untrusted certificate fails
        // Plain http to the TLS port gets nothing.
        QCOMPARE(
            request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/dartas").arg(s.port()))).status,
            0);
    }

    void commandLine()
    {
        // This server is never started; it only lends run() to launch the program with other
        // arguments.
        ServerProcess helper;
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("x.sqlite"));
        // Plain http only on loopback; bad forms are refused with a usage error.
        for (const QStringList &args :
             {QStringList{"serve", "--database", db, "--listen", "0.0.0.0:0"},
              QStringList{"serve", "--database", db, "--listen", "192.168.1.5:8080"},
              QStringList{"serve", "--database", db, "--listen", "nohost"},
              QStringList{"serve", "--database", db},
              QStringList{"serve", "--database", db, "--listen", "127.0.0.1:0", "--bogus", "1"},
              QStringList{"serve", "--database", "postgresql://u:pw@127.0.0.1:1/db", "--listen",
                          "127.0.0.1:0"},
              QStringList{"frobnicate"}}) {
            // Port 0 asks the system for a free port, so the rows that use it cannot fail merely
            // because a port is taken. The PostgreSQL row points at port 1 and must end with an
            // error because the database cannot be reached.
            const auto r = helper.run(args);
            QVERIFY2(r.exitCode != 0, qPrintable(args.join(u' ')));
            // The program must give up before it opens its port, not report an error after it has
            // begun to serve.
            QVERIFY(!r.out.contains("listening on"));
        }
    }
};

// The guiless main makes a QCoreApplication, which gives the event loop the network classes need
// without a display. The moc file is included below because a class with Q_OBJECT is defined in
// this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestRecordsServer)
#include "tst_recordsserver.moc"
