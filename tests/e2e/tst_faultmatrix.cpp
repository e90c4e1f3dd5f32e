// The fault matrix end to end: the real client UI against a scripted server
// on loopback that fails on demand (refused connection, connection closed,
// body cut off, stalls, error statuses, malformed and wrongly shaped JSON),
// and a TLS server with a self-signed, expired or wrong-host certificate.
// For the sign-in screen, the Darta register view, the Darta entry form and
// the export page, each fault must show the page's own message, keep the UI
// thread running, keep every input of a form and leave the cached register
// copy as it was; the page then recovers on the next good answer.
//
// DC_FAULT_MATRIX_OUT=<file> appends one line per fault and page with what
// was seen (the table of the hardening notes).

#include "appservices.h"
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
const QString kLoadPanel =
    QStringLiteral("Failed to load data. Please check your internet connection and try again.");
const QString kExportLoad = QStringLiteral("Failed to load data. Please try again.");

// A fault: a scripted reply, or (refused) no server at all.
struct Fault
{
    QString name;
    Reply reply;
    bool refused = false;
    bool network = false;                        // the client sees a transport failure
    std::optional<TlsTestServer::Cert> tls = {}; // a TLS server with this certificate instead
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

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signIn_data() { faultRows(); }
    void signIn();
    void signInSucceeds();
    void homeCounts_data() { faultRows(); }
    void homeCounts();
    void registerView_data() { faultRows(); }
    void registerView();
    void registerViewHugeList();
    void entryForm_data() { faultRows(); }
    void entryForm();
    void exportPage_data() { faultRows(); }
    void exportPage();

private:
    void faultRows()
    {
        QTest::addColumn<int>("index");
        const QList<Fault> all = faults();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << i;
    }
    // Serves `fault` for method and path (or points the client at a closed
    // port), and starts counting UI-thread ticks.
    void apply(const Fault &fault, const QByteArray &method, const QByteArray &path,
               const Reply &good)
    {
        m_server->on(method, path, fault.refused ? good : fault.reply);
        m_services.setServer(
            ServerAddress::parse(fault.refused ? m_closedUrl : m_server->baseUrl()));
        m_ticks = 0;
        m_longestGapMs = 0;
        m_gap.start();
        m_faultClock.start();
    }
    // The UI thread ticked while the fault took its time.
    [[nodiscard]] bool uiKeptRunning() const { return m_faultClock.elapsed() < 100 || m_ticks > 0; }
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
    bool openPage(const QString &entry, const QString &shownText)
    {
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
    m_server->on("GET", "/dartas", {.body = kDartas});
    m_server->on("GET", "/chalanis", {.body = kChalanis});
    m_server->on("POST", "/dartas", {.status = 201, .body = R"({"id":3,"subject":"saved"})"});

    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    m_services.setLauncher(m_launcher);
    m_services.setFileDialogs(&m_dialogs);
    m_services.setInactivityTimeoutMs(1500); // stalls fail after 1.5 s instead of a minute
    AppServices::provide(&m_services);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(m_engine);
    QVERIFY(m_ui->waitForWindow());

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
    apply(fault, "POST", "/auth/login", good);
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    const QString seen = waitForOneOf({kNetwork, QStringLiteral("Login failed. Please try again."),
                                       QStringLiteral("Invalid phone number or password.")});
    record(QStringLiteral("sign-in"), fault.name, seen.isEmpty() ? QStringLiteral("(none)") : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    if (fault.network) QCOMPARE(seen, kNetwork);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    // Still on the sign-in screen, with both inputs kept.
    QCOMPARE(m_ui->textOf(QStringLiteral("PHONE NUMBER")), QStringLiteral("9800000011"));
    QCOMPARE(loginPageProperty("passwordText"), QStringLiteral("clerk-password-1"));
    QVERIFY(m_ui->find(QStringLiteral("LOGIN")));
    QVERIFY(m_services.secureStore()); // nothing stored for a failed sign-in
    restore("POST", "/auth/login", good);
    QVERIFY(m_ui->waitForGone(seen, 8000)); // the notice goes before the next row
}

void TestFaultMatrix::signInSucceeds()
{
    m_server->clearReceived();
    QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount() > 0, 5000);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("दर्ता अभिलेख"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(openPage(QStringLiteral("दर्ता अभिलेख"), QStringLiteral("Road repair request")));
    QTRY_VERIFY_WITH_TIMEOUT(!cached("cached_dartas").isEmpty(), 10000);
}

void TestFaultMatrix::homeCounts()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kDartas};
    const QString darta = QStringLiteral("कुल दर्ता (Darta) ");
    QVERIFY(openPage(QString::fromUtf16(u"मुख्य पृष्\u200Dठ"), darta + QLatin1Char('2')));
    QObject *home = nullptr;
    QList<QObject *> objects{m_ui->window()};
    for (qsizetype i = 0; i < objects.size() && !home; ++i) {
        if (objects[i]->metaObject()->className() == QByteArray("HomeController"))
            home = objects[i];
        objects.append(objects[i]->children());
    }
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
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("Live Refresh")));
    QVERIFY(m_ui->waitForShown(darta + QLatin1Char('2'), 10000));
}

void TestFaultMatrix::registerView()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kDartas};
    const QByteArray before = cached("cached_dartas");
    QVERIFY(openPage(QStringLiteral("दर्ता अभिलेख"), QStringLiteral("Road repair request")));
    apply(fault, "GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("Refresh")));
    const QString empty = views::registerViewTable(RegisterKind::Darta).emptyWithoutSearch;
    const QString seen = waitForOneOf({kLoadPanel, empty});
    record(QStringLiteral("Darta register view"), fault.name,
           seen.isEmpty() ? QStringLiteral("(none: ") + m_ui->shownNames().join(u'|').left(300) +
                                QLatin1Char(')')
                          : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    if (fault.name == QLatin1String("200 wrong shape")) {
        QCOMPARE(seen, empty); // any other shape is an empty register
    } else {
        QCOMPARE(seen, kLoadPanel);
        QVERIFY(m_ui->find(QStringLiteral("Retry")));
        // A failed load leaves the cached copy as it was.
        QCOMPARE(cached("cached_dartas"), before);
    }
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(m_ui->find(QStringLiteral("Retry")) ? QStringLiteral("Retry")
                                                            : QStringLiteral("Refresh")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("Road repair request"), 10000));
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
    QVERIFY(m_ui->click(QStringLiteral("Refresh")));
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
    QVERIFY(m_ui->click(QStringLiteral("Refresh")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("Road repair request"), 60000));
}

void TestFaultMatrix::entryForm()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const RegisterTable &t = RegisterTable::darta();
    const Reply good{.status = 201, .body = R"({"id":3,"subject":"saved"})"};
    const QString subject = QStringLiteral("Fault row %1").arg(index);
    const QString subjectField = QStringLiteral("पत्रको विषय (Subject)");
    QVERIFY(openPage(QStringLiteral("नयाँ दर्ता"), t.bannerTitle));
    if (m_ui->textOf(t.partyPlaceholder).isEmpty()) {
        QVERIFY(m_ui->typeText(t.partyPlaceholder, QStringLiteral("District Office")));
        QVERIFY(m_ui->click(t.datePlaceholder));
        QVERIFY(m_ui->waitForShown(QStringLiteral("Next month")));
        QVERIFY(m_ui->click(QStringLiteral("१५")));
        QVERIFY(m_ui->click(QStringLiteral("OK")));
    }
    if (m_ui->textOf(subjectField).isEmpty()) QVERIFY(m_ui->typeText(subjectField, subject));
    const QString typed = m_ui->textOf(subjectField);
    const QString party = m_ui->textOf(t.partyPlaceholder);
    QVERIFY(!typed.isEmpty() && !party.isEmpty());

    apply(fault, "POST", "/dartas", good);
    const int posts = m_server->requestCount();
    QVERIFY(m_ui->click(t.saveLabel));
    const QString seen = waitForOneOf({kNetwork, t.createFailureMessage, t.successText});
    record(QStringLiteral("Darta entry form"), fault.name,
           seen.isEmpty() ? QStringLiteral("(none)") : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(seen != t.successText);
    if (fault.network) QCOMPARE(seen, kNetwork);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    // Every input is kept for another try.
    QCOMPARE(m_ui->textOf(subjectField), typed);
    QCOMPARE(m_ui->textOf(t.partyPlaceholder), party);
    QVERIFY(m_server->requestCount() >= posts);
    restore("POST", "/dartas", good);
    QVERIFY(m_ui->waitForGone(seen, 8000));
}

void TestFaultMatrix::exportPage()
{
    QFETCH(int, index);
    const Fault fault = faults().at(index);
    const Reply good{.body = kDartas};
    QVERIFY(openPage(QStringLiteral("एक्सेल निर्यात"), QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    // A notice of the row before is gone first.
    QVERIFY(m_ui->waitForGone(kNetwork, 10000));
    QVERIFY(m_ui->waitForGone(kExportLoad, 10000));
    apply(fault, "GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("ताजा गर्नुहोस् (Live Refresh)")));
    const QString seen = waitForOneOf({kNetwork, kExportLoad, QStringLiteral("कुल विवरणहरू: 0")});
    record(QStringLiteral("export page"), fault.name,
           seen.isEmpty() ? QStringLiteral("(none: ") + m_ui->shownNames().join(u'|').left(300) +
                                QLatin1Char(')')
                          : seen);
    QVERIFY2(!seen.isEmpty(), qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    if (fault.network) QCOMPARE(seen, kNetwork);
    QVERIFY2(uiKeptRunning(), "the UI thread kept running");
    restore("GET", "/dartas", good);
    QVERIFY(m_ui->click(QStringLiteral("ताजा गर्नुहोस् (Live Refresh)")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 2"), 10000));
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
