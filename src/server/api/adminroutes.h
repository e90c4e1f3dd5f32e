#pragma once
// The office's administration over the API: ending a session, changing one's
// own password, and for administrators the users and departments. Anything
// that hashes a password hands a PasswordJob on (Answering), whose
// continuation answers once the hashing is done.

#include "api/loginthrottle.h"
#include "api/nextstep.h"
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

// The user object of the sign-in answer and of the users routes (never a hash).
[[nodiscard]] nlohmann::ordered_json userObject(const UserRow &user);

// The token a request carries, or nullopt when it has none of the right form.
[[nodiscard]] std::optional<secrets::TokenHash> bearerToken(const HttpRequest &request);

// The password rules of the API and the shell: 10 ASCII digits; 8 characters or more.

class AdminRoutes
{
public:
    AdminRoutes(Storage &storage, const ServerClock &clock, LoginThrottle &throttle,
                Answering &answering)
        : m_storage(storage), m_clock(clock), m_throttle(throttle), m_answering(answering)
    {
    }

    // The routes' handlers, each for a signed-in user `me`: POST /auth/logout,
    // POST /auth/password, GET and POST /users, PUT /users/ID, POST
    // /users/ID/password, GET and POST /departments. All but the first two are an
    // administrator's (403 for anyone else). Each answers through `answer`, those
    // that hash a password once the hashing is done.
    void logout(const SignedIn &me, gate::Answer answer);
    void ownPassword(const HttpRequest &request, const SignedIn &me, gate::Answer answer);
    void users(const SignedIn &me, gate::Answer answer);
    void createUser(const HttpRequest &request, const SignedIn &me, gate::Answer answer);
    void updateUser(const HttpRequest &request, const QString &idText, const SignedIn &me,
                    gate::Answer answer);
    void resetPassword(const HttpRequest &request, const QString &idText, const SignedIn &me,
                       gate::Answer answer);
    void departments(const SignedIn &me, gate::Answer answer);
    void addDepartment(const HttpRequest &request, const SignedIn &me, gate::Answer answer);

private:
    [[nodiscard]] static std::optional<HttpReply> notAdministrator(const SignedIn &me);
    // The body as a JSON object (413 past the body limit, 415, 400), or nullopt
    // with the answer in `failure`.
    [[nodiscard]] static std::optional<nlohmann::ordered_json> bodyOf(const HttpRequest &request,
                                                                      HttpReply *failure);
    HttpReply listUsers();
    NextStep addUser(const nlohmann::ordered_json &body);
    HttpReply changeUser(qint64 id, const nlohmann::ordered_json &body, const SignedIn &me);
    NextStep setPassword(qint64 id, const nlohmann::ordered_json &body);
    NextStep changeOwnPassword(const HttpRequest &request, const nlohmann::ordered_json &body,
                               const SignedIn &me);
    HttpReply listDepartments();
    HttpReply newDepartment(const nlohmann::ordered_json &body);
    // Runs `action` in a transaction, committed when it answers below 300.
    HttpReply inTransaction(const std::function<HttpReply()> &action);

    Storage &m_storage;
    const ServerClock &m_clock;
    LoginThrottle &m_throttle;
    Answering &m_answering;
};
