// Printing from the client: the book and the receipt are written into the
// documents folder and handed to the system's viewer; a cancelled book
// writes nothing and opens nothing; a record the receipt cannot show is
// told, not printed; the file names carry the register and fiscal year.
#include "appservices.h"
#include "printcontroller.h"
#include "recordinglauncher.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the rows the books are printed from. Numbers start at 1 and the subject ends in the same
// number, so dartas(3) gives ids 1, 2 and 3. The fiscal year is the same for all of them, which
// matches the year the first book is asked for.
RecordList dartas(int count)
{
    std::vector<Record> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(Record{{"id", i},
                             {"dartaNumber", i},
                             {"financialYear", "2082/83"},
                             {"subject", "कार्यालय व्यवस्थापन सम्बन्धमा " + std::to_string(i)},
                             {"documentDate", "2025-08-01"}});
    return RecordList::fromRecords(out);
}

// Selects the whole list by giving each row's own index: three records give {0, 1, 2}. The book
// takes its rows as indexes into the list, so an index must stay below list.size().
std::vector<qsizetype> allRows(const RecordList &list)
{
    // Parentheses make a vector of that many zeros; braces would ask for a list holding one
    // element instead. The loop below then writes by index without growing it.
    std::vector<qsizetype> rows(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        rows[size_t(i)] = i;
    return rows;
}

} // namespace

// Qt Test calls init() before each test function and before each data row, so no file or opened
// URL carries over from one case to the next. Every controller is a local of its test and is gone
// before init() replaces the services it points to.
class TestPrintController : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir; // one per test
    std::unique_ptr<AppServices> m_services;
    // Shared with the services: they hand finished files to it, and the tests read from the same
    // object what was opened.
    std::shared_ptr<RecordingLauncher> m_launcher;

private slots:
    // Sends Qt's standard locations to separate test folders for the whole run, so paths looked up
    // through QStandardPaths do not land in the account's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Replacing the old QTemporaryDir also deletes the folder of the previous case with the
        // files printed into it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<AppServices>();
        // Not made yet, as on a new account: printing makes it.
        m_services->setDocumentsFolder(m_dir->filePath(QStringLiteral("Documents")));
        m_launcher = std::make_shared<RecordingLauncher>();
        m_services->setLauncher(m_launcher);
    }

    // Follows one book from the call to the viewer: busy at once, a file under the expected name,
    // the same path in lastFile(), one opened URL and no notice. The year 2082/83 becomes 2082-83
    // in the name, since a slash would start a subfolder.
    void bookIsWrittenAndOpened()
    {
        PrintController print;
        print.setServices(m_services.get());
        QSignalSpy notices(&print, &PrintController::notice);
        const RecordList list = dartas(300);
        print.printBook(RegisterKind::Darta, list, allRows(list), QStringLiteral("2082/83"), {});
        // Checked before the event loop runs again: printBook returns while the work is still
        // under way, so the result has to be waited for.
        QVERIFY(print.busy());
        // Runs the event loop until the book is done. The 60 seconds are an upper limit, not a
        // fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 60000);
        const QString path =
            m_dir->filePath(QStringLiteral("Documents/Darta_Register_2082-83.pdf"));
        QCOMPARE(print.lastFile(), path);
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Every PDF starts with this marker, so an empty or wrongly written file fails here
        // although its name is right.
        QVERIFY(pdf.read(5) == "%PDF-");
        // Comparing the whole list also fails if the file is opened twice.
        QCOMPARE(m_launcher->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(notices.count(), 0);
    }

    void cancelledBookWritesNothing()
    {
        PrintController print;
        print.setServices(m_services.get());
        QSignalSpy notices(&print, &PrintController::notice);
        // With this many rows the book is still being made when cancel() follows; a short one
        // might finish first and leave nothing to cancel.
        const RecordList list = dartas(20000);
        print.printBook(RegisterKind::Chalani, list, allRows(list), {}, {});
        // No event loop runs between the two calls, so nothing delivered through it can end the
        // print before the cancel. A cancelled print still has to leave the busy state, which the
        // next line waits for.
        print.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 60000);
        QVERIFY(
            !QFile::exists(m_dir->filePath(QStringLiteral("Documents/Chalani_Register_All.pdf"))));
        QVERIFY(m_launcher->opened.isEmpty());
        QCOMPARE(notices.count(), 0);
        // isEmpty() is also true for a folder that does not exist, so this holds whether or not
        // the cancelled print got as far as making it.
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("Documents")))
                    .isEmpty()); // no temporary file left either
    }

    void receipt_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("file"); // empty: refused with a notice
        // The subject carries markup characters, and the receipt must still be made. The number 45
        // and the year 2082/83 both end up in the name.
        QTest::newRow("darta") << QVariantMap{{"id", 7},
                                              {"dartaNumber", 45},
                                              {"financialYear", "2082/83"},
                                              {"subject", "<b>बजेट</b>"}}
                               << QStringLiteral("Darta_Receipt_45_2082-83.pdf");
        // A receipt needs both the number and the fiscal year. This row and the next each leave
        // out one of them, and either gap is enough for a refusal.
        QTest::newRow("no number")
            << QVariantMap{{"financialYear", "2082/83"}, {"subject", "x"}} << QString();
        QTest::newRow("no fiscal year") << QVariantMap{{"dartaNumber", 4}} << QString();
    }
    void receipt()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, file);
        PrintController print;
        print.setServices(m_services.get());
        QSignalSpy notices(&print, &PrintController::notice);
        print.printReceiptOf(record);
        // A refusal may never turn busy on, in which case this passes at once; the checks below
        // hold for both ways.
        QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 30000);
        if (file.isEmpty()) {
            QCOMPARE(notices.count(), 1);
            // Only the fixed start of the message is compared; the reason that follows it is free
            // to change.
            QVERIFY(notices.first().at(0).toString().startsWith(
                QStringLiteral("छाप्न सकिएन (Printing failed): ")));
            QVERIFY(QDir(m_dir->filePath(QStringLiteral("Documents"))).isEmpty());
            QVERIFY(m_launcher->opened.isEmpty());
        } else {
            QCOMPARE(notices.count(), 0);
            QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Documents/") + file)));
            QCOMPARE(m_launcher->opened.size(), 1);
        }
    }

    // The update chooser's cards hand over the record as the server's JSON
    // text; what does not parse is told, not printed.
    void receiptOfJsonText_data()
    {
        // The outcomes are the same two as for a record given as a map: a file name for a printed
        // receipt, an empty name for a refusal.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("file"); // empty: refused with a notice
        QTest::newRow("as the server wrote it")
            << QStringLiteral(R"({"id":3,"dartaNumber":12,"financialYear":"2081/82"})")
            << QStringLiteral("Darta_Receipt_12_2081-82.pdf");
        // The text breaks off after the colon, so it is not valid JSON and there is no record to
        // print.
        QTest::newRow("not JSON") << QStringLiteral("{\"dartaNumber\":") << QString();
    }
    void receiptOfJsonText()
    {
        QFETCH(QString, json);
        QFETCH(QString, file);
        PrintController print;
        print.setServices(m_services.get());
        QSignalSpy notices(&print, &PrintController::notice);
        print.printReceiptOfJson(json);
        QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 30000);
        // Exactly one of the two happens: a notice and nothing opened, or one opened file and no
        // notice.
        QCOMPARE(notices.count(), file.isEmpty() ? 1 : 0);
        QCOMPARE(m_launcher->opened.size(), file.isEmpty() ? 0 : 1);
        // first() must not be called on an empty list, so the path is compared only where a file
        // was expected.
        if (!file.isEmpty())
            QCOMPARE(m_launcher->opened.first(),
                     QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("Documents/") + file)));
    }

    // A viewer that does not open the file is told, with the file's place.
    void viewerRefuses()
    {
        // Makes the launcher report that it could not open the file. init() makes a new launcher
        // for each case, so this answer does not reach other tests.
        m_launcher->answer = false;
        PrintController print;
        print.setServices(m_services.get());
        QSignalSpy notices(&print, &PrintController::notice);
        // The number is text in Devanagari digits here. It goes into the file name as it stands,
        // not turned into 12.
        print.printReceiptOf({{"dartaNumber", "१२"}, {"financialYear", "2081/82"}});
        QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 30000);
        // One notice for the whole print: the file was made, and only the opening is reported. It
        // ends with the full path so that the user can find the file.
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.first().at(0).toString().endsWith(
            m_dir->filePath(QStringLiteral("Documents/Darta_Receipt_१२_2081-82.pdf"))));
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fiscalYear");
        QTest::addColumn<QString>("name");
        QTest::newRow("darta year") << 0 << "2082/83"
                                    << "Darta_Register_2082-83.pdf";
        // An empty fiscal year means the book covers all years, and the name then says All in
        // place of a year.
        QTest::newRow("chalani all") << 1 << ""
                                     << "Chalani_Register_All.pdf";
        // A year must not be able to lead out of the documents folder. From ../x\y the leading
        // dots go, the slash becomes a hyphen and the backslash an underscore, which leaves -x_y.
        QTest::newRow("separators") << 0 << "../x\\y"
                                    << "Darta_Register_-x_y.pdf";
    }
    void fileNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, fiscalYear);
        QFETCH(QString, name);
        // The kind travels through the table as an int and is cast back, so the rows rely on
        // RegisterKind having Darta as 0 and Chalani as 1.
        QCOMPARE(PrintController::bookFileName(RegisterKind(kind), fiscalYear), name);
    }
};

// Makes the application object, runs the private slots as tests and returns the number of
// failures. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestPrintController)
#include "tst_printcontroller.moc"
