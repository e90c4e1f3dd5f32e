// Administration end to end: the real client UI against darta-server on
// loopback. An administrator adds a user on the users page and that user
// then signs in; a session ended on the server (logout, a password reset by
// an administrator, a user disabled in the shell) sends the open window back
// to the login screen with its red notice, once, at the next request; an
// update shows in the editor's history with the clerk's name. Against a
// server without /capabilities, the administrative entry is the home
// overview even for an administrator.
//
// One server for all tests; every test has its own users, services and
// window. With DC_E2E_SHOTS=<folder> set, the window is saved there at each
// stage (run under Xvfb for real rendering).
#include "appservices.h"
#include "awaitoutcome.h"
#include "registertable.h"
#include "scriptedserver.h"
#include "serverapi.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kAdminPhone = QStringLiteral("9800000001");
const QString kAdminName = QStringLiteral("Hari Prasad Admin");
const QString kAdminPassword = QStringLiteral("admin-password-1");
const QString kClerkPhone = QStringLiteral("9800000002");
const QString kClerkName = QStringLiteral("Sita Clerk");
const QString kClerkPassword = QStringLiteral("clerk-password-1");
const QString kPassword =
    QStringLiteral("ended-session-1"); // the users 980000010N whose sessions end

const QString kDashboard = QStringLiteral("मुख्य कार्यस्थल (Dashboard)");
const QString kLoginTitle = QStringLiteral("Welcome Back");
const QString kAdminEntry = QStringLiteral("प्रशासकीय सेटिङ");
const QString kTimeout = QStringLiteral("timeout");

struct Answer
{
    int status = 0;
    QJsonDocument body;
};

// One request straight to the server, as another client or an administrator would send it.
Answer call(const QByteArray &method, const QString &url, const QByteArray &body = {},
            const QString &token = {})
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty()) headers.append({"Authorization", serverapi::bearer(token)});
    const serverapi::Answer answer = serverapi::request(method, QUrl(url), body, headers);
    return {answer.status, QJsonDocument::fromJson(answer.body)};
}

QString names(const UiDriver &ui)
{
    return ui.shownNames().join(QStringLiteral(" | "));
}

} // namespace

class TestAdministration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void adminAddsUserWhoSignsIn();
    void disablingAsksFirst();
    void endedSessionReturnsToLogin_data();
    void endedSessionReturnsToLogin();
    void updateShowsInHistory();
    void editorKeepsInputsAcrossEndedSession();
    void noCapabilitiesNoUsersPage();
    void recordWithoutHistorySaysSo();

private:
    // A window on `baseUrl`; with `phone`, signed in beforehand (a stored session).
    void openClient(const QString &baseUrl, const QString &phone = {},
                    const QString &password = {});
    void signInOnScreen(const QString &phone, const QString &password);
    void waitForPages();
    void settle();
    void openPage(const QString &entry, const QString &shownText);
    void typeInto(const QString &objectName, const QString &text);
    [[nodiscard]] QString adminToken();
    [[nodiscard]] static QQuickItem *noticeBarOf(QQuickItem *item);
    void shot(const QString &name);

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<AppServices> m_services;
    std::shared_ptr<MemorySecureStore> m_store;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

void TestAdministration::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    ServerProcess::Options options;
    options.users = {
        {kAdminPhone, kAdminName, kAdminPassword, QStringLiteral("4"), QStringLiteral("1"), true},
        {kClerkPhone, kClerkName, kClerkPassword, QStringLiteral("2"), QStringLiteral("3")}};
    for (int i = 1; i <= 4; ++i)
        options.users.append({QStringLiteral("980000010%1").arg(i),
                              QStringLiteral("Ended Session %1").arg(i), kPassword,
                              QStringLiteral("2"), QString()});
    options.startTimeoutMs = 60000;
    m_server = std::make_unique<ServerProcess>(options);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void TestAdministration::cleanup()
{
    m_ui.reset();
    m_engine.reset();
    QTest::qWait(50);
    m_services.reset();
    m_store.reset();
}

void TestAdministration::openClient(const QString &baseUrl, const QString &phone,
                                    const QString &password)
{
    m_services = std::make_unique<AppServices>();
    m_store = std::make_shared<MemorySecureStore>();
    m_services->setServer(ServerAddress::parse(baseUrl));
    m_services->setSecureStore(m_store);
    AppServices::provide(m_services.get());
    if (!phone.isEmpty()) {
        const auto login = awaitOutcome(m_services->authService().login(phone, password));
        QVERIFY2(login.ok(), qPrintable(login.error));
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(*m_engine);
    QVERIFY(m_ui->waitForWindow(20000));
    QVERIFY2(m_ui->waitForShown(phone.isEmpty() ? kLoginTitle : kDashboard, 30000),
             qPrintable(names(*m_ui)));
    settle();
}

void TestAdministration::signInOnScreen(const QString &phone, const QString &password)
{
    QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), phone), qPrintable(m_ui->lastError()));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), password));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QVERIFY2(m_ui->waitForShown(kDashboard, 30000), qPrintable(names(*m_ui)));
    settle();
}

// The frame makes its pages over several frames; each has asked for its lists once done.
void TestAdministration::waitForPages()
{
    QQuickItem *dash = m_ui->findByObjectName(QStringLiteral("mainDash"));
    QVERIFY(dash);
    QObject *controller = dash->property("controller").value<QObject *>();
    QVERIFY(controller);
    QVERIFY(
        m_ui->waitFor([controller] { return controller->property("pagesMade").toBool(); }, 30000));
}

// Waits until the navigation stack has finished its transition, so that
// clicks land where the controls come to rest.
void TestAdministration::settle()
{
    QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
    QVERIFY(stack);
    QVERIFY(m_ui->waitFor([stack] { return !stack->property("busy").toBool(); }, 15000));
}

// A page by the control that opens it; a click that lands while the window
// is still settling is repeated.
void TestAdministration::openPage(const QString &entry, const QString &shownText)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A slow first click may have opened the page by now, its control gone.
        if (attempt > 0 && m_ui->find(shownText)) return;
        QVERIFY2(m_ui->click(entry, 15000) || m_ui->find(shownText), qPrintable(names(*m_ui)));
        if (m_ui->waitForShown(shownText, 8000)) return;
    }
    QFAIL(qPrintable(QStringLiteral("page did not open: ") + entry + " | " + names(*m_ui)));
}

// The form inputs of the users dialog share their labels with the table's
// header behind it: they are reached by name.
void TestAdministration::typeInto(const QString &objectName, const QString &text)
{
    QQuickItem *field = m_ui->findShownByObjectName(objectName);
    QVERIFY2(field, qPrintable(objectName));
    auto *input = field->property("input").value<QQuickItem *>();
    QVERIFY(input);
    QVERIFY(m_ui->clickItem(input));
    QVERIFY(input->hasActiveFocus());
    m_ui->typeKeys(text);
    QCOMPARE(input->property("text").toString(), text);
}

QString TestAdministration::adminToken()
{
    const Answer login =
        call("POST", m_server->baseUrl() + "/auth/login",
             QJsonDocument(QJsonObject{{"phoneNumber", kAdminPhone}, {"password", kAdminPassword}})
                 .toJson());
    return login.body.object().value("token").toString();
}

void TestAdministration::shot(const QString &name)
{
    const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(300);
    m_ui->window()->grabWindow().save(folder + QLatin1Char('/') + name + ".png");
}

// The notice bar a shown notice belongs to (it holds the text and whether it is a success).
QQuickItem *TestAdministration::noticeBarOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (p->property("success").isValid()) return p;
    return nullptr;
}

void TestAdministration::adminAddsUserWhoSignsIn()
{
    openClient(m_server->baseUrl());
    signInOnScreen(kAdminPhone, kAdminPassword);

    openPage(kAdminEntry, QStringLiteral("प्रयोगकर्ता व्यवस्थापन (Users)"));
    QVERIFY(m_ui->findShownByObjectName(QStringLiteral("usersPage")));
    QVERIFY2(m_ui->waitForShown(kClerkName, 15000), qPrintable(names(*m_ui)));
    QVERIFY(m_ui->waitForShown(kAdminName));
    shot(QStringLiteral("users-page"));

    QVERIFY(m_ui->click(QStringLiteral("प्रयोगकर्ता थप्नुहोस् (Add user)")));
    QVERIFY(m_ui->waitFor(
        [this] { return m_ui->findShownByObjectName(QStringLiteral("userPhone")) != nullptr; }));
    const QString phone = QStringLiteral("9812345678");
    const QString name = QStringLiteral("Gita Newcomer");
    const QString password = QStringLiteral("newcomer-pass-9");
    typeInto(QStringLiteral("userName"), name);
    typeInto(QStringLiteral("userPhone"), phone);
    typeInto(QStringLiteral("userPassword"), password);
    typeInto(QStringLiteral("userWard"), QStringLiteral("6"));
    // The clerk's department (2), picked from the list the server gave.
    QQuickItem *box = m_ui->findShownByObjectName(QStringLiteral("userDepartment"));
    QVERIFY(box);
    auto *popup = box->property("popup").value<QObject *>();
    QVERIFY(popup);
    QVERIFY(m_ui->clickItem(box)); // the table's header behind the dialog has the same name
    QVERIFY(m_ui->waitFor([popup] { return popup->property("opened").toBool(); }));
    // The entry in the open list (the table behind the dialog names departments too).
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    QQuickItem *choice = nullptr;
    QVERIFY(m_ui->waitFor([&] {
        for (QQuickItem *item : m_ui->findAll(QStringLiteral("योजना शाखा")))
            for (QQuickItem *p = item; p; p = p->parentItem())
                if (p == list) choice = item;
        return choice != nullptr;
    }));
    QVERIFY(m_ui->clickItem(choice));
    QVERIFY(m_ui->waitFor([&] {
        return !popup->property("visible").toBool() &&
               box->property("displayText").toString() == QStringLiteral("योजना शाखा");
    }));
    shot(QStringLiteral("add-user-filled"));
    QQuickItem *save = m_ui->findShownByObjectName(QStringLiteral("userSave"));
    QVERIFY(save);
    QVERIFY(m_ui->clickItem(save));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("प्रयोगकर्ता सुरक्षित भयो। (User saved.)"), 20000),
             qPrintable(names(*m_ui)));
    QVERIFY(m_ui->waitFor(
        [this] { return m_ui->findShownByObjectName(QStringLiteral("userPhone")) == nullptr; }));
    // The table, loaded again, lists the new user.
    QVERIFY2(m_ui->waitForShown(name, 15000), qPrintable(names(*m_ui)));
    QVERIFY(m_ui->find(phone));
    shot(QStringLiteral("users-page-added"));

    // The server holds the user as the form gave it (and no password in the answer).
    const Answer users = call("GET", m_server->baseUrl() + "/users", {}, adminToken());
    QCOMPARE(users.status, 200);
    QJsonObject added;
    for (const QJsonValue &u : users.body.array())
        if (u.toObject().value("phoneNumber").toString() == phone) added = u.toObject();
    QCOMPARE(added.value("name").toString(), name);
    QCOMPARE(added.value("departmentId").toVariant().toString(), QStringLiteral("2"));
    QCOMPARE(added.value("wardNumber").toVariant().toString(), QStringLiteral("6"));
    QCOMPARE(added.value("isAdmin").toBool(true), false);

    // The administrator leaves; the new user signs in on the login screen.
    // (The users table also shows the administrator's name: the logout button
    // is clicked again should the first click land while the bar still opens.)
    QVERIFY(m_ui->click(QStringLiteral("Expand side bar")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("लगआउट")));
    openPage(QStringLiteral("लगआउट"), kLoginTitle);
    settle();
    QVERIFY(m_store->entries().isEmpty());
    signInOnScreen(phone, password);
    QVERIFY(m_store->entries().value(QStringLiteral("user_data")).contains(phone));
    QVERIFY(m_ui->click(QStringLiteral("Expand side bar")));
    QVERIFY2(m_ui->waitForShown(name, 15000), qPrintable(names(*m_ui)));
    // Not an administrator: no administrative entry.
    QVERIFY(!m_ui->find(kAdminEntry));
}

// Disabling a user is asked first, keeping the account being the default;
// the reset dialog's check message stays inside the dialog.
void TestAdministration::disablingAsksFirst()
{
    openClient(m_server->baseUrl());
    signInOnScreen(kAdminPhone, kAdminPassword);
    openPage(kAdminEntry, QStringLiteral("प्रयोगकर्ता व्यवस्थापन (Users)"));
    QVERIFY2(m_ui->waitForShown(kClerkName, 15000), qPrintable(names(*m_ui)));
    const auto clerkDisabled = [this] {
        const Answer users = call("GET", m_server->baseUrl() + "/users", {}, adminToken());
        for (const QJsonValue &u : users.body.array())
            if (u.toObject().value("phoneNumber").toString() == kClerkPhone)
                return u.toObject().value("disabled").toBool();
        return false;
    };
    const QString disable = QStringLiteral("निष्क्रिय गर्नुहोस् (Disable) ") + kClerkName;
    const QString enable = QStringLiteral("सक्रिय गर्नुहोस् (Enable) ") + kClerkName;
    const QString question = QStringLiteral("प्रयोगकर्ता निष्क्रिय गर्ने? (Disable this user?)");
    const QString cancel = QStringLiteral("रद्द गर्नुहोस् (Cancel)");

    // Enter on the question keeps the account.
    QVERIFY2(m_ui->click(disable), qPrintable(names(*m_ui)));
    QVERIFY2(m_ui->waitForShown(question), qPrintable(names(*m_ui)));
    QQuickItem *focused = m_ui->window()->activeFocusItem();
    QCOMPARE(focused ? UiDriver::accessibleName(focused) : QString(), cancel);
    shot(QStringLiteral("disable-question"));
    m_ui->pressKey(Qt::Key_Return);
    QVERIFY(m_ui->waitForGone(question));
    settle();
    QVERIFY(!clerkDisabled());

    // The other answer disables the account; enabling asks nothing.
    QVERIFY(m_ui->click(disable));
    QVERIFY(m_ui->waitForShown(question));
    QQuickItem *confirm = m_ui->findShownByObjectName(QStringLiteral("disableUserConfirm"));
    QVERIFY(confirm);
    QVERIFY(m_ui->clickItem(confirm));
    QVERIFY2(m_ui->waitForShown(enable, 15000), qPrintable(names(*m_ui)));
    QVERIFY(clerkDisabled());
    QVERIFY(m_ui->click(enable));
    QVERIFY2(m_ui->waitForShown(disable, 15000), qPrintable(names(*m_ui)));
    QVERIFY(!m_ui->find(question));
    QVERIFY(!clerkDisabled());

    // A password too short: its check message wraps inside the dialog.
    QVERIFY(m_ui->click(QStringLiteral("पासवर्ड रिसेट (Reset password) ") + kClerkName));
    QVERIFY(m_ui->waitFor([this] {
        return m_ui->findShownByObjectName(QStringLiteral("resetPassword")) != nullptr;
    }));
    typeInto(QStringLiteral("resetPassword"), QStringLiteral("x"));
    QQuickItem *reset = m_ui->findShownByObjectName(QStringLiteral("resetSave"));
    QVERIFY(reset);
    QVERIFY(m_ui->clickItem(reset));
    QQuickItem *field = m_ui->findShownByObjectName(QStringLiteral("resetPassword"));
    QVERIFY(field);
    QQuickItem *message = nullptr;
    QVERIFY(m_ui->waitFor(
        [&] {
            for (QQuickItem *child : field->childItems())
                if (child->objectName() == u"fieldError" && child->isVisible()) message = child;
            return message != nullptr;
        },
        15000));
    QVERIFY(!message->property("text").toString().isEmpty());
    QQuickItem *dialog = m_ui->findShownByObjectName(QStringLiteral("resetPasswordDialog"));
    QVERIFY(dialog);
    QQuickItem *card = reset;
    while (card->parentItem() && card->parentItem() != dialog)
        card = card->parentItem();
    const QRectF inCard = message->mapRectToItem(card, message->boundingRect());
    const qreal textRight =
        message->mapToItem(card, QPointF(message->property("contentWidth").toReal(), 0)).x();
    shot(QStringLiteral("reset-password-message"));
    QVERIFY2(inCard.right() <= card->width() && textRight <= card->width(),
             qPrintable(QStringLiteral("message to %1, text to %2, card %3")
                            .arg(inCard.right())
                            .arg(textRight)
                            .arg(card->width())));
    m_ui->pressKey(Qt::Key_Escape);
}

void TestAdministration::endedSessionReturnsToLogin_data()
{
    QTest::addColumn<int>("user"); // which of the three users whose sessions end
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("page"); // the side bar entry whose refresh sends the next request
    QTest::addColumn<QString>("refresh");
    QTest::newRow("logout with the client's token, home refresh")
        << 1 << QStringLiteral("logout") << QString::fromUtf16(u"मुख्य पृष्\u200Dठ")
        << QStringLiteral("Live Refresh");
    QTest::newRow("password reset by an administrator, Darta register refresh")
        << 2 << QStringLiteral("reset") << QStringLiteral("दर्ता अभिलेख")
        << QStringLiteral("ताजा गर्नुहोस् (Refresh)");
    QTest::newRow("disabled in the shell, Chalani register refresh")
        << 3 << QStringLiteral("disable") << QStringLiteral("चलानी अभिलेख")
        << QStringLiteral("ताजा गर्नुहोस् (Refresh)");
}

void TestAdministration::endedSessionReturnsToLogin()
{
    QFETCH(int, user);
    QFETCH(QString, ending);
    QFETCH(QString, page);
    QFETCH(QString, refresh);
    const QString phone = QStringLiteral("980000010%1").arg(user);
    openClient(m_server->baseUrl(), phone, kPassword);
    waitForPages();
    QSignalSpy ended(m_services->session(), &SessionGuard::sessionEnded);
    const QString notice = SessionGuard::expiredNotice;

    // The page whose refresh will meet the refusal; nothing is refused yet.
    QVERIFY(m_ui->click(page));
    QVERIFY(m_ui->waitForShown(refresh, 15000));
    settle();
    QTest::qWait(300);
    QCOMPARE(ended.count(), 0);

    const QString token = m_store->entries().value(QStringLiteral("auth_token"));
    QVERIFY(!token.isEmpty());
    if (ending == u"logout") {
        QCOMPARE(call("POST", m_server->baseUrl() + "/auth/logout", {}, token).status, 204);
    } else if (ending == u"reset") {
        const QJsonObject me =
            QJsonDocument::fromJson(m_store->entries().value(QStringLiteral("user_data")).toUtf8())
                .object();
        const QString id = me.value("id").toVariant().toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(call("POST", m_server->baseUrl() + "/users/" + id + "/password",
                      R"({"password":"reset-by-admin-1"})", adminToken())
                     .status,
                 204);
    } else {
        const ServerProcess::Result r = m_server->run(
            {QStringLiteral("set-user"), QStringLiteral("--database"), m_server->databasePath(),
             QStringLiteral("--phone"), phone, QStringLiteral("--disable")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }
    // The window learns of it only at its next request.
    QTest::qWait(300);
    QVERIFY(m_ui->findShownByObjectName(QStringLiteral("mainDash")));
    QCOMPARE(ended.count(), 0);

    QVERIFY(m_ui->click(refresh));
    // The notice shows for 4 s: it is looked for first.
    QVERIFY2(m_ui->waitForShown(notice, 20000), qPrintable(names(*m_ui)));
    QQuickItem *bar = noticeBarOf(m_ui->find(notice));
    QVERIFY(bar);
    shot(QStringLiteral("session-ended"));
    QCOMPARE(bar->property("success").toBool(), false);
    QVERIFY2(m_ui->waitForShown(kLoginTitle, 20000), qPrintable(names(*m_ui)));
    settle();
    QVERIFY(!m_ui->findShownByObjectName(QStringLiteral("mainDash")));
    QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
    QCOMPARE(stack->property("depth").toInt(), 1);
    QVERIFY(m_store->entries().isEmpty());
    // Told once, though the frame's other pages and requests also met the
    // refusal, and no page's own failure notice came after it.
    QTest::qWait(1500);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(bar->property("text").toString(), notice);
}

void TestAdministration::updateShowsInHistory()
{
    // A Darta entered by the administrator through the protocol.
    const Answer created = call(
        "POST", m_server->baseUrl() + "/dartas",
        R"({"subject":"History letter","receiverInfo":"Ward office","documentDate":"2025-01-15"})",
        adminToken());
    QVERIFY2(created.status == 200 || created.status == 201, QByteArray::number(created.status));

    openClient(m_server->baseUrl(), kClerkPhone, kClerkPassword);
    const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
    openPage(QStringLiteral("दर्ता अद्यावधिक"), t.chooserTitle);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("History letter"), 15000), qPrintable(names(*m_ui)));
    openPage(QStringLiteral("History letter"), QStringLiteral("Choose an action below"));
    settle();

    // Before the update: the creation alone, by the administrator.
    const auto entry = [this](int i) {
        QQuickItem *item = m_ui->findShownByObjectName(QStringLiteral("historyEntry%1").arg(i));
        return item ? UiDriver::accessibleName(item) : QString();
    };
    QVERIFY2(m_ui->waitFor([&] { return !entry(0).isEmpty(); }, 15000), qPrintable(names(*m_ui)));
    QVERIFY2(entry(0).contains(kAdminName + QStringLiteral(": सिर्जना गरियो (Created)")),
             qPrintable(entry(0)));
    QVERIFY(entry(1).isEmpty());

    QVERIFY(m_ui->click(t.subjectLabel));
    m_ui->pressKey(Qt::Key_End);
    m_ui->typeKeys(QStringLiteral(" revised"));
    QVERIFY(m_ui->click(t.updateLabel));
    QVERIFY2(m_ui->waitForShown(t.updateSuccess, 20000), qPrintable(names(*m_ui)));

    // Closed and opened again from the reloaded chooser.
    QVERIFY(m_ui->click(QStringLiteral("Back")));
    settle();
    QVERIFY2(m_ui->waitForShown(QStringLiteral("History letter revised"), 15000),
             qPrintable(names(*m_ui)));
    openPage(QStringLiteral("History letter revised"), QStringLiteral("Choose an action below"));
    settle();
    QVERIFY2(m_ui->waitFor([&] { return !entry(1).isEmpty(); }, 15000), qPrintable(names(*m_ui)));
    // Newest first: the clerk's update, then the creation.
    QVERIFY2(entry(0).contains(kClerkName + QStringLiteral(": ")), qPrintable(entry(0)));
    // Each change named by the form's label.
    QVERIFY2(entry(0).contains(t.subjectLabel +
                               QStringLiteral(": History letter → History letter revised")),
             qPrintable(entry(0)));
    QVERIFY2(!entry(0).contains(t.partyLabel) && !entry(0).contains(QStringLiteral("subject")),
             qPrintable(entry(0)));
    QVERIFY2(entry(1).contains(kAdminName + QStringLiteral(": सिर्जना गरियो (Created)")),
             qPrintable(entry(1)));
    shot(QStringLiteral("editor-history"));
}

// An update refused with the session: after the same clerk signs in again,
// the editor opens again on that record with the inputs as they were, and
// saving them then reaches the server.
void TestAdministration::editorKeepsInputsAcrossEndedSession()
{
    const QString phone = QStringLiteral("9800000104");
    const Answer created = call("POST", m_server->baseUrl() + "/chalanis",
                                R"({"subject":"Kept letter","receiverInfo":"District office",)"
                                R"("documentDate":"2025-02-10"})",
                                adminToken());
    QVERIFY2(created.status == 200 || created.status == 201, QByteArray::number(created.status));
    const QString id = created.body.object().value("id").toVariant().toString();

    openClient(m_server->baseUrl(), phone, kPassword);
    const RegisterTable &t = RegisterTable::of(RegisterKind::Chalani);
    openPage(QStringLiteral("चलानी अद्यावधिक"), t.chooserTitle);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("Kept letter"), 15000), qPrintable(names(*m_ui)));
    openPage(QStringLiteral("Kept letter"), QStringLiteral("मुख्य विवरण (Main Information)"));
    settle();
    QVERIFY(m_ui->click(t.subjectLabel));
    m_ui->pressKey(Qt::Key_End);
    m_ui->typeKeys(QStringLiteral(" amended"));
    QVERIFY(m_ui->click(t.partyLabel));
    m_ui->pressKey(Qt::Key_End);
    m_ui->typeKeys(QStringLiteral(" 5"));

    const QString token = m_store->entries().value(QStringLiteral("auth_token"));
    QCOMPARE(call("POST", m_server->baseUrl() + "/auth/logout", {}, token).status, 204);
    QVERIFY(m_ui->click(t.updateLabel));
    QVERIFY2(m_ui->waitForShown(SessionGuard::expiredNotice, 20000), qPrintable(names(*m_ui)));
    QVERIFY(m_ui->waitForShown(kLoginTitle, 20000));
    settle();
    QVERIFY(!m_ui->find(t.updateFailureMessage));

    // The dashboard opens on the chooser, and the editor above it at once.
    QVERIFY(m_ui->typeText(QStringLiteral("PHONE NUMBER"), phone));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), kPassword));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QVERIFY2(m_ui->waitForShown(SessionGuard::restoredNotice, 30000), qPrintable(names(*m_ui)));
    settle();
    QVERIFY(m_ui->waitForShown(QStringLiteral("मुख्य विवरण (Main Information)")));
    QCOMPARE(m_ui->textOf(t.subjectLabel), QStringLiteral("Kept letter amended"));
    QCOMPARE(m_ui->textOf(t.partyLabel), QStringLiteral("District office 5"));
    shot(QStringLiteral("editor-restored"));

    QVERIFY(m_ui->click(t.updateLabel));
    QVERIFY2(m_ui->waitForShown(t.updateSuccess, 20000), qPrintable(names(*m_ui)));
    const Answer list = call("GET", m_server->baseUrl() + "/chalanis", {}, adminToken());
    QJsonObject saved;
    for (const QJsonValue &r : list.body.array())
        if (r.toObject().value("id").toVariant().toString() == id) saved = r.toObject();
    QCOMPARE(saved.value("subject").toString(), QStringLiteral("Kept letter amended"));
    QCOMPARE(saved.value("receiverInfo").toString(), QStringLiteral("District office 5"));
    // Back on the chooser the editor was opened from.
    QVERIFY(m_ui->click(QStringLiteral("Cancel")));
    settle();
    QVERIFY(m_ui->waitForShown(t.chooserTitle));
    QCOMPARE(m_ui->findByObjectName(QStringLiteral("navigationStack"))->property("depth").toInt(),
             1);
}

// A server of another kind (no /capabilities): an administrator's
// administrative entry is the home overview, and the users are never asked for.
void TestAdministration::noCapabilitiesNoUsersPage()
{
    ScriptedServer server;
    server.on("POST", "/auth/login",
              {.body = R"({"token":"tok-other","user":{"id":1,"name":"Other Admin",)"
                       R"("phoneNumber":"9800000009","departmentId":4,"isAdmin":true}})"});
    server.on("GET", "/dartas", {.body = R"([{"id":1,"dartaNumber":"1","subject":"Other"}])"});
    server.on("GET", "/chalanis", {.body = "[]"});
    openClient(server.baseUrl());
    signInOnScreen(QStringLiteral("9800000009"), QStringLiteral("other-password"));
    waitForPages();
    QVERIFY(m_ui->waitFor([&] {
        for (const auto &r : server.received())
            if (r.path == "/capabilities") return true;
        return false;
    }));
    QTest::qWait(300);

    openPage(kAdminEntry, QStringLiteral("मुख्य कार्यहरू (Quick Actions)"));
    QVERIFY(m_ui->find(QStringLiteral("प्रशासकीय सेटिङ (Advance Settings)")));
    QVERIFY(!m_ui->findShownByObjectName(QStringLiteral("usersPage")));
    QTest::qWait(300);
    for (const auto &r : server.received())
        QVERIFY2(!r.path.startsWith("/users"), r.path.constData());
}

// A record from before the server kept history: the list says it has none.
void TestAdministration::recordWithoutHistorySaysSo()
{
    ScriptedServer server;
    server.on("GET", "/capabilities", {.body = R"({"history":{}})"});
    server.on("POST", "/auth/login",
              {.body = R"({"token":"tok-old","user":{"id":5,"name":"Old Clerk",)"
                       R"("phoneNumber":"9800000005","departmentId":2}})"});
    server.on("GET", "/dartas",
              {.body = R"([{"id":3,"dartaNumber":"3","subject":"Older letter",)"
                       R"("receiverInfo":"Ward 2","documentDate":"2024-05-01"}])"});
    server.on("GET", "/chalanis", {.body = "[]"});
    server.on("GET", "/dartas/3/history", {.body = "[]"});
    openClient(server.baseUrl());
    signInOnScreen(QStringLiteral("9800000005"), QStringLiteral("old-password"));
    const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
    openPage(QStringLiteral("दर्ता अद्यावधिक"), t.chooserTitle);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("Older letter"), 15000), qPrintable(names(*m_ui)));
    openPage(QStringLiteral("Older letter"), QStringLiteral("Choose an action below"));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुनै इतिहास छैन। (No history yet.)"), 15000),
             qPrintable(names(*m_ui)));
    QVERIFY(m_ui->find(QStringLiteral("इतिहास (History)")));
}

QTEST_MAIN(TestAdministration)
#include "tst_administration.moc"
