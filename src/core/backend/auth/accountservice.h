#pragma once
// The account and user administration a server may offer ("sessions",
// "users"): ending the session on the server, the own password, and the
// office's users and departments. Statuses are returned for the pages to
// name (403, 409, 400 each have their own text); transport failures throw.

#include "backend/authorizedcall.h"
#include "backend/servicecontext.h"

#include <QCoro/QCoroTask>

class AccountService
{
public:
    explicit AccountService(const ServiceContext &context) : m_context(context) {}

    // POST /auth/logout with the stored token, within `limitMs` in all. A 401
    // here is no rejected session: the session is being ended anyway.
    [[nodiscard]] QCoro::Task<ServerAnswer> endSession(int limitMs) const;
    // POST /auth/password: 204 done, 403 wrong old password.
    [[nodiscard]] QCoro::Task<ServerAnswer> changePassword(const QString &oldPassword,
                                                           const QString &newPassword) const;
    [[nodiscard]] QCoro::Task<ServerAnswer> users() const;       // GET /users
    [[nodiscard]] QCoro::Task<ServerAnswer> departments() const; // GET /departments
    // POST /users with name, phoneNumber, password, departmentId, wardNumber, isAdmin.
    [[nodiscard]] QCoro::Task<ServerAnswer> addUser(const Record &user) const;
    // PUT /users/ID with the members that change.
    [[nodiscard]] QCoro::Task<ServerAnswer> updateUser(const QString &id,
                                                       const Record &changes) const;
    // POST /users/ID/password.
    [[nodiscard]] QCoro::Task<ServerAnswer> resetPassword(const QString &id,
                                                          const QString &password) const;

private:
    [[nodiscard]] QCoro::Task<ServerAnswer> call(QByteArray method, QString path,
                                                 QByteArray body) const;
    ServiceContext m_context;
};
