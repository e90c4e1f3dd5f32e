/*
 * Turns each account or user operation into one HTTP request and sends it with authorizedCall,
 * which adds the stored token and returns the status with the decoded body. Most operations go
 * through call(), which sets only method, path and body. endSession fills its own request because
 * it also needs a time limit and must switch off the report of a rejected session.
 */
#include "backend/auth/accountservice.h"

// Not a coroutine itself: context and request pass by value into authorizedCall's task, so this
// object may go before the task ends.
QCoro::Task<ServerAnswer> AccountService::call(QByteArray method, QString path,
                                               QByteArray body) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    return authorizedCall(m_context, std::move(request));
}

QCoro::Task<ServerAnswer> AccountService::endSession(int limitMs) const
{
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/logout");
    request.timeoutMs = limitMs;
    request.reportsRejection = false;
    return authorizedCall(m_context, std::move(request));
}

QCoro::Task<ServerAnswer> AccountService::changePassword(const QString &oldPassword,
                                                         const QString &newPassword) const
{
    // The body is serialised before the task is returned, so the caller's strings need not outlive
    // the call.
    Record body = Record::object();
    body["oldPassword"] = records::jsonString(oldPassword);
    body["newPassword"] = records::jsonString(newPassword);
    return call("POST", QStringLiteral("/auth/password"), records::toJsonBytes(body));
}

QCoro::Task<ServerAnswer> AccountService::users() const
{
    return call("GET", QStringLiteral("/users"), {});
}

QCoro::Task<ServerAnswer> AccountService::departments() const
{
    return call("GET", QStringLiteral("/departments"), {});
}

QCoro::Task<ServerAnswer> AccountService::addUser(const Record &user) const
{
    return call("POST", QStringLiteral("/users"), records::toJsonBytes(user));
}

QCoro::Task<ServerAnswer> AccountService::updateUser(const QString &id, const Record &changes) const
{
    // The id is encoded so that it stays one path segment: "a/b" is sent as "a%2Fb".
    return call("PUT", QStringLiteral("/users/") + pathSegment(id), records::toJsonBytes(changes));
}

QCoro::Task<ServerAnswer> AccountService::resetPassword(const QString &id,
                                                        const QString &password) const
{
    Record body = Record::object();
    body["password"] = records::jsonString(password);
    return call("POST", QStringLiteral("/users/") + pathSegment(id) + QStringLiteral("/password"),
                records::toJsonBytes(body));
}
