#include "logincontroller.h"
#include "protocol/accountrules.h"

#include "appservices.h"
#include "base/serviceerror.h"

#include <QDebug>
#include <array>
#include <utility>

LoginController::LoginController(QObject *parent) : QObject(parent) {}

void LoginController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
}

void LoginController::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

QString LoginController::localCheck(const QString &phone, const QString &password)
{
    if (phone.isEmpty() || password.isEmpty())
        return QStringLiteral("सबै ठाउँहरू भर्नुहोस् (Please fill all fields)");
    // The server's own rule on the number as it is sent (without blanks
    // around it), so that a number it would refuse is not sent.
    if (!protocol::isPhoneNumber(phone.trimmed())) return protocol::phoneNumberMessage();
    return {};
}

QString LoginController::failureMessage(const QString &errorText)
{
    // Refused credentials are named before a network failure: a text may hold both.
    if (errorText.contains(QLatin1String("Invalid")) ||
        errorText.contains(QLatin1String("credentials")))
        return QStringLiteral("Invalid phone number or password.");
    if (isNetworkFailure(errorText)) return QStringLiteral("Network connection failed.");
    return QStringLiteral("Login failed. Please try again.");
}

QString LoginController::displayText(const std::exception &error)
{
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

void LoginController::_handleLogin(const QString &phone, const QString &password)
{
    if (m_busy) return; // the button is gone while busy; a second call changes nothing
    const QString problem = localCheck(phone, password);
    if (!problem.isEmpty()) {
        emit notice(problem, false);
        return;
    }
    setBusy(true);
    signIn(phone, password);
}

QCoro::Task<> LoginController::signIn(QString phone, QString password)
{
    QPointer<LoginController> self(this);
    QString failure;
    bool ok = false;
    Record answer;
    if (!m_services) {
        failure = failureMessage(QStringLiteral("Exception: no services"));
    } else {
        const AuthService auth = m_services->authService();
        try {
            // Awaited by name: GCC 12 mishandles temporaries inside co_await.
            auto signingIn = auth.login(phone, password);
            answer = co_await signingIn;
            ok = true;
        } catch (const std::exception &e) {
            failure = failureMessage(displayText(e));
            qInfo().noquote() << "sign-in failed:" << e.what();
        }
    }
    if (!self) co_return; // the page went away while the request ran
    if (ok) {
        m_services->capabilities()->refresh();
        // Forms kept when this user's last session was refused come back;
        // another user's are dropped.
        const auto user = answer.is_object() ? answer.find("user") : answer.end();
        m_services->session()->signedIn(
            user != answer.end() ? records::textValue(*user, "id").value_or(QString()) : QString());
        emit loggedIn();
    } else {
        emit notice(failure, false);
    }
    if (self) setBusy(false);
}
