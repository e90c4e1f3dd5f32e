// The sign-in action: local checks in their order, the failure message table,
// and the whole action against a scripted server (what is sent, the busy
// flag, the notices, success).
#include "appservices.h"
#include "logincontroller.h"
#include "scriptedserver.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The sign-ins sent (a successful one is followed by the server's offers being asked).
QList<ScriptedServer::Received> signIns(const ScriptedServer &server)
{
    QList<ScriptedServer::Received> out;
    for (const auto &r : server.received())
        if (r.path == "/auth/login") out.append(r);
    return out;
}

} // namespace

class TestLoginController : public QObject
{
    Q_OBJECT

private slots:
    void localCheck_data();
    void localCheck();
    void failureMessage_data();
    void failureMessage();
    void signIn_data();
    void signIn();
    void checksSendNothing();
    void secondPressWhileBusyIsIgnored();
    void unreachableServer();
    void pageGoneWhileSigningIn();

private:
    static const QString fill;
    static const QString length;
};

const QString TestLoginController::fill =
    QStringLiteral("सबै ठाउँहरू भर्नुहोस् (Please fill all fields)");
const QString TestLoginController::length =
    QStringLiteral("फोन नम्बर १० अंकको हुनुपर्छ (Phone number must be 10 digits)");

void TestLoginController::localCheck_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both empty") << ""
                                << "" << fill;
    QTest::newRow("no password") << "9800000001"
                                 << "" << fill;
    QTest::newRow("no phone") << ""
                              << "secret" << fill;
    // Emptiness is checked before length: a short phone without password asks to fill.
    QTest::newRow("short phone, no password") << "98"
                                              << "" << fill;
    QTest::newRow("9 characters") << "980000000"
                                  << "pw" << length;
    QTest::newRow("11 characters") << "98000000011"
                                   << "pw" << length;
    // The server's rule, checked before asking: ten ASCII digits exactly.
    QTest::newRow("a space among ten") << " 980000000"
                                       << "pw" << length;
    QTest::newRow("only spaces is not empty") << "          "
                                              << "   " << length;
    QTest::newRow("ten letters") << "abcdefghij"
                                 << "pw" << length;
    QTest::newRow("Devanagari digits") << "९८००००००००"
                                       << "pw" << length;
    QTest::newRow("ten digits") << "9800000001"
                                << "pw" << QString();
    QTest::newRow("ten digits and blanks around") << " 9800000001 "
                                                  << "pw" << QString();
}

void TestLoginController::localCheck()
{
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(LoginController::localCheck(phone, password), expected);
}

void TestLoginController::failureMessage_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");
    const QString invalid = QStringLiteral("Invalid phone number or password.");
    const QString network = QStringLiteral("Network connection failed.");
    const QString failed = QStringLiteral("Login failed. Please try again.");
    QTest::newRow("missing token")
        << "Exception: Invalid response: missing authentication token" << invalid;
    QTest::newRow("credentials") << "Exception: bad credentials" << invalid;
    QTest::newRow("network") << "Exception: network error: host unreachable" << network;
    QTest::newRow("Connection") << "Exception: Connection refused" << network;
    QTest::newRow("status") << "Exception: Login failed. Please try again." << failed;
    QTest::newRow("other transport") << "Exception: SSL handshake failed" << failed;
    QTest::newRow("case sensitive: invalid") << "Exception: invalid thing" << failed;
    QTest::newRow("case sensitive: connection") << "Exception: connection reset" << failed;
    QTest::newRow("Invalid wins over network") << "Invalid network" << invalid;
    QTest::newRow("empty") << "" << failed;
}

void TestLoginController::failureMessage()
{
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QCOMPARE(LoginController::failureMessage(error), expected);
}

void TestLoginController::signIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("notice");
    QTest::newRow("token and user")
        << 200 << QByteArray(R"({"token":"t1","user":{"id":1,"name":"Ram"}})") << true << QString();
    QTest::newRow("no token") << 200 << QByteArray(R"({"user":{"id":1}})") << false
                              << QStringLiteral("Invalid phone number or password.");
    QTest::newRow("null token") << 200 << QByteArray(R"({"token":null})") << false
                                << QStringLiteral("Invalid phone number or password.");
    QTest::newRow("401") << 401 << QByteArray(R"({"message":"Invalid credentials"})") << false
                         << QStringLiteral("Login failed. Please try again.");
    QTest::newRow("500") << 500 << QByteArray("oops") << false
                         << QStringLiteral("Login failed. Please try again.");
}

void TestLoginController::signIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, notice);

    ScriptedServer server;
    server.on("POST", "/auth/login", {.status = status, .body = body});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    QSignalSpy done(&login, &LoginController::loggedIn);
    QSignalSpy busy(&login, &LoginController::busyChanged);

    // Ten digits after a stray space, as typed: sent without the space.
    login._handleLogin(QStringLiteral(" 9800000001"), QStringLiteral("pw "));
    QVERIFY(login.busy());
    QTRY_VERIFY(!login.busy());
    QCOMPARE(busy.count(), 2);
    QCOMPARE(done.count(), success ? 1 : 0);
    if (success) {
        QCOMPARE(notices.count(), 0);
    } else {
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), notice);
        QCOMPARE(notices.first().at(1).toBool(), false);
    }
    // The service trims what the screen passes as typed.
    QCOMPARE(signIns(server).size(), 1);
    const Record sent = records::parseJson(signIns(server).last().body);
    QCOMPARE(records::textOf(sent, "phoneNumber"), QStringLiteral("9800000001"));
    QCOMPARE(records::textOf(sent, "password"), QStringLiteral("pw"));
}

void TestLoginController::checksSendNothing()
{
    ScriptedServer server;
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})"});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    login._handleLogin(QStringLiteral("980000000"), QStringLiteral("pw"));
    login._handleLogin(QString(), QStringLiteral("pw"));
    QCOMPARE(notices.count(), 2);
    QCOMPARE(notices.at(0).at(0).toString(), length);
    QCOMPARE(notices.at(1).at(0).toString(), fill);
    QVERIFY(!login.busy());
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), 0);
}

void TestLoginController::secondPressWhileBusyIsIgnored()
{
    ScriptedServer server;
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})", .delayMs = 200});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy done(&login, &LoginController::loggedIn);
    login._handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    login._handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    QTRY_COMPARE(done.count(), 1);
    QTest::qWait(300);
    QCOMPARE(signIns(server).size(), 1);
    QCOMPARE(done.count(), 1);
}

void TestLoginController::unreachableServer()
{
    ScriptedServer server;
    server.on("POST", "/auth/login", {.mode = ScriptedServer::Mode::CloseNoAnswer});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    login._handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Network connection failed."));
    QVERIFY(!login.busy());
}

void TestLoginController::pageGoneWhileSigningIn()
{
    ScriptedServer server;
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})", .delayMs = 200});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    auto *login = new LoginController;
    login->setServices(&services);
    QSignalSpy done(login, &LoginController::loggedIn);
    login->_handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    QTRY_COMPARE(server.requestCount(), 1);
    delete login; // the page went away; the answer must find nothing to touch
    QTest::qWait(400);
    QCOMPARE(done.count(), 0);
    // The session was still stored: the sign-in itself completed.
    QTRY_VERIFY(static_cast<MemorySecureStore *>(services.secureStore())
                    ->entries()
                    .contains(QStringLiteral("auth_token")));
}

QTEST_GUILESS_MAIN(TestLoginController)
#include "tst_logincontroller.moc"
