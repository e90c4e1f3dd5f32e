// Record and user texts full of markup, shown on every page that shows server
// texts: each is drawn as plain text (the markup literally), and none of the
// images they name is fetched. The images point at a recording server on
// loopback that counts every connection it gets.
#include "appservices.h"
#include "recordinglauncher.h"
#include "registertable.h"
#include "scriptedfiledialogs.h"
#include "scriptedserver.h"
#include "uidriver.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs the application's real QML interface against a scripted server whose answers carry markup.
// The suite signs in once and then shares that one window, so each test starts from whatever page
// the previous one left. Pages are judged by two independent checks: a sweep of the item tree for
// text items that would interpret markup, and a connection counter on the recording server that
// must stay at 0. Both run only after the expected text has appeared, since an unloaded page would
// pass them trivially.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

// Counts the connections made to it and answers none of them.
class RecordingServer : public QTcpServer
{
public:
    RecordingServer()
    {
        // One newConnection signal may stand for several waiting connections, so the loop drains
        // the queue until it returns null. A connection is counted on arrival, before any request
        // is read, so even an attempted fetch shows up.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++m_connections;
                s->close();
                s->deleteLater();
            }
        });
    }
    [[nodiscard]] int connections() const { return m_connections; }

private:
    // Never reset, so it covers the whole run: a fetch caused by one row also fails the later rows
    // that compare it with 0.
    int m_connections = 0;
};

// Text items whose text holds markup and that would draw it as rich text.
QStringList richTexts(QQuickItem *root)
{
    QStringList found;
    QList<QQuickItem *> items{root};
    // Breadth-first walk over a list that grows while it is read. It goes by index because
    // append() may reallocate the list and invalidate iterators. Hidden items are visited too.
    for (qsizetype i = 0; i < items.size(); ++i) {
        QQuickItem *item = items[i];
        items.append(item->childItems());
        // inherits() takes class names as strings, so Qt Quick's private headers are not needed,
        // and it also accepts derived types such as Label and TextArea.
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit")) continue;
        const QString text = item->property("text").toString();
        if (!text.contains(QLatin1Char('<'))) continue;
        // A Text item left at its default format, AutoText (2), is reported as well, because
        // AutoText turns to styled text when the content looks like markup.
        if (item->property("textFormat").toInt() != 0 /* PlainText */)
            found << QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(item->metaObject()->className()), text.left(60));
    }
    return found;
}

} // namespace

class TestHostileText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Port 0 lets the system choose a free port. Listening has to come first, because the
        // image address built next contains that port.
        QVERIFY(m_recorder.listen(QHostAddress::LocalHost, 0));
        const QByteArray img = QStringLiteral(R"(<img src=\"http://127.0.0.1:%1/x.png\">)")
                                   .arg(m_recorder.serverPort())
                                   .toUtf8();
        // hostile("Sita") gives <b>Sita</b> followed by the image tag. The tests look for the bold
        // part only, so they need not know the port.
        const auto hostile = [&img](const char *word) {
            return QByteArray("<b>") + word + "</b>" + img;
        };
        QVERIFY(m_server.isListening());
        m_server.on("POST", "/auth/login",
                    {.body = R"({"token":"tok-e2e","user":{"id":")" + hostile("7") +
                             R"(","name":")" + hostile("Sita") + R"(","fullName":")" +
                             hostile("Sita") + R"(","phoneNumber":")" + hostile("98") +
                             R"(","departmentId":")" + hostile("dept") + R"(","wardNumber":")" +
                             hostile("ward") + R"("}})"});
        // The attachment's name keeps no slash: the path is cut at the last one.
        m_server.on("GET", "/dartas",
                    {.body = R"([{"id":1,"dartaNumber":")" + hostile("D-1") + R"(","subject":")" +
                             hostile("darta") + R"(","receiverInfo":")" + hostile("office") +
                             R"(","documentDate":"2024-01-15","documentType":")" + hostile("type") +
                             R"(","remarks":")" + hostile("remark") + R"(","receiverName":")" +
                             hostile("Hari") + R"(","attachedFile":"/srv/<b>scan<b>.png"}])"});
        // The file name here uses <i> where the Darta one uses <b>, so the viewer test can tell
        // which register's attachment is open.
        m_server.on("GET", "/chalanis",
                    {.body = R"([{"id":7,"chalaniNumber":")" + hostile("C-7") + R"(","subject":")" +
                             hostile("chalani") + R"(","receiverInfo":")" + hostile("office") +
                             R"(","documentDate":"2024-03-01","remarks":")" + hostile("remark") +
                             R"(","attachedFile":"/srv/<i>reply<i>.png"}])"});

        // Server, launcher and dialogs are all set before the services are provided and the QML is
        // loaded, so the first objects the load creates already find them in place.
        m_services.setServer(ServerAddress::parse(m_server.baseUrl()));
        m_services.setLauncher(m_launcher);
        m_services.setFileDialogs(&m_dialogs);
        AppServices::provide(&m_services);
        m_engine.load(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
        // load() returns nothing; a failed load shows only as an empty list of root objects.
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_ui = std::make_unique<UiDriver>(m_engine);
        QVERIFY(m_ui->waitForWindow());
        QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), QStringLiteral("9800000011")),
                 qPrintable(m_ui->lastError()));
        QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), QStringLiteral("clerk-password-1")));
        QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
        QVERIFY2(m_ui->waitForShown(QStringLiteral("दर्ता अभिलेख"), 20000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        // The side bar can be visible before the pages behind it are made, and the tests click its
        // entries at once. The controller is looked up again on each poll because it may not exist
        // yet.
        QVERIFY(m_ui->waitFor(
            [this] {
                QObject *dash = objectOfClass("MainDashController");
                return dash && dash->property("pagesMade").toBool();
            },
            20000));
    }

    // Every page: opened from the side bar, showing the marked text, with no
    // text item drawing markup.
    void everyPage_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("marked"); // a text the page shows once loaded
        // The label contains a zero-width joiner, written as an escape because it is invisible in
        // an editor. The awaited text is a plain heading, so this row relies on the sweep and the
        // counter alone.
        QTest::newRow("home") << QString::fromUtf16(u"मुख्य पृष्\u200Dठ") << "कुल दर्ता (Darta)";
        QTest::newRow("side bar") << "Expand side bar"
                                  << "<b>Sita</b>";
        QTest::newRow("darta view") << "दर्ता अभिलेख"
                                    << "<b>darta</b>";
        QTest::newRow("chalani view") << "चलानी अभिलेख"
                                      << "<b>chalani</b>";
        QTest::newRow("darta chooser") << "दर्ता अद्यावधिक"
                                       << "<b>darta</b>";
        QTest::newRow("chalani chooser") << "चलानी अद्यावधिक"
                                         << "<b>chalani</b>";
        QTest::newRow("uploaded files") << "फाइल भण्डार"
                                        << "<b>scan<b>.png";
        QTest::newRow("export") << "एक्सेल निर्यात"
                                << "<b>darta</b>";
        QTest::newRow("word model") << "वर्ड मोडल"
                                    << "<b>darta</b>";
        QTest::newRow("profile") << "प्रयोगकर्ता विवरण"
                                 << "<b>dept</b>";
    }
    void everyPage()
    {
        QFETCH(QString, entry);
        QFETCH(QString, marked);
        QVERIFY2(m_ui->click(entry), qPrintable(m_ui->lastError()));
        // This only proves that the text property holds the tags literally; whether they are drawn
        // as text is decided by the richTexts() sweep below.
        QVERIFY2(m_ui->waitFor([&] { return showsText(marked); }, 10000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | ")).left(2000)));
        QTest::qWait(100); // images named by rich text would be asked for now
        const QStringList rich = richTexts(m_ui->window()->contentItem());
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QStringLiteral("\n"))));
        QCOMPARE(m_recorder.connections(), 0);
    }

    // The editor (its number strip and attachment box) and the attachment
    // viewer opened from it.
    void editorAndViewer_data()
    {
        QTest::addColumn<bool>("chalani");
        QTest::newRow("darta") << false;
        QTest::newRow("chalani") << true;
    }
    void editorAndViewer()
    {
        QFETCH(bool, chalani);
        const RegisterTable &t =
            RegisterTable::of(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
        const QString subject =
            chalani ? QStringLiteral("<b>chalani</b>") : QStringLiteral("<b>darta</b>");
        // A click while the window still settles from the last row is repeated.
        bool opened = false;
        // Only a list that fails to appear is retried, up to three times at 4 seconds each; a
        // click that cannot be made fails the test at once.
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            QVERIFY(m_ui->click(chalani ? QStringLiteral("चलानी अद्यावधिक")
                                        : QStringLiteral("दर्ता अद्यावधिक")));
            opened = m_ui->waitFor([&] { return showsText(subject); }, 4000);
        }
        QVERIFY2(opened, qPrintable(m_ui->shownNames().join(QStringLiteral(" | ")).left(2000)));
        // This is the text item holding the subject, not the whole card; the click is made on that
        // item.
        QQuickItem *card = shownWithText(subject);
        QVERIFY(card);
        QVERIFY(m_ui->clickItem(card));
        // The prefix joined to the opening tag matches only once the record's number, which starts
        // with <b>, has been filled into the strip.
        QVERIFY2(
            m_ui->waitFor([&] { return showsText(t.stripPrefix + QStringLiteral("<b>")); }, 10000),
            qPrintable(m_ui->shownNames().join(QStringLiteral(" | ")).left(2000)));
        QStringList rich = richTexts(m_ui->window()->contentItem());
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QStringLiteral("\n"))));

        // The editor's own view button (the page on top comes last in the scene).
        QQuickItem *view = nullptr;
        // There is no break, so the last match wins. Buttons without a "reference" property are
        // skipped.
        for (QQuickItem *b : m_ui->findAll(QStringLiteral("हेर्नुहोस्")))
            if (b->property("reference").isValid()) view = b;
        QVERIFY(view);
        // It may lie below the scrolled part of the editor's card: pressed in code.
        QVERIFY(QMetaObject::invokeMethod(view, "clicked"));
        QVERIFY2(m_ui->waitFor(
                     [&] {
                         // The file name alone would not do, since showsText() searches the whole
                         // window and the editor beneath has an attachment box; the viewer itself
                         // must be shown too.
                         QQuickItem *viewer =
                             m_ui->findShownByObjectName(QStringLiteral("attachmentViewer"));
                         return viewer && showsText(chalani ? QStringLiteral("<i>reply<i>.png")
                                                            : QStringLiteral("<b>scan<b>.png"));
                     },
                     10000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | ")).left(3000)));
        QTest::qWait(100);
        rich = richTexts(m_ui->window()->contentItem());
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QStringLiteral("\n"))));
        QCOMPARE(m_recorder.connections(), 0);
        // Back from the viewer and from the editor (the Chalani editor's is "Cancel").
        for (const QString &back : {QStringLiteral("Back"),
                                    chalani ? QStringLiteral("Cancel") : QStringLiteral("Back")}) {
            QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
            QVERIFY(stack);
            // Read before the click, so the wait below can see the page leave: from depth 3 it
            // ends once the depth is 2 or less. Unwinding both pages lets the next row start from
            // the side bar again.
            const int depth = stack->property("depth").toInt();
            // The stack is busy while a page transition runs; the click waits for it to end so
            // that it meets a settled page.
            QVERIFY(m_ui->waitFor([stack] { return !stack->property("busy").toBool(); }));
            QVERIFY2(m_ui->click(back), qPrintable(m_ui->lastError()));
            QVERIFY(
                m_ui->waitFor([stack, depth] { return stack->property("depth").toInt() < depth; }));
        }
    }

    void cleanupTestCase()
    {
        // Gives connections started by the last page time to arrive before the final count.
        QTest::qWait(200);
        QCOMPARE(m_recorder.connections(), 0);
    }

private:
    [[nodiscard]] QQuickItem *shownWithText(const QString &text) const
    {
        QList<QQuickItem *> items{m_ui->window()->contentItem()};
        for (qsizetype i = 0; i < items.size(); ++i) {
            QQuickItem *item = items[i];
            items.append(item->childItems());
            // Matches part of the text, so "<b>darta</b>" finds a subject that goes on with the
            // image tag. Only Text items count here, not text editors.
            if (item->inherits("QQuickText") && item->property("text").toString().contains(text) &&
                UiDriver::isShown(item))
                return item;
        }
        return nullptr;
    }
    [[nodiscard]] bool showsText(const QString &text) const { return shownWithText(text); }
    QObject *objectOfClass(const char *className)
    {
        // Follows QObject children rather than visual child items, because a controller need not
        // be an item.
        QList<QObject *> objects{m_ui->window()};
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The QByteArray makes this a comparison of characters, not of pointers. The class
            // name must be exact; a derived class does not match.
            if (objects[i]->metaObject()->className() == QByteArray(className)) return objects[i];
            objects.append(objects[i]->children());
        }
        return nullptr;
    }

    RecordingServer m_recorder;
    ScriptedServer m_server;
    AppServices m_services;
    ScriptedFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    // Members are destroyed in reverse order, so the engine and its QML objects go before the
    // services and servers they use.
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

QTEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
