/*
 * Answers the account and department requests of signed-in users. A public handler passes a step
 * to m_answering.proceed; the step checks the caller's role, the path and the body in that order,
 * where the route has them, and then calls a private method for the work. That method returns
 * either a finished reply or, when a password must be hashed, a PasswordJob whose `then` makes the
 * reply once the hash exists. Apart from logout, changes to the storage go through inTransaction,
 * where the status of the reply decides between commit and rollback. The object holds only
 * references, so the storage, clock, throttle and Answering must outlive it and its pending jobs.
 */
#include "api/adminroutes.h"

#include "api/requestbody.h"
#include "common/recordjson.h"
#include "http/gatedserver.h"

#include <QUrl>

using json = nlohmann::ordered_json;
using recordjson::idValue;

namespace {

// dump() throws on text that is not valid UTF-8, so names are put into `value` with
// QString::toStdString, which encodes as UTF-8.
HttpReply jsonReply(int status, const json &value)
{
    HttpReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(value.dump());
    return r;
}

HttpReply noContent()
{
    HttpReply r;
    r.status = 204;
    return r;
}

// get<std::string>() throws when the value is not a string, so callers test is_string() first.
QString text(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A text or whole-number member as text ("" for null); nullopt for another kind.
std::optional<QString> idText(const json &value)
{
    if (value.is_null()) return QString();
    // Blank text trims to "", the same result as null, so both clear an optional member such as
    // departmentId.
    if (value.is_string()) return text(value).trimmed();
    // Only whole JSON numbers come here: 7 gives "7", the same as the text " 7 ", while 7.0 and
    // 7.5 are stored as floating point and fall through to nullopt.
    if (value.is_number_integer()) return QString::number(value.get<qint64>());
    return std::nullopt;
}

// Decodes the path segment before parsing it, so "%2012" becomes " 12" and then 12. "0", "-3",
// "12a" and a number too large for qint64 all give nullopt, which the callers answer with 404 like
// an unknown user.
std::optional<qint64> pathId(const QString &text)
{
    bool ok = false;
    const qint64 id = QUrl::fromPercentEncoding(text.toUtf8()).trimmed().toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

} // namespace

json userObject(const UserRow &user)
{
    json u = json::object();
    u["id"] = user.id;
    u["name"] = user.name.toStdString();
    u["phoneNumber"] = user.phone.toStdString();
    // An empty id is sent as null; departmentId and department.id come from the same idValue call,
    // so the two agree in a reply.
    u["departmentId"] = user.departmentId.isEmpty() ? json() : idValue(user.departmentId);
    u["wardNumber"] = user.wardNumber.isEmpty() ? json() : idValue(user.wardNumber);
    if (!user.departmentId.isEmpty())
        u["department"] = {{"id", idValue(user.departmentId)},
                           {"name", user.departmentName.toStdString()}};
    else
        u["department"] = nullptr;
    u["isAdmin"] = user.isAdmin;
    u["disabled"] = user.disabled;
    return u;
}

std::optional<secrets::TokenHash> bearerToken(const HttpRequest &request)
{
    const QByteArray auth = request.header("Authorization");
    // The match is exact: "Bearer" with this capitalisation and a space after it.
    if (!auth.startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromLatin1(auth.mid(7).trimmed());
    // Latin-1 decoding gives one character per byte, so this limits the token to 100 bytes before
    // any hashing is done.
    if (token.isEmpty() || token.size() > 100) return std::nullopt;
    return secrets::hashToken(token);
}

// An empty result means the caller may go on; otherwise the handler returns the contained 403
// unchanged. Handlers call this first, so others get the 403 whatever their path or body holds.
std::optional<HttpReply> AdminRoutes::notAdministrator(const SignedIn &me)
{
    if (me.user.isAdmin) return std::nullopt;
    return errorReply(403, "only an administrator can do this");
}

// `failure` must not be null, since it is written through here. The size is compared before
// parsing, so an oversized body gets 413 without being parsed.
std::optional<json> AdminRoutes::bodyOf(const HttpRequest &request, HttpReply *failure)
{
    if (request.body().size() > gate::kMaxBody) {
        *failure = errorReply(413, "request body too large");
        return std::nullopt;
    }
    return requestbody::parseObject(request.header("Content-Type"), request.body(), failure);
}

// Removes just the token this request was signed in with; the user's other sessions stay. The step
// holds `me` by reference, as the other handlers' steps do, so `me` must live until the step has
// run.
void AdminRoutes::logout(const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (!m_storage.deleteToken(me.token.lookup, me.token.full))
            return errorReply(500, "cannot end the session");
        return noContent();
    });
}

// Open to every signed-in user: the old password in the body, not the administrator flag, permits
// the change.
void AdminRoutes::ownPassword(const HttpRequest &request, const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        HttpReply failure;
        const std::optional<json> body = bodyOf(request, &failure);
        if (!body) return failure;
        return changeOwnPassword(request, *body, me);
    });
}

void AdminRoutes::users(const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        return listUsers();
    });
}

void AdminRoutes::createUser(const HttpRequest &request, const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        HttpReply failure;
        const std::optional<json> body = bodyOf(request, &failure);
        if (!body) return failure;
        return addUser(*body);
    });
}

void AdminRoutes::updateUser(const HttpRequest &request, const QString &idText, const SignedIn &me,
                             gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        const std::optional<qint64> id = pathId(idText);
        // A malformed id and an unknown one get the same 404, and both are settled before the body
        // is looked at.
        if (!id || !m_storage.userById(*id)) return errorReply(404, "no such user");
        HttpReply failure;
        const std::optional<json> body = bodyOf(request, &failure);
        if (!body) return failure;
        return changeUser(*id, *body, me);
    });
}

// Sets a password without asking for the old one, which is why it needs an administrator even for
// the caller's own id; ownPassword is the route that checks the old one.
void AdminRoutes::resetPassword(const HttpRequest &request, const QString &idText,
                                const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        const std::optional<qint64> id = pathId(idText);
        if (!id || !m_storage.userById(*id)) return errorReply(404, "no such user");
        HttpReply failure;
        const std::optional<json> body = bodyOf(request, &failure);
        if (!body) return failure;
        return setPassword(*id, *body);
    });
}

void AdminRoutes::departments(const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        return listDepartments();
    });
}

void AdminRoutes::addDepartment(const HttpRequest &request, const SignedIn &me, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        if (auto refused = notAdministrator(me)) return *refused;
        HttpReply failure;
        const std::optional<json> body = bodyOf(request, &failure);
        if (!body) return failure;
        return newDepartment(*body);
    });
}

// The action must report a failure as a reply with status 300 or above, because that is the only
// signal for undoing its writes: a 409 returned after an update rolls the update back, while a
// 200, 201 or 204 commits it.
HttpReply AdminRoutes::inTransaction(const std::function<HttpReply()> &action)
{
    if (!m_storage.begin()) return errorReply(503, "the database is busy");
    HttpReply r = action();
    if (r.status >= 300) {
        m_storage.rollback();
        return r;
    }
    // A failed commit discards the action's success reply, so a client sees 201 or 204 only for
    // changes that were committed.
    if (!m_storage.commit()) {
        m_storage.rollback();
        return errorReply(503, "the database is busy");
    }
    return r;
}

HttpReply AdminRoutes::listUsers()
{
    const auto list = m_storage.users();
    if (!list) return errorReply(500, "cannot read the users");
    // Starts as an explicit array because a default json value is null: with no users the reply
    // must be [] and not null.
    json out = json::array();
    for (const UserRow &u : *list)
        out.push_back(userObject(u));
    return jsonReply(200, out);
}

// Checks the members one after the other and answers for the first that fails, leaving the hashing
// until everything else has passed. Nothing is written here; the row is stored by the job's
// `then`.
NextStep AdminRoutes::addUser(const json &body)
{
    UserRow row;
    const auto name = body.find("name");
    const auto phone = body.find("phoneNumber");
    const auto password = body.find("password");
    if (name == body.end() || !name->is_string() || text(*name).trimmed().isEmpty())
        return errorReply(400, "name is required");
    row.name = text(*name).trimmed();
    // A missing number and one of the wrong kind both become nullopt, and null becomes "", so a
    // single test below refuses them all. A number sent as a JSON integer is accepted as its
    // digits.
    const std::optional<QString> phoneText = phone == body.end() ? std::nullopt : idText(*phone);
    if (!phoneText || !protocol::isPhoneNumber(*phoneText))
        return errorReply(400, protocol::kPhoneNumberError);
    row.phone = *phoneText;
    if (password == body.end() || !password->is_string() ||
        !protocol::isLongEnoughPassword(text(*password)))
        return errorReply(400, protocol::kShortPasswordError);
    // Each pair ties a member's name to the field it fills. A missing member leaves the field as
    // it was, and null or blank text makes it empty.
    for (const auto &[key, target] :
         {std::pair{"departmentId", &row.departmentId}, std::pair{"wardNumber", &row.wardNumber}}) {
        const auto it = body.find(key);
        if (it == body.end()) continue;
        const std::optional<QString> value = idText(*it);
        if (!value) return errorReply(400, "departmentId and wardNumber are text or numbers");
        *target = *value;
    }
    if (const auto admin = body.find("isAdmin"); admin != body.end()) {
        if (!admin->is_boolean()) return errorReply(400, "isAdmin is true or false");
        row.isAdmin = admin->get<bool>();
    }
    // The ids are compared as text, so a departmentId sent as 7 or "7" matches the department
    // whose id is "7". An empty one means no department and needs no lookup.
    if (!row.departmentId.isEmpty()) {
        const auto known = m_storage.departments();
        if (!known) return errorReply(500, "cannot read the departments");
        if (std::none_of(known->cbegin(), known->cend(),
                         [&](const Department &d) { return d.id == row.departmentId; }))
            return errorReply(400, "unknown department");
    }
    // Answers an already known number before the cost of hashing. This check does not settle the
    // matter, so it is repeated inside the transaction.
    if (m_storage.userByPhone(row.phone)) return errorReply(409, "the phone number exists");

    PasswordJob j;
    j.newPassword = QByteArray::fromStdString(password->get<std::string>());
    // Runs after addUser has returned, so it keeps its own copy of the row; `mutable` lets it put
    // the hash into that copy. The first argument is ignored because the job carries no old
    // password to compare.
    j.then = [this, row](bool, const QByteArray &hash) mutable {
        if (hash.isEmpty()) return errorReply(500, "cannot hash the password");
        row.passwordHash = hash;
        return inTransaction([&]() -> HttpReply {
            // Another request may have taken the number while the hash was made.
            if (m_storage.userByPhone(row.phone)) return errorReply(409, "the phone number exists");
            const auto id = m_storage.addUser(row);
            // The new user is read back so that the reply shows what was stored. If the reading
            // fails, the 500 also rolls back the insertion.
            const auto added = id ? m_storage.userById(*id) : std::nullopt;
            if (!added) return errorReply(500, "cannot add the user");
            return jsonReply(201, userObject(*added));
        });
    };
    return j;
}

// Applies a partial update: members missing from the body keep the values read into `before`,
// which is also what later steps compare with to find out what really changed.
HttpReply AdminRoutes::changeUser(qint64 id, const json &body, const SignedIn &me)
{
    const std::optional<UserRow> before = m_storage.userById(id);
    if (!before) return errorReply(404, "no such user");
    UserRow row = *before;
    // Records that a known member was present, not that its value differs: sending the current
    // name again is accepted, while a body with only phoneNumber ends in "nothing to update".
    bool any = false;
    if (const auto it = body.find("name"); it != body.end()) {
        if (!it->is_string() || text(*it).trimmed().isEmpty())
            return errorReply(400, "name is a text that is not empty");
        row.name = text(*it).trimmed();
        any = true;
    }
    for (const auto &[key, target] :
         {std::pair{"departmentId", &row.departmentId}, std::pair{"wardNumber", &row.wardNumber}}) {
        const auto it = body.find(key);
        if (it == body.end()) continue;
        const std::optional<QString> value = idText(*it);
        if (!value) return errorReply(400, "departmentId and wardNumber are text or numbers");
        *target = *value;
        any = true;
    }
    for (const auto &[key, target] :
         {std::pair{"isAdmin", &row.isAdmin}, std::pair{"disabled", &row.disabled}}) {
        const auto it = body.find(key);
        if (it == body.end()) continue;
        if (!it->is_boolean()) return errorReply(400, "isAdmin and disabled are true or false");
        *target = it->get<bool>();
        any = true;
    }
    if (!any) return errorReply(400, "nothing to update");
    // An office must keep an administrator who can sign in.
    if (id == me.user.id && (row.disabled || !row.isAdmin))
        return errorReply(400, "an administrator cannot disable or demote themselves");
    // An unchanged department is not looked up, so a user whose department is no longer listed can
    // still be renamed or disabled. Clearing the department skips the lookup too.
    if (!row.departmentId.isEmpty() && row.departmentId != before->departmentId) {
        const auto known = m_storage.departments();
        if (!known) return errorReply(500, "cannot read the departments");
        if (std::none_of(known->cbegin(), known->cend(),
                         [&](const Department &d) { return d.id == row.departmentId; }))
            return errorReply(400, "unknown department");
    }
    return inTransaction([&]() -> HttpReply {
        // The update has to come before the count below, which must already see this user's new
        // state.
        if (!m_storage.updateUser(row)) return errorReply(500, "cannot store the user");
        if (before->isAdmin && !before->disabled && (!row.isAdmin || row.disabled)) {
            // Checked here, in the change's own transaction: two administrators
            // demoting each other at once must not both succeed.
            const std::optional<int> admins = m_storage.activeAdministrators();
            if (!admins) return errorReply(500, "cannot read the users");
            // With two active administrators, demoting one leaves 1 and passes; demoting the last
            // leaves 0, and the 409 makes inTransaction undo the update made above.
            if (*admins < 1)
                return errorReply(409, "the office must keep an administrator who can sign in");
        }
        // Records show their creator's name: every server process renders them anew.
        if ((row.name != before->name || row.departmentId != before->departmentId) &&
            !m_storage.bumpRenderGeneration())
            return errorReply(500, "cannot store the user");
        // Sessions end only on the change from enabled to disabled. Deleting them in the same
        // transaction means that a failure here also undoes the disabling, so no user is left
        // disabled with live tokens.
        if (row.disabled && !before->disabled && !m_storage.deleteUserTokens(id))
            return errorReply(500, "cannot end the user's sessions");
        // The reply needs a fresh read: `row` was copied from `before` and still has the old
        // department name beside a new departmentId.
        const auto after = m_storage.userById(id);
        if (!after) return errorReply(500, "cannot read the user");
        return jsonReply(200, userObject(*after));
    });
}

// Gives a user a new password on an administrator's behalf. The new hash and the end of the
// sessions are committed together, and no session is spared, so administrators who reset their own
// password here are signed out as well.
NextStep AdminRoutes::setPassword(qint64 id, const json &body)
{
    const auto password = body.find("password");
    if (password == body.end() || !password->is_string() ||
        !protocol::isLongEnoughPassword(text(*password)))
        return errorReply(400, protocol::kShortPasswordError);
    PasswordJob j;
    j.newPassword = QByteArray::fromStdString(password->get<std::string>());
    // Copies `id` because it runs after setPassword has returned; an empty hash means that the
    // hashing failed, and nothing has been written by then.
    j.then = [this, id](bool, const QByteArray &hash) {
        if (hash.isEmpty()) return errorReply(500, "cannot hash the password");
        return inTransaction([&]() -> HttpReply {
            if (!m_storage.setPasswordHash(id, hash)) return errorReply(404, "no such user");
            if (!m_storage.deleteUserTokens(id))
                return errorReply(500, "cannot end the user's sessions");
            return noContent();
        });
    };
    return j;
}

// Runs in two halves: this part checks the request and reserves a place in the throttle, and the
// job's `then` reports the result to the throttle and stores the hash. Each reserved place must be
// closed by exactly one call of failed or passed.
NextStep AdminRoutes::changeOwnPassword(const HttpRequest &request, const json &body,
                                        const SignedIn &me)
{
    const auto oldPassword = body.find("oldPassword");
    const auto newPassword = body.find("newPassword");
    if (oldPassword == body.end() || !oldPassword->is_string() || newPassword == body.end() ||
        !newPassword->is_string())
        return errorReply(400, "oldPassword and newPassword are required");
    // Tested before the throttle is asked, so a request with a new password that is too short
    // neither takes a place nor counts as a failed attempt.
    if (!protocol::isLongEnoughPassword(text(*newPassword)))
        return errorReply(400, protocol::kShortPasswordError);
    // Read anew so that the comparison uses the hash and the phone number stored now, not those in
    // `me`.
    const std::optional<UserRow> user = m_storage.userById(me.user.id);
    if (!user) return errorReply(500, "cannot read the user");
    // A wrong old password counts as a failed sign-in of the same number.
    const QString phone = user->phone;
    const QString address = request.remoteAddress().toString();
    LoginThrottle::Place place;
    // Only Taken goes on to the hashing; the other outcomes answer at once, and the two that ask
    // the client to wait say for how many seconds in Retry-After.
    switch (m_throttle.reserve(phone, address, m_clock.now().toMSecsSinceEpoch(), &place)) {
    case LoginThrottle::Outcome::Refused: {
        HttpReply r = errorReply(429, "too many failed sign-ins; try again in a minute");
        r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "60"});
        return r;
    }
    case LoginThrottle::Outcome::Busy: {
        HttpReply r = errorReply(503, "too many sign-ins at once; try again shortly");
        r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "2"});
        return r;
    }
    case LoginThrottle::Outcome::Failed:
        return errorReply(503, "the database is not available");
    case LoginThrottle::Outcome::Taken:
        break;
    }
    PasswordJob j;
    j.storedHash = user->passwordHash;
    j.password = QByteArray::fromStdString(oldPassword->get<std::string>());
    j.newPassword = QByteArray::fromStdString(newPassword->get<std::string>());
    // `me` and `place` are copied because the handler's references may be gone when the hashing
    // finishes.
    j.then = [this, me, place](bool matched, const QByteArray &hash) {
        if (!matched) {
            m_throttle.failed(place, m_clock.now().toMSecsSinceEpoch());
            return errorReply(403, "the old password is wrong");
        }
        // Reported before the hash is examined: the old password was right, so a failure to hash
        // the new one must not leave the place open or count against the user.
        m_throttle.passed(place);
        if (hash.isEmpty()) return errorReply(500, "cannot hash the password");
        return inTransaction([&]() -> HttpReply {
            // The new hash and the removal of the other sessions share a transaction: if the
            // removal fails, the old password stays in force.
            if (!m_storage.setPasswordHash(me.user.id, hash))
                return errorReply(500, "cannot store the password");
            // The session that made the change goes on; every other one ends.
            if (!m_storage.deleteUserTokens(me.user.id, me.token.lookup, me.token.full))
                return errorReply(500, "cannot end the other sessions");
            return noContent();
        });
    };
    return j;
}

HttpReply AdminRoutes::listDepartments()
{
    const auto list = m_storage.departments();
    if (!list) return errorReply(500, "cannot read the departments");
    json out = json::array();
    // `out` is an array, so the braces add one object with the members id and name for each
    // department.
    for (const Department &d : *list)
        out.push_back({{"id", idValue(d.id)}, {"name", d.name.toStdString()}});
    return jsonReply(200, out);
}

// Refuses a name that is missing, not text or blank, and stores it trimmed. The reply is built
// from the department the storage returns, since the id is known only after the insertion.
HttpReply AdminRoutes::newDepartment(const json &body)
{
    const auto name = body.find("name");
    if (name == body.end() || !name->is_string() || text(*name).trimmed().isEmpty())
        return errorReply(400, "name is required");
    const QString trimmed = text(*name).trimmed();
    return inTransaction([&]() -> HttpReply {
        const auto d = m_storage.addDepartment(trimmed);
        if (!d) return errorReply(500, "cannot add the department");
        return jsonReply(201, {{"id", idValue(d->id)}, {"name", d->name.toStdString()}});
    });
}
