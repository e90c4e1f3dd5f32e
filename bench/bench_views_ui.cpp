// The register view's user-interface thread with 100,000 records: how long
// one keystroke in the search box, a switch between table and cards, and
// scrolling through the table keep the UI thread busy before the frame is
// handed to the renderer (the work of the thread: filter, model reset,
// delegates made or reused, polish and sync). Prints its figures.
//
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen.
#include "appservices.h"
#include "registerdata.h"
#include "registerviewcontroller.h"
#include "scriptedserver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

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

// Milliseconds from `action` until the GUI thread has polished and synced
// the next frame.
double stall(QQuickWindow *window, const std::function<void()> &action)
{
    bool synced = false;
    const auto c = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window, [&] { synced = true; },
        Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    action();
    window->update();
    waitFor([&] { return synced; }, 10000);
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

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
    waitFor([] { return false; }, 500); // let the first frames settle

    const QStringList keys{QStringLiteral("ब"),
                           QStringLiteral("बज"),
                           QStringLiteral("बजे"),
                           QStringLiteral("बजेट"),
                           QString(),
                           QStringLiteral("9"),
                           QStringLiteral("99"),
                           QStringLiteral("999"),
                           QString()};
    double worstKey = 0;
    for (const QString &q : keys) {
        const double ms = stall(window, [&] { ctl->setSearchQuery(q); });
        worstKey = std::max(worstKey, ms);
        std::printf("keystroke -> \"%s\": %d rows, UI thread %.2f ms\n", qPrintable(q),
                    ctl->model()->count(), ms);
    }

    double worstSwitch = 0;
    for (int i = 0; i < 6; ++i) {
        const bool table = i % 2 == 1;
        const double ms = stall(window, [&] { ctl->setIsTableView(table); });
        worstSwitch = std::max(worstSwitch, ms);
        std::printf("switch to %s: UI thread %.2f ms\n", table ? "table" : "cards", ms);
    }

    QQuickItem *rows = findByObjectName(window->contentItem(), QStringLiteral("tableRows"));
    double worstScroll = 0, totalScroll = 0;
    const int steps = 200;
    for (int s = 1; s <= steps; ++s) {
        const double ms = stall(window, [&] { rows->setProperty("contentY", s * 900.0); });
        worstScroll = std::max(worstScroll, ms);
        totalScroll += ms;
    }
    const double jump = stall(window, [&] { rows->setProperty("contentY", 60.0 * (n - 20)); });
    std::printf("scrolling the table (%d steps of 900 px): mean %.2f ms, worst %.2f ms per "
                "frame; a jump to the end: %.2f ms\n",
                steps, totalScroll / steps, worstScroll, jump);
    std::printf("worst UI-thread stretch: keystroke %.2f ms, switch %.2f ms, scroll %.2f ms "
                "(target: one frame, 16 ms)\n",
                worstKey, worstSwitch, std::max(worstScroll, jump));
    return 0;
}
