// The receipt from the update chooser, end to end: a Darta card's "रसिद
// छाप्नुहोस् (Print receipt)" writes that card's record's receipt into the
// documents folder and hands it to the viewer, without opening the editor;
// it is read back with Poppler's pdftotext. Chalani cards have no receipt.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there (run under Xvfb
// for real rendering).
#include "appservices.h"
#include "recordinglauncher.h"
#include "registertable.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kReceipt = QStringLiteral("रसिद छाप्नुहोस् (Print receipt)");

// The card (the list's delegate) that holds `item`.
QQuickItem *cardOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (p->property("numberLine").isValid() && p->property("subject").isValid()) return p;
    return nullptr;
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestChooserReceipt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
        QVERIFY(m_files.isValid());
        QVERIFY(m_documents.isValid());
        m_server = std::make_unique<ServerProcess>(
            ServerProcess::Options{.seedDemo = true, .filesDir = m_files.path()});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        QVERIFY(m_server->demoUsers().size() >= 2);

        m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
        m_services.setLauncher(m_launcher);
        m_services.setDocumentsFolder(m_documents.path());
        AppServices::provide(&m_services);
        m_engine.load(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_ui = std::make_unique<UiDriver>(m_engine);
        QVERIFY(m_ui->waitForWindow());

        const ServerProcess::User clerk = m_server->demoUsers().at(1);
        QVERIFY2(m_ui->typeText(QStringLiteral("PHONE NUMBER"), clerk.phone),
                 qPrintable(m_ui->lastError()));
        QVERIFY(m_ui->typeText(QStringLiteral("PASSWORD"), clerk.password));
        QVERIFY(m_ui->click(QStringLiteral("LOGIN")));
        QVERIFY2(m_ui->waitForShown(QStringLiteral("दर्ता अद्यावधिक"), 20000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        settle();
    }

    void dartaCardPrintsItsReceipt()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        openPage(QStringLiteral("दर्ता अद्यावधिक"), t.chooserTitle);
        QTRY_VERIFY_WITH_TIMEOUT(m_ui->findAll(kReceipt).size() >= 2, 30000);
        // The second card, so that a receipt of the first record would not pass.
        QQuickItem *button = m_ui->findAll(kReceipt).at(1);
        QQuickItem *card = cardOf(button);
        QVERIFY(card);
        // That card's record, as the chooser holds it.
        QQuickItem *list = m_ui->findShownByObjectName(QStringLiteral("recordList"));
        QVERIFY(list);
        QString json;
        QVERIFY(QMetaObject::invokeMethod(list->property("model").value<QObject *>(), "recordJson",
                                          Q_RETURN_ARG(QString, json),
                                          Q_ARG(int, card->property("index").toInt())));
        const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString number = record.value(u"dartaNumber").toVariant().toString();
        const QString year = record.value(u"financialYear").toString();
        const QString subject = record.value(u"subject").toString();
        QVERIFY(!number.isEmpty() && !year.isEmpty() && !subject.isEmpty());
        QCOMPARE(card->property("subject").toString(), subject);
        shot("chooser-receipt");

        // Click where the button comes to rest (the page may still be sliding in).
        QPointF at(-1, -1);
        for (int i = 0; i < 100 && at != UiDriver::centreInWindow(button); ++i) {
            at = UiDriver::centreInWindow(button);
            QTest::qWait(100);
        }
        QVERIFY(m_ui->clickItem(button));
        QTRY_VERIFY_WITH_TIMEOUT(!m_launcher->opened.isEmpty(), 30000);
        const QString file = m_launcher->opened.constLast().toLocalFile();
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(m_documents.path()).absoluteFilePath());
        QVERIFY2(
            QFileInfo(file).fileName().startsWith(QStringLiteral("Darta_Receipt_") + number + u'_'),
            qPrintable(file));
        const QString text = pdfText(file);
        m_code = QStringLiteral("DARTA %1 %2").arg(year, number);
        m_subject = subject;
        QVERIFY2(text.contains(m_code), qPrintable(text));
        // pdftotext may part a cluster with a space ("कृ षि"): compare without spaces.
        const auto bare = [](QString s) {
            return s.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        QVERIFY2(bare(text).contains(bare(subject)), qPrintable(text));
        // The button prints; the card's own click (the editor) did not happen.
        QVERIFY(!m_ui->find(QStringLiteral("Choose an action below")));
        QVERIFY(m_ui->find(t.chooserTitle));
        QVERIFY(m_ui->findByObjectName(QStringLiteral("receiptNotice"))
                    ->property("text")
                    .toString()
                    .isEmpty());
    }

    // A barcode scanner types the receipt's code and Enter: the chooser's
    // search and the register view's show that record alone.
    void scannedCodeFindsItsRecord()
    {
        QVERIFY(!m_code.isEmpty());
        QQuickItem *search = m_ui->findShownByObjectName(QStringLiteral("chooserSearchField"));
        QVERIFY(search);
        QVERIFY(m_ui->clickItem(search));
        m_ui->typeKeys(m_code);
        m_ui->pressKey(Qt::Key_Return);
        QQuickItem *list = m_ui->findShownByObjectName(QStringLiteral("recordList"));
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 1, 10000);
        QString json;
        QVERIFY(QMetaObject::invokeMethod(list->property("model").value<QObject *>(), "recordJson",
                                          Q_RETURN_ARG(QString, json), Q_ARG(int, 0)));
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).object().value(u"subject").toString(),
                 m_subject);
        shot("chooser-scanned");

        openPage(QStringLiteral("दर्ता अभिलेख"), RegisterTable::of(RegisterKind::Darta).title);
        QQuickItem *rows = nullptr;
        QTRY_VERIFY((rows = m_ui->findShownByObjectName(QStringLiteral("tableRows"))) &&
                    rows->property("count").toInt() > 1);
        QQuickItem *field = m_ui->findShownByObjectName(QStringLiteral("searchField"));
        QVERIFY(field);
        QVERIFY(m_ui->clickItem(field));
        m_ui->typeKeys(m_code);
        m_ui->pressKey(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rows->property("count").toInt(), 1, 10000);
        QTRY_VERIFY(m_ui->find(m_subject));
        shot("register-scanned");
    }

    void chalaniCardsHaveNoReceipt()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Chalani);
        openPage(QStringLiteral("चलानी अद्यावधिक"), t.chooserTitle);
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (list = m_ui->findShownByObjectName(QStringLiteral("recordList"))) &&
                list->property("count").toInt() > 0,
            30000);
        QTest::qWait(200);
        QVERIFY(m_ui->findAll(kReceipt).isEmpty());
    }

private:
    void settle()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTest::qWait(200);
    }

    // A page by its side bar entry; a click that lands while the window is
    // still settling is repeated.
    void openPage(const QString &entry, const QString &shownText)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(m_ui->click(entry));
            if (m_ui->waitForShown(shownText, 3000)) return;
        }
        QFAIL(qPrintable(QStringLiteral("page did not open: ") + entry));
    }

    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(300);
        m_ui->window()->grabWindow().save(folder + QLatin1Char('/') + name + ".png");
    }

    QString m_code, m_subject; // of the receipt printed first
    QTemporaryDir m_files, m_documents;
    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

QTEST_MAIN(TestChooserReceipt)
#include "tst_chooserreceipt.moc"
