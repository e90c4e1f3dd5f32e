// RegistryService against a scripted server: list shapes and failures,
// creation bodies, updates and the cache merge, cache failures.
#include "awaitoutcome.h"
#include "backend/registers/registryservice.h"
#include "platform/preferencesstore.h"
#include "platform/securestore.h"
#include "scriptedserver.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {

// A preferences store whose writes (or reads) fail, as a full disk would.
class FailingPreferencesStore : public MemoryPreferencesStore
{
public:
    // Off by default, so reads answer and only write fails. setValue and value are not overridden,
    // which lets a test fill the store before the failures count.
    bool failReads = false;
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        if (failReads) throw ServiceError(ServiceError::Kind::Store, "read failed");
        co_return value(key);
    }
    QCoro::Task<void> write(QString, QByteArray) override
    {
        throw ServiceError(ServiceError::Kind::Store, "disk full");
        // Never reached, but its presence makes write a coroutine. Without it the throw would
        // leave the call itself instead of surfacing when the returned task is awaited.
        co_return;
    }
};

bool isArrayOfObjects(const QByteArray &text)
{
    // Parse exceptions are turned off here; unreadable text gives a discarded value, which the
    // array check below rejects. An empty array passes, since there is no element to refuse.
    const Record r = Record::parse(text.toStdString(), nullptr, false);
    if (!r.is_array()) return false;
    for (const Record &e : r)
        if (!e.is_object()) return false;
    return true;
}

} // namespace

// A test prepares replies on the scripted server, runs a service call to its end with
// awaitOutcome, and then checks the outcome, the request the server saw or the bytes left in the
// cache. Each register has its own cache entry, "cached_dartas" or "cached_chalanis". init runs
// before each data row, so neither queued replies nor cached bytes pass from one row to the next.
class TestRegistryService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listShapes_data();
    void listShapes();
    void listFailures_data();
    void listFailures();
    void bearerOnlyWhenStored();
    void largeRegister();
    void creationBody_data();
    void creationBody();
    void createAnswers_data();
    void createAnswers();
    void updateAnswers_data();
    void updateAnswers();
    void updateRefusedBeforeSending_data();
    void updateRefusedBeforeSending();
    void updateCache_data();
    void updateCache();
    void cacheFailureKeepsUpdateSuccess_data();
    void cacheFailureKeepsUpdateSuccess();

private:
    // Builds a new service on every call, around pointers to this fixture's members, so changes to
    // the stores or the server between two calls are seen by the second. Passing prefs swaps in
    // another store, which must outlive the call.
    RegistryService service(PreferencesStore *prefs = nullptr)
    {
        ServiceContext c;
        c.network = &m_nam;
        c.secureStore = m_secure.get();
        c.preferences = prefs ? prefs : m_prefs.get();
        c.server = ServerAddress::parse(m_server->baseUrl());
        c.inactivityTimeoutMs = 2000;
        return RegistryService(c);
    }
    QNetworkAccessManager m_nam;
    std::unique_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<MemoryPreferencesStore> m_prefs;
    std::unique_ptr<ScriptedServer> m_server;
};

void TestRegistryService::init()
{
    m_server = std::make_unique<ScriptedServer>();
    m_prefs = std::make_unique<MemoryPreferencesStore>();
    m_secure = std::make_unique<MemorySecureStore>();
    QVERIFY(awaitOutcome(m_secure->write("auth_token", "tok")).ok());
}

void TestRegistryService::listShapes_data()
{
    QTest::addColumn<bool>("chalani");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("ids");
    // One id is a number and one is text; both must come out as text, "1" and "b2".
    const QByteArray records = R"([{"id":1,"subject":"क"},{"id":"b2","subject":"ख"}])";
    QTest::newRow("bare array") << false << records << QStringList{"1", "b2"};
    QTest::newRow("under data") << false << QByteArray(R"({"data":)" + records + "}")
                                << QStringList{"1", "b2"};
    QTest::newRow("chalani, under data")
        << true << QByteArray(R"({"data":)" + records + "}") << QStringList{"1", "b2"};
    // Valid JSON that holds no list counts as an empty register, not as a failure; the same goes
    // for null and a plain number below.
    QTest::newRow("empty object") << false << QByteArray("{}") << QStringList{};
    QTest::newRow("data a number") << false << QByteArray(R"({"data":3})") << QStringList{};
    QTest::newRow("null") << true << QByteArray("null") << QStringList{};
    QTest::newRow("a number") << false << QByteArray("7") << QStringList{};
}

void TestRegistryService::listShapes()
{
    QFETCH(bool, chalani);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, ids);
    m_server->enqueue({.body = body});
    const auto r =
        awaitOutcome(service().getRecords(chalani ? RegisterKind::Chalani : RegisterKind::Darta));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(m_server->last().path, chalani ? QByteArray("/chalanis") : QByteArray("/dartas"));
    QStringList got;
    for (qsizetype i = 0; i < r.value->size(); ++i)
        got << r.value->text(i, RecordList::Id);
    QCOMPARE(got, ids);
    // The cache holds a valid register copy with the same records.
    const auto cached = m_prefs->value(chalani ? "cached_chalanis" : "cached_dartas");
    QVERIFY(cached.has_value());
    // Whatever shape the answer had, the entry is a bare array: a body under "data" is stored
    // without its wrapper, and an answer of null as an array with no elements.
    QVERIFY(isArrayOfObjects(*cached));
    QCOMPARE(RecordList::fromJson(*cached).size(), ids.size());
    // A fetch of one register must not create the other's entry.
    QVERIFY(!m_prefs->value(chalani ? "cached_dartas" : "cached_chalanis"));
}

void TestRegistryService::listFailures_data()
{
    QTest::addColumn<bool>("chalani");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error"); // exact, or a part when it begins with "~"
    const int normal = int(ScriptedServer::Mode::Normal);
    // A good body, so in the rows that use it the status alone causes the failure.
    const QByteArray ok = R"([{"id":1}])";
    QTest::newRow("500 darta") << false << 500 << ok << normal
                               << QStringLiteral("Failed to load darta records.");
    QTest::newRow("401 chalani") << true << 401 << ok << normal
                                 << QStringLiteral("Failed to load chalani records.");
    // Fetching does not take 201 as success, though creation does.
    QTest::newRow("201 is not 200")
        << false << 201 << ok << normal << QStringLiteral("Failed to load darta records.");
    QTest::newRow("redirect") << false << 302 << QByteArray() << normal
                              << QStringLiteral("Failed to load darta records.");
    // One element that is not an object spoils the whole list; the good record before it is not
    // returned.
    QTest::newRow("element not object") << false << 200 << QByteArray(R"([{"id":1},"x"])") << normal
                                        << QStringLiteral("~Type error");
    QTest::newRow("undecodable") << false << 200 << QByteArray("<html>") << normal
                                 << QStringLiteral("~JSON parse error");
    // The announced length fits the cut text, so the transfer succeeds and only the parser can
    // notice that the list is incomplete.
    QTest::newRow("JSON cut, length honest") << false << 200 << QByteArray(R"([{"id":1},{"i)")
                                             << normal << QStringLiteral("~JSON parse error");
    // Here the body is valid JSON but the connection ends before all of it is sent, so the error
    // has to name the network, not the parser.
    QTest::newRow("body cut half way")
        << false << 200 << QByteArray(R"([{"id":1},{"id":2}])")
        << int(ScriptedServer::Mode::CutHalfway) << QStringLiteral("~network");
}

void TestRegistryService::listFailures()
{
    QFETCH(bool, chalani);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, mode);
    QFETCH(QString, error);
    // An earlier copy with its own id, so that any write by the failed fetch would show.
    const QByteArray before = R"([{"id":"kept"}])";
    const QString key = chalani ? "cached_chalanis" : "cached_dartas";
    m_prefs->setValue(key, before);
    const ScriptedServer::Reply reply{
        .status = status, .body = body, .mode = ScriptedServer::Mode(mode)};
    m_server->enqueue(reply);
    m_server->enqueue(reply); // in case Qt sends it again after a cut connection
    const auto r =
        awaitOutcome(service().getRecords(chalani ? RegisterKind::Chalani : RegisterKind::Darta));
    QVERIFY(!r.ok());
    if (error.startsWith('~'))
        QVERIFY2(r.error.contains(error.mid(1)), qPrintable(r.error));
    else
        QCOMPARE(r.error, error);
    QCOMPARE(*m_prefs->value(key), before); // a failed fetch leaves the cache alone
}

void TestRegistryService::bearerOnlyWhenStored()
{
    m_server->on("GET", "/dartas", {.body = "[]"});
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Darta)).ok());
    QCOMPARE(m_server->last().header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(m_server->last().header("Content-Type"), QByteArray("application/json"));

    QVERIFY(awaitOutcome(m_secure->remove("auth_token")).ok());
    QVERIFY(awaitOutcome(service().getRecords(RegisterKind::Darta)).ok());
    // With the token removed the header is absent altogether, not sent with an empty value.
    QVERIFY(!m_server->last().hasHeader("Authorization"));
    QCOMPARE(m_server->last().header("Content-Type"), QByteArray("application/json"));
}

void TestRegistryService::largeRegister()
{
    // About 50 MB of records.
    QByteArray body = "[";
    const QByteArray subject = QStringLiteral("स्थानीय तहको बजेट सम्बन्धी पत्र ").repeated(8).toUtf8();
    int n = 0;
    // The loop counts bytes, not records, and leaves n as the number of records. Ids run from 0,
    // Darta numbers from 1, so the last record has id n - 1 and number n, as checked below.
    while (body.size() < 50 * 1024 * 1024) {
        if (n) body += ',';
        body += R"({"id":)" + QByteArray::number(n) + R"(,"dartaNumber":")" +
                QByteArray::number(n + 1) + R"(","subject":")" + subject + R"(","remarks":null})";
        ++n;
    }
    body += ']';
    m_server->enqueue({.body = body});
    const auto r = awaitOutcome(service().getRecords(RegisterKind::Darta));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.value->size(), n);
    QCOMPARE(r.value->text(n - 1, RecordList::DartaNumber), QString::number(n));
    // A remarks field that is null counts as not present.
    QVERIFY(!r.value->has(0, RecordList::Remarks));
    // Equal sizes show that the answer, already a compact bare array, went to the cache without
    // growing or shrinking.
    QCOMPARE(m_prefs->value("cached_dartas")->size(), body.size());
}

void TestRegistryService::creationBody_data()
{
    QTest::addColumn<bool>("chalani");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("attached"); // "-" : not given
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("expected");
    // Subject, receiverInfo and document type go out trimmed; date, remarks, file path and the
    // extra fields keep their blanks. Nulls among the extra fields are sent as null and not
    // dropped.
    QTest::newRow("darta, all")
        << false << QStringLiteral(" note ") << QStringLiteral(" C:\\a.pdf")
        << QByteArray(R"({"receivedPatraDate":null,"receiverName":" Hari ","receivedDate":null})")
        << QByteArray(R"({"subject":"विषय","documentDate":" 2024-01-02","receiverInfo":"कार्यालय",)"
                      R"("documentType":"पत्र","isConfidential":true,"remarks":" note ",)"
                      R"("attachedFile":" C:\\a.pdf","receivedPatraDate":null,)"
                      R"("receiverName":" Hari ","receivedDate":null})");
    // Empty remarks and a file that was not given leave their keys out of the body altogether.
    QTest::newRow("chalani, no remarks, no file")
        << true << QString() << QStringLiteral("-") << QByteArray(R"({"patraDate":null})")
        << QByteArray(R"({"subject":"विषय","documentDate":" 2024-01-02","receiverInfo":"कार्यालय",)"
                      R"("documentType":"पत्र","isConfidential":true,"patraDate":null})");
    // "X" takes over the place of subject at the front, while the unknown key "new" goes to the
    // end.
    QTest::newRow("empty file left out, extra overwrites in place")
        << true << QString() << QString() << QByteArray(R"({"subject":"X","new":1})")
        << QByteArray(R"({"subject":"X","documentDate":" 2024-01-02","receiverInfo":"कार्यालय",)"
                      R"("documentType":"पत्र","isConfidential":true,"new":1})");
}

void TestRegistryService::creationBody()
{
    QFETCH(bool, chalani);
    QFETCH(QString, remarks);
    QFETCH(QString, attached);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, expected);
    m_prefs->setValue("cached_dartas", "[]");
    m_prefs->setValue("cached_chalanis", "[]");
    // Taken after the two entries are set, so the comparison at the end covers createRecord alone.
    const int writes = m_prefs->writeCount();
    m_server->enqueue({.status = 201, .body = R"({"id":9,"subject":"विषय"})"});
    NewRecordInput in;
    in.subject = QStringLiteral("  विषय ");
    in.documentDate = QStringLiteral(" 2024-01-02");
    in.receiverInfo = QStringLiteral("कार्यालय  ");
    in.documentType = QStringLiteral(" पत्र");
    in.isConfidential = true;
    in.remarks = remarks;
    // "-" leaves attachedFile untouched, which is a different input from setting an empty path.
    if (attached != QLatin1String("-")) in.attachedFile = attached;
    in.extraFields = Record::parse(extra.toStdString());
    const auto r = awaitOutcome(
        service().createRecord(chalani ? RegisterKind::Chalani : RegisterKind::Darta, in));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(textOf(*r.value, "id"), QStringLiteral("9"));
    const auto got = m_server->last();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, chalani ? QByteArray("/chalanis") : QByteArray("/dartas"));
    // Compared byte for byte, so the order of the keys matters as well as their values.
    QCOMPARE(got.body, expected);
    QVERIFY(!got.header("Idempotency-Key").isEmpty());
    QCOMPARE(got.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(m_prefs->writeCount(), writes); // creation does not touch the cache
}

void TestRegistryService::createAnswers_data()
{
    QTest::addColumn<bool>("chalani");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("200 object") << false << 200 << QByteArray(R"({"id":1})") << QString();
    QTest::newRow("400 darta") << false << 400 << QByteArray(R"({"id":1})")
                               << QStringLiteral("Failed to create darta record.");
    QTest::newRow("500 chalani") << true << 500 << QByteArray()
                                 << QStringLiteral("Failed to create chalani record.");
    // An update accepts 204 with no body, but a creation has to answer with the new record.
    QTest::newRow("204 is not accepted")
        << true << 204 << QByteArray() << QStringLiteral("Failed to create chalani record.");
    // The status says success, yet without an object there is no record to hand back, so the call
    // fails.
    QTest::newRow("answer an array")
        << false << 201 << QByteArray("[1]")
        << QStringLiteral("Type error: the created record is not a JSON object");
    QTest::newRow("answer not JSON")
        << false << 201 << QByteArray("ok") << QStringLiteral("~parse");
}

void TestRegistryService::createAnswers()
{
    QFETCH(bool, chalani);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_server->enqueue({.status = status, .body = body});
    const auto r = awaitOutcome(service().createRecord(
        chalani ? RegisterKind::Chalani : RegisterKind::Darta, NewRecordInput{}));
    if (error.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.error));
    } else if (error.startsWith('~')) {
        QVERIFY2(r.error.contains(error.mid(1)), qPrintable(r.error));
    } else {
        QCOMPARE(r.error, error);
    }
}

void TestRegistryService::updateAnswers_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("path");
    // Empty means that the update must fail; "{}" is a success without a usable record.
    QTest::addColumn<QByteArray>("returned");
    QTest::addColumn<QByteArray>("cachedAfter"); // the record with id 12 afterwards

    const QByteArray sent = R"({"subject":"नयाँ","remarks":"r"})";
    // With no answer to merge, the sent fields go into the cached record: subject is replaced in
    // place, keep stays, remarks is added at the end. The caller gets an empty object.
    QTest::newRow("204, no body") << QByteArray("12") << 204 << QByteArray()
                                  << QByteArray("/dartas/12") << QByteArray("{}")
                                  << QByteArray(
                                         R"({"id":12,"subject":"नयाँ","keep":true,"remarks":"r"})");
    // The text id "12" finds the cached record whose id is the number 12, and that id stays a
    // number.
    QTest::newRow("numeric id and text id, same path")
        << QByteArray(R"("12")") << 200 << QByteArray() << QByteArray("/dartas/12")
        << QByteArray("{}") << QByteArray(R"({"id":12,"subject":"नयाँ","keep":true,"remarks":"r"})");
    // Blanks around the id are trimmed for the path and the cache lookup. The server's fields take
    // precedence over the sent ones, so its subject wins while the sent remarks stay.
    QTest::newRow("id with spaces")
        << QByteArray(R"("  12 ")") << 200 << QByteArray(R"({"id":12,"subject":"server"})")
        << QByteArray("/dartas/12") << QByteArray(R"({"id":12,"subject":"server"})")
        << QByteArray(R"({"id":12,"subject":"server","keep":true,"remarks":"r"})");
    // A record under "data" is unwrapped before it is returned and merged; its new field extra
    // comes after the sent remarks.
    QTest::newRow("inner data record")
        << QByteArray("12") << 200 << QByteArray(R"({"data":{"subject":"भित्र","extra":1}})")
        << QByteArray("/dartas/12") << QByteArray(R"({"subject":"भित्र","extra":1})")
        << QByteArray(R"({"id":12,"subject":"भित्र","keep":true,"remarks":"r","extra":1})");
    // A success status is enough for an update: a body that cannot be used is treated as an empty
    // record, here and in the next row, where creation would fail.
    QTest::newRow("undecodable body")
        << QByteArray("12") << 200 << QByteArray("not json") << QByteArray("/dartas/12")
        << QByteArray("{}") << QByteArray(R"({"id":12,"subject":"नयाँ","keep":true,"remarks":"r"})");
    QTest::newRow("answer an array")
        << QByteArray("12") << 200 << QByteArray("[1]") << QByteArray("/dartas/12")
        << QByteArray("{}") << QByteArray(R"({"id":12,"subject":"नयाँ","keep":true,"remarks":"r"})");
    // The slash becomes %2F and the space %20, so the id stays one path component. No cached
    // record has this id, so the cache keeps its old contents.
    QTest::newRow("id encoded as one component")
        << QByteArray(R"("a/b c")") << 200 << QByteArray() << QByteArray("/dartas/a%2Fb%20c")
        << QByteArray("{}") << QByteArray(R"({"id":12,"subject":"पुरानो","keep":true})");
    QTest::newRow("record not in cache")
        << QByteArray("99") << 200 << QByteArray(R"({"id":99})") << QByteArray("/dartas/99")
        << QByteArray(R"({"id":99})") << QByteArray(R"({"id":12,"subject":"पुरानो","keep":true})");
    // A refused update must not leave the sent fields in the cache.
    QTest::newRow("500") << QByteArray("12") << 500 << QByteArray() << QByteArray("/dartas/12")
                         << QByteArray()
                         << QByteArray(R"({"id":12,"subject":"पुरानो","keep":true})");
    QTest::newRow("3xx") << QByteArray("12") << 302 << QByteArray() << QByteArray("/dartas/12")
                         << QByteArray()
                         << QByteArray(R"({"id":12,"subject":"पुरानो","keep":true})");
    Q_UNUSED(sent);
}

void TestRegistryService::updateAnswers()
{
    QFETCH(QByteArray, id);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, returned);
    QFETCH(QByteArray, cachedAfter);
    // The record to change sits between two others, so a merge that moves, drops or adds a record
    // shows in the checks at the end.
    m_prefs->setValue("cached_dartas",
                      R"([{"id":1},{"id":12,"subject":"पुरानो","keep":true},{"id":"x"}])");
    m_server->enqueue({.status = status, .body = body});
    const Record fields = Record::parse(R"({"subject":"नयाँ","remarks":"r"})");
    const auto r = awaitOutcome(
        service().updateRecord(RegisterKind::Darta, Record::parse(id.toStdString()), fields));
    QCOMPARE(m_server->requestCount(), 1);
    const auto got = m_server->last();
    QCOMPARE(got.method, QByteArray("PUT"));
    QCOMPARE(got.path, path);
    // The request carries just the given fields; the id travels in the path only.
    QCOMPARE(got.body, records::toJsonBytes(fields));
    QVERIFY(!got.header("Idempotency-Key").isEmpty());
    if (returned.isEmpty()) {
        QCOMPARE(r.error, QStringLiteral("Failed to update record."));
    } else {
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(records::toJsonBytes(*r.value), returned);
    }
    const RecordList cache = RecordList::fromJson(*m_prefs->value("cached_dartas"));
    QCOMPARE(cache.size(), 3); // positions kept
    QCOMPARE(records::toJsonBytes(cache.record(1)), cachedAfter);
    QCOMPARE(cache.text(0, RecordList::Id), QStringLiteral("1"));
    QCOMPARE(cache.text(2, RecordList::Id), QStringLiteral("x"));
}

void TestRegistryService::updateRefusedBeforeSending_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("error");
    const QString idRequired = QStringLiteral("Record ID is required");
    const QByteArray one = R"({"subject":"s"})";
    QTest::newRow("empty id") << QByteArray(R"("")") << one << idRequired;
    QTest::newRow("blank id") << QByteArray(R"("   ")") << one << idRequired;
    QTest::newRow("null id") << QByteArray("null") << one << idRequired;
    QTest::newRow("empty fields") << QByteArray("5") << QByteArray("{}")
                                  << QStringLiteral(
                                         "At least one field is required to update a record");
    // Both arguments are bad here; the error names the id, which fixes the order of the checks.
    QTest::newRow("id checked first") << QByteArray("null") << QByteArray("{}") << idRequired;
}

void TestRegistryService::updateRefusedBeforeSending()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, fields);
    QFETCH(QString, error);
    const auto r =
        awaitOutcome(service().updateRecord(RegisterKind::Chalani, Record::parse(id.toStdString()),
                                            Record::parse(fields.toStdString())));
    QCOMPARE(r.error, error);
    QCOMPARE(r.kind, ServiceError::Kind::InvalidArgument);
    // Lets the event loop run a little, so that a request sent by mistake would reach the server
    // before the count is taken.
    QTest::qWait(20);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestRegistryService::updateCache_data()
{
    QTest::addColumn<QByteArray>("cached"); // "-" : no entry
    QTest::addColumn<QByteArray>("after");  // "-" : no entry
    // An update does not start a cache: an entry with one record would pass for the whole
    // register.
    QTest::newRow("no cache entry") << QByteArray("-") << QByteArray("-");
    // An entry that cannot be read as an array of objects is removed, not repaired; this covers
    // the next two rows as well.
    QTest::newRow("corrupted: not JSON") << QByteArray("[{\"id\":3,") << QByteArray("-");
    QTest::newRow("corrupted: an object")
        << QByteArray(R"({"data":[{"id":3}]})") << QByteArray("-");
    QTest::newRow("corrupted: not objects") << QByteArray("[3,4]") << QByteArray("-");
    QTest::newRow("record not present")
        << QByteArray(R"([{"id":4}])") << QByteArray(R"([{"id":4}])");
    QTest::newRow("record without id") << QByteArray(R"([{"x":3}])") << QByteArray(R"([{"x":3}])");
    // The number 3 finds the text id "3". The sent "s" is overwritten by the server's, n is added
    // last, and the entry is rewritten without the original blanks.
    QTest::newRow("merged in place")
        << QByteArray(R"([ {"id":4}, {"a":1,"id":"3","b":2} ])")
        << QByteArray(R"([{"id":4},{"a":1,"id":"3","b":2,"s":"server","n":1}])");
}

void TestRegistryService::updateCache()
{
    QFETCH(QByteArray, cached);
    QFETCH(QByteArray, after);
    if (cached != "-") m_prefs->setValue("cached_chalanis", cached);
    m_server->enqueue({.body = R"({"s":"server","n":1})"});
    const auto r = awaitOutcome(
        service().updateRecord(RegisterKind::Chalani, 3, Record::parse(R"({"s":"sent"})")));
    QVERIFY2(r.ok(), qPrintable(r.error)); // the update succeeded whatever the cache held
    QCOMPARE(m_server->last().path, QByteArray("/chalanis/3"));
    const auto now = m_prefs->value("cached_chalanis");
    if (after == "-")
        QVERIFY(!now.has_value());
    else
        QCOMPARE(*now, after);
}

void TestRegistryService::cacheFailureKeepsUpdateSuccess_data()
{
    QTest::addColumn<bool>("failReads");
    QTest::newRow("write fails") << false;
    QTest::newRow("read fails") << true;
}

void TestRegistryService::cacheFailureKeepsUpdateSuccess()
{
    QFETCH(bool, failReads);
    FailingPreferencesStore prefs;
    // In the first row the entry is read and writing it back fails; in the second the read already
    // fails. Both ways the server has accepted the update, so the caller must see success.
    prefs.failReads = failReads;
    prefs.setValue("cached_dartas", R"([{"id":1}])");
    m_server->enqueue({.body = R"({"id":1,"s":2})"});
    const auto r = awaitOutcome(
        service(&prefs).updateRecord(RegisterKind::Darta, 1, Record::parse(R"({"s":2})")));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(textOf(*r.value, "s"), QStringLiteral("2"));

    // A fetch whose cache write fails still gives the list.
    m_server->enqueue({.body = R"([{"id":1}])"});
    const auto list = awaitOutcome(service(&prefs).getRecords(RegisterKind::Darta));
    QVERIFY2(list.ok(), qPrintable(list.error));
    QCOMPARE(list.value->size(), 1);
}

QTEST_GUILESS_MAIN(TestRegistryService)
#include "tst_registryservice.moc"
