#pragma once
// The first screen's one decision: is a session stored? It reads the token
// once, when it has its services and the QML component is complete, and
// moves from Checking to SignedIn (any stored text, even an empty one) or
// SignedOut; it never checks again.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class AuthGateController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(LoginState loginState READ loginState NOTIFY loginStateChanged)

public:
    enum LoginState { Checking, SignedIn, SignedOut };
    Q_ENUM(LoginState)

    explicit AuthGateController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] LoginState loginState() const { return m_state; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void loginStateChanged();

private:
    void startOnce();
    QCoro::Task<> _checkLoginStatus();
    void setLoginState(LoginState state);

    QPointer<AppServices> m_services;
    LoginState m_state = Checking;
    bool m_complete = false;
    bool m_started = false;
};
