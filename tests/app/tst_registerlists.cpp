// The register lists the pages share: readers at the same time share one
// transfer and one parse, a later reader takes the current list, a refresh
// fetches anew for its page alone, failures are shared but not kept, and a
// page opened after a save shows the register as the server has it after
// the save, even while a list fetch that began before the save still runs.
#include "appservices.h"
#include "awaitoutcome.h"
#include "registerlists.h"
#include "registerviewcontroller.h"
#include "scriptedserver.h"

#include <QStandardPaths>
#include <QTest>

using Content = RegisterViewController::Content;

namespace {

const QByteArray kBefore = R"([{"id":1,"dartaNumber":1,"subject":"old"}])";
const QByteArray kAfter =
    R"([{"id":1,"dartaNumber":1,"subject":"changed"},{"id":2,"dartaNumber":2,"subject":"new"}])";

void open(RegisterViewController &view, AppServices &services)
{
    view.setServices(&services);
    view.componentComplete();
}

QString subjectOf(RegisterViewController &view, int row)
{
    QAbstractItemModel *model = view.model();
    return model->data(model->index(row, 0), model->roleNames().key("subject")).toString();
}

const QByteArray kDartas = R"([{"id":1,"subject":"क"},{"id":2,"subject":"ख"}])";
const QByteArray kChalanis = R"({"data":[{"id":9,"chalaniNumber":"C-9"}]})";

int requestsFor(const ScriptedServer &server, const QByteArray &path)
{
    int n = 0;
    for (const auto &r : server.received())
        n += r.path == path;
    return n;
}

} // namespace

class TestRegisterLists : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<AppServices> m_services;
    std::shared_ptr<MemorySecureStore> m_secure;
    RegisterLists &lists() { return m_services->registerLists(); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void readersShareOneTransfer_data();
    void readersShareOneTransfer();
    void failureIsSharedNotKept();
    void reloadServesItsPageOnly();
    void olderFetchNeverReplacesNewer();
    void otherSessionFetchesOnItsOwn();
    void viewAfterSaveShowsTheSave_data();
    void viewAfterSaveShowsTheSave();
};

void TestRegisterLists::init()
{
    m_server = std::make_unique<ScriptedServer>();
    m_server->on("GET", "/dartas", {.body = kDartas, .delayMs = 150});
    m_server->on("GET", "/chalanis", {.body = kChalanis, .delayMs = 150});
    m_services = std::make_unique<AppServices>();
    m_services->setServer(ServerAddress::parse(m_server->baseUrl()));
    m_secure = std::make_shared<MemorySecureStore>();
    m_secure->set("auth_token", "tok");
    m_services->setSecureStore(m_secure);
}

void TestRegisterLists::readersShareOneTransfer_data()
{
    QTest::addColumn<QList<bool>>("chalani"); // one reader each, started together
    QTest::addColumn<int>("dartaTransfers");
    QTest::addColumn<int>("chalaniTransfers");
    QTest::newRow("three pages, one register") << QList<bool>{false, false, false} << 1 << 0;
    QTest::newRow("five pages, both registers")
        << QList<bool>{false, true, false, true, false} << 1 << 1;
}

void TestRegisterLists::readersShareOneTransfer()
{
    QFETCH(QList<bool>, chalani);
    QFETCH(int, dartaTransfers);
    QFETCH(int, chalaniTransfers);
    auto *prefs = dynamic_cast<MemoryPreferencesStore *>(m_services->preferences());
    QVERIFY(prefs);
    // What a page on its own sees, for comparison.
    const QByteArray aloneDartas = RecordList::fromJson(kDartas).toJsonArray();
    const QByteArray aloneChalanis = RecordList::fromJson(kChalanis).toJsonArray();
    const auto kindOf = [](bool c) { return c ? RegisterKind::Chalani : RegisterKind::Darta; };

    std::vector<QCoro::Task<Outcome<RecordList>>> tasks;
    for (bool c : chalani)
        tasks.push_back(captureOutcome(lists().snapshot(kindOf(c))));
    QCOMPARE(lists().state(RegisterKind::Darta), RegisterLists::State::Loading);
    std::vector<Outcome<RecordList>> results;
    for (auto &t : tasks)
        results.push_back(QCoro::waitFor(std::move(t)));

    QCOMPARE(requestsFor(*m_server, "/dartas"), dartaTransfers);
    QCOMPARE(requestsFor(*m_server, "/chalanis"), chalaniTransfers);
    QCOMPARE(lists().transfers(), dartaTransfers + chalaniTransfers);
    QCOMPARE(prefs->writeCount(), dartaTransfers + chalaniTransfers); // one cache write each
    for (qsizetype i = 0; i < chalani.size(); ++i) {
        QVERIFY2(results[size_t(i)].ok(), qPrintable(results[size_t(i)].error));
        const RecordList &list = *results[size_t(i)].value;
        QCOMPARE(list.toJsonArray(), chalani[i] ? aloneChalanis : aloneDartas);
        for (qsizetype k = 0; k < i; ++k)
            if (chalani[i] == chalani[k])
                QVERIFY(list.sharesDataWith(*results[size_t(k)].value)); // the one parse
    }

    // A page made after the fetch ended takes the same list, without a transfer.
    const auto late = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(late.ok());
    QCOMPARE(requestsFor(*m_server, "/dartas"), 1);
    QVERIFY(late.value->sharesDataWith(lists().current(RegisterKind::Darta)));
    QCOMPARE(lists().state(RegisterKind::Darta), RegisterLists::State::Ready);
}

void TestRegisterLists::failureIsSharedNotKept()
{
    m_server->on("GET", "/dartas", {.status = 500, .body = "{}", .delayMs = 150});
    std::vector<QCoro::Task<Outcome<RecordList>>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(captureOutcome(lists().snapshot(RegisterKind::Darta)));
    for (auto &t : tasks) {
        const auto r = QCoro::waitFor(std::move(t));
        QVERIFY(!r.ok());
        QCOMPARE(r.error, QStringLiteral("Failed to load darta records."));
    }
    QCOMPARE(requestsFor(*m_server, "/dartas"), 1);
    QCOMPARE(lists().state(RegisterKind::Darta), RegisterLists::State::Failed);
    QCOMPARE(lists().error(RegisterKind::Darta), QStringLiteral("Failed to load darta records."));
    // The next reader (a page made late, or a Retry) asks again.
    m_server->on("GET", "/dartas", {.body = kDartas});
    const auto again = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY2(again.ok(), qPrintable(again.error));
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
    QCOMPARE(lists().state(RegisterKind::Darta), RegisterLists::State::Ready);
    QVERIFY(lists().error(RegisterKind::Darta).isEmpty());
}

void TestRegisterLists::reloadServesItsPageOnly()
{
    const auto first = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(first.ok());
    const QByteArray changed = R"([{"id":1,"subject":"नयाँ"}])";
    m_server->on("GET", "/dartas", {.body = changed});
    const auto refreshed = awaitOutcome(lists().reload(RegisterKind::Darta));
    QVERIFY(refreshed.ok());
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
    QCOMPARE(refreshed.value->toJsonArray(), changed);
    // The other page's snapshot is untouched; the next reader takes the new list.
    QCOMPARE(first.value->toJsonArray(), RecordList::fromJson(kDartas).toJsonArray());
    const auto next = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(next.value->sharesDataWith(*refreshed.value));
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
}

void TestRegisterLists::olderFetchNeverReplacesNewer()
{
    m_server->on("GET", "/dartas", {.body = kDartas, .delayMs = 600});
    auto slow = captureOutcome(lists().snapshot(RegisterKind::Darta));
    QTRY_COMPARE(requestsFor(*m_server, "/dartas"), 1);
    const QByteArray newer = R"([{"id":3}])";
    m_server->on("GET", "/dartas", {.body = newer});
    const auto refreshed = awaitOutcome(lists().reload(RegisterKind::Darta));
    QVERIFY(refreshed.ok());
    QVERIFY(QCoro::waitFor(std::move(slow)).ok()); // ends after the refresh
    QCOMPARE(lists().current(RegisterKind::Darta).toJsonArray(), newer);
    const auto next = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QCOMPARE(next.value->toJsonArray(), newer);
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
}

void TestRegisterLists::otherSessionFetchesOnItsOwn()
{
    auto first = captureOutcome(lists().snapshot(RegisterKind::Darta));
    m_secure->set("auth_token", "another");
    auto second = captureOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(QCoro::waitFor(std::move(first)).ok());
    QVERIFY(QCoro::waitFor(std::move(second)).ok());
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
    QCOMPARE(m_server->received().at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(m_server->received().at(1).header("authorization"), QByteArray("Bearer another"));
    // The list of the session now signed in is kept; the other one's is not reused.
    m_secure->set("auth_token", "tok");
    QVERIFY(awaitOutcome(lists().snapshot(RegisterKind::Darta)).ok());
    QCOMPARE(requestsFor(*m_server, "/dartas"), 3);
}

void TestRegisterLists::viewAfterSaveShowsTheSave_data()
{
    QTest::addColumn<bool>("create"); // else an update of record 1
    QTest::newRow("create") << true;
    QTest::newRow("update") << false;
}

void TestRegisterLists::viewAfterSaveShowsTheSave()
{
    QFETCH(bool, create);
    ScriptedServer server;
    server.on("GET", "/dartas", {.body = kBefore, .delayMs = 800});
    server.on("POST", "/dartas", {.status = 201, .body = R"({"id":2,"subject":"new"})"});
    server.on("PUT", "/dartas/1", {.body = R"({"id":1,"subject":"changed"})"});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));

    // A view opens and its (slow) list fetch is under way.
    RegisterViewController first;
    first.setNewestFirst(false); // rows in the server's order
    open(first, services);
    QTRY_COMPARE(server.requestCount(), 1);

    // A quick save goes through while that fetch still runs.
    server.on("GET", "/dartas", {.body = kAfter});
    const RegistryService registry = services.registryService();
    if (create) {
        NewRecordInput input;
        input.subject = QStringLiteral("new");
        const auto saved = awaitOutcome(registry.createRecord(RegisterKind::Darta, input));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
    } else {
        const auto saved = awaitOutcome(registry.updateRecord(
            RegisterKind::Darta, 1, Record::parse(R"({"subject":"changed"})")));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
    }
    QCOMPARE(first.content(), Content::Spinner); // the first fetch has not answered yet

    // The view opened after the save shows the register after the save.
    RegisterViewController second;
    second.setNewestFirst(false);
    open(second, services);
    QTRY_VERIFY(second.content() == Content::Table);
    QCOMPARE(second.model()->rowCount(), 2);
    QCOMPARE(subjectOf(second, 0), QStringLiteral("changed"));

    // The first view keeps the list its own fetch brought.
    QTRY_VERIFY(first.content() == Content::Table);
    QCOMPARE(first.model()->rowCount(), 1);
    QCOMPARE(subjectOf(first, 0), QStringLiteral("old"));
}

QTEST_MAIN(TestRegisterLists)
#include "tst_registerlists.moc"
