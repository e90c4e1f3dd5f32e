// Attachments uploaded through the entry form and the update editor against
// darta-server with uploads on: a Darta entered with an image on one client
// opens on a second client (its own services, stores and upload memory); a
// cancelled upload sends no record and keeps the inputs, and saving again
// resumes it; a file is never uploaded twice. With uploads off the local path
// is sent as it always was.
#include "appservices.h"
#include "attachments/attachment.h"
#include "attachmentviewercontroller.h"
#include "awaitoutcome.h"
#include "calendar/bscalendar.h"
#include "recordeditorcontroller.h"
#include "recordentrycontroller.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"

#include <QEventLoop>
#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kPhone = QStringLiteral("9800000021");
const QString kPassword = QStringLiteral("clerk-password-2");

// One client: its own services, stores and upload memory, signed in.
struct Client
{
    AppServices services;
    ScriptedFileDialogs dialogs;
    explicit Client(const ServerProcess &server)
    {
        services.setServer(ServerAddress::parse(server.baseUrl()));
        services.setFileDialogs(&dialogs);
        services.setInactivityTimeoutMs(20000);
    }
    bool signIn()
    {
        const auto r = awaitOutcome(services.authService().login(kPhone, kPassword));
        services.capabilities()->refresh();
        return r.ok();
    }
};

QByteArray fetch(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QByteArray bytes = reply->readAll();
    delete reply;
    return bytes;
}

int announcements(ServerProcess &server)
{
    return int(server.serverLog().count("POST /attachments 201"));
}

} // namespace

class TestUploads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    QByteArray m_imageBytes;

    std::unique_ptr<ServerProcess> startServer(bool uploads)
    {
        ServerProcess::Options o;
        o.users = {{kPhone, QStringLiteral("Sita Clerk"), kPassword, QStringLiteral("2"), {}}};
        if (uploads)
            o.extraServeArgs = {QStringLiteral("--attachments"),
                                m_dir.filePath(QStringLiteral("uploads"))};
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("%s", qPrintable(s->errorString()));
        return s;
    }

    static void fill(RecordEntryController &form, Client &client, const QString &subject,
                     const QString &file)
    {
        form.setServices(&client.services);
        form.setSubject(subject);
        form.setReceiverInfo(QStringLiteral("District Office"));
        const auto today = bs::BsCalendar::today();
        form.setPickedDate(today->year, today->month, 1);
        client.dialogs.enqueueAnswer(file);
        form.pickFile();
        QTRY_COMPARE(form.filePath(), file);
    }

    static RecordList dartas(Client &client)
    {
        const auto r =
            awaitOutcome(client.services.registryService().getRecords(RegisterKind::Darta));
        return r.value.value_or(RecordList());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("पत्र १.png"));
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(QColor(0x22, 0x66, 0xaa));
        QVERIFY(img.save(m_image, "PNG"));
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_imageBytes = f.readAll();
    }

    void imageOpensOnAnotherClient()
    {
        auto server = startServer(true);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Client first(*server);
        QVERIFY(first.signIn());
        QTRY_VERIFY(first.services.capabilities()->has(QStringLiteral("attachments")));

        RecordEntryController form;
        fill(form, first, QStringLiteral("scanned letter"), m_image);
        QSignalSpy saved(&form, &RecordEntryController::saved);
        QSignalSpy notices(&form, &RecordEntryController::notice);
        // Cancelled before its first part: no record, every input kept.
        form.save();
        QVERIFY(form.upload()->running());
        form.upload()->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 20000);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), AttachmentUpload::failedMessage);
        QCOMPARE(form.subject(), QStringLiteral("scanned letter"));
        QCOMPARE(form.filePath(), m_image);
        QCOMPARE(dartas(first).size(), 0);

        // Saved again: the upload resumes, and the record holds its address.
        form.save();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
        QCOMPARE(announcements(*server), 1);

        // A second client, with nothing of the first, opens it.
        Client second(*server);
        QVERIFY(second.signIn());
        const RecordList list = dartas(second);
        QCOMPARE(list.size(), 1);
        const QString reference =
            QString::fromStdString(list.record(0).value("attachedFile", std::string()));
        QVERIFY2(reference.startsWith(server->baseUrl() + QStringLiteral("/attachments/")),
                 qPrintable(reference));
        AttachmentViewerController viewer;
        viewer.setServices(&second.services);
        viewer.setReference(reference);
        QVERIFY(viewer.showsImage());
        QCOMPARE(viewer.imageSource(), QUrl(reference));
        QCOMPARE(fetch(reference), m_imageBytes);

        // The same file in another record of this run is not sent again.
        RecordEntryController another;
        fill(another, first, QStringLiteral("copy"), m_image);
        QSignalSpy savedAgain(&another, &RecordEntryController::saved);
        another.save();
        QTRY_COMPARE_WITH_TIMEOUT(savedAgain.count(), 1, 20000);
        QCOMPARE(announcements(*server), 1);
        QCOMPARE(server->serverLog().count("PUT /attachments/"), 1);

        // The editor sends the reference the record already had as it is.
        RecordEditorController editor;
        editor.setServices(&second.services);
        editor.setRecordJson(QString::fromUtf8(records::toJsonBytes(list.record(0))));
        QCOMPARE(editor.fileName(), QStringLiteral("पत्र १.png")); // the attachment box's text
        editor.setSubject(QStringLiteral("scanned letter, corrected"));
        QSignalSpy updated(&editor, &RecordEditorController::updated);
        editor.save();
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 20000);
        QCOMPARE(announcements(*server), 1);
        QCOMPARE(
            QString::fromStdString(dartas(second).record(0).value("attachedFile", std::string())),
            reference);
    }

    // The hash begun when the file was picked is not used once the file has
    // changed: what is uploaded is the file as it is when saved.
    void fileChangedAfterPicking()
    {
        auto server = startServer(true);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Client client(*server);
        QVERIFY(client.signIn());
        QTRY_VERIFY(client.services.capabilities()->has(QStringLiteral("attachments")));
        const QString path = m_dir.filePath(QStringLiteral("changing.pdf"));
        const auto write = [&](char fill) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(300 * 1024, fill));
        };
        write('a');
        RecordEntryController form;
        fill(form, client, QStringLiteral("changed scan"), path);
        QTest::qWait(200); // the picked file's hash is done
        write('b');        // the same size, written later
        QFile touched(path);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QSignalSpy saved(&form, &RecordEntryController::saved);
        form.save();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
        const QString reference =
            QString::fromStdString(dartas(client).record(0).value("attachedFile", std::string()));
        QCOMPARE(fetch(reference), QByteArray(300 * 1024, 'b'));
    }

    void uploadsOffSendsThePath()
    {
        auto server = startServer(false);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Client client(*server);
        QVERIFY(client.signIn());
        QTest::qWait(300); // the capabilities' answer (nothing offered)
        RecordEntryController form;
        fill(form, client, QStringLiteral("letter"), m_image);
        QSignalSpy saved(&form, &RecordEntryController::saved);
        form.save();
        QVERIFY(!form.upload()->running());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
        QCOMPARE(
            QString::fromStdString(dartas(client).record(0).value("attachedFile", std::string())),
            m_image);
        QVERIFY(!server->serverLog().contains("/attachments"));
    }
};

QTEST_MAIN(TestUploads)
#include "tst_uploads.moc"
