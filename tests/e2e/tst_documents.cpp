// Letters and exports end to end: records entered on darta-server, a letter
// made on the Word model page (written to the documents folder, opened,
// saved as a copy), both registers exported from the export page (CSV and
// XLSX), and the results opened again: QuaZip for the DOCX and XLSX parts,
// Python's csv module for the CSV, and LibreOffice (when installed) for the
// DOCX and the XLSX, checking that the Nepali text survived.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there at each stage.
#include "appservices.h"
#include "awaitoutcome.h"
#include "recordinglauncher.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"
#include "uidriver.h"

#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kDartaSubject = QStringLiteral("बजेट निकासा सम्बन्धमा \"तत्काल\", R & D <१>");
const QString kChalaniSubject = QStringLiteral("वार्षिक प्रतिवेदन पठाइएको बारे");
const QString kSender = QStringLiteral("जिल्ला प्रशासन कार्यालय, काठमाडौं");

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray zipPart(const QString &path, const QString &name)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name)) return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Runs a program to its end; its standard output, or nullopt when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &args,
                              const QByteArray &input = {}, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) return std::nullopt;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << p.readAllStandardError();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void letterOnTheWordModelPage();
    void exportBothTabs();

private:
    // Chooses a navigation entry until the page's own text shows (the first
    // click can land while the frame is still settling).
    bool openPage(const QString &entry, const QString &pageText)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!m_ui->click(entry)) return false;
            if (m_ui->waitForShown(pageText, 5000)) return true;
        }
        return false;
    }
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(300);
        m_ui->window()->grabWindow().save(folder + QStringLiteral("/documents-") + name + ".png");
    }
    // LibreOffice converts `file` to `format` in a folder of its own; the
    // converted file's bytes, or nullopt when LibreOffice is not installed.
    std::optional<QByteArray> libreOffice(const QString &file, const QString &format,
                                          const QString &extension);

    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    ScriptedFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QTemporaryDir m_documents;
    QTemporaryDir m_saved;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
    QString m_dartaNumber;
    QString m_chalaniNumber;
    // The numbers as the Word model page lists them: with the fiscal year.
    QString m_dartaRowNumber;
    QString m_chalaniRowNumber;
    QString m_dartaLetter; // the letter's file name: number and fiscal year
    QString m_chalaniLetter;
};

void TestDocuments::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_server = std::make_unique<ServerProcess>(
        ServerProcess::Options{.users = {{"9800000071", "राम थापा", "documents-pw-1", "1", "3"}}});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));

    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    m_services.setLauncher(m_launcher);
    m_services.setFileDialogs(&m_dialogs);
    m_services.setDocumentsFolder(m_documents.path());

    // The records, entered through the client's own services; the session
    // they leave in the store opens the dashboard directly.
    const auto login = awaitOutcome(m_services.authService().login(
        QStringLiteral("9800000071"), QStringLiteral("documents-pw-1")));
    QVERIFY2(login.ok(), qPrintable(login.error));
    NewRecordInput darta;
    darta.subject = kDartaSubject;
    darta.documentDate = QStringLiteral("2024-06-02");
    darta.receiverInfo = kSender;
    darta.documentType = QStringLiteral("पत्र");
    darta.remarks = QStringLiteral("=cmd|' /C calc'!A0");
    darta.extraFields = Record::parse(R"({"receiverName":"सीता श्रेष्ठ"})");
    const auto d =
        awaitOutcome(m_services.registryService().createRecord(RegisterKind::Darta, darta));
    QVERIFY2(d.ok(), qPrintable(d.error));
    m_dartaNumber = records::textOf(*d.value, "dartaNumber");
    NewRecordInput chalani;
    chalani.subject = kChalaniSubject;
    chalani.documentDate = QStringLiteral("2024-07-15");
    chalani.receiverInfo = QStringLiteral("प्रदेश सरकार, बागमती");
    chalani.documentType = QStringLiteral("सूचना");
    const auto c =
        awaitOutcome(m_services.registryService().createRecord(RegisterKind::Chalani, chalani));
    QVERIFY2(c.ok(), qPrintable(c.error));
    m_chalaniNumber = records::textOf(*c.value, "chalaniNumber");
    QVERIFY(!m_dartaNumber.isEmpty() && !m_chalaniNumber.isEmpty());
    m_dartaRowNumber = QStringLiteral("%1 (आ.व. %2)")
                           .arg(m_dartaNumber, records::textOf(*d.value, "financialYear"));
    m_chalaniRowNumber = QStringLiteral("%1 (आ.व. %2)")
                             .arg(m_chalaniNumber, records::textOf(*c.value, "financialYear"));
    const auto yearOf = [](const Record &r) {
        return records::textOf(r, "financialYear").replace(u'/', u'-');
    };
    QVERIFY(!yearOf(*d.value).isEmpty());
    m_dartaLetter = QStringLiteral("Darta_%1_%2.docx").arg(m_dartaNumber, yearOf(*d.value));
    m_chalaniLetter = QStringLiteral("Chalani_%1_%2.docx").arg(m_chalaniNumber, yearOf(*c.value));

    AppServices::provide(&m_services);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(m_engine);
    QVERIFY(m_ui->waitForWindow());
    QVERIFY2(m_ui->waitForShown(QStringLiteral("वर्ड मोडल"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
}

std::optional<QByteArray> TestDocuments::libreOffice(const QString &file, const QString &format,
                                                     const QString &extension)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        qInfo("LibreOffice is not installed: %s checked through its parts only",
              qPrintable(QFileInfo(file).fileName()));
        return std::nullopt;
    }
    QTemporaryDir out;
    QTemporaryDir profile;
    const auto converted =
        run(soffice, {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                      QStringLiteral("--outdir"), out.path(), file});
    if (!converted) return QByteArray();
    QFile result(out.filePath(QFileInfo(file).completeBaseName() + u'.' + extension));
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

void TestDocuments::letterOnTheWordModelPage()
{
    QVERIFY(openPage(QStringLiteral("वर्ड मोडल"), QStringLiteral("DOCX मोडल बनाउनुहोस्")));
    const QString title = m_dartaRowNumber + QStringLiteral("  |  ") + kDartaSubject;
    QVERIFY2(m_ui->waitForShown(title, 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    shot("word-model-list");

    // The row's generate button makes the letter and writes it to the documents folder.
    const QList<QQuickItem *> buttons = m_ui->findAll(QStringLiteral("मोडल बनाउनुहोस्"));
    QCOMPARE(buttons.size(), 1);
    QVERIFY(m_ui->clickItem(buttons.first()));
    QVERIFY(m_ui->waitForShown(QStringLiteral("तपाईंको मोडल सफलतापूर्वक तयार भयो।"), 20000));
    shot("word-model-ready");
    const QString letter = QDir(m_documents.path()).filePath(m_dartaLetter);
    QVERIFY2(QFileInfo::exists(letter), qPrintable(letter));
    const QString xml = QString::fromUtf8(zipPart(letter, QStringLiteral("word/document.xml")));
    QVERIFY(xml.contains(QStringLiteral("बजेट निकासा सम्बन्धमा \"तत्काल\", R &amp; D &lt;१&gt;")));
    QVERIFY(xml.contains(QStringLiteral("सीता श्रेष्ठ")));
    QVERIFY(xml.contains(kSender));
    QVERIFY(!xml.contains(QStringLiteral("{{")));
    QVERIFY(xml.contains(QStringLiteral("२०८१-०२-२०"))); // 2024-06-02, dated in BS

    // View and Edit in Word open the written file by its URL.
    QVERIFY(m_ui->click(QStringLiteral("View")));
    QVERIFY(m_ui->click(QStringLiteral("Edit in Word")));
    QCOMPARE(m_launcher->opened,
             (QList<QUrl>{QUrl::fromLocalFile(letter), QUrl::fromLocalFile(letter)}));

    // Download saves a copy where the dialog says.
    const QString copy = m_saved.filePath(QStringLiteral("letter-copy.docx"));
    m_dialogs.enqueueAnswer(copy);
    QVERIFY(m_ui->click(QStringLiteral("Download")));
    QTRY_VERIFY(QFileInfo::exists(copy));
    QCOMPARE(m_dialogs.requests.last().proposedNameOrFolder, m_dartaLetter);

    if (const auto text =
            libreOffice(copy, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"))) {
        const QString t = QString::fromUtf8(*text);
        QVERIFY2(t.contains(kDartaSubject), qPrintable(t));
        QVERIFY(t.contains(kSender));
        QVERIFY(t.contains(QStringLiteral("सीता श्रेष्ठ")));
    }

    // The clerk edits the letter in Word; making it again asks first, and
    // Enter keeps both.
    {
        QFile edited(letter);
        QVERIFY(edited.open(QIODevice::Append));
        edited.write("edited");
    }
    const QByteArray editedBytes = bytesOf(letter);
    QVERIFY(m_ui->clickItem(buttons.first()));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("दुवै राख्नुहोस् (Keep both)"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(m_ui->waitForShown(QStringLiteral("बदल्नुहोस् (Replace)")));
    shot("word-model-keep-or-replace");
    m_ui->pressKey(Qt::Key_Return);
    QVERIFY(m_ui->waitForGone(QStringLiteral("दुवै राख्नुहोस् (Keep both)"), 20000));
    const QString kept =
        QDir(m_documents.path()).filePath(QFileInfo(letter).completeBaseName() + " (2).docx");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(kept), 20000);
    QCOMPARE(bytesOf(letter), editedBytes); // the clerk's edit is kept

    // The Chalani register: its own segment, its own file name.
    // The page takes no other register while the kept letter is still being
    // written (its file can appear a moment before the page is done with it):
    // the segment is disabled until then. The result pane's hint is no sign
    // of the switch, as it shows while a letter is being written too.
    const auto segment = [this] { return m_ui->find(QStringLiteral("चलानी")); };
    QVERIFY(m_ui->waitFor([&] { return segment() && segment()->isEnabled(); }, 20000));
    QVERIFY(m_ui->click(QStringLiteral("चलानी")));
    QVERIFY(m_ui->waitFor([&] { return segment() && segment()->property("selected").toBool(); },
                          20000));
    QVERIFY(m_ui->click(m_chalaniRowNumber + QStringLiteral("  |  ") + kChalaniSubject, 20000));
    QVERIFY(m_ui->waitForShown(QStringLiteral("तपाईंको मोडल सफलतापूर्वक तयार भयो।"), 20000));
    shot("word-model-chalani");
    const QString chalaniLetter = QDir(m_documents.path()).filePath(m_chalaniLetter);
    QVERIFY(QString::fromUtf8(zipPart(chalaniLetter, QStringLiteral("word/document.xml")))
                .contains(kChalaniSubject));
}

void TestDocuments::exportBothTabs()
{
    QVERIFY(openPage(QStringLiteral("एक्सेल निर्यात"), QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 1"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    shot("export-darta");

    const QString csv = m_saved.filePath(QStringLiteral("darta.csv"));
    m_dialogs.enqueueAnswer(csv);
    QVERIFY(m_ui->click(QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(csv), 20000);
    QVERIFY(m_ui->waitForShown(QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    shot("export-darta-done");

    // Python's csv module reads it back: one header, one record, eleven fields.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(), "python3 is needed to read the CSV back");
    const auto rows = run(
        python, {QStringLiteral("-c"),
                 QStringLiteral("import csv, json, sys\n"
                                "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                "    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))\n"),
                 csv});
    QVERIFY(rows);
    const Record table = Record::parse(rows->toStdString());
    QCOMPARE(table.size(), size_t(2));
    QCOMPARE(table[0].size(), size_t(11));
    QCOMPARE(table[0][1].get<std::string>(), std::string("विषय"));
    QCOMPARE(table[1][0].get<std::string>(), m_dartaNumber.toStdString());
    QCOMPARE(records::qstring(table[1][1].get<std::string>()), kDartaSubject);
    QCOMPARE(records::qstring(table[1][2].get<std::string>()), QStringLiteral("२०८१-०२-२०"));
    QCOMPARE(records::qstring(table[1][3].get<std::string>()), kSender);
    QCOMPARE(table[1][4].get<std::string>(), std::string("'=cmd|' /C calc'!A0"));

    // The Chalani tab to a real workbook.
    QVERIFY(m_ui->click(QStringLiteral("चलानी")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 1")));
    const QString xlsx = m_saved.filePath(QStringLiteral("chalani.xlsx"));
    m_dialogs.enqueueAnswer(xlsx);
    QVERIFY(m_ui->click(QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(xlsx), 20000);
    shot("export-chalani");
    QVERIFY(m_dialogs.requests.last().proposedNameOrFolder.startsWith(u"Chalani_Export_"));
    const QString sheet =
        QString::fromUtf8(zipPart(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY2(sheet.contains(kChalaniSubject), qPrintable(sheet.left(2000)));
    QVERIFY(sheet.contains(QStringLiteral("अपडेट मिति")));

    if (const auto text =
            libreOffice(xlsx, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                        QStringLiteral("csv"))) {
        const QString t = QString::fromUtf8(*text);
        QVERIFY2(t.contains(kChalaniSubject), qPrintable(t));
        QVERIFY(t.contains(QStringLiteral("प्रदेश सरकार, बागमती")));
        QVERIFY(t.startsWith(QStringLiteral("दर्ता/चलानी नं,विषय,")));
    }

    // A search that keeps nothing: the table area's empty state in place of the table.
    QVERIFY(m_ui->typeText(QStringLiteral("विषय, दर्ता/चलानी नं वा विवरण खोज्नुहोस्..."),
                           QStringLiteral("no such record")));
    QVERIFY(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 0")));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुनै विवरण उपलब्ध छैन")),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(!m_ui->findShownByObjectName(QStringLiteral("exportTable")));
    shot("export-nothing-found");
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
