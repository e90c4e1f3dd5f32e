// The users page, the own password change and the record history against a
// scripted server: the checks made at the fields, the text of each refusal,
// the rows as shown, and what is sent.
#include "appservices.h"
#include "profilecontroller.h"
#include "recordhistorycontroller.h"
#include "scriptedserver.h"
#include "userscontroller.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
// Drives the users, profile and record history controllers against a ScriptedServer that answers
// each route as told and keeps the requests it received. init() builds a new server and signed-in
// AppServices for every test and data row, so no state passes between them. The tests then call a
// controller, wait for its signal or load state, and compare the shown text and the sent bodies.
// Replies arrive through the event loop, hence the QTRY macros; checks made before sending are
// answered at once in some tests and compared without waiting.
const QByteArray kUsers =
    R"([{"id":1,"name":"Admin","phoneNumber":"9800000001","departmentId":4,"wardNumber":5,)"
    R"("department":{"id":4,"name":"प्रशासन"},"isAdmin":true,"disabled":false},)"
    R"({"id":2,"name":"<b>Clerk</b>","phoneNumber":"9800000002","departmentId":2,"isAdmin":false,"disabled":true}])";
const QByteArray kDepartments = R"([{"id":2,"name":"Records"},{"id":4,"name":"प्रशासन"}])";
} // namespace

class TestAdministration : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedServer> m_server;
    // Declared after the server, so it is destroyed first and the server outlives the services
    // that talk to it.
    std::unique_ptr<AppServices> m_services;

private slots:
    // Sends standard paths to Qt's test locations, so a run does not touch the real settings or
    // data of whoever runs it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        // The routes must be in place before the refresh below asks for them. This answer offers
        // both "users" and "history"; historyNotOffered() replaces it.
        m_server->on("GET", "/capabilities", {.body = R"({"users":{},"history":{}})"});
        m_server->on("GET", "/users", {.body = kUsers});
        m_server->on("GET", "/departments", {.body = kDepartments});
        m_services = std::make_unique<AppServices>();
        m_services->setServer(ServerAddress::parse(m_server->baseUrl()));
        auto store = std::make_shared<MemorySecureStore>();
        // The stored token is what the tests later expect as "Bearer tok", and id 1 in user_data
        // makes the first row of kUsers the signed-in user.
        store->set("auth_token", "tok");
        store->set("user_data", R"({"id":1,"name":"Admin"})");
        m_services->setSecureStore(store);
        m_services->capabilities()->refresh();
        // The capabilities arrive asynchronously. Without this wait a test could start while the
        // features still look unavailable.
        QTRY_VERIFY(m_services->capabilities()->has("users"));
    }

    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once
    // per row, with init() before each.
    void userChecks_data();
    void userChecks();
    void usersTable();
    void addUserAnswers_data();
    void addUserAnswers();
    void disableAndReset();
    void passwordChange_data();
    void passwordChange();
    void departmentName();
    void history();
    void historyNotOffered();
};

void TestAdministration::userChecks_data()
{
    QTest::addColumn<QVariantMap>("form");
    QTest::addColumn<QStringList>("errors"); // name, phone, password, department
    const QVariantMap good{
        {"name", "Hari"}, {"phone", "9800000003"}, {"password", "12345678"}, {"departmentId", 2}};
    // Each row changes one field of a valid form, so an error in any other column shows up as a
    // mismatch.
    const auto with = [good](const char *key, const QVariant &v) {
        QVariantMap m = good;
        m.insert(key, v);
        return m;
    };
    QTest::newRow("good") << good << QStringList{"", "", "", ""};
    // Spaces alone count as no name.
    QTest::newRow("no name") << with("name", "  ")
                             << QStringList{UsersController::required, "", "", ""};
    QTest::newRow("9 digits") << with("phone", "980000000")
                              << QStringList{"", UsersController::phoneDigits, "", ""};
    // Ten characters long like a valid number, so only the check for digits can refuse it.
    QTest::newRow("letters") << with("phone", "98000000ab")
                             << QStringList{"", UsersController::phoneDigits, "", ""};
    // One short of the eight characters that the good form has, which marks the limit from both
    // sides.
    QTest::newRow("7 characters") << with("password", "1234567")
                                  << QStringList{"", "", UsersController::shortPassword, ""};
    // Counted as the server counts: four letters outside the BMP are four
    // characters, though eight UTF-16 units.
    QTest::newRow("4 characters in 8 units")
        << with("password", QStringLiteral("😀😀😀😀"))
        << QStringList{"", "", UsersController::shortPassword, ""};
    QTest::newRow("no department")
        << with("departmentId", 0) << QStringList{"", "", "", UsersController::required};
    // An edit changes neither the phone number nor the password.
    QVariantMap edit = with("id", "2");
    edit.insert("phone", "");
    edit.insert("password", "");
    QTest::newRow("edit") << edit << QStringList{"", "", "", ""};
}

void TestAdministration::userChecks()
{
    QFETCH(QVariantMap, form);
    QFETCH(QStringList, errors);
    // Both calls are static, so this test needs no controller and no request.
    const auto e = UsersController::check(UsersController::formOf(form));
    QCOMPARE((QStringList{e.name, e.phone, e.password, e.department}), errors);
}

void TestAdministration::usersTable()
{
    UsersController users;
    users.setServices(m_services.get());
    // The test plays the part of QML here: the services are set first, then componentComplete() is
    // called by hand, and the list is awaited.
    users.componentComplete();
    QTRY_COMPARE(users.load()->state(), ListLoad::State::Ready);
    const QVariantList rows = users.users();
    QCOMPARE(rows.size(), 2);
    const QVariantMap admin = rows.at(0).toMap();
    // The clerk's data carries only departmentId 2, while this row brings its own department
    // object; the two rows cover both sources of the name.
    QCOMPARE(admin.value("department").toString(), u"प्रशासन"_qs);
    QCOMPARE(admin.value("ward").toString(), u"5"_qs);
    QCOMPARE(admin.value("admin").toString(), u"हो (Yes)"_qs);
    QVERIFY(admin.value("isSelf").toBool()); // the signed-in user
    const QVariantMap clerk = rows.at(1).toMap();
    QCOMPARE(clerk.value("name").toString(), u"<b>Clerk</b>"_qs);  // as sent, shown as plain text
    QCOMPARE(clerk.value("department").toString(), u"Records"_qs); // named from the list
    // The clerk's JSON has no wardNumber, and the missing value is shown as a dash.
    QCOMPARE(clerk.value("ward").toString(), u"-"_qs);
    QCOMPARE(clerk.value("disabled").toString(), u"हो (Yes)"_qs);
    QVERIFY(!clerk.value("isSelf").toBool());
    QCOMPARE(users.departments().size(), 2);
    // The capabilities request is left out of the check; each other request must carry the stored
    // token.
    for (const auto &r : m_server->received())
        if (r.path != "/capabilities")
            QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));

    // Someone who is no administrator: the page says so.
    m_server->on("GET", "/users", {.status = 403});
    // The new answer for GET /users replaces the one from init(), so the same controller now goes
    // from Ready to Failed.
    users.refresh();
    QTRY_COMPARE(users.load()->state(), ListLoad::State::Failed);
    QCOMPARE(users.load()->failure(), UsersController::adminOnly);
}

void TestAdministration::addUserAnswers_data()
{
    QTest::addColumn<int>("status");
    // Names the key in the error map that formDone carries; empty when the save succeeds and no
    // field has a message.
    QTest::addColumn<QString>("field"); // where the message shows
    QTest::addColumn<QString>("message");
    QTest::newRow("201") << 201 << QString() << QString();
    QTest::newRow("409") << 409 << u"phone"_qs << UsersController::phoneTaken;
    QTest::newRow("403") << 403 << u"form"_qs << UsersController::adminOnly;
    // 400 stands for the refusals without a text of their own, which get the general message on
    // the form.
    QTest::newRow("400") << 400 << u"form"_qs << UsersController::saveFailed;
}

void TestAdministration::addUserAnswers()
{
    QFETCH(int, status);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // The body holds an error text on purpose: the expected messages are the controller's own, so
    // showing the server's words would fail the test.
    m_server->on("POST", "/users", {.status = status, .body = R"({"error":"server text"})"});
    UsersController users;
    users.setServices(m_services.get());
    QSignalSpy done(&users, &UsersController::formDone);
    QSignalSpy notices(&users, &UsersController::notice);
    // The name has spaces around it and the ward is text; the body compared below has "Hari"
    // trimmed and 7 as a JSON number.
    users.saveUser({{"name", " Hari "},
                    {"phone", "9800000003"},
                    {"password", "secret123"},
                    {"departmentId", 2},
                    {"ward", "7"},
                    {"isAdmin", true}});
    QTRY_COMPARE(done.count(), 1);
    const QVariantMap errors = done.at(0).at(0).toMap();
    // Exactly the expected field may have a message. For 201 `field` is empty and matches no key,
    // so all five must be empty.
    for (const QString key : {"name", "phone", "password", "department", "form"})
        QCOMPARE(errors.value(key).toString(), key == field ? message : QString());
    // Looks for the POST by its method, since the list also holds the capabilities request from
    // init() and may hold a reload after the save.
    const auto sent = std::find_if(m_server->received().cbegin(), m_server->received().cend(),
                                   [](const auto &r) { return r.method == "POST"; });
    QVERIFY(sent != m_server->received().cend());
    QCOMPARE(sent->body,
             QByteArray(R"({"name":"Hari","phoneNumber":"9800000003","password":"secret123",)"
                        R"("departmentId":2,"wardNumber":7,"isAdmin":true})"));
    // Only a successful save raises a notice; a refusal is told through formDone alone.
    QCOMPARE(notices.count(), status == 201 ? 1 : 0);
    if (status == 201) QCOMPARE(notices.at(0).at(0).toString(), UsersController::saved);

    // A check that fails sends nothing.
    m_server->clearReceived();
    users.saveUser({{"name", "Hari"}, {"phone", "98"}, {"password", "x"}, {"departmentId", 2}});
    // Compared without waiting, as a form that fails its checks is answered within the call
    // itself.
    QCOMPARE(done.count(), 2);
    // Gives a request sent by mistake time to arrive before the list is searched.
    QTest::qWait(20);
    // A GET of /users is allowed, because a reload from the earlier successful save may still come
    // in.
    for (const auto &r : m_server->received())
        QVERIFY(r.path != "/users" || r.method == "GET");
}

void TestAdministration::disableAndReset()
{
    // The scripted refusal carries only a status, so the explanation expected further down must
    // come from the controller.
    m_server->on("PUT", "/users/1", {.status = 400});
    m_server->on("PUT", "/users/2", {.body = R"({"id":2})"});
    m_server->on("POST", "/users/2/password", {.status = 204});
    UsersController users;
    users.setServices(m_services.get());
    users.componentComplete();
    QTRY_COMPARE(users.load()->state(), ListLoad::State::Ready);
    QSignalSpy notices(&users, &UsersController::notice);
    users.setDisabled(u"2"_qs, false);
    QTRY_COMPARE(notices.count(), 1);
    // The second argument of the notice tells success from failure.
    QCOMPARE(notices.at(0).at(1).toBool(), true);
    QCOMPARE(m_server->received().last().method, QByteArray("GET")); // reloaded after
    // The PUT is no longer the last request once the list has been reloaded, so all received
    // requests are searched. The body must hold the changed flag alone, not the whole user.
    bool put = false;
    for (const auto &r : m_server->received())
        put = put || (r.path == "/users/2" && r.body == R"({"disabled":false})");
    QVERIFY(put);
    // Disabling oneself: the server refuses, the page says why.
    QTRY_VERIFY(!users.busy());
    // Runs only after the wait for busy() to clear, so the reload from the first change cannot mix
    // with this one. User 1 is the signed-in user.
    users.setDisabled(u"1"_qs, true);
    QTRY_COMPARE(notices.count(), 2);
    QCOMPARE(notices.at(1).at(0).toString(), UsersController::selfLockout);
    QCOMPARE(notices.at(1).at(1).toBool(), false);

    QSignalSpy reset(&users, &UsersController::resetDone);
    QTRY_VERIFY(!users.busy());
    users.resetPassword(u"2"_qs, u"short"_qs);
    // The short password is refused within the call, so the count is compared without waiting; the
    // accepted one below needs a reply and is waited for.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(reset.at(0).at(0).toString(), UsersController::shortPassword);
    users.resetPassword(u"2"_qs, u"longenough"_qs);
    QTRY_COMPARE(reset.count(), 2);
    // An empty text in resetDone means success.
    QCOMPARE(reset.at(1).at(0).toString(), QString());
    QCOMPARE(m_server->last().body, QByteArray(R"({"password":"longenough"})"));
}

void TestAdministration::passwordChange_data()
{
    QTest::addColumn<QStringList>("typed"); // old, new, repeat
    // With 0 the row must fail in the controller's own checks; passwordChange() then expects no
    // request at all.
    QTest::addColumn<int>("status");        // 0: nothing is sent
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("success");
    QTest::newRow("changed") << QStringList{"oldpass1", "newpass12", "newpass12"} << 204
                             << ProfileController::passwordChanged << true;
    // 403 is read as a wrong old password, while another error status such as 500 gets the general
    // failure text.
    QTest::newRow("old wrong") << QStringList{"oldpass1", "newpass12", "newpass12"} << 403
                               << ProfileController::oldPasswordWrong << false;
    QTest::newRow("server error") << QStringList{"oldpass1", "newpass12", "newpass12"} << 500
                                  << ProfileController::passwordFailed << false;
    // The two new passwords are both long enough and differ in the last character only, so nothing
    // but the comparison can refuse them.
    QTest::newRow("differ") << QStringList{"oldpass1", "newpass12", "newpass13"} << 0
                            << ProfileController::passwordsDiffer << false;
    QTest::newRow("short") << QStringList{"oldpass1", "short", "short"} << 0
                           << UsersController::shortPassword << false;
    // Five letters outside the BMP take ten UTF-16 units. A check on QString::size() would accept
    // them; counted as characters they are fewer than eight.
    QTest::newRow("short in code points") << QStringList{"oldpass1", "𝐚𝐛𝐜𝐝𝐞", "𝐚𝐛𝐜𝐝𝐞"} << 0
                                          << UsersController::shortPassword << false;
    QTest::newRow("empty") << QStringList{"", "newpass12", "newpass12"} << 0
                           << ProfileController::fillAll << false;
}

void TestAdministration::passwordChange()
{
    QFETCH(QStringList, typed);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, success);
    m_server->on("POST", "/auth/password", {.status = status});
    // Drops the capabilities request made by init(), so that requestCount() below counts the
    // password change alone.
    m_server->clearReceived();
    ProfileController profile;
    profile.setServices(m_services.get());
    QVERIFY(profile.passwordOffered());
    QSignalSpy done(&profile, &ProfileController::passwordDone);
    profile.changePassword(typed.at(0), typed.at(1), typed.at(2));
    // Rows refused before sending also report through passwordDone, so one wait serves both kinds.
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toString(), message);
    QCOMPARE(done.at(0).at(1).toBool(), success);
    QCOMPARE(m_server->requestCount(), status ? 1 : 0);
    // The repeated password is compared in the controller and not sent.
    if (status)
        QCOMPARE(m_server->last().body,
                 QByteArray(R"({"oldPassword":"oldpass1","newPassword":"newpass12"})"));
}

void TestAdministration::departmentName()
{
    const auto rows = ProfileController::rowsFor(records::parseJson(
        R"({"user":{"id":1,"departmentId":4,"department":{"id":4,"name":"प्रशासन"}}})"));
    // The department is the fourth row. Its id is shown with the name in brackets, or alone when
    // the department has no name, as in the second case.
    QCOMPARE(rows.at(3).value, u"4 (प्रशासन)"_qs);
    const auto bare = ProfileController::rowsFor(
        records::parseJson(R"({"user":{"id":1,"departmentId":4,"department":{"id":4}}})"));
    QCOMPARE(bare.at(3).value, u"4"_qs);
}

void TestAdministration::history()
{
    m_server->on(
        "GET", "/dartas/12/history",
        {.body =
             R"([{"at":"2025-04-18T06:15:00Z","user":{"id":1,"name":"Sita"},"action":"create","changes":{}},)"
             R"({"at":"2025-04-19T18:30:00Z","user":{"id":2,"name":"Hari"},"action":"update",)"
             R"("changes":{"subject":{"from":"Old","to":"New"},"remarks":{"from":null,"to":"x"},)"
             R"("documentDate":{"from":"2027-01-02","to":"2027-01-01T18:15:00Z"},)"
             R"("receiverName":{"from":"Ram","to":"Sita"},"batch":{"from":1,"to":2}}}])"});
    RecordHistoryController h;
    // The record's id 12 leads to /dartas/12/history. No kind is set here, so the controller's
    // default must be Darta.
    h.setRecordJson(uR"({"id":12,"subject":"New"})"_qs);
    h.setServices(m_services.get());
    QVERIFY(h.offered());
    h.componentComplete();
    QTRY_COMPARE(h.load()->state(), ListLoad::State::Ready);
    // The server lists the creation first and the update second; the rows come out the other way
    // round.
    const QVariantList rows = h.rows();
    QCOMPARE(rows.size(), 2);
    // Newest first; when in BS and Nepal time (18:30 UTC is 00:15 the next day).
    QCOMPARE(rows.at(0).toMap().value("who").toString(), u"Hari"_qs);
    QCOMPARE(rows.at(0).toMap().value("when").toString(), u"२०८२-०१-०७ ००:१५"_qs);
    // Each change by the editor's label, dates in BS (18:15 UTC is the next
    // day in Nepal); a member the editor lacks keeps its key.
    QCOMPARE(rows.at(0).toMap().value("what").toString(),
             u"विषय: Old → New\nकैफियत: - → x\nदर्ता मिति: २०८३-०९-१८ → २०८३-०९-१८\n"
             u"बुझिलिनेको नाम: Ram → Sita\nbatch: 1 → 2"_qs);
    // The Chalani editor's labels; it has no receiver's name field.
    const QVariantList chalani = RecordHistoryController::rowsOf(
        records::parseJson(
            R"([{"changes":{"documentDate":{"from":"2027-01-01","to":null},)"
            R"("remarks":{"from":"a","to":"b"},"receiverName":{"from":"x","to":"y"}}}])"),
        RegisterKind::Chalani);
    // The same keys get other labels than in the Darta rows above. 2027-01-01 becomes २०८३-०९-१७,
    // and the null it changed to is shown as a dash.
    QCOMPARE(chalani.at(0).toMap().value("what").toString(),
             u"चलानी मिति (Date): २०८३-०९-१७ → -\nकैफियत (Remarks): a → b\nreceiverName: x → y"_qs);
    QCOMPARE(rows.at(1).toMap().value("who").toString(), u"Sita"_qs);
    // 06:15 UTC plus Nepal's 5:45 is 12:00 on the same day, the counterpart to the entry above
    // that passes midnight.
    QCOMPARE(rows.at(1).toMap().value("when").toString(), u"२०८२-०१-०५ १२:००"_qs);
    QCOMPARE(m_server->last().header("authorization"), QByteArray("Bearer tok"));

    // A refresh that fails must replace the Ready state, even though rows were loaded before.
    m_server->on("GET", "/dartas/12/history", {.status = 404});
    h.refresh();
    QTRY_COMPARE(h.load()->state(), ListLoad::State::Failed);
    QCOMPARE(h.load()->failure(), RecordHistoryController::loadFailed);
}

void TestAdministration::historyNotOffered()
{
    // Takes back what init() offered. The wait below makes sure the old capabilities are gone
    // before the controller is created.
    m_server->on("GET", "/capabilities", {.body = "{}"});
    m_services->capabilities()->refresh();
    QTRY_VERIFY(!m_services->capabilities()->has("history"));
    m_server->clearReceived();
    RecordHistoryController h;
    h.setKind(Register::Chalani);
    h.setRecordJson(uR"({"id":3})"_qs);
    h.setServices(m_services.get());
    h.componentComplete();
    // There is no signal to wait for when nothing should happen, so the test allows 50 ms for a
    // stray request and then expects none.
    QTest::qWait(50);
    QVERIFY(!h.offered());
    QCOMPARE(m_server->requestCount(), 0);
}

// Starts a QCoreApplication without a GUI, which is enough here: the controllers need an event
// loop for their replies but no window. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestAdministration)
#include "tst_administration.moc"
