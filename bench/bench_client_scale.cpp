// The whole client at scale: two registers of N records each on darta-server
// (SQLite on a temporary folder), the real UI in this process, signed in
// beforehand so the dashboard comes up at once. Prints, from the dashboard's
// first frame until every page that shows server data has it: the wall
// time, the peak memory of this process (and against the two payloads), the
// list transfers per register, the longest stretch the UI thread did not run
// its timers; then one search keystroke on the Darta register view and a CSV
// export of the Darta register.
//
//     bench_client_scale                  # runs 1,000 and 100,000 records, one process each
//     bench_client_scale --records 5000   # one size
//     bench_client_scale --trace          # also each stall over 16 ms, with the window's frames in
//     it
//
// The UI is shown offscreen unless QT_QPA_PLATFORM says otherwise.

#include "appservices.h"
#include "frameincubator.h"
#include "listload.h"
#include "platform/preferencesstore.h"
#include "recordinglauncher.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <qcorotask.h>

#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kPhone = QStringLiteral("9800000011");
const QString kPassword = QStringLiteral("bench-password-1");

// Resident memory now (not the peak), in MB.
double rssNowMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1
               ? double(fields[1].toLongLong()) * double(getpagesize()) / (1024.0 * 1024.0)
               : 0;
}

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Fills the registers straight into the database the server then serves.
bool seed(const QString &database, int records, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(database);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral(
        "INSERT INTO records (register, number, fiscal_year, body, created_at,"
        " updated_at, created_by, department_id) VALUES (?, ?, ?, ?, ?, ?, 1, NULL)"));
    static const char *subjects[] = {"बजेट निकासा सम्बन्धमा", "सडक मर्मत अनुरोध", "कर्मचारी सरुवा",
                                     "Annual progress report", "भवन निर्माण अनुमति"};
    static const char *offices[] = {"जिल्ला समन्वय समिति", "Ministry of Finance", "वडा कार्यालय ४",
                                    "प्रदेश सरकार"};
    for (const char *reg : {"darta", "chalani"}) {
        for (int n = 1; n <= records; ++n) {
            QByteArray body = "{\"subject\":\"";
            body += subjects[n % 5];
            body += " #" + QByteArray::number(n) + "\",\"documentDate\":\"2024-0" +
                    QByteArray::number(1 + n % 9) + "-1" + QByteArray::number(n % 10) +
                    "\",\"receiverInfo\":\"";
            body += offices[n % 4];
            body += "\",\"documentType\":\"पत्र\",\"isConfidential\":false,\"remarks\":\"";
            body += n % 3 ? "तुरुन्त कारबाही गर्नुहोस्" : "";
            body += "\"";
            if (QByteArray(reg) == "darta")
                body +=
                    ",\"receivedPatraDate\":null,\"receiverName\":\"Sita\",\"receivedDate\":null}";
            else
                body += ",\"patraDate\":null}";
            q.addBindValue(QString::fromLatin1(reg));
            q.addBindValue(n);
            q.addBindValue(QStringLiteral("2081/82"));
            q.addBindValue(QString::fromUtf8(body));
            q.addBindValue(QStringLiteral("2024-08-01T10:00:00Z"));
            q.addBindValue(QStringLiteral("2024-08-01T10:00:00Z"));
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
        QSqlQuery c(db);
        c.prepare(QStringLiteral(
            "INSERT INTO counters (register, fiscal_year, last_number) VALUES (?, ?, ?)"));
        c.addBindValue(QString::fromLatin1(reg));
        c.addBindValue(QStringLiteral("2081/82"));
        c.addBindValue(records);
        c.exec();
    }
    db.commit();
    db.close();
    return true;
}

void collectObjects(QObject *o, QList<QObject *> &out)
{
    out.append(o);
    for (QObject *c : o->children())
        collectObjects(c, out);
}

bool isLoadingState(const QMetaProperty &p)
{
    const QByteArray name = p.name();
    return name == "loading" ||
           (p.isEnumType() && (name == "loadState" || name == "state" || name == "content"));
}

bool hasLoadingState(QObject *o)
{
    const QMetaObject *m = o->metaObject();
    for (int i = m->propertyOffset(); i < m->propertyCount(); ++i)
        if (isLoadingState(m->property(i))) return true;
    return false;
}

// A page still waiting for server data: a `loading` flag, or a load state,
// state or content whose name says so.
bool stillLoading(QObject *o)
{
    const QMetaObject *m = o->metaObject();
    for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
        const QMetaProperty p = m->property(i);
        const QByteArray name = p.name();
        if (name == "loading" && p.read(o).toBool()) return true;
        if (p.isEnumType() && (name == "loadState" || name == "state" || name == "content")) {
            const char *key = p.enumerator().valueToKey(p.read(o).toInt());
            const QByteArray k = key ? QByteArray(key) : QByteArray();
            if (k == "Running" || k == "Loading" || k == "Spinner") return true;
        }
    }
    return false;
}

QObject *findController(QQmlApplicationEngine &engine, const char *className,
                        const std::function<bool(QObject *)> &also = {})
{
    QList<QObject *> all;
    for (QObject *root : engine.rootObjects())
        collectObjects(root, all);
    for (QObject *o : all)
        if (o->metaObject()->className() == QByteArray(className) && (!also || also(o))) return o;
    return nullptr;
}

int countLines(const QByteArray &log, const QByteArray &prefix)
{
    int n = 0;
    for (const QByteArray &line : log.split('\n'))
        n += line.startsWith(prefix);
    return n;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// With --trace: what the window did (ms from the first frame), printed for
// every UI-thread stall over 16 ms.
struct Trace
{
    bool on = false;
    QList<std::pair<double, const char *>> events;
    void add(const QElapsedTimer &wall, const char *what)
    {
        if (on && wall.isValid()) events.append({double(wall.nsecsElapsed()) / 1e6, what});
    }
    double zeroMs = 0; // the first frame on the monotonic clock (perf record -k CLOCK_MONOTONIC)
    void stall(double fromMs, double toMs)
    {
        if (!on) return;
        std::printf("  stall %.1f ms, %.1f .. %.1f [mono %.3f .. %.3f]:", toMs - fromMs, fromMs,
                    toMs, (zeroMs + fromMs) / 1000, (zeroMs + toMs) / 1000);
        for (const auto &[t, what] : events)
            if (t >= fromMs - 0.01 && t <= toMs + 0.01) std::printf(" %s@%.1f", what, t);
        std::printf("\n");
    }
};

int runOne(int records, bool trace)
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    {
        // Creates the schema and the user; then the records go in directly.
        ServerProcess setup(ServerProcess::Options{
            .users = {{kPhone, QStringLiteral("Bench Clerk"), kPassword, QStringLiteral("2"), {}}},
            .database = database});
        if (!setup.start()) {
            std::fprintf(stderr, "server: %s\n", qPrintable(setup.errorString()));
            return 1;
        }
        setup.stop();
    }
    QString error;
    if (!seed(database, records, &error)) {
        std::fprintf(stderr, "seeding: %s\n", qPrintable(error));
        return 1;
    }
    ServerProcess server(ServerProcess::Options{.database = database});
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    AppServices services;
    ScriptedFileDialogs dialogs;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    services.setLauncher(std::make_shared<RecordingLauncher>());
    services.setFileDialogs(&dialogs);
    AppServices::provide(&services);
    {
        auto login = services.authService().login(kPhone, kPassword);
        QCoro::waitFor(std::move(login));
    }
    const qsizetype signInLog = server.serverLog().size(); // the sign-in is not counted
    const double baseRss = peakRssMb();

    // The UI thread's timers: a 1 ms tick, and the longest gap between ticks.
    QElapsedTimer wall;
    QElapsedTimer gap;
    qint64 longestGapMs = 0;
    qint64 longestGapEndMs = 0; // when it ended, from the first frame
    Trace tracer;
    tracer.on = trace;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (tracer.on && gap.nsecsElapsed() > 16'000'000) {
            const double now = double(wall.nsecsElapsed()) / 1e6;
            tracer.stall(now - double(gap.nsecsElapsed()) / 1e6, now);
        }
        const qint64 g = gap.restart();
        if (g > longestGapMs) {
            longestGapMs = g;
            longestGapEndMs = wall.elapsed();
        }
    });

    QQmlApplicationEngine engine;
    engine.setIncubationController(new FrameIncubator(&engine)); // as main.cpp does
    bool firstFrame = false;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, [&](QObject *o) {
        auto *w = qobject_cast<QQuickWindow *>(o);
        if (w && trace) {
            using Signal = void (QQuickWindow::*)();
            const std::pair<Signal, const char *> stages[] = {
                {&QQuickWindow::afterAnimating, "animated"},
                {&QQuickWindow::beforeSynchronizing, "sync"},
                {&QQuickWindow::beforeRendering, "render"},
                {&QQuickWindow::afterRendering, "rendered"},
                {&QQuickWindow::frameSwapped, "swapped"},
            };
            for (const auto &[signal, what] : stages)
                QObject::connect(
                    w, signal, w, [&, what = what] { tracer.add(wall, what); },
                    Qt::DirectConnection);
        }
        if (w)
            QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
                if (firstFrame) return;
                firstFrame = true;
                wall.start();
                tracer.zeroMs = double(wall.msecsSinceReference());
                gap.start();
                tick.start();
            });
    });
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    if (!waitUntil([&] { return firstFrame; }, 30000)) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }
    QByteArray log;
    const double atFirstFrame = rssNowMb();
    double atTransfersDone = 0;
    // The check runs on the UI thread it measures, so it is kept light: at
    // most every 10 ms; the server's log and the frame's pagesMade first;
    // once every page is made, only the objects that have a loading state
    // (found once) are asked.
    QPointer<QObject> dashController;
    QList<QPointer<QObject>> loadingStates;
    bool collected = false;
    QElapsedTimer lastCheck;
    const bool loaded = waitUntil(
        [&] {
            if (lastCheck.isValid() && lastCheck.elapsed() < 10) return false;
            lastCheck.start();
            log = server.serverLog().mid(signInLog);
            if (countLines(log, "GET /dartas 200") < 1 || countLines(log, "GET /chalanis 200") < 1)
                return false;
            if (atTransfersDone == 0) atTransfersDone = rssNowMb();
            if (!dashController) dashController = findController(engine, "MainDashController");
            if (!dashController || !dashController->property("pagesMade").toBool()) return false;
            if (!collected) {
                QList<QObject *> all;
                for (QObject *root : engine.rootObjects())
                    collectObjects(root, all);
                for (QObject *o : all)
                    if (hasLoadingState(o)) loadingStates.append(o);
                collected = true;
            }
            for (const QPointer<QObject> &o : loadingStates)
                if (o && stillLoading(o)) return false;
            return true;
        },
        600000);
    const qint64 loadMs = wall.elapsed();
    tick.stop();
    log = server.serverLog().mid(signInLog);
    // The two payloads as the cache holds them (the bytes received).
    double payloads = 0;
    if (auto *memory = dynamic_cast<MemoryPreferencesStore *>(services.preferences())) {
        payloads =
            double(memory->value(QStringLiteral("cached_dartas")).value_or(QByteArray()).size() +
                   memory->value(QStringLiteral("cached_chalanis")).value_or(QByteArray()).size()) /
            (1024.0 * 1024.0);
    }
    const double peak = peakRssMb();
    std::printf("records per register: %d\n", records);
    std::printf("  all pages loaded: %s in %lld ms from the first frame\n", loaded ? "yes" : "NO",
                qlonglong(loadMs));
    std::printf("  transfers: GET /dartas %d, GET /chalanis %d (list fetches started: %d)\n",
                countLines(log, "GET /dartas "), countLines(log, "GET /chalanis "),
                services.registerLists().transfers());
    std::printf("  peak memory: %.1f MB (%.1f MB before the UI; payloads %.1f MB; peak / payloads "
                "%.2f, growth / payloads %.2f)\n",
                peak, baseRss, payloads, payloads > 0 ? peak / payloads : 0.0,
                payloads > 0 ? (peak - baseRss) / payloads : 0.0);
    std::printf("  resident memory: %.1f MB at the first frame, %.1f MB when the server had sent "
                "both lists, %.1f MB with every page loaded\n",
                atFirstFrame, atTransfersDone, rssNowMb());
    std::printf("  longest UI-thread stall while loading: %lld ms (ending %lld ms after the first "
                "frame)\n",
                qlonglong(longestGapMs), qlonglong(longestGapEndMs));

    // One search keystroke on the Darta register view.
    QObject *view = findController(engine, "RegisterViewController",
                                   [](QObject *o) { return !o->property("isChalani").toBool(); });
    if (view) {
        QObject *model = view->property("model").value<QObject *>();
        const auto *load = view->property("load").value<ListLoad *>();
        const int before = model ? model->property("count").toInt() : -1;
        QElapsedTimer t;
        t.start();
        view->setProperty("searchQuery", QStringLiteral("7"));
        waitUntil(
            [&] {
                return !model || ((!load || load->state() != ListLoad::State::Loading) &&
                                  model->property("count").toInt() != before);
            },
            60000);
        std::printf("  search keystroke (Darta view, \"7\"): %lld ms, %d -> %d rows\n",
                    qlonglong(t.elapsed()), before, model ? model->property("count").toInt() : -1);
        view->setProperty("searchQuery", QString());
    } else {
        std::printf("  search keystroke: no Darta register view found\n");
    }

    // A CSV export of the Darta register from the export page.
    QObject *exporter = findController(engine, "ExcelExportController");
    if (exporter) {
        const QString csv = dir.filePath(QStringLiteral("darta.csv"));
        dialogs.enqueueAnswer(csv);
        exporter->setProperty("selectedTab", 0);
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(exporter, "exportToExcelCSV");
        waitUntil(
            [&] { return QFileInfo::exists(csv) && !exporter->property("exporting").toBool(); },
            120000);
        std::printf("  CSV export (Darta, %d rows): %lld ms, %.1f MB\n",
                    exporter->property("count").toInt(), qlonglong(t.elapsed()),
                    double(QFileInfo(csv).size()) / (1024.0 * 1024.0));
    } else {
        std::printf("  CSV export: no export page found\n");
    }
    // The export page works out a register's cells when it is first shown
    // or exported: the export above did that for the Darta register.
    std::printf(
        "  peak memory after the keystroke and the export: %.1f MB (peak / payloads %.2f)\n",
        peakRssMb(), payloads > 0 ? peakRssMb() / payloads : 0.0);
    std::fflush(stdout);
    return loaded ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool trace = args.contains(QStringLiteral("--trace"));
    const qsizetype at = args.indexOf(QStringLiteral("--records"));
    if (at >= 0 && at + 1 < args.size()) return runOne(args.at(at + 1).toInt(), trace);
    // Each size in a process of its own, so that peak memory is its own.
    int status = 0;
    for (const int n : {1000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs{QStringLiteral("--records"), QString::number(n)};
        if (trace) childArgs.append(QStringLiteral("--trace"));
        child.start(app.applicationFilePath(), childArgs);
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
