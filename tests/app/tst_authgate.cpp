// The session gate picks the first screen from a token in the real OS
// keyring (a private gnome-keyring under scripts/run-tests.sh).
#include "appservices.h"
#include "authgatecontroller.h"
#include "awaitoutcome.h"
#include "platform/securestore.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import DartaChalani
ApplicationWindow {
    width: 1000; height: 700
    property alias stack: stack
    StackView { id: stack; anchors.fill: parent; initialItem: AuthGate {} }
    Component.onCompleted: AppShell.stack = stack
}
)";

// Class name of a QML item's type, e.g. "MainDash_QMLTYPE_12".
QString typeName(const QObject *o)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QString();
}

} // namespace

class TestAuthGate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void controllerState_data();
    void controllerState();
    void gateShowsScreen_data();
    void gateShowsScreen();
    void unreadableStoreMeansSignedOut();

private:
    void storeToken(const QString &token);
    // Services outlive every row: the pages a row creates may still have
    // requests under way when it ends (in the program they live as long as it).
    AppServices *newServices()
    {
        m_services.push_back(std::make_unique<AppServices>());
        return m_services.back().get();
    }
    QString m_service;
    std::shared_ptr<KeychainSecureStore> m_store;
    std::vector<std::unique_ptr<AppServices>> m_services;
};

void TestAuthGate::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_service =
        QStringLiteral("darta-chalani-test-gate-%1").arg(QCoreApplication::applicationPid());
    m_store = std::make_shared<KeychainSecureStore>(m_service);
    if (!m_store->probe(5000))
        QSKIP("No Secret Service answers: run the tests through scripts/run-tests.sh");
}

void TestAuthGate::cleanup()
{
    if (m_store) (void)awaitOutcome(m_store->remove("auth_token"));
}

void TestAuthGate::storeToken(const QString &token)
{
    if (token == QLatin1String("-")) {
        QVERIFY(awaitOutcome(m_store->remove("auth_token")).ok());
    } else {
        const auto w = awaitOutcome(m_store->write("auth_token", token));
        QVERIFY2(w.ok(), qPrintable(w.error));
    }
    // A second store on the same keyring entry sees it: the value is in the keyring.
    KeychainSecureStore other(m_service);
    const auto r = awaitOutcome(other.read("auth_token"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY(!other.usingMemory());
    QCOMPARE(r.value->has_value(), token != QLatin1String("-"));
}

void TestAuthGate::controllerState_data()
{
    QTest::addColumn<QString>("token"); // "-" : none stored
    QTest::addColumn<int>("state");
    QTest::newRow("token") << QStringLiteral("eyJ.expired.token")
                           << int(AuthGateController::SignedIn);
    QTest::newRow("empty token") << QString("") << int(AuthGateController::SignedIn);
    QTest::newRow("no token") << QStringLiteral("-") << int(AuthGateController::SignedOut);
}

void TestAuthGate::controllerState()
{
    QFETCH(QString, token);
    QFETCH(int, state);
    storeToken(token);
    AppServices &services = *newServices();
    services.setSecureStore(m_store);
    AuthGateController gate;
    QCOMPARE(gate.loginState(), AuthGateController::Checking);
    gate.setServices(&services);
    QTRY_COMPARE(int(gate.loginState()), state);
}

void TestAuthGate::gateShowsScreen_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("screen");
    QTest::newRow("stored token: dashboard") << QStringLiteral("t") << QStringLiteral("MainDash");
    QTest::newRow("none: login") << QStringLiteral("-") << QStringLiteral("LoginPage");
}

void TestAuthGate::gateShowsScreen()
{
    QFETCH(QString, token);
    QFETCH(QString, screen);
    storeToken(token);
    AppServices &services = *newServices();
    services.setSecureStore(m_store);
    services.setServer(ServerAddress::parse(QStringLiteral("http://127.0.0.1:9")));
    AppServices::provide(&services);

    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    QVERIFY(!engine.rootObjects().isEmpty());
    QObject *stack = engine.rootObjects().first()->property("stack").value<QObject *>();
    QVERIFY(stack);
    // The dashboard replaces the gate on the stack; the login screen is drawn inside it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            auto *current = stack->property("currentItem").value<QQuickItem *>();
            if (typeName(current).startsWith(screen)) return true;
            auto *loader = current ? current->findChild<QObject *>("authGateScreen") : nullptr;
            auto *item = loader ? loader->property("item").value<QObject *>() : nullptr;
            return typeName(item).startsWith(screen);
        }(),
        qPrintable(typeName(stack->property("currentItem").value<QObject *>())), 5000);
    QCOMPARE(stack->property("depth").toInt(), 1); // nothing to go back to
}

void TestAuthGate::unreadableStoreMeansSignedOut()
{
    // A store that fails to answer gives the login screen, not a hang.
    class BrokenStore : public MemorySecureStore
    {
    public:
        QCoro::Task<std::optional<QString>> read(QString) override
        {
            throw ServiceError(ServiceError::Kind::Store, "locked");
            co_return std::nullopt;
        }
    };
    AppServices &services = *newServices();
    services.setSecureStore(std::make_shared<BrokenStore>());
    AuthGateController gate;
    gate.setServices(&services);
    QTRY_COMPARE(gate.loginState(), AuthGateController::SignedOut);
}

QTEST_MAIN(TestAuthGate)
#include "tst_authgate.moc"
