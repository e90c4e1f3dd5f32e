// The Word model page and the spreadsheet export page: loading, the letter
// written to the documents folder (and the question before it would replace
// a file) and saved as a copy, opening it, the export's file name, dialog,
// formats and messages.
#include "appservices.h"
#include "documents/spreadsheetfile.h"
#include "excelexportcontroller.h"
#include "recordinglauncher.h"
#include "scriptedfiledialogs.h"
#include "scriptedserver.h"
#include "wordmodelcontroller.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// The tests refer to these records by position. Row 0 has each field the page shows, row 1 has no
// dartaNumber so that its id has to stand in, and row 2 has a number with path characters and no
// subject, date or type.
const QByteArray kDartas = R"([
  {"id": 1, "dartaNumber": 45, "financialYear": "2081/82", "subject": "बजेट माग",
   "documentDate": "2024-06-02",
   "documentType": "पत्र", "receiverInfo": "अर्थ मन्त्रालय", "remarks": "secret"},
  {"id": 12, "subject": "R & D <urgent>"},
  {"id": 13, "dartaNumber": "../x"}
])";
// Two records "141" of two fiscal years, the older one sent first.
const QByteArray kTwoYears = R"([
  {"id": 1, "dartaNumber": 141, "financialYear": "2081/82", "subject": "पुरानो पत्र"},
  {"id": 2, "dartaNumber": 142, "financialYear": "2081/82", "subject": "अर्को पत्र"},
  {"id": 3, "dartaNumber": 141, "financialYear": "२०८२/८३", "subject": "नयाँ पत्र"}
])";
// Wrapped in a "data" object where the dartas come as a bare array, so both reply shapes get
// loaded. The second record has neither id nor number, which brings out the "-" in titles and the
// word "record" in file names.
const QByteArray kChalanis = R"({"data": [
  {"id": 7, "subject": "जवाफ", "receiverInfo": "काठमाडौं"},
  {"subject": "no numbers"}
]})";

// What a page needs from outside, each part replaced by one the test can script or inspect. Tests
// declare the fixture before their page, so the page is destroyed first and does not outlive the
// services it was given.
struct Fixture
{
    ScriptedServer server;
    AppServices services;
    ScriptedFileDialogs dialogs;
    // Shared with the services. The test keeps its own handle to read what was opened and to make
    // the launcher answer false.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    QTemporaryDir documents;

    Fixture()
    {
        // Default replies. A test that needs others calls on() again for the same path, which
        // takes the place of these, and does so before start() sends the first request.
        server.on("GET", "/dartas", {.body = kDartas});
        server.on("GET", "/chalanis", {.body = kChalanis});
        services.setServer(ServerAddress::parse(server.baseUrl()));
        services.setFileDialogs(&dialogs);
        services.setLauncher(launcher);
        // Letters land in the temporary folder, so each test starts with an empty one and its
        // files go away with the fixture.
        services.setDocumentsFolder(documents.path());
    }
};

// Does by hand what a QML engine would do for a declared page: the properties first, then
// componentComplete(). The services must be set by the time loading starts.
template <typename C> void start(C &controller, AppServices *services)
{
    controller.setServices(services);
    controller.componentComplete();
}

// A .docx is a zip archive whose body is word/document.xml. The result is the raw XML, tags
// included, so a phrase is found only if it stands unbroken in one text run. Any failure gives an
// empty string, which makes a contains() check fail.
QString textOf(const QString &docxPath)
{
    QuaZip zip(docxPath);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("word/document.xml")))
        return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test builds its own Fixture and page, so none depends on what another left behind. Qt Test
// runs a slot once per row of the slot with the same name and the suffix _data.
class TestDocumentPages : public QObject
{
    Q_OBJECT

private slots:
    // Sends QStandardPaths to its test locations, so the run keeps away from the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wordModelLoadsAndTitles()
    {
        Fixture f;
        WordModelController page;
        // Stays attached for the whole test and turns any broken model rule, such as a row change
        // that was not announced, into a test failure.
        QAbstractItemModelTester tester(page.records(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        using LS = ListLoad::State;
        // The page counts as loading even before start(), so it does not pass for an empty list
        // while no request has been made yet.
        QCOMPARE(page.load()->state(), LS::Loading);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), LS::Ready);
        QCOMPARE(f.server.last().path, QByteArray("/dartas"));
        auto *rows = page.records();
        QCOMPARE(rows->rowCount(), 3);
        // Finds the role number from its name, since QML delegates know the roles by name. The
        // rows are read anew at each call, so the same lambda serves after the register changes.
        auto role = [&](int row, const QByteArray &name) {
            return rows->data(rows->index(row), rows->roleNames().key(name));
        };
        // Positions count from one, so row 0 has position 1.
        QCOMPARE(role(0, "position").toInt(), 1);
        // The number with its fiscal year; the date in BS.
        QCOMPARE(role(0, "title").toString(), QStringLiteral("45 (आ.व. 2081/82)  |  बजेट माग"));
        // The record's 2024-06-02 comes out as २०८१-०२-२०, in Nepali digits.
        QCOMPARE(role(0, "detail").toString(), QStringLiteral("२०८१-०२-२०  |  पत्र"));
        // Without a dartaNumber the id 12 is shown, and without a fiscal year the brackets are
        // left out. The angle brackets of the subject must come through as plain text.
        QCOMPARE(role(1, "title").toString(), QStringLiteral("12  |  R & D <urgent>"));
        // The title shows the number as the server sent it. It is cleaned only where it becomes
        // part of a file name.
        QCOMPARE(role(2, "title").toString(), QStringLiteral("../x  |  विषय छैन"));
        QCOMPARE(role(2, "detail").toString(), QStringLiteral("-  |  -"));

        page.choose(RegisterKind::Chalani);
        // Checked before waiting: if the state were still Ready from the dartas, the next line
        // would pass at once on the old rows.
        QCOMPARE(page.load()->state(), LS::Loading);
        QTRY_COMPARE(page.load()->state(), LS::Ready);
        QCOMPARE(f.server.last().path, QByteArray("/chalanis"));
        QCOMPARE(page.kindColour(), QColor(0xFF064E3Bu));
        QCOMPARE(role(0, "title").toString(), QStringLiteral("7  |  जवाफ"));
        QCOMPARE(role(1, "title").toString(), QStringLiteral("-  |  no numbers"));
    }

    // Newest first, two "141" told apart by their fiscal years, and the
    // register views' fiscal-year chooser and search; making a letter
    // follows the row shown.
    void wordModelChoosesByYearAndSearch()
    {
        Fixture f;
        // Must come before start(), which sends the request this reply answers.
        f.server.on("GET", "/dartas", {.body = kTwoYears});
        WordModelController page;
        QAbstractItemModelTester tester(page.records(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);
        auto *rows = page.records();
        const auto titles = [&] {
            QStringList out;
            for (int r = 0; r < rows->rowCount(); ++r)
                out.append(rows->data(rows->index(r), WordModelRecords::TitleRole).toString());
            return out;
        };
        // The fiscal year decides first and the number second: 2082/83 comes before 2081/82, and
        // within the latter 142 comes before 141. One year is written in Nepali digits and the
        // others in Latin ones, so the order has to hold across both, while the labels keep the
        // digits as sent.
        QCOMPARE(titles(), (QStringList{QStringLiteral("141 (आ.व. २०८२/८३)  |  नयाँ पत्र"),
                                        QStringLiteral("142 (आ.व. 2081/82)  |  अर्को पत्र"),
                                        QStringLiteral("141 (आ.व. 2081/82)  |  पुरानो पत्र")}));
        QCOMPARE(page.fiscalYearLabels(),
                 (QStringList{QStringLiteral("सबै (All)"), QStringLiteral("२०८२/८३"),
                              QStringLiteral("2081/82")}));
        // Index 0 is the entry for all years, so 2 is "2081/82".
        page.setFiscalYearIndex(2);
        // Nepali digits find a number sent as 141. The year leaves 142 and 141, and the search
        // then leaves one row.
        page.setSearchQuery(QStringLiteral("१४१"));
        QCOMPARE(titles(), QStringList{QStringLiteral("141 (आ.व. 2081/82)  |  पुरानो पत्र")});
        // Row 0 means the row as filtered. In the unfiltered list row 0 is the other 141, so a
        // letter made from the wrong list would carry the wrong subject.
        page.createModel(0);
        QTRY_VERIFY(!page.creating());
        QVERIFY(textOf(page.modelFile()).contains(QStringLiteral("पुरानो पत्र")));
        QCOMPARE(page.selectedIndex(), 0);
        // The selection follows its record as the rows change.
        page.setFiscalYearIndex(0);
        // The search for 141 is still in force, so widening the year brings back both of them. The
        // newer one takes row 0 and the selected record moves to row 1.
        QCOMPARE(titles().size(), 2);
        QCOMPARE(page.selectedIndex(), 1);
        page.setSearchQuery(QStringLiteral("नयाँ"));
        // The selected record no longer matches the search, so no row is selected, rather than the
        // one that took its place.
        QCOMPARE(page.selectedIndex(), -1);
    }

    // What is exported is what the page lists: the chosen fiscal year's
    // records the search keeps, newest first; the count says how many.
    void exportFollowsYearAndSearch()
    {
        Fixture f;
        f.server.on("GET", "/dartas", {.body = kTwoYears});
        ExcelExportController page;
        QAbstractItemModelTester tester(page.table(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(page, &f.services);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.count(), 3);
        auto *table = page.table();
        QCOMPARE(table->data(table->index(0, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("नयाँ पत्र"));
        // The entry for all years and the two years found in the records.
        QCOMPARE(page.fiscalYearLabels().size(), 3);
        page.setFiscalYearIndex(2);
        QCOMPARE(page.count(), 2);
        // Year and search work together: two records are of 2081/82 and one of them has this word.
        page.setSearchText(QStringLiteral("पुरानो"));
        QCOMPARE(page.count(), 1);
        page.setSearchText(QString());
        page.setKind(Register::Chalani); // each register keeps its own year
        QCOMPARE(page.fiscalYearIndex(), 0);
        // These are the fixture's two chalanis, which the darta year chosen above does not narrow.
        QCOMPARE(page.count(), 2);
        page.setKind(Register::Darta);
        QCOMPARE(page.fiscalYearIndex(), 2);
        QCOMPARE(page.count(), 2);
        const QString path = f.documents.filePath(QStringLiteral("year.csv"));
        // The dialog takes its answer from this queue, so it has to be filled before the export
        // asks. With an empty queue the dialog behaves as cancelled.
        f.dialogs.enqueueAnswer(path);
        page.exportToExcelCSV();
        QTRY_VERIFY(!page.exporting());
        const QString csv = QString::fromUtf8(bytesOf(path));
        QCOMPARE(csv.count(u'\n'), 3); // the header and the year's two records
        // The file keeps the order of the table: 142 before 141.
        QVERIFY(csv.indexOf(QStringLiteral("अर्को पत्र")) < csv.indexOf(QStringLiteral("पुरानो पत्र")));
        QVERIFY(!csv.contains(QStringLiteral("नयाँ पत्र")));
    }

    void wordModelLoadFailure()
    {
        Fixture f;
        f.server.on("GET", "/dartas", {.status = 500, .body = "{}"});
        f.server.on("GET", "/chalanis", {.body = "[]"});
        WordModelController page;
        QSignalSpy notices(&page, &WordModelController::notice);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Failed);
        QCOMPARE(page.loadError(), QStringLiteral("डेटा लोड गर्न सकिएन"));
        // A failed load is reported through loadError() alone, with no passing notice on top.
        QCOMPARE(notices.size(), 0);
        page.choose(RegisterKind::Chalani); // choosing a segment retries
        // An empty array is a successful load with its own state, Empty, and it clears the earlier
        // error text.
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Empty);
        QCOMPARE(page.loadError(), QString());
    }

    void wordModelCreatesOpensAndSaves()
    {
        Fixture f;
        WordModelController page;
        QSignalSpy notices(&page, &WordModelController::notice);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);

        page.openModel(); // nothing made yet: nothing opened
        QCOMPARE(f.launcher->opened.size(), 0);

        // Collected from the signal because creating() may be true too briefly for polling to see
        // it.
        QList<bool> busyStates;
        connect(&page, &WordModelController::stateChanged, &page,
                [&] { busyStates.append(page.creating()); });
        page.createModel(0);
        // The row is selected as soon as the call returns, before the letter is finished.
        QCOMPARE(page.selectedIndex(), 0);
        QTRY_VERIFY(!page.creating());
        QVERIFY(busyStates.contains(true)); // busy while it ran, however quickly it ended
        QVERIFY(page.hasModel());
        const QString expectedPath =
            QDir::toNativeSeparators(QDir(f.documents.path()).filePath("Darta_45_2081-82.docx"));
        // Kind, number and fiscal year make up the name, with the slash of 2081/82 turned into a
        // dash. The page reports the path with the platform's own separators, so the expected one
        // is converted too.
        QCOMPARE(page.modelFile(), expectedPath);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("मोडल तयार भयो"));
        // The second argument of a notice tells success from failure.
        QCOMPARE(notices[0][1].toBool(), true);
        QVERIFY(textOf(expectedPath).contains(QStringLiteral("बजेट माग")));
        QVERIFY(textOf(expectedPath).contains(QStringLiteral("२०८१-०२-२०"))); // dated in BS

        // View and Edit in Word open the file in the documents folder by URL.
        page.openModel();
        QCOMPARE(f.launcher->opened, QList<QUrl>{QUrl::fromLocalFile(expectedPath)});
        // A failure is told in the page's language, with the path.
        const QString openFailed = QStringLiteral("फाइल खोल्न सकिएन: ") + expectedPath;
        f.launcher->answer = false;
        // Has to be announced before the call that logs it. The test also fails if the warning
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not open"));
        page.openModel();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(), openFailed);
        QCOMPARE(notices[1][1].toBool(), false);
        f.launcher->answer = true;
        // Drops the failure notice, so that the download notice below is again the second one, at
        // index 1.
        notices.removeLast();

        // Download: the save dialog, then a copy where the user chose.
        const QString copy = f.documents.filePath("copy.docx");
        f.dialogs.enqueueAnswer(copy);
        page.downloadModel();
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(), QStringLiteral("मोडल डाउनलोड भयो"));
        QCOMPARE(f.dialogs.requests.size(), 1);
        QCOMPARE(f.dialogs.requests[0].title,
                 QStringLiteral("मोडल डाउनलोड गर्नुहोस् (Download Model)"));
        QCOMPARE(f.dialogs.requests[0].proposedNameOrFolder,
                 QStringLiteral("Darta_45_2081-82.docx"));
        QCOMPARE(f.dialogs.requests[0].filters, QStringList{QStringLiteral("Word (*.docx)")});
        // The download is a byte for byte copy of the letter already made.
        QCOMPARE(bytesOf(copy), bytesOf(expectedPath));

        // The one queued answer has been used up, so this dialog comes back cancelled.
        page.downloadModel(); // cancelled: silent
        // That no notice comes cannot be polled for, so the test gives a late one a moment to
        // arrive.
        QTest::qWait(50);
        QCOMPARE(f.dialogs.requests.size(), 2);
        QCOMPARE(notices.size(), 2);

        // The number comes from the server: cleaned before it names a file.
        page.createModel(2);
        QTRY_VERIFY(!page.creating());
        // The number "../x" must not lead out of the folder: what is left of it is "_x", and with
        // no fiscal year the name ends there. The next check confirms that the file lies directly
        // in the documents folder.
        QCOMPARE(QFileInfo(page.modelFile()).fileName(), QStringLiteral("Darta__x.docx"));
        QCOMPARE(QFileInfo(page.modelFile()).absolutePath(),
                 QFileInfo(f.documents.path()).absoluteFilePath());

        // Another register clears the model.
        page.choose(RegisterKind::Chalani);
        QVERIFY(!page.hasModel());
        QCOMPARE(page.selectedIndex(), -1);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);
        page.createModel(1);
        QTRY_VERIFY(!page.creating());
        // Row 1 of the chalanis has no id, so the word "record" takes the place of the number.
        QCOMPARE(QFileInfo(page.modelFile()).fileName(), QStringLiteral("Chalani_record.docx"));
    }

    // A letter replaces its own untouched file silently; a file the clerk
    // edited, or one this client never wrote, is asked about first.
    void wordModelKeepOrReplace()
    {
        Fixture f;
        WordModelController page;
        QSignalSpy notices(&page, &WordModelController::notice);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);
        const QString letter = f.documents.filePath("Darta_45_2081-82.docx");
        const QString second = f.documents.filePath("Darta_45_2081-82 (2).docx");
        // Waits for either outcome. While the page asks, creating() stays true, so waiting for its
        // end alone would time out.
        auto make = [&](int row) {
            page.createModel(row);
            QTRY_VERIFY(!page.creating() || page.askingKeepOrReplace());
        };
        // Append mode creates a file that is not there yet, which is how the foreign letter
        // further down comes about. On an existing letter it changes the content, so the page no
        // longer takes it for its own.
        auto append = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(bytes);
        };

        make(0);
        QVERIFY(!page.askingKeepOrReplace());
        make(0); // its own file, unchanged: replaced without a question
        QVERIFY(!page.askingKeepOrReplace());
        QCOMPARE(QFileInfo(page.modelFile()).fileName(), QFileInfo(letter).fileName());
        // Two letters, two notices. The count shows below that asking the question gives none.
        QCOMPARE(notices.size(), 2);

        append(letter, "the clerk's edit");
        const QByteArray edited = bytesOf(letter);
        make(0);
        QVERIFY(page.askingKeepOrReplace());
        QVERIFY(page.creating()); // nothing else starts while it asks
        QCOMPARE(page.existingFileName(), QStringLiteral("Darta_45_2081-82.docx"));
        QCOMPARE(notices.size(), 2);
        page.chooseKind(Register::Chalani); // the switch is disabled meanwhile
        QCOMPARE(page.kind(), Register::Darta);
        page.keepBoth();
        // The question closes at once, while the writing may still be going on.
        QVERIFY(!page.askingKeepOrReplace());
        QTRY_VERIFY(!page.creating());
        QCOMPARE(page.modelFile(), QDir::toNativeSeparators(second));
        QVERIFY(textOf(second).contains(QStringLiteral("बजेट माग")));
        QCOMPARE(bytesOf(letter), edited); // the edited letter is untouched
        QCOMPARE(notices.size(), 3);
        QCOMPARE(notices[2][0].toString(), QStringLiteral("मोडल तयार भयो"));

        // The copy made last is "(2)", but a new letter aims at the plain name again, and that
        // file still holds the clerk's edit.
        make(0); // still edited: asked again; replacing writes over it
        QVERIFY(page.askingKeepOrReplace());
        page.replace();
        QTRY_VERIFY(!page.creating());
        QCOMPARE(page.modelFile(), QDir::toNativeSeparators(letter));
        QVERIFY(bytesOf(letter) != edited);
        // Replacing writes to the plain name and must not leave a further numbered copy.
        QVERIFY(!QFileInfo::exists(f.documents.filePath("Darta_45_2081-82 (3).docx")));
        make(0); // and what it replaced it with is its own again
        QVERIFY(!page.askingKeepOrReplace());

        // Kept both: the copy is remembered as this client's too.
        append(letter, "edited again");
        make(0);
        page.keepBoth();
        QTRY_VERIFY(!page.creating());
        // The plain name and "(2)" are both taken, so the copy gets the next free number instead
        // of overwriting the earlier one.
        QCOMPARE(QFileInfo(page.modelFile()).fileName(),
                 QStringLiteral("Darta_45_2081-82 (3).docx"));

        // A file that was there before this client wrote one.
        page.chooseKind(Register::Chalani);
        // With no question open the switch works again, unlike the attempt above.
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);
        const QString chalani = f.documents.filePath("Chalani_7.docx");
        append(chalani, "someone else's letter");
        make(0);
        QVERIFY(page.askingKeepOrReplace());
        QCOMPARE(page.existingFileName(), QStringLiteral("Chalani_7.docx"));
        page.keepBoth();
        QTRY_VERIFY(!page.creating());
        QCOMPARE(bytesOf(chalani), QByteArray("someone else's letter"));
        QCOMPARE(QFileInfo(page.modelFile()).fileName(), QStringLiteral("Chalani_7 (2).docx"));
    }

    void wordModelFailedWrite()
    {
        Fixture f;
        // The documents folder is a file: nothing can be written there.
        const QString blocked = f.documents.filePath("not-a-folder");
        // A plain file at that path blocks the write whatever rights the user has, which a
        // read-only folder would not do for an administrator.
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        f.services.setDocumentsFolder(blocked);
        WordModelController page;
        QSignalSpy notices(&page, &WordModelController::notice);
        start(page, &f.services);
        QTRY_COMPARE(page.load()->state(), ListLoad::State::Ready);
        page.createModel(0);
        QTRY_VERIFY(!page.creating());
        QVERIFY(!page.hasModel());
        QCOMPARE(page.modelFile(), QString());
        // The row stays selected after a failure, although there is no model to open.
        QCOMPARE(page.selectedIndex(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("मोडल बनाउन सकिएन"));
        QCOMPARE(notices[0][1].toBool(), false);
    }

    void recordTitle_data()
    {
        QTest::addColumn<bool>("isDarta");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        // A darta's own number, 45, goes before its id, 1.
        QTest::newRow("darta number") << true << R"({"dartaNumber":45,"id":1,"subject":"S"})"
                                      << "45  |  S";
        // A chalani is named by its id, 7, even if a dartaNumber is present.
        QTest::newRow("chalani id when the number is missing")
            << false << R"({"id":7,"dartaNumber":45,"subject":"S"})"
            << "7  |  S";
        QTest::newRow("no number, no subject") << false << "{}"
                                               << "-  |  विषय छैन";
        // An empty string counts as a value, so neither "-" nor the text for a missing subject
        // steps in, and only the separator with its spaces remains.
        QTest::newRow("empty subject is present") << true << R"({"dartaNumber":"","subject":""})"
                                                  << "  |  ";
    }
    void recordTitle()
    {
        QFETCH(bool, isDarta);
        QFETCH(QString, record);
        QFETCH(QString, title);
        QCOMPARE(
            WordModelController::recordTitle(isDarta ? RegisterKind::Darta : RegisterKind::Chalani,
                                             Record::parse(record.toStdString())),
            title);
    }

    void wordModelFailureText_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("network") << "network unreachable"
                                 << "इन्टरनेट जडान असफल भयो";
        QTest::newRow("Connection") << "Connection refused"
                                    << "इन्टरनेट जडान असफल भयो";
        // The match is case-sensitive: "Connection" gives the network text, while "connection"
        // falls through to the general one.
        QTest::newRow("case as written") << "connection refused"
                                         << "मोडल बनाउन सकिएन";
        QTest::newRow("template") << "Word document not found"
                                  << "मोडल बनाउन सकिएन";
    }
    void wordModelFailureText()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QCOMPARE(WordModelController::generationFailureText(error), text);
    }

    void exportLoadsFiltersAndShows()
    {
        Fixture f;
        ExcelExportController page;
        QAbstractItemModelTester tester(page.table(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        start(page, &f.services);
        QVERIFY(page.loading());
        QTRY_VERIFY(!page.loading());
        // Both registers are fetched at the start, which is why changing tabs later needs no
        // request.
        QCOMPARE(f.server.requestCount(), 2); // both registers, once each
        QCOMPARE(page.count(), 3);
        auto *table = page.table();
        QCOMPARE(table->columnCount(), 11);
        QCOMPARE(table->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("विषय"));
        // Here a missing number stays "-". The Word page shows the id 12 for the same record.
        QCOMPARE(table->data(table->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("-"));
        QCOMPARE(table->data(table->index(2, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("विषय नभएको"));

        // Spaces around the search text are ignored.
        page.setSearchText(QStringLiteral("  बजेट "));
        QCOMPARE(page.count(), 1);
        page.setSearchText(QStringLiteral("secret")); // remarks are not searched
        QCOMPARE(page.count(), 0);
        page.setKind(Register::Chalani); // the search text stays across tabs
        QCOMPARE(page.searchText(), QStringLiteral("secret"));
        page.setSearchText(QString());
        QCOMPARE(page.count(), 2);
        QCOMPARE(f.server.requestCount(), 2); // tab and search only redraw
    }

    void exportPreparesCellsWhenShown()
    {
        Fixture f;
        ExcelExportController page;
        QAbstractItemModelTester tester(page.table(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before start(), since a shown page would prepare its cells as part of loading.
        page.setShown(false);
        start(page, &f.services);
        QTRY_VERIFY(!page.loading());
        // The count comes from the records and is known before any cell exists.
        QCOMPARE(page.count(), 3);
        auto *table = page.table();
        QCOMPARE(table->rowCount(), 0); // no cells worked out for a hidden page
        // Until its cells are shown the page says it is loading (they may
        // be ready before the call returns, when a pool thread was idle).
        page.setShown(true);
        QVERIFY(page.loading() || table->rowCount() == 3);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->data(table->index(2, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("विषय नभएको"));
        page.setKind(Register::Chalani); // the other register's cells, once
        QVERIFY(page.loading() || table->rowCount() == 2);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(table->rowCount(), 2);
        page.setKind(Register::Darta);
        // The darta cells were kept while the other register was shown, so they are back at once,
        // without another loading phase.
        QVERIFY(!page.loading());
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(f.server.requestCount(), 2);
    }

    // Cells prepared so fast that they are ready before the page waits for
    // them: the page still stops loading. A race, so tried many times.
    void exportStopsLoadingWhenCellsAreReadyAtOnce()
    {
        Fixture f;
        ExcelExportController page;
        page.setShown(false);
        start(page, &f.services);
        // Waits on the signal, not by polling: many rounds in little time.
        const auto loaded = [&] {
            // The spy has to exist before the wait. If loading is over already, the lambda returns
            // at once, since no further signal would come and the wait would run its full 5
            // seconds.
            QSignalSpy changed(&page, &ExcelExportController::loadingChanged);
            return !page.loading() || (changed.wait(5000) && !page.loading());
        };
        for (int i = 0; i < 300; ++i) {
            QVERIFY(loaded());
            page.setShown(true);
            QVERIFY2(loaded(), qPrintable(QString::number(i)));
            QCOMPARE(page.table()->rowCount(), 3);
            // Hidden before the new fetch, so that the cells are prepared by the next
            // setShown(true) and not along with the load, which sets up the race again.
            page.setShown(false);
            page.loadData(); // a new fetch: its cells are prepared anew
        }
    }

    void exportLoadFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("status") << 500 << "Failed to load data. Please try again.";
        // Status 0 is not sent by any server. It selects the branch that points the services at a
        // local port where nothing is expected to answer.
        QTest::newRow("unreachable") << 0 << "Network connection failed.";
    }
    void exportLoadFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        Fixture f;
        if (status)
            f.server.on("GET", "/chalanis", {.status = status, .body = "{}"});
        else
            f.services.setServer(ServerAddress::parse(QStringLiteral("http://127.0.0.1:9")));
        ExcelExportController page;
        QSignalSpy notices(&page, &ExcelExportController::notice);
        start(page, &f.services);
        QTRY_VERIFY(!page.loading());
        // One notice per load, even when the requests for both registers fail.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), text);
        QCOMPARE(notices[0][1].toBool(), false);
        // In the first row only the chalanis fail, yet the darta tab is empty too: the two
        // registers load together or not at all.
        QCOMPARE(page.count(), 0);
    }

    void exportWritesTheChosenFormat_data()
    {
        QTest::addColumn<Register::Kind>("tab");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("shown"); // a hidden page prepares the cells as it exports
        QTest::newRow("darta csv") << Register::Darta << "out.csv" << true;
        QTest::newRow("chalani xlsx") << Register::Chalani << "out.xlsx" << true;
        QTest::newRow("darta csv, page hidden") << Register::Darta << "out.csv" << false;
        QTest::newRow("chalani xlsx, page hidden") << Register::Chalani << "out.xlsx" << false;
    }
    void exportWritesTheChosenFormat()
    {
        QFETCH(Register::Kind, tab);
        QFETCH(QString, fileName);
        QFETCH(bool, shown);
        Fixture f;
        ExcelExportController page;
        QSignalSpy notices(&page, &ExcelExportController::notice);
        page.setShown(shown);
        start(page, &f.services);
        QTRY_VERIFY(!page.loading());
        page.setKind(tab);
        const QString path = f.documents.filePath(fileName);
        f.dialogs.enqueueAnswer(path);
        // Taken before the export, so the time in the proposed file name, in milliseconds, cannot
        // be smaller.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QList<bool> busyStates;
        connect(&page, &ExcelExportController::exportingChanged, &page,
                [&] { busyStates.append(page.exporting()); });
        page.exportToExcelCSV();
        QTRY_VERIFY(!page.exporting());
        // Busy while it ran (a small export with a dialog that answers at once
        // can finish before the call returns).
        QVERIFY(busyStates.contains(true));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("फाइल सफलतापूर्वक डाउनलोड गरियो: ") + path);
        QCOMPARE(notices[0][1].toBool(), true);

        const auto &request = f.dialogs.requests.at(0);
        QCOMPARE(request.title, QStringLiteral("एक्सेल फाइल सुरक्षित गर्नुहोस् (Save Excel File)"));
        // The proposed name ends in .csv even for the rows saved as xlsx. The format follows the
        // extension of the path the dialog returns.
        const QRegularExpression name(tab == Register::Chalani ? "^Chalani_Export_(\\d+)\\.csv$"
                                                               : "^Darta_Export_(\\d+)\\.csv$");
        const auto match = name.match(request.proposedNameOrFolder);
        QVERIFY2(match.hasMatch(), qPrintable(request.proposedNameOrFolder));
        QVERIFY(match.captured(1).toLongLong() >= before);
        // One filter per format, so the format can be chosen without typing.
        QCOMPARE(request.filters,
                 QStringList({QStringLiteral("CSV (*.csv)"), QStringLiteral("Excel (*.xlsx)")}));

        const QByteArray bytes = bytesOf(path);
        if (fileName.endsWith(QLatin1String(".xlsx"))) {
            // An xlsx file is a zip archive, and these four bytes open one.
            QVERIFY(bytes.startsWith("PK\x03\x04"));
        } else {
            // The three bytes in front are the UTF-8 byte order mark, by which spreadsheet
            // programs recognise the encoding of the Nepali text.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"दर्ता/चलानी नं\""));
            // Each line ends with a newline, the last one included, so one header and three
            // records give 4.
            QCOMPARE(bytes.count('\n'), 4); // the header and three records
            QVERIFY(bytes.contains("\"R & D <urgent>\""));
        }
    }

    void exportRefusesCancelsAndFails()
    {
        Fixture f;
        ExcelExportController page;
        QSignalSpy notices(&page, &ExcelExportController::notice);
        start(page, &f.services);
        QTRY_VERIFY(!page.loading());

        // An empty search result: refused before any dialog.
        page.setSearchText(QStringLiteral("no such record"));
        page.exportToExcelCSV();
        QVERIFY(!page.exporting());
        QCOMPARE(f.dialogs.requests.size(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("निर्यात गर्न कुनै विवरण छैन।"));
        // Brings the records back. With none listed, the exports below would be refused too and
        // would not reach the dialog.
        page.setSearchText(QString());

        // Cancelled: silent.
        page.exportToExcelCSV();
        QTRY_VERIFY(!page.exporting());
        QCOMPARE(f.dialogs.requests.size(), 1);
        QCOMPARE(notices.size(), 1);

        // A folder that does not exist.
        f.dialogs.enqueueAnswer(f.documents.filePath("missing/out.csv"));
        page.exportToExcelCSV();
        QTRY_VERIFY(!page.exporting());
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices[1][0].toString().startsWith(QStringLiteral("निर्यात गर्दा त्रुटि: ")));
        // The message names the full path, so the user can see which place failed. The missing
        // folder is not created for them.
        QVERIFY(notices[1][0].toString().contains(
            QDir::toNativeSeparators(f.documents.filePath("missing/out.csv"))));
        QCOMPARE(notices[1][1].toBool(), false);
    }
};

// Supplies main() with an application object, whose event loop the waits and replies above need.
// The .moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDocumentPages)
#include "tst_documentpages.moc"
