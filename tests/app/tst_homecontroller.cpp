// The home overview's counts (Darta then Chalani, silent failure keeping the
// previous counts, "..." while loading) and its shortcut table and columns.
#include "appservices.h"
#include "homecontroller.h"
#include "registertable.h"
#include "scriptedserver.h"

#include <QColor>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Checks HomeController in two parts. The counts run through a real AppServices to a local
// ScriptedServer: setServices() starts the first fetch, fetchCounts() a later one, and the tests
// wait for loading() to fall before reading the counts. Server answers must therefore be in place
// before setServices(). The shortcut and column tests need neither server nor services and compare
// the tables with fixed expected rows.
class TestHomeController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void countsInOrder();
    void firstCountsTakeTheCurrentLists();
    void failureKeepsCounts_data();
    void failureKeepsCounts();
    void unreachableGivesZero();
    void shortcuts_data();
    void shortcuts();
    void columns_data();
    void columns();

private:
    // Builds a JSON array of n records with ids from 1, with a comma before each but the first:
    // list(2) is [{"id":1},{"id":2}] and list(0) is []. The tests need only its length.
    static QByteArray list(int n)
    {
        QByteArray out = "[";
        for (int i = 0; i < n; ++i)
            out += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i + 1) + "}";
        return out + "]";
    }
};

void TestHomeController::countsInOrder()
{
    ScriptedServer server;
    // Answers set with on() are tied to a path, so they fit whichever request comes first; the
    // order is proved by received() below.
    server.on("GET", "/dartas", {.body = list(3)});
    server.on("GET", "/chalanis", {.body = list(5)});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    HomeController home;
    // The home counts as loading even before it has services, so the page shows dots rather than a
    // zero at first.
    QVERIFY(home.loading());
    QCOMPARE(home.dartaValue(), u"..."_qs);
    home.setServices(&services); // the first fetch starts with the page
    QTRY_VERIFY(!home.loading());
    QCOMPARE(home.dartaCount(), 3);
    QCOMPARE(home.chalaniCount(), 5);
    QCOMPARE(home.dartaValue(), u"3"_qs);
    QCOMPARE(home.chalaniValue(), u"5"_qs);
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.received().at(0).path, QByteArray("/dartas"));
    QCOMPARE(server.received().at(1).path, QByteArray("/chalanis"));
}

void TestHomeController::firstCountsTakeTheCurrentLists()
{
    // Pages made before the home have asked for both lists; the Chalani
    // list came before the home asked for it. The first counts take the
    // lists those pages got, without transfers of their own.
    ScriptedServer server;
    // The delay keeps this transfer running when the home asks for its counts, so the home has to
    // join it. The Chalani list, awaited below, has already arrived, which covers the other case.
    server.on("GET", "/dartas", {.body = list(3), .delayMs = 300});
    server.on("GET", "/chalanis", {.body = list(5)});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    auto dartas = services.registerLists().snapshot(RegisterKind::Darta);
    auto chalanis = services.registerLists().snapshot(RegisterKind::Chalani);
    QCOMPARE(QCoro::waitFor(std::move(chalanis)).size(), 5);
    HomeController home;
    home.setServices(&services);
    QTRY_VERIFY(!home.loading());
    QCOMPARE(home.dartaCount(), 3);
    QCOMPARE(home.chalaniCount(), 5);
    QCOMPARE(server.requestCount(), 2); // one transfer per register
    // The page that asked first still gets its full list, though the home shared the same
    // transfer.
    QCOMPARE(QCoro::waitFor(std::move(dartas)).size(), 3);

    // "Live Refresh" fetches anew.
    home.fetchCounts();
    QTRY_VERIFY(!home.loading());
    // Two transfers for the first counts plus two for the refresh: fetchCounts() must not reuse
    // the lists already held.
    QCOMPARE(server.requestCount(), 4);
}

void TestHomeController::failureKeepsCounts_data()
{
    QTest::addColumn<int>("dartaStatus");
    QTest::addColumn<int>("chalaniStatus");
    QTest::addColumn<int>("requests");
    QTest::newRow("darta fails: chalani not asked") << 500 << 200 << 1;
    // Darta answers with nine records here, yet its count must stay at 2: neither count may change
    // unless both lists came.
    QTest::newRow("chalani fails") << 200 << 500 << 2;
}

void TestHomeController::failureKeepsCounts()
{
    QFETCH(int, dartaStatus);
    QFETCH(int, chalaniStatus);
    QFETCH(int, requests);
    ScriptedServer server;
    // Queued answers are handed out in order, not by path, so the first belongs to Darta and the
    // second to Chalani.
    server.enqueue({.body = list(2)});
    server.enqueue({.body = list(4)});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    HomeController home;
    home.setServices(&services);
    QTRY_VERIFY(!home.loading());
    QCOMPARE(home.dartaCount(), 2);
    QCOMPARE(home.chalaniCount(), 4);

    // From here requestCount() covers the second fetch alone, which is what the requests column
    // expects.
    server.clearReceived();
    // The failed answers also carry nine records, so a controller that read the body without
    // heeding the status would show 9.
    server.enqueue({.status = dartaStatus, .body = list(9)});
    server.enqueue({.status = chalaniStatus, .body = list(9)});
    QSignalSpy changed(&home, &HomeController::countsChanged);
    home.fetchCounts();
    QVERIFY(home.loading());
    // The dots return during a refresh, although a count of 4 is already known.
    QCOMPARE(home.chalaniValue(), u"..."_qs);
    QTRY_VERIFY(!home.loading());
    QCOMPARE(home.dartaCount(), 2);
    QCOMPARE(home.chalaniCount(), 4);
    QCOMPARE(home.dartaValue(), u"2"_qs);
    // Leaves time for a stray Chalani request to reach the server before the requests are counted.
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), requests);
}

void TestHomeController::unreachableGivesZero()
{
    ScriptedServer server;
    server.on("GET", "/dartas", {.mode = ScriptedServer::Mode::CloseNoAnswer});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    HomeController home;
    home.setServices(&services);
    QTRY_VERIFY(!home.loading());
    // With no earlier counts to keep, a failed first fetch ends at 0 and the dots go away.
    QCOMPARE(home.dartaValue(), u"0"_qs);
    QCOMPARE(home.chalaniValue(), u"0"_qs);
}

void TestHomeController::shortcuts_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("tone"); // empty: the target register's light colour
    using P = DashPage::Page;
    // Both arrays run in card order and are read by the same index. Cards 9 and 10 open the same
    // page and differ here only in tone; card 8 has the empty tone.
    const P targets[] = {P::CreateChalani, P::ChalaniRecords, P::CreateDarta,   P::DartaRecords,
                         P::ExcelExport,   P::WordModel,      P::UpdateChalani, P::UpdateDarta,
                         P::UploadedFiles, P::UploadedFiles};
    const char *tones[] = {"secondary", "red900", "secondary", "red900", "secondary",
                           "secondary", "red900", "",          "cyan",   "red600"};
    // The bound has to match both arrays and the size checked in shortcuts(), so adding a card
    // means changing all of them. Row names count from 1: index 0 is "card 1".
    for (int i = 0; i < 10; ++i)
        QTest::newRow(qPrintable(QStringLiteral("card %1").arg(i + 1)))
            << i << int(targets[i]) << QString::fromLatin1(tones[i]);
}

void TestHomeController::shortcuts()
{
    QFETCH(int, card);
    QFETCH(int, target);
    QFETCH(QString, tone);
    const auto &table = HomeController::shortcutTable();
    QCOMPARE(table.size(), 10);
    QCOMPARE(int(table.at(card).target), target);
    HomeController home;
    // The same card is read again in its map form, which must agree with the table on the target.
    const QVariantMap shown = home.shortcuts().at(card).toMap();
    QCOMPARE(shown.value(u"target"_qs).toInt(), target);
    QCOMPARE(shown.value(u"tone"_qs).toString(), tone);
    // Untoned, the card is its register's (the Darta update card: #3B82F6).
    const QColor accent = shown.value(u"accent"_qs).value<QColor>();
    // Tone and accent exclude each other: a card with a tone has no valid accent colour, and one
    // without takes the accent from its page's register. A missing map entry also converts to an
    // invalid QColor.
    if (tone.isEmpty())
        QCOMPARE(accent, RegisterTable::ofPage(DashPage::Page(target))->accentLight);
    else
        QVERIFY(!accent.isValid());
    QVERIFY(!table.at(card).title.isEmpty());
    QVERIFY(!table.at(card).subtitle.isEmpty());
}

void TestHomeController::columns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("900") << 900.0 << 2;
    // The limit is strict and must be compared as a double: 900 gives two columns and 900.5
    // already three, while cutting the width to 900 would give two.
    QTest::newRow("900.5") << 900.5 << 3;
    QTest::newRow("901") << 901.0 << 3;
    // The grid doesn't fall below two columns even at 300.
    QTest::newRow("narrow") << 300.0 << 2;
    QTest::newRow("wide") << 2400.0 << 3;
}

void TestHomeController::columns()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QCOMPARE(HomeController::gridColumns(width), columns);
}

QTEST_GUILESS_MAIN(TestHomeController)
#include "tst_homecontroller.moc"
