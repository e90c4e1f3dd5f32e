// The register lists with a server that offers change cursors: the copy on
// disk is shown at once and brought up to date with ?since=, a save's answer
// enters the list, the long poll brings other clients' changes, a server
// that cannot be reached leaves the copy shown (offline) until it answers
// again; a copy of another user is never shown. Against a server without
// "changes" the copy is never shown and whole lists are fetched.
#include "appservices.h"
#include "awaitoutcome.h"
#include "backend/registers/registercopy.h"
#include "homecontroller.h"
#include "profilecontroller.h"
#include "recordeditorcontroller.h"
#include "recordentrycontroller.h"
#include "recordhistorycontroller.h"
#include "registerlists.h"
#include "registerviewcontroller.h"
#include "scriptedserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using Mode = ScriptedServer::Mode;

namespace {

// Record 1 has the subject "copy" here and "whole" in kWhole, so the subject alone tells a test
// whether a list came from the disk or from the server.
const QByteArray kCopy = R"([{"id":1,"dartaNumber":1,"subject":"copy"}])";
const QByteArray kWhole =
    R"([{"id":1,"dartaNumber":1,"subject":"whole"},{"id":2,"dartaNumber":2,"subject":"two"}])";

// The cursor of a list travels in its ETag, which is put in double quotes here: d.0.2 goes out as
// "d.0.2". With no etag given, the reply has no such header. A delayMs above zero holds the answer
// back, so a test can look at the state in between.
ScriptedServer::Reply json(const QByteArray &body, const QByteArray &etag = {}, int delayMs = 0)
{
    ScriptedServer::Reply r{.body = body, .delayMs = delayMs};
    if (!etag.isEmpty()) r.headers.append({"ETag", '"' + etag + '"'});
    return r;
}

// Builds the answer to /changes: one cursor for the feed as a whole, which comes back in the next
// ?after=, and one for each register, which shows whether that register moved.
QByteArray feed(const QByteArray &db, const QByteArray &dartas, const QByteArray &chalanis)
{
    return R"({"cursor":")" + db + R"(","dartas":")" + dartas + R"(","chalanis":")" + chalanis +
           R"("})";
}

// Keeps the order of the list, so comparing the result checks the order and number of the records
// as well as their subjects.
QStringList subjects(const RecordList &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.size(); ++i)
        out << list.text(i, RecordList::Subject);
    return out;
}

// Compares the whole path with its query, so "/dartas" counts fetches of the whole list and leaves
// out "/dartas?since=...".
int requestsFor(const ScriptedServer &server, const QByteArray &path)
{
    int n = 0;
    for (const auto &r : server.received())
        n += r.path == path;
    return n;
}

// Counts by prefix, for requests whose query varies: "/dartas?" catches every query on the list
// but not a plain "/dartas".
int requestsStarting(const ScriptedServer &server, const QByteArray &prefix)
{
    int n = 0;
    for (const auto &r : server.received())
        n += r.path.startsWith(prefix);
    return n;
}

} // namespace

// Each test scripts the server's answers and stores a copy if it needs one, and only then calls
// start(). init() builds a new server, services and stores for every test, so no copy or cursor
// carries over from one to the next.
class TestRegisterCopies : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<AppServices> m_services;
    // Shared with the services, so a test can look at what they have stored or removed.
    std::shared_ptr<MemorySecureStore> m_secure;
    std::shared_ptr<MemoryPreferencesStore> m_prefs;
    RegisterLists &lists() { return m_services->registerLists(); }
    // An empty object under "changes" is enough for the capability to count as offered. Call it
    // before start(), which asks for /capabilities; the offline test calls it late on purpose, to
    // bring the server back.
    void offerChanges() { m_server->on("GET", "/capabilities", json(R"({"changes":{}})")); }
    // Writes through RegisterCopy into the same preferences the services use, under this server's
    // address and the given user. The default "8" is the id in init()'s user_data, so the copy
    // counts as the user's own unless a test names another.
    void storeCopy(const QByteArray &json, const QByteArray &cursor, const QString &user = "8")
    {
        const RegisterCopy copy(m_prefs.get(), RegisterKind::Darta,
                                {m_services->server().text(), user});
        QVERIFY(awaitOutcome(copy.writeWhole(RecordList::fromJson(json), cursor)).ok());
    }
    // Kept apart from init() because the capabilities answer decides how the lists behave, so it
    // must be scripted before it is asked for.
    void start() { m_services->capabilities()->refresh(); }

private slots:
    // Sends QStandardPaths to test locations, so that a run leaves the real user's files alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void plainServerNeverShowsTheCopy();
    void copyAtOnceThenItsChanges();
    void liveChangeArrivesOverTheFeed();
    void saveAnswerEntersTheList();
    void copyOfAnotherUserIsReplaced();
    void goneCursorFetchesTheWholeList();
    void unreachableServerShowsTheCopyUntilItAnswers();
    void openViewFollowsInPlace();
    void clearLocalCopyRemovesIt();
    void editorSaysWhatChangedSince_data();
    void editorSaysWhatChangedSince();
};

void TestRegisterCopies::init()
{
    // The server comes first because the services need its base URL.
    m_server = std::make_unique<ScriptedServer>();
    m_services = std::make_unique<AppServices>();
    m_services->setServer(ServerAddress::parse(m_server->baseUrl()));
    m_secure = std::make_shared<MemorySecureStore>();
    // This token must show up in requests as "Bearer tok", which the live feed test checks.
    m_secure->set("auth_token", "tok");
    m_secure->set("user_data", R"({"id":8,"name":"k"})");
    m_services->setSecureStore(m_secure);
    m_prefs = std::make_shared<MemoryPreferencesStore>();
    m_services->setPreferences(m_prefs);
    // The feed waits (a held request) unless a test says otherwise.
    m_server->on("GET", "/changes", {.mode = Mode::StallHeaders});
}

void TestRegisterCopies::cleanup()
{
    // Waits for copies still being written while the services exist, and fails the test if a write
    // failed.
    QVERIFY(awaitOutcome(lists().copiesWritten()).ok());
    m_services.reset(); // ends the feed before its server goes
    m_server.reset();
}

void TestRegisterCopies::plainServerNeverShowsTheCopy()
{
    // The copy belongs to the right server and user, and the list even carries a cursor, so the
    // missing capability is the only reason left for not showing the copy.
    storeCopy(kCopy, "d.0.1");
    m_server->on("GET", "/dartas", json(kWhole, "d.0.2"));
    start();
    // The first round opens the list and the second refreshes it. Both must fetch it whole, which
    // gives the two requests counted below.
    for (int i = 0; i < 2; ++i) {
        const auto got = awaitOutcome(i == 0 ? lists().snapshot(RegisterKind::Darta)
                                             : lists().reload(RegisterKind::Darta));
        QVERIFY2(got.ok(), qPrintable(got.error));
        QCOMPARE(subjects(*got.value), (QStringList{"whole", "two"}));
    }
    QCOMPARE(requestsFor(*m_server, "/dartas"), 2);
    QCOMPARE(requestsStarting(*m_server, "/changes"), 0);
    QCOMPARE(requestsStarting(*m_server, "/dartas?"), 0);
    QVERIFY(!lists().offline());
    QVERIFY(m_prefs->value("cached_dartas")); // today's cache, written as before
}

void TestRegisterCopies::copyAtOnceThenItsChanges()
{
    offerChanges();
    storeCopy(kCopy, "d.0.5");
    // The 400 ms delay keeps the changes away long enough to see the copy on its own and the
    // updating flag set.
    m_server->on("GET", "/dartas?since=d.0.5",
                 json(R"([{"id":2,"dartaNumber":2,"subject":"two"}])", "d.0.6", 400));
    start();
    QSignalSpy changed(&lists(), &RegisterLists::listChanged);
    const auto first = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY2(first.ok(), qPrintable(first.error));
    QCOMPARE(subjects(*first.value).join('|'), QStringLiteral("copy")); // before the changes came
    QVERIFY(lists().dartasUpdating());
    QTRY_COMPARE(changed.size(), 1);
    QVERIFY(!lists().dartasUpdating());
    // Changes are merged by id: the copy holds only record 1, so record 2 is added and "copy"
    // stays as it was.
    QCOMPARE(subjects(lists().current(RegisterKind::Darta)), (QStringList{"copy", "two"}));
    // The cursor moves from the copy's d.0.5 to the one in the ETag of the changes, ready for the
    // next ?since=.
    QCOMPARE(lists().cursor(RegisterKind::Darta), QByteArray("d.0.6"));
    QCOMPARE(requestsFor(*m_server, "/dartas"), 0); // no whole list
    // The change is kept beside the whole list, as its own small entry.
    QVERIFY(awaitOutcome(lists().copiesWritten()).ok());
    const std::optional<QByteArray> entry = m_prefs->value("cached_copy_dartas.1");
    QVERIFY(entry && entry->contains("\"two\"") && !entry->contains("\"copy\""));
    // A page opened later takes the current list without a transfer.
    const auto later = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    // Sharing data is a stronger check than equal content: the later page gets the list already in
    // memory, not a second one built from the disk or the server.
    QVERIFY(later.value->sharesDataWith(lists().current(RegisterKind::Darta)));
    QCOMPARE(requestsFor(*m_server, "/dartas?since=d.0.5"), 1);
}

// The path under test: /changes gives d.0.2, the next poll waits there, its answer moves the
// dartas cursor to d.0.3, and that makes the lists ask for /dartas?since=d.0.2 and merge the
// answer.
void TestRegisterCopies::liveChangeArrivesOverTheFeed()
{
    offerChanges();
    m_server->on("GET", "/dartas", json(kWhole, "d.0.2"));
    m_server->on("GET", "/changes", json(feed("d.0.2", "d.0.2", "d.0.0")));
    // The held poll is answered when another client saves, a second later.
    m_server->on("GET", "/changes?after=d.0.2", json(feed("d.0.3", "d.0.3", "d.0.0"), {}, 1000));
    // The poll after the change is held open, so the feed comes to rest and the request counts
    // stay steady.
    m_server->on("GET", "/changes?after=d.0.3", {.mode = Mode::StallHeaders});
    m_server->on("GET", "/dartas?since=d.0.2",
                 json(R"([{"id":1,"dartaNumber":1,"subject":"edited"}])", "d.0.3"));
    QSignalSpy changed(&lists(), &RegisterLists::listChanged);
    start();
    const auto first = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(first.ok());
    QCOMPARE(subjects(*first.value), (QStringList{"whole", "two"}));
    // The one signal expected is for the feed's change; the subject "edited" in the next check
    // confirms it.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(subjects(lists().current(RegisterKind::Darta)), (QStringList{"edited", "two"}));
    QCOMPARE(requestsFor(*m_server, "/dartas"), 1);
    QCOMPARE(requestsStarting(*m_server, "/chalanis"), 0); // the chalani cursor did not move
    QTRY_COMPARE(requestsFor(*m_server, "/changes?after=d.0.3"), 1);
    QCOMPARE(m_server->received().last().header("authorization"), QByteArray("Bearer tok"));
}

void TestRegisterCopies::saveAnswerEntersTheList()
{
    offerChanges();
    m_server->on("GET", "/dartas", json(kWhole, "d.0.2"));
    // The answer leaves out the subject on purpose, to show that a save's answer is merged into
    // the record member by member and does not replace it.
    m_server->on("PUT", "/dartas/2", json(R"({"id":2,"dartaNumber":2,"remarks":"done"})"));
    start();
    QVERIFY(awaitOutcome(lists().snapshot(RegisterKind::Darta)).ok());
    // Spied on only after the first load, so the signal counted is the one for the save.
    QSignalSpy changed(&lists(), &RegisterLists::listChanged);
    Record fields = Record::object();
    fields["remarks"] = "done";
    QVERIFY(awaitOutcome(m_services->registryService().updateRecord(RegisterKind::Darta, 2, fields))
                .ok());
    QTRY_COMPARE(changed.size(), 1);
    const RecordList now = lists().current(RegisterKind::Darta);
    QCOMPARE(now.text(now.indexOfId("2"), RecordList::Remarks), QStringLiteral("done"));
    QCOMPARE(now.text(now.indexOfId("2"), RecordList::Subject), QStringLiteral("two")); // kept
    // The next page takes it without a whole list.
    QVERIFY(awaitOutcome(lists().snapshot(RegisterKind::Darta)).value->sharesDataWith(now));
    QCOMPARE(requestsFor(*m_server, "/dartas"), 1);
}

void TestRegisterCopies::copyOfAnotherUserIsReplaced()
{
    offerChanges();
    // Same server address but user 7, while user 8 is signed in: the user alone makes this copy
    // unfit to show, and its cursor must not be used in a ?since= either.
    storeCopy(kCopy, "d.0.5", "7");
    m_server->on("GET", "/dartas", json(kWhole, "d.0.9"));
    start();
    const auto got = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY(got.ok());
    QCOMPARE(subjects(*got.value), (QStringList{"whole", "two"}));
    QCOMPARE(requestsStarting(*m_server, "/dartas?since"), 0);
    QVERIFY(awaitOutcome(lists().copiesWritten()).ok());
    const auto mine = awaitOutcome(
        RegisterCopy(m_prefs.get(), RegisterKind::Darta, {m_services->server().text(), "8"})
            .read());
    // A read can succeed and still find no copy, so the inner value is checked before it is used.
    QVERIFY(*mine.value);
    QCOMPARE(subjects((*mine.value)->list), (QStringList{"whole", "two"}));
    QCOMPARE((*mine.value)->cursor, QByteArray("d.0.9"));
}

void TestRegisterCopies::goneCursorFetchesTheWholeList()
{
    offerChanges();
    storeCopy(kCopy, "other-db.0.5");
    // 410 answers a cursor the server cannot continue from. The lists must then drop d.0.5 of the
    // other database and fetch the whole list, whose ETag gives the new cursor.
    m_server->on("GET", "/dartas?since=other-db.0.5", {.status = 410, .body = R"({"error":"x"})"});
    m_server->on("GET", "/dartas", json(kWhole, "d.0.9"));
    start();
    // Only success is checked here, since the first list may still be the copy; the wait below is
    // for the whole list that replaces it.
    QVERIFY(awaitOutcome(lists().snapshot(RegisterKind::Darta)).ok());
    QTRY_COMPARE(subjects(lists().current(RegisterKind::Darta)), (QStringList{"whole", "two"}));
    QCOMPARE(lists().cursor(RegisterKind::Darta), QByteArray("d.0.9"));
}

void TestRegisterCopies::unreachableServerShowsTheCopyUntilItAnswers()
{
    storeCopy(kCopy, "d.0.5");
    // The server is away: every connection closes without an answer.
    m_server->on("GET", "/capabilities", {.mode = Mode::CloseNoAnswer});
    m_server->on("GET", "/changes", {.mode = Mode::CloseNoAnswer});
    m_server->on("GET", "/dartas", {.mode = Mode::CloseNoAnswer});
    // Read inside the signal, not afterwards, so the test also proves that the new text is already
    // in place when offlineChanged is sent.
    QString told; // the text as the last offlineChanged told it (what the strip shows)
    connect(&lists(), &RegisterLists::offlineChanged, this,
            [this, &told] { told = lists().offlineText(); });
    start();
    const auto got = awaitOutcome(lists().snapshot(RegisterKind::Darta));
    QVERIFY2(got.ok(), qPrintable(got.error));
    // No capabilities answer ever came, yet the copy is shown: a server that cannot be reached is
    // not treated like one that answered without "changes".
    QCOMPARE(subjects(*got.value), QStringList{"copy"});
    QVERIFY(lists().offline());
    // Only the fixed parts of the text are matched, because it also names the moment of the copy.
    QVERIFY(lists().offlineText().startsWith(QStringLiteral("अफलाइन: ")));
    QCOMPARE(told, lists().offlineText());
    QVERIFY(lists().offlineText().contains(QStringLiteral("सम्मको प्रति (Offline: copy as of ")));
    // A refresh while away still reads the copy.
    const auto refreshed = awaitOutcome(lists().reload(RegisterKind::Darta));
    QVERIFY2(refreshed.ok(), qPrintable(refreshed.error));
    QCOMPARE(subjects(*refreshed.value), QStringList{"copy"});
    QVERIFY(lists().offline());
    QVERIFY(m_secure->value("auth_token")); // an unreachable server is not a refusal

    // An entry form says at once that it cannot save, sends nothing, keeps its inputs.
    RecordEntryController form;
    form.setServices(m_services.get());
    // The form is filled in, so that the notice below is about the connection and not about an
    // empty field.
    form.setSubject(QStringLiteral("Sub"));
    form.setReceiverInfo(QStringLiteral("Office"));
    form.setPickedDate(2082, 1, 5);
    QSignalSpy notice(&form, &RecordEntryController::notice);
    form.save();
    // Compared without waiting: save() must give the notice before it returns.
    QCOMPARE(notice.size(), 1);
    QCOMPARE(notice[0][0].toString(),
             QStringLiteral("सर्भरसँग जडान छैन। सुरक्षित गर्न सकिँदैन। (No connection to the "
                            "server. Cannot save.)"));
    QCOMPARE(notice[0][1].toBool(), false);
    QVERIFY(!form.busy());
    QCOMPARE(form.subject(), QStringLiteral("Sub"));
    for (const auto &r : m_server->received())
        QVERIFY(r.method != "POST");

    // The server is back: the next retry of the feed ends the offline state
    // and the changes since the copy arrive.
    offerChanges();
    m_server->on("GET", "/changes", json(feed("d.0.6", "d.0.6", "d.0.0")));
    m_server->on("GET", "/changes?after=d.0.6", {.mode = Mode::StallHeaders});
    // The cursor asked for is still d.0.5 from the stored copy: the time offline must not have
    // changed it, or the changes since then would be missed.
    m_server->on("GET", "/dartas?since=d.0.5",
                 json(R"([{"id":1,"dartaNumber":1,"subject":"back"}])", "d.0.6"));
    // The feed decides when it tries again, so the limit is a generous 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!lists().offline(), 20000);
    // Leaving the offline state is signalled too, with an empty text.
    QVERIFY(told.isEmpty());
    QTRY_COMPARE(subjects(lists().current(RegisterKind::Darta)), QStringList{"back"});
}

void TestRegisterCopies::openViewFollowsInPlace()
{
    offerChanges();
    const QByteArray three = R"([{"id":1,"dartaNumber":1,"subject":"a1"},)"
                             R"({"id":2,"dartaNumber":2,"subject":"a2"},)"
                             R"({"id":3,"dartaNumber":3,"subject":"a3"}])";
    m_server->on("GET", "/dartas", json(three, "d.0.3"));
    m_server->on("GET", "/chalanis", json("[]", "d.0.0"));
    m_server->on("GET", "/changes", json(feed("d.0.3", "d.0.3", "d.0.0")));
    // The 1.5 seconds leave time to open both pages, set the search and scroll before the change
    // arrives.
    m_server->on("GET", "/changes?after=d.0.3", json(feed("d.0.6", "d.0.6", "d.0.0"), {}, 1500));
    m_server->on("GET", "/changes?after=d.0.6", {.mode = Mode::StallHeaders});
    // Another client adds 4 (kept by the search) and 5 (not), and edits 2.
    m_server->on("GET", "/dartas?since=d.0.3",
                 json(R"([{"id":4,"dartaNumber":4,"subject":"a4"},)"
                      R"({"id":5,"dartaNumber":5,"subject":"b5"},)"
                      R"({"id":2,"dartaNumber":2,"subject":"a2 edited"}])",
                      "d.0.6"));
    start();
    RegisterViewController view;
    view.setServices(m_services.get());
    // Called by hand because no QML engine creates the view here.
    view.componentComplete();
    HomeController home; // another open page
    home.setServices(m_services.get());
    QTRY_COMPARE(view.content(), RegisterViewController::Content::Table);
    QTRY_COMPARE(home.dartaCount(), 3);
    view.setSearchQuery("a");
    // The view lists the newest record first, so the rows are a3, a2, a1 and row 1 is record 2.
    view.setFirstVisibleRow(1); // the clerk reads from record 2 down
    QAbstractItemModel *model = view.model();
    // The spies are set after the search, so what they count comes from the change and not from
    // filtering.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy positioned(&view, &RegisterViewController::positionAt);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 4, 10000);
    const int subject = model->roleNames().key("subject");
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->data(model->index(r, 0), subject).toString();
    QCOMPARE(rows, (QStringList{"a4", "a3", "a2 edited", "a1"}));
    // The edit of record 2 and the new record 4 must go into the model as they are. A reset would
    // lose the reader's place.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(view.searchQuery(), QStringLiteral("a"));
    // Two records were added, but the search hides "b5", so only one counts as new to the reader.
    QCOMPARE(view.newRecords(), 1);
    QCOMPARE(view.newRecordsText(), QStringLiteral("१ नयाँ (1 new)"));
    QCOMPARE(positioned.size(), 1);
    // Record 4 goes in at row 0 and pushes record 2 from row 1 to row 2, so the view is asked to
    // move there.
    QCOMPARE(positioned.first().first().toInt(), 2); // record 2 stays the first row shown
    // Four records match the search out of five in the register; the home page, which has no
    // search, counts all five.
    QCOMPARE(view.countText(), QStringLiteral("४ / ५"));
    QCOMPARE(home.dartaCount(), 5);
    // Both open pages were served from a single whole list.
    QCOMPARE(requestsFor(*m_server, "/dartas"), 1);
    // Goes to the top, where the new record is, and sets the count back to zero.
    view.showNewRecords();
    QCOMPARE(view.newRecords(), 0);
    QCOMPARE(positioned.last().first().toInt(), 0);
}

void TestRegisterCopies::clearLocalCopyRemovesIt()
{
    offerChanges();
    m_server->on("GET", "/dartas", json(kWhole, "d.0.2"));
    m_server->on("PUT", "/dartas/2", json(R"({"id":2,"dartaNumber":2,"remarks":"r"})"));
    start();
    QVERIFY(awaitOutcome(lists().snapshot(RegisterKind::Darta)).ok());
    // The snapshot can be ready before its copy is on disk, so this waits for the entry; otherwise
    // there might be nothing to clear.
    QTRY_VERIFY(m_prefs->value("cached_copy_dartas"));
    ProfileController profile;
    profile.setServices(m_services.get());
    QSignalSpy cleared(&profile, &ProfileController::localCopyCleared);
    profile.clearLocalCopy();
    QTRY_COMPARE(cleared.size(), 1);
    QCOMPARE(cleared[0][1].toBool(), true);
    QVERIFY(!m_prefs->value("cached_copy_dartas"));
    // Work goes on in memory; nothing is written again in this session.
    QSignalSpy changed(&lists(), &RegisterLists::listChanged);
    Record fields = Record::object();
    fields["remarks"] = "r";
    QVERIFY(awaitOutcome(m_services->registryService().updateRecord(RegisterKind::Darta, 2, fields))
                .ok());
    // The save still reaches the list in memory after the copy is gone.
    QTRY_COMPARE(changed.size(), 1);
    // Any write still under way must end first, or the two checks below could pass too early. They
    // cover the whole list and the first small entry beside it.
    QVERIFY(awaitOutcome(lists().copiesWritten()).ok());
    QVERIFY(!m_prefs->value("cached_copy_dartas"));
    QVERIFY(!m_prefs->value("cached_copy_dartas.1"));
}

void TestRegisterCopies::editorSaysWhatChangedSince_data()
{
    QTest::addColumn<bool>("offered");   // the server offers "changes"
    QTest::addColumn<QString>("choice"); // keep, take
    QTest::newRow("keep mine") << true << "keep";
    QTest::newRow("take theirs") << true << "take";
    // The choice is empty because this row returns before any choice is made.
    QTest::newRow("server without changes") << false << "";
}

void TestRegisterCopies::editorSaysWhatChangedSince()
{
    QFETCH(bool, offered);
    QFETCH(QString, choice);
    if (offered) offerChanges();
    // The record as another client saved it: version 4, while the editor opens version 3 with the
    // subject "two".
    const QByteArray stored = R"({"id":2,"dartaNumber":2,"documentDate":"2025-04-18",)"
                              R"("receiverInfo":"A","subject":"theirs","version":4})";
    start();
    // Whether the save sends a version depends on this answer, so it must be settled before the
    // editor is used.
    QTRY_COMPARE(m_services->capabilities()->asks(), 1);
    QVERIFY(awaitOutcome(m_services->capabilities()->settled()).ok());
    QCOMPARE(m_services->capabilities()->has("changes"), offered);
    // The refusal carries the current record, which gives the editor the other side's values
    // without a further request.
    m_server->enqueue({.status = 412, .body = R"({"error":"changed","record":)" + stored + "}"});
    RecordEditorController editor;
    editor.setServices(m_services.get());
    editor.setRecordJson(QStringLiteral(R"({"id":2,"dartaNumber":2,"documentDate":"2025-04-18",)"
                                        R"("receiverInfo":"A","subject":"two","version":3})"));
    editor.setSubject(QStringLiteral("mine"));
    QSignalSpy notice(&editor, &RecordEditorController::notice);
    QSignalSpy updated(&editor, &RecordEditorController::updated);
    editor.save();
    QTRY_VERIFY(!editor.saving());
    const auto put = m_server->last();
    QCOMPARE(put.method, QByteArray("PUT"));
    if (!offered) {
        // As before: no version sent, and a 412 is a failed update like any other.
        QVERIFY(!put.hasHeader("if-match"));
        QVERIFY(editor.conflictRows().isEmpty());
        QCOMPARE(notice.size(), 1);
        QCOMPARE(editor.subject(), QStringLiteral("mine"));
        return;
    }
    // The version sent is that of the record as it was opened, in quotes as an entity tag.
    QCOMPARE(put.header("if-match"), QByteArray("\"3\""));
    // Date and receiver are the same on both sides, so only the subject makes a row; the differing
    // version number makes none.
    QCOMPARE(editor.conflictRows().size(), 1);
    const QVariantMap row = editor.conflictRows().first().toMap();
    // Named as the record's history names the member.
    QCOMPARE(row.value("label").toString(),
             RecordHistoryController::memberLabel(RegisterKind::Darta, "subject"));
    QCOMPARE(row.value("theirs").toString(), QStringLiteral("theirs"));
    QCOMPARE(row.value("mine").toString(), QStringLiteral("mine"));
    QCOMPARE(editor.subject(), QStringLiteral("mine")); // the inputs stay until the clerk chooses
    const int before = m_server->requestCount();
    if (choice == "keep") {
        // Keeping one's own text saves again with version 4, taken from the refusal. Sending 3
        // again would name a version the server no longer holds.
        m_server->enqueue({.body = R"({"id":2,"subject":"mine","version":5})"});
        editor.keepMine();
        QTRY_COMPARE(updated.size(), 1);
        QCOMPARE(m_server->last().header("if-match"), QByteArray("\"4\""));
        QVERIFY(m_server->last().body.contains("\"mine\""));
    } else {
        editor.takeTheirs();
        QCOMPARE(editor.subject(), QStringLiteral("theirs"));
        // Taking theirs uses the record already received, so nothing is sent.
        QCOMPARE(m_server->requestCount(), before);
    }
    QVERIFY(editor.conflictRows().isEmpty());
}

QTEST_GUILESS_MAIN(TestRegisterCopies)
#include "tst_registercopies.moc"
