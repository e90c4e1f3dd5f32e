#pragma once
// The office's administration over the API: ending a session, changing one's
// own password, and for administrators the users and departments. Anything
// that hashes a password hands a PasswordJob back to the server, which runs
// it on its hashing pool and answers with the job's continuation.

#include "api/loginthrottle.h"
#include "api/routetable.h"
#include "common/secrets.h"
#include "common/serverclock.h"
#include "http/httpreply.h"
#include "http/httprequest.h"
#include "protocol/accountrules.h"
#include "storage/storage.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Work for the hashing pool: a check of `password` against `storedHash` (when
// that is set), then a hash of `newPassword` (when that is set and the check,
// if any, matched). `then` runs on the server's thread with the outcome; the
// new hash is empty when none was made.
struct PasswordJob
{
    QByteArray storedHash;
    QByteArray password;
    QByteArray newPassword;
    std::function<HttpReply(bool matched, const QByteArray &newHash)> then;
};

// The user object of the sign-in answer and of the users routes (never a hash).
[[nodiscard]] nlohmann::ordered_json userObject(const UserRow &user);

// The token a request carries, or nullopt when it has none of the right form.
[[nodiscard]] std::optional<secrets::TokenHash> bearerToken(const HttpRequest &request);

// The password rules of the API and the shell: 10 ASCII digits; 8 characters or more.

class AdminRoutes
{
public:
    AdminRoutes(Storage &storage, const ServerClock &clock, LoginThrottle &throttle)
        : m_storage(storage), m_clock(clock), m_throttle(throttle)
    {
    }

    // The routes' handlers, each for a signed-in user `me`: POST /auth/logout,
    // POST /auth/password, GET and POST /users, PUT /users/ID, POST
    // /users/ID/password, GET and POST /departments. All but the first two are an
    // administrator's (403 for anyone else). One that hashes a password sets
    // `job`, whose continuation answers once the hashing is done.
    [[nodiscard]] HttpReply logout(const SignedIn &me);
    [[nodiscard]] HttpReply ownPassword(const HttpRequest &request, const SignedIn &me,
                                        std::optional<PasswordJob> *job);
    [[nodiscard]] HttpReply users(const SignedIn &me);
    [[nodiscard]] HttpReply createUser(const HttpRequest &request, const SignedIn &me,
                                       std::optional<PasswordJob> *job);
    [[nodiscard]] HttpReply updateUser(const HttpRequest &request, const QString &idText,
                                       const SignedIn &me);
    [[nodiscard]] HttpReply resetPassword(const HttpRequest &request, const QString &idText,
                                          const SignedIn &me, std::optional<PasswordJob> *job);
    [[nodiscard]] HttpReply departments(const SignedIn &me);
    [[nodiscard]] HttpReply addDepartment(const HttpRequest &request, const SignedIn &me);

private:
    [[nodiscard]] static std::optional<HttpReply> notAdministrator(const SignedIn &me);
    // The body as a JSON object (413 past the body limit, 415, 400), or nullopt
    // with the answer in `failure`.
    [[nodiscard]] static std::optional<nlohmann::ordered_json> bodyOf(const HttpRequest &request,
                                                                      HttpReply *failure);
    HttpReply listUsers();
    HttpReply addUser(const nlohmann::ordered_json &body, std::optional<PasswordJob> *job);
    HttpReply changeUser(qint64 id, const nlohmann::ordered_json &body, const SignedIn &me);
    HttpReply setPassword(qint64 id, const nlohmann::ordered_json &body,
                          std::optional<PasswordJob> *job);
    HttpReply changeOwnPassword(const HttpRequest &request, const nlohmann::ordered_json &body,
                                const SignedIn &me, std::optional<PasswordJob> *job);
    HttpReply listDepartments();
    HttpReply newDepartment(const nlohmann::ordered_json &body);
    // Runs `action` in a transaction, committed when it answers below 300.
    HttpReply inTransaction(const std::function<HttpReply()> &action);

    Storage &m_storage;
    const ServerClock &m_clock;
    LoginThrottle &m_throttle;
};
