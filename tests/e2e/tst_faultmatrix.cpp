// The fault matrix end to end: the real client UI against a scripted server
// on loopback that fails on demand (refused connection, connection closed,
// body cut off, stalls, error statuses, malformed and wrongly shaped JSON),
// and a TLS server with a self-signed, expired or wrong-host certificate.
// For the sign-in screen, the home counts, both register views, both entry
// forms, both update choosers and editors, the export page and the Word model
// page, each fault must show the page's own message, keep the UI thread
// running, keep every input of a form and leave the cached register copy as
// it was; the page then recovers on the next good answer.
//
// DC_FAULT_MATRIX_OUT=<file> appends one line per fault and page with what
// was seen (the table of the hardening notes).

#include "appservices.h"
#include "backend/registers/registryservice.h"
#include "platform/preferencesstore.h"
#include "recordinglauncher.h"
#include "registertable.h"
#include "scriptedfiledialogs.h"
#include "scriptedserver.h"
#include "tlstestserver.h"
#include "uidriver.h"
#include "views/registerview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

using Mode = ScriptedServer::Mode;
using Reply = ScriptedServer::Reply;

const QByteArray kDartas = R"([{"id":1,"dartaNumber":"D-1","subject":"Road repair request",)"
                           R"("receiverInfo":"Ward 4","documentDate":"2024-01-15"},)"
                           R"({"id":2,"dartaNumber":"D-2","subject":"Budget letter",)"
                           R"("receiverInfo":"Ministry","documentDate":"2024-02-01"}])";
const QByteArray kChalanis = R"([{"id":7,"chalaniNumber":"C-7","subject":"Reply sent",)"
                             R"("receiverInfo":"District Office","documentDate":"2024-03-01"}])";
const QByteArray kLogin =
    R"({"token":"tok-e2e","user":{"id":1,"fullName":"Sita Clerk","phoneNumber":"9800000011"}})";

const QString kNetwork = QStringLiteral("Network connection failed.");
const QString kRefresh = QStringLiteral("ताजा गर्नुहोस् (Refresh)");
const QString kLoadPanel =
    QStringLiteral("Failed to load data. Please check your internet connection and try again.");
const QString kExportLoad = QStringLiteral("Failed to load data. Please try again.");
const QString kWordLoadFailed = QStringLiteral("डेटा लोड गर्न सकिएन");
const QString kWordEmpty = QStringLiteral("सर्भरमा कुनै रेकर्ड भेटिएन");

// A fault: a scripted reply, or (refused) no server at all.
struct Fault
{
    QString name;
    Reply reply;
    bool refused = false;
    bool network = false;                        // the client sees a transport failure
    std::optional<TlsTestServer::Cert> tls = {}; // a TLS server with this certificate instead

    // The server answered 200 with a whole body: it took the request.
    [[nodiscard]] bool answered200() const
    {
        return !refused && !network && !tls && reply.status == 200;
    }
};

QList<Fault> faults()
{
    return {
        {QStringLiteral("connection refused"), {}, true, true},
        {QStringLiteral("closed without an answer"), {.mode = Mode::CloseNoAnswer}, false, true},
        {QStringLiteral("body cut off"), {.body = kDartas, .mode = Mode::CutHalfway}, false, true},
        {QStringLiteral("stall before headers"), {.mode = Mode::StallHeaders}, false, true},
        {QStringLiteral("stall mid-body"),
         {.body = kDartas, .mode = Mode::StallMidBody},
         false,
         true},
        {QStringLiteral("401"), {.status = 401, .body = R"({"error":"sign in first"})"}},
        {QStringLiteral("404"), {.status = 404, .body = R"({"error":"not found"})"}},
        {QStringLiteral("429"), {.status = 429, .body = R"({"error":"slow down"})"}},
        {QStringLiteral("500"), {.status = 500, .body = "<html>oops</html>"}},
        {QStringLiteral("503"), {.status = 503, .body = ""}},
        {QStringLiteral("200 malformed JSON"), {.body = R"([{"id":1,"subject":"x")"}},
        {QStringLiteral("200 wrong shape"), {.body = R"("records")"}},
        {QStringLiteral("TLS self-signed certificate"),
         {},
         false,
         false,
         TlsTestServer::Cert::SelfSigned},
        {QStringLiteral("TLS expired certificate"), {}, false, false, TlsTestServer::Cert::Expired},
        {QStringLiteral("TLS wrong host name"), {}, false, false, TlsTestServer::Cert::WrongHost},
    };
}

// One register's pages and the answers its rows are built on.
struct RegisterCase
{
    QString name;
    RegisterKind kind;
    QByteArray list;      // the good answer to its list request
    QString firstSubject; // the subject of its first record
    QString number;       // the number of its first record
    QByteArray updatePath;
    QString viewEntry, formEntry, chooserEntry; // side-bar entries
    QString wordSegment, wordTitle;             // the Word model page's switch and first row

    [[nodiscard]] const RegisterTable &table() const { return RegisterTable::of(kind); }
};

QList<RegisterCase> registers()
{
    return {
        {QStringLiteral("Darta"), RegisterKind::Darta, kDartas,
         QStringLiteral("Road repair request"), QStringLiteral("D-1"), "/dartas/1",
         QStringLiteral("दर्ता अभिलेख"), QStringLiteral("नयाँ दर्ता"), QStringLiteral("दर्ता अद्यावधिक"),
         QStringLiteral("दर्ता"), QStringLiteral("D-1  |  Road repair request")},
        {QStringLiteral("Chalani"), RegisterKind::Chalani, kChalanis, QStringLiteral("Reply sent"),
         QStringLiteral("C-7"), "/chalanis/7", QStringLiteral("चलानी अभिलेख"),
         QStringLiteral("नयाँ चलानी"), QStringLiteral("चलानी अद्यावधिक"), QStringLiteral("चलानी"),
         QStringLiteral("C-7  |  Reply sent")},
    };
}

// A page that shows one register's list: how to reach it, reload it, and
// what it shows for a failed or an empty load. None of them shows a notice
// for a failed load.
struct ListPage
{
    QString page;   // as recorded
    QString entry;  // side-bar entry
    QString opened; // shown once the page is on screen
    QString reload; // the control that loads the list again
    QString failed; // shown for a failed load
    QString empty;  // shown for an empty list
    QString retry;  // the control shown with the failure (none: reload again)
    QString listed; // shown once the list is in
};

// The inputs of an update editor as shown.
struct EditorInputs
{
    QStringList texts; // in the order of editorFields()
    QString type;
    bool confidential = false;
    bool fileShown = false; // the chosen attachment's name
};

// The attachment chosen in the editors.
const QString kAttachment = QStringLiteral("/srv/letters/scan-17.pdf");
const QString kAttachmentName = QStringLiteral("scan-17.pdf");

QStringList editorFields(const RegisterTable &t)
{
    QStringList labels{t.dateLabel, t.partyLabel, t.subjectLabel};
    if (!t.receiverLabel.isEmpty()) labels << t.receiverLabel;
    return labels << t.remarksLabel;
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signIn_data() { faultRows(false); }
    void signIn();
    void signInSucceeds();
    void advanceSettingsWithoutCapabilities();
    void homeCounts_data() { faultRows(); }
    void homeCounts();
    void registerView_data() { registerFaultRows(); }
    void registerView();
    void registerViewHugeList();
    void entryForm_data() { registerFaultRows(); }
    void entryForm();
    void exportPage_data() { faultRows(); }
    void exportPage();
    void updateChooser_data() { registerFaultRows(); }
    void updateChooser();
    void updateEditor_data() { registerFaultRows(); }
    void updateEditor();
    void wordModelPage_data() { registerFaultRows(); }
    void wordModelPage();
    // Last: it ends the session.
    void refusedSession();

private:
    // A 401 to a request that carries the token ends the session
    // (refusedSession), so the pages behind the sign-in skip that row.
    static bool refusesSession(const Fault &f) { return !f.refused && f.reply.status == 401; }
    void faultRows(bool signedIn = true)
    {
        QTest::addColumn<int>("index");
        const QList<Fault> all = faults();
        for (int i = 0; i < all.size(); ++i)
            if (!signedIn || !refusesSession(all[i])) QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void registerFaultRows()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("index");
        const QList<Fault> all = faults();
        const QList<RegisterCase> regs = registers();
        for (int r = 0; r < regs.size(); ++r)
            for (int i = 0; i < all.size(); ++i)
                if (!refusesSession(all[i]))
                    QTest::newRow(qPrintable(regs[r].name + QStringLiteral(": ") + all[i].name))
                        << r << i;
    }
    // Serves `fault` for method and path (or points the client at a closed
    // port, or at a TLS server with the fault's certificate that would give
    // the good answer), and starts counting UI-thread ticks.
    void apply(const Fault &fault, const QByteArray &method, const QByteArray &path,
               const Reply &good)
    {
        m_server->on(method, path, fault.refused || fault.tls ? good : fault.reply);
        QString url = fault.refused ? m_closedUrl : m_server->baseUrl();
        if (fault.tls) {
            m_tls = std::make_unique<TlsTestServer>(*fault.tls);
            m_tls->setReply(good.status, good.body);
            url = m_tls->baseUrl();
        }
        m_services.setServer(ServerAddress::parse(url));
        m_ticks = 0;
        m_longestGapMs = 0;
        m_gap.start();
        m_faultClock.start();
    }
    // The UI thread ticked while the fault took its time.
    [[nodiscard]] bool uiKeptRunning() const { return m_faultClock.elapsed() < 100 || m_ticks > 0; }
    // A TLS row failed on the certificate: no request got through.
    [[nodiscard]] bool nothingPastTheHandshake() const { return !m_tls || m_tls->requests() == 0; }
    void restore(const QByteArray &method, const QByteArray &path, const Reply &good)
    {
        m_server->closeAll(); // ends any stall
        m_tls.reset();
        m_server->on(method, path, good);
        m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    }
    QByteArray cached(const char *key)
    {
        auto *prefs = dynamic_cast<MemoryPreferencesStore *>(m_services.preferences());
        return prefs ? prefs->value(QString::fromLatin1(key)).value_or(QByteArray()) : QByteArray();
    }
    // The cached copy is a list of records, each with its id.
    bool cacheHoldsList(const char *key)
    {
        const QJsonDocument doc = QJsonDocument::fromJson(cached(key));
        if (!doc.isArray()) return false;
        for (const QJsonValue &v : doc.array())
            if (!v.isObject() || !v.toObject().contains(QLatin1String("id"))) return false;
        return true;
    }
    void record(const QString &page, const QString &fault, const QString &seen)
    {
        const QString out = qEnvironmentVariable("DC_FAULT_MATRIX_OUT");
        if (out.isEmpty()) return;
        QFile f(out);
        if (f.open(QIODevice::Append | QIODevice::Text))
            f.write((page + QLatin1Char('\t') + fault + QLatin1Char('\t') + seen +
                     QStringLiteral("\tlongest UI-thread gap %1 ms\n").arg(m_longestGapMs))
                        .toUtf8());
    }
    QString seenOrShown(const QString &seen) const
    {
        return seen.isEmpty() ? QStringLiteral("(none: ") +
                                    m_ui->shownNames().join(u'|').left(300) + QLatin1Char(')')
                              : seen;
    }
    QString loginPageProperty(const char *name) const
    {
        QList<QQuickItem *> items{m_ui->window()->contentItem()};
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QVariant v = items[i]->property(name);
            if (v.isValid()) return v.toString();
            items.append(items[i]->childItems());
        }
        return QStringLiteral("(no login page)");
    }
    // The window's notice bar (one for the whole window).
    QQuickItem *noticeBar() const
    {
        QList<QQuickItem *> items{m_ui->window()->contentItem()};
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (QByteArray(items[i]->metaObject()->className()).startsWith("NoticeBar"))
                return items[i];
            items.append(items[i]->childItems());
        }
        return nullptr;
    }
    QString noticeText() const
    {
        QQuickItem *bar = noticeBar();
        return bar ? bar->property("text").toString() : QString();
    }
    // A notice stays for 4 s: the one of the row before is cleared, so that
    // a row reads only its own.
    bool dismissNotice()
    {
        QQuickItem *bar = noticeBar();
        return bar && bar->setProperty("text", QString());
    }
    // The update editor lies above the dashboard; Cancel closes it.
    bool closeEditor()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        if (!stack || !stackIdle()) return false;
        if (stack->property("depth").toInt() <= 1) return true;
        scrollIntoView(QStringLiteral("Cancel"));
        return m_ui->click(QStringLiteral("Cancel")) &&
               m_ui->waitFor([stack] { return stack->property("depth").toInt() <= 1; }, 5000) &&
               stackIdle();
    }
    // The navigation stack takes no input while a page slides in or out.
    bool stackIdle()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        return stack && m_ui->waitFor([stack] { return !stack->property("busy").toBool(); }, 5000);
    }
    bool openPage(const QString &entry, const QString &shownText)
    {
        if (!closeEditor()) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!m_ui->click(entry)) return false;
            if (m_ui->waitForShown(shownText, 5000)) return true;
        }
        return false;
    }
    // Waits for the first of `texts` to be shown; the one seen, or empty.
    QString waitForOneOf(const QStringList &texts, int timeoutMs = 8000)
    {
        QString seen;
        (void)m_ui->waitFor(
            [&] {
                for (const QString &t : texts) {
                    for (QQuickItem *item : m_ui->findAll(t))
                        if (UiDriver::isShown(item)) {
                            seen = t;
                            return true;
                        }
                }
                return false;
            },
            timeoutMs);
        return seen;
    }
    // The shown control named `name` of this kind (a field's label is named
    // like its field).
    QQuickItem *shown(const QString &name, const char *kind) const
    {
        for (QQuickItem *item : m_ui->findAll(name))
            if (item->inherits(kind)) return item;
        return nullptr;
    }
    // A text input by its label: one line (QQuickTextInput) or more (QQuickTextEdit).
    QQuickItem *revealInput(const QString &name)
    {
        QQuickItem *field = reveal(name, "QQuickTextInput");
        return field ? field : shown(name, "QQuickTextEdit");
    }
    QQuickItem *reveal(const QString &name, const char *kind)
    {
        scrollIntoView(name);
        return shown(name, kind);
    }
    // Types `text` at the end of the named text field.
    bool appendText(const QString &name, const QString &text)
    {
        QQuickItem *field = revealInput(name);
        if (!field || !m_ui->clickItem(field)) return false;
        field->forceActiveFocus(Qt::MouseFocusReason);
        m_ui->pressKey(Qt::Key_End);
        m_ui->typeKeys(text);
        return true;
    }
    void listLoadRow(const RegisterCase &r, const Fault &fault, const ListPage &p);
    void openEditor(int reg);
    EditorInputs editorInputs(const RegisterTable &t);
    void scrollIntoView(const QString &name);
    // The first object of this class under the window, or null.
    QObject *objectOfClass(const char *className)
    {
        QList<QObject *> objects{m_ui->window()};
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (objects[i]->metaObject()->className() == QByteArray(className)) return objects[i];
            objects.append(objects[i]->children());
        }
        return nullptr;
    }

    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<TlsTestServer> m_tls;
    QString m_closedUrl;
    AppServices m_services;
    ScriptedFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
    QTimer m_tick;
    QElapsedTimer m_gap;
    QElapsedTimer m_faultClock;
    int m_ticks = 0;
    qint64 m_longestGapMs = 0;
    QHash<int, QByteArray> m_listCache; // per register: the cache after a good list load
};

void TestFaultMatrix::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY(m_server->isListening());
    // The TLS rows fail on their certificate alone: the test authority is trusted.
    TlsTestServer::trustTestCaInProcess();
    {
        QTcpServer probe; // a port that was free a moment ago: nothing listens there
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_closedUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    m_server->on("POST", "/auth/login", {.body = kLogin});
    for (const RegisterCase &r : registers()) {
        m_server->on("GET", r.table().traits.listPath, {.body = r.list});
        m_server->on("POST", r.table().traits.listPath,
                     {.status = 201, .body = R"({"id":3,"subject":"saved"})"});
    }

    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    m_services.setLauncher(m_launcher);
    m_services.setFileDialogs(&m_dialogs);
    m_services.setInactivityTimeoutMs(1500); // stalls fail after 1.5 s instead of a minute
    AppServices::provide(&m_services);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(m_engine);
    QVERIFY(m_ui->waitForWindow());
    QVERIFY(noticeBar());

    // The UI thread's liveness: a 20 ms tick, and the longest gap between ticks.
    m_tick.setInterval(20);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_ticks;
        m_longestGapMs = qMax(m_longestGapMs, m_gap.restart());
    });
    m_gap.start();
    m_tick.start();

    QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), QStringLiteral("9800000011")),
             qPrintable(m_ui->lastError()));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), QStringLiteral("clerk-password-1")));
}

void TestFaultMatrix::signIn()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kLogin};
    QVERIFY(dismissNotice());
    apply(fault, "POST", "/auth/login", good);
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    // A refused sign-in says why.
    const QString wrong =
        QStringLiteral("फोन नम्बर वा पासवर्ड मिलेन। (Invalid phone number or password.)");
    const QString tooMany = QStringLiteral("धेरै पटक प्रयास भयो। एक मिनेट पर्खेर फेरि प्रयास "
                                           "गर्नुहोस्। (Too many attempts. Wait a minute and try "
                                           "again.)");
    const QString untrusted = QStringLiteral("सर्भर 127.0.0.1 को प्रमाणपत्र विश्वसनीय छैन। (The "
                                             "certificate of the server 127.0.0.1 is not "
                                             "trusted.)");
    const QString network = QStringLiteral("नेटवर्क जडान असफल भयो। (Network connection failed.)");
    const QString failed =
        QStringLiteral("लगइन असफल भयो। फेरि प्रयास गर्नुहोस्। (Login failed. Please try again.)");
    const QString seen = waitForOneOf({network, failed, wrong, tooMany, untrusted});
    record(QStringLiteral("sign-in"), fault.name, seen.isEmpty() ? QStringLiteral("(none)") : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QCOMPARE(seen, fault.network                      ? network
                   : fault.tls                        ? untrusted
                   : fault.reply.status == 401        ? wrong
                   : fault.reply.status == 429        ? tooMany
                   : fault.name == u"200 wrong shape" ? wrong // no token in it
                                                      : failed);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    // Still on the sign-in screen, with both inputs kept.
    QCOMPARE(m_ui->textOf(QStringLiteral("PHONE NUMBER")), QStringLiteral("9800000011"));
    QCOMPARE(loginPageProperty("passwordText"), QStringLiteral("clerk-password-1"));
    QVERIFY(m_ui->find(QStringLiteral("LOGIN")));
    QVERIFY(m_services.secureStore()); // nothing stored for a failed sign-in
    restore("POST", "/auth/login", good);
    // The button is usable again for the next try.
    QVERIFY(m_ui->waitFor(
        [&] {
            QQuickItem *login = m_ui->find(QStringLiteral("LOGIN"));
            return login && login->isEnabled();
        },
        8000));
}

void TestFaultMatrix::signInSucceeds()
{
    QVERIFY(dismissNotice());
    m_server->clearReceived();
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount() > 0, 5000);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("दर्ता अभिलेख"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    // The frame makes its pages over several frames; each row starts from
    // pages that have all had their first, good load.
    QObject *dash = objectOfClass("MainDashController");
    QVERIFY(dash);
    QTRY_VERIFY_WITH_TIMEOUT(dash->property("pagesMade").toBool(), 20000);
    QVERIFY(openPage(QStringLiteral("दर्ता अभिलेख"), QStringLiteral("Road repair request")));
    QTRY_VERIFY_WITH_TIMEOUT(!cached("cached_dartas").isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!cached("cached_chalanis").isEmpty(), 10000);
}

// This server has no /capabilities (404): index 11 shows the home overview.
void TestFaultMatrix::advanceSettingsWithoutCapabilities()
{
    QObject *dash = objectOfClass("MainDashController");
    QVERIFY(dash);
    QVERIFY(QMetaObject::invokeMethod(dash, "onItemTapped", Q_ARG(int, 11)));
    QVERIFY(m_ui->waitForShown(QStringLiteral("Administrative Settings")) ||
            m_ui->waitForShown(QStringLiteral("प्रशासकीय सेटिङ (Advance Settings)")));
    QCOMPARE(dash->property("contentIndex").toInt(), 0);
    QVERIFY(m_ui->waitForShown(QStringLiteral("मुख्य कार्यहरू (Quick Actions)")));
    QVERIFY(!m_ui->findShownByObjectName(QStringLiteral("usersPage")));
    QVERIFY(QMetaObject::invokeMethod(dash, "onItemTapped", Q_ARG(int, 0)));
}

void TestFaultMatrix::homeCounts()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kDartas};
    const QString darta = QStringLiteral("कुल दर्ता (Darta) ");
    QVERIFY(openPage(QString::fromUtf16(u"मुख्य पृष्\u200Dठ"), darta + QLatin1Char('2')));
    QObject *home = objectOfClass("HomeController");
    QVERIFY(home);
    apply(fault, "GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("Live Refresh")));
    QTest::qWait(50);
    QVERIFY(m_ui->waitFor([&] { return !home->property("loading").toBool(); }, 10000));
    const QString seen = waitForOneOf({darta + QLatin1Char('2'), darta + QLatin1Char('0')});
    record(QStringLiteral("home counts"), fault.name,
           seen.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("count shown: ") + seen);
    // A failed refresh is silent and keeps the previous counts; a list of
    // another shape is an empty register.
    QCOMPARE(seen, darta + (fault.name == QLatin1String("200 wrong shape") ? QLatin1Char('0')
                                                                           : QLatin1Char('2')));
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("Live Refresh")));
    QVERIFY(m_ui->waitForShown(darta + QLatin1Char('2'), 10000));
}

// One fault on the list load of a page that shows a register: the page's
// panel (an empty list for another shape), no notice, the cache as it was,
// and the list again after the next good answer.
void TestFaultMatrix::listLoadRow(const RegisterCase &r, const Fault &fault, const ListPage &p)
{
    const char *key = r.table().traits.cacheKey;
    const QByteArray path = r.table().traits.listPath;
    const Reply good{.body = r.list};
    QVERIFY(openPage(p.entry, p.opened));
    QTRY_VERIFY_WITH_TIMEOUT(!cached(key).isEmpty(), 10000);
    const QByteArray before = cached(key);
    QVERIFY(dismissNotice());
    apply(fault, "GET", path, good);
    QVERIFY(m_ui->click(p.reload));
    const QString seen = waitForOneOf({p.failed, p.empty});
    record(p.page, fault.name, seenOrShown(seen));
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    if (fault.name == QLatin1String("200 wrong shape")) {
        QCOMPARE(seen, p.empty); // any other shape is an empty register
    } else {
        QCOMPARE(seen, p.failed);
        if (!p.retry.isEmpty()) QVERIFY(m_ui->find(p.retry));
        // A failed load leaves the cached copy as it was.
        QCOMPARE(cached(key), before);
    }
    QCOMPARE(noticeText(), QString()); // a failed load is shown in the page only
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    restore("GET", path, good);
    QVERIFY(m_ui->click(!p.retry.isEmpty() && m_ui->find(p.retry) ? p.retry : p.reload));
    QVERIFY(m_ui->waitForShown(p.listed, 10000));
    QVERIFY(cacheHoldsList(key));
}

void TestFaultMatrix::registerView()
{
    QFETCH(int, reg);
    QFETCH(int, index);
    const RegisterCase r = registers().at(reg);
    listLoadRow(r, faults().at(index),
                {.page = r.name + QStringLiteral(" register view"),
                 .entry = r.viewEntry,
                 .opened = r.firstSubject,
                 .reload = kRefresh,
                 .failed = kLoadPanel,
                 .empty = RegisterTable::of(r.kind).emptyWithoutSearch,
                 .retry = QStringLiteral("Retry"),
                 .listed = r.firstSubject});
}

// 200 MB of records in one answer (opt-in: DC_FAULT_BIG=1, it needs about
// 2 GB of memory): the view shows them, the UI thread keeps running, the
// cache holds the new copy.
void TestFaultMatrix::registerViewHugeList()
{
    if (!qEnvironmentVariableIsSet("DC_FAULT_BIG")) QSKIP("set DC_FAULT_BIG=1 to serve 200 MB");
    QByteArray huge = "[";
    huge.reserve(210 << 20);
    for (int n = 1; huge.size() < (200 << 20); ++n) {
        if (n > 1) huge += ',';
        huge += R"({"id":)" + QByteArray::number(n) + R"(,"dartaNumber":"D-)" +
                QByteArray::number(n) +
                R"(","subject":"Huge register record with a long enough subject line )" +
                QByteArray::number(n) +
                R"(","receiverInfo":"District Office","documentDate":"2024-01-15",)"
                R"("remarks":"padding padding padding padding padding padding padding"})";
    }
    huge += ']';
    QVERIFY(openPage(QStringLiteral("दर्ता अभिलेख"), QStringLiteral("Road repair request")));
    const Reply good{.body = kDartas};
    apply(Fault{QStringLiteral("200 MB of records"), {.body = huge}}, "GET", "/dartas", good);
    QElapsedTimer t;
    t.start();
    QVERIFY(m_ui->click(kRefresh));
    const bool shown = m_ui->waitForShown(
        QStringLiteral("Huge register record with a long enough subject line 1"), 180000);
    record(QStringLiteral("Darta register view"), QStringLiteral("200 MB of records"),
           shown ? QStringLiteral("list shown after %1 ms").arg(t.elapsed())
                 : QStringLiteral("(not shown)"));
    QVERIFY(shown);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QTRY_VERIFY_WITH_TIMEOUT(cached("cached_dartas").size() == huge.size(), 60000);
    huge.clear();
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(kRefresh));
    QVERIFY(m_ui->waitForShown(QStringLiteral("Road repair request"), 60000));
}

void TestFaultMatrix::entryForm()
{
    QFETCH(int, reg);
    QFETCH(int, index);
    const RegisterCase r = registers().at(reg);
    const Fault fault = faults().at(index);
    const RegisterTable &t = r.table();
    const QByteArray path = r.table().traits.listPath;
    const Reply good{.status = 201, .body = R"({"id":3,"subject":"saved"})"};
    const QString subject = QStringLiteral("Fault row %1").arg(index);
    const QString subjectField = QStringLiteral("पत्रको विषय (Subject)");
    QVERIFY(openPage(r.formEntry, t.bannerTitle));
    if (m_ui->textOf(t.partyPlaceholder).isEmpty()) {
        QVERIFY(m_ui->typeText(t.partyPlaceholder, QStringLiteral("District Office")));
        QVERIFY(m_ui->click(t.datePlaceholder));
        QVERIFY(m_ui->waitForShown(QStringLiteral("Next month")));
        QVERIFY(m_ui->click(QStringLiteral("१५")));
        QVERIFY(m_ui->click(QStringLiteral("ठीक छ (OK)")));
    }
    if (m_ui->textOf(subjectField).isEmpty()) QVERIFY(m_ui->typeText(subjectField, subject));
    const QString typed = m_ui->textOf(subjectField);
    const QString party = m_ui->textOf(t.partyPlaceholder);
    const QString date = m_ui->textOf(t.datePlaceholder);
    QVERIFY(!typed.isEmpty() && !party.isEmpty() && !date.isEmpty());

    QVERIFY(dismissNotice());
    apply(fault, "POST", path, good);
    const int requests = m_server->requestCount();
    QVERIFY(m_ui->click(t.saveLabel));
    const QString seen = waitForOneOf({kNetwork, t.createFailureMessage, t.successText});
    record(r.name + QStringLiteral(" entry form"), fault.name,
           seen.isEmpty() ? QStringLiteral("(none)") : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(seen != t.successText);
    if (fault.network) QCOMPARE(seen, kNetwork);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    // Every input is kept for another try.
    QCOMPARE(m_ui->textOf(subjectField), typed);
    QCOMPARE(m_ui->textOf(t.partyPlaceholder), party);
    QCOMPARE(m_ui->textOf(t.datePlaceholder), date);
    // The form was sent wherever a server listened in the clear.
    if (!fault.refused && !fault.tls) QVERIFY(m_server->requestCount() > requests);
    restore("POST", path, good);
    QVERIFY(m_ui->waitForShown(t.saveLabel, 8000)); // usable again
}

void TestFaultMatrix::exportPage()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kDartas};
    QVERIFY(openPage(QStringLiteral("एक्सेल निर्यात"), QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    // A notice of the row before is gone first.
    QVERIFY(dismissNotice());
    QVERIFY(m_ui->waitForGone(kNetwork, 10000));
    QVERIFY(m_ui->waitForGone(kExportLoad, 10000));
    apply(fault, "GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("ताजा गर्नुहोस् (Live Refresh)")));
    const QString seen = waitForOneOf({kNetwork, kExportLoad, QStringLiteral("कुल विवरणहरू: 0")});
    record(QStringLiteral("export page"), fault.name, seenOrShown(seen));
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    if (fault.network) QCOMPARE(seen, kNetwork);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("ताजा गर्नुहोस् (Live Refresh)")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 2"), 10000));
}

void TestFaultMatrix::updateChooser()
{
    QFETCH(int, reg);
    QFETCH(int, index);
    const RegisterCase r = registers().at(reg);
    listLoadRow(r, faults().at(index),
                {.page = r.name + QStringLiteral(" update chooser"),
                 .entry = r.chooserEntry,
                 .opened = r.table().chooserTitle,
                 .reload = kRefresh,
                 .failed = kLoadPanel,
                 .empty = r.table().emptyText,
                 .retry = QStringLiteral("Retry"),
                 .listed = r.firstSubject});
}

// Brings the named item into the view of the scrolling area that holds it.
void TestFaultMatrix::scrollIntoView(const QString &name)
{
    QQuickWindow *w = m_ui->window();
    QList<QQuickItem *> items{w->contentItem()};
    QQuickItem *target = nullptr;
    for (qsizetype i = 0; i < items.size() && !target; ++i) {
        if (UiDriver::accessibleName(items[i]) == name && items[i]->isVisible()) {
            // Only an item of the page on top counts.
            bool visible = true;
            for (const QQuickItem *p = items[i]; p && visible; p = p->parentItem())
                visible = p->isVisible() && p->opacity() > 0.0;
            if (visible) target = items[i];
        }
        items.append(items[i]->childItems());
    }
    if (!target) return;
    for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
        if (!content) return;
        const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal viewHeight = p->height();
        const qreal contentHeight = p->property("contentHeight").toReal();
        const qreal wanted =
            qBound<qreal>(0, y - viewHeight / 3, qMax<qreal>(0, contentHeight - viewHeight));
        p->setProperty("contentY", wanted);
        QCoreApplication::processEvents();
        return;
    }
}

// Opens the update editor on the register's first record (through its
// chooser) and changes its inputs, unless it is open already.
void TestFaultMatrix::openEditor(int reg)
{
    const RegisterCase r = registers().at(reg);
    const RegisterTable &t = r.table();
    if (m_ui->find(t.stripPrefix + r.number)) return;
    QVERIFY(openPage(r.chooserEntry, t.chooserTitle));
    QVERIFY(m_ui->waitForShown(r.firstSubject, 10000));
    // Every page wrote the same list: this is the cache after a good load.
    QTRY_VERIFY_WITH_TIMEOUT(!cached(r.table().traits.cacheKey).isEmpty(), 10000);
    m_listCache.insert(reg, cached(r.table().traits.cacheKey));
    QVERIFY(m_ui->click(r.firstSubject));
    QVERIFY(m_ui->waitForShown(t.stripPrefix + r.number, 10000));
    QVERIFY(stackIdle());
    // Edit the record: a longer subject, remarks, a receiver (Darta), another
    // document type, and the confidential switch on.
    QVERIFY(appendText(t.subjectLabel, QStringLiteral(" - corrected")));
    if (!t.receiverLabel.isEmpty())
        QVERIFY(appendText(t.receiverLabel, QStringLiteral("Hari Prasad")));
    QVERIFY(appendText(t.remarksLabel, QStringLiteral("Checked twice")));
    QQuickItem *type = reveal(t.typeLabel, "QQuickComboBox");
    QVERIFY(m_ui->clickItem(type));
    QVERIFY2(m_ui->click(QStringLiteral("सूचना")), qPrintable(m_ui->lastError()));
    auto *popup = type->property("popup").value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(type->property("currentText").toString(), QStringLiteral("सूचना"));
    QQuickItem *sw = reveal(t.switchTitle, "QQuickSwitch");
    QVERIFY(m_ui->clickItem(sw));
    QTRY_VERIFY(sw->property("checked").toBool());
    m_dialogs.enqueueAnswer(kAttachment);
    QVERIFY(m_ui->clickItem(reveal(QStringLiteral("फाइल छान्नुहोस्"), "QQuickAbstractButton")));
    QVERIFY(m_ui->waitForShown(kAttachmentName, 5000));
}

EditorInputs TestFaultMatrix::editorInputs(const RegisterTable &t)
{
    EditorInputs in;
    for (const QString &label : editorFields(t)) {
        QQuickItem *field = revealInput(label);
        in.texts << (field ? field->property("text").toString() : QStringLiteral("(not shown)"));
    }
    QQuickItem *type = reveal(t.typeLabel, "QQuickComboBox");
    QQuickItem *sw = reveal(t.switchTitle, "QQuickSwitch");
    in.type = type ? type->property("currentText").toString() : QStringLiteral("(not shown)");
    in.confidential = sw && sw->property("checked").toBool();
    scrollIntoView(kAttachmentName);
    in.fileShown = m_ui->find(kAttachmentName) != nullptr;
    return in;
}

void TestFaultMatrix::updateEditor()
{
    QFETCH(int, reg);
    QFETCH(int, index);
    const RegisterCase r = registers().at(reg);
    const Fault fault = faults().at(index);
    const RegisterTable &t = r.table();
    const char *key = r.table().traits.cacheKey;
    const Reply good{.body = R"({"message":"updated"})"};
    openEditor(reg);
    if (QTest::currentTestFailed()) return;
    const EditorInputs typed = editorInputs(t);
    QVERIFY(typed.texts.contains(r.firstSubject + QStringLiteral(" - corrected")));
    QCOMPARE(typed.type, QStringLiteral("सूचना"));
    QVERIFY(typed.confidential);
    QVERIFY(typed.fileShown);
    // The cache as a good list load left it.
    QTRY_COMPARE_WITH_TIMEOUT(cached(key), m_listCache.value(reg), 10000);

    QVERIFY(dismissNotice());
    apply(fault, "PUT", r.updatePath, good);
    const int requests = m_server->requestCount();
    scrollIntoView(t.updateLabel);
    QVERIFY(m_ui->click(t.updateLabel));
    const QString seen = waitForOneOf({kNetwork, t.updateFailureMessage, t.updateSuccess});
    record(r.name + QStringLiteral(" update editor"), fault.name, seenOrShown(seen));
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    // A transport failure is the network message; any other failure the
    // register's own; a 200 is a saved update, whatever its body.
    QCOMPARE(seen, fault.network         ? kNetwork
                   : fault.answered200() ? t.updateSuccess
                                         : t.updateFailureMessage);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    QVERIFY2(nothingPastTheHandshake(), "a request got past a bad certificate");
    if (!fault.refused && !fault.tls) QVERIFY(m_server->requestCount() > requests);
    QVERIFY(m_ui->waitForShown(t.updateLabel, 8000)); // no longer saving
    // Every input is kept; a failed update leaves the cached copy as it was.
    const EditorInputs kept = editorInputs(t);
    QCOMPARE(kept.texts, typed.texts);
    QCOMPARE(kept.type, typed.type);
    QCOMPARE(kept.confidential, typed.confidential);
    QCOMPARE(kept.fileShown, typed.fileShown);
    if (!fault.answered200()) QCOMPARE(cached(key), m_listCache.value(reg));
    QVERIFY(cacheHoldsList(key));

    // The next good answer saves the inputs as shown, and the chooser
    // underneath loads the list again.
    restore("PUT", r.updatePath, good);
    QVERIFY(dismissNotice());
    const int before = m_server->requestCount();
    scrollIntoView(t.updateLabel);
    QVERIFY(m_ui->click(t.updateLabel));
    QVERIFY(m_ui->waitForShown(t.updateSuccess, 8000));
    const QList<ScriptedServer::Received> sent = m_server->received().mid(before);
    const auto put =
        std::find_if(sent.cbegin(), sent.cend(), [](const auto &q) { return q.method == "PUT"; });
    QVERIFY(put != sent.cend());
    QCOMPARE(put->path, r.updatePath);
    const QJsonObject body = QJsonDocument::fromJson(put->body).object();
    QCOMPARE(body.value(QLatin1String("subject")).toString(),
             r.firstSubject + QStringLiteral(" - corrected"));
    QCOMPARE(body.value(QLatin1String("remarks")).toString(), QStringLiteral("Checked twice"));
    QCOMPARE(body.value(QLatin1String("documentType")).toString(), QStringLiteral("सूचना"));
    QCOMPARE(body.value(QLatin1String("isConfidential")).toBool(), true);
    QCOMPARE(body.value(QLatin1String("attachedFile")).toString(), kAttachment);
    if (!t.receiverLabel.isEmpty())
        QCOMPARE(body.value(QLatin1String("receiverName")).toString(),
                 QStringLiteral("Hari Prasad"));
    QTRY_COMPARE_WITH_TIMEOUT(cached(key), m_listCache.value(reg), 10000);
    QVERIFY(m_ui->waitForShown(t.updateLabel, 8000));
}

void TestFaultMatrix::wordModelPage()
{
    QFETCH(int, reg);
    QFETCH(int, index);
    const RegisterCase r = registers().at(reg);
    listLoadRow(r, faults().at(index),
                {.page = r.name + QStringLiteral(" Word model page"),
                 .entry = QStringLiteral("वर्ड मोडल"),
                 .opened = QStringLiteral("DOCX मोडल बनाउनुहोस्"),
                 .reload = r.wordSegment, // choosing the register again loads it again
                 .failed = kWordLoadFailed,
                 .empty = kWordEmpty,
                 .retry = QString(),
                 .listed = r.wordTitle});
}

// A 401 on a page's list load: back to the sign-in screen with the one
// notice, the stored session gone, and the next sign-in opens the dashboard.
void TestFaultMatrix::refusedSession()
{
    const RegisterCase r = registers().at(0);
    QVERIFY(openPage(r.viewEntry, r.firstSubject));
    QVERIFY(dismissNotice());
    m_server->on("GET", r.table().traits.listPath,
                 {.status = 401, .body = R"({"error":"expired"})"});
    QVERIFY(m_ui->click(kRefresh));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("LOGIN"), 10000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QCOMPARE(noticeText(), QStringLiteral("सत्र समाप्त भयो। फेरि लगइन गर्नुहोस्। "
                                          "(Session expired. Please sign in again.)"));
    auto token = m_services.authService().getToken();
    QVERIFY(!QCoro::waitFor(std::move(token)).has_value());
    QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
    QVERIFY(stack);
    QCOMPARE(stack->property("depth").toInt(), 1);

    m_server->on("GET", r.table().traits.listPath, {.body = r.list});
    QVERIFY(m_ui->typeText(QStringLiteral("PHONE NUMBER"), QStringLiteral("9800000011")));
    QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), QStringLiteral("clerk-password-1")));
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QVERIFY(m_ui->waitForShown(r.viewEntry, 20000));
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
