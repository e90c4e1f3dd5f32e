#pragma once
// The office's administration over the API: ending a session, changing one's
// own password, and for administrators the users and departments. Anything
// that hashes a password hands a PasswordJob back to the server, which runs
// it on its hashing pool and answers with the job's continuation.

#include "api/loginthrottle.h"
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

// The signed-in user of a request and the token it came with.
struct SignedIn
{
    UserRow user; // id, name, department, isAdmin (no phone, no hash)
    secrets::TokenHash token;
};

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

    [[nodiscard]] static bool owns(const QString &path);
    // Answers a signed-in user's request to one of these paths; or sets `job`,
    // whose continuation answers once the hashing is done.
    [[nodiscard]] HttpReply route(const HttpRequest &request, const SignedIn &me,
                                  std::optional<PasswordJob> *job);

private:
    HttpReply users();
    HttpReply createUser(const nlohmann::ordered_json &body, std::optional<PasswordJob> *job);
    HttpReply updateUser(qint64 id, const nlohmann::ordered_json &body, const SignedIn &me);
    HttpReply resetPassword(qint64 id, const nlohmann::ordered_json &body,
                            std::optional<PasswordJob> *job);
    HttpReply ownPassword(const HttpRequest &request, const nlohmann::ordered_json &body,
                          const SignedIn &me, std::optional<PasswordJob> *job);
    HttpReply departments();
    HttpReply addDepartment(const nlohmann::ordered_json &body);
    // Runs `action` in a transaction, committed when it answers below 300.
    HttpReply inTransaction(const std::function<HttpReply()> &action);

    Storage &m_storage;
    const ServerClock &m_clock;
    LoginThrottle &m_throttle;
};
