// Shared register fetches: requests for one list made while a fetch of it is
// under way join that fetch (one transfer, one cache write) and see exactly
// what a request of their own would have given; errors are shared too; a
// request after the end, another register or another session fetches anew.
#include "awaitoutcome.h"
#include "backend/darta_chalani/listfetches.h"
#include "backend/darta_chalani/registryservice.h"
#include "platform/preferencesstore.h"
#include "platform/securestore.h"
#include "scriptedserver.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {

const QByteArray kDartas = R"([{"id":1,"subject":"क"},{"id":2,"subject":"ख"}])";
const QByteArray kChalanis = R"({"data":[{"id":9,"chalaniNumber":"C-9"}]})";

} // namespace

class TestListSharing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void concurrentRequestsJoin_data();
    void concurrentRequestsJoin();
    void errorIsShared();
    void laterRequestFetchesAnew();
    void heldFetchServesLateRequests();
    void joinedHoldKeepsWhatEndedInIt();
    void otherSessionFetchesOnItsOwn();

private:
    RegistryService service(bool sharing = true)
    {
        ServiceContext c;
        c.network = &m_nam;
        c.secureStore = &m_secure;
        c.preferences = m_prefs.get();
        c.server = ServerAddress::parse(m_server->baseUrl());
        c.inactivityTimeoutMs = 5000;
        c.listFetches = sharing ? &m_fetches : nullptr;
        return RegistryService(c);
    }
    int requestsFor(const QByteArray &path) const
    {
        int n = 0;
        for (const auto &r : m_server->received())
            n += r.path == path;
        return n;
    }

    QNetworkAccessManager m_nam;
    MemorySecureStore m_secure;
    std::unique_ptr<MemoryPreferencesStore> m_prefs;
    ListFetches m_fetches;
    std::unique_ptr<ScriptedServer> m_server;
};

void TestListSharing::init()
{
    m_server = std::make_unique<ScriptedServer>();
    m_prefs = std::make_unique<MemoryPreferencesStore>();
    m_fetches = ListFetches();
    m_secure.set("auth_token", "tok");
    m_server->on("GET", "/dartas", {.body = kDartas, .delayMs = 150});
    m_server->on("GET", "/chalanis", {.body = kChalanis, .delayMs = 150});
}

void TestListSharing::concurrentRequestsJoin_data()
{
    QTest::addColumn<QList<bool>>("chalani"); // one request each, started together
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<int>("dartaTransfers");
    QTest::addColumn<int>("chalaniTransfers");
    QTest::newRow("three pages, one register")
        << QList<bool>{false, false, false} << true << 1 << 0;
    QTest::newRow("five pages, both registers")
        << QList<bool>{false, true, false, true, false} << true << 1 << 1;
    QTest::newRow("without sharing every page fetches")
        << QList<bool>{false, true, false} << false << 2 << 1;
}

void TestListSharing::concurrentRequestsJoin()
{
    QFETCH(QList<bool>, chalani);
    QFETCH(bool, sharing);
    QFETCH(int, dartaTransfers);
    QFETCH(int, chalaniTransfers);

    // What a page on its own sees, for comparison.
    const QByteArray aloneDartas = RecordList::fromJson(kDartas).toJsonArray();
    const QByteArray aloneChalanis = RecordList::fromJson(kChalanis).toJsonArray();

    std::vector<QCoro::Task<Outcome<RecordList>>> tasks;
    for (bool c : chalani)
        tasks.push_back(captureOutcome(service(sharing).getRecords(c)));
    std::vector<Outcome<RecordList>> results;
    for (auto &t : tasks)
        results.push_back(QCoro::waitFor(std::move(t)));

    QCOMPARE(requestsFor("/dartas"), dartaTransfers);
    QCOMPARE(requestsFor("/chalanis"), chalaniTransfers);
    for (qsizetype i = 0; i < chalani.size(); ++i) {
        QVERIFY2(results[size_t(i)].ok(), qPrintable(results[size_t(i)].error));
        const RecordList &list = *results[size_t(i)].value;
        QCOMPARE(list.toJsonArray(), chalani[i] ? aloneChalanis : aloneDartas);
        QCOMPARE(list.size(), chalani[i] ? 1 : 2);
    }
    if (sharing) {
        // Joined pages hold the one parse.
        for (qsizetype i = 1; i < chalani.size(); ++i)
            for (qsizetype k = 0; k < i; ++k)
                if (chalani[i] == chalani[k])
                    QVERIFY(results[size_t(i)].value->sharesDataWith(*results[size_t(k)].value));
        QCOMPARE(m_fetches.transfers(), dartaTransfers + chalaniTransfers);
    }
    // One cache write per transfer.
    QCOMPARE(m_prefs->writeCount(), dartaTransfers + chalaniTransfers);
    QCOMPARE(*m_prefs->value("cached_dartas"), aloneDartas);
}

void TestListSharing::errorIsShared()
{
    m_prefs->setValue("cached_dartas", "[{\"id\":5}]");
    m_server->on("GET", "/dartas", {.status = 500, .body = "{}", .delayMs = 150});
    std::vector<QCoro::Task<Outcome<RecordList>>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(captureOutcome(service().getRecords(RegisterKind::Darta)));
    for (auto &t : tasks) {
        const auto r = QCoro::waitFor(std::move(t));
        QVERIFY(!r.ok());
        QCOMPARE(r.kind, ServiceError::Kind::Status);
        QCOMPARE(r.error, QStringLiteral("Failed to load darta records."));
    }
    QCOMPARE(requestsFor("/dartas"), 1);
    // The cache keeps its copy.
    QCOMPARE(*m_prefs->value("cached_dartas"), QByteArray("[{\"id\":5}]"));
    // The failure is not remembered: the next request asks again.
    m_server->on("GET", "/dartas", {.body = kDartas});
    const auto again = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY2(again.ok(), qPrintable(again.error));
    QCOMPARE(requestsFor("/dartas"), 2);
}

void TestListSharing::laterRequestFetchesAnew()
{
    const auto first = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(first.ok());
    const QByteArray changed = R"([{"id":1,"subject":"नयाँ"}])";
    m_server->on("GET", "/dartas", {.body = changed});
    const auto second = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(second.ok());
    QCOMPARE(requestsFor("/dartas"), 2);
    QCOMPARE(second.value->toJsonArray(), changed);
}

void TestListSharing::heldFetchServesLateRequests()
{
    // A fetch that ended before the hold is not joined: the hold starts afresh.
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Darta)).ok());
    m_fetches.hold();
    const auto first = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(first.ok());
    QCOMPARE(requestsFor("/dartas"), 2);
    // While held, a request after the fetch ended gets its list.
    m_server->on("GET", "/dartas", {.body = R"([{"id":7}])"});
    const auto late = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(late.ok());
    QCOMPARE(requestsFor("/dartas"), 2);
    QVERIFY(late.value->sharesDataWith(*first.value));
    // A failure is not kept, even while held: the next request asks again.
    m_server->on("GET", "/chalanis", {.status = 503, .body = "{}"});
    QVERIFY(!awaitOutcome(service().getRecords(RegisterKind::Chalani)).ok());
    m_server->on("GET", "/chalanis", {.body = kChalanis});
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Chalani)).ok());
    QCOMPARE(requestsFor("/chalanis"), 2);
    // Once released, requests fetch anew.
    m_fetches.release();
    QVERIFY(!m_fetches.held());
    const auto after = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(after.ok());
    QCOMPARE(requestsFor("/dartas"), 3);
    QCOMPARE(after.value->toJsonArray(), QByteArray(R"([{"id":7}])"));
}

void TestListSharing::joinedHoldKeepsWhatEndedInIt()
{
    m_fetches.hold(); // the dashboard, making its pages
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Chalani)).ok());
    // A page that joins the hold now keeps the ended fetch joinable (a new
    // hold would have dropped it) after the dashboard lets go.
    m_fetches.joinHold();
    const auto joined = awaitOutcome(service().getRecords(RegisterKind::Chalani));
    QVERIFY(joined.ok());
    QCOMPARE(requestsFor("/chalanis"), 1);
    m_fetches.release();
    QVERIFY(m_fetches.held());
    const auto late = awaitOutcome(service().getRecords(RegisterKind::Chalani));
    QVERIFY(late.ok());
    QCOMPARE(requestsFor("/chalanis"), 1);
    QVERIFY(late.value->sharesDataWith(*joined.value));
    // The last release drops it.
    m_fetches.release();
    QVERIFY(!m_fetches.held());
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Chalani)).ok());
    QCOMPARE(requestsFor("/chalanis"), 2);
    // Without a hold under way, joining one starts it afresh.
    m_fetches.joinHold();
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Chalani)).ok());
    QCOMPARE(requestsFor("/chalanis"), 3);
    m_fetches.release();
}

void TestListSharing::otherSessionFetchesOnItsOwn()
{
    auto first = captureOutcome(service().getRecords(RegisterKind::Darta));
    m_secure.set("auth_token", "another");
    auto second = captureOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY(QCoro::waitFor(std::move(first)).ok());
    QVERIFY(QCoro::waitFor(std::move(second)).ok());
    QCOMPARE(requestsFor("/dartas"), 2);
    QCOMPARE(m_server->received().at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(m_server->received().at(1).header("authorization"), QByteArray("Bearer another"));
}

QTEST_GUILESS_MAIN(TestListSharing)
#include "tst_listsharing.moc"
