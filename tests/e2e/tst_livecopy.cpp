// The register copy against darta-server, which offers change cursors: a
// record another client process saves appears in this client's open Darta
// register view without a key; then, with the server stopped, a new start of
// the client reads its copy under the offline strip, and the strip goes when
// the server runs again.
//
// The other client is this program run again (DC_LIVE_COPY_SERVER set): it
// signs in through the API and creates one record.
#include "appservices.h"
#include "awaitoutcome.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kViewerPhone = QStringLiteral("9800000051");
const QString kWriterPhone = QStringLiteral("9800000052");
const QString kPassword = QStringLiteral("clerk-password-5");
const QString kSubject = QStringLiteral("letter saved on the other computer");
const char *const kServerVariable = "DC_LIVE_COPY_SERVER";
const QString kMainQml = QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml");

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

} // namespace

// The other client: one record through the API.
class WritingClient : public QObject
{
    Q_OBJECT
private slots:
    void saveOneRecord()
    {
        QStandardPaths::setTestModeEnabled(true);
        AppServices services;
        services.setServer(ServerAddress::parse(qEnvironmentVariable(kServerVariable)));
        QVERIFY(awaitOutcome(services.authService().login(kWriterPhone, kPassword)).ok());
        NewRecordInput input;
        input.subject = kSubject;
        input.receiverInfo = QStringLiteral("District Office");
        input.documentDate = QStringLiteral("2025-04-18");
        const auto created =
            awaitOutcome(services.registryService().createRecord(RegisterKind::Darta, input));
        QVERIFY2(created.ok(), qPrintable(created.error));
    }
};

class TestLiveCopy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefsDir;
    QTemporaryDir m_dbDir; // both tests serve the one database
    quint16 m_port = 0;
    std::unique_ptr<ServerProcess> m_server;
    std::shared_ptr<MemorySecureStore> m_session = std::make_shared<MemorySecureStore>();

    std::unique_ptr<ServerProcess> serve(const QString &database, bool withUsers)
    {
        ServerProcess::Options o;
        o.port = m_port;
        o.database = database;
        if (withUsers)
            o.users = {
                {kViewerPhone, QStringLiteral("Gita Clerk"), kPassword, QStringLiteral("2"), {}},
                {kWriterPhone, QStringLiteral("Ram Clerk"), kPassword, QStringLiteral("2"), {}}};
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("%s", qPrintable(s->errorString()));
        return s;
    }

    // A client as it starts: the disk copy's folder and the kept session.
    std::unique_ptr<AppServices> client()
    {
        auto services = std::make_unique<AppServices>();
        services->setServer(
            ServerAddress::parse(QStringLiteral("http://127.0.0.1:%1").arg(m_port)));
        services->setInactivityTimeoutMs(40000);
        services->setSecureStore(m_session);
        services->setPreferences(std::make_shared<FilePreferencesStore>(m_prefsDir.path()));
        AppServices::provide(services.get());
        return services;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(m_prefsDir.isValid());
        m_port = freePort();
        QVERIFY(m_port != 0);
    }

    void otherClientsSaveShowsInAnOpenView()
    {
        m_server = serve(m_dbDir.filePath(QStringLiteral("records.sqlite")), true);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        const auto services = client();
        QQmlApplicationEngine engine;
        engine.load(QUrl(kMainQml));
        QVERIFY(!engine.rootObjects().isEmpty());
        UiDriver ui(engine);
        QVERIFY(ui.waitForWindow());
        QVERIFY(ui.typeText(QStringLiteral("PHONE NUMBER"), kViewerPhone));
        QVERIFY(ui.typeText(QStringLiteral("PASSWORD"), kPassword));
        QVERIFY(ui.click(QStringLiteral("LOGIN")));
        QVERIFY(ui.waitForShown(QStringLiteral("दर्ता अभिलेख"), 30000));
        QQuickItem *stack = ui.findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(ui.waitFor([stack] { return !stack->property("busy").toBool(); }));
        QVERIFY(ui.click(QStringLiteral("दर्ता अभिलेख")));
        QVERIFY(ui.waitFor(
            [&] { return !services->registerLists().cursor(RegisterKind::Darta).isEmpty(); },
            20000));
        QVERIFY(!ui.find(kSubject));

        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kServerVariable), m_server->baseUrl());
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::MergedChannels);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForFinished(60000));
        QVERIFY2(writer.exitCode() == 0, writer.readAll().constData());

        // No key pressed: the held request brings it.
        QVERIFY2(ui.waitForShown(kSubject, 15000), qPrintable(ui.shownNames().join(" | ")));
        QVERIFY(awaitOutcome(services->registerLists().copiesWritten()).ok());
        m_databasePath = m_server->databasePath();
    }

    void copyWhileTheServerIsStopped()
    {
        QVERIFY(!m_databasePath.isEmpty());
        m_server->stop();
        const auto services = client();
        QQmlApplicationEngine engine;
        engine.load(QUrl(kMainQml));
        QVERIFY(!engine.rootObjects().isEmpty());
        UiDriver ui(engine);
        QVERIFY(ui.waitForWindow());
        // The kept session opens the dashboard; the register is the copy.
        QVERIFY(ui.waitForShown(QStringLiteral("दर्ता अभिलेख"), 30000));
        QQuickItem *stack = ui.findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(ui.waitFor([stack] { return !stack->property("busy").toBool(); }));
        QVERIFY(ui.click(QStringLiteral("दर्ता अभिलेख")));
        QVERIFY2(ui.waitForShown(kSubject, 20000), qPrintable(ui.shownNames().join(" | ")));
        QQuickItem *strip = ui.findByObjectName(QStringLiteral("offlineBanner"));
        QVERIFY(strip);
        QVERIFY(ui.waitFor([strip] { return strip->isVisible(); }));
        QVERIFY2(strip->property("text").toString().startsWith(QStringLiteral("अफलाइन: ")),
                 qPrintable(strip->property("text").toString()));
        QVERIFY(m_session->value(QStringLiteral("auth_token"))); // unreachable is not a refusal

        // The server runs again: the strip goes (the feed retries within 30 s).
        auto again = serve(m_databasePath, false);
        QVERIFY2(again->isRunning(), qPrintable(again->errorString()));
        QVERIFY(ui.waitFor([strip] { return !strip->isVisible(); }, 60000));
        QVERIFY(ui.find(kSubject));
        again->stop();
    }

private:
    QString m_databasePath;
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kServerVariable)) {
        WritingClient writer;
        return QTest::qExec(&writer, argc, argv);
    }
    TestLiveCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_livecopy.moc"
