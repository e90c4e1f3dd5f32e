// Entry forms, the update chooser and the update editor: the rules of their
// controllers, and their requests against a scripted HTTP server.
#include "appservices.h"
#include "bsdatepickercontroller.h"
#include "calendar/intpadding.h"
#include "recordeditorcontroller.h"
#include "recordentrycontroller.h"
#include "recordinglauncher.h"
#include "scriptedfiledialogs.h"
#include "scriptedserver.h"
#include "updatechoosercontroller.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using bs::BsDate;

namespace {

// Gives the date as the forms show it: digits change script and the hyphens stay, so "2082-01-05"
// becomes "२०८२-०१-०५".
QString dev(const char *ascii)
{
    return bs::toDevanagariDigits(QString::fromLatin1(ascii));
}

// Shorthand for the records used as input and for reading back what recordJson returns.
Record json(const char *text)
{
    return records::parseJson(QByteArray(text));
}

// JSON text of a value, for comparisons with readable failures.
QString j(const Record &r)
{
    // The text form keeps the JSON type visible: the number 12 and the text "12" come out
    // differently, so a comparison also catches a value that changed its type.
    return QString::fromUtf8(records::toJsonBytes(r));
}

// Lists the members in the record's own order, so the tests can check the order in which they are
// sent as well as their presence.
QStringList keysOf(const Record &r)
{
    QStringList keys;
    for (auto it = r.begin(); it != r.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// A scripted server, scripted file dialogs and a launcher that only records what it is asked to
// open, all wired into one AppServices. The tests declare it before their controllers, so it
// outlives them.
struct Fixture
{
    ScriptedServer server;
    AppServices services;
    ScriptedFileDialogs dialogs;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    Fixture()
    {
        // baseUrl() belongs to the running server, so each fixture talks to its own server and
        // request counts do not mix between tests.
        services.setServer(ServerAddress::parse(server.baseUrl()));
        services.setFileDialogs(&dialogs);
        services.setLauncher(launcher);
        // Short enough to end a hanging request within a test, yet well above the 600 ms delay
        // that chooserFollowsNewestRequest scripts on purpose.
        services.setInactivityTimeoutMs(5000);
    }
};

} // namespace

// Each group of slots takes one controller from its plain rules to its requests. The _data slots
// feed the slot of the same name row by row, and each test that needs a server builds a fresh
// Fixture.
class TestRecordForms : public QObject
{
    Q_OBJECT
private slots:
    // Sends everything looked up through QStandardPaths to test locations, so a run does not touch
    // the files of the user who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- the BS date picker ---------------------------------------------

    void intPadding_data()
    {
        // Two digits are a minimum width and not a fixed one: 7 becomes "07", while 123 keeps all
        // its digits.
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("one digit") << 7 << "07";
        QTest::newRow("zero") << 0 << "00";
        QTest::newRow("two digits") << 12 << "12";
        QTest::newRow("three digits") << 123 << "123";
    }
    void intPadding()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(IntPadding::pad(n), text);
    }

    // Known BS month starts (from the published calendar) and lengths.
    void monthGrid_data()
    {
        // A -1 for the weekday or length means that the test takes the value from BsCalendar.
        // firstEnabled 0 means that no day of the month can be chosen.
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("firstWeekday"); // 0 = Sunday
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("firstEnabled");
        QTest::addColumn<int>("lastEnabled");
        // 2070-01-01 = 2013-04-14, a Sunday; the first allowed day.
        QTest::newRow("first month") << 2070 << 1 << 0 << 31 << 1 << 31;
        // 2080-01-01 = 2023-04-14, a Friday.
        QTest::newRow("2080 Baishakh") << 2080 << 1 << 5 << 31 << 1 << 31;
        // 2081-01-01 = 2024-04-13, a Saturday: the grid needs a sixth row.
        QTest::newRow("2081 Baishakh") << 2081 << 1 << 6 << 31 << 1 << 31;
        // 2082-01-01 = 2025-04-14, a Monday.
        QTest::newRow("2082 Baishakh") << 2082 << 1 << 1 << 31 << 1 << 31;
        // Only the 1st of the last month is allowed.
        QTest::newRow("last month") << 2099 << 1 << -1 << -1 << 1 << 1;
        // Before the first date: nothing allowed.
        QTest::newRow("before first") << 2069 << 12 << -1 << -1 << 0 << 0;
    }
    // Walks through every cell of the grid and derives what it must hold from its position, so
    // blank cells before and after the month are checked along with the days.
    void monthGrid()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, firstWeekday);
        QFETCH(int, length);
        QFETCH(int, firstEnabled);
        QFETCH(int, lastEnabled);
        const BsDate first{2070, 1, 1}, last{2099, 1, 1};
        // Today is put on the 3rd and the focus on the 2nd of the shown month, two different days,
        // so swapped marks would be noticed.
        const BsDate today{year, month, 3};
        const auto cells = BsDatePickerController::monthGrid(year, month, first, last, today, 2);
        // The grid has the same number of cells for every month, including months that would fit
        // into fewer rows.
        QCOMPARE(cells.size(), BsDatePickerController::kCells);
        const int offset =
            firstWeekday >= 0 ? firstWeekday : bs::BsCalendar::weekday({year, month, 1});
        const int days = length >= 0 ? length : bs::BsCalendar::monthLength(year, month);
        for (int i = 0; i < cells.size(); ++i) {
            // Traced for 2081 Baishakh, which starts on a Saturday (offset 6): cell 5 gives 0 and
            // is blank, cell 6 gives day 1, cell 36 gives day 31. That takes 37 cells, more than
            // five rows of seven.
            const int day = i - offset + 1;
            const bool inMonth = day >= 1 && day <= days;
            // A cell outside the month holds day 0; the days of the neighbouring months are not
            // shown.
            QCOMPARE(cells[i].day, inMonth ? day : 0);
            // A day is enabled only inside the allowed range. For 2099 month 1 that leaves the 1st
            // alone, and for 2069 month 12 nothing.
            QCOMPARE(cells[i].enabled,
                     inMonth && firstEnabled > 0 && day >= firstEnabled && day <= lastEnabled);
            // The today mark does not depend on the range: in the 2069 row day 3 carries it
            // although no day there can be chosen.
            QCOMPARE(cells[i].today, inMonth && day == 3);
            QCOMPARE(cells[i].focused, inMonth && day == 2);
        }
    }

    // The allowed range is 2070-01-01 to 2099-01-01. Every way of moving must end inside it, and
    // the canGo flags must agree with what the moves do.
    void pickerNavigationStaysInBounds()
    {
        BsDatePickerController p;
        p.start(QStringLiteral("2070-01-15"));
        QVERIFY(!p.canGoPreviousMonth());
        QVERIFY(!p.canGoPreviousYear());
        QVERIFY(p.canGoNextMonth());
        // 30 days back from the 15th would fall in 2069, so the focus stops at the first allowed
        // day instead of staying where it was.
        p.moveFocus(-30);
        QCOMPARE(p.focused(), (BsDate{2070, 1, 1}));
        // A move without a target changes nothing, even if it is called while its flag says no.
        p.showPreviousMonth();
        QCOMPARE(p.focused(), (BsDate{2070, 1, 1}));

        p.start(QStringLiteral("2098-05-10"));
        // One year on from 2098-05-10 would be 2099-05-10, past the end, so the focus lands on the
        // last allowed day. From there both next flags are off.
        p.showNextYear();
        QCOMPARE(p.focused(), (BsDate{2099, 1, 1}));
        QVERIFY(!p.canGoNextMonth());
        QVERIFY(!p.canGoNextYear());
        p.moveFocus(7);
        QCOMPARE(p.focused(), (BsDate{2099, 1, 1}));

        // Arrows cross month ends; a month move keeps the day where it can.
        p.start(QStringLiteral("2081-01-31"));
        // Baishakh 2081 has 31 days, so one day further is the 1st of month 2.
        p.moveFocus(1);
        QCOMPARE(p.focused(), (BsDate{2081, 2, 1}));
        p.start(QStringLiteral("2081-01-31"));
        p.showNextMonth();
        QCOMPARE(p.focused().month, 2);
        // The 31st is kept if the next month has one; otherwise the month's last day takes its
        // place. The expected value comes from the calendar and not from a fixed number.
        QCOMPARE(p.focused().day, std::min(31, bs::BsCalendar::monthLength(2081, 2)));
        p.focusDay(40); // no such day: nothing moves
        QCOMPARE(p.focused().month, 2);

        // Today by default, inside the bounds.
        p.start();
        const auto today = bs::BsCalendar::today();
        QVERIFY(today);
        // Clamped like the picker's own start, so the test also holds when the real date lies
        // outside the allowed years.
        QCOMPARE(p.focused(), std::clamp(*today, BsDate{2070, 1, 1}, BsDate{2099, 1, 1}));
        const QVariantMap picked = p.focusedDate();
        // The map handed to the form carries the same text that the fields show, so the dialog and
        // the form cannot disagree.
        QCOMPARE(picked.value("text").toString(), bs::shownText(p.focused()));
    }

    // --- entry forms -----------------------------------------------------

    void entryValidation_data()
    {
        // The messages column holds the expected texts in the order subject, party, date; an empty
        // text means that the field passes. Party and date messages differ by register, the
        // subject message does not.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("party");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QStringList>("messages"); // subject, party, date
        const QString subjectMsg = QStringLiteral("विषय लेख्नुहोस्");
        const auto &d = RegisterTable::of(RegisterKind::Darta);
        const auto &c = RegisterTable::of(RegisterKind::Chalani);
        QTest::newRow("darta empty")
            << false << ""
            << "" << false << QStringList{subjectMsg, d.partyMessage, d.dateMessage};
        QTest::newRow("chalani empty")
            << true << ""
            << "" << false << QStringList{subjectMsg, c.partyMessage, c.dateMessage};
        // Spaces and tabs count as empty, and each field is judged by itself: the date is given
        // here, so its message stays empty.
        QTest::newRow("blanks fail")
            << false << "   "
            << " \t" << true << QStringList{subjectMsg, d.partyMessage, ""};
        // Padding around real text is accepted; the check looks at the trimmed value and does not
        // complain about the blanks.
        QTest::newRow("padded pass") << false << "  s "
                                     << " p" << true << QStringList{"", "", ""};
        QTest::newRow("no date only") << true << "s"
                                      << "p" << false << QStringList{"", "", c.dateMessage};
    }
    // One press on save must judge all three fields together and send the record only if none has
    // a message.
    void entryValidation()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, subject);
        QFETCH(QString, party);
        QFETCH(bool, dated);
        QFETCH(QStringList, messages);
        Fixture f;
        RecordEntryController form;
        form.setServices(&f.services);
        form.setKind(chalani ? Register::Chalani : Register::Darta);
        form.setSubject(subject);
        form.setReceiverInfo(party);
        if (dated) form.setPickedDate(2082, 1, 5);
        // Created after the inputs are set, so it counts only what save() does: one signal for all
        // three messages.
        QSignalSpy errors(&form, &RecordEntryController::errorsChanged);
        form.save();
        QCOMPARE(errors.count(), 1);
        QCOMPARE((QStringList{form.subjectError(), form.receiverInfoError(), form.dateError()}),
                 messages);
        const bool sends = messages == QStringList{"", "", ""};
        // Busy must be set before save() returns, otherwise a quick second press could send the
        // record twice.
        QCOMPARE(form.busy(), sends);
        if (!sends) {
            // A request sent by mistake would reach the server a moment later, so the count is
            // read only after a short wait.
            QTest::qWait(50);
            QCOMPARE(f.server.requestCount(), 0);
        } else {
            QTRY_COMPARE(f.server.requestCount(), 1);
        }
    }

    void entryMessage_data()
    {
        // The error text is tested in a fixed order: "network" or "Connection" first, then
        // "Duplicate", then the register's general failure text. "Duplicate over network"
        // therefore gives the network message.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString net = QStringLiteral("Network connection failed.");
        QTest::newRow("network") << false << "network error: Host x not found" << net;
        QTest::newRow("Connection") << true << "Connection refused" << net;
        QTest::newRow("network before Duplicate") << false << "Duplicate over network" << net;
        QTest::newRow("Duplicate darta")
            << false << "Duplicate key" << RegisterTable::of(RegisterKind::Darta).duplicateMessage;
        QTest::newRow("Duplicate chalani")
            << true << "Duplicate key" << RegisterTable::of(RegisterKind::Chalani).duplicateMessage;
        QTest::newRow("other darta") << false << "Failed to create darta record."
                                     << RegisterTable::of(RegisterKind::Darta).createFailureMessage;
        // The words are matched with their case, so "NETWORK down" is not recognised and ends at
        // the general text.
        QTest::newRow("other chalani, case counts")
            << true << "NETWORK down"
            << RegisterTable::of(RegisterKind::Chalani).createFailureMessage;
    }
    void entryMessage()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(
            RecordEntryController::failureMessage(
                RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta), error),
            message);
    }

    // The exact body of a creation (member order included), the busy state
    // around it, and the answers.
    void entryCreates_data()
    {
        // body is the exact text that the server must receive, savedNumber the line for the
        // success dialog. Both stay empty in the failing row, where neither applies.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("savedNumber"); // the success dialog's number line
        QTest::addColumn<QByteArray>("body");
        // Shows what is trimmed: the subject " Sub " is sent as "Sub", while remarks "r ", the
        // receiver's name " clerk " and the file path go out as entered. The two dates that the
        // form has no value for are sent as null.
        QTest::newRow("darta, all inputs")
            << false << "r "
            << "C:\\letters\\a b.pdf" << 201
            << QByteArray(R"({"id":7,"dartaNumber":45,"financialYear":"2082/83"})")
            << "दर्ता नं. 45 (2082/83)"
            << QByteArray(R"({"subject":"Sub","documentDate":"2025-04-18","receiverInfo":"Office",)"
                          R"("documentType":"सूचना","isConfidential":true,"remarks":"r ",)"
                          R"("attachedFile":"C:\\letters\\a b.pdf","receivedPatraDate":null,)"
                          R"("receiverName":" clerk ","receivedDate":null})");
        // Empty remarks and a missing file leave their members out altogether. The receiver's name
        // is set in the test but is not part of a chalani, so it must not appear either.
        QTest::newRow("chalani, optional empty")
            << true << ""
            << "" << 200 << QByteArray(R"({"id":7,"chalaniNumber":45,"financialYear":"2082/83"})")
            << "चलानी नं. 45 (2082/83)"
            << QByteArray(R"({"subject":"Sub","documentDate":"2025-04-18","receiverInfo":"Office",)"
                          R"("documentType":"सूचना","isConfidential":true,"patraDate":null})");
        // The record has been stored even though the answer names no number, so this counts as a
        // success with an empty number line.
        QTest::newRow("chalani, an answer without a number")
            << true << ""
            << "" << 201 << QByteArray(R"({"id":7})") << ""
            << QByteArray(R"({"subject":"Sub","documentDate":"2025-04-18","receiverInfo":"Office",)"
                          R"("documentType":"सूचना","isConfidential":true,"patraDate":null})");
        // The answer carries a number on purpose: with status 500 it must not be taken for a saved
        // record.
        QTest::newRow("darta failure keeps inputs")
            << false << ""
            << "" << 500 << QByteArray(R"({"dartaNumber":45})") << "" << QByteArray();
    }
    // Follows one creation from the filled form to the request and back, with one scripted answer
    // per row.
    void entryCreates()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, remarks);
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, savedNumber);
        QFETCH(QByteArray, body);
        Fixture f;
        f.server.enqueue({.status = status, .body = answer});
        RecordEntryController form;
        form.setServices(&f.services);
        form.setKind(chalani ? Register::Chalani : Register::Darta);
        form.setSubject(QStringLiteral(" Sub "));
        form.setReceiverInfo(QStringLiteral("Office"));
        form.setReceiverName(QStringLiteral(" clerk "));
        form.setDocumentType(QStringLiteral("सूचना"));
        form.setRemarks(remarks);
        form.setConfidential(true);
        form.setPickedDate(2082, 1, 5);
        // The same day in two forms: shown in BS with Devanagari digits, sent as a Gregorian day.
        // 2082-01-01 is 14 April 2025, so the 5th is 18 April.
        QCOMPARE(form.shownDate(), dev("2082-01-05"));
        QCOMPARE(form.gregorianDate(), QStringLiteral("2025-04-18"));
        if (!file.isEmpty()) {
            // The dialog's answer has to be waiting before pickFile() asks for it; the path then
            // arrives through the event loop.
            f.dialogs.enqueueAnswer(file);
            form.pickFile();
            QTRY_COMPARE(form.filePath(), file);
            // The name is cut at the backslash too, so a Windows path gives "a b.pdf" whatever
            // system the test runs on.
            QCOMPARE(form.fileName(), QStringLiteral("a b.pdf"));
        }
        QSignalSpy saved(&form, &RecordEntryController::saved);
        QSignalSpy notice(&form, &RecordEntryController::notice);
        form.save();
        QVERIFY(form.busy());
        form.save(); // a second press while busy sends nothing more
        QTRY_VERIFY(!form.busy());
        // Still one request after two calls to save(): the second was dropped and not queued.
        QCOMPARE(f.server.requestCount(), 1);
        const auto req = f.server.last();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QByteArray(chalani ? "/chalanis" : "/dartas"));
        if (status < 300) {
            // Compared byte for byte, so member order, nulls and left-out members all count.
            QCOMPARE(req.body, body);
            QCOMPARE(saved.count(), 1);
            QCOMPARE(notice.count(), 0);
            QCOMPARE(form.savedNumber(), savedNumber);
        } else {
            QCOMPARE(saved.count(), 0);
            QCOMPARE(notice.count(), 1);
            QCOMPARE(notice[0][0].toString(),
                     RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta)
                         .createFailureMessage);
            // false marks the notice as an error; the form must then still hold the inputs checked
            // below, so that the user can try again.
            QCOMPARE(notice[0][1].toBool(), false);
            QCOMPARE(form.subject(), QStringLiteral(" Sub ")); // nothing lost
            QCOMPARE(form.shownDate(), dev("2082-01-05"));
            QCOMPARE(form.documentType(), QStringLiteral("सूचना"));
        }
    }

    void savedNumberText_data()
    {
        // The line is built from the register's own number member, with the fiscal year in
        // brackets if there is one. The number may be a JSON number or text and is shown as it
        // came.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("darta") << false << R"({"dartaNumber":45,"financialYear":"2082/83"})"
                               << "दर्ता नं. 45 (2082/83)";
        QTest::newRow("chalani") << true << R"({"chalaniNumber":"45","financialYear":"2082/83"})"
                                 << "चलानी नं. 45 (2082/83)";
        // The year is also accepted under the name financial_year, and its Devanagari digits are
        // not converted.
        QTest::newRow("financial_year")
            << true << R"({"chalaniNumber":3,"financial_year":"२०८२/८३"})"
            << "चलानी नं. 3 (२०८२/८३)";
        QTest::newRow("no fiscal year: the number alone") << false << R"({"dartaNumber":45})"
                                                          << "दर्ता नं. 45";
        QTest::newRow("no number: nothing") << false << R"({"id":7,"financialYear":"2082/83"})"
                                            << "";
        QTest::newRow("the other register's number is not this one's")
            << true << R"({"dartaNumber":45,"financialYear":"2082/83"})"
            << "";
        // A number of blanks alone counts as missing; otherwise the dialog would show a label with
        // nothing behind it.
        QTest::newRow("null or blank number: nothing") << false << R"({"dartaNumber":" "})"
                                                       << "";
        // An array instead of an object must give an empty line and not an error, since the text
        // comes from whatever the server answered.
        QTest::newRow("not an object") << false << "[45]"
                                       << "";
    }
    // Tests the static function directly, which allows odd answers without a server.
    void savedNumberText()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        const RegisterTable &t =
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        QCOMPARE(RecordEntryController::savedNumberText(t, Record::parse(answer.toStdString())),
                 text);
    }

    // A save whose answer was lost or unreadable may have stored the record:
    // saving the same record again sends the same Idempotency-Key (the server
    // answers a key it has seen with its first answer); a changed record, or
    // any save after a success, is a new action with a new key.
    void entryRetryKeepsItsKey()
    {
        Fixture f;
        // The six answers are used in this order, one for each saveOnce() below: unreadable, 503,
        // stored, 500, stored, stored.
        f.server.enqueue({.status = 201, .body = "not json"}); // stored, answer unreadable
        f.server.enqueue({.status = 503, .body = "{}"});
        f.server.enqueue({.status = 201, .body = R"({"id":7})"});
        f.server.enqueue({.status = 500, .body = "{}"});
        f.server.enqueue({.status = 201, .body = R"({"id":8})"});
        f.server.enqueue({.status = 201, .body = R"({"id":9})"});
        RecordEntryController form;
        form.setServices(&f.services);
        form.setSubject(QStringLiteral("s"));
        form.setReceiverInfo(QStringLiteral("p"));
        form.setPickedDate(2082, 1, 5);
        QSignalSpy saved(&form, &RecordEntryController::saved);
        QList<QByteArray> keys;
        // Saves, waits for the end and notes the key that was sent, so keys[n] belongs to the
        // answer scripted at the same place.
        const auto saveOnce = [&] {
            form.save();
            QTRY_VERIFY(!form.busy());
            keys.append(f.server.last().header("idempotency-key"));
            // Without this check two requests that lack the header would compare as equal and look
            // like a kept key.
            QVERIFY(!keys.last().isEmpty());
        };
        saveOnce(); // unreadable answer: failed
        saveOnce(); // the same record: a retry
        saveOnce(); // the same record: stored
        QCOMPARE(saved.count(), 1);
        // Neither the unreadable 201 nor the 503 proves that the record was not stored, so both
        // repeats must carry the first key.
        QCOMPARE(keys[1], keys[0]);
        QCOMPARE(keys[2], keys[0]);
        saveOnce(); // the same record again, after a success: a new record
        // The record is unchanged, but the third save succeeded, and that alone ends the use of
        // the old key.
        QVERIFY(keys[3] != keys[0]);
        // The save before this one failed with 500, so an unchanged record would have kept
        // keys[3]. Only the new subject makes the next key different.
        form.setSubject(QStringLiteral("s2")); // a changed record is a new action
        saveOnce();
        QVERIFY(keys[4] != keys[3]);
        saveOnce(); // and after its success, a new one again
        QVERIFY(keys[5] != keys[4]);
        // The third, fifth and sixth answers are the successes.
        QCOMPARE(saved.count(), 3);
    }

    // No scripted server is used: the connection to port 1 of the own machine is refused, so the
    // error comes from the network layer and not from an HTTP status.
    void entryUnreachableServer()
    {
        AppServices services;
        services.setServer(ServerAddress::parse(QStringLiteral("http://127.0.0.1:1")));
        RecordEntryController form;
        form.setServices(&services);
        form.setSubject(QStringLiteral("s"));
        form.setReceiverInfo(QStringLiteral("p"));
        form.setPickedDate(2082, 1, 5);
        QSignalSpy notice(&form, &RecordEntryController::notice);
        form.save();
        QTRY_COMPARE(notice.count(), 1);
        QCOMPARE(notice[0][0].toString(), QStringLiteral("Network connection failed."));
        // The form must be usable again after the failure, or the record could not be sent once
        // the network is back.
        QVERIFY(!form.busy());
    }

    void entryFileAndClear()
    {
        Fixture f;
        RecordEntryController form;
        form.setServices(&f.services);
        // Only one answer is queued. The second pickFile() finds none left, which the scripted
        // dialog treats as cancelled.
        f.dialogs.enqueueAnswer(QStringLiteral("/home/u/first.pdf"));
        form.pickFile();
        QTRY_COMPARE(form.filePath(), QStringLiteral("/home/u/first.pdf"));
        form.pickFile(); // cancelled: the first file stays
        // Waits until the second dialog has been asked for, so the path checked next is the one
        // after the cancel.
        QTRY_COMPARE(f.dialogs.requests.size(), 2);
        QCOMPARE(form.filePath(), QStringLiteral("/home/u/first.pdf"));
        QCOMPARE(f.dialogs.requests[1].title, QStringLiteral("फाइल छान्नुहोस् (Choose a file)"));
        // Any kind of file may be attached, so the dialog gets no filter.
        QVERIFY(f.dialogs.requests[1].filters.isEmpty());
        QCOMPARE(form.fileName(), QStringLiteral("first.pdf"));

        form.setSubject(QStringLiteral("s"));
        form.setReceiverName(QStringLiteral("n"));
        form.setConfidential(true);
        form.setDocumentType(QStringLiteral("अन्य"));
        // The setter accepts only types from the form's list; anything else leaves the previous
        // choice standing.
        form.setDocumentType(QStringLiteral("not a type")); // ignored
        QCOMPARE(form.documentType(), QStringLiteral("अन्य"));
        form.setPickedDate(2082, 1, 5);
        // Clearing must reach every input, the picked date in both of its forms and the file
        // included.
        form.clearForm();
        QCOMPARE(form.subject(), QString());
        QCOMPARE(form.receiverName(), QString());
        QCOMPARE(form.filePath(), QString());
        QCOMPARE(form.shownDate(), QString());
        QCOMPARE(form.gregorianDate(), QString());
        QCOMPARE(form.confidential(), false);
        // The type has no empty state: clearing returns it to "पत्र", the default.
        QCOMPARE(form.documentType(), QStringLiteral("पत्र"));
    }

    // --- the update chooser --------------------------------------------

    void chooserCardsAndStates()
    {
        // Runs the chooser through all its load states: loading, ready, failed and empty. The two
        // darta records are chosen for their gaps.
        Fixture f;
        // The first record has an attachment path of blanks alone; the second lacks both number
        // and subject, which brings out the fallback texts.
        f.server.on("GET", "/dartas",
                    {.body = R"([{"id":1,"dartaNumber":12,"subject":"A","attachedFile":"  "},)"
                             R"({"id":2,"attachedFile":"/x/y.pdf"}])"});
        f.server.on("GET", "/chalanis", {.status = 500});
        UpdateChooserController darta;
        // Watches the model during the whole test and reports as a test failure any row change
        // that is not announced properly, which a view would otherwise meet as stale rows.
        QAbstractItemModelTester dartaTester(
            &darta, QAbstractItemModelTester::FailureReportingMode::QtTest);
        darta.setServices(&f.services);
        darta.loadRecords();
        // The loading state must be there as soon as loadRecords() returns, before any answer can
        // have come.
        QCOMPARE(darta.load()->state(), ListLoad::State::Loading);
        QTRY_COMPARE(darta.load()->state(), ListLoad::State::Ready);
        QCOMPARE(darta.rowCount(), 2);
        QCOMPARE(darta.countText(),
                 QStringLiteral("2") + RegisterTable::of(RegisterKind::Darta).countSuffix);
        auto at = [&](int row, int role) { return darta.data(darta.index(row), role); };
        QCOMPARE(at(0, UpdateChooserController::NumberRole).toString(), QStringLiteral("12"));
        QCOMPARE(at(0, UpdateChooserController::NumberLineRole).toString(),
                 RegisterTable::of(RegisterKind::Darta).numberPrefix + QStringLiteral("12"));
        // A path of blanks is no attachment, although the member is present.
        QCOMPARE(at(0, UpdateChooserController::HasAttachmentRole).toBool(), false);
        // The two number roles have different fallbacks: "-" for the number alone, "N/A" behind
        // the register's prefix.
        QCOMPARE(at(1, UpdateChooserController::NumberRole).toString(), QStringLiteral("-"));
        QCOMPARE(at(1, UpdateChooserController::NumberLineRole).toString(),
                 RegisterTable::of(RegisterKind::Darta).numberPrefix + QStringLiteral("N/A"));
        QCOMPARE(at(1, UpdateChooserController::SubjectRole).toString(),
                 QStringLiteral("विषय नभएको"));
        QCOMPARE(at(1, UpdateChooserController::HasAttachmentRole).toBool(), true);
        // The card hands over the record itself and not its shown texts, so the number is still a
        // JSON number when the editor gets it.
        QCOMPARE(j(json(darta.recordJson(0).toUtf8().constData())["dartaNumber"]), j(Record(12)));

        UpdateChooserController chalani;
        QAbstractItemModelTester chalaniTester(
            &chalani, QAbstractItemModelTester::FailureReportingMode::QtTest);
        chalani.setServices(&f.services);
        // Set before loadRecords(), because the kind decides whether /dartas or /chalanis is
        // asked.
        chalani.setKind(Register::Chalani);
        chalani.loadRecords();
        QTRY_COMPARE(chalani.load()->state(), ListLoad::State::Failed);
        // The list may also come wrapped in an object under "data". An empty one gives the state
        // Empty, which must differ from Failed.
        f.server.on("GET", "/chalanis", {.body = R"({"data":[]})"});
        chalani.refresh();
        // A refresh after a failure leaves the error state at once, so the user sees that a new
        // try is running.
        QCOMPARE(chalani.load()->state(), ListLoad::State::Loading);
        QTRY_COMPARE(chalani.load()->state(), ListLoad::State::Empty);
    }

    // The search box: number and subject, digits in either script, Latin
    // spellings of Devanagari; the card opened is the one shown.
    void chooserSearch()
    {
        Fixture f;
        // The records differ in where and how "141" and "20" occur: as a number, as Devanagari
        // text and in the receiver, so that each search step has a clear result.
        f.server.on("GET", "/dartas",
                    {.body =
                         R"([{"id":1,"dartaNumber":141,"subject":"शिक्षा"},)"
                         R"({"id":2,"dartaNumber":"२०","subject":"Budget","receiverInfo":"141"},)"
                         R"({"id":3,"dartaNumber":7,"subject":"कार्यालय खर्च"}])"});
        UpdateChooserController c;
        QAbstractItemModelTester tester(&c, QAbstractItemModelTester::FailureReportingMode::QtTest);
        c.setServices(&f.services);
        c.loadRecords();
        QTRY_COMPARE(c.load()->state(), ListLoad::State::Ready);
        // Goes through recordJson(row), the call that opens a card, so it proves that a filtered
        // row leads to its own record and not to the one at that place in the full list.
        const auto ids = [&] {
            QList<int> out;
            for (int r = 0; r < c.rowCount(); ++r)
                out.append(json(c.recordJson(r).toUtf8().constData())["id"].get<int>());
            return out;
        };
        // "१४१" finds record 1 by its number and record 2 by its receiver; "20" finds the number
        // "२०". "kary" shows that the beginning of a word is enough, and a query of blanks shows
        // everything.
        const QList<std::pair<QString, QList<int>>> steps{
            {QStringLiteral("१४१"), {1, 2}}, // the receiver too, as in the register views
            {QStringLiteral("20"), {2}},        {QStringLiteral("shiksha"), {1}},
            {QStringLiteral("karyalaya"), {3}}, {QStringLiteral("kary"), {3}},
            {QStringLiteral("x"), {}},          {QStringLiteral(" "), {1, 2, 3}},
        };
        for (const auto &[query, expected] : steps) {
            c.setSearchQuery(query);
            QCOMPARE(ids(), expected);
            // The count follows the filtered list and not the number of records loaded.
            QCOMPARE(c.countText(), QString::number(expected.size()) +
                                        RegisterTable::of(RegisterKind::Darta).countSuffix);
        }
        // Latin text is matched without regard to case: "budget" finds "Budget".
        c.setSearchQuery(QStringLiteral("budget"));
        QCOMPARE(c.rowCount(), 1);
        c.refresh(); // a reload keeps the search
        // Waits for the second request first, so that the state and rows read next belong to the
        // reload.
        QTRY_COMPARE(f.server.requestCount(), 2);
        QTRY_COMPARE(c.load()->state(), ListLoad::State::Ready);
        QCOMPARE(ids(), QList<int>{2});
    }

    // Newest first, two cards "141" told apart by their fiscal years, and
    // the register views' fiscal-year chooser; a reload keeps the year.
    void chooserFiscalYears()
    {
        Fixture f;
        f.server.on("GET", "/dartas",
                    {.body = R"([{"id":1,"dartaNumber":141,"financialYear":"2081/82"},)"
                             R"({"id":2,"dartaNumber":142,"financialYear":"2081/82"},)"
                             R"({"id":3,"dartaNumber":141,"financialYear":"2082/83"},)"
                             R"({"id":4,"subject":"no number, no year"}])"});
        UpdateChooserController c;
        QAbstractItemModelTester tester(&c, QAbstractItemModelTester::FailureReportingMode::QtTest);
        c.setServices(&f.services);
        c.loadRecords();
        QTRY_COMPARE(c.load()->state(), ListLoad::State::Ready);
        const QString prefix = RegisterTable::of(RegisterKind::Darta).numberPrefix;
        // Reads the cards in shown order, so one comparison covers the sorting, the fiscal year in
        // brackets and the fallback line.
        const auto lines = [&] {
            QStringList out;
            for (int r = 0; r < c.rowCount(); ++r)
                out.append(c.data(c.index(r), UpdateChooserController::NumberLineRole).toString());
            return out;
        };
        // The year decides before the number: 141 of 2082/83 stands above 142 of 2081/82. Within a
        // year the higher number comes first, and the record without either is last.
        QCOMPARE(lines(), (QStringList{prefix + QStringLiteral("141 (आ.व. 2082/83)"),
                                       prefix + QStringLiteral("142 (आ.व. 2081/82)"),
                                       prefix + QStringLiteral("141 (आ.व. 2081/82)"),
                                       prefix + QStringLiteral("N/A")}));
        // Entry 0 is "all"; the years follow, newest first and each listed once. Index 2 is
        // therefore 2081/82. The record without a year adds no entry.
        QCOMPARE(c.fiscalYearLabels(),
                 (QStringList{QStringLiteral("सबै (All)"), QStringLiteral("2082/83"),
                              QStringLiteral("2081/82")}));
        QSignalSpy years(&c, &UpdateChooserController::fiscalYearIndexChanged);
        c.setFiscalYearIndex(2);
        QCOMPARE(years.count(), 1);
        // Year and search apply together: 2081/82 leaves 141 and 142, and the search then leaves
        // record 1.
        c.setSearchQuery(QStringLiteral("141"));
        QCOMPARE(lines(), QStringList{prefix + QStringLiteral("141 (आ.व. 2081/82)")});
        QCOMPARE(json(c.recordJson(0).toUtf8().constData())["id"].get<int>(), 1);
        c.refresh();
        QTRY_COMPARE(f.server.requestCount(), 2);
        QTRY_COMPARE(c.load()->state(), ListLoad::State::Ready);
        // The reload builds the list of years again; the chosen one must survive that, along with
        // the search.
        QCOMPARE(c.fiscalYearIndex(), 2);
        QCOMPARE(c.rowCount(), 1);
        // Back at "all", the record without a year appears again, which no single year would show.
        c.setFiscalYearIndex(0);
        c.setSearchQuery(QString());
        QCOMPARE(c.rowCount(), 4);
    }

    void chooserFollowsNewestRequest()
    {
        // Two loads overlap, and the older one answers last. The list must show the newest
        // request's answer, whatever the order of arrival.
        Fixture f;
        f.server.enqueue({.body = R"([{"id":1},{"id":2}])", .delayMs = 600});
        f.server.enqueue({.body = R"([{"id":3}])"});
        UpdateChooserController c;
        QAbstractItemModelTester tester(&c, QAbstractItemModelTester::FailureReportingMode::QtTest);
        c.setServices(&f.services);
        c.loadRecords();
        // The first request must have reached the server before the second is made; otherwise the
        // two could take each other's scripted answers.
        QTRY_COMPARE(f.server.requestCount(), 1);
        c.refresh();
        QTRY_COMPARE(c.load()->state(), ListLoad::State::Ready);
        QCOMPARE(c.rowCount(), 1);
        // Longer than the 600 ms delay, so the late answer has certainly had its chance to
        // overwrite the list.
        QTest::qWait(900); // the slow first answer arrives and is dropped
        QCOMPARE(c.rowCount(), 1);
        QCOMPARE(c.load()->state(), ListLoad::State::Ready);
    }

    // --- the update editor ---------------------------------------------

    void editorInitialValues_data()
    {
        // A type that the register does not know becomes "पत्र". Confidential is true for the JSON
        // value true and for the text "True", but not for "yes" or the number 1.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("confidential");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("number");
        QTest::newRow("number as JSON number")
            << false << QByteArray(R"({"id":5,"dartaNumber":42,"documentType":"आदेश"})") << "आदेश"
            << false << ""
            << "Darta. No: 42";
        QTest::newRow("unknown type")
            << false << QByteArray(R"({"documentType":"Memo"})") << "पत्र" << false << ""
            << "Darta. No: ";
        // The type is checked against the list of the record's own register, and the number line
        // takes its member and lead text from there as well.
        QTest::newRow("chalani lacks a darta type")
            << true << QByteArray(R"({"chalaniNumber":"C-1","documentType":"टिप्पणी"})") << "पत्र"
            << false << ""
            << "chalaniNumber: C-1";
        QTest::newRow("True text")
            << false << QByteArray(R"({"isConfidential":"True"})") << "पत्र" << true << ""
            << "Darta. No: ";
        QTest::newRow("boolean true")
            << true << QByteArray(R"({"isConfidential":true})") << "पत्र" << true << ""
            << "chalaniNumber: ";
        QTest::newRow("other text")
            << false << QByteArray(R"({"isConfidential":"yes"})") << "पत्र" << false << ""
            << "Darta. No: ";
        QTest::newRow("number 1 is not true")
            << false << QByteArray(R"({"isConfidential":1})") << "पत्र" << false << ""
            << "Darta. No: ";
        // A number in a text field is shown by its digits, and null reads as empty text and not as
        // the word "null".
        QTest::newRow("date as number, nulls")
            << false << QByteArray(R"({"documentDate":20250418,"subject":null})") << "पत्र" << false
            << "20250418"
            << "Darta. No: ";
    }
    // Needs no services: reading a record into the form sends nothing.
    void editorInitialValues()
    {
        QFETCH(bool, chalani);
        QFETCH(QByteArray, record);
        QFETCH(QString, type);
        QFETCH(bool, confidential);
        QFETCH(QString, date);
        QFETCH(QString, number);
        RecordEditorController e;
        // The kind comes before the record, because it decides which type list and which number
        // member the record is read with.
        e.setKind(chalani ? Register::Chalani : Register::Darta);
        e.setRecordJson(QString::fromUtf8(record));
        QCOMPARE(e.type(), type);
        QCOMPARE(e.confidential(), confidential);
        QCOMPARE(e.date(), date);
        QCOMPARE(e.subject(), QString());
        QCOMPARE(e.numberText(), number);
    }

    void editorFieldsMap_data()
    {
        // The keys are listed in the order in which they are sent. A darta has the receiver's name
        // and, when a path is given, the attached file.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("darta") << false << " /a/b.pdf "
                               << QStringList{"documentDate",   "receiverInfo", "subject",
                                              "receiverName",   "documentType", "remarks",
                                              "isConfidential", "attachedFile"};
        // A path of blanks counts as no file, so the member is left out and not sent empty.
        QTest::newRow("chalani, no file")
            << true << "  " << QStringList{"documentDate", "receiverInfo", "subject",
                                           "documentType", "remarks",      "isConfidential"};
    }
    // Tests the map that save() sends, apart from any request.
    void editorFieldsMap()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, file);
        QFETCH(QStringList, keys);
        RecordEditorController::Values v;
        // Each text has blanks on both sides, so a field that is not trimmed shows up below. Here
        // remarks and receiver's name are trimmed as well, unlike in the entry form.
        v.date = QStringLiteral(" 2025-04-18 ");
        v.party = QStringLiteral(" p ");
        v.subject = QStringLiteral(" s ");
        v.receiverName = QStringLiteral(" n ");
        v.remarks = QStringLiteral(" r ");
        v.type = QStringLiteral("सूचना");
        v.confidential = true;
        v.filePath = file;
        const Record m = RecordEditorController::fieldsMap(
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta), v);
        QCOMPARE(keysOf(m), keys);
        QCOMPARE(j(m["documentDate"]), j(Record("2025-04-18")));
        QCOMPARE(j(m["subject"]), j(Record("s")));
        QCOMPARE(j(m["remarks"]), j(Record("r")));
        QCOMPARE(j(m["isConfidential"]), j(Record(true)));
        if (!chalani) {
            QCOMPARE(j(m["receiverName"]), j(Record("n")));
            QCOMPARE(j(m["attachedFile"]), j(Record("/a/b.pdf")));
        }
    }

    void editorLetterOverlay()
    {
        // The letter is made from the stored record with the form's texts laid over it. The number
        // and fiscal year are not form fields and must come through from the record.
        const Record record = json(R"({"id":9,"subject":"old","dartaNumber":"D-9",)"
                                   R"("financialYear":"2081/82","isConfidential":false,)"
                                   R"("attachedFile":"/old.pdf","documentType":"Memo"})");
        RecordEditorController::Values v;
        v.date = QStringLiteral(" 2025-01-01 ");
        v.party = QStringLiteral("Office");
        v.subject = QStringLiteral(" new ");
        v.receiverName = QStringLiteral("clerk");
        v.type = QStringLiteral("पत्र");
        // Differs from the record's false on purpose, as the file path below differs from the
        // stored one: both must stay out of the letter's record.
        v.confidential = true;
        v.filePath = QStringLiteral("/new.pdf");
        const Record darta =
            RecordEditorController::letterRecord(RegisterTable::of(RegisterKind::Darta), record, v);
        // A member that exists already keeps its place when it is overwritten, like subject; the
        // four that the record lacked are added at the end.
        QCOMPARE(keysOf(darta),
                 (QStringList{"id", "subject", "dartaNumber", "financialYear", "isConfidential",
                              "attachedFile", "documentType", "documentDate", "receiverInfo",
                              "receiverName", "remarks"}));
        QCOMPARE(j(darta["subject"]), j(Record("new")));
        QCOMPARE(j(darta["documentDate"]), j(Record("2025-01-01")));
        QCOMPARE(j(darta["documentType"]), j(Record("पत्र")));
        QCOMPARE(j(darta["isConfidential"]), j(Record(false))); // not overwritten
        QCOMPARE(j(darta["attachedFile"]), j(Record("/old.pdf")));
        QCOMPARE(j(darta["financialYear"]), j(Record("2081/82")));
        const Record chalani = RecordEditorController::letterRecord(
            RegisterTable::of(RegisterKind::Chalani), record, v);
        // The receiver's name was filled in, but a chalani has no such field, so it is not added.
        QVERIFY(!chalani.contains("receiverName"));
    }

    // Returns the message for the field, or an empty text when the value is fine; blanks alone
    // count as missing.
    void editorRequired()
    {
        QCOMPARE(RecordEditorController::required(QStringLiteral("  ")),
                 QStringLiteral("यो विवरण आवश्यक छ"));
        QCOMPARE(RecordEditorController::required(QStringLiteral(" x ")), QString());
    }

    void editorSaves_data()
    {
        // path and body are what the PUT must carry. The failing row has no body to compare, since
        // only its message and the kept inputs matter.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        // Unlike a creation, an update sends receiverName and remarks even when they are empty.
        // attachedFile is missing because no file was picked.
        QTest::newRow("darta")
            << false << 200 << QByteArray("/dartas/5")
            << QByteArray(R"({"documentDate":"2025-04-18","receiverInfo":"Office","subject":"S",)"
                          R"("receiverName":"","documentType":"पत्र","remarks":"",)"
                          R"("isConfidential":true})");
        // 204 comes without a body, so success must be judged by the status and not by an answer
        // that can be parsed.
        QTest::newRow("chalani, 204")
            << true << 204 << QByteArray("/chalanis/5")
            << QByteArray(R"({"documentDate":"2025-04-18","receiverInfo":"Office","subject":"S",)"
                          R"("documentType":"पत्र","remarks":"","isConfidential":true})");
        QTest::newRow("darta failure") << false << 500 << QByteArray("/dartas/5") << QByteArray();
    }
    // Covers the busy state, the request and the notice of one save, and in the successful rows a
    // second save of the same form.
    void editorSaves()
    {
        QFETCH(bool, chalani);
        QFETCH(int, status);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        Fixture f;
        f.server.enqueue({.status = status, .body = status == 204 ? "" : "{}"});
        // A second answer is queued because the successful rows save twice; the failing row leaves
        // it unused.
        f.server.enqueue({.status = status, .body = status == 204 ? "" : "{}"});
        RecordEditorController e;
        e.setServices(&f.services);
        e.setKind(chalani ? Register::Chalani : Register::Darta);
        // Raw values that the form changes: " Office " is trimmed when sent, "Memo" becomes "पत्र"
        // and the text "TRUE" becomes the boolean true.
        e.setRecordJson(QStringLiteral(R"({"id":5,"documentDate":"2025-04-18","receiverInfo":)"
                                       R"(" Office ","subject":"S","documentType":"Memo",)"
                                       R"("isConfidential":"TRUE"})"));
        QSignalSpy updated(&e, &RecordEditorController::updated);
        QSignalSpy notice(&e, &RecordEditorController::notice);
        e.save();
        QVERIFY(e.saving());
        QVERIFY(!e.actionsEnabled());
        // While saving, the type stays open to a chalani but is locked for a darta; the file
        // button is off for both.
        QCOMPARE(e.typeEnabled(), chalani);
        QVERIFY(!e.pickEnabled());
        // Must be ignored here. The check at the end that no dialog was requested proves it, since
        // a letter would have asked where to save.
        e.generateModel(); // not while saving
        QTRY_VERIFY(!e.saving());
        QCOMPARE(f.server.requestCount(), 1);
        QCOMPARE(f.server.last().method, QByteArray("PUT"));
        QCOMPARE(f.server.last().path, path);
        QCOMPARE(notice.count(), 1);
        if (status < 300) {
            QCOMPARE(f.server.last().body, body);
            QCOMPARE(notice[0][0].toString(),
                     RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta)
                         .updateSuccess);
            QCOMPARE(notice[0][1].toBool(), true);
            QCOMPARE(updated.count(), 1);
            // The form goes on after a success, and its state must be unchanged: the second body
            // equals the first.
            e.save(); // a second save sends the same map again
            QTRY_COMPARE(f.server.requestCount(), 2);
            QCOMPARE(f.server.last().body, body);
            QTRY_COMPARE(updated.count(), 2);
        } else {
            QCOMPARE(notice[0][0].toString(),
                     RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta)
                         .updateFailureMessage);
            QCOMPARE(updated.count(), 0);
            // After a failure the input is as it was, blanks included: trimming happens in the map
            // that is sent and not in the form.
            QCOMPARE(e.party(), QStringLiteral(" Office "));
        }
        QVERIFY(f.dialogs.requests.isEmpty());
    }

    // All three required fields fail, two because the record lacks them and subject because it
    // holds only blanks. The messages must come together, and nothing may be sent.
    void editorBlankRequiredSendsNothing()
    {
        Fixture f;
        RecordEditorController e;
        e.setServices(&f.services);
        e.setRecordJson(QStringLiteral(R"({"id":5,"subject":"  "})"));
        e.save();
        QCOMPARE(e.dateError(), QStringLiteral("यो विवरण आवश्यक छ"));
        QCOMPARE(e.subjectError(), QStringLiteral("यो विवरण आवश्यक छ"));
        QCOMPARE(e.partyError(), QStringLiteral("यो विवरण आवश्यक छ"));
        QVERIFY(!e.saving());
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), 0);
    }

    // A changed date must begin with a real Gregorian day; the record's own
    // value passes unchanged, whatever it holds.
    void editorDateSaves_data()
    {
        // sentDate is the JSON text expected in the body, quotes included; an empty one means that
        // the save must be refused.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("typed"); // "=" : the record's own value left as it is
        QTest::addColumn<QByteArray>("sentDate");
        const QByteArray none;
        // A stored date-time passes as it is. If an untouched date were checked or shortened,
        // editing another field would change the date or block the save.
        QTest::newRow("own date-time")
            << false << "=" << QByteArray(R"("2024-08-28T00:00:00.000Z")");
        QTest::newRow("own date-time, chalani")
            << true << "=" << QByteArray(R"("2024-08-28T00:00:00.000Z")");
        QTest::newRow("date") << false << " 2025-04-18 " << QByteArray(R"("2025-04-18")");
        QTest::newRow("date-time")
            << true << "2025-04-18T10:30:00Z" << QByteArray(R"("2025-04-18T10:30:00Z")");
        // This value goes in through setDate(), which takes the text as it is. Turning a BS day
        // into a Gregorian one is done by setDateFieldText(), which editorDateField tests.
        QTest::newRow("BS digits") << false << "२०८२-०१-०५" << none;
        QTest::newRow("BS digits, chalani") << true << "२०८२-०१-०५" << none;
        // Looks like an ISO date, but no month 1 has a 32nd day, so it is refused. 2025-02-29
        // fails in the same way because 2025 is not a leap year.
        QTest::newRow("BS year in ASCII") << false << "2082-01-32" << none;
        QTest::newRow("no such day") << false << "2025-02-29" << none;
        QTest::newRow("day first") << true << "18-04-2025" << none;
        QTest::newRow("words") << false << "today" << none;
    }
    // Either the date is sent exactly as expected, or the save stops with the register's date
    // message and all inputs stay.
    void editorDateSaves()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, typed);
        QFETCH(QByteArray, sentDate);
        Fixture f;
        f.server.enqueue({.status = 200, .body = "{}"});
        RecordEditorController e;
        e.setServices(&f.services);
        e.setKind(chalani ? Register::Chalani : Register::Darta);
        e.setRecordJson(QStringLiteral(R"({"id":5,"documentDate":"2024-08-28T00:00:00.000Z",)"
                                       R"("receiverInfo":"Office","subject":"S"})"));
        // With "=" the setter is not called at all, so the row tests a date that the user has not
        // touched.
        if (typed != QLatin1String("=")) e.setDate(typed);
        // A second changed field, to show that a refused save loses nothing else that was typed.
        e.setRemarks(QStringLiteral("kept"));
        e.save();
        if (sentDate.isEmpty()) {
            QCOMPARE(e.dateError(),
                     RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta)
                         .dateMessage);
            QVERIFY(!e.saving());
            QTest::qWait(50);
            QCOMPARE(f.server.requestCount(), 0);
            QCOMPARE(e.date(), typed); // every input kept
            QCOMPARE(e.remarks(), QStringLiteral("kept"));
            return;
        }
        QCOMPARE(e.dateError(), QString());
        QTRY_COMPARE(f.server.requestCount(), 1);
        // The date is the first member of the body. The comma after it matters: without it, a
        // longer value with the same beginning would pass.
        QVERIFY2(f.server.last().body.startsWith("{\"documentDate\":" + sentDate + ","),
                 f.server.last().body.constData());
    }

    // The picker writes the Gregorian day in ASCII digits; the BS day shows beside it.
    void editorPickedDate()
    {
        RecordEditorController e;
        e.setRecordJson(QStringLiteral(R"({"id":5,"documentDate":"2024-08-28T00:00:00.000Z"})"));
        // Only the day part of the stored date-time counts for the BS text.
        QCOMPARE(e.dateBsText(), QStringLiteral("२०८१-०५-१२"));
        QSignalSpy changed(&e, &RecordEditorController::formChanged);
        e.setPickedDate(2082, 1, 5);
        QCOMPARE(e.date(), QStringLiteral("2025-04-18"));
        QCOMPARE(e.dateBsText(), QStringLiteral("२०८२-०१-०५"));
        // Picking a day changes the date, the BS text and the hint, but readers should be told
        // once.
        QCOMPARE(changed.count(), 1);
        // The record's own value is given as empty here, so the picked date has to pass the check
        // by itself and not as an unchanged one.
        QCOMPARE(RecordEditorController::dateCheck(RegisterTable::of(RegisterKind::Darta), e.date(),
                                                   QString()),
                 QString());
        e.setDate(QStringLiteral("२०८२-०१-०५"));
        // The stored date must be Gregorian to have a BS text; BS digits put there directly give
        // none.
        QCOMPARE(e.dateBsText(), QString());
    }

    // The date field reads the BS day and takes one typed in either digit
    // script; its hint is the Gregorian value the save sends.
    void editorDateField_data()
    {
        // Each row follows one typed text to three results: the stored date, what the field shows
        // afterwards and the hint below it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("date");  // what the save sends
        QTest::addColumn<QString>("field"); // what the field then reads
        QTest::addColumn<QString>("hint");
        const QString ad = QStringLiteral("पठाइने ईस्वी मिति (AD): ");
        QTest::newRow("BS, Devanagari") << "२०८२-०१-०५"
                                        << "2025-04-18"
                                        << "२०८२-०१-०५" << ad + "2025-04-18";
        QTest::newRow("BS, ASCII") << "2082-01-05"
                                   << "2025-04-18"
                                   << "२०८२-०१-०५" << ad + "2025-04-18";
        // A Gregorian day is accepted too and then shown in BS: 2025-04-19 is one day after
        // 2082-01-05, so the field reads 2082-01-06.
        QTest::newRow("Gregorian") << "2025-04-19"
                                   << "2025-04-19"
                                   << "२०८२-०१-०६" << ad + "2025-04-19";
        // There is no month 13, so nothing is converted: the text stays as typed and the hint is
        // empty, which shows that no Gregorian day stands behind it.
        QTest::newRow("no such BS day") << "२०८२-१३-०५"
                                        << "२०८२-१३-०५"
                                        << "२०८२-१३-०५"
                                        << "";
        // The field is read back while the user is typing, so an unfinished day must come back
        // unchanged.
        QTest::newRow("half typed") << "२०८२-०"
                                    << "२०८२-०"
                                    << "२०८२-०"
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    // Starts from a stored date-time, so each row also proves that the typed text fully replaces
    // the old value.
    void editorDateField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, date);
        QFETCH(QString, field);
        QFETCH(QString, hint);
        RecordEditorController e;
        e.setRecordJson(QStringLiteral(R"({"id":5,"documentDate":"2024-08-28T00:00:00.000Z"})"));
        QCOMPARE(e.dateFieldText(), QStringLiteral("२०८१-०५-१२"));
        // The hint shows the stored value in full, time included, because that is what an
        // unchanged save sends.
        QCOMPARE(e.dateHint(), QStringLiteral("पठाइने ईस्वी मिति (AD): 2024-08-28T00:00:00.000Z"));
        e.setDateFieldText(typed);
        QCOMPARE(e.date(), date);
        QCOMPARE(e.dateFieldText(), field);
        QCOMPARE(e.dateHint(), hint);
    }

    void editorLetter_data()
    {
        // Two rows follow a saved letter for each register; the third cancels the dialog, which
        // must end quietly with no notice.
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("darta saved and opened") << false << false;
        QTest::newRow("chalani saved and opened") << true << false;
        QTest::newRow("cancelled dialog") << false << true;
    }
    // Generates a letter from the form, answers the save dialog and checks the file, the launcher
    // and the notice.
    void editorLetter()
    {
        QFETCH(bool, chalani);
        QFETCH(bool, cancel);
        Fixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letter.docx"));
        // An empty answer stands for a cancelled dialog.
        f.dialogs.enqueueAnswer(cancel ? QString() : path);
        RecordEditorController e;
        e.setServices(&f.services);
        e.setKind(chalani ? Register::Chalani : Register::Darta);
        e.setRecordJson(QStringLiteral(R"({"id":3,"dartaNumber":"7/81","chalaniNumber":"9"})"));
        // The form has an unsaved change, so the check that no request reached the server means
        // something: the letter must not save it on the way.
        e.setSubject(QStringLiteral("Unsaved subject"));
        QSignalSpy notice(&e, &RecordEditorController::notice);
        // Collects each state as it is signalled, since the state could be over before the test
        // gets to ask for it.
        QList<bool> busyStates;
        connect(&e, &RecordEditorController::busyChanged, &e,
                [&] { busyStates.append(e.generating()); });
        e.generateModel();
        QTRY_VERIFY_WITH_TIMEOUT(!e.generating(), 10000);
        // Busy while it ran (it may finish before generateModel returns when
        // the letter is quick and the dialog answers at once).
        QVERIFY(busyStates.contains(true));
        QCOMPARE(f.dialogs.requests.size(), 1);
        const auto &req = f.dialogs.requests[0];
        QVERIFY(req.save);
        QCOMPARE(req.title, chalani
                                ? QStringLiteral("चलानी मोडल डाउनलोड गर्नुहोस् (Save Chalani Model)")
                                : QStringLiteral("दर्ता मोडल डाउनलोड गर्नुहोस् (Save Darta Model)"));
        // The proposed name takes the number of the chosen register, though the record holds both.
        // The slash in "7/81" would split the path, so it becomes "_".
        QCOMPARE(req.proposedNameOrFolder,
                 chalani ? QStringLiteral("Chalani_9.docx") : QStringLiteral("Darta_7_81.docx"));
        QCOMPARE(req.filters, QStringList{QStringLiteral("Word (*.docx)")});
        QCOMPARE(f.server.requestCount(), 0); // generating does not save
        if (cancel) {
            QCOMPARE(notice.count(), 0);
            QVERIFY(f.launcher->opened.isEmpty());
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A .docx file is a ZIP archive, and those begin with the letters PK; this shows that a
        // real document was written and not an empty file.
        QVERIFY(file.read(2) == "PK");
        QCOMPARE(f.launcher->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice[0][0].toString(),
                 QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो: letter.docx"));
        QCOMPARE(notice[0][1].toBool(), true);
    }

    // The editor's letter asks the Word model page's question before it
    // replaces a file it did not write (or one edited since), and says
    // which file it wrote.
    void editorLetterKeepOrReplace()
    {
        // Goes through three runs on the same path: a foreign file that is kept, the same file
        // replaced, and then a file of the program's own, which is overwritten without a question.
        Fixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letter-141.docx"));
        const QString second = dir.filePath(QStringLiteral("letter-141 (2).docx"));
        RecordEditorController e;
        e.setServices(&f.services);
        e.setRecordJson(QStringLiteral(R"({"id":3,"dartaNumber":"141"})"));
        QSignalSpy notice(&e, &RecordEditorController::notice);
        // Stops waiting either when the letter is done or when the question is open. generating()
        // stays true during the question, so waiting for its end alone would run into the timeout.
        auto generate = [&] {
            f.dialogs.enqueueAnswer(path);
            e.generateModel();
            QTRY_VERIFY_WITH_TIMEOUT(!e.generating() || e.askingKeepOrReplace(), 10000);
        };
        auto lastNotice = [&] { return notice.constLast().at(0).toString(); };

        // Someone else's file there: asked; keeping both leaves it alone.
        {
            // The inner block closes the file, so its text is on disk before the letter is
            // generated.
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("a letter the clerk typed");
        }
        generate();
        QVERIFY(e.askingKeepOrReplace());
        QCOMPARE(e.existingFileName(), QStringLiteral("letter-141.docx"));
        // The run is only paused while it asks; the form must still count as busy, so that no
        // second letter starts.
        QVERIFY(e.generating());
        // Keeping both writes the letter under the next free name, "letter-141 (2).docx", and it
        // is that file which is opened and named in the notice.
        e.keepBoth();
        QTRY_VERIFY_WITH_TIMEOUT(!e.generating(), 10000);
        QCOMPARE(lastNotice(),
                 QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो: letter-141 (2).docx"));
        QCOMPARE(f.launcher->opened.constLast(), QUrl::fromLocalFile(second));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("a letter the clerk typed"));
        // Closed so that the replaced file can be opened afresh further down and read from its
        // beginning.
        kept.close();

        // Still not ours: asked again; replacing writes over it, and that
        // file is ours from then on (no question next time).
        generate();
        QVERIFY(e.askingKeepOrReplace());
        e.replace();
        QTRY_VERIFY_WITH_TIMEOUT(!e.generating(), 10000);
        QCOMPARE(lastNotice(),
                 QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो: letter-141.docx"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The clerk's text began with "a ", so PK proves that the content was really replaced.
        QCOMPARE(kept.read(2), QByteArray("PK"));
        kept.close();
        // Remembered so that the third run can be seen to add exactly one notice, whatever number
        // came before.
        const qsizetype before = notice.size();
        generate();
        QVERIFY(!e.askingKeepOrReplace());
        QTRY_VERIFY_WITH_TIMEOUT(!e.generating(), 10000);
        QCOMPARE(notice.size(), before + 1);
        // If the third run had treated the file as foreign, it might have moved on to another
        // name; none may appear.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("letter-141 (3).docx"))));
    }

    void editorLetterWriteFails_data()
    {
        // target is relative to the temporary folder. Each row fails for a different reason: no
        // parent folder, something that is not a regular file, or a folder in the letter's place.
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "missing/letter.docx";
        QTest::newRow("pipe") << "pipe"; // stands for a device: never replaced
        QTest::newRow("folder") << "folder";
    }
    // A letter that cannot be written must end with one error notice, open nothing and leave
    // whatever stood at the target as it was.
    void editorLetterWriteFails()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        // The pipe and the folder are made for every row, although each row uses one target at
        // most, so the checks at the end hold in all of them.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        Fixture f;
        f.dialogs.enqueueAnswer(dir.filePath(target));
        RecordEditorController e;
        e.setServices(&f.services);
        e.setRecordJson(QStringLiteral(R"({"id":3})"));
        QSignalSpy notice(&e, &RecordEditorController::notice);
        e.generateModel();
        // Opening a pipe for writing can block until someone reads from it. The wait therefore
        // also shows that the editor does not hang on one.
        QTRY_VERIFY_WITH_TIMEOUT(!e.generating(), 10000);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice[0][1].toBool(), false);
        // The notice names where it could not write.
        QVERIFY2(notice[0][0].toString().contains(QDir::toNativeSeparators(dir.filePath(target))),
                 qPrintable(notice[0][0].toString()));
        QVERIFY(f.launcher->opened.isEmpty());
        // A pipe is not a regular file. If the letter had been put in its place by a rename,
        // isFile() would now be true.
        QVERIFY(!QFileInfo(dir.filePath("pipe")).isFile());
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    }
};

// Supplies main() and the application object whose event loop drives the requests, dialogs and
// QTRY waits. The .moc file follows because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestRecordForms)
#include "tst_recordforms.moc"
