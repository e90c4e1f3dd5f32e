#pragma once
// Drives the real client UI from a test, the way a user (or a screen reader)
// sees it: controls are found by their accessible name, clicked where they are
// drawn (through the zoom wrapper's scale), and typed into with key events.
//
//     QQmlApplicationEngine engine;
//     engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
//     UiDriver ui(engine);
//     QVERIFY(ui.waitForWindow());
//     QVERIFY(ui.typeText("PHONE NUMBER", "9800000001"));
//     QVERIFY(ui.click("LOGIN"));
//     QVERIFY(ui.waitForShown("Logout"));
//
// Only items that are shown count: the item and all its ancestors visible,
// none fully transparent, inside the window. Every wait spins the event loop
// (QTest::qWaitFor), so network replies and coroutines make progress.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

class UiDriver
{
public:
    explicit UiDriver(QQmlApplicationEngine &engine);
    explicit UiDriver(QQuickWindow *window);

    [[nodiscard]] QQuickWindow *window() const;
    // Waits until the window exists and is exposed.
    [[nodiscard]] bool waitForWindow(int timeoutMs = 10000);

    // The accessible name of an item: its `Accessible.name`, or else the
    // visible text of a text item or control. Empty when it has none.
    [[nodiscard]] static QString accessibleName(const QQuickItem *item);
    [[nodiscard]] static bool isShown(const QQuickItem *item);

    // Shown items whose accessible name equals `name`, in scene order.
    [[nodiscard]] QList<QQuickItem *> findAll(const QString &name) const;
    // The first shown item named `name`, or null.
    [[nodiscard]] QQuickItem *find(const QString &name) const;
    // Any item (shown or not) with this objectName, or null.
    [[nodiscard]] QQuickItem *findByObjectName(const QString &objectName) const;
    // The shown item with this objectName, or null (the dashboard keeps hidden pages alive).
    [[nodiscard]] QQuickItem *findShownByObjectName(const QString &objectName) const;
    // Every accessible name shown now (for failure messages).
    [[nodiscard]] QStringList shownNames() const;

    [[nodiscard]] bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000) const;
    [[nodiscard]] bool waitForShown(const QString &name, int timeoutMs = 10000) const;
    [[nodiscard]] bool waitForGone(const QString &name, int timeoutMs = 10000) const;

    // Clicks the centre of the item as drawn in the window. False when no
    // shown item has that name within the timeout.
    bool click(const QString &name, int timeoutMs = 10000);
    bool clickItem(QQuickItem *item);
    // Clicks the item to focus it, then types `text` one key event per
    // character (any script: the event carries the character's text).
    bool typeText(const QString &name, const QString &text, int timeoutMs = 10000);
    void typeKeys(const QString &text);
    void pressKey(int key);

    // The `text` property of the named item (empty when it has none).
    [[nodiscard]] QString textOf(const QString &name) const;
    // Where the item's centre is drawn, in window coordinates.
    [[nodiscard]] static QPointF centreInWindow(const QQuickItem *item);

    [[nodiscard]] QString lastError() const { return m_error; }

private:
    QPointer<QQuickWindow> m_window;
    QQmlApplicationEngine *m_engine = nullptr;
    QString m_error;
};
