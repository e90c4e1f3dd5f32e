// Browsing the registers end to end: sign in to darta-server (demo data),
// both register views list every record, a search narrows the list, and an
// image attachment opens in the viewer, loaded from the server.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there at each stage
// (for looking at the pages; run under Xvfb for real rendering).
#include "appservices.h"
#include "attachments/attachment.h"
#include "attachments/uploadedfiles.h"
#include "backend/registers/registercopy.h"
#include "recordinglauncher.h"
#include "records/recordlist.h"
#include "registersearch.h"
#include "registertable.h"
#include "serverprocess.h"
#include "uidriver.h"
#include "views/registerview.h"

#include "views/registerorder.h"

#include <QAbstractItemModel>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <qcorotask.h>

// Drives the real QML window against a darta-server process and checks what it shows against the
// record lists the app has stored locally. initTestCase starts the server, gives the services to
// the engine and signs in. The tests then share that one window, session and server, so each
// clicks its way to the page it needs, and a search or view left behind is still there for the
// next. Expected counts come from cachedList, narrowed by keptBySearch or gathered by
// collectFiles, so no record numbers are fixed here. The import links the QML module's plugin into
// the executable, where the engine can find it.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

// Rows whose shown texts are not those of the model row they stand for.
QStringList staleRows(QQuickItem *list)
{
    QStringList stale;
    auto *model = qvariant_cast<QAbstractItemModel *>(list->property("model"));
    auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    // A non-empty result, so a caller that compares with an empty list fails instead of passing
    // with nothing checked.
    if (!model || !content) return {QStringLiteral("no model")};
    const QHash<int, QByteArray> roles = model->roleNames();
    for (QQuickItem *row : content->childItems()) {
        const QVariant index = row->property("index");
        // The content item can hold children that are not rows, and these have no valid index.
        // Hidden rows and rows with a negative index stand for no model row at present, so their
        // old texts do not count.
        if (!index.isValid() || !row->isVisible() || index.toInt() < 0) continue;
        const QModelIndex at = model->index(index.toInt(), 0);
        // The row item must have properties named like the model roles. A difference is noted as
        // index and role, so "3.subject" means row 3 shows another record's subject.
        for (const QByteArray &role : {QByteArray("subject"), QByteArray("attachment")}) {
            if (row->property(role).toString() != model->data(at, roles.key(role)).toString())
                stale << QStringLiteral("%1.%2").arg(index.toInt()).arg(QString::fromLatin1(role));
        }
    }
    return stale;
}

// Gives -1 for a missing list, which can never equal a record count, so a null item fails the
// comparison instead of passing for an empty list.
int rowsOf(QQuickItem *list)
{
    return list ? list->property("count").toInt() : -1;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first; if that
// one fails, the others are not run. The slot ending in _data only supplies the rows for the test
// of the same name.
class TestBrowsing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the standard data and settings locations to test folders, away from the user's
        // own. It applies only to paths looked up after this call.
        QStandardPaths::setTestModeEnabled(true);
        // The Controls style has to be chosen before any QML that imports Qt Quick Controls is
        // loaded; later calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(m_files.isValid());
        m_server = std::make_unique<ServerProcess>(
            ServerProcess::Options{.seedDemo = true, .filesDir = m_files.path()});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        // The sign-in below takes the user at index 1, so two must exist.
        QVERIFY(m_server->demoUsers().size() >= 2);

        // Server address, launcher and provider are all set before the QML is loaded, so that the
        // objects it creates start with them. The launcher is kept in m_launcher too, because
        // imageAttachmentOpensInTheViewer reads from it which URLs were opened.
        m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
        m_services.setLauncher(m_launcher);
        AppServices::provide(&m_services);
        m_engine.load(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
        // load() returns nothing, so an empty list of root objects is how a QML error shows up
        // here.
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_ui = std::make_unique<UiDriver>(m_engine);
        QVERIFY(m_ui->waitForWindow());

        const ServerProcess::User clerk = m_server->demoUsers().at(1);
        QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), clerk.phone),
                 qPrintable(m_ui->lastError()));
        QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), clerk.password));
        QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
        QVERIFY2(m_ui->waitForShown(QStringLiteral("दर्ता अभिलेख"), 20000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        // Clicks land where things are drawn: let the sign-in transition end.
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTest::qWait(200);
    }

    void dartaRegisterListsTheDemoRecords() { checkRegister(false); }
    void chalaniRegisterListsTheDemoRecords() { checkRegister(true); }

    // Searches in the table, switches to cards with the search still on, clears it there and goes
    // back to the table. The counts on the way show that both views follow the same search.
    void searchNarrowsTheList()
    {
        QVERIFY(m_ui->click(QStringLiteral("दर्ता अभिलेख")));
        const auto &table = RegisterTable::of(RegisterKind::Darta);
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("tableRows")));
        QQuickItem *rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"));
        const RecordList cached = cachedList(false);
        // Waits for the full list first, so that the later drop to the expected count can only
        // come from the search.
        QTRY_COMPARE(rowsOf(rows), int(cached.size()));

        // A word of the first record's subject, typed as a user would.
        const QString subject = cached.text(0, RecordList::Subject);
        const QString word = subject.section(QLatin1Char(' '), 0, 0);
        QVERIFY(!word.isEmpty());
        const qsizetype expected = keptBySearch(cached, RegisterKind::Darta, word).size();
        // A word found in no record or in every record would prove nothing: with 12 records and 12
        // matches, the count would be the same whether or not the search worked.
        QVERIFY(expected > 0 && expected < cached.size());
        QVERIFY(m_ui->typeText(table.searchHint, word));
        QTRY_COMPARE(rowsOf(rows), int(expected));
        QTRY_COMPARE(staleRows(rows), QStringList()); // rows changed in place show their record
        shot("darta-search");

        // Cards show the same records.
        QVERIFY(m_ui->click(QStringLiteral("कार्ड (Grid)")));
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("cardGrid")));
        QCOMPARE(rowsOf(m_ui->findShownByObjectName(QStringLiteral("cardGrid"))), int(expected));
        shot("darta-cards");

        QVERIFY(m_ui->click(QStringLiteral("Clear search")));
        QTRY_COMPARE(rowsOf(m_ui->findShownByObjectName(QStringLiteral("cardGrid"))),
                     int(cached.size()));
        QVERIFY(m_ui->click(QStringLiteral("टेबल (Table)")));
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("tableRows")));
        // Looked up again, since switching to cards and back may have replaced the item the old
        // pointer refers to.
        rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"));
        QTRY_COMPARE(staleRows(rows), QStringList());
    }

    // Romanised spellings typed into the register view's search find the
    // demo records that hold the word in Devanagari, in the window as in the
    // register's own filter.
    void romanisedSearchFindsTheWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("word");
        // The typed text is also the name of the data row, so it should be different in each one;
        // a failure is then reported under the spelling that caused it.
        const auto row = [](const char *typed, const char *word) {
            QTest::newRow(typed) << QString::fromUtf8(typed) << QString::fromUtf8(word);
        };
        // Several pairs are not letter-for-letter: "maha" is only the start of its word,
        // "bidyalaya" has b where the Devanagari has व, and "jilla prashasan" spans two words.
        row("lalitpur", "ललितपुर");
        row("mahalekha", "महालेखा");
        row("maha", "महालेखा");
        row("sahayog", "सहयोग");
        row("kathmandu", "काठमाडौं");
        row("bank", "बैंक");
        row("sambandhama", "सम्बन्धमा");
        row("jilla prashasan", "जिल्ला प्रशासन");
        row("mantralaya", "मन्त्रालय");
        row("swasthya", "स्वास्थ्य");
        row("bidyalaya", "विद्यालय");
    }
    // Works in two steps. First the filter alone: each record found by the Devanagari word must
    // also be found by the Roman spelling, which may find more. Then the window: its rows must be
    // exactly what the filter found for the typed text, extra matches included.
    void romanisedSearchFindsTheWord()
    {
        QFETCH(QString, typed);
        QFETCH(QString, word);
        // The register that holds the word in a searched text.
        bool chalani = false;
        RecordList cached = cachedList(false);
        // The darta register is tried first, and the chalani one is used only when no darta record
        // holds the word. If neither does, the check on withWord stops the test.
        if (keptBySearch(cached, RegisterKind::Darta, word).empty()) {
            chalani = true;
            cached = cachedList(true);
        }
        const RegisterKind kind = chalani ? RegisterKind::Chalani : RegisterKind::Darta;
        const std::vector<qsizetype> withWord = keptBySearch(cached, kind, word);
        QVERIFY2(!withWord.empty(), "the demo registers hold the word");
        const std::vector<qsizetype> found = keptBySearch(cached, kind, typed);
        for (const qsizetype i : withWord)
            QVERIFY2(std::find(found.begin(), found.end(), i) != found.end(),
                     qPrintable(cached.text(i, RecordList::Subject)));

        QVERIFY(
            m_ui->click(chalani ? QStringLiteral("चलानी अभिलेख") : QStringLiteral("दर्ता अभिलेख")));
        const auto &table =
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("tableRows")));
        QQuickItem *rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"));
        // A data row that failed halfway returns before its final clear, leaving its text in the
        // field. Clearing it here, and waiting for the full count, keeps one failure from
        // spreading to the rows after it.
        if (m_ui->find(QStringLiteral("Clear search"))) {
            QVERIFY(m_ui->click(QStringLiteral("Clear search")));
            QTRY_COMPARE(rowsOf(rows), int(cached.size()));
        }
        QVERIFY(m_ui->typeText(table.searchHint, typed));
        QTRY_COMPARE(rowsOf(rows), int(found.size()));
        // The rows the window holds are those records.
        auto *model = qvariant_cast<QAbstractItemModel *>(rows->property("model"));
        QVERIFY(model);
        const int subjectRole = model->roleNames().key("subject");
        // Both lists are sorted because the window may order records differently from the cached
        // list. Duplicates are kept, so two records with the same subject must be shown twice.
        QStringList shown, expected;
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->data(model->index(r, 0), subjectRole).toString();
        for (const qsizetype i : found)
            expected << cached.text(i, RecordList::Subject);
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        QVERIFY(m_ui->click(QStringLiteral("Clear search")));
    }

    // Follows one attachment from its table row to the viewer, then to the launcher, and back. The
    // reference read from the model identifies it at each stage: the button, the image source and
    // the opened URL.
    void imageAttachmentOpensInTheViewer()
    {
        QVERIFY(m_ui->click(QStringLiteral("दर्ता अभिलेख")));
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("tableRows")));
        QQuickItem *rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"));
        auto *model = qvariant_cast<QAbstractItemModel *>(rows->property("model"));
        QVERIFY(model);
        const int attachmentRole = model->roleNames().key("attachment");
        // Stays -1 until a row matches; the loop condition then ends the search at the first one.
        int row = -1;
        for (int r = 0; r < model->rowCount() && row < 0; ++r) {
            const QString ref = model->data(model->index(r, 0), attachmentRole).toString();
            if (attachments::isImage(ref) && attachments::isRemote(ref)) row = r;
        }
        QVERIFY2(row >= 0, "the demo data has an image attachment");
        const QString reference = model->data(model->index(row, 0), attachmentRole).toString();

        // The view button of that row, once the row is made.
        const auto viewButton = [&]() -> QQuickItem * {
            for (QQuickItem *b : m_ui->findAll(QStringLiteral("हेर्नुहोस्"))) {
                if (b->property("reference").toString() == reference) return b;
            }
            return nullptr;
        };
        QMetaObject::invokeMethod(rows, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
        QTest::qWait(300); // rows are made at the next frame
        // The position is asked for again on each poll, because a list view only estimates where
        // rows it has not made yet will lie, and the target can shift as others are created.
        const bool made = m_ui->waitFor([&] {
            QMetaObject::invokeMethod(rows, "positionViewAtIndex", Q_ARG(int, row),
                                      Q_ARG(int, 1 /* Center */));
            return viewButton() != nullptr;
        });
        // Reports which buttons did exist and where the list stood, to tell a list that never
        // scrolled from a row with another reference.
        if (!made) {
            QStringList seen;
            for (QQuickItem *b : m_ui->findAll(QStringLiteral("हेर्नुहोस्")))
                seen << b->property("reference").toString();
            QFAIL(qPrintable(QStringLiteral("row %1 (%2) not made; buttons: %3; contentY %4")
                                 .arg(row)
                                 .arg(reference, seen.join(QLatin1Char(',')),
                                      rows->property("contentY").toString())));
        }
        QTest::qWait(100); // the view has settled where it was put
        // Fetched anew after the pause instead of being kept from the polling, as the view may
        // have remade the row while it settled.
        QQuickItem *button = viewButton();
        QVERIFY(button);
        QVERIFY(m_ui->clickItem(button));

        const QString name = attachments::fileName(reference);
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QTRY_VERIFY(!stack->property("busy").toBool()); // the page has slid in
        QVERIFY2(m_ui->waitForShown(name), qPrintable(m_ui->shownNames().join(" | ")));
        QQuickItem *image = nullptr;
        // The assignment inside the condition is intended: it is repeated until an item is found,
        // and image then holds it for the checks below.
        QTRY_VERIFY((image = m_ui->findShownByObjectName(QStringLiteral("attachmentImage"))));
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 10000);
        // The source must be the record's own reference. The positive width then shows that a
        // picture with real dimensions was decoded.
        QCOMPARE(image->property("source").toUrl(), QUrl(reference));
        QVERIFY(image->property("sourceSize").toSize().width() > 0);
        shot("viewer-image");

        // The viewer's own open button (pages underneath have theirs).
        QQuickItem *viewerPage = m_ui->findShownByObjectName(QStringLiteral("attachmentViewer"));
        QVERIFY(viewerPage);
        QQuickItem *open = nullptr;
        for (QQuickItem *b : m_ui->findAll(QStringLiteral("फाइल खोल्नुहोस्"))) {
            if (viewerPage->isAncestorOf(b)) open = b;
        }
        QVERIFY(open);
        QVERIFY(m_ui->clickItem(open));
        // Exactly one opened URL is expected over the whole run, so a test added before this one
        // that opens something through the launcher would break the count.
        QTRY_COMPARE(m_launcher->opened.size(), 1);
        QCOMPARE(m_launcher->opened.last(), QUrl(reference));

        // Leaves the viewer and waits for the transition to end, because the next test starts with
        // a click straight away.
        QVERIFY(m_ui->click(QStringLiteral("Back")));
        QVERIFY(m_ui->waitForGone(name));
        QTRY_VERIFY(!stack->property("busy").toBool());
    }

    // The page lists files from both registers together, so the expected number is collected from
    // the darta and chalani lists as they are stored at this moment.
    void uploadedFilesPage()
    {
        QVERIFY(m_ui->click(QStringLiteral("फाइल भण्डार")));
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("uploadedFiles")));
        QQuickItem *list = m_ui->findShownByObjectName(QStringLiteral("uploadedFiles"));
        const qsizetype expected =
            attachments::collectFiles(cachedList(false), cachedList(true)).size();
        QVERIFY(expected > 0);
        QTRY_COMPARE(rowsOf(list), int(expected));
        shot("uploaded-files");
    }

private:
    // Reads the app's stored list from one of two places: the preference entry if there is one,
    // otherwise the register copy. When neither exists the result is an empty list, so callers
    // have to check that they got records.
    RecordList cachedList(bool chalani)
    {
        const QByteArray key = chalani ? "cached_chalanis" : "cached_dartas";
        auto reading = m_services.preferences()->read(QString::fromLatin1(key));
        // waitFor runs an event loop until the task is done, so the window goes on working, and
        // may change, during this call.
        const std::optional<QByteArray> text = QCoro::waitFor(reading);
        if (text) return RecordList::fromJson(*text);
        // A server with change cursors: the register copy holds the fetched list instead.
        (void)QCoro::waitFor(m_services.registerLists().copiesWritten());
        const std::optional<Record> user = QCoro::waitFor(m_services.authService().getUser());
        // The copy is looked up by server address and user id together, so both must be those of
        // the current session. With no signed-in user the id is left empty.
        const CopyOwner owner{m_services.server().text(),
                              user ? records::textValue(*user, "id").value_or(QString())
                                   : QString()};
        const RegisterCopy copy(m_services.preferences(),
                                chalani ? RegisterKind::Chalani : RegisterKind::Darta, owner);
        const std::optional<RegisterCopyState> state = QCoro::waitFor(copy.read());
        return state ? state->list : RecordList();
    }

    // A failed check returns only from this helper, not from the test that called it. The two
    // callers do nothing afterwards, so keep the call last or test for failure after it.
    void checkRegister(bool chalani)
    {
        QVERIFY(
            m_ui->click(chalani ? QStringLiteral("चलानी अभिलेख") : QStringLiteral("दर्ता अभिलेख")));
        const auto &table =
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        QVERIFY2(m_ui->waitForShown(table.title),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QTRY_VERIFY(m_ui->findShownByObjectName(QStringLiteral("tableRows")));
        QQuickItem *rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"));
        // Rows must be there before the stored list is read, as it is filled from the same fetch;
        // reading it sooner could give an empty list.
        QTRY_VERIFY(rowsOf(rows) > 0);
        const RecordList cached = cachedList(chalani);
        QVERIFY(cached.size() > 0);
        QCOMPARE(rowsOf(rows), int(cached.size())); // every record, none left out
        // The first row shows the newest record.
        const qsizetype newest =
            views::registerOrder(cached, table.traits.numberField).newest.front();
        const QString subject = cached.text(newest, RecordList::Subject);
        // Rows are made a few at a time between frames: the first may come later.
        QTRY_VERIFY2_WITH_TIMEOUT(m_ui->find(subject), qPrintable(subject), 10000);
        shot(chalani ? "chalani-table" : "darta-table");
    }

    // Does nothing unless the variable is set, so ordinary runs skip the wait as well. The folder
    // must already exist: saving does not create it, and a failed save is not reported.
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(300);
        m_ui->window()->grabWindow().save(folder + QLatin1Char('/') + name + ".png");
    }

    // Members are destroyed from last to first, so the order matters: the driver and the engine go
    // before the services the QML uses, and the server object goes before the temporary folder it
    // was given.
    QTemporaryDir m_files;
    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

// Supplies main() with an application object and runs the slots. The moc file has to be included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
