// The register views, the uploaded files page and the attachment viewer:
// load states, search, layout, newest-load-wins, the files list and opening;
// when each list page starts its first load.
#include "appservices.h"
#include "attachments/attachment.h"
#include "attachmentviewercontroller.h"
#include "calendar/bscalendar.h"
#include "recordinglauncher.h"
#include "registerviewcontroller.h"
#include "scriptedserver.h"
#include "updatechoosercontroller.h"
#include "uploadedfilescontroller.h"
#include "wordmodelcontroller.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using Content = RegisterViewController::Content;
using FilesState = ListLoad::State;

namespace {

// Three records that differ on purpose: the first has all its fields and a path with blanks around
// it, the second has remarks of blanks only and no type, the third has no number and an attachment
// of blanks. Tests count on these gaps, so changing a field moves expected rows and texts. The
// doubled escapes leave one backslash in the parsed path: C:\scan\a.pdf.
const QByteArray dartas =
    "[ "
    "{\"id\": 1, \"dartaNumber\": 1, \"subject\": \"Budget ABC\", \"receiverInfo\": \"Ministry\", "
    "\"documentType\": \"पत्र\", \"attachedFile\": \" C:\\\\scan\\\\a.pdf \"}, "
    "{\"id\": 2, \"dartaNumber\": 2, \"subject\": \"abc meeting\", \"remarks\": \"   \"}, "
    "{\"id\": 3, \"subject\": \"दर्ता notice\", \"attachedFile\": \"   \"} "
    "]";

// One record with remarks of blanks only, to set against the Darta record that has the same, and
// with a web address as its attachment where the Darta one has a disk path.
const QByteArray chalanis =
    "[ "
    "{\"id\": 9, \"chalaniNumber\": 5, \"subject\": \"Reply\", \"remarks\": \"   \", "
    "\"attachedFile\": \"https://example.org/files/reply.png\"} "
    "]";

// Does by hand what the QML engine does for a page: sets the services, then reports completion,
// after which the first load begins. Only the two controller types cast here get services; another
// type would be completed without them.
void start(QObject *controller, AppServices *services)
{
    if (auto *r = qobject_cast<RegisterViewController *>(controller)) r->setServices(services);
    if (auto *u = qobject_cast<UploadedFilesController *>(controller)) u->setServices(services);
    // QQmlParserStatus is an interface beside QObject, so it takes a dynamic_cast. The result is
    // used unchecked: the controller passed in must implement it.
    dynamic_cast<QQmlParserStatus *>(controller)->componentComplete();
}

// Reads a cell the way a QML delegate does, by role name. The name is looked up in roleNames(),
// and QHash::key() gives 0, which is Qt::DisplayRole, for a name the model lacks, so a misspelt
// role shows up as a wrong value and not as an error.
QVariant roleOf(QAbstractItemModel *model, int row, const QByteArray &role)
{
    return model->data(model->index(row, 0), model->roleNames().key(role));
}

} // namespace

// Each test builds its own server, services and controller as locals, so nothing carries over from
// one test to the next. The server and services are declared before the controller that uses them
// and so outlive it. Most tests follow one path: script the answers, start the controller, let
// QTRY macros run the event loop until the load ends, then read the controller and its model.
class TestRegisterViews : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. In test mode QStandardPaths gives separate locations, so
    // files placed through it stay apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // One load serves the whole test: the searches and the change of layout work on the list
    // already fetched, which the request count at the end confirms.
    void loadsSearchesAndSwitches()
    {
        ScriptedServer server;
        server.on("GET", "/dartas", {.body = dartas});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        RegisterViewController view;
        const auto &table = RegisterTable::of(RegisterKind::Darta);
        start(&view, &services);
        // Read before the event loop gets a turn, so the answer cannot have been handled yet.
        QCOMPARE(view.content(), Content::Spinner);
        QTRY_COMPARE(view.content(), Content::Table);
        QCOMPARE(server.last().path, QByteArray("/dartas"));
        QCOMPARE(view.model()->count(), 3);

        // Case is ignored: "ABC" keeps "Budget ABC" and "abc meeting" and drops the third record.
        view.setSearchQuery(QStringLiteral("ABC"));
        QCOMPARE(view.model()->count(), 2);
        view.setSearchQuery(QStringLiteral("दर्ता"));
        QCOMPARE(view.model()->count(), 1);
        // The one row left is the third record, which has no dartaNumber, so the placeholder is
        // shown.
        QCOMPARE(roleOf(view.model(), 0, "number").toString(), QStringLiteral("#"));
        view.setSearchQuery(QStringLiteral("nothing like it"));
        QCOMPARE(view.content(), Content::Empty);
        // The message depends on whether there is a search: the register has records, only this
        // query keeps none of them.
        QCOMPARE(view.emptyMessage(), table.emptyWithSearch);
        // Blanks filter nothing out, so all three rows return and the content goes from Empty back
        // to Table.
        view.setSearchQuery(QStringLiteral("   "));
        QCOMPARE(view.model()->count(), 3);
        QCOMPARE(view.content(), Content::Table);

        view.setIsTableView(false);
        QCOMPARE(view.content(), Content::Cards);
        QCOMPARE(server.requestCount(), 1); // searching and switching never fetch
    }

    // An empty answer is a successful load with nothing to show, so the content is Empty and not
    // Error.
    void emptyRegisterMessages()
    {
        ScriptedServer server;
        server.on("GET", "/chalanis", {.body = "[]"});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        RegisterViewController view;
        // The kind is set before start(), because the first load begins there and the kind decides
        // which path it asks for.
        view.setKind(Register::Chalani);
        const auto &table = RegisterTable::of(RegisterKind::Chalani);
        start(&view, &services);
        QTRY_COMPARE(view.content(), Content::Empty);
        QCOMPARE(server.last().path, QByteArray("/chalanis"));
        QCOMPARE(view.emptyMessage(), table.emptyWithoutSearch);
        view.setSearchQuery(QStringLiteral("  ")); // blanks: a search as typed
        QCOMPARE(view.emptyMessage(), table.emptyWithSearch);
    }

    // Each register's pages are its own, and its texts tell it apart.
    void registerTablesDiffer()
    {
        const RegisterTable &d = RegisterTable::of(RegisterKind::Darta);
        const RegisterTable &c = RegisterTable::of(RegisterKind::Chalani);
        QVERIFY(d.emptyWithSearch != d.emptyWithoutSearch);
        QVERIFY(c.emptyWithSearch != c.emptyWithoutSearch);
        QVERIFY(d.title != c.title);
        // The comparison is of addresses, not contents: ofPage() must return the very table that
        // of() returns for the register.
        for (const DashPage::Page page : {d.entryPage, d.viewPage, d.updatePage})
            QCOMPARE(RegisterTable::ofPage(page), &d);
        for (const DashPage::Page page : {c.entryPage, c.viewPage, c.updatePage})
            QCOMPARE(RegisterTable::ofPage(page), &c);
        // Pages that belong to neither register give a null pointer, so a caller of ofPage() has
        // to be ready for one.
        QCOMPARE(RegisterTable::ofPage(DashPage::Home), nullptr);
        QCOMPARE(RegisterTable::ofPage(DashPage::UploadedFiles), nullptr);
    }

    // What the user sets while the error is showing must neither hide the error nor get lost: it
    // takes effect when the retry brings a list.
    void failureThenRetryKeepsSearchAndLayout()
    {
        ScriptedServer server;
        // The queued answers are used in turn: the first load gets the 500, the refresh gets the
        // list.
        server.enqueue({.status = 500, .body = "{}"});
        server.enqueue({.body = dartas});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        RegisterViewController view;
        start(&view, &services);
        QTRY_COMPARE(view.content(), Content::Error);
        QVERIFY(!view.load()->failure().isEmpty());
        view.setSearchQuery(QStringLiteral("abc"));
        view.setIsTableView(false);
        // Neither the search nor the new layout replaces the error, as there are no rows to apply
        // them to yet.
        QCOMPARE(view.content(), Content::Error);
        view.refresh();
        // The spinner replaces the error as soon as refresh() returns, before any answer.
        QCOMPARE(view.content(), Content::Spinner);
        // Cards and not Table, and two rows and not three: the layout and the query "abc" set
        // during the error are both applied to the new list.
        QTRY_COMPARE(view.content(), Content::Cards);
        QCOMPARE(view.searchQuery(), QStringLiteral("abc"));
        QCOMPARE(view.model()->count(), 2);
    }

    // Four pages in two orders make eight rows. The page number is an index into the array of
    // controllers in the test, so names here and the array there must keep the same order.
    void firstLoadStartsOnceWithServicesAndCompletion_data()
    {
        QTest::addColumn<int>("page"); // 0 view, 1 update chooser, 2 uploaded files, 3 Word model
        QTest::addColumn<bool>("servicesFirst");
        const char *names[] = {"view", "chooser", "files", "word model"};
        for (int page = 0; page < 4; ++page) {
            QTest::addRow("%s, services first", names[page]) << page << true;
            QTest::addRow("%s, completed first", names[page]) << page << false;
        }
    }

    void firstLoadStartsOnceWithServicesAndCompletion()
    {
        // A page asks the server only once it is both complete and given its
        // services, whichever comes last, and only once.
        QFETCH(int, page);
        QFETCH(bool, servicesFirst);
        ScriptedServer server;
        server.on("GET", "/dartas", {.body = dartas});
        server.on("GET", "/chalanis", {.body = chalanis});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        RegisterViewController view;
        UpdateChooserController chooser;
        UploadedFilesController files;
        WordModelController word;
        // All four controllers are built but only the chosen one gets services or completion, so
        // each request counted comes from that one. They are held as QObject pointers because they
        // are driven through properties they have in common.
        QObject *const pages[] = {&view, &chooser, &files, &word};
        QObject *controller = pages[page];
        const auto giveServices = [&] {
            // Setting the property by name works for all four types with one piece of code, and
            // goes through the property a QML binding would set.
            controller->setProperty("services", QVariant::fromValue(&services));
        };
        auto *status = dynamic_cast<QQmlParserStatus *>(controller);
        QVERIFY(status);
        if (servicesFirst)
            giveServices();
        else
            status->componentComplete();
        // Requests go out from the event loop, so a count of zero taken at once would prove
        // nothing. The wait gives a load that started too early the time to show itself.
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), 0);
        if (servicesFirst)
            status->componentComplete();
        else
            giveServices();
        auto *load = controller->property("load").value<ListLoad *>();
        QVERIFY(load);
        // Waits for any end of the load and compares afterwards, so a failed load is reported as
        // its state and not as a timeout.
        QTRY_VERIFY(load->state() != ListLoad::State::Loading);
        QCOMPARE(load->state(), ListLoad::State::Ready);
        const int requests = server.requestCount();
        QCOMPARE(requests, page == 2 ? 2 : 1); // the files page reads both registers
        giveServices();                        // the same services again
        // Another wait before the count, so that a second load started by the repeated services
        // would be seen.
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), requests);
    }

    void newestLoadWins()
    {
        // Two servers, so that the second load cannot join the first one's
        // transfer: the first answers late and must not replace the second.
        ScriptedServer slow;
        slow.on("GET", "/dartas", {.body = dartas, .delayMs = 600});
        ScriptedServer quick;
        quick.on("GET", "/dartas", {.body = "[{\"id\": 7, \"dartaNumber\": 7}]"});
        AppServices first;
        first.setServer(ServerAddress::parse(slow.baseUrl()));
        AppServices second;
        second.setServer(ServerAddress::parse(quick.baseUrl()));
        RegisterViewController view;
        start(&view, &first);
        // The first request has to reach the slow server before the services change; otherwise
        // there would be no older load still running to compete with the new one.
        QTRY_COMPARE(slow.requestCount(), 1);
        view.setServices(&second);
        view.refresh();
        QTRY_COMPARE(view.content(), Content::Table);
        // One row tells the lists apart: the quick server has one record, the slow one three.
        QCOMPARE(view.model()->count(), 1);
        // 900 ms is longer than the 600 ms delay of the slow answer, so that answer falls inside
        // the wait and would have changed the rows if it were still accepted.
        QTest::qWait(900); // the slow answer has come and gone
        QCOMPARE(view.model()->count(), 1);
        QCOMPARE(roleOf(view.model(), 0, "number").toString(), QStringLiteral("7"));
    }

    // The expected texts are those of row 0 of the chosen register's list. An absent field and a
    // Chalani field of blanks both become "N/A", a JSON number becomes text, and the attachment
    // loses the blanks around it.
    void rowTexts_data()
    {
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QVariant>("expected");
        const QString na = QStringLiteral("N/A");
        QTest::newRow("number") << false << QByteArray("number") << QVariant("1");
        QTest::newRow("type") << false << QByteArray("documentType") << QVariant("पत्र");
        QTest::newRow("attachment trimmed")
            << false << QByteArray("attachment") << QVariant("C:\\scan\\a.pdf");
        QTest::newRow("has attachment") << false << QByteArray("hasAttachment") << QVariant(true);
        QTest::newRow("absent remarks") << false << QByteArray("remarks") << QVariant(na);
        QTest::newRow("absent date") << false << QByteArray("date") << QVariant(na);
        QTest::newRow("receiver") << false << QByteArray("receiver") << QVariant("Ministry");
        QTest::newRow("chalani blank remarks") << true << QByteArray("remarks") << QVariant(na);
        QTest::newRow("chalani number") << true << QByteArray("number") << QVariant("5");
    }
    void rowTexts()
    {
        QFETCH(bool, chalani);
        QFETCH(QByteArray, role);
        QFETCH(QVariant, expected);
        RegisterModel model;
        // The table tells the model which register's fields and placeholders to use, so it has to
        // match the list set below.
        model.setTable(registerTraits(chalani ? RegisterKind::Chalani : RegisterKind::Darta));
        model.setNewestFirst(false); // the server's order here
        model.setList(RecordList::fromJson(chalani ? chalanis : dartas));
        QCOMPARE(roleOf(&model, 0, role), expected);
    }

    // No table is set here, so this also shows that a new model starts with the Darta one.
    void rowPlaceholders()
    {
        RegisterModel model;
        model.setNewestFirst(false); // the server's order here
        model.setList(RecordList::fromJson(dartas));
        QCOMPARE(roleOf(&model, 1, "remarks").toString(),
                 QStringLiteral("   ")); // Darta keeps blanks
        // The second record has no documentType, so this text is the default and not a value from
        // the list.
        QCOMPARE(roleOf(&model, 1, "documentType").toString(), QStringLiteral("पत्र"));
        // A missing attachment (row 1) and one of blanks only (row 2) both count as none, and the
        // path of the latter reads as empty.
        QCOMPARE(roleOf(&model, 1, "hasAttachment").toBool(), false);
        QCOMPARE(roleOf(&model, 2, "hasAttachment").toBool(), false);
        QCOMPARE(roleOf(&model, 2, "attachment").toString(), QString());
        // A record with no fields at all still gives a row, with placeholders for its number and
        // subject.
        const RecordList bare = RecordList::fromRecords({Record::object()});
        model.setList(bare);
        QCOMPARE(roleOf(&model, 0, "number").toString(), QStringLiteral("#"));
        QCOMPARE(roleOf(&model, 0, "subject").toString(), QStringLiteral("विषय नभएको"));
    }

    // Typing on searches only what the previous query kept; the rows must
    // be those a fresh filter gives at every step (in the view's order),
    // also when keys are deleted, typed at the start, or a query becomes a
    // romanised one.
    void typingOnMatchesAFreshFilter()
    {
        // The 64 records repeat eight subjects, mixing case, the place of the match, Devanagari
        // words and near misses such as "ab" and "b c", so that a step of typing both keeps and
        // drops rows.
        std::vector<Record> records;
        const char *subjects[] = {"abc", "ABCD",     "xabcx", "ab",
                                  "b c", "दर्ता abc", "शिव",   "कार्यालय"};
        for (int i = 0; i < 64; ++i) {
            Record r = Record::object();
            // Every third number, counting from 0, is stored in Devanagari digits: 12 as "१२" but
            // 13 as "13". The digit queries below so meet both scripts in one list.
            r["dartaNumber"] = i % 3 ? std::to_string(i)
                                     : bs::toDevanagariDigits(QString::number(i)).toStdString();
            r["subject"] = subjects[i % 8];
            // Every fourth record has a receiver. Those whose subject is "b c" hold "abc" in this
            // field alone.
            if (i % 4 == 0) r["receiverInfo"] = "Abc office";
            records.push_back(r);
        }
        const RecordList list = RecordList::fromRecords(records);
        RegisterModel model;
        // Checks the model's signals and indexes at each change from here on, and reports a breach
        // as a test failure. It is attached before the list is set so that the filling is covered
        // too.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(list);
        // The model is left at its starting order, newest first, so the fresh filter has to walk
        // the records in that order as well.
        const std::vector<qsizetype> order =
            views::registerOrder(list, RecordList::DartaNumber).newest;
        // Each query follows the one before it on the same model. "a" to "abcd" only narrows;
        // going back to "abc" has to bring back rows that "abcd" dropped; "1", "12", "2" changes
        // direction; "k" to "karyalaya" grows into the romanised form of a Devanagari subject; ""
        // restores everything.
        const QStringList typed{"a",      "ab",        "abc", "abcd", "abc",  " abc", " abc ",
                                "bc",     "b",         "",    "1",    "12",   "2",    "दर्ता",
                                "दर्ता a", "x",         "hi",  "shi",  "shiv", "k",    "ka",
                                "kar",    "karyalaya", "१",   "१२",   "2",    ""};
        for (const QString &q : typed) {
            model.setQuery(q);
            // Starts from the full order each time and so knows nothing of the previous query,
            // which makes it the measure for the model's shortcut.
            const std::vector<qsizetype> fresh =
                views::keepMatching(list, order, RecordList::DartaNumber, records::SearchQuery(q));
            // Comparing index lists checks both which rows are kept and their order. The query is
            // printed on failure, as the step number is not otherwise known.
            QVERIFY2(model.shownIndices() == fresh, qPrintable(q));
            QCOMPARE(model.rowCount(), int(fresh.size()));
        }
    }

    // Newest first with a control for oldest first, the fiscal-year chooser
    // narrowing with the search, and the count of shown of all records.
    void orderFiscalYearAndCount()
    {
        ScriptedServer server;
        // The year 2081/82 is written once in each script, and the number 10 in Devanagari digits,
        // so grouping and ordering have to go by value. The last record has neither number nor
        // year.
        server.on("GET", "/dartas",
                  {.body = R"([{"dartaNumber":"9","financialYear":"2081/82","subject":"शिक्षा"},
                    {"dartaNumber":"१०","financialYear":"२०८१/८२","subject":"Budget"},
                    {"dartaNumber":"1","financialYear":"2082/83","subject":"Siksha"},
                    {"subject":"no year"}])"});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        RegisterViewController view;
        start(&view, &services);
        // There is no count until a list has arrived, so the page does not show zero of zero while
        // loading.
        QCOMPARE(view.countText(), QString());
        QTRY_COMPARE(view.content(), Content::Table);
        const auto numbers = [&] {
            QStringList out;
            // A record without a number adds an empty text, which is why the expected strings
            // below end in a blank while that record is shown.
            for (const qsizetype i : view.shownRecords())
                out.append(view.shownList().text(i, RecordList::DartaNumber));
            return out.join(' ');
        };
        // The year comes first and the number second: 1 of 2082/83 leads, then 10 and 9 of
        // 2081/82. Compared as text, 9 would come before 10. The record without a year is last.
        QCOMPARE(numbers(), QStringLiteral("1 १० 9 "));
        QCOMPARE(view.countText(), QStringLiteral("४ / ४"));
        view.setNepaliDigits(false);
        QCOMPARE(view.countText(), QStringLiteral("4 / 4"));
        // Index 0 stands for all years, then the years follow newest first. Both spellings of
        // 2081/82 make one entry, and the record without a year makes none.
        QCOMPARE(view.fiscalYearLabels(),
                 (QStringList{QStringLiteral("सबै (All)"), "2082/83", "2081/82"}));

        view.setNewestFirst(false);
        // Not simply the reverse of the order above: the record without number and year stays last
        // in both directions.
        QCOMPARE(numbers(), QStringLiteral("9 १० 1 "));
        view.setNewestFirst(true);
        view.setSearchQuery(QStringLiteral("shiksha"));
        // The romanised query finds "शिक्षा" (number 9) and also the Latin spelling "Siksha"
        // (number 1).
        QCOMPARE(numbers(), QStringLiteral("1 9"));
        QCOMPARE(view.countText(), QStringLiteral("2 / 4"));
        view.setFiscalYearIndex(2); // 2081/82, with the search
        // The year and the search both apply: number 1 matches the search but is of 2082/83, and
        // number 10 is of the right year but does not match.
        QCOMPARE(numbers(), QStringLiteral("9"));
        QCOMPARE(view.model()->count(), 1);
        view.setSearchQuery(QString());
        QCOMPARE(numbers(), QStringLiteral("१० 9"));
        // The second figure stays the whole register, not the size of the chosen year.
        QCOMPARE(view.countText(), QStringLiteral("2 / 4"));

        // A reload keeps the chosen year while the register still has it.
        view.refresh();
        QTRY_COMPARE(view.content(), Content::Table);
        QCOMPARE(view.fiscalYearIndex(), 2);
        QCOMPARE(numbers(), QStringLiteral("१० 9"));
        view.setFiscalYearIndex(0);
        QCOMPARE(view.model()->count(), 4);

        // A scanned receipt's code shows its record alone, also when another
        // fiscal year is chosen; the year's rows come back after it.
        view.setFiscalYearIndex(2);
        // The chosen year is still 2081/82, yet the record of 2082/83 is shown: a receipt code
        // overrides the year.
        view.setSearchQuery(QStringLiteral("DARTA 2082/83 1"));
        QCOMPARE(numbers(), QStringLiteral("1"));
        // The code has Latin digits while the record has its year and number in Devanagari ones,
        // so the match is by value.
        view.setSearchQuery(QStringLiteral("DARTA 2081/82 10"));
        QCOMPARE(numbers(), QStringLiteral("१०"));
        view.setSearchQuery(QString());
        QCOMPARE(numbers(), QStringLiteral("१० 9"));
    }

    // The widths lie on both sides of each limit. The limits themselves belong to the smaller
    // layout: 1000 still gives two columns and 650 one.
    void gridColumnsAndTableWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1001") << 1001.0 << 3;
        QTest::newRow("1000") << 1000.0 << 2;
        QTest::newRow("651") << 651.0 << 2;
        QTest::newRow("650") << 650.0 << 1;
        QTest::newRow("0") << 0.0 << 1;
    }
    void gridColumnsAndTableWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(RegisterViewController::gridColumns(width), columns);
        // The results fit the available width less 320, but not under the second argument: 1366
        // leaves 1046, while 1000 would leave 680 and so gives 900.
        QCOMPARE(RegisterViewController::tableWidth(1366, 900), 1046.0);
        QCOMPARE(RegisterViewController::tableWidth(1000, 900), 900.0);
    }

    // The delays decide which failure comes first. In the last two rows both registers fail and
    // the message expected is that of the earlier failure, whichever register it is.
    void filesListAndFailures_data()
    {
        QTest::addColumn<int>("dartaStatus");
        QTest::addColumn<int>("dartaDelay");
        QTest::addColumn<int>("chalaniStatus");
        QTest::addColumn<int>("chalaniDelay");
        QTest::addColumn<QString>("failure");
        QTest::newRow("both load") << 200 << 0 << 200 << 0 << "";
        QTest::newRow("darta fails") << 500 << 0 << 200 << 0 << "Failed to load darta records.";
        QTest::newRow("chalani fails") << 200 << 0 << 404 << 0 << "Failed to load chalani records.";
        QTest::newRow("both fail, darta first")
            << 500 << 0 << 500 << 400 << "Failed to load darta records.";
        QTest::newRow("both fail, chalani first")
            << 500 << 400 << 500 << 0 << "Failed to load chalani records.";
    }
    void filesListAndFailures()
    {
        QFETCH(int, dartaStatus);
        QFETCH(int, dartaDelay);
        QFETCH(int, chalaniStatus);
        QFETCH(int, chalaniDelay);
        QFETCH(QString, failure);
        ScriptedServer server;
        server.on("GET", "/dartas", {.status = dartaStatus, .body = dartas, .delayMs = dartaDelay});
        server.on("GET", "/chalanis",
                  {.status = chalaniStatus, .body = chalanis, .delayMs = chalaniDelay});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        UploadedFilesController files;
        QAbstractItemModelTester tester(files.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(&files, &services);
        QCOMPARE(files.load()->state(), FilesState::Loading);
        QTRY_VERIFY(files.load()->state() != FilesState::Loading);
        // Both registers are asked in each row of the data, also when one of them fails.
        QCOMPARE(server.requestCount(), 2);
        if (!failure.isEmpty()) {
            QCOMPARE(files.load()->state(), FilesState::Failed);
            QCOMPARE(files.load()->failure(), failure);
            return;
        }
        QCOMPARE(files.load()->state(), FilesState::Ready);
        QAbstractItemModel *m = files.model();
        // Four records give two rows: only those with an attachment that is more than blanks are
        // listed, the Darta one before the Chalani one.
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(roleOf(m, 0, "path").toString(), QStringLiteral("C:\\scan\\a.pdf"));
        // The backslash counts as a separator in a Windows path, whatever platform the test runs
        // on.
        QCOMPARE(roleOf(m, 0, "fileName").toString(), QStringLiteral("a.pdf"));
        // These records have no fiscal year, so the line ends after the number, with no empty
        // brackets.
        QCOMPARE(roleOf(m, 0, "numberLine").toString(), QStringLiteral("दर्ता  •  नं. 1"));
        QCOMPARE(roleOf(m, 0, "kind").toInt(), int(Register::Darta));
        QCOMPARE(roleOf(m, 1, "fileName").toString(), QStringLiteral("reply.png"));
        QCOMPARE(roleOf(m, 1, "numberLine").toString(), QStringLiteral("चलानी  •  नं. 5"));
        QCOMPARE(roleOf(m, 1, "subject").toString(), QStringLiteral("Reply"));
        QCOMPARE(roleOf(m, 1, "kind").toInt(), int(Register::Chalani));
    }

    // The files page searches file name, number and subject, digits in
    // either script and romanised; opening follows the rows shown.
    void filesSearch()
    {
        ScriptedServer server;
        // Number 14 is in Devanagari digits here and in Latin ones in the other register, so one
        // query has to find both. "शिक्षा" is the subject of one record and part of the file name
        // of the other.
        server.on("GET", "/dartas",
                  {.body = "[{\"dartaNumber\":\"१४\",\"subject\":\"शिक्षा\","
                           "\"attachedFile\":\"C:\\\\a\\\\x.pdf\"},"
                           "{\"dartaNumber\":3,\"subject\":\"Plan\","
                           "\"attachedFile\":\"C:\\\\a\\\\शिक्षा-योजना.pdf\"}]"});
        server.on("GET", "/chalanis",
                  {.body = "[{\"chalaniNumber\":14,\"subject\":\"Reply\","
                           "\"attachedFile\":\"https://example.org/reply.png\"},"
                           "{\"chalaniNumber\":2,\"subject\":\"Upload\",\"attachedFile\":"
                           "\"https://example.org/files/9/%E0%A4%86%E0%A4%97%E0%A4%AE%E0%A4%A8-"
                           "%E0%A4%AA%E0%A4%A4%E0%A5%8D%E0%A4%B0.pdf\"}]"});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        UploadedFilesController files;
        QAbstractItemModelTester tester(files.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(&files, &services);
        QTRY_COMPARE(files.load()->state(), FilesState::Ready);
        QAbstractItemModel *m = files.model();
        const auto names = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out.append(roleOf(m, r, "fileName").toString());
            return out.join(' ');
        };
        // Each query is paired with the names expected in row order. "shiksha" matches x.pdf by
        // its subject and the other file by its name; "plan" matches a subject although the file
        // name is Devanagari. "%E0" finds nothing, because the encoded address itself is not
        // searched.
        const QList<std::pair<QString, QString>> steps{
            {QStringLiteral("14"), QStringLiteral("x.pdf reply.png")},
            {QStringLiteral("shiksha"), QStringLiteral("x.pdf शिक्षा-योजना.pdf")},
            {QStringLiteral("yojana"), QStringLiteral("शिक्षा-योजना.pdf")},
            {QStringLiteral("PNG"), QStringLiteral("reply.png")},
            {QStringLiteral("plan"), QStringLiteral("शिक्षा-योजना.pdf")},
            // An uploaded file is named and found by its decoded name.
            {QStringLiteral("आगमन"), QStringLiteral("आगमन-पत्र.pdf")},
            {QStringLiteral("agaman"), QStringLiteral("आगमन-पत्र.pdf")},
            {QStringLiteral("%E0"), QString()},
            {QString(), QStringLiteral("x.pdf शिक्षा-योजना.pdf reply.png आगमन-पत्र.pdf")},
        };
        // The queries run one after another on the same controller, so each result must also be
        // free of what the previous query left out.
        for (const auto &[query, expected] : steps) {
            files.setSearchQuery(query);
            QCOMPARE(names(), expected);
            // A search that keeps nothing says so.
            QCOMPARE(files.noMatchText(), expected.isEmpty()
                                              ? QStringLiteral("कुनै फाइल भेटिएन (No files found)")
                                              : QString());
        }
        auto launcher = std::make_shared<RecordingLauncher>();
        // The launcher is given after the files page has loaded; opening uses the one the services
        // hold by then.
        services.setLauncher(launcher);
        files.setSearchQuery(QStringLiteral("reply"));
        // Row 0 is counted among the rows shown: it is reply.png under this search but x.pdf
        // without one. An empty return means the file was handed over; otherwise the text is the
        // message for the user.
        QCOMPARE(files.openFile(0), QString());
        QCOMPARE(launcher->opened, QList<QUrl>{QUrl("https://example.org/reply.png")});
    }

    // Newest first in each register, the number told with its fiscal year,
    // and the fiscal-year chooser of both registers' years.
    void filesFiscalYears()
    {
        ScriptedServer server;
        // Number 141 occurs in two fiscal years, so the number alone does not name a record. The
        // server's order (old, new, mid) differs from the one expected, so the test shows that the
        // page does the sorting.
        server.on(
            "GET", "/dartas",
            {.body =
                 R"([{"dartaNumber":141,"financialYear":"2081/82","attachedFile":"/a/old.pdf"},)"
                 R"({"dartaNumber":141,"financialYear":"2082/83","attachedFile":"/a/new.pdf"},)"
                 R"({"dartaNumber":142,"financialYear":"2081/82","attachedFile":"/a/mid.pdf"}])"});
        server.on(
            "GET", "/chalanis",
            {.body =
                 R"([{"chalaniNumber":9,"financialYear":"2080/81","attachedFile":"/a/c.pdf"}])"});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        UploadedFilesController files;
        QAbstractItemModelTester tester(files.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(&files, &services);
        QTRY_COMPARE(files.load()->state(), FilesState::Ready);
        QAbstractItemModel *m = files.model();
        const auto rows = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out.append(roleOf(m, r, "fileName").toString() + '=' +
                           roleOf(m, r, "numberLine").toString());
            return out;
        };
        // Within a register the year goes before the number: new.pdf is of the latest year, then
        // 142 and 141 of 2081/82. The registers are not merged by year; Chalani rows follow the
        // Darta rows.
        QCOMPARE(rows(), (QStringList{QStringLiteral("new.pdf=दर्ता  •  नं. 141 (आ.व. 2082/83)"),
                                      QStringLiteral("mid.pdf=दर्ता  •  नं. 142 (आ.व. 2081/82)"),
                                      QStringLiteral("old.pdf=दर्ता  •  नं. 141 (आ.व. 2081/82)"),
                                      QStringLiteral("c.pdf=चलानी  •  नं. 9 (आ.व. 2080/81)")}));
        // The years of both registers are gathered into one list. 2080/81 is there although only a
        // Chalani record has it.
        QCOMPARE(files.fiscalYearLabels(),
                 (QStringList{QStringLiteral("सबै (All)"), QStringLiteral("2082/83"),
                              QStringLiteral("2081/82"), QStringLiteral("2080/81")}));
        files.setFiscalYearIndex(2);
        QCOMPARE(rows().size(), 2);
        files.setSearchQuery(QStringLiteral("141"));
        // new.pdf has the number 141 too, but is left out by the chosen year.
        QCOMPARE(rows(), QStringList{QStringLiteral("old.pdf=दर्ता  •  नं. 141 (आ.व. 2081/82)")});
        // A reload keeps the chosen year and the search.
        files.refresh();
        // Each load makes two requests, so the fourth shows that the reload is under way. Without
        // this wait, the Ready state checked next could still be that of the first load.
        QTRY_COMPARE(server.requestCount(), 4);
        QTRY_COMPARE(files.load()->state(), FilesState::Ready);
        QCOMPARE(files.fiscalYearIndex(), 2);
        QCOMPARE(rows().size(), 1);
        // The search for 141 still holds, so changing the year goes from one record of that number
        // to the other.
        files.setFiscalYearIndex(1);
        QCOMPARE(rows(), QStringList{QStringLiteral("new.pdf=दर्ता  •  नं. 141 (आ.व. 2082/83)")});
        files.setFiscalYearIndex(3);
        // The only file of 2080/81 has number 9, so year and search together keep nothing and the
        // no-match text appears.
        QVERIFY(rows().isEmpty());
        QCOMPARE(files.noMatchText(), QStringLiteral("कुनै फाइल भेटिएन (No files found)"));
    }

    // Records exist, but none has a file. This is the Empty state of the load itself, apart from
    // the no-match text a search gives over files that do exist.
    void noFilesIsEmpty()
    {
        ScriptedServer server;
        server.on("GET", "/dartas", {.body = "[{\"id\": 1}]"});
        server.on("GET", "/chalanis", {.body = "[]"});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        UploadedFilesController files;
        start(&files, &services);
        QTRY_COMPARE(files.load()->state(), FilesState::Empty);
    }

    void openingFiles()
    {
        ScriptedServer server;
        server.on("GET", "/dartas",
                  {.body = "[{\"dartaNumber\": 1, \"attachedFile\": \"/no/such/letter.pdf\"}, "
                           "{\"dartaNumber\": 2, \"attachedFile\": \"D:\\\\x\\\\setup.exe\"}]"});
        server.on("GET", "/chalanis", {.body = chalanis});
        AppServices services;
        services.setServer(ServerAddress::parse(server.baseUrl()));
        // Records the addresses it is given, so the test can tell what was handed over and what
        // was held back.
        auto launcher = std::make_shared<RecordingLauncher>();
        services.setLauncher(launcher);
        UploadedFilesController files;
        start(&files, &services);
        QTRY_COMPARE(files.load()->state(), FilesState::Ready);
        const QString failed = attachments::openFailedMessage;

        QCOMPARE(files.openFile(2), QString()); // the address goes to the browser
        QCOMPARE(launcher->opened.last(), QUrl("https://example.org/files/reply.png"));
        // Newest first: number 2, then 1.
        QCOMPARE(files.openFile(1), failed); // the file no longer exists
        // Has to come before the call that logs the warning. It also makes the warning a
        // requirement: the test fails if no message matches.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not opening"));
        QCOMPARE(files.openFile(0), failed); // a program is never handed over
        // Still only the web address: the missing file and the program were refused before they
        // reached the launcher.
        QCOMPARE(launcher->opened.size(), 1);
        // The list has three rows, so 7 is past its end and gives the ordinary failure message.
        QCOMPARE(files.openFile(7), failed);
    }

    void viewer()
    {
        AppServices services;
        auto launcher = std::make_shared<RecordingLauncher>();
        AttachmentViewerController viewer;
        // A reference of blanks only counts as no reference.
        viewer.setReference(QStringLiteral("   "));
        QVERIFY(!viewer.viewable());
        // The scheme is recognised in any case, and QUrl writes it in lower case, so the source
        // below compares equal to the usual spelling.
        viewer.setReference(QStringLiteral("HTTPS://example.org/files/photo.png"));
        QVERIFY(viewer.viewable());
        QVERIFY(viewer.isRemote());
        QVERIFY(viewer.isImage());
        QCOMPARE(viewer.imageSource(), QUrl("https://example.org/files/photo.png"));
        QVERIFY(viewer.showsImage());
        QCOMPARE(viewer.openExternal(), attachments::openFailedMessage); // no launcher
        services.setLauncher(launcher);
        viewer.setServices(&services);
        // The same reference that failed above now opens: the launcher is looked up when opening,
        // not when the reference is set.
        QCOMPARE(viewer.openExternal(), QString());
        QCOMPARE(launcher->opened.size(), 1);
        viewer.setReference(QStringLiteral("https://example.org/files/photo.png?download=1"));
        // With a query after the name the reference no longer ends in an image suffix, so it is
        // not taken for an image and gives no source to load.
        QVERIFY(!viewer.isImage());
        QCOMPARE(viewer.imageSource(), QUrl());
        QCOMPARE(viewer.fileName(), QStringLiteral("photo.png")); // the name, not the query
        // An uploaded file's address names it percent-encoded: its name is shown decoded.
        viewer.setReference(QStringLiteral("https://example.org/files/9/"
                                           "%E0%A4%86%E0%A4%97%E0%A4%AE%E0%A4%A8-%E0%A4%AA%E0%A4%A4"
                                           "%E0%A5%8D%E0%A4%B0.pdf"));
        QCOMPARE(viewer.fileName(), QStringLiteral("आगमन-पत्र.pdf"));
        QVERIFY(!viewer.showsImage());
        // An image on a share is offered to open, never loaded unasked.
        viewer.setReference(QStringLiteral("\\\\host\\share\\scan.png"));
        // The reference is still an image by its name, so isImage() and showsImage() are separate
        // questions, and a view has to ask the second before it displays anything.
        QVERIFY(viewer.isImage());
        QVERIFY(!viewer.showsImage());
        QCOMPARE(viewer.imageSource(), QUrl());
        // Zoom is kept from 0.5 to 4: 9 comes down to 4, 0.1 goes up to 0.5, and 1.5 lies between
        // and is left as it is.
        QCOMPARE(AttachmentViewerController::clampZoom(9), 4.0);
        QCOMPARE(AttachmentViewerController::clampZoom(0.1), 0.5);
        QCOMPARE(AttachmentViewerController::clampZoom(1.5), 1.5);
    }
};

// Provides main() with the application object whose event loop the QTRY macros and the transfers
// need. The moc output is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestRegisterViews)
#include "tst_registerviews.moc"
