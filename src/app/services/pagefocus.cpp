/*
 * Decides which item of a page receives the keyboard and moves focus there. The two focusing
 * methods each ask a finder for an item, report false when it gives null, and otherwise force
 * focus onto the result. The start item comes from ModalFocusTrap's Tab order within the page,
 * while the search field comes from a walk over the whole item tree. Item kinds are recognised by
 * class name through inherits().
 */
#include "pagefocus.h"

#include "modalfocustrap.h"

#include <QMetaObject>

namespace {

bool shown(const QQuickItem *item)
{
    // One hidden or disabled ancestor is enough to rule the item out.
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || !i->isEnabled()) return false;
    return true;
}

bool inList(const QQuickItem *item, const QQuickItem *page)
{
    // Stops below `page`, so a view that encloses the page itself does not count.
    for (const QQuickItem *i = item; i && i != page; i = i->parentItem())
        if (i->inherits("QQuickItemView") || i->inherits("QQuickTableView")) return true;
    return false;
}

void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

} // namespace

bool PageFocus::isTextInput(const QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

QQuickItem *PageFocus::firstInput(QQuickItem *page)
{
    if (!page || !page->window()) return nullptr;
    // A page may name where its keyboard starts (the home overview: its first card).
    auto *preferred = page->property("firstFocus").value<QQuickItem *>();
    if (preferred && shown(preferred) && preferred->activeFocusOnTab()) return preferred;
    QQuickItem *first = ModalFocusTrap::nextInside(page, nullptr, true);
    QQuickItem *item = first;
    // Once round the page's own Tab order.
    for (int i = 0; item && i < 500; ++i) {
        if (isTextInput(item) || inList(item, page)) return item;
        item = ModalFocusTrap::nextInside(page, item, true);
        if (item == first) break;
    }
    return first;
}

QQuickItem *PageFocus::searchField(QQuickItem *page)
{
    if (!page) return nullptr;
    QList<QQuickItem *> all;
    collect(page, all);
    QQuickItem *byHint = nullptr;
    // A matching object name wins at once; a hint match is only remembered, since a named field
    // may still follow.
    for (QQuickItem *item : all) {
        if (!isTextInput(item) || !shown(item)) continue;
        const QString name = item->objectName();
        if (name == QLatin1String("searchField") || name.endsWith(QLatin1String("SearchField")))
            return item;
        const QString hint = item->property("placeholderText").toString();
        if (!byHint && (hint.contains(QStringLiteral("खोज")) ||
                        hint.contains(QLatin1String("Search"), Qt::CaseInsensitive)))
            byHint = item;
    }
    return byHint;
}

bool PageFocus::focusFirstInput(QQuickItem *page)
{
    QQuickItem *target = firstInput(page);
    if (!target) return false;
    target->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool PageFocus::focusSearch(QQuickItem *page)
{
    QQuickItem *field = searchField(page);
    if (!field) return false;
    field->forceActiveFocus(Qt::ShortcutFocusReason);
    QMetaObject::invokeMethod(field, "selectAll");
    return true;
}
