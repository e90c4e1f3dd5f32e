// Two clerks' computers against one darta-server: a Darta is entered with a
// scanned image through the real form in one client process, with a home
// folder of its own, and opens in the viewer of a second client, this test
// process, with another home folder. The first client's home is deleted before
// the second looks, so the image can only come from the server. With uploads
// off, the first client sends the file's local path exactly as it was picked.
//
// The first client is this program run again (DC_TWO_CLIENTS_SERVER set): it
// drives its own window with the UI driver and answers its file dialog with
// the image in its home folder, as the other end-to-end tests do.
#include "appservices.h"
#include "attachments/attachment.h"
#include "awaitoutcome.h"
#include "calendar/bscalendar.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kFirstPhone = QStringLiteral("9800000041");
const QString kSecondPhone = QStringLiteral("9800000042");
const QString kPassword = QStringLiteral("clerk-password-4");
const QString kSubject = QStringLiteral("scanned letter from the district");
const QString kImageName = QStringLiteral("पत्र १.png");
const QSize kImageSize(300, 200);
const char *const kServerVariable = "DC_TWO_CLIENTS_SERVER";

const QString kMainQml = QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml");

// HOME and the XDG folders of one client, under `home`.
void useHome(const QString &home)
{
    const QByteArray h = QFile::encodeName(home);
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_STATE_HOME", h + "/.local/state");
}

QProcessEnvironment environmentWithHome(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    return env;
}

// Where the first client keeps the scan: in its own home folder.
QString imageIn(const QString &home)
{
    return home + QStringLiteral("/Pictures/") + kImageName;
}

bool signInThroughTheWindow(UiDriver &ui, const QString &phone)
{
    if (!ui.waitForWindow() || !ui.typeText(QStringLiteral("PHONE NUMBER"), phone) ||
        !ui.typeText(QStringLiteral("PASSWORD"), kPassword) || !ui.click(QStringLiteral("LOGIN")))
        return false;
    if (!ui.waitForShown(QStringLiteral("नयाँ दर्ता"), 30000)) return false;
    // Clicks land where things are drawn: let the sign-in transition end.
    QQuickItem *stack = ui.findByObjectName(QStringLiteral("navigationStack"));
    return stack && ui.waitFor([stack] { return !stack->property("busy").toBool(); });
}

} // namespace

// The first client: enters the Darta through its form.
class FirstClient : public QObject
{
    Q_OBJECT

    AppServices m_services;
    ScriptedFileDialogs m_dialogs;

private slots:
    void enterDartaWithAnImage()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        const QString image = imageIn(QDir::homePath());
        QVERIFY(QDir().mkpath(QFileInfo(image).path()));
        QImage scan(kImageSize, QImage::Format_RGB32);
        scan.fill(QColor(0x22, 0x66, 0xaa));
        QVERIFY(scan.save(image, "PNG"));

        m_services.setServer(ServerAddress::parse(qEnvironmentVariable(kServerVariable)));
        m_services.setFileDialogs(&m_dialogs);
        m_services.setInactivityTimeoutMs(30000);
        AppServices::provide(&m_services);
        QQmlApplicationEngine engine;
        engine.load(QUrl(kMainQml));
        QVERIFY(!engine.rootObjects().isEmpty());
        UiDriver ui(engine);
        QVERIFY2(signInThroughTheWindow(ui, kFirstPhone),
                 qPrintable(ui.shownNames().join(QStringLiteral(" | "))));

        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        QVERIFY(ui.click(QStringLiteral("नयाँ दर्ता")));
        QVERIFY(ui.waitForShown(t.bannerTitle));
        QQuickItem *stack = ui.findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(ui.waitFor([stack] { return !stack->property("busy").toBool(); }));
        QVERIFY(ui.typeText(QStringLiteral("पत्रको विषय (Subject)"), kSubject));
        QVERIFY(ui.typeText(t.partyPlaceholder, QStringLiteral("District Office")));
        QVERIFY(ui.click(t.datePlaceholder));
        QVERIFY(ui.waitForShown(QStringLiteral("Next month")));
        QVERIFY(ui.click(bs::toDevanagariDigits(QStringLiteral("15"))));
        QVERIFY(ui.click(QStringLiteral("ठीक छ (OK)")));
        QVERIFY(ui.waitForGone(QStringLiteral("Next month")));
        m_dialogs.enqueueAnswer(image);
        QVERIFY(ui.click(QStringLiteral("फाइल छान्नुहोस्")));
        QVERIFY(ui.waitForShown(kImageName));

        // The upload (when the server offers it) and the creation.
        QVERIFY(ui.click(t.saveLabel));
        QVERIFY2(ui.waitForShown(t.successText, 60000),
                 qPrintable(ui.shownNames().join(QStringLiteral(" | "))));
        QVERIFY(ui.click(QStringLiteral("OK")));
    }
};

// The second client (this process), and the one who starts the first.
class TestTwoClients : public QObject
{
    Q_OBJECT

    QString m_root; // both clients' homes
    AppServices m_services;

    std::unique_ptr<ServerProcess> startServer(bool uploads)
    {
        ServerProcess::Options o;
        o.users = {
            {kFirstPhone, QStringLiteral("Sita Clerk"), kPassword, QStringLiteral("2"), {}},
            {kSecondPhone, QStringLiteral("Hari Clerk"), kPassword, QStringLiteral("2"), {}}};
        if (uploads)
            o.extraServeArgs = {QStringLiteral("--attachments"),
                                m_root + QStringLiteral("/server-uploads")};
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("%s", qPrintable(s->errorString()));
        return s;
    }

    // Runs the first client in a home folder of its own, to its end.
    static bool runFirstClient(const ServerProcess &server, const QString &home)
    {
        QProcess first;
        QProcessEnvironment env = environmentWithHome(home);
        env.insert(QString::fromLatin1(kServerVariable), server.baseUrl());
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QCoreApplication::applicationFilePath(), {});
        const bool finished = first.waitForFinished(150000);
        if (!finished) first.kill();
        const QByteArray out = first.readAll();
        if (finished && first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0)
            return true;
        qWarning("the first client failed:\n%s", out.constData());
        return false;
    }

    static QString storedAttachment(AppServices &services, const QString &subject)
    {
        const auto r = awaitOutcome(services.registryService().getRecords(RegisterKind::Darta));
        if (!r.value) return {};
        for (qsizetype i = 0; i < r.value->size(); ++i)
            if (r.value->text(i, RecordList::Subject) == subject)
                return r.value->text(i, RecordList::AttachedFile);
        return {};
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_root = QFileInfo(QDir::homePath()).path(); // main() made it for this run
    }

    void imageOpensOnASecondClient()
    {
        auto server = startServer(true);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        const QString firstHome = m_root + QStringLiteral("/first");
        QVERIFY(runFirstClient(*server, firstHome));
        QTRY_VERIFY(server->serverLog().contains("POST /dartas 201")); // the log, read on
        QVERIFY2(server->serverLog().contains("POST /attachments/\xe2\x80\xa6/complete 201"),
                 server->serverLog().constData());
        // Nothing of the first computer is left to read.
        QVERIFY(QDir(firstHome).removeRecursively());

        m_services.setServer(ServerAddress::parse(server->baseUrl()));
        m_services.setInactivityTimeoutMs(30000);
        AppServices::provide(&m_services);
        QQmlApplicationEngine engine;
        engine.load(QUrl(kMainQml));
        QVERIFY(!engine.rootObjects().isEmpty());
        UiDriver ui(engine);
        QVERIFY2(signInThroughTheWindow(ui, kSecondPhone),
                 qPrintable(ui.shownNames().join(QStringLiteral(" | "))));
        const QString reference = storedAttachment(m_services, kSubject);
        QVERIFY2(reference.startsWith(server->baseUrl() + QStringLiteral("/attachments/")),
                 qPrintable(reference));

        // Its row in the Darta register, and the row's view button.
        QVERIFY(ui.click(QStringLiteral("दर्ता अभिलेख")));
        QVERIFY(ui.waitForShown(kSubject, 20000));
        QQuickItem *view = nullptr;
        QVERIFY(ui.waitFor([&] {
            for (QQuickItem *b : ui.findAll(QStringLiteral("हेर्नुहोस्")))
                if (b->property("reference").toString() == reference) view = b;
            return view != nullptr;
        }));
        QTest::qWait(100); // the view has settled where it was put
        QVERIFY(ui.clickItem(view));

        QQuickItem *stack = ui.findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(ui.waitFor([stack] { return !stack->property("busy").toBool(); }));
        // The viewer names the file as it was uploaded: the address's last
        // piece decoded, never its percent-encoding.
        QVERIFY2(attachments::fileName(reference).contains(u'%'), qPrintable(reference));
        QVERIFY2(ui.waitForShown(kImageName), qPrintable(ui.shownNames().join(" | ")));
        QVERIFY(!ui.find(attachments::fileName(reference)));
        QQuickItem *image = nullptr;
        QTRY_VERIFY((image = ui.findShownByObjectName(QStringLiteral("attachmentImage"))));
        QCOMPARE(image->property("source").toUrl(), QUrl(reference));
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 20000);
        QCOMPARE(image->property("sourceSize").toSize(), kImageSize);
        QVERIFY(!ui.find(QStringLiteral("फाइल खोल्न सकिएन")));

        // The files page names it so too, and finds it by that name.
        QVERIFY(ui.click(QStringLiteral("Back")));
        QVERIFY(ui.waitFor([stack] { return !stack->property("busy").toBool(); }));
        QVERIFY(ui.click(QStringLiteral("फाइल भण्डार")));
        const QString search = QStringLiteral(
            "फाइलको नाम, नम्बर वा विषयले खोज्नुहोस् (Search by file name, number or subject)");
        QVERIFY2(ui.waitForShown(search, 20000), qPrintable(ui.shownNames().join(" | ")));
        QVERIFY(ui.typeText(search, QStringLiteral("पत्र")));
        QVERIFY2(ui.waitForShown(kImageName), qPrintable(ui.shownNames().join(" | ")));
        QVERIFY(ui.typeText(search, QStringLiteral("x")));
        QVERIFY2(ui.waitForShown(QStringLiteral("कुनै फाइल भेटिएन (No files found)")),
                 qPrintable(ui.shownNames().join(" | ")));
    }

    void uploadsOffSendTheLocalPath()
    {
        auto server = startServer(false);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        const QString firstHome = m_root + QStringLiteral("/first-without-uploads");
        QVERIFY(runFirstClient(*server, firstHome));

        AppServices services;
        services.setServer(ServerAddress::parse(server->baseUrl()));
        QVERIFY(awaitOutcome(services.authService().login(kSecondPhone, kPassword)).ok());
        QCOMPARE(storedAttachment(services, kSubject), imageIn(firstHome));
        QTRY_VERIFY(server->serverLog().contains("POST /dartas 201"));
        QVERIFY(!server->serverLog().contains("/attachments"));
    }
};

int main(int argc, char *argv[])
{
    // The first client's run: its home folder was set by the test that started it.
    if (qEnvironmentVariableIsSet(kServerVariable)) {
        QGuiApplication app(argc, argv);
        FirstClient first;
        return QTest::qExec(&first, argc, argv);
    }
    // The second client's home folder, made before the application reads it.
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    const QString home = root.filePath(QStringLiteral("second"));
    if (!QDir().mkpath(home)) return 1;
    useHome(home);
    QGuiApplication app(argc, argv);
    TestTwoClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoclients.moc"
