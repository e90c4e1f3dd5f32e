/*
 * Holds keyboard focus by two means, both working only for the last trap in a shared list. An
 * event filter on the window takes Tab presses before the window handles them and moves focus
 * along the scene's focus chain, skipping items outside the scope. A queued watch on the active
 * focus item pulls back focus that was moved in any other way. engage() and release() add and
 * remove the list entry, the filter and the watch together.
 */
#include "modalfocustrap.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace {
// Active traps, oldest first; the last one holds the keyboard.
QList<ModalFocusTrap *> &traps()
{
    static QList<ModalFocusTrap *> list;
    return list;
}
// A bound on a walk round the focus chain, which is a ring over the whole scene.
constexpr int kMaxSteps = 10000;
} // namespace

ModalFocusTrap::~ModalFocusTrap()
{
    // The shared list holds raw pointers, so a trap must leave it before it dies.
    release();
}

void ModalFocusTrap::setActive(bool active)
{
    if (m_active == active) return;
    // Set before engage(), which does nothing while the flag is false.
    m_active = active;
    if (active)
        engage();
    else
        release();
    emit activeChanged();
}

void ModalFocusTrap::setScope(QQuickItem *scope)
{
    if (m_scope == scope) return;
    const bool wasEngaged = traps().contains(this);
    // Lets go of the old scope's window, since the new scope may sit in another. Engaging again
    // appends this trap to the list, which makes it the top one.
    release();
    m_scope = scope;
    if (wasEngaged || m_active) engage();
    emit scopeChanged();
}

void ModalFocusTrap::setFallback(QQuickItem *fallback)
{
    if (m_fallback == fallback) return;
    m_fallback = fallback;
    emit fallbackChanged();
}

void ModalFocusTrap::engage()
{
    if (!m_active || !m_scope || !m_scope->window() || traps().contains(this)) return;
    m_window = m_scope->window();
    traps().append(this);
    m_window->installEventFilter(this);
    // Queued, so focusMoved() runs after the focus change has finished and judges the item that
    // holds focus by then.
    m_focusWatch = connect(m_window, &QQuickWindow::activeFocusItemChanged, this,
                           &ModalFocusTrap::focusMoved, Qt::QueuedConnection);
}

void ModalFocusTrap::release()
{
    traps().removeAll(this);
    disconnect(m_focusWatch);
    if (m_window) m_window->removeEventFilter(this);
    m_window.clear();
}

bool ModalFocusTrap::isTop() const
{
    return !traps().isEmpty() && traps().constLast() == this;
}

bool ModalFocusTrap::inside(QQuickItem *item) const
{
    return item && m_scope && (item == m_scope || m_scope->isAncestorOf(item));
}

QQuickItem *ModalFocusTrap::nextInside(QQuickItem *scope, QQuickItem *from, bool forward)
{
    if (!scope) return nullptr;
    QQuickItem *start = from ? from : scope;
    QQuickItem *item = start;
    for (int i = 0; i < kMaxSteps; ++i) {
        // With A and B in the scope, going forward from B walks through the items outside it and
        // round the ring to A.
        item = item->nextItemInFocusChain(forward);
        if (!item || item == start) break;
        if (scope->isAncestorOf(item)) return item;
    }
    // After a full circle with no other match, a start item inside the scope is its own answer.
    return start != scope && scope->isAncestorOf(start) ? start : nullptr;
}

bool ModalFocusTrap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress || !isTop())
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Combinations such as Ctrl+Tab pass through to the window.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const bool backward = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && !backward) return false;
    QQuickItem *current = m_window->activeFocusItem();
    QQuickItem *next = nextInside(m_scope, inside(current) ? current : nullptr, !backward);
    if (next && next != current)
        next->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true; // Tab never leaves the dialog, even when nothing in it takes focus
}

void ModalFocusTrap::focusMoved()
{
    if (!m_window || !isTop()) return;
    QQuickItem *current = m_window->activeFocusItem();
    // No focus item, or only the window's root item, means nothing outside has grabbed the
    // keyboard.
    if (!current || inside(current) || current == m_window->contentItem()) return;
    QQuickItem *target = m_fallback ? m_fallback.data() : m_scope.data();
    if (target) target->forceActiveFocus(Qt::OtherFocusReason);
}
