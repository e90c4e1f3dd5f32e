// A session the server refuses: the first 401 to a request that carried the
// stored token removes the session and tells the window once, whichever
// pages saw it; a 401 for a token no longer stored changes nothing; a form
// whose save met the refusal keeps its inputs for its user's next sign-in.
#include "appservices.h"
#include "homecontroller.h"
#include "logincontroller.h"
#include "recordentrycontroller.h"
#include "scriptedserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestSessionGuard : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<AppServices> m_services;
    std::shared_ptr<MemorySecureStore> m_store;

    SessionGuard &guard() { return *m_services->session(); }
    void signInStored(const QString &token, const QString &userJson)
    {
        m_store->set("auth_token", token);
        m_store->set("user_data", userJson);
    }
    // Fills a Darta entry form and saves it.
    static void fillAndSave(RecordEntryController &form)
    {
        form.setSubject(u"Road repair"_qs);
        form.setReceiverInfo(u"Ward office 4"_qs);
        form.setRemarks(u"urgent"_qs);
        form.setPickedDate(2081, 5, 10);
        form.setConfidential(true);
        form.save();
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        m_services = std::make_unique<AppServices>();
        m_services->setServer(ServerAddress::parse(m_server->baseUrl()));
        m_store = std::make_shared<MemorySecureStore>();
        m_services->setSecureStore(m_store);
        m_services->setInactivityTimeoutMs(5000);
    }

    void refusedOnceAcrossPages();
    void otherStatusesKeepTheSession_data();
    void otherStatusesKeepTheSession();
    void staleTokenChangesNothing();
    void keptForm_data();
    void keptForm();
};

void TestSessionGuard::refusedOnceAcrossPages()
{
    signInStored("old", R"({"id":7,"name":"Sita"})");
    m_server->on("GET", "/dartas", {.status = 401, .body = R"({"error":"expired"})"});
    m_server->on("GET", "/chalanis", {.status = 401});
    m_server->on("POST", "/dartas", {.status = 401});
    QSignalSpy ended(&guard(), &SessionGuard::sessionEnded);
    // Two pages see the refusal: the home overview's count and a form's save.
    HomeController home;
    home.setServices(m_services.get());
    RecordEntryController form;
    form.setServices(m_services.get());
    QSignalSpy formNotices(&form, &RecordEntryController::notice);
    fillAndSave(form);
    QTRY_VERIFY(!form.busy());
    QTRY_VERIFY(!home.loading());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toString(),
             u"सत्र समाप्त भयो। फेरि लगइन गर्नुहोस्। (Session expired. Please sign in again.)"_qs);
    QVERIFY(m_store->entries().isEmpty());
    // The form says nothing of its own: the window's notice is the one shown.
    QCOMPARE(formNotices.count(), 0);
    // Later refusals of the same token are the same ended session.
    home.fetchCounts();
    QTRY_VERIFY(!home.loading());
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
}

void TestSessionGuard::otherStatusesKeepTheSession_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("403 with token") << 403 << true;
    QTest::newRow("500 with token") << 500 << true;
    QTest::newRow("401 without a token") << 401 << false;
}

void TestSessionGuard::otherStatusesKeepTheSession()
{
    QFETCH(int, status);
    QFETCH(bool, withToken);
    if (withToken) m_store->set("auth_token", "t");
    m_server->on("GET", "/dartas", {.status = status});
    m_server->on("GET", "/chalanis", {.status = status});
    QSignalSpy ended(&guard(), &SessionGuard::sessionEnded);
    HomeController home;
    home.setServices(m_services.get());
    QTRY_VERIFY(!home.loading());
    QTest::qWait(50);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(m_store->value("auth_token").has_value(), withToken);
}

void TestSessionGuard::staleTokenChangesNothing()
{
    // An old page's request answered 401 after the user signed in anew.
    signInStored("new", R"({"id":7})");
    QSignalSpy ended(&guard(), &SessionGuard::sessionEnded);
    guard().reject(u"old"_qs);
    QTest::qWait(50);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(m_store->value("auth_token"), std::optional<QString>(u"new"_qs));
}

void TestSessionGuard::keptForm_data()
{
    QTest::addColumn<QByteArray>("nextUser");
    QTest::addColumn<bool>("restored");
    QTest::newRow("same user") << QByteArray(R"({"id":7,"name":"Sita"})") << true;
    QTest::newRow("same user, id as text") << QByteArray(R"({"id":"7"})") << true;
    QTest::newRow("another user") << QByteArray(R"({"id":8,"name":"Hari"})") << false;
    QTest::newRow("no user in the answer") << QByteArray("null") << false;
}

void TestSessionGuard::keptForm()
{
    QFETCH(QByteArray, nextUser);
    QFETCH(bool, restored);
    signInStored("old", R"({"id":7,"name":"Sita"})");
    m_server->on("POST", "/dartas", {.status = 401});
    QSignalSpy ended(&guard(), &SessionGuard::sessionEnded);
    {
        RecordEntryController form;
        form.setServices(m_services.get());
        fillAndSave(form);
        QTRY_COMPARE(ended.count(), 1);
    } // the dashboard and its form are gone

    // The next sign-in, through the login screen's action.
    m_server->on("POST", "/auth/login", {.body = R"({"token":"fresh","user":)" + nextUser + "}"});
    LoginController login;
    login.setServices(m_services.get());
    QSignalSpy in(&login, &LoginController::loggedIn);
    login.handleLogin(u"9800000007"_qs, u"password1"_qs);
    QTRY_COMPARE(in.count(), 1);
    QCOMPARE(guard().startPage(), restored ? DashPage::CreateDarta : DashPage::Home);

    // The dashboard's new form, as QML completes it.
    RecordEntryController form;
    QSignalSpy notices(&form, &RecordEntryController::notice);
    form.setServices(m_services.get());
    form.classBegin();
    form.componentComplete();
    if (restored) {
        QCOMPARE(form.subject(), u"Road repair"_qs);
        QCOMPARE(form.receiverInfo(), u"Ward office 4"_qs);
        QCOMPARE(form.remarks(), u"urgent"_qs);
        QVERIFY(form.confidential());
        QVERIFY(!form.gregorianDate().isEmpty());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(
            notices.at(0).at(0).toString(),
            u"तपाईंको अघिल्लो विवरण फेरि भरिएको छ। (Your earlier entry has been filled in again.)"_qs);
    } else {
        QCOMPARE(form.subject(), QString());
        QCOMPARE(notices.count(), 0);
    }
    // Taken once: a later frame starts empty.
    RecordEntryController later;
    later.setServices(m_services.get());
    later.componentComplete();
    QCOMPARE(later.subject(), QString());
    QCOMPARE(guard().startPage(), DashPage::Home);
}

QTEST_GUILESS_MAIN(TestSessionGuard)
#include "tst_sessionguard.moc"
