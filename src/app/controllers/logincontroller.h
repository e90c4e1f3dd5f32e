#pragma once
// The sign-in screen's action: local checks on the typed texts, the busy flag
// that replaces the button while a sign-in runs, and the choice of the notice
// shown when the sign-in fails.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

class AppServices;
Q_MOC_INCLUDE("appservices.h")

class LoginController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit LoginController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool busy() const { return m_busy; }

    // The notice for texts that must not be sent, in the order the checks
    // run; empty when the texts may be sent. The texts are taken as typed.
    [[nodiscard]] static QString localCheck(const QString &phone, const QString &password);
    // The notice for a failed sign-in, from the error's text as displayed.
    [[nodiscard]] static QString failureMessage(const QString &errorText);
    // The notice for a failed sign-in: why the server or the connection
    // refused it, when the error tells (`host`: the server's, named in the
    // certificate, refused-host and unknown-host notices); otherwise
    // failureMessage of its text.
    [[nodiscard]] static QString refusalMessage(const std::exception &error, const QString &host);
    // How an error raised by the services is displayed.
    [[nodiscard]] static QString displayText(const std::exception &error);

    // Runs the checks and, when they pass, the sign-in. Emits notice() for
    // every outcome but success, and loggedIn() on success.
    Q_INVOKABLE void handleLogin(const QString &phone, const QString &password);

signals:
    void servicesChanged();
    void busyChanged();
    void notice(const QString &text, bool success);
    void loggedIn();

private:
    QCoro::Task<> signIn(QString phone, QString password);
    void setBusy(bool busy);

    QPointer<AppServices> m_services;
    bool m_busy = false;
};
