/*
 * Checks a sign-in form, sends it and turns the outcome into a message for the user. handleLogin()
 * refuses bad input on the spot, otherwise marks the controller busy and starts signIn(), a
 * coroutine that ends in either loggedIn or a red notice and then clears the busy mark. Errors
 * pass through refusalMessage(), which judges by the error's type and code first and falls back on
 * failureMessage(), which searches the text.
 */
#include "logincontroller.h"
#include "protocol/accountrules.h"

#include "appservices.h"
#include "base/serviceerror.h"

#include <QDebug>
#include <QNetworkReply>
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

// An empty result means the form may be sent. The emptiness test looks at the raw text, so a
// password made of blanks counts as filled in.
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
        return QStringLiteral("फोन नम्बर वा पासवर्ड मिलेन। (Invalid phone number or password.)");
    if (isNetworkFailure(errorText))
        return QStringLiteral("नेटवर्क जडान असफल भयो। (Network connection failed.)");
    return QStringLiteral("लगइन असफल भयो। फेरि प्रयास गर्नुहोस्। (Login failed. Please try again.)");
}

// The host is named only in the messages about the address, the certificate or an unknown server.
// An error that is no ServiceError, or has a kind or code not handled here, is judged by its text.
QString LoginController::refusalMessage(const std::exception &error, const QString &host)
{
    const auto *refused = dynamic_cast<const ServiceError *>(&error);
    if (!refused) return failureMessage(displayText(error));
    switch (refused->kind()) {
    case ServiceError::Kind::Status:
        switch (refused->code()) {
        case 401:
            // The fixed word selects the wrong-credentials message in failureMessage(), whatever
            // text came with the 401.
            return failureMessage(QStringLiteral("Invalid"));
        case 403:
            // Only this exact message means a disabled account; another 403 goes on to the text
            // search.
            if (refused->message() == QLatin1String(ServiceMessages::accountDisabled))
                return QStringLiteral("खाता निष्क्रिय छ। प्रशासकलाई सम्पर्क गर्नुहोस्। (This "
                                      "account is disabled. Contact the administrator.)");
            break;
        case 421:
            return QStringLiteral("सर्भरले %1 ठेगानाका लागि उत्तर दिँदैन। (The server does not "
                                  "answer for the address %1.)")
                .arg(host);
        case 429:
            return QStringLiteral("धेरै पटक प्रयास भयो। एक मिनेट पर्खेर फेरि प्रयास गर्नुहोस्। "
                                  "(Too many attempts. Wait a minute and try again.)");
        default:
            break;
        }
        break;
    case ServiceError::Kind::Tls:
        return QStringLiteral("सर्भर %1 को प्रमाणपत्र विश्वसनीय छैन। (The certificate of the "
                              "server %1 is not trusted.)")
            .arg(host);
    case ServiceError::Kind::Transport:
        if (refused->code() == int(QNetworkReply::HostNotFoundError))
            return QStringLiteral("सर्भर %1 भेटिएन। ठेगाना जाँच गर्नुहोस्। (Server %1 not found. "
                                  "Check the address.)")
                .arg(host);
        break;
    default:
        break;
    }
    return failureMessage(displayText(error));
}

QString LoginController::displayText(const std::exception &error)
{
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

void LoginController::handleLogin(const QString &phone, const QString &password)
{
    if (m_busy) return; // the button is gone while busy; a second call changes nothing
    const QString problem = localCheck(phone, password);
    if (!problem.isEmpty()) {
        emit notice(problem, false);
        return;
    }
    // Must precede signIn(), which runs at once up to its first wait and, without services, to its
    // end. Set afterwards, the busy mark would stay on after the attempt had finished.
    setBusy(true);
    signIn(phone, password);
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's strings could dangle after the first wait.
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
            auto signingIn = auth.login(phone, password);
            answer = co_await signingIn;
            // Reached only when the awaited login did not throw, so `answer` is used only after a
            // success.
            ok = true;
        } catch (const std::exception &e) {
            failure = refusalMessage(e, m_services->server().origin.host());
            qInfo().noquote() << "sign-in failed:" << e.what();
        }
    }
    if (!self) co_return; // the page went away while the request ran
    if (ok) {
        m_services->capabilities()->refresh();
        // Forms kept when this user's last session was refused come back;
        // another user's are dropped.
        const auto user = answer.is_object() ? answer.find("user") : answer.end();
        // The session learns the user before loggedIn is emitted, so whatever reacts to that
        // signal finds it already signed in.
        m_services->session()->signedIn(
            user != answer.end() ? records::textValue(*user, "id").value_or(QString()) : QString());
        emit loggedIn();
    } else {
        emit notice(failure, false);
    }
    // Asked again because a handler of loggedIn or notice may have destroyed this controller
    // meanwhile.
    if (self) setBusy(false);
}
