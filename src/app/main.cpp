// Start-up: register the platform services, then show the root object (Main.qml).
#include "appservices.h"
#include "dcversion.h"
#include "desktoplauncher.h"
#include "frameincubator.h"
#include "platform/certificateauthority.h"
#include "quickfiledialogs.h"
#include "windowplacement.h"
#include "zoomcontroller.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstring>
#include <functional>

// Links in the statically built QML module; without it the engine would not find the module's
// types when Main.qml loads.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

// One start-up step. The name serves only the error line, and is a plain pointer, so it must
// outlive the run; string literals do.
struct Registration
{
    const char *name;
    std::function<void()> run;
};

// Each service is registered on its own; a failure is printed with the
// service's name and start-up goes on with the next one.
void registerServices(const std::vector<Registration> &steps)
{
    // The steps run one after another before this returns, so their lambdas may hold references to
    // main's locals. A step that throws leaves its service as it was.
    for (const Registration &step : steps) {
        try {
            step.run();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "service registration failed: %s: %s\n", step.name, e.what());
        } catch (...) {
            std::fprintf(stderr, "service registration failed: %s: unknown error\n", step.name);
        }
    }
}

// Shared by the message handler, which has no object to keep a count in, and the self-test timers.
int &selfTestWarnings()
{
    static int count = 0;
    return count;
}

// In a self-test run, every QML warning is counted (and still printed).
void selfTestMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // Only messages that name a qrc:/ address count, which is how QML errors give their place. A
    // warning without one is printed but does not fail the run.
    if (type != QtDebugMsg && type != QtInfoMsg && msg.contains(QLatin1String("qrc:/")))
        ++selfTestWarnings();
    // An installed handler replaces Qt's own output, so the printing has to be done here.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists, so that it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("darta-chalani " DC_VERSION);
            return 0;
        }
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationVersion(QStringLiteral(DC_VERSION));
    QGuiApplication::setOrganizationName(QStringLiteral("DartaChalani"));
    // Set before the services are registered, because the secure store is given this name.
    QGuiApplication::setApplicationName(QStringLiteral("darta-chalani"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Darta Chalani Management System"));
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.addHelpOption();
    // The long form is answered above; this adds -v and the entry in the help text.
    parser.addVersionOption();
    const QCommandLineOption serverOpt(QStringLiteral("server"),
                                       QStringLiteral("Records server base address for this run."),
                                       QStringLiteral("URL"));
    const QCommandLineOption selfTestOpt(QStringLiteral("self-test"),
                                         QStringLiteral("Load the whole UI and quit."));
    const QCommandLineOption caFileOpt(
        QStringLiteral("ca-file"),
        QStringLiteral("Also trust the certificate authority (or authorities) in this PEM file."),
        QStringLiteral("PEM"));
    parser.addOption(serverOpt);
    parser.addOption(caFileOpt);
    parser.addOption(selfTestOpt);
    // Ends the program itself for --help, -v or an unknown option, so nothing below runs then.
    parser.process(app);

    // Given the application as parent, and the engine is a later local: the engine is destroyed
    // first, while the services still exist.
    auto *services = new AppServices(&app);
    registerServices({
        {"file dialogs", [&] { services->setFileDialogs(new QuickFileDialogs(services)); }},
        {"secure store",
         [&] {
             // Where no keyring answers, the session lives in memory for this
             // run and the user is told once. The keyring is first asked by the
             // sign-in gate, with its progress showing, never before the window.
             auto store = std::make_shared<KeychainSecureStore>(
                 QCoreApplication::applicationName(),
                 [services](const QString &warning) { services->addStartupWarning(warning); });
             services->setSecureStore(std::move(store));
         }},
        {"standard paths",
         [&] {
             services->setDocumentsFolder(
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
         }},
        {"preferences store",
         [&] { services->setPreferences(std::make_shared<FilePreferencesStore>()); }},
        {"launcher", [&] { services->setLauncher(std::make_shared<DesktopLauncher>()); }},
        {"certificate authority",
         [&] {
             const QString file = certificateauthority::fileFromSettings(parser.value(caFileOpt));
             // No file named means nothing to add. Failure comes back as text, not as an
             // exception, so it is reported here to the user and on stderr, and start-up goes on.
             const QString error =
                 file.isEmpty() ? QString() : certificateauthority::trustFile(file);
             if (!error.isEmpty()) {
                 services->addStartupWarning(error);
                 std::fprintf(stderr, "%s\n", qPrintable(error));
             }
         }},
        {"server address",
         [&] { services->setServer(ServerAddress::fromSettings(parser.value(serverOpt))); }},
    });
    // A bad address does not stop the program: the window still opens.
    if (!services->server().ok()) std::fprintf(stderr, "%s\n", qPrintable(services->serverError()));

    // Installed before the engine is made, so warnings from the first QML onwards are counted;
    // messages from the service steps above are not.
    if (parser.isSet(selfTestOpt)) qInstallMessageHandler(selfTestMessages);
    QQmlApplicationEngine engine;
    // Pages made asynchronously are made a little at a time, between frames.
    engine.setIncubationController(new FrameIncubator(&engine));
    // Must come before the load, so that the services are in place when the QML objects are
    // created.
    AppServices::provide(services);
    // Queued, because an exit() called before app.exec() has started would have no effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    // With no screen an empty rectangle goes to the placement functions.
    const QRect available = QGuiApplication::primaryScreen()
                                ? QGuiApplication::primaryScreen()->availableGeometry()
                                : QRect();
    const QRect placed = windowplacement::initialGeometry(available);
    const QSize minimum = windowplacement::minimumSize(available);
    // Initial properties apply only to objects created afterwards, so they are set before load().
    // The window then has its place and size from the start.
    engine.setInitialProperties({{"x", placed.x()},
                                 {"y", placed.y()},
                                 {"width", placed.width()},
                                 {"height", placed.height()},
                                 {"minimumWidth", minimum.width()},
                                 {"minimumHeight", minimum.height()}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;

    if (parser.isSet(selfTestOpt)) {
        // The first screen, then the dashboard with all its pages: any QML
        // error or warning on the way fails the run.
        QTimer::singleShot(800, &app, [&engine] {
            QObject *window = engine.rootObjects().value(0);
            // invokeMethod returns false when the window has no matching navigate function. That
            // counts as a warning, so the run fails instead of passing without having seen the
            // dashboard.
            if (!window || !QMetaObject::invokeMethod(window, "navigate",
                                                      Q_ARG(QVariant, QStringLiteral("/dashboard")),
                                                      Q_ARG(QVariant, true))) {
                std::fputs("self-test: cannot open the dashboard\n", stderr);
                ++selfTestWarnings();
            }
        });
        QTimer::singleShot(3000, &app, [] {
            const int warnings = selfTestWarnings();
            std::printf("self-test: UI loaded, %d QML warnings\n", warnings);
            // Five warnings still exit with 1; the number itself is only in the printed line.
            QCoreApplication::exit(warnings == 0 ? 0 : 1);
        });
    }
    return app.exec();
}
