/*
 * Signs in over HTTP and keeps the session as two store entries, the token and the user's JSON
 * text. signIn() checks the status, then the answer's shape, and writes only once the token is
 * known to be text, so a refused or malformed answer leaves the stored session as it was. The
 * other calls work on the store alone. Each coroutine that waits copies m_context first, because
 * the service object may be destroyed before it resumes.
 */
#include "backend/auth/authservice.h"

#include "backend/httpclient.h"
#include "base/serviceerror.h"
#include "platform/securestore.h"

namespace {

// The reference comes from the caller's own context copy, which lives in the coroutine's frame for
// as long as the store is used. A missing store becomes a ServiceError instead of a null
// dereference.
SecureStore &storeOf(const ServiceContext &context)
{
    if (!context.secureStore)
        throw ServiceError(ServiceError::Kind::Store,
                           QStringLiteral("No session store is set up."));
    return *context.secureStore;
}

// A 403 answer's {"error": "account disabled"}; any other body is a plain refusal.
bool isAccountDisabled(const QByteArray &utf8)
{
    try {
        const Record refusal = records::parseJson(utf8);
        // Valid JSON need not be an object, so that is tested before the member is read. Text that
        // is not JSON throws and ends in the catch, and the 403 is then reported as an ordinary
        // failed login.
        return refusal.is_object() &&
               records::textValue(refusal, "error") == QLatin1String("account disabled");
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QCoro::Task<Record> AuthService::login(const QString &phone, const QString &password) const
{
    // signIn() takes its strings by value, so they are copied into the coroutine's frame; the
    // caller's strings behind these references may go while the request is still running.
    return signIn(phone, password);
}

QCoro::Task<Record> AuthService::signIn(QString phone, QString password) const
{
    const ServiceContext context = m_context; // this object may be gone after a co_await

    Record body = Record::object();
    body["phoneNumber"] = records::jsonString(phone.trimmed());
    body["password"] = records::jsonString(password.trimmed());

    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/login");
    request.body = records::toJsonBytes(body);
    auto sending = HttpClient(context).send(std::move(request));
    const HttpResponse response = co_await sending;
    // Must stand before the general status check, which would otherwise report every 403 as a
    // failed login. A 403 with another body falls through to it and still carries 403 as its code.
    if (response.status == 403 && isAccountDisabled(response.utf8()))
        throw ServiceError(ServiceError::Kind::Status,
                           QString::fromUtf8(ServiceMessages::accountDisabled), 403);
    if (response.status != 200)
        throw ServiceError(ServiceError::Kind::Status,
                           QString::fromUtf8(ServiceMessages::loginFailed), response.status);

    const Record answer = records::parseJson(response.utf8());
    const auto token = answer.is_object() ? answer.find("token") : answer.end();
    // An absent token and a null one count alike: {"token": null} ends here, while {"token": 5}
    // gets as far as the type check below.
    if (!answer.is_object() || token == answer.end() || token->is_null())
        throw ServiceError(ServiceError::Kind::Decode,
                           QString::fromUtf8(ServiceMessages::missingToken));
    if (!token->is_string())
        throw ServiceError(ServiceError::Kind::Decode,
                           QString::fromUtf8(ServiceMessages::tokenNotText));

    SecureStore &store = storeOf(context);
    auto storingToken =
        store.write(QString::fromLatin1(tokenKey), records::qstring(token->get<std::string>()));
    co_await storingToken;
    const auto user = answer.find("user");
    if (user != answer.end() && !user->is_null()) {
        // Stored as JSON text, which getUser() parses again.
        auto storingUser = store.write(QString::fromLatin1(userKey),
                                       QString::fromUtf8(records::toJsonBytes(*user)));
        co_await storingUser;
    }
    co_return answer;
}

QCoro::Task<std::optional<QString>> AuthService::getToken() const
{
    const ServiceContext context = m_context;
    auto reading = storeOf(context).read(QString::fromLatin1(tokenKey));
    std::optional<QString> token = co_await reading;
    co_return token;
}

QCoro::Task<std::optional<Record>> AuthService::getUser() const
{
    const ServiceContext context = m_context;
    auto reading = storeOf(context).read(QString::fromLatin1(userKey));
    const std::optional<QString> text = co_await reading;
    // No entry is a normal result, not an error. Text that is not JSON throws from parseJson(),
    // before the object check is reached.
    if (!text) co_return std::nullopt;
    Record user = records::parseJson(text->toUtf8());
    if (!user.is_object())
        throw ServiceError(ServiceError::Kind::Decode,
                           QString::fromUtf8(ServiceMessages::userNotObject));
    co_return user;
}

QCoro::Task<void> AuthService::logout() const
{
    const ServiceContext context = m_context;
    SecureStore &store = storeOf(context);
    auto removingToken = store.remove(QString::fromLatin1(tokenKey));
    // Awaited before the second removal starts: if it throws, the user record stays beside the
    // token it belongs to.
    co_await removingToken;
    auto removingUser = store.remove(QString::fromLatin1(userKey));
    co_await removingUser;
}
