// Entering and correcting records end to end: a Darta and a Chalani entered
// through the real forms (date picked in the picker, file attached through a
// scripted file dialog) against darta-server, seen in the register views;
// one corrected in the editor, the chooser reloaded, its letter written and
// opened; an empty form shows its three messages and sends nothing.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there at each stage
// (run under Xvfb for real rendering).
#include "appservices.h"
#include "awaitoutcome.h"
#include "bsdatepickercontroller.h"
#include "recordinglauncher.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <JlCompress.h>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the real QML client inside the test process and checks the records twice: on screen
// through m_ui, and on the server through serverList(), which asks m_services directly.
// initTestCase() logs in once; the slots then run in the order they are declared and share that
// window, session and server. The two records entered by enterDartaAndChalani() are found again by
// their subjects in correctDartaAndWriteItsLetter() and chalaniEditorSaves(), so those two cannot
// run alone. File dialogs and the opening of files are answered by doubles held as members.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

class TestRecordEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves Qt's writable settings and data locations to folders of their own, so
        // the run leaves those of the user alone.
        QStandardPaths::setTestModeEnabled(true);
        // The style has to be chosen before any QML using Qt Quick Controls is loaded; it cannot
        // be changed afterwards.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<ServerProcess>(ServerProcess::Options{
            .users = {{QStringLiteral("9800000011"), QStringLiteral("Sita Clerk"),
                       QStringLiteral("clerk-password-1"), QStringLiteral("2"), QString()}}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));

        m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
        m_services.setLauncher(m_launcher);
        m_services.setFileDialogs(&m_dialogs);
        // The server address and the doubles are set before this call and before load(), so pages
        // created with the window already meet them.
        AppServices::provide(&m_services);
        m_engine.load(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_ui = std::make_unique<UiDriver>(m_engine);
        QVERIFY(m_ui->waitForWindow());
        QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), QStringLiteral("9800000011")),
                 qPrintable(m_ui->lastError()));
        QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), QStringLiteral("clerk-password-1")));
        QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
        shot("login");
        // This side bar entry is taken as the sign of a finished login. On failure the message
        // lists what the window does show.
        QVERIFY2(m_ui->waitForShown(QStringLiteral("नयाँ दर्ता"), 20000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    }

    void emptyFormShowsThreeMessagesAndSendsNothing()
    {
        const qsizetype before = serverList(false).size();
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        openPage(QStringLiteral("नयाँ दर्ता"), t.bannerTitle);
        QVERIFY2(m_ui->click(t.saveLabel),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->waitForShown(QStringLiteral("विषय लेख्नुहोस्")));
        QVERIFY(m_ui->find(t.partyMessage));
        QVERIFY(m_ui->find(t.dateMessage));
        shot("darta-empty-save");
        // That nothing is sent cannot be waited for, so a stray request gets 300 ms to arrive
        // before the records are counted again.
        QTest::qWait(300);
        QCOMPARE(serverList(false).size(), before);
    }

    void enterDartaAndChalani_data()
    {
        QTest::addColumn<bool>("chalani");
        QTest::newRow("darta") << false;
        QTest::newRow("chalani") << true;
    }
    void enterDartaAndChalani()
    {
        QFETCH(bool, chalani);
        const RegisterTable &t =
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        const QString subject =
            chalani ? QStringLiteral("E2E outgoing letter") : QStringLiteral("E2E incoming letter");
        // The test writes nothing at this path; the attachment is followed by its path alone,
        // which must come back unchanged in the server's record at the end.
        const QString file = m_dir.filePath(chalani ? "c-letter.pdf" : "d-letter.pdf");
        openPage(chalani ? QStringLiteral("नयाँ चलानी") : QStringLiteral("नयाँ दर्ता"), t.bannerTitle);

        QVERIFY(m_ui->typeText(QStringLiteral("पत्रको विषय (Subject)"), subject));
        QVERIFY(m_ui->typeText(t.partyPlaceholder, QStringLiteral("District Office")));

        // The 15th of the month the picker opens on (today's).
        QVERIFY(m_ui->click(t.datePlaceholder));
        QVERIFY(m_ui->waitForShown(QStringLiteral("Next month")));
        const auto today = bs::BsCalendar::today();
        QVERIFY(today);
        QVERIFY(m_ui->click(bs::toDevanagariDigits(QStringLiteral("15"))));
        shot(chalani ? "chalani-picker" : "darta-picker");
        QVERIFY(m_ui->click(QStringLiteral("ठीक छ (OK)")));
        // With today at 2083-04-02, for example, this is 2083-04-15. Day 15 exists in every Bikram
        // Sambat month, so the test holds on whatever date it runs.
        const bs::BsDate picked{today->year, today->month, 15};
        // The picker's "Next month" button doubles as the sign that it is open; once it is gone,
        // the field must hold the date.
        QVERIFY(m_ui->waitForGone(QStringLiteral("Next month")));
        QCOMPARE(m_ui->textOf(t.datePlaceholder), bs::shownText(picked));

        // The answer has to be queued before the click: the scripted dialog needs it when the
        // button asks for a file.
        m_dialogs.enqueueAnswer(file);
        QVERIFY(m_ui->click(QStringLiteral("फाइल छान्नुहोस्")));
        QVERIFY(m_ui->waitForShown(chalani ? QStringLiteral("c-letter.pdf")
                                           : QStringLiteral("d-letter.pdf")));
        shot(chalani ? "chalani-filled" : "darta-filled");

        // The uploaded files page opens above the dashboard; back, the form
        // still holds its inputs.
        QVERIFY(m_ui->click(QStringLiteral("अपलोड फाइलहरू")));
        QVERIFY(m_ui->waitForShown(QStringLiteral("Back")));
        settle();
        shot(chalani ? "chalani-uploads" : "darta-uploads");
        QVERIFY(m_ui->click(QStringLiteral("Back")));
        settle();
        QVERIFY(m_ui->waitForShown(t.bannerTitle));
        QTRY_COMPARE(m_ui->textOf(QStringLiteral("पत्रको विषय (Subject)")), subject);
        QCOMPARE(m_ui->textOf(t.datePlaceholder), bs::shownText(picked));

        QVERIFY(m_ui->click(t.saveLabel));
        QVERIFY(m_ui->waitForShown(t.successText, 15000));
        QStringList numberLines; // the number the server gave, as the dialog shows it
        // Read before OK closes the dialog. All matching lines are collected, so the comparison
        // below fails when the number is missing and also when it stands there twice.
        for (const QString &name : m_ui->shownNames())
            if (name.startsWith(t.savedNumberLabel + u' ')) numberLines << name;
        shot(chalani ? "chalani-success" : "darta-success");
        QVERIFY(m_ui->click(QStringLiteral("OK")));
        settle();

        // The new dashboard opens on the register view, freshly loaded.
        QVERIFY2(m_ui->waitForShown(subject, 15000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->find(bs::shownText(picked)));
        shot(chalani ? "chalani-register" : "darta-register");
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(stack);
        // Depth 1 means the form was not left below the new dashboard, where a step back would
        // bring it up again.
        QCOMPARE(stack->property("depth").toInt(), 1);

        const RecordList list = serverList(chalani);
        qsizetype row = -1;
        // row stays -1 when no record has the subject, which stops the test before it is used as
        // an index.
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.text(i, RecordList::Subject) == subject) row = i;
        QVERIFY(row >= 0);
        // The form shows the Bikram Sambat date, while the record holds the same day as Gregorian
        // text.
        QCOMPARE(list.text(row, RecordList::DocumentDate), bs::gregorianText(picked));
        QCOMPARE(list.text(row, RecordList::AttachedFile), file);
        QVERIFY(list.has(row, chalani ? RecordList::ChalaniNumber : RecordList::DartaNumber));
        // Number 7 in the year 2082/83, for instance, must read as the label followed by "7
        // (2082/83)"; both values come from the server's record, not from the window.
        QCOMPARE(numberLines,
                 QStringList{QStringLiteral("%1 %2 (%3)")
                                 .arg(t.savedNumberLabel,
                                      list.text(row, chalani ? RecordList::ChalaniNumber
                                                             : RecordList::DartaNumber),
                                      records::textOf(list.record(row), "financialYear"))});
        QVERIFY(m_ui->find(
            list.text(row, chalani ? RecordList::ChalaniNumber : RecordList::DartaNumber)));
    }

    void correctDartaAndWriteItsLetter()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        openPage(QStringLiteral("दर्ता अद्यावधिक"), t.chooserTitle);
        openPage(QStringLiteral("E2E incoming letter"), QStringLiteral("Choose an action below"));
        settle();
        shot("darta-editor");

        // Add to the subject, at its end.
        QVERIFY(m_ui->click(t.subjectLabel));
        // The click may leave the caret inside the old text; without End the typed words could
        // land in the middle of the subject.
        m_ui->pressKey(Qt::Key_End);
        m_ui->typeKeys(QStringLiteral(" corrected"));
        QVERIFY(m_ui->click(t.updateLabel));
        QVERIFY(m_ui->waitForShown(t.updateSuccess, 15000));
        // count() compares whole subjects, so the uncorrected "E2E incoming letter" would not be
        // counted, and a correction stored twice would give 2.
        QCOMPARE(serverSubjects(false).count(QStringLiteral("E2E incoming letter corrected")), 1);

        // The letter from the current inputs, saved where the dialog says.
        const QString letter = m_dir.filePath(QStringLiteral("darta-letter.docx"));
        m_dialogs.enqueueAnswer(letter);
        QVERIFY(m_ui->click(t.letterLabel));
        QVERIFY(m_ui->waitForShown(
            QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो: darta-letter.docx"), 15000));
        shot("darta-letter");
        // The newest request is the save dialog just answered. The reference points into the list
        // of requests and is not used past the next dialog, whose entry may move the list's
        // contents.
        const auto &request = m_dialogs.requests.constLast();
        QVERIFY(request.save);
        QCOMPARE(request.title, t.saveDialogTitle);
        QVERIFY(request.proposedNameOrFolder.startsWith(QStringLiteral("Darta_")));
        QCOMPARE(m_launcher->opened.constLast(), QUrl::fromLocalFile(letter));
        const QString extracted = m_dir.filePath(QStringLiteral("document.xml"));
        // A .docx is a zip archive with its text in word/document.xml; extractFile() returns an
        // empty string on failure. The search below finds the subject only if it stands unbroken
        // in the XML.
        QVERIFY(!JlCompress::extractFile(letter, QStringLiteral("word/document.xml"), extracted)
                     .isEmpty());
        QFile xml(extracted);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(xml.readAll())
                    .contains(QStringLiteral("E2E incoming letter corrected")));
        xml.close();

        // The clerk edits that letter; downloading it again to the same name
        // asks first, and Enter keeps both: the notice names the new file.
        {
            // The added bytes make the file differ from a freshly written letter, so a replacement
            // could not pass for the original. The block closes the file before it is read again.
            QFile edited(letter);
            QVERIFY(edited.open(QIODevice::Append));
            edited.write("the clerk's edit");
        }
        const QByteArray editedBytes = [&] {
            QFile f(letter);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        m_dialogs.enqueueAnswer(letter);
        QVERIFY(m_ui->click(t.letterLabel));
        QVERIFY2(m_ui->waitForShown(QStringLiteral("दुवै राख्नुहोस् (Keep both)"), 15000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->find(QStringLiteral("darta-letter.docx")));
        shot("darta-letter-keep-or-replace");
        // Return is pressed without moving the focus first, so this tests the dialog's default
        // choice.
        m_ui->pressKey(Qt::Key_Return);
        QVERIFY(m_ui->waitForShown(
            QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो: darta-letter (2).docx"), 15000));
        // The counter goes before the extension: darta-letter.docx becomes darta-letter (2).docx.
        QCOMPARE(m_launcher->opened.constLast(),
                 QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("darta-letter (2).docx"))));
        {
            QFile kept(letter);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), editedBytes);
        }

        // Back in the chooser, which reloaded after the update.
        QVERIFY(m_ui->click(QStringLiteral("Back")));
        settle();
        QVERIFY(m_ui->waitForShown(QStringLiteral("E2E incoming letter corrected")));
        shot("darta-chooser-reloaded");
    }

    // Needs the record from the chalani row, whose receiver goes from "District Office" to
    // "District Office 2". Cancel is pressed only after the save, as the way back to the chooser.
    void chalaniEditorSaves()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Chalani);
        openPage(QStringLiteral("चलानी अद्यावधिक"), t.chooserTitle);
        QVERIFY(m_ui->waitForShown(QStringLiteral("E2E outgoing letter")));
        openPage(QStringLiteral("E2E outgoing letter"),
                 QStringLiteral("मुख्य विवरण (Main Information)"));
        settle();
        shot("chalani-editor");
        QVERIFY(m_ui->click(t.partyLabel));
        m_ui->pressKey(Qt::Key_End);
        m_ui->typeKeys(QStringLiteral(" 2"));
        QVERIFY(m_ui->click(t.updateLabel));
        QVERIFY(m_ui->waitForShown(t.updateSuccess, 15000));
        const RecordList list = serverList(true);
        bool found = false;
        for (qsizetype i = 0; i < list.size(); ++i)
            found = found ||
                    list.text(i, RecordList::ReceiverInfo) == QStringLiteral("District Office 2");
        QVERIFY(found);
        QVERIFY(m_ui->click(QStringLiteral("Cancel")));
        settle();
        QVERIFY(m_ui->waitForShown(t.chooserTitle));
    }

    // A Darta by keyboard alone: Tab from the subject to the sender to the
    // date, the picker by Space and Enter, Tab on to the save button, and on
    // the success dialog keys that would reach the page behind it reach
    // nothing: one record, no second number taken.
    void enterDartaByKeyboard()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        const QString subject = QStringLiteral("Keyboard letter");
        openPage(QStringLiteral("नयाँ दर्ता"), t.bannerTitle);
        settle();
        const qsizetype before = serverList(false).size();

        QVERIFY(m_ui->click(QStringLiteral("पत्रको विषय (Subject)")));
        m_ui->typeKeys(subject);
        m_ui->pressKey(Qt::Key_Tab);
        QCOMPARE(focusedName(), t.partyPlaceholder);
        m_ui->typeKeys(QStringLiteral("Ward office"));
        for (const QString &next : {QStringLiteral("कागजातको प्रकार"),
                                    QStringLiteral("बुझिलिनेको नाम वा शाखा"), t.datePlaceholder}) {
            m_ui->pressKey(Qt::Key_Tab);
            QCOMPARE(focusedName(), next);
        }
        m_ui->pressKey(Qt::Key_Space);
        QVERIFY(m_ui->waitForShown(QStringLiteral("Next month")));
        m_ui->pressKey(Qt::Key_Return); // today
        QVERIFY(m_ui->waitForGone(QStringLiteral("Next month")));
        // The Tabs below count from the date field, so closing the picker must return the focus to
        // it.
        QCOMPARE(focusedName(), t.datePlaceholder);
        QVERIFY(!m_ui->textOf(t.datePlaceholder).isEmpty());
        QCOMPARE(m_ui->textOf(QStringLiteral("पत्रको विषय (Subject)")), subject);

        // Past the attachment, the remarks and the switch to the save button.
        for (int i = 0; i < 4; ++i)
            m_ui->pressKey(Qt::Key_Tab);
        // Four Tabs lead here: attachment, remarks, switch, save button. A control added among
        // them changes the count.
        QCOMPARE(focusedName(), t.saveLabel);
        m_ui->pressKey(Qt::Key_Space);
        QVERIFY(m_ui->waitForShown(t.successText, 15000));
        QCOMPARE(focusedName(), QStringLiteral("OK"));

        // Behind the dialog lies the save button: Shift+Tab and Space must
        // not reach it. Shift+Tab goes between the dialog's own two buttons.
        const QStringList inside{QStringLiteral("OK"),
                                 QStringLiteral("रसिद छाप्नुहोस् (Print receipt)")};
        // With two buttons the focus goes Print, OK, Print, OK: four steps end on OK again, so the
        // Return below presses OK and not the receipt button.
        for (int i = 0; i < 4; ++i) {
            m_ui->pressKey(Qt::Key_Backtab);
            QVERIFY2(inside.contains(focusedName()), qPrintable(focusedName()));
        }
        QCOMPARE(focusedName(), QStringLiteral("OK"));
        m_ui->pressKey(Qt::Key_Return);
        settle();
        QVERIFY2(m_ui->waitForShown(subject, 15000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QTest::qWait(300);
        QCOMPARE(serverList(false).size(), before + 1);
        QCOMPARE(serverSubjects(false).count(subject), 1);
        const RecordList list = serverList(false);
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.text(i, RecordList::Subject) == subject)
                QCOMPARE(list.text(i, RecordList::ReceiverInfo), QStringLiteral("Ward office"));
    }

private:
    [[nodiscard]] QString focusedName() const
    {
        // With nothing focused the name is empty, so a comparison with a control's name fails
        // instead of reading a null item.
        QQuickItem *item = m_ui->window()->activeFocusItem();
        return item ? UiDriver::accessibleName(item) : QString();
    }

    // Waits until the navigation stack has finished its transition, so that
    // clicks land where the controls come to rest.
    void settle()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());
    }

    // A page by the control that opens it (a side bar entry, a record card);
    // a click that lands while the window is still settling is repeated.
    void openPage(const QString &entry, const QString &shownText)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(m_ui->click(entry));
            if (m_ui->waitForShown(shownText, 3000)) return;
        }
        QFAIL(qPrintable(QStringLiteral("page did not open: ") + entry));
    }

    // Fetches the register anew on each call, past the pages and whatever they hold. A failed
    // fetch gives an empty list, just as an empty register does.
    RecordList serverList(bool chalani)
    {
        RegistryService registry = m_services.registryService();
        auto fetching = registry.getRecords(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        const auto outcome = awaitOutcome(std::move(fetching));
        return outcome.value ? *outcome.value : RecordList();
    }
    // Subjects in the order of the list, with duplicates kept, since the callers count them.
    QStringList serverSubjects(bool chalani)
    {
        const RecordList list = serverList(chalani);
        QStringList out;
        for (qsizetype i = 0; i < list.size(); ++i)
            out.append(list.text(i, RecordList::Subject));
        return out;
    }
    void shot(const QString &name)
    {
        // Without DC_E2E_SHOTS this returns at once, so ordinary runs skip the wait. With it set
        // to /tmp/s, shot("login") writes /tmp/s/login.png after 300 ms for the picture to come to
        // rest.
        const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(300);
        m_ui->window()->grabWindow().save(folder + QLatin1Char('/') + name + ".png");
    }

    // Members are destroyed from the last to the first: the driver before the engine it works on,
    // the engine before the services and dialogs its pages use, and the folder at the end.
    QTemporaryDir m_dir;
    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    ScriptedFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

// QTEST_MAIN creates the application object before the test object, which the QML engine among its
// members needs. The .moc include follows because the class is declared in a .cpp file.
QTEST_MAIN(TestRecordEntry)
#include "tst_recordentry.moc"
