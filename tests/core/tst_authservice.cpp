// AuthService against a scripted server, on a memory session store.
#include "awaitoutcome.h"
#include "backend/auth/authservice.h"
#include "platform/securestore.h"
#include "scriptedserver.h"

#include <QNetworkAccessManager>
#include <QTest>

// Runs sign-in, the stored session and logout against canned HTTP answers, and reads the results
// back from an in-memory store. A case queues an answer, builds the service with service() over
// its own store, waits with awaitOutcome and then checks both the outcome and the store's entries.
// The store is created inside each test, so no session passes from one case to the next, while the
// network manager is shared. login_data() and storedUserNotAnObject_data() supply the rows for the
// tests of the same name.
class TestAuthService : public QObject
{
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void loginSendsTrimmedBodyWithoutAuthorization();
    void loginUnreachable();
    void userAndLogout();
    void storedUserNotAnObject_data();
    void storedUserNotAnObject();

private:
    // The context takes the addresses of the store and of m_nam, so both must outlive the returned
    // service. Tests therefore declare the store before the service.
    AuthService service(MemorySecureStore &store, const QString &base)
    {
        ServiceContext c;
        c.network = &m_nam;
        c.secureStore = &store;
        c.server = ServerAddress::parse(base);
        c.inactivityTimeoutMs = 2000;
        return AuthService(c);
    }
    QNetworkAccessManager m_nam;
};

void TestAuthService::login_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");       // empty: success
    QTest::addColumn<QString>("storedToken"); // "-" : nothing stored
    QTest::addColumn<QString>("storedUser");  // "-" : the earlier user stays

    const QString failed = QStringLiteral("Login failed. Please try again.");
    const QString missing = QStringLiteral("Invalid response: missing authentication token");
    QTest::newRow("token and user")
        << 200 << QByteArray(R"({"token":"t1","user":{"id":5,"name":"राम"},"x":1})") << QString()
        << "t1"
        << R"({"id":5,"name":"राम"})";
    // An answer without a user leaves the earlier one in place: user_data still holds {"id":0}
    // afterwards.
    QTest::newRow("token, no user") << 200 << QByteArray(R"({"token":"t2"})") << QString() << "t2"
                                    << "-";
    // A null user is treated like an absent one and must not be stored as the text "null".
    QTest::newRow("token, user null")
        << 200 << QByteArray(R"({"token":"t3","user":null})") << QString() << "t3"
        << "-";
    // An empty token is still text, so login succeeds and writes an empty entry. That differs from
    // "-", where no entry may exist.
    QTest::newRow("empty token") << 200 << QByteArray(R"({"token":""})") << QString() << ""
                                 << "-";
    // The body holds a usable token, so this shows that the status decides first and nothing is
    // stored.
    QTest::newRow("401") << 401 << QByteArray(R"({"token":"t"})") << failed << "-"
                         << "-";
    QTest::newRow("500") << 500 << QByteArray("oops") << failed << "-"
                         << "-";
    QTest::newRow("201 is not 200") << 201 << QByteArray(R"({"token":"t"})") << failed << "-"
                                    << "-";
    // The user in the answer must not replace the earlier one when the token is missing.
    QTest::newRow("no token") << 200 << QByteArray(R"({"user":{"id":1}})") << missing << "-"
                              << "-";
    QTest::newRow("token null") << 200 << QByteArray(R"({"token":null,"user":{"id":1}})") << missing
                                << "-"
                                << "-";
    QTest::newRow("answer an array") << 200 << QByteArray(R"(["token"])") << missing << "-"
                                     << "-";
    QTest::newRow("token a number")
        << 200 << QByteArray(R"({"token":12})")
        << QStringLiteral("Type error: the authentication token is not text") << "-"
        << "-";
    // "*" accepts any error text, as long as it does not blame the network or the connection.
    QTest::newRow("body not JSON")
        << 200 << QByteArray("<html>hi</html>") << QStringLiteral("*") << "-"
        << "-";
}

void TestAuthService::login()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, storedToken);
    QFETCH(QString, storedUser);

    ScriptedServer server;
    server.enqueue({.status = status, .body = body});
    MemorySecureStore store;
    // Seeding a user lets the test tell "left alone" from "never written".
    const QString earlierUser = QStringLiteral(R"({"id":0})");
    QVERIFY(awaitOutcome(store.write(QStringLiteral("user_data"), earlierUser)).ok());

    // The temporary service lives until the end of the full expression, so it is still there while
    // awaitOutcome waits.
    const auto r = awaitOutcome(service(store, server.baseUrl()).login("9800000001", "pw"));
    if (error.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(*r.value == Record::parse(body.toStdString())); // the whole answer
    } else {
        QVERIFY(!r.ok());
        if (error != QLatin1String("*")) QCOMPARE(r.error, error);
        QVERIFY(!r.error.contains(QLatin1String("network")));
        QVERIFY(!r.error.contains(QLatin1String("Connection")));
    }
    const auto &entries = store.entries();
    // Presence is checked apart from the value, because value() gives an empty string for a
    // missing key too, just as for the empty token row.
    QCOMPARE(entries.contains("auth_token"), storedToken != QLatin1String("-"));
    if (storedToken != QLatin1String("-")) QCOMPARE(entries.value("auth_token"), storedToken);
    QCOMPARE(entries.value("user_data"),
             storedUser == QLatin1String("-") ? earlierUser : storedUser);
}

void TestAuthService::loginSendsTrimmedBodyWithoutAuthorization()
{
    ScriptedServer server;
    server.enqueue({.body = R"({"token":"t"})"});
    MemorySecureStore store;
    QVERIFY(awaitOutcome(store.write("auth_token", "old")).ok()); // not sent at sign-in
    // Outer blanks, tab and newline go from both arguments, but the space inside "pass word"
    // stays.
    const auto r =
        awaitOutcome(service(store, server.baseUrl()).login("  9800000001 ", "\tpass word \n"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    const auto got = server.last();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, QByteArray("/auth/login"));
    // This is a byte comparison, so it also fixes the member order and the absence of spaces.
    QCOMPARE(got.body, QByteArray(R"({"phoneNumber":"9800000001","password":"pass word"})"));
    QCOMPARE(got.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!got.hasHeader("Authorization"));
}

void TestAuthService::loginUnreachable()
{
    // Listening on port 0 lets the system pick a free port. The number is read before the inner
    // scope closes the probe, after which nothing of this test listens there.
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    MemorySecureStore store;
    const auto r = awaitOutcome(
        service(store, QStringLiteral("http://127.0.0.1:%1").arg(port)).login("a", "b"));
    QVERIFY(!r.ok());
    QVERIFY2(r.error.contains(QLatin1String("network")), qPrintable(r.error));
    QVERIFY(store.entries().isEmpty());
}

void TestAuthService::userAndLogout()
{
    ScriptedServer server;
    server.enqueue({.body = R"({"token":"tok","user":{"name":"Sita","departmentId":4}})"});
    MemorySecureStore store;
    // One service is used from login to logout, so the later calls see what login stored.
    const AuthService auth = service(store, server.baseUrl());
    QVERIFY(awaitOutcome(auth.login("1", "2")).ok());
    const auto token = awaitOutcome(auth.getToken());
    // The outcome wraps an optional: a missing token is a successful read with no value, which is
    // what the checks after logout rely on.
    QCOMPARE(token.value->value_or(QString()), QStringLiteral("tok"));
    const auto user = awaitOutcome(auth.getUser());
    QVERIFY(user.ok() && user.value->has_value());
    QCOMPARE(textOf(**user.value, "departmentId"), QStringLiteral("4"));

    QVERIFY(awaitOutcome(auth.logout()).ok());
    QVERIFY(!awaitOutcome(auth.getToken()).value->has_value());
    QVERIFY(!awaitOutcome(auth.getUser()).value->has_value());
    // The one request is the login, so getToken and getUser were also answered from the store.
    QCOMPARE(server.requestCount(), 1); // logout does not contact the server
}

void TestAuthService::storedUserNotAnObject_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << QStringLiteral("{broken");
    // This row and the next are valid JSON, so parsing alone is not enough: the stored value must
    // be an object.
    QTest::newRow("an array") << QStringLiteral("[1]");
    QTest::newRow("a string") << QStringLiteral("\"x\"");
}

void TestAuthService::storedUserNotAnObject()
{
    QFETCH(QString, stored);
    MemorySecureStore store;
    QVERIFY(awaitOutcome(store.write("user_data", stored)).ok());
    const auto r = awaitOutcome(service(store, "http://127.0.0.1:9").getUser());
    QVERIFY(!r.ok());
    // Unreadable stored data is a Decode error, not the empty optional that stands for no user.
    QCOMPARE(r.kind, ServiceError::Kind::Decode);
}

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_authservice.moc"
