// What the server offers, as the pages see it: the members of a 200 object,
// nothing for any other answer or none, never a token sent, and a later ask
// wins over an earlier answer still on its way.
#include "appservices.h"
#include "maindashcontroller.h"
#include "scriptedserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestServerCapabilities : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<AppServices> m_services;

    ServerCapabilities &caps() { return *m_services->capabilities(); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        m_services = std::make_unique<AppServices>();
        m_services->setServer(ServerAddress::parse(m_server->baseUrl()));
        auto secure = std::make_shared<MemorySecureStore>();
        secure->set("auth_token", "tok");
        m_services->setSecureStore(secure);
        m_services->setInactivityTimeoutMs(1000);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("offered");
        const int normal = int(ScriptedServer::Mode::Normal);
        QTest::newRow("offers") << 200 << QByteArray(R"({"users":{},"attachments":{"maxBytes":5}})")
                                << normal << QStringList{"attachments", "users"};
        QTest::newRow("none offered") << 200 << QByteArray("{}") << normal << QStringList{};
        QTest::newRow("404") << 404 << QByteArray(R"({"users":{}})") << normal << QStringList{};
        QTest::newRow("an array") << 200 << QByteArray(R"(["users"])") << normal << QStringList{};
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << normal << QStringList{};
        QTest::newRow("no answer") << 200 << QByteArray(R"({"users":{}})")
                                   << int(ScriptedServer::Mode::CloseNoAnswer) << QStringList{};
        QTest::newRow("stalls") << 200 << QByteArray(R"({"users":{}})")
                                << int(ScriptedServer::Mode::StallHeaders) << QStringList{};
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, mode);
        QFETCH(QStringList, offered);
        // What an earlier server offered is forgotten when this one offers nothing.
        m_server->enqueue({.body = R"({"history":{}})"});
        caps().refresh();
        QTRY_VERIFY(caps().has(QStringLiteral("history")));
        m_server->enqueue({.status = status, .body = body, .mode = ScriptedServer::Mode(mode)});
        QSignalSpy changed(&caps(), &ServerCapabilities::changed);
        caps().refresh();
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QCOMPARE(caps().offered(), offered);
        QCOMPARE(m_server->last().path, QByteArray("/capabilities"));
        QVERIFY(!m_server->last().hasHeader("authorization"));
        if (offered.contains(QStringLiteral("attachments")))
            QCOMPARE(caps().details(QStringLiteral("attachments")).value("maxBytes").toInt(), 5);
    }

    // The answer to an ask that a later one replaced is dropped, even when it comes last.
    void laterAskWins()
    {
        m_server->enqueue({.body = R"({"users":{}})", .delayMs = 400});
        m_server->enqueue({.body = R"({"history":{}})"});
        caps().refresh();
        QTRY_COMPARE(m_server->requestCount(), 1);
        caps().refresh();
        QTRY_VERIFY(caps().has(QStringLiteral("history")));
        QTest::qWait(600);
        QCOMPARE(caps().offered(), QStringList{QStringLiteral("history")});
    }

    // Each start of the dashboard asks again (the server may have been upgraded).
    void dashboardStartAsks()
    {
        m_server->on("GET", "/capabilities", {.body = R"({"users":{}})"});
        for (int start = 1; start <= 2; ++start) {
            MainDashController dash;
            dash.setServices(m_services.get());
            QCOMPARE(caps().asks(), start);
        }
        QTRY_VERIFY(caps().has(QStringLiteral("users")));
    }
};

QTEST_MAIN(TestServerCapabilities)
#include "tst_servercapabilities.moc"
