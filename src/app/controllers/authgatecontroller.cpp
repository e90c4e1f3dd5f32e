#include "authgatecontroller.h"

#include "appservices.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcGate, "dc.gate")

AuthGateController::AuthGateController(QObject *parent) : QObject(parent)
{
    // Used from C++ alone (tests), there is no componentComplete.
    QTimer::singleShot(0, this, [this] {
        m_complete = true;
        startOnce();
    });
}

void AuthGateController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    startOnce();
}

void AuthGateController::componentComplete()
{
    m_complete = true;
    // Queued, so that the window has set up its navigation stack before the
    // gate answers, even when the store answers at once.
    QTimer::singleShot(0, this, [this] { startOnce(); });
}

void AuthGateController::startOnce()
{
    if (m_started || !m_complete || !m_services) return;
    m_started = true;
    _checkLoginStatus();
}

QCoro::Task<> AuthGateController::_checkLoginStatus()
{
    QPointer<AuthGateController> self(this);
    const AuthService auth = m_services->authService();
    std::optional<QString> token;
    try {
        auto reading = auth.getToken();
        token = co_await reading;
    } catch (const std::exception &e) {
        // A store that cannot be read holds no usable session.
        qCWarning(lcGate, "the stored session could not be read: %s", e.what());
    }
    if (!self) co_return;
    setLoginState(token ? SignedIn : SignedOut);
}

void AuthGateController::setLoginState(LoginState state)
{
    if (m_state == state) return;
    m_state = state;
    emit loginStateChanged();
}
