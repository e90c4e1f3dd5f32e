// The register view's user-interface thread with 100,000 records: how long
// one keystroke in the search box, a switch between table and cards, and
// scrolling through the table and the cards keep the GUI thread busy.
//
// Each frame is split into the action itself (filter, model signals, the
// delegates' bindings, rows made or reused when a view scrolls), the polish,
// and the scene-graph sync: their sum is the thread's own work, which must
// fit in one frame. Printed beside it: the GUI thread's CPU time, the time it
// waits for the render thread to take the frame (the threaded render loop
// paces frames to the display, about 16.7 ms apart, so back-to-back actions
// wait here; this is not work), the render thread's rendering, the wall time
// from the action to the end of the sync, and the QObjects made. A frame with
// no change is measured first as the floor; before it, the longest stretch of
// GUI-thread work in the second after loading, while the table makes spare
// rows for its reuse pool on idle frames. DC_BENCH_OBJECTS=1 also lists the
// objects made by class.
//
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen.
#include "appservices.h"
#include "registerdata.h"
#include "registermodel.h"
#include "registersearch.h"
#include "registerviewcontroller.h"
#include "scriptedserver.h"
#include "views/registerview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unordered_set>
#include <vector>

extern Q_DECL_IMPORT quintptr qtHookData[];

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

QQuickItem *findByObjectName(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name) return root;
    for (QQuickItem *c : root->childItems())
        if (QQuickItem *f = findByObjectName(c, name)) return f;
    return nullptr;
}

bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// One frame after an action, split into what the GUI thread does and what
// it waits for. All times in milliseconds.
struct Frame
{
    double action = 0;  // the action itself: filter, model signals, bindings
    double idle = 0;    // until the window's update request arrives (free time)
    double polish = 0;  // polishing: view layout, delegates made or reused
    double blocked = 0; // waiting for the render thread to take the frame
    double sync = 0;    // scene-graph sync (the GUI thread is held)
    double render = 0;  // rendering on the render thread (not the GUI thread)
    double wall = 0;    // from the action to the end of the sync
    double cpu = 0;     // GUI-thread CPU time in that stretch
    int objects = 0;    // QObjects made in that stretch
    // The GUI thread's own work for the frame: what must fit in one frame.
    [[nodiscard]] double work() const { return action + polish + sync; }
};

std::atomic<int> g_objectsMade{0};
// With DC_BENCH_OBJECTS set: the objects made in a frame, by class.
bool g_listObjects = false;
std::mutex g_madeMutex;
std::unordered_set<QObject *> g_made;
std::map<std::string, int> g_madeByClass;
void countObject(QObject *o)
{
    g_objectsMade.fetch_add(1, std::memory_order_relaxed);
    if (!g_listObjects) return;
    const std::lock_guard lock(g_madeMutex);
    g_made.insert(o);
}
void forgetObject(QObject *o)
{
    if (!g_listObjects) return;
    const std::lock_guard lock(g_madeMutex);
    g_made.erase(o);
}
// Adds the classes of the objects made since the last call that still live.
void tallyObjects()
{
    if (!g_listObjects) return;
    const std::lock_guard lock(g_madeMutex);
    for (QObject *o : g_made)
        ++g_madeByClass[o->metaObject()->className()];
    g_made.clear();
}
void printObjects(const char *what)
{
    if (!g_listObjects) return;
    std::printf("objects made and kept while %s, by class:", what);
    for (const auto &[name, count] : g_madeByClass)
        std::printf(" %s %d;", name.c_str(), count);
    std::puts("");
    g_madeByClass.clear();
}

double threadCpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Time stamps of the stages of the window's frames.
class FrameProbe : public QObject
{
public:
    explicit FrameProbe(QQuickWindow *window) : m_window(window)
    {
        m_clock.start();
        pthread_getcpuclockid(pthread_self(), &m_guiCpu);
        window->installEventFilter(this);
        // The first frame after the action counts; its stamps are kept.
        connect(
            window, &QQuickWindow::afterAnimating, this,
            [this] {
                if (m_polished < 0) m_polished = now();
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                if (m_syncBegin >= 0) return;
                m_syncBegin = now();
                m_cpuAtSync = threadCpuMs(m_guiCpu);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                if (m_syncEnd < 0) m_syncEnd = now();
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterRendering, this,
            [this] {
                if (m_syncEnd < 0 || m_rendered >= 0) return;
                m_rendered = now();
                // Wakes the GUI thread's event loop, which waits for this.
                QMetaObject::invokeMethod(
                    this, [] {}, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    Frame measure(const std::function<void()> &action)
    {
        m_update = m_polished = m_syncBegin = m_syncEnd = m_rendered = -1;
        const int objects0 = g_objectsMade.load();
        const double cpu0 = threadCpuMs(m_guiCpu);
        const double t0 = now();
        action();
        const double t1 = now();
        m_window->update();
        // Sleeps in the event loop between events, so that the GUI thread's
        // CPU time counts only its work.
        QElapsedTimer limit;
        limit.start();
        while (!(m_syncEnd >= 0 && m_rendered >= 0) && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Frame f;
        f.action = t1 - t0;
        f.idle = std::max(0.0, m_update - t1);
        f.polish = m_polished - std::max(t1, double(m_update));
        f.blocked = m_syncBegin - m_polished;
        f.sync = m_syncEnd - m_syncBegin;
        f.render = m_rendered - m_syncEnd;
        f.wall = m_syncEnd - t0;
        f.cpu = m_cpuAtSync - cpu0;
        f.objects = g_objectsMade.load() - objects0;
        tallyObjects();
        return f;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::UpdateRequest && m_update < 0) m_update = now();
        return false;
    }

private:
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    QQuickWindow *m_window;
    QElapsedTimer m_clock;
    clockid_t m_guiCpu{};
    std::atomic<double> m_update{-1}, m_polished{-1}, m_syncBegin{-1}, m_syncEnd{-1},
        m_rendered{-1}, m_cpuAtSync{0};
};

QString describe(const Frame &f)
{
    return QStringLiteral("work %1 ms (action %2 + polish %3 + sync %4), cpu %5, blocked %6, "
                          "render %7, wall %8, %9 objects")
        .arg(f.work(), 0, 'f', 2)
        .arg(f.action, 0, 'f', 2)
        .arg(f.polish, 0, 'f', 2)
        .arg(f.sync, 0, 'f', 2)
        .arg(f.cpu, 0, 'f', 2)
        .arg(f.blocked, 0, 'f', 2)
        .arg(f.render, 0, 'f', 2)
        .arg(f.wall, 0, 'f', 2)
        .arg(f.objects);
}

// Mean and worst of each stage over a series of frames.
struct Series
{
    std::vector<Frame> frames;
    void add(const Frame &f) { frames.push_back(f); }
    [[nodiscard]] QString summary() const
    {
        auto stat = [&](auto get) {
            double sum = 0, worst = 0;
            for (const Frame &f : frames) {
                sum += get(f);
                worst = std::max(worst, double(get(f)));
            }
            return QStringLiteral("%1/%2")
                .arg(sum / double(frames.size()), 0, 'f', 2)
                .arg(worst, 0, 'f', 2);
        };
        return QStringLiteral("mean/worst: work %1 ms (action %2, polish %3, sync %4), cpu %5, "
                              "blocked %6, render %7, wall %8, objects %9")
            .arg(stat([](const Frame &f) { return f.work(); }))
            .arg(stat([](const Frame &f) { return f.action; }))
            .arg(stat([](const Frame &f) { return f.polish; }))
            .arg(stat([](const Frame &f) { return f.sync; }))
            .arg(stat([](const Frame &f) { return f.cpu; }))
            .arg(stat([](const Frame &f) { return f.blocked; }))
            .arg(stat([](const Frame &f) { return f.render; }))
            .arg(stat([](const Frame &f) { return f.wall; }))
            .arg(stat([](const Frame &f) { return double(f.objects); }));
    }
    [[nodiscard]] double worstWork() const
    {
        double w = 0;
        for (const Frame &f : frames)
            w = std::max(w, f.work());
        return w;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "threaded");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int n = 100000;

    ScriptedServer server;
    server.on("GET", "/dartas", {.body = benchdata::makeRegister(n)});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    AppServices::provide(&services);

    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import DartaChalani
        Window {
            width: 1366; height: 768; visible: true
            SeeDartaPage { objectName: "page"; anchors.fill: parent }
        })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) return 1;
    QQuickItem *page = findByObjectName(window->contentItem(), QStringLiteral("page"));
    auto *ctl = qvariant_cast<RegisterViewController *>(page->property("controller"));
    QElapsedTimer load;
    load.start();
    if (!waitFor([&] { return ctl->content() == RegisterViewController::Content::Table; })) {
        std::puts("the register did not load");
        return 1;
    }
    std::printf("loaded %d records in %lld ms (fetch and parse off the UI thread)\n",
                ctl->model()->count(), (long long)load.elapsed());
    // Let the first frames settle. Meanwhile the table makes its spare rows
    // for the reuse pool on idle frames: the longest stretch of GUI-thread
    // work between two turns of its event loop (its CPU time, since it also
    // waits there for the render thread at each frame) shows that this
    // takes no frame.
    {
        clockid_t guiCpu{};
        pthread_getcpuclockid(pthread_self(), &guiCpu);
        double last = threadCpuMs(guiCpu), longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = threadCpuMs(guiCpu);
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        waitFor([] { return false; }, 1000);
        QQuickItem *rows = findByObjectName(window->contentItem(), QStringLiteral("tableRows"));
        auto *content = qvariant_cast<QQuickItem *>(rows->property("contentItem"));
        std::printf("the second after loading, while the table makes its spare rows on idle "
                    "frames: longest GUI-thread work between two turns of its event loop "
                    "%.2f ms; %d rows made\n",
                    longest, int(content->childItems().size()) - 1);
    }

    FrameProbe probe(window);
    g_listObjects = qEnvironmentVariableIsSet("DC_BENCH_OBJECTS");
    qtHookData[3] = reinterpret_cast<quintptr>(&countObject);  // QHooks::AddQObject
    qtHookData[4] = reinterpret_cast<quintptr>(&forgetObject); // QHooks::RemoveQObject

    // What a frame costs when nothing changed: the floor under every figure.
    Series still;
    for (int i = 0; i < 20; ++i)
        still.add(probe.measure([] {}));
    std::printf("a frame with no change: %s\n", qPrintable(still.summary()));

    const QStringList keys{QStringLiteral("ब"),
                           QStringLiteral("बज"),
                           QStringLiteral("बजे"),
                           QStringLiteral("बजेट"),
                           QString(),
                           QStringLiteral("9"),
                           QStringLiteral("99"),
                           QStringLiteral("999"),
                           QString()};
    Series keystrokes;
    // The same model with no view on it: the filter and the model's own
    // signals, apart from what the views do with them.
    RegisterModel bare;
    bare.setList(ctl->model()->list());
    // Three rounds of the same keystrokes; the first is printed key by key.
    for (int round = 0; round < 3; ++round)
        for (const QString &q : keys) {
            // The filter alone (a full scan), apart from the model and the views.
            QElapsedTimer scan;
            scan.start();
            const auto kept = keptBySearch(ctl->model()->list(), RegisterKind::Darta, q);
            const double scanMs = double(scan.nsecsElapsed()) / 1e6;
            scan.restart();
            bare.setQuery(q);
            const double bareMs = double(scan.nsecsElapsed()) / 1e6;
            const Frame f = probe.measure([&] { ctl->setSearchQuery(q); });
            keystrokes.add(f);
            if (round > 0) continue;
            std::printf(
                "keystroke -> \"%s\": %d rows (full scan alone %.2f ms, model without views "
                "%.2f ms), %s\n",
                qPrintable(q), int(kept.size()), scanMs, bareMs, qPrintable(describe(f)));
        }
    printObjects("typing");

    Series switches;
    for (int i = 0; i < 6; ++i) {
        const bool table = i % 2 == 1;
        const Frame f = probe.measure([&] { ctl->setIsTableView(table); });
        switches.add(f);
        std::printf("switch to %s: %s\n", table ? "table" : "cards", qPrintable(describe(f)));
    }
    printObjects("switching");

    // The same keystrokes with the cards on screen.
    ctl->setIsTableView(false);
    waitFor([] { return false; }, 200);
    Series cardKeystrokes;
    for (int round = 0; round < 3; ++round)
        for (const QString &q : keys)
            cardKeystrokes.add(probe.measure([&] { ctl->setSearchQuery(q); }));
    std::printf("keystrokes with the cards shown, %s\n", qPrintable(cardKeystrokes.summary()));
    ctl->setIsTableView(true);
    waitFor([] { return false; }, 200);

    QQuickItem *rows = findByObjectName(window->contentItem(), QStringLiteral("tableRows"));
    Series scroll;
    const int steps = 200;
    for (int s = 1; s <= steps; ++s)
        scroll.add(probe.measure([&] { rows->setProperty("contentY", s * 900.0); }));
    const Frame jump = probe.measure([&] { rows->setProperty("contentY", 60.0 * (n - 20)); });
    std::printf("scrolling the table (%d steps of 900 px), %s\n", steps,
                qPrintable(scroll.summary()));
    printObjects("scrolling the table");
    std::printf("a jump to the end of the table: %s\n", qPrintable(describe(jump)));

    // The same through the cards.
    ctl->setIsTableView(false);
    waitFor([] { return false; }, 200);
    QQuickItem *cards = findByObjectName(window->contentItem(), QStringLiteral("cardGrid"));
    Series cardScroll;
    for (int s = 1; s <= steps; ++s)
        cardScroll.add(probe.measure([&] { cards->setProperty("contentY", s * 900.0); }));
    std::printf("scrolling the cards (%d steps of 900 px), %s\n", steps,
                qPrintable(cardScroll.summary()));
    printObjects("scrolling the cards");

    std::printf("keystrokes %s\n", qPrintable(keystrokes.summary()));
    std::printf("switches %s\n", qPrintable(switches.summary()));
    std::printf("worst GUI-thread work per frame: keystroke %.2f ms (cards shown %.2f ms), switch "
                "%.2f ms, table scroll %.2f ms, card scroll %.2f ms (target: one frame, 16 ms)\n",
                keystrokes.worstWork(), cardKeystrokes.worstWork(), switches.worstWork(),
                std::max(scroll.worstWork(), jump.work()), cardScroll.worstWork());
    return 0;
}
