// Each record's history on the real darta-server, the shell commands that
// manage users (add-user --admin, set-user, set-password), seed-demo's
// administrator and the migration that makes the first administrators, on
// SQLite and PostgreSQL.

#include "adminapi.h"

#include <QRegularExpression>
#include <QTest>

using namespace adminapi;

namespace {

// Gives the parsed rows on a 200 and otherwise the bare status as a JSON number, so one value
// serves both cases: callers test is_array() before indexing, or compare with json(404) when a
// refusal is expected.
json history(const ServerProcess &s, const QString &token, const char *reg, qint64 id)
{
    const Answer a =
        call(s, "GET", QStringLiteral("/%1/%2/history").arg(QLatin1String(reg)).arg(id), token);
    return a.status == 200 ? a.parsed() : json(a.status);
}

} // namespace

// Qt Test runs each slot once per row of its _data partner, here once per backend. Each run starts
// its own server through START_OR_SKIP and keeps it in a local unique_ptr, so the slots share no
// users, tokens or records and can run in any order. Within a slot the order matters, because
// later checks count the history rows or use the tokens that earlier steps left.
class TestUserHistory : public QObject
{
    Q_OBJECT

private slots:
    void recordHistory_data() { addBackends(); }
    void recordHistory()
    {
        // Declares s as a unique_ptr to a running server. The macro holds QSKIP and QVERIFY2,
        // which return from the enclosing function, so it has to stand directly in the test slot
        // and not in a helper or lambda.
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        const qint64 adminId = userId(*s, kAdminPhone, kAdminPassword);
        const qint64 clerkId = userId(*s, kClerkPhone, kClerkPassword);
        // Leaves out remarks and attachedFile on purpose: their first change must then show null
        // as the old value.
        const json body{
            {"subject", "पुरानो विषय"}, {"documentType", "पत्र"}, {"isConfidential", false}};
        const QList<std::pair<QByteArray, QByteArray>> headers{{"Authorization", bearer(admin)},
                                                               {"Idempotency-Key", "once"}};
        // Serialized once, so that both POSTs carry the same bytes under the same Idempotency-Key.
        const QByteArray text = QByteArray::fromStdString(body.dump());
        const Answer created = request("POST", s->url(QStringLiteral("/dartas")), text, headers);
        QCOMPARE(created.status, 201);
        // A replayed creation is not created again, so it adds no history.
        QCOMPARE(request("POST", s->url(QStringLiteral("/dartas")), text, headers)
                     .headers.value("idempotent-replayed"),
                 QByteArray("true"));
        const qint64 id = created.parsed()["id"].get<qint64>();

        // The creator is renamed after creating: the row keeps the name of that moment.
        QCOMPARE(call(*s, "PUT", QStringLiteral("/users/%1").arg(adminId), admin,
                      {{"name", "राम बहादुर थापा"}})
                     .status,
                 200);
        const QString path = QStringLiteral("/dartas/%1").arg(id);
        // documentType is sent with its old value and isConfidential is left out; neither may
        // appear among the changes checked below.
        QCOMPARE(call(*s, "PUT", path, clerk,
                      {{"subject", "नयाँ विषय"}, {"documentType", "पत्र"}, {"remarks", "थप"}})
                     .status,
                 200);
        // A refused update must leave no row behind; if it did, the count below would be 3 instead
        // of 2.
        QCOMPARE(call(*s, "PUT", path, clerk, {{"isConfidential", "oops"}}).status, 400);

        const json rows = history(*s, clerk, "dartas", id);
        QVERIFY2(rows.is_array() && rows.size() == 2, rows.dump().c_str());
        JCOMPARE(rows[0]["user"], (json{{"id", adminId}, {"name", kAdminName.toStdString()}}));
        JCOMPARE(rows[0]["action"], json("create"));
        // A creation lists no initial values: its changes are an empty object, not null.
        JCOMPARE(rows[0]["changes"], json::object());
        JCOMPARE(rows[1]["user"], (json{{"id", clerkId}, {"name", kClerkName.toStdString()}}));
        JCOMPARE(rows[1]["action"], json("update"));
        // Only what changed, with its old and new value (null for a member that was missing).
        JCOMPARE(rows[1]["changes"],
                 (json{{"subject", {{"from", "पुरानो विषय"}, {"to", "नयाँ विषय"}}},
                       {"remarks", {{"from", nullptr}, {"to", "थप"}}}}));
        static const QRegularExpression utc(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        for (const json &row : rows)
            QVERIFY2(utc.match(QString::fromStdString(row["at"].get<std::string>())).hasMatch(),
                     row.dump().c_str());
        // Comparing text is enough for time order, because the pattern above fixes the width of
        // each field and the UTC suffix. Equal times are allowed, since both writes can fall in
        // the same millisecond.
        QVERIFY(rows[0]["at"].get<std::string>() <= rows[1]["at"].get<std::string>());
        // The creation row carries the record's own createdAt, to the same text, not a second
        // reading of the clock.
        JCOMPARE(rows[0]["at"], created.parsed()["createdAt"]);

        // Chalani records have their own; an id of the other register is unknown here.
        const Answer chalani = call(*s, "POST", QStringLiteral("/chalanis"), clerk, body);
        QCOMPARE(chalani.status, 201);
        const qint64 chalaniId = chalani.parsed()["id"].get<qint64>();
        const json chalaniRows = history(*s, admin, "chalanis", chalaniId);
        QVERIFY(chalaniRows.is_array() && chalaniRows.size() == 1);
        JCOMPARE(chalaniRows[0]["user"]["id"], json(clerkId));
        // Both cross checks rely on the two registers not sharing an id. If each register counted
        // from 1 by itself, the request would find a real record and give its rows instead of 404.
        JCOMPARE(history(*s, admin, "chalanis", id), json(404));
        JCOMPARE(history(*s, admin, "dartas", chalaniId), json(404));
        JCOMPARE(history(*s, admin, "dartas", 999), json(404));
        // The empty braces are an empty token, for which call() sends no Authorization header at
        // all.
        QCOMPARE(call(*s, "GET", path + QStringLiteral("/history"), {}).status, 401);
        // Never edited or deleted through the API.
        for (const char *method : {"POST", "PUT", "DELETE"})
            QVERIFY2(
                call(*s, method, path + QStringLiteral("/history"), admin, json::object()).status ==
                    405,
                method);
        QCOMPARE(history(*s, admin, "dartas", id).size(), size_t(2));

        // An attachment in the server's files folder shows as its address, as in the record.
        const std::string file =
            s->baseUrl().toStdString() + "/files/%E0%A4%AA%E0%A4%A4%E0%A5%8D%E0%A4%B0.pdf";
        // Sends a single member; the exact comparison below also proves that the members left out
        // were neither cleared nor logged as changed.
        const Answer attached = call(*s, "PUT", path, clerk, {{"attachedFile", file}});
        QCOMPARE(attached.status, 200);
        JCOMPARE(attached.parsed()["attachedFile"], json(file));
        // Index 2 is the third row: the creation, the clerk's update, then this one. The count of
        // 2 checked above makes that position certain.
        JCOMPARE(history(*s, admin, "dartas", id)[2]["changes"],
                 (json{{"attachedFile", {{"from", nullptr}, {"to", file}}}}));
    }

    void addUserChecks_data() { addBackends(); }
    void addUserChecks()
    {
        START_OR_SKIP(s);
        const QString db = s->databasePath();
        // Runs add-user against the server's own database and gives the exit code. The password
        // goes in as the command's input, ended by a newline, and not as an argument.
        const auto add = [&](const QString &phone, const QByteArray &password,
                             const QStringList &extra = {}) {
            return s
                ->run(QStringList{QStringLiteral("add-user"), QStringLiteral("--database"), db,
                                  QStringLiteral("--phone"), phone, QStringLiteral("--name"),
                                  QStringLiteral("नयाँ कर्मचारी")} +
                          extra,
                      password + '\n')
                .exitCode;
        };
        // Each row breaks one rule and keeps the other value valid, so a refusal can have one
        // cause. The last password is seven code points but 21 bytes in UTF-8 (three each), so a
        // check that counted bytes would wrongly let it through.
        const struct
        {
            const char *why;
            QString phone;
            QByteArray password;
        } refused[] = {
            {"nine digits", QStringLiteral("983333333"), "long enough"},
            {"not digits", QStringLiteral("98333333a3"), "long enough"},
            {"seven characters", QStringLiteral("9833333333"), "seven c"},
            {"seven Devanagari code points", QStringLiteral("9833333333"), "सातअक्ष"},
        };
        for (const auto &c : refused)
            QVERIFY2(add(c.phone, c.password) == 2, c.why);
        // The refused command must not have stored the user. The same number is then added with
        // success below, which would fail if it were already taken.
        QVERIFY(!userOf(*s, QStringLiteral("9833333333"), QStringLiteral("seven c")).is_object());

        // Eight characters, the space included, is the shortest password accepted, one more than
        // the refused "seven c".
        QCOMPARE(add(QStringLiteral("9833333333"), "eight ch", {QStringLiteral("--admin")}), 0);
        QCOMPARE(add(QStringLiteral("9844444444"), "eight ch"), 0);
        JCOMPARE(userOf(*s, QStringLiteral("9833333333"), QStringLiteral("eight ch"))["isAdmin"],
                 json(true));
        JCOMPARE(userOf(*s, QStringLiteral("9844444444"), QStringLiteral("eight ch"))["isAdmin"],
                 json(false));
        QVERIFY(add(QStringLiteral("9844444444"), "eight ch") != 0); // taken
    }

    // An office recovers from the shell: administrators, disabled users, passwords.
    void setUserAndPassword_data() { addBackends(); }
    void setUserAndPassword()
    {
        START_OR_SKIP(s);
        // Runs one management command for a phone number, the clerk's unless another is given, and
        // returns its exit code. The server keeps running meanwhile, so the checks below also show
        // that it notices changes made by another process.
        const auto run = [&](const char *command, const QStringList &flags,
                             const QByteArray &input = {}, const QString &phone = kClerkPhone) {
            return s
                ->run(QStringList{QLatin1String(command), QStringLiteral("--database"),
                                  s->databasePath(), QStringLiteral("--phone"), phone} +
                          flags,
                      input)
                .exitCode;
        };
        // Signs in anew at each call, so it shows the user as stored at that moment; null means
        // that the sign-in was refused.
        const auto clerk = [&](const QString &password = kClerkPassword) {
            return userOf(*s, kClerkPhone, password);
        };
        // Exit code 2 stands for a command that is malformed, such as contradicting or unknown
        // flags; 1 is for a well-formed one whose phone number belongs to no user.
        QCOMPARE(run("set-user", {QStringLiteral("--admin"), QStringLiteral("--no-admin")}), 2);
        QCOMPARE(run("set-user", {QStringLiteral("--disable"), QStringLiteral("--enable")}), 2);
        QCOMPARE(run("set-user", {QStringLiteral("--admin")}, {}, QStringLiteral("9899999999")), 1);
        QCOMPARE(run("set-user", {QStringLiteral("--password")}), 2);
        JCOMPARE(clerk()["isAdmin"], json(false));

        QCOMPARE(run("set-user", {QStringLiteral("--admin")}), 0);
        JCOMPARE(clerk()["isAdmin"], json(true));
        // This one token is kept through the next steps. It gets 200 while the clerk is an
        // administrator and 403 right after --no-admin, so the right is looked up per request and
        // not fixed at sign-in.
        const QString token = signedIn(*s, kClerkPhone, kClerkPassword);
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), token).status, 200);
        QCOMPARE(run("set-user", {QStringLiteral("--no-admin")}), 0);
        QCOMPARE(call(*s, "GET", QStringLiteral("/users"), token).status, 403);

        QCOMPARE(run("set-user", {QStringLiteral("--disable")}), 0);
        // Disabling gives 401, not 403: the token itself stops being accepted, even for a list
        // that an ordinary clerk may read.
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), token).status, 401);
        QVERIFY(clerk().is_null());
        QCOMPARE(run("set-user", {QStringLiteral("--enable"), QStringLiteral("--admin")}), 0);
        const json enabled = clerk();
        JCOMPARE(enabled["disabled"], json(false));
        JCOMPARE(enabled["isAdmin"], json(true));

        const QString before = signedIn(*s, kClerkPhone, kClerkPassword);
        // The newline that ends the input does not count: "seven c" plus the newline would be
        // eight characters, yet it is refused.
        QCOMPARE(run("set-password", {}, "seven c\n"), 2);
        QCOMPARE(run("set-password", {}, "\n"), 2);
        // A refused change must not end the sessions of the user; the successful one below must,
        // and the old password stops working with it.
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), before).status, 200);
        QCOMPARE(run("set-password", {}, "from the shell\n"), 0);
        QCOMPARE(call(*s, "GET", QStringLiteral("/dartas"), before).status, 401);
        QVERIFY(clerk().is_null());
        QVERIFY(clerk(QStringLiteral("from the shell")).is_object());
    }

    // seed-demo's department-4 user is an administrator, the clerk is not; every
    // demo record has its creation in its history.
    void seedDemoAdministrator_data() { addBackends(); }
    void seedDemoAdministrator()
    {
        // With seedDemo set, startServer adds no default users, so the two counted below come from
        // the seeding.
        START_OR_SKIP(s, {.seedDemo = true});
        const QList<ServerProcess::User> users = s->demoUsers();
        QCOMPARE(users.size(), 2);
        JCOMPARE(userOf(*s, users[0].phone, users[0].password)["isAdmin"], json(true));
        JCOMPARE(userOf(*s, users[1].phone, users[1].password)["isAdmin"], json(false));
        const QString token = signedIn(*s, users[1].phone, users[1].password);
        const json list = call(*s, "GET", QStringLiteral("/chalanis"), token).parsed();
        QVERIFY(list.is_array() && !list.empty());
        // back() on an empty array is undefined, which is why the list is checked first.
        const json rows = history(*s, token, "chalanis", list.back()["id"].get<qint64>());
        QVERIFY2(rows.is_array() && rows.size() == 1, rows.dump().c_str());
        JCOMPARE(rows[0]["action"], json("create"));
        JCOMPARE(rows[0]["user"], list.back()["createdBy"]);
    }

    // A database of the schema before administrators: its users of department 4 become them.
    void migrationMakesAdministrators_data() { addBackends(); }
    void migrationMakesAdministrators()
    {
        // Neither user is created as an administrator, not even the one in department 4. The check
        // below confirms it, so the right seen after the restart can come only from the migration.
        START_OR_SKIP(
            s,
            {.users = {{kAdminPhone, kAdminName, kAdminPassword, QStringLiteral("4"), {}, false},
                       {kClerkPhone, kClerkName, kClerkPassword, QStringLiteral("2"), {}, false}}});
        JCOMPARE(userOf(*s, kAdminPhone, kAdminPassword)["isAdmin"], json(false));
        // The server must be down before its tables are altered from here.
        s->stop();
        {
            // The inner block ends the life of db and q before removeDatabase is called; Qt warns
            // about a connection still in use when a copy or query outlives it.
            QSqlDatabase db = openDirect(s->databasePath(), QStringLiteral("downgrade"));
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            // Takes the newer tables and columns away and sets the version back to 3, so that the
            // next start sees an old schema. The index goes before the column, because SQLite
            // refuses to drop a column that an index uses.
            for (const char *sql :
                 {"DROP TABLE database_state", "DROP INDEX records_changes",
                  "ALTER TABLE records DROP COLUMN change_number", "DROP TABLE uploads",
                  "DROP TABLE record_history", "DROP TABLE render_generation",
                  "ALTER TABLE users DROP COLUMN is_admin",
                  "ALTER TABLE users DROP COLUMN disabled",
                  "UPDATE schema_version SET version = 3"})
                QVERIFY2(q.exec(QLatin1String(sql)), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));
        // Built directly and not through startServer, which would pass the default users, with an
        // administrator among them, and hide what the migration does.
        ServerProcess migrated({.database = s->databasePath()});
        QVERIFY2(migrated.start(), qPrintable(migrated.errorString()));
        JCOMPARE(userOf(migrated, kAdminPhone, kAdminPassword)["isAdmin"], json(true));
        JCOMPARE(userOf(migrated, kClerkPhone, kClerkPassword)["isAdmin"], json(false));
        const QString admin = signedIn(migrated, kAdminPhone, kAdminPassword);
        QCOMPARE(call(migrated, "GET", QStringLiteral("/users"), admin).status, 200);
        // record_history was dropped above, so a creation that leaves one row shows that the
        // migration made the table again and that it is in use.
        const Answer created =
            call(migrated, "POST", QStringLiteral("/dartas"), admin, {{"subject", "पछि"}});
        QCOMPARE(created.status, 201);
        QCOMPARE(history(migrated, admin, "dartas", created.parsed()["id"].get<qint64>()).size(),
                 size_t(1));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUserHistory)
#include "tst_userhistory.moc"
