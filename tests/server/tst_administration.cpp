// The office's administration on the real darta-server, on SQLite and
// PostgreSQL: what the server offers, logout, who may manage users and
// departments, the checks of a new user, disabling, the self-lockout rule,
// password resets and changes with the sessions they end.

#include "adminapi.h"

#include <QTest>

using namespace adminapi;

// Exercises a running server over HTTP and judges it by the status codes and JSON it answers. A
// test signs in to get tokens, passes them to `call`, and compares what comes back. The class has
// no fields, so tests hand nothing to one another through it. Within a test the order of steps
// matters, because later checks build on accounts, passwords and sessions that earlier ones
// changed. Refusals are usually followed by a read or a sign-in that shows nothing was altered.
class TestAdministration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the `_data` suffix first and then runs the test once for each
    // row it added, so a test needs its partner to run on the backends.
    void capabilitiesAndLogout_data() { addBackends(); }
    void capabilitiesAndLogout()
    {
        // The macro declares `s`, the server handle that the calls below dereference, so it has to
        // come before them.
        START_OR_SKIP(s);
        const json offered = call(*s, "GET", QStringLiteral("/capabilities"), {}).parsed();
        // Only the presence and the object type are checked, so members inside these objects can
        // change without breaking this test.
        for (const char *name : {"users", "history", "sessions"})
            QVERIFY2(offered.contains(name) && offered[name].is_object(), name);

        // Two sign-ins of one user give two tokens. Both are needed to tell a logout that ends one
        // session from one that ends them all. `signedIn` gives an empty string when the sign-in
        // is refused.
        const QString first = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString second = signedIn(*s, kClerkPhone, kClerkPassword);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QCOMPARE(call(*s, "POST", QStringLiteral("/auth/logout"), first).status, 204);
        // The ended token is refused everywhere, the user's other session goes on.
        for (const auto &[method, path] :
             {std::pair{"GET", "/dartas"}, std::pair{"GET", "/chalanis"},
              std::pair{"POST", "/auth/logout"}, std::pair{"POST", "/auth/password"}})
            QCOMPARE(call(*s, method, QLatin1String(path), first, json::object()).status, 401);
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), second).status, 200);
        // Without a token there is no session to end, so logout answers 401 and not 204.
        QCOMPARE(call(*s, "POST", QStringLiteral("/auth/logout"), {}).status, 401);
    }

    // Everyone but an administrator hears 403; without a token 401; a wrong method 405.
    void onlyAdministrators_data() { addBackends(); }
    void onlyAdministrators()
    {
        START_OR_SKIP(s);
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const qint64 adminId = userId(*s, kAdminPhone, kAdminPassword);
        QVERIFY(!clerk.isEmpty() && !admin.isEmpty() && adminId > 0);
        // The administrator's own id is used because it surely exists, so a refusal on this path
        // cannot come from a missing user.
        const QString self = QStringLiteral("/users/%1").arg(adminId);
        const json newUser{{"name", "नयाँ"},
                           {"phoneNumber", "9833333333"},
                           {"password", "long enough 1"},
                           {"departmentId", 2}};
        // One request for each guarded method and path. The GET rows carry a null body. The bodies
        // for creation and password reset use 13-character passwords, above the minimum of eight,
        // so that the caller's rights decide the answer.
        const struct
        {
            const char *method;
            QString path;
            json body;
        } cases[] = {
            {"GET", QStringLiteral("/users"), nullptr},
            {"POST", QStringLiteral("/users"), newUser},
            {"PUT", self, {{"name", "x"}}},
            {"POST", self + QStringLiteral("/password"), {{"password", "long enough 2"}}},
            {"GET", QStringLiteral("/departments"), nullptr},
            {"POST", QStringLiteral("/departments"), {{"name", "नयाँ शाखा"}}},
        };
        for (const auto &c : cases) {
            // Names the failing case in the test output, for example "GET /users".
            const QByteArray what = c.method + QByteArray(" ") + c.path.toUtf8();
            QVERIFY2(call(*s, c.method, c.path, clerk, c.body).status == 403, what);
            QVERIFY2(call(*s, c.method, c.path, {}, c.body).status == 401, what);
        }
        // A refusal status alone does not show that nothing happened, so the test tries to sign in
        // as the user who would have been created, and then with the administrator password that
        // would have been set.
        QVERIFY(!userOf(*s, QStringLiteral("9833333333"), QStringLiteral("long enough 1"))
                     .is_object()); // nothing was added
        QVERIFY(signedIn(*s, kAdminPhone, QStringLiteral("long enough 2")).isEmpty());

        // These paths exist but not with these methods. The administrator's token is used so that
        // missing rights cannot be the reason for the refusal.
        for (const auto &[method, path] :
             {std::pair{"DELETE", self}, std::pair{"GET", QStringLiteral("/auth/logout")},
              std::pair{"GET", self + QStringLiteral("/password")},
              std::pair{"PUT", QStringLiteral("/departments")}})
            QVERIFY2(call(*s, method, path, admin).status == 405, method);
        // An unknown path below a user and an unknown user id both give 404, even to an
        // administrator.
        QCOMPARE(call(*s, "GET", QStringLiteral("/users/1/other"), admin).status, 404);
        QCOMPARE(call(*s, "PUT", QStringLiteral("/users/999"), admin, {{"name", "x"}}).status, 404);
    }

    void createUser_data() { addBackends(); }
    void createUser()
    {
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const json valid{{"name", "हरि प्रसाद"},    {"phoneNumber", "9844444444"},
                         {"password", "eight ch"}, {"departmentId", 3},
                         {"wardNumber", "5"},      {"isAdmin", true}};
        // Works on a copy of `valid`, so each case differs from an acceptable user in a single
        // member and the cases do not affect one another.
        const auto with = [&](const char *key, const json &value) {
            json b = valid;
            b[key] = value;
            return b;
        };
        // The password "seven c" is one character short, while "eight ch" in `valid` just passes.
        // The Devanagari number has ten digits by Unicode's reckoning, so a check that accepts any
        // Unicode digit would let it through. The name is a lone space, not empty. A taken phone
        // number is a conflict, 409, not a malformed request.
        const struct
        {
            const char *why;
            json body;
            int status;
        } refused[] = {
            {"seven characters", with("password", "seven c"), 400},
            {"nine digits", with("phoneNumber", "984444444"), 400},
            {"eleven digits", with("phoneNumber", "98444444440"), 400},
            {"not digits", with("phoneNumber", "98444444x4"), 400},
            {"Devanagari digits", with("phoneNumber", "९८४४४४४४४४"), 400},
            {"unknown department", with("departmentId", 99), 400},
            {"no name", with("name", " "), 400},
            {"phone number taken", with("phoneNumber", kClerkPhone.toStdString()), 409},
        };
        for (const auto &c : refused)
            QVERIFY2(call(*s, "POST", QStringLiteral("/users"), admin, c.body).status == c.status,
                     c.why);

        const Answer added = call(*s, "POST", QStringLiteral("/users"), admin, valid);
        QCOMPARE(added.status, 201);
        const json u = added.parsed();
        JCOMPARE(u["name"], json("हरि प्रसाद"));
        JCOMPARE(u["phoneNumber"], json("9844444444"));
        JCOMPARE(u["departmentId"], json(3));
        JCOMPARE(u["department"]["name"], json("आर्थिक प्रशासन शाखा"));
        JCOMPARE(u["isAdmin"], json(true));
        JCOMPARE(u["disabled"], json(false));
        // The new user signs in, and is the administrator asked for.
        const json signedInUser =
            userOf(*s, QStringLiteral("9844444444"), QStringLiteral("eight ch"));
        // Compares the whole object, so creation and sign-in must describe a user with the same
        // members and values.
        JCOMPARE(signedInUser, u);

        const Answer listed = call(*s, "GET", QStringLiteral("/users"), admin);
        QCOMPARE(listed.status, 200);
        // The administrator, the clerk and the new user. The eight refused requests above left no
        // rows behind, and the new user is listed last.
        QCOMPARE(listed.parsed().size(), size_t(3));
        JCOMPARE(listed.parsed()[2], u);
        // Searches the raw bodies, so a password member, an Argon2 hash or the plain password
        // would be found at any depth, under any name.
        for (const Answer &a : {added, listed})
            QVERIFY(!a.body.contains("password") && !a.body.contains("argon2") &&
                    !a.body.contains("eight ch"));

        // The spaces around the name are deliberate: the answer below must hold it trimmed.
        const Answer dept =
            call(*s, "POST", QStringLiteral("/departments"), admin, {{"name", " भूमि शाखा "}});
        QCOMPARE(dept.status, 201);
        // The id is 6 because five departments exist beforehand, as the count below confirms. The
        // extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        JCOMPARE(dept.parsed(), (json{{"id", 6}, {"name", "भूमि शाखा"}}));
        const json departments = call(*s, "GET", QStringLiteral("/departments"), admin).parsed();
        QCOMPARE(departments.size(), size_t(6));
        JCOMPARE(departments.back(), dept.parsed());
        QCOMPARE(call(*s, "POST", QStringLiteral("/departments"), admin, {{"name", ""}}).status,
                 400);
        // Needs its own phone number, since the one in `valid` is taken by now and would give 409.
        // Success shows that a department can be used as soon as it is added.
        json inNewDepartment = with("phoneNumber", "9855555555");
        inNewDepartment["departmentId"] = 6;
        QCOMPARE(call(*s, "POST", QStringLiteral("/users"), admin, inNewDepartment).status, 201);
    }

    // Disabling ends the user's sessions and refuses their sign-in as a wrong
    // password is refused; an administrator cannot lock themselves out.
    void disableAndSelfLockout_data() { addBackends(); }
    void disableAndSelfLockout()
    {
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const qint64 adminId = userId(*s, kAdminPhone, kAdminPassword);
        const qint64 clerkId = userId(*s, kClerkPhone, kClerkPassword);
        // This token must be fetched while the account is still enabled; afterwards sign-in is
        // refused and there would be no session to see ended.
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString clerkPath = QStringLiteral("/users/%1").arg(clerkId);
        const QString adminPath = QStringLiteral("/users/%1").arg(adminId);

        const Answer disabled = call(*s, "PUT", clerkPath, admin, {{"disabled", true}});
        QCOMPARE(disabled.status, 200);
        JCOMPARE(disabled.parsed()["disabled"], json(true));
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), clerk).status, 401);
        // Only the right password hears that the account is disabled, and
        // hearing it is no failed guess: six of them, more than the
        // throttle's five failures a minute, leave the phone number free.
        for (int i = 0; i < 6; ++i) {
            const Answer refused = signIn(*s, kClerkPhone, kClerkPassword);
            QCOMPARE(refused.status, 403);
            JCOMPARE(refused.parsed(), json({{"error", "account disabled"}}));
        }
        // With a wrong password the answer is the ordinary 401, which does not reveal that the
        // account is disabled. This is a single failed guess, below the throttle's five, so the
        // sign-in further down still works.
        const Answer wrong = signIn(*s, kClerkPhone, QStringLiteral("not the password"));
        QCOMPARE(wrong.status, 401);
        JCOMPARE(wrong.parsed(), json({{"error", "wrong phone number or password"}}));
        QCOMPARE(call(*s, "PUT", clerkPath, admin, {{"disabled", false}}).status, 200);
        // Disabling ended the earlier session, so the clerk needs a new token.
        const QString again = signedIn(*s, kClerkPhone, kClerkPassword);
        QVERIFY(!again.isEmpty());

        // Made an administrator, the clerk may manage users at once, with the same token.
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), again).status, 403);
        QCOMPARE(call(*s, "PUT", clerkPath, admin, {{"isAdmin", true}}).status, 200);
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), again).status, 200);

        // The last case mixes an allowed change with a forbidden one: the request must be refused
        // as a whole, without storing the name.
        const struct
        {
            const char *why;
            json body;
        } lockouts[] = {{"disable", {{"disabled", true}}},
                        {"demote", {{"isAdmin", false}}},
                        {"both with a rename", {{"name", "x"}, {"isAdmin", false}}}};
        for (const auto &c : lockouts)
            QVERIFY2(call(*s, "PUT", adminPath, admin, c.body).status == 400, c.why);
        const json me = userOf(*s, kAdminPhone, kAdminPassword);
        JCOMPARE(me["isAdmin"], json(true));
        JCOMPARE(me["name"], json(kAdminName.toStdString())); // the refused rename did not happen
        // Another administrator may demote this one.
        QCOMPARE(call(*s, "PUT", adminPath, again, {{"isAdmin", false}}).status, 200);
        // The answer is 403 and not 401: demotion leaves the session alive, but the token loses
        // its administrator rights at once.
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), admin).status, 403);

        // The phone number is not a member an update accepts, so a body with nothing else counts
        // as empty. The requests use `again`, because the first administrator has been demoted and
        // would get 403 before the body mattered.
        const struct
        {
            const char *why;
            json body;
        } invalid[] = {{"nothing known", {{"phoneNumber", "9800000000"}}},
                       {"unknown department", {{"departmentId", 99}}},
                       {"isAdmin as text", {{"isAdmin", "true"}}},
                       {"empty name", {{"name", ""}}}};
        for (const auto &c : invalid)
            QVERIFY2(call(*s, "PUT", clerkPath, again, c.body).status == 400, c.why);
        // Unlike `isAdmin`, a department id may arrive as text: "3" is taken and comes back as the
        // number 3. The phone number is not sent and must stay as it was.
        const Answer moved =
            call(*s, "PUT", clerkPath, again,
                 {{"name", "सीता कुमारी राई"}, {"departmentId", "3"}, {"wardNumber", 12}});
        QCOMPARE(moved.status, 200);
        JCOMPARE(moved.parsed()["department"], (json{{"id", 3}, {"name", "आर्थिक प्रशासन शाखा"}}));
        JCOMPARE(moved.parsed()["wardNumber"], json(12));
        JCOMPARE(moved.parsed()["phoneNumber"], json(kClerkPhone.toStdString()));
    }

    // A rename shows in the records the user made, although the server keeps
    // their rendered text between lists.
    void renameShowsInRecords_data() { addBackends(); }
    void renameShowsInRecords()
    {
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const qint64 clerkId = userId(*s, kClerkPhone, kClerkPassword);
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        QCOMPARE(call(*s, "POST", QStringLiteral("/dartas"), clerk, {{"subject", "विषय"}}).status,
                 201);
        // Gives null unless the list holds exactly one record, so an error answer or a stray
        // record fails the comparison instead of being indexed.
        const auto creator = [&](const ServerProcess &server) {
            const json list = call(server, "GET", QStringLiteral("/dartas"), clerk).parsed();
            return list.is_array() && list.size() == 1 ? list[0]["createdBy"]["name"] : json();
        };
        // This list must come before the rename: it makes the server render the record with the
        // old name, so the next list would show a stale copy.
        JCOMPARE(creator(*s), json(kClerkName.toStdString()));
        QCOMPARE(call(*s, "PUT", QStringLiteral("/users/%1").arg(clerkId), admin,
                      {{"name", "सीता कुमारी"}})
                     .status,
                 200);
        JCOMPARE(creator(*s), json("सीता कुमारी"));

        // A second server process on the same PostgreSQL database sees a rename made through
        // the first. (A SQLite file is served by one process.)
        QFETCH(QString, backend);
        // The SQLite row ends here, with the single-process checks already done.
        if (backend != QLatin1String("postgresql")) return;
        ServerProcess other({.database = s->databasePath()});
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        // The second process lists once before the next rename, so that it too has rendered text
        // that could go stale. The clerk's token from the first process works here as well.
        JCOMPARE(creator(other), json("सीता कुमारी"));
        QCOMPARE(
            call(*s, "PUT", QStringLiteral("/users/%1").arg(clerkId), admin, {{"name", "सीता"}})
                .status,
            200);
        JCOMPARE(creator(other), json("सीता"));
    }

    void passwordReset_data() { addBackends(); }
    void passwordReset()
    {
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const qint64 clerkId = userId(*s, kClerkPhone, kClerkPassword);
        const QString first = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString second = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString path = QStringLiteral("/users/%1/password").arg(clerkId);

        QCOMPARE(call(*s, "POST", path, admin, {{"password", "seven c"}}).status, 400);
        QCOMPARE(call(*s, "POST", path, admin, json::object()).status, 400);
        // The password is acceptable, so the 404 can only be about the user id.
        QCOMPARE(call(*s, "POST", QStringLiteral("/users/999/password"), admin,
                      {{"password", "brand new 1"}})
                     .status,
                 404);
        // The three refused resets must not have ended the clerk's session.
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), first).status, 200);
        QCOMPARE(call(*s, "POST", path, admin, {{"password", "brand new 1"}}).status, 204);
        // A reset by an administrator ends both of the clerk's sessions, unlike a change the user
        // makes, which keeps the session that made it. The administrator's own session goes on, as
        // the last check shows.
        for (const QString &t : {first, second})
            QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), t).status, 401);
        QVERIFY(signedIn(*s, kClerkPhone, kClerkPassword).isEmpty());
        QVERIFY(!signedIn(*s, kClerkPhone, QStringLiteral("brand new 1")).isEmpty());
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), admin).status, 200);
    }

    // Changing one's own password keeps the session that did it and ends the others.
    void ownPassword_data() { addBackends(); }
    void ownPassword()
    {
        START_OR_SKIP(s);
        const QString changing = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString other = signedIn(*s, kClerkPhone, kClerkPassword);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        // Sends each change with the `changing` token, so that is the session expected to survive.
        const auto change = [&](const QString &oldPassword, const QString &newPassword) {
            return call(*s, "POST", QStringLiteral("/auth/password"), changing,
                        {{"oldPassword", oldPassword.toStdString()},
                         {"newPassword", newPassword.toStdString()}})
                .status;
        };
        // A wrong old password gives 403, which keeps it apart from the 401 of an ended session.
        // It also counts as a failed guess, but one is too few to block the sign-ins below.
        QCOMPARE(change(QStringLiteral("not the password"), QStringLiteral("brand new 1")), 403);
        QCOMPARE(change(kClerkPassword, QStringLiteral("seven c")), 400);
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), other).status, 200); // nothing ended

        QCOMPARE(change(kClerkPassword, QStringLiteral("brand new 1")), 204);
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), changing).status, 200);
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), other).status, 401);
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), admin).status, 200); // another user's
        QVERIFY(signedIn(*s, kClerkPhone, kClerkPassword).isEmpty());
        QVERIFY(!signedIn(*s, kClerkPhone, QStringLiteral("brand new 1")).isEmpty());
    }

    // Wrong old passwords count as failed sign-ins: enough of them block the sign-in too.
    void wrongOldPasswordIsThrottled_data() { addBackends(); }
    void wrongOldPasswordIsThrottled()
    {
        START_OR_SKIP(s);
        // Signs in before the wrong guesses, since sign-in is blocked after them.
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        const json wrong{{"oldPassword", "not the password"}, {"newPassword", "brand new 1"}};
        // Five failures fill the limit, and each of them still gets the plain 403. The next
        // attempt is the first to hear 429.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(call(*s, "POST", QStringLiteral("/auth/password"), clerk, wrong).status, 403);
        // The password is right, so only the count of failures can explain the refusal.
        QCOMPARE(signIn(*s, kClerkPhone, kClerkPassword).status, 429);
        // The block holds here too: even the right old password gets 429 through a session that is
        // still signed in.
        QCOMPARE(
            call(*s, "POST", QStringLiteral("/auth/password"), clerk,
                 {{"oldPassword", kClerkPassword.toStdString()}, {"newPassword", "brand new 1"}})
                .status,
            429);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAdministration)
#include "tst_administration.moc"
