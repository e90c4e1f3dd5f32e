// Signing in and out end to end: the real client UI (Main.qml) against
// darta-server on loopback. A disabled account and a wrong password show their notices; the right
// one reaches the dashboard, which shows the register counts and the user; there is no way back to
// the login screen; logout removes the session and leaves the login screen alone on the stack.
#include "appservices.h"
#include "serverapi.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Walks one window through a whole session, from a refused login to logout. The slots run in the
// order they are declared and each takes the window as the one before left it:
// wrongPasswordShowsNotice() leaves the phone number typed for signInReachesDashboard(), and
// noWayBackToLogin() and logoutLeavesOnlyLogin() need the session that one opens. Users and
// records are put in from outside the window during the setup. m_store, shared with the services,
// lets the tests see whether a session is kept.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
const QString kDisabledPhone = QStringLiteral("9822222222");
const QString kDisabledPassword = QStringLiteral("left the office 3");

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void disabledAccountShowsWhy();
    void wrongPasswordShowsNotice();
    void signInReachesDashboard();
    void noWayBackToLogin();
    void logoutLeavesOnlyLogin();

private:
    // Gives -1 when the stack is not found, a depth that no comparison here expects.
    [[nodiscard]] int stackDepth() const
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        return stack ? stack->property("depth").toInt() : -1;
    }
    void waitForStackIdle()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QTRY_VERIFY(stack && !stack->property("busy").toBool());
        QTest::qWait(100);
    }

    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    // Held by the test and by m_services, so the entries the client writes can be read here.
    std::shared_ptr<MemorySecureStore> m_store = std::make_shared<MemorySecureStore>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

void TestSignIn::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_server = std::make_unique<ServerProcess>(ServerProcess::Options{
        .users = {{kPhone, QStringLiteral("Ram Bahadur Thapa"), kPassword, QStringLiteral("4"),
                   QStringLiteral("7")},
                  {kDisabledPhone, QStringLiteral("Hari Karki"), kDisabledPassword}}});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // The account is switched off in the database of a server that is already running, so the
    // login test also needs that server to see the change.
    const auto disabled = m_server->run({"set-user", "--database", m_server->databasePath(),
                                         "--phone", kDisabledPhone, "--disable"});
    QVERIFY2(disabled.exitCode == 0, disabled.err.constData());

    // Three Darta and two Chalani records, put in through the protocol.
    const QString token = serverapi::token(serverapi::signIn(*m_server, kPhone, kPassword));
    QVERIFY(!token.isEmpty());
    // Returns the HTTP status; 201 means created. The token comes from a sign-in of its own and is
    // not put in m_store.
    const auto create = [&](const char *path, const QByteArray &body) {
        return serverapi::request("POST", m_server->url(QLatin1String(path)), body,
                                  {{"Authorization", serverapi::bearer(token)}})
            .status;
    };
    // The numbers differ, 3 Dartas and 2 Chalanis, so counts shown the wrong way round would fail
    // in signInReachesDashboard().
    for (int i = 0; i < 3; ++i)
        QCOMPARE(create("/dartas", R"({"subject":"incoming"})"), 201);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(create("/chalanis", R"({"subject":"outgoing"})"), 201);

    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    m_services.setSecureStore(m_store);
    AppServices::provide(&m_services);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(m_engine);
    QVERIFY(m_ui->waitForWindow());
    // The store is still empty, so the client must start on the login screen.
    QVERIFY2(m_ui->waitForShown(QStringLiteral("Welcome Back"), 15000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    waitForStackIdle();
}

void TestSignIn::disabledAccountShowsWhy()
{
    QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), kDisabledPhone),
             qPrintable(m_ui->lastError()));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), kDisabledPassword));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    // The password typed is the right one for this account, so the refusal comes from the account
    // being disabled.
    QVERIFY2(m_ui->waitForShown(QStringLiteral("खाता निष्क्रिय छ। प्रशासकलाई सम्पर्क गर्नुहोस्। "
                                               "(This account is disabled. Contact the "
                                               "administrator.)"),
                                15000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    // A refused login must not leave a token behind.
    QVERIFY(m_store->entries().isEmpty());
    // Both fields are cleared by the keyboard for the next test.
    for (const QString field : {QStringLiteral("PHONE NUMBER"), QStringLiteral("PASSWORD")}) {
        QVERIFY2(m_ui->click(field), qPrintable(m_ui->lastError()));
        // End puts the caret behind the last character. 20 presses are enough for the longer of
        // the two texts, the password of 17 characters, and Backspace in an empty field does
        // nothing.
        m_ui->pressKey(Qt::Key_End);
        for (int i = 0; i < 20; ++i)
            m_ui->pressKey(Qt::Key_Backspace);
        QCOMPARE(m_ui->textOf(field), QString());
    }
}

void TestSignIn::wrongPasswordShowsNotice()
{
    QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), kPhone), qPrintable(m_ui->lastError()));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), QStringLiteral("wrong")));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QVERIFY2(
        m_ui->waitForShown(
            QStringLiteral("फोन नम्बर वा पासवर्ड मिलेन। (Invalid phone number or password.)"), 15000),
        qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(m_ui->find(QStringLiteral("LOGIN")));
    QVERIFY(m_store->entries().isEmpty());
    // The typed texts stay; the password is corrected by the keyboard.
    QCOMPARE(m_ui->textOf(QStringLiteral("PHONE NUMBER")), kPhone);
    QVERIFY2(m_ui->click(QStringLiteral("PASSWORD")), qPrintable(m_ui->lastError()));
    // Five presses for the five letters of "wrong".
    for (int i = 0; i < 5; ++i)
        m_ui->pressKey(Qt::Key_Backspace);
    QCOMPARE(m_ui->textOf(QStringLiteral("PASSWORD")), QString());
}

void TestSignIn::signInReachesDashboard()
{
    // Only the password is typed; the phone number is still in its field from the test before.
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), kPassword));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("मुख्य कार्यस्थल (Dashboard)"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    waitForStackIdle();
    // The store was empty after both refused logins, so the token comes from this one.
    QVERIFY(m_store->entries().contains(QStringLiteral("auth_token")));
    // The counts come from the server.
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुल दर्ता (Darta) 3"), 15000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल चलानी (Chalani) 2")));
    // The stored user is administrative (department 4): entry 11 is listed.
    QVERIFY(m_ui->waitForShown(QStringLiteral("प्रशासकीय सेटिङ")));
}

void TestSignIn::noWayBackToLogin()
{
    QCOMPARE(stackDepth(), 1);
    // Qt::Key_Back is what Qt delivers for the Android back button; Escape is tried as well.
    m_ui->pressKey(Qt::Key_Back);
    m_ui->pressKey(Qt::Key_Escape);
    // Nothing is expected to happen, so the window gets 300 ms in which it could.
    QTest::qWait(300);
    QVERIFY(m_ui->find(QStringLiteral("मुख्य कार्यस्थल (Dashboard)")));
    QVERIFY(!m_ui->find(QStringLiteral("Welcome Back")));
    QCOMPARE(stackDepth(), 1);
}

void TestSignIn::logoutLeavesOnlyLogin()
{
    // The logout button is in the expanded side bar.
    QVERIFY(!m_ui->find(QStringLiteral("लगआउट")));
    // The check above shows that the button is absent while the bar is collapsed; the user's name
    // then serves as the sign that it has expanded.
    QVERIFY(m_ui->click(QStringLiteral("Expand side bar")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("Ram Bahadur Thapa")));
    QVERIFY(m_ui->click(QStringLiteral("लगआउट")));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("Welcome Back"), 15000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    waitForStackIdle();
    // At depth 1 no page of the old session lies beneath the login screen.
    QCOMPARE(stackDepth(), 1);
    QVERIFY(m_store->entries().isEmpty());
    // A new login screen: the fields start empty.
    QCOMPARE(m_ui->textOf(QStringLiteral("PHONE NUMBER")), QString());
    // Going back must not bring the old session's dashboard up again.
    m_ui->pressKey(Qt::Key_Back);
    QTest::qWait(300);
    QVERIFY(m_ui->find(QStringLiteral("Welcome Back")));
    QVERIFY(!m_ui->find(QStringLiteral("मुख्य कार्यस्थल (Dashboard)")));
}

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
