// The product's own save dialog end to end: the export page against
// darta-server, the real Qt Quick file dialog (not a scripted double), and a
// name typed into it. The name typed is the name saved: with its extension
// and Enter, bare with the Excel filter chosen and the Save button; the
// workbook written is read back by LibreOffice (when installed; by its
// parts otherwise). A folder where no file can be written gives a red
// notice naming the path.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there at each stage.
#include "appservices.h"
#include "awaitoutcome.h"
#include "quickfiledialogs.h"
#include "recordinglauncher.h"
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

// Exports through the client's own window and file dialog and checks the file that lands on disk.
// initTestCase() signs in and stores one Chalani through m_services, without the window, and
// leaves the export page open; each test starts from that page through typeIntoDialog() and waits
// for the dialog to close. The HOME variable is the state to watch: the dialog starts in the
// documents folder under it, the setup points it at m_home, and unwritableFolderIsNamed() changes
// it and puts it back.
Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

namespace {

const QString kSubject = QStringLiteral("वार्षिक प्रतिवेदन पठाइएको बारे");
// The comma makes LibreOffice quote this field in its CSV; contains() still finds the text, since
// the quotes stand around it.
const QString kReceiver = QStringLiteral("प्रदेश सरकार, बागमती");
const QString kExport = QStringLiteral("एक्सेल डाउनलोड गर्नुहोस्");
const QString kNameField = QStringLiteral("फाइलको नाम (File name)");

// Returns the unpacked bytes of one entry of a zip file, here a part of the workbook. A failed
// step gives an empty array, in which the caller's search finds nothing.
QByteArray zipPart(const QString &path, const QString &name)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name)) return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace

class TestSaveDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedNameIsSaved_data();
    void typedNameIsSaved();
    void unwritableFolderIsNamed();

private:
    // Tells the caller by its result instead of checking here, so the QVERIFY around the call ends
    // the slot itself.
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
        m_ui->window()->grabWindow().save(folder + QStringLiteral("/savedialog-") + name + ".png");
    }
    // The home whose documents folder the dialog starts in.
    static void setHome(const QString &home) { qputenv("HOME", QFile::encodeName(home)); }
    // Built from m_home and not from HOME, so it names the same folder while HOME points
    // elsewhere.
    [[nodiscard]] QString documents() const { return m_home.filePath(QStringLiteral("Documents")); }
    // Opens the save dialog from the export page and puts `name` in its name field.
    bool typeIntoDialog(const QString &name)
    {
        if (!m_ui->click(kExport)) return false;
        if (!m_ui->waitForShown(kNameField, 10000)) {
            qWarning().noquote() << "no name field; shown:" << m_ui->shownNames().join(" | ");
            return false;
        }
        QQuickItem *field = m_ui->find(kNameField);
        if (!m_ui->clickItem(field)) return false;
        // Selects the name the dialog proposes, so the typed one replaces it and is not added to
        // it.
        QTest::keyClick(m_ui->window(), Qt::Key_A, Qt::ControlModifier);
        m_ui->typeKeys(name);
        return m_ui->waitFor([&] { return m_ui->textOf(kNameField) == name; });
    }
    std::optional<QString> libreOfficeCsv(const QString &xlsx);

    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    QuickFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QTemporaryDir m_home;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

void TestSaveDialog::initTestCase()
{
    // A home of its own: the dialog starts in its documents folder.
    setHome(m_home.path());
    QVERIFY(QDir().mkpath(documents()));
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Test mode does not move the documents folder, hence the changed HOME. A mismatch stops the
    // run here, before a test could save into some other folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());

    m_server = std::make_unique<ServerProcess>(
        ServerProcess::Options{.users = {{"9800000072", "राम थापा", "savedialog-pw-1", "1", "3"}}});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
    m_services.setLauncher(m_launcher);
    m_services.setFileDialogs(&m_dialogs);

    // Signing in through the services before load() lets the window start signed in; no login form
    // is filled in here.
    const auto login = awaitOutcome(m_services.authService().login(
        QStringLiteral("9800000072"), QStringLiteral("savedialog-pw-1")));
    QVERIFY2(login.ok(), qPrintable(login.error));
    NewRecordInput chalani;
    chalani.subject = kSubject;
    chalani.documentDate = QStringLiteral("2024-07-15");
    chalani.receiverInfo = kReceiver;
    chalani.documentType = QStringLiteral("सूचना");
    const auto c =
        awaitOutcome(m_services.registryService().createRecord(RegisterKind::Chalani, chalani));
    QVERIFY2(c.ok(), qPrintable(c.error));

    AppServices::provide(&m_services);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_ui = std::make_unique<UiDriver>(m_engine);
    QVERIFY(m_ui->waitForWindow());
    QVERIFY2(m_ui->waitForShown(QStringLiteral("एक्सेल निर्यात"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    QVERIFY(openPage(QStringLiteral("एक्सेल निर्यात"), kExport));
    QVERIFY(m_ui->click(QStringLiteral("चलानी")));
    QVERIFY2(m_ui->waitForShown(QStringLiteral("कुल विवरणहरू: 1"), 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
}

// Three results: no value when LibreOffice is not installed, an empty string when the conversion
// fails, otherwise the CSV text. The caller skips its checks only for the first.
std::optional<QString> TestSaveDialog::libreOfficeCsv(const QString &xlsx)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        qInfo("LibreOffice is not installed: the workbook is checked through its parts only");
        return std::nullopt;
    }
    QTemporaryDir out;
    // A profile of its own lets soffice run beside a LibreOffice that is already open and leaves
    // the user's settings alone.
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), out.path(), xlsx});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return QString();
    // The converted file takes the workbook's name: chalani-2083.xlsx gives chalani-2083.csv.
    QFile result(out.filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".csv")));
    return result.open(QIODevice::ReadOnly) ? QString::fromUtf8(result.readAll()) : QString();
}

// Each row saves under another name, so no file of an earlier row can pass for its own. The first
// row shows a typed extension winning over the CSV filter the dialog starts with; the third also
// shows that the Excel filter chosen in the second is not carried over to the next dialog.
void TestSaveDialog::typedNameIsSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("chooseExcel"); // from the dialog's filter list
    QTest::addColumn<bool>("enter");       // Enter in the name field, else the Save button
    QTest::addColumn<QString>("saved");
    QTest::newRow("full name, Enter")
        << "chalani-2083.xlsx" << false << true << "chalani-2083.xlsx";
    QTest::newRow("bare name, Excel filter, Save")
        << "chalani-2083-b" << true << false << "chalani-2083-b.xlsx";
    QTest::newRow("bare name, CSV filter, Enter")
        << "chalani-2083-c" << false << true << "chalani-2083-c.csv";
}

void TestSaveDialog::typedNameIsSaved()
{
    QFETCH(QString, typed);
    QFETCH(bool, chooseExcel);
    QFETCH(bool, enter);
    QFETCH(QString, saved);
    QVERIFY(typeIntoDialog(typed));
    if (chooseExcel) {
        QVERIFY(m_ui->click(QStringLiteral("फाइलको प्रकार (File type)")));
        QVERIFY(m_ui->click(QStringLiteral("Excel (*.xlsx)")));
        // Excel is the second entry of the list, so index 1. The box is looked up afresh on each
        // try.
        QVERIFY(m_ui->waitFor([&] {
            QQuickItem *box = m_ui->find(QStringLiteral("फाइलको प्रकार (File type)"));
            return box && box->property("currentIndex").toInt() == 1;
        }));
        QCOMPARE(m_ui->textOf(kNameField), typed); // a bare name stays bare in the field
    }
    shot(QStringLiteral("typed-") + saved);
    if (enter)
        m_ui->pressKey(Qt::Key_Return);
    else
        QVERIFY(m_ui->click(QStringLiteral("Save")));
    QVERIFY(m_ui->waitForGone(kNameField, 10000));

    const QString path = QDir(documents()).filePath(saved);
    // The file may appear before it is complete, so the success notice below is awaited before its
    // contents are read.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 20000);
    QVERIFY2(m_ui->waitForShown(QStringLiteral("फाइल सफलतापूर्वक डाउनलोड गरियो: ") +
                                    QDir::toNativeSeparators(path),
                                10000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    shot(QStringLiteral("saved-") + saved);
    // Nothing else was written: no proposed name beside it.
    for (const QString &name : QDir(documents()).entryList(QDir::Files))
        QVERIFY2(!name.startsWith(QStringLiteral("Chalani_Export_")), qPrintable(name));

    if (!saved.endsWith(QStringLiteral(".xlsx"))) {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(kSubject));
        return;
    }
    // Passes only when the text stands in the sheet itself; a workbook can also keep it apart, in
    // xl/sharedStrings.xml.
    QVERIFY(QString::fromUtf8(zipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")))
                .contains(kSubject));
    // The empty string of a failed conversion still enters the block and fails on the header line.
    if (const auto text = libreOfficeCsv(path)) {
        QVERIFY2(text->startsWith(QStringLiteral("दर्ता/चलानी नं,विषय,")), qPrintable(*text));
        QVERIFY(text->contains(kSubject));
        QVERIFY(text->contains(kReceiver));
    }
}

void TestSaveDialog::unwritableFolderIsNamed()
{
    // No file can be made in /proc, whoever runs the test (root too): a
    // home whose documents folder is /proc.
    QTemporaryDir home;
    // The link makes Documents stand for /proc. It is the link that goes when the temporary folder
    // is removed, not what it points to.
    QVERIFY(QFile::link(QStringLiteral("/proc"), home.filePath(QStringLiteral("Documents"))));
    setHome(home.path());
    QVERIFY(typeIntoDialog(QStringLiteral("chalani-2083.xlsx")));
    m_ui->pressKey(Qt::Key_Return);
    QVERIFY(m_ui->waitForGone(kNameField, 10000));
    // The notice must give the path as chosen in the dialog, through Documents, and not the
    // resolved one under /proc.
    const QString path =
        QDir::toNativeSeparators(home.filePath(QStringLiteral("Documents/chalani-2083.xlsx")));
    // Only the start of the notice and the path in it are compared, which leaves room for other
    // text around the path.
    QVERIFY2(m_ui->waitFor(
                 [&] {
                     for (const QString &n : m_ui->shownNames())
                         if (n.startsWith(QStringLiteral("निर्यात गर्दा त्रुटि: ")) && n.contains(path))
                             return true;
                     return false;
                 },
                 20000),
             qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
    shot(QStringLiteral("unwritable"));
    QVERIFY(!QFileInfo::exists(path));
    // The temporary home is deleted at the end of this slot, so HOME goes back to the folder that
    // lasts.
    setHome(m_home.path());
}

QTEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
