#pragma once
// Keeps the keyboard inside a modal dialog drawn in the window's own scene
// (not a Popup): while `active`, Tab and Shift+Tab cycle through the focusable
// items inside `scope` only, and focus that lands outside it (a page behind
// grabbing it in code) is taken back to `fallback`. Traps stack: only the most
// recently activated one acts, so a dialog opened from a dialog holds the keys.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ModalFocusTrap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QQuickItem *fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)

public:
    explicit ModalFocusTrap(QObject *parent = nullptr) : QObject(parent) {}
    ~ModalFocusTrap() override;

    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] QQuickItem *scope() const { return m_scope; }
    void setScope(QQuickItem *scope);
    [[nodiscard]] QQuickItem *fallback() const { return m_fallback; }
    void setFallback(QQuickItem *fallback);

    // The item Tab (forward) or Shift+Tab would focus from `from`, staying
    // inside `scope`; null when nothing inside it takes focus.
    [[nodiscard]] static QQuickItem *nextInside(QQuickItem *scope, QQuickItem *from, bool forward);

signals:
    void activeChanged();
    void scopeChanged();
    void fallbackChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void engage();
    void release();
    void focusMoved();
    [[nodiscard]] bool isTop() const;
    [[nodiscard]] bool inside(QQuickItem *item) const;

    bool m_active = false;
    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_fallback;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusWatch;
};
