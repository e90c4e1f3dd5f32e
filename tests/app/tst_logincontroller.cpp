// The sign-in action: local checks in their order, the failure message table,
// and the whole action against a scripted server (what is sent, the busy
// flag, the notices, success).
#include "appservices.h"
#include "logincontroller.h"
#include "scriptedserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The sign-ins sent (a successful one is followed by the server's offers being asked).
QList<ScriptedServer::Received> signIns(const ScriptedServer &server)
{
    QList<ScriptedServer::Received> out;
    // Keeps the order of arrival, so last() is the newest sign-in. Counting these rather than all
    // requests keeps the follow-up requests out of the totals.
    for (const auto &r : server.received())
        if (r.path == "/auth/login") out.append(r);
    return out;
}

} // namespace

// Tests the sign-in from its parts up to the whole action. Two tables call the static localCheck()
// and failureMessage() directly; the other tests press the button through handleLogin(). A press
// that fails the local check gives a notice at once and sends nothing; otherwise the controller
// turns busy, posts to /auth/login and ends with either loggedIn or one notice. Each of these
// tests has its own server and services, and sets its answers before the press.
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
    void connectionRefusals_data();
    void connectionRefusals();
    void checksSendNothing();
    void secondPressWhileBusyIsIgnored();
    void unreachableServer();
    void pageGoneWhileSigningIn();

private:
    // The exact texts the user sees, shared by the tables and the tests. They are compared letter
    // for letter, so a change of wording in the controller has to be made here too.
    static const QString fill;
    static const QString length;
    static const QString invalid;
    static const QString network;
    static const QString failed;
};

const QString TestLoginController::invalid =
    QStringLiteral("फोन नम्बर वा पासवर्ड मिलेन। (Invalid phone number or password.)");
const QString TestLoginController::network =
    QStringLiteral("नेटवर्क जडान असफल भयो। (Network connection failed.)");
const QString TestLoginController::failed =
    QStringLiteral("लगइन असफल भयो। फेरि प्रयास गर्नुहोस्। (Login failed. Please try again.)");

const QString TestLoginController::fill =
    QStringLiteral("सबै ठाउँहरू भर्नुहोस् (Please fill all fields)");
const QString TestLoginController::length =
    QStringLiteral("फोन नम्बर १० अंकको हुनुपर्छ (Phone number must be 10 digits)");

void TestLoginController::localCheck_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    // An empty expected text means the input passes and may be sent.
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
    // Emptiness is judged on the text as typed, before trimming. Ten blanks with a blank password
    // therefore get the length message, not the request to fill the fields.
    QTest::newRow("only spaces is not empty") << "          "
                                              << "   " << length;
    QTest::newRow("ten letters") << "abcdefghij"
                                 << "pw" << length;
    // QChar::isDigit() accepts these digits too, so the check has to compare with 0 to 9 itself.
    QTest::newRow("Devanagari digits") << "९८००००००००"
                                       << "pw" << length;
    QTest::newRow("ten digits") << "9800000001"
                                << "pw" << QString();
    // Twelve characters as typed, ten digits after trimming, so it passes.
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
    // The message is chosen by words within the error text; here the capitalised Invalid decides.
    QTest::newRow("missing token")
        << "Exception: Invalid response: missing authentication token" << invalid;
    QTest::newRow("credentials") << "Exception: bad credentials" << invalid;
    // Network in lower case and Connection with a capital lead to the same notice. The case
    // matters: "connection reset" further down gets the general one.
    QTest::newRow("network") << "Exception: network error: host unreachable" << network;
    QTest::newRow("Connection") << "Exception: Connection refused" << network;
    QTest::newRow("status") << "Exception: Login failed. Please try again." << failed;
    // A transport error without either word falls to the general notice here. In the whole action
    // a failed handshake gets a notice of its own, as connectionRefusals() shows.
    QTest::newRow("other transport") << "Exception: SSL handshake failed" << failed;
    QTest::newRow("case sensitive: invalid") << "Exception: invalid thing" << failed;
    QTest::newRow("case sensitive: connection") << "Exception: connection reset" << failed;
    // Both words are present, so this row fixes the order: Invalid has to be tested before
    // network.
    QTest::newRow("Invalid wins over network") << "Invalid network" << invalid;
    // Without any error text the user still gets a message.
    QTest::newRow("empty") << "" << failed;
}

void TestLoginController::failureMessage()
{
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QCOMPARE(LoginController::failureMessage(error), expected);
}

void TestLoginController::connectionRefusals_data()
{
    // A base with %1 gets the port of the local server; one without is used as it stands.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("notice");
    // A TLS hello answered in plain text fails the handshake as an untrusted
    // certificate does (both are Qt's SslHandshakeFailedError).
    QTest::newRow("TLS handshake") << QStringLiteral("https://127.0.0.1:%1")
                                   << QStringLiteral("सर्भर 127.0.0.1 को प्रमाणपत्र विश्वसनीय "
                                                     "छैन। (The certificate of the server "
                                                     "127.0.0.1 is not trusted.)");
    // The top-level domain .invalid is reserved and never registered, so the lookup is bound to
    // fail.
    QTest::newRow("unknown host") << QStringLiteral("https://no-such-host.invalid")
                                  << QStringLiteral("सर्भर no-such-host.invalid भेटिएन। ठेगाना "
                                                    "जाँच गर्नुहोस्। (Server no-such-host.invalid "
                                                    "not found. Check the address.)");
}

void TestLoginController::connectionRefusals()
{
    QFETCH(QString, base);
    QFETCH(QString, notice);
    // A bare TCP server that speaks no TLS. Port 0 lets the system pick a free port, so parallel
    // runs don't collide.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One newConnection signal can stand for several waiting connections, so the loop takes
        // them until none is left. The sockets are children of the server and go with it.
        while (QTcpSocket *s = plain.nextPendingConnection())
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                // The client has sent its TLS hello and expects one back; this plain text can't be
                // read as TLS, so the handshake fails.
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
    });
    AppServices services;
    // Calling arg() on a text without a place marker makes Qt print a warning, hence the test for
    // the percent sign.
    services.setServer(
        ServerAddress::parse(base.contains(u'%') ? base.arg(plain.serverPort()) : base));
    // Makes sure the address itself was accepted, so the notice below comes from the connection
    // and not from parsing.
    QVERIFY(services.server().ok());
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    login.handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    // A failing name lookup can take longer than the five seconds QTRY_COMPARE allows by default.
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 20000);
    QCOMPARE(notices.first().at(0).toString(), notice);
}

void TestLoginController::signIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("notice");
    QTest::newRow("token and user")
        << 200 << QByteArray(R"({"token":"t1","user":{"id":1,"name":"Ram"}})") << true << QString();
    // A 200 without a usable token is still a refusal, with the same notice as a wrong password; a
    // null token counts as missing.
    QTest::newRow("no token") << 200 << QByteArray(R"({"user":{"id":1}})") << false << invalid;
    QTest::newRow("null token") << 200 << QByteArray(R"({"token":null})") << false << invalid;
    // The refusal's status says why.
    QTest::newRow("401") << 401 << QByteArray(R"({"error":"wrong phone number or password"})")
                         << false << invalid;
    // For a 403 the status isn't enough: the error text in the body separates a disabled account
    // from the other refusals, which get the general notice.
    QTest::newRow("403 account disabled")
        << 403 << QByteArray(R"({"error":"account disabled"})") << false
        << QStringLiteral("खाता निष्क्रिय छ। प्रशासकलाई सम्पर्क गर्नुहोस्। (This account is "
                          "disabled. Contact the administrator.)");
    QTest::newRow("403 other") << 403 << QByteArray(R"({"error":"forbidden"})") << false << failed;
    // A body that isn't JSON must not upset the choice of message; it is treated as a 403 without
    // a known reason.
    QTest::newRow("403 not JSON") << 403 << QByteArray("<html>") << false << failed;
    QTest::newRow("421") << 421
                         << QByteArray(R"({"error":"this server answers only for localhost"})")
                         << false
                         << QStringLiteral("सर्भरले 127.0.0.1 ठेगानाका लागि उत्तर दिँदैन। (The "
                                           "server does not answer for the address 127.0.0.1.)");
    QTest::newRow("429") << 429 << QByteArray(R"({"error":"too many failed sign-ins"})") << false
                         << QStringLiteral("धेरै पटक प्रयास भयो। एक मिनेट पर्खेर फेरि प्रयास "
                                           "गर्नुहोस्। (Too many attempts. Wait a minute and try "
                                           "again.)");
    // Neither the status nor the body gives a reason, so the general notice is shown.
    QTest::newRow("500") << 500 << QByteArray("oops") << false << failed;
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
    login.handleLogin(QStringLiteral(" 9800000001"), QStringLiteral("pw "));
    // Busy is already set when handleLogin() returns, before the event loop runs, so the page can
    // block a second press at once.
    QVERIFY(login.busy());
    QTRY_VERIFY(!login.busy());
    // One change to busy and one back, on success and on failure alike.
    QCOMPARE(busy.count(), 2);
    // Read with no further wait, so loggedIn or the notice has to be out by the time the test sees
    // busy fall.
    QCOMPARE(done.count(), success ? 1 : 0);
    if (success) {
        QCOMPARE(notices.count(), 0);
    } else {
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), notice);
        // The second argument of the notice is false for every refusal in the table.
        QCOMPARE(notices.first().at(1).toBool(), false);
    }
    // The service trims what the screen passes as typed.
    QCOMPARE(signIns(server).size(), 1);
    // Reads back the body the server received: " 9800000001" and "pw " must arrive without their
    // blanks.
    const Record sent = records::parseJson(signIns(server).last().body);
    QCOMPARE(records::textOf(sent, "phoneNumber"), QStringLiteral("9800000001"));
    QCOMPARE(records::textOf(sent, "password"), QStringLiteral("pw"));
}

void TestLoginController::checksSendNothing()
{
    ScriptedServer server;
    // The server would accept a sign-in, so a request that slipped past the checks would succeed
    // and be counted.
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})"});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    login.handleLogin(QStringLiteral("980000000"), QStringLiteral("pw"));
    login.handleLogin(QString(), QStringLiteral("pw"));
    // No event loop has run since the two presses, so the notices must come from within
    // handleLogin(), one for each press.
    QCOMPARE(notices.count(), 2);
    QCOMPARE(notices.at(0).at(0).toString(), length);
    QCOMPARE(notices.at(1).at(0).toString(), fill);
    QVERIFY(!login.busy());
    // A request needs the event loop to leave the client; without this wait the zero below would
    // prove nothing.
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), 0);
}

void TestLoginController::secondPressWhileBusyIsIgnored()
{
    ScriptedServer server;
    // The delay keeps the first sign-in open while the second press comes, which would otherwise
    // be an ordinary new attempt.
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})", .delayMs = 200});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy done(&login, &LoginController::loggedIn);
    login.handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    login.handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    QTRY_COMPARE(done.count(), 1);
    // Longer than the 200 ms answer delay, so a second sign-in would have had time to finish and
    // be counted.
    QTest::qWait(300);
    QCOMPARE(signIns(server).size(), 1);
    QCOMPARE(done.count(), 1);
}

void TestLoginController::unreachableServer()
{
    ScriptedServer server;
    // The connection is closed without any HTTP answer, so there is no status to go by and the
    // network notice applies.
    server.on("POST", "/auth/login", {.mode = ScriptedServer::Mode::CloseNoAnswer});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    LoginController login;
    login.setServices(&services);
    QSignalSpy notices(&login, &LoginController::notice);
    login.handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), network);
    // Busy must be cleared after a transport failure too, or the page could never try again.
    QVERIFY(!login.busy());
}

// Deletes the controller while its request is under way. The work left over must not touch the
// dead page, but it still has to store the token, because the session belongs to the services,
// which live on. The cast at the end relies on secureStore() being the in-memory store in this
// test, whose entries can be read.
void TestLoginController::pageGoneWhileSigningIn()
{
    ScriptedServer server;
    server.on("POST", "/auth/login", {.body = R"({"token":"t"})", .delayMs = 200});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    // On the heap so that it can be deleted in mid-request, while the services stay alive.
    auto *login = new LoginController;
    login->setServices(&services);
    QSignalSpy done(login, &LoginController::loggedIn);
    login->handleLogin(QStringLiteral("9800000001"), QStringLiteral("pw"));
    // Waits until the request has reached the server, so that the deletion falls within the 200 ms
    // before the answer.
    QTRY_COMPARE(server.requestCount(), 1);
    delete login; // the page went away; the answer must find nothing to touch
    QTest::qWait(400);
    // The spy is an object of its own and can still be read after the controller it watched is
    // gone.
    QCOMPARE(done.count(), 0);
    // The session was still stored: the sign-in itself completed.
    QTRY_VERIFY(static_cast<MemorySecureStore *>(services.secureStore())
                    ->entries()
                    .contains(QStringLiteral("auth_token")));
}

// Runs the tests under a QCoreApplication with an event loop but no window system, which suffices
// as the controller is called directly without a page.
QTEST_GUILESS_MAIN(TestLoginController)
#include "tst_logincontroller.moc"
