/*
 * Finds Qt Quick items by walking the window's item tree, then sends them synthetic mouse and key
 * events. Each lookup walks the tree afresh from the content item and filters by name or
 * objectName, most also by isShown, so no item pointers are kept between calls. click waits for a
 * name, looks it up and hands the item to clickItem; typeText builds on click to gain focus and
 * then sends the keys. With an engine, the window exists only once a root object is one, so
 * waitForWindow comes first.
 */
#include "uidriver.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// `Accessible.name` lives on the attached object, which Qt Quick parents to
// the item; reading it through the meta-object avoids private headers.
QString attachedName(const QQuickItem *item)
{
    // These are QObject children, not the visual childItems. An item that never used the attached
    // type has no such child and yields an empty name.
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    }
    return {};
}

// Appends a parent before its children, depth first. The order of findAll, and so which duplicate
// find returns, rests on this.
void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

} // namespace

UiDriver::UiDriver(QQmlApplicationEngine &engine) : m_engine(&engine) {}

UiDriver::UiDriver(QQuickWindow *window) : m_window(window) {}

QQuickWindow *UiDriver::window() const
{
    // m_window is a QPointer, so it turns null when the window is destroyed and the search through
    // the engine's root objects takes over again.
    if (m_window) return m_window;
    if (m_engine) {
        for (QObject *root : m_engine->rootObjects()) {
            if (auto *w = qobject_cast<QQuickWindow *>(root)) return w;
        }
    }
    return nullptr;
}

bool UiDriver::waitForWindow(int timeoutMs)
{
    const bool ok = QTest::qWaitFor([this] { return window() != nullptr; }, timeoutMs);
    if (!ok) {
        m_error = QStringLiteral("no window was created");
        return false;
    }
    // The exposure wait gets the full timeout again, so the default of 10000 ms can add up to 20
    // seconds. A failure there leaves m_error untouched.
    m_window = window();
    return QTest::qWaitForWindowExposed(m_window, timeoutMs);
}

QString UiDriver::accessibleName(const QQuickItem *item)
{
    if (!item) return {};
    QString name = attachedName(item);
    if (!name.isEmpty()) return name;
    // Controls and static texts without an explicit name are read by their
    // text; an editable field's text is its value, not its name.
    if (item->inherits("QQuickText") || item->inherits("QQuickAbstractButton")) {
        const QVariant text = item->property("text");
        if (text.canConvert<QString>()) return text.toString();
    }
    return {};
}

bool UiDriver::isShown(const QQuickItem *item)
{
    if (!item || !item->window()) return false;
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    // opacity() holds only the item's own value: a child at 1.0 under a parent at 0.0 is
    // invisible, so each ancestor has to be checked.
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (!p->isVisible() || p->opacity() <= 0.0) return false;
    }
    // Only the centre counts, since that is where a click lands. In a window 400 wide, an unscaled
    // item 100 wide at x 340 has its centre at 390 and passes; at x 380 the centre is 430 and it
    // fails.
    const QPointF c = centreInWindow(item);
    const QQuickWindow *w = item->window();
    if (c.x() < 0 || c.y() < 0 || c.x() > w->width() || c.y() > w->height()) return false;
    // Clipped away by a scrolling ancestor?
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->clip()) continue;
        // Mapping into the ancestor's own coordinates lets the point be compared with its unscaled
        // width and height, whatever scale applies above it.
        const QPointF local =
            p->mapFromScene(item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)));
        if (local.x() < 0 || local.y() < 0 || local.x() > p->width() || local.y() > p->height())
            return false;
    }
    return true;
}

QList<QQuickItem *> UiDriver::findAll(const QString &name) const
{
    QList<QQuickItem *> found;
    QQuickWindow *w = window();
    if (!w) return found;
    QList<QQuickItem *> all;
    collect(w->contentItem(), all);
    for (QQuickItem *item : all) {
        if (accessibleName(item) == name && isShown(item)) found.append(item);
    }
    return found;
}

QQuickItem *UiDriver::find(const QString &name) const
{
    const QList<QQuickItem *> items = findAll(name);
    return items.isEmpty() ? nullptr : items.first();
}

QQuickItem *UiDriver::findByObjectName(const QString &objectName) const
{
    QQuickWindow *w = window();
    if (!w) return nullptr;
    QList<QQuickItem *> all;
    collect(w->contentItem(), all);
    for (QQuickItem *item : all) {
        if (item->objectName() == objectName) return item;
    }
    return nullptr;
}

QQuickItem *UiDriver::findShownByObjectName(const QString &objectName) const
{
    QQuickWindow *w = window();
    if (!w) return nullptr;
    QList<QQuickItem *> all;
    collect(w->contentItem(), all);
    for (QQuickItem *item : all) {
        if (item->objectName() == objectName && isShown(item)) return item;
    }
    return nullptr;
}

QStringList UiDriver::shownNames() const
{
    QStringList names;
    QQuickWindow *w = window();
    if (!w) return names;
    QList<QQuickItem *> all;
    collect(w->contentItem(), all);
    for (QQuickItem *item : all) {
        // Reads only the explicit accessible name, so an item that find matches by its text alone
        // is not listed here.
        const QString n = attachedName(item);
        if (!n.isEmpty() && isShown(item)) names.append(n);
    }
    return names;
}

bool UiDriver::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool UiDriver::waitForShown(const QString &name, int timeoutMs) const
{
    return waitFor([&] { return find(name) != nullptr; }, timeoutMs);
}

bool UiDriver::waitForGone(const QString &name, int timeoutMs) const
{
    // Also true at once when there is no window, because find then returns null.
    return waitFor([&] { return find(name) == nullptr; }, timeoutMs);
}

QPointF UiDriver::centreInWindow(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0));
}

bool UiDriver::click(const QString &name, int timeoutMs)
{
    if (!waitForShown(name, timeoutMs)) {
        m_error = QStringLiteral("no shown item named \"%1\"; shown: %2")
                      .arg(name, shownNames().join(QStringLiteral(" | ")));
        return false;
    }
    return clickItem(find(name));
}

bool UiDriver::clickItem(QQuickItem *item)
{
    QQuickWindow *w = window();
    if (!item || !w) return false;
    // Layouts place their items at the next polish: until then items of a
    // popup just opened (a grid of days) may lie on one another, and the
    // click would land on whichever is on top.
    if (QQuickTest::qIsPolishScheduled(w)) (void)QQuickTest::qWaitForPolish(w, 2000);
    // Computed after the polish wait, as layout may have moved the item. The press goes to a
    // window position, so true means the click was sent, not that this item took it.
    const QPoint pos = centreInWindow(item).toPoint();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos);
    QCoreApplication::processEvents();
    return true;
}

bool UiDriver::typeText(const QString &name, const QString &text, int timeoutMs)
{
    if (!click(name, timeoutMs)) return false;
    // Looked up again because the click ran handlers that may have renamed or hidden the item. If
    // it is gone, the keys still go to whatever holds the focus.
    QQuickItem *item = find(name);
    if (item && !item->hasActiveFocus()) item->forceActiveFocus(Qt::MouseFocusReason);
    typeKeys(text);
    return true;
}

void UiDriver::typeKeys(const QString &text)
{
    QQuickWindow *w = window();
    if (!w) return;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        Qt::Key key = Qt::Key_unknown;
        // Qt's key codes for ASCII letters equal the upper-case character: 'a' (0x61) becomes
        // 0x41, Qt::Key_A. Other scripts keep Key_unknown and rely on the event's text.
        if (u < 0x80) key = static_cast<Qt::Key>(QChar(ch).toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers synchronously, so events on the stack are fine here; posting them
        // would need heap allocation.
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
    QCoreApplication::processEvents();
}

void UiDriver::pressKey(int key)
{
    QQuickWindow *w = window();
    if (!w) return;
    QTest::keyClick(w, static_cast<Qt::Key>(key));
}

QString UiDriver::textOf(const QString &name) const
{
    const QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString();
}
