#pragma once
// Sign-in against the records server and the stored session ("auth_token",
// "user_data" in the SecureStore). Keeps nothing in memory: every call reads
// or writes the store, so any number of instances agree. Cheap to make per page.

#include "backend/servicecontext.h"
#include "records/record.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AuthService
{
public:
    static constexpr char tokenKey[] = "auth_token";
    static constexpr char userKey[] = "user_data";

    explicit AuthService(const ServiceContext &context) : m_context(context) {}

    // POST /auth/login with the trimmed phone number and password. Returns
    // the whole answer object; stores its token (and its user when not null).
    // Throws ServiceError: "Login refused: account disabled" (403 with
    // {"error": "account disabled"}), "Login failed. Please try again." (any
    // other status not 200; both carry the status as code()),
    // "Invalid response: missing authentication token" (no token), a type
    // error (token not text), the parser's message (not JSON), transport errors.
    [[nodiscard]] QCoro::Task<Record> login(const QString &phone, const QString &password) const;
    // The stored token, or nothing.
    [[nodiscard]] QCoro::Task<std::optional<QString>> getToken() const;
    // The stored user record, or nothing; throws when it is not a JSON object.
    [[nodiscard]] QCoro::Task<std::optional<Record>> getUser() const;
    // Removes the token, then the user record. The server is not told.
    [[nodiscard]] QCoro::Task<void> logout() const;

private:
    QCoro::Task<Record> signIn(QString phone, QString password) const;
    ServiceContext m_context;
};
