// The dashboard's start against darta-server, with the session in the OS
// keyring as the product keeps it (its reads take a while, so the frame's
// pages ask for their lists at different times): every page of the frame
// shows the registers, and each register travels once, whether the frame
// opens on a stored session or after signing in through the login screen.
#include "appservices.h"
#include "awaitoutcome.h"
#include "platform/securestore.h"
#include "serverapi.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs one server for the whole test and seeds it with two dartas and one chalani, then loads the
// real Main.qml afresh for each data row and counts the list requests in the server's own log. The
// rows depend on the server, services and keyring store set up in initTestCase. Each row clears
// the stored session, signs in beforehand or through the window, and counts only log lines written
// after the engine was about to load.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kPhone = QStringLiteral("9822222222");
const QString kPassword = QStringLiteral("dash start 42");

// Counts the lines that begin with the prefix; a match later in a line adds nothing, as each
// comparison adds 0 or 1.
int countLines(const QByteArray &log, const QByteArray &prefix)
{
    int n = 0;
    for (const QByteArray &line : log.split('\n'))
        n += line.startsWith(prefix);
    return n;
}

} // namespace

class TestDashStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void oneTransferPerRegister_data();
    void oneTransferPerRegister();

private:
    // Members are destroyed in reverse order, so the driver and the engine go before the services
    // and the server they use.
    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    std::shared_ptr<KeychainSecureStore> m_store;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

void TestDashStart::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_server = std::make_unique<ServerProcess>(
        ServerProcess::Options{.users = {{kPhone, QStringLiteral("Sita Rai"), kPassword,
                                          QStringLiteral("2"), QStringLiteral("3")}}});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // This token only authorises the seeding requests below; it is not put in the keyring.
    const QString token = serverapi::token(serverapi::signIn(*m_server, kPhone, kPassword));
    QVERIFY(!token.isEmpty());
    const auto create = [&](const char *path, const QByteArray &body) {
        return serverapi::request("POST", m_server->url(QLatin1String(path)), body,
                                  {{"Authorization", serverapi::bearer(token)}})
            .status;
    };
    // Different totals, 2 and 1, keep the two registers distinguishable in the texts the test
    // waits for.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(create("/dartas", R"({"subject":"in"})"), 201);
    QCOMPARE(create("/chalanis", R"({"subject":"out"})"), 201);

    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    // The process id in the service name keeps runs at the same time from sharing entries.
    m_store = std::make_shared<KeychainSecureStore>(
        QStringLiteral("darta-chalani-test-dashstart-%1").arg(QCoreApplication::applicationPid()));
    if (!m_store->probe(5000))
        QSKIP("No Secret Service answers: run the tests through scripts/run-tests.sh");
    m_services.setSecureStore(m_store);
    AppServices::provide(&m_services);
}

void TestDashStart::cleanup()
{
    // The driver was built on the engine, so it goes first.
    m_ui.reset();
    m_engine.reset();
    // Lets queued events and deferred deletions run before the stored keys are removed.
    QTest::qWait(50);
    for (const char *key : {"auth_token", "user_data"})
        if (m_store) (void)awaitOutcome(m_store->remove(QString::fromLatin1(key)));
}

void TestDashStart::oneTransferPerRegister_data()
{
    QTest::addColumn<bool>("storedSession");
    QTest::newRow("stored session") << true;
    QTest::newRow("sign-in through the login screen") << false;
}

void TestDashStart::oneTransferPerRegister()
{
    QFETCH(bool, storedSession);
    // Unlike in cleanup, removal must succeed here: a leftover session would skip the login screen
    // the second row needs.
    for (const char *key : {"auth_token", "user_data"})
        QVERIFY(awaitOutcome(m_store->remove(QString::fromLatin1(key))).ok());
    if (storedSession) {
        const auto login = awaitOutcome(m_services.authService().login(kPhone, kPassword));
        QVERIFY2(login.ok(), qPrintable(login.error));
    }
    // Taken after any service login and before the engine loads, so seeding and earlier rows stay
    // out of the count.
    const qsizetype logStart = m_server->serverLog().size();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(*m_engine);
    QVERIFY(m_ui->waitForWindow());
    if (!storedSession) {
        QVERIFY2(m_ui->waitForShown(QStringLiteral("Welcome Back"), 15000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->typeText(QStringLiteral("PHONE NUMBER"), kPhone));
        QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), kPassword));
        QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    }
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुल दर्ता (Darta) 2"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल चलानी (Chalani) 1")));
    QQuickItem *dash = m_ui->findByObjectName(QStringLiteral("mainDash"));
    QVERIFY(dash);
    QObject *controller = dash->property("controller").value<QObject *>();
    QVERIFY(controller);
    // The totals can show before every page exists; counting then could miss a request from a
    // later page.
    QTRY_VERIFY_WITH_TIMEOUT(controller->property("pagesMade").toBool(), 20000);
    // Every page has asked for its lists by now; a second transfer would
    // be under way or done within this time on loopback.
    QTest::qWait(1500);

    const QByteArray log = m_server->serverLog().mid(logStart);
    // The space after the path keeps longer paths such as /dartas/1 out. Zero transfers fail as
    // well as two.
    QVERIFY2(countLines(log, "GET /dartas ") == 1, log.constData());
    QVERIFY2(countLines(log, "GET /chalanis ") == 1, log.constData());
}

QTEST_MAIN(TestDashStart)
#include "tst_dashstart.moc"
