// Attachment references: names, classification, what is handed to the
// launcher and what is refused; the uploaded files list.
#include "attachments/attachment.h"
#include "attachments/uploadedfiles.h"
#include "recordinglauncher.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace attachments;

class TestAttachments : public QObject
{
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("image");
        QTest::newRow("windows path, capital extension") << "C:\\scan\\letter.JPG"
                                                         << "letter.JPG" << false << true;
        QTest::newRow("https image") << "https://example.org/files/photo.png"
                                     << "photo.png" << true << true;
        QTest::newRow("scheme in capitals") << "HTTPS://example.org/files/photo.png"
                                            << "photo.png" << true << true;
        QTest::newRow("http") << "http://example.org/a.pdf"
                              << "a.pdf" << true << false;
        QTest::newRow("query after extension") << "https://example.org/files/photo.png?download=1"
                                               << "photo.png?download=1" << true << false;
        QTest::newRow("fragment kept") << "https://example.org/a.gif#top"
                                       << "a.gif#top" << true << false;
        QTest::newRow("folder without dot") << "/home/clerk/letters"
                                            << "letters" << false << false;
        QTest::newRow("trailing separator") << "/home/clerk/letters/"
                                            << "" << false << false;
        QTest::newRow("trailing backslash") << "C:\\scan\\"
                                            << "" << false << false;
        QTest::newRow("mixed separators") << "D:/office\\in/scan.webp"
                                          << "scan.webp" << false << true;
        QTest::newRow("ftp is local") << "ftp://example.org/a.bmp"
                                      << "a.bmp" << false << true;
        QTest::newRow("file uri is local") << "file:///tmp/a.jpeg"
                                           << "a.jpeg" << false << true;
        QTest::newRow("bare name") << "photo.gif"
                                   << "photo.gif" << false << true;
        QTest::newRow("no dot: whole text compared") << "png"
                                                     << "png" << false << true;
        QTest::newRow("other image type") << "/tmp/a.tiff"
                                          << "a.tiff" << false << false;
        QTest::newRow("dot in folder only") << "/tmp/v1.2/readme"
                                            << "readme" << false << false;
        QTest::newRow("empty") << ""
                               << "" << false << false;
    }
    void classify()
    {
        QFETCH(QString, reference);
        QFETCH(QString, name);
        QFETCH(bool, remote);
        QFETCH(bool, image);
        QCOMPARE(_fileName(reference), name);
        QCOMPARE(_isRemote(reference), remote);
        QCOMPARE(_isImage(reference), image);
    }

    void imageSourceByKind()
    {
        QCOMPARE(imageSource(QStringLiteral("https://example.org/p.png")),
                 QUrl(QStringLiteral("https://example.org/p.png")));
        QCOMPARE(imageSource(QStringLiteral("/tmp/scan.png")),
                 QUrl(QStringLiteral("file:///tmp/scan.png")));
    }

    void opensDocumentsAndAddresses_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("web address")
            << "https://example.org/letter.pdf?x=1" << QUrl("https://example.org/letter.pdf?x=1");
        QTest::newRow("web address of a program goes to the browser")
            << "https://example.org/setup.exe" << QUrl("https://example.org/setup.exe");
        QTest::newRow("missing local file is the launcher's to refuse")
            << "/no/such/folder/letter.pdf" << QUrl("file:///no/such/folder/letter.pdf");
        QTest::newRow("ftp treated as a local path")
            << "ftp://example.org/a.pdf" << QUrl::fromLocalFile("ftp://example.org/a.pdf");
    }
    void opensDocumentsAndAddresses()
    {
        QFETCH(QString, reference);
        QFETCH(QUrl, expected);
        RecordingLauncher launcher;
        QVERIFY(openExternal(launcher, reference));
        QCOMPARE(launcher.opened, QList<QUrl>{expected});
        launcher.answer = false;
        QVERIFY(!openExternal(launcher, reference));
    }

    void opensExistingDocument()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letter.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        f.close();
        RecordingLauncher launcher;
        QVERIFY(openExternal(launcher, path));
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    void refusesPrograms_data()
    {
        QTest::addColumn<QString>("reference");
        for (const char *r : {"C:\\Users\\clerk\\Downloads\\setup.exe",
                              "C:/x/run.COM",
                              "a.bat",
                              "a.cmd",
                              "install.msi",
                              "screen.scr",
                              "shortcut.lnk",
                              "old.pif",
                              "script.ps1",
                              "macro.vbs",
                              "tool.js",
                              "tool.jse",
                              "job.wsf",
                              "page.hta",
                              "app.jar",
                              "panel.cpl",
                              "keys.reg",
                              "/home/clerk/Desktop/launch.desktop",
                              "trailing-dot.exe.",
                              "trailing-blank.exe ",
                              "stream.exe::$DATA",
                              "UPPER.EXE"})
            QTest::newRow(r) << QString::fromUtf8(r);
    }
    void refusesPrograms()
    {
        QFETCH(QString, reference);
        RecordingLauncher launcher;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not opening")));
        QVERIFY(!openExternal(launcher, reference));
        QVERIFY(launcher.opened.isEmpty());
    }

    void refusesExecutableFilesAndLinksToPrograms()
    {
#ifdef Q_OS_WIN
        QSKIP("execute bits are a Unix matter");
#else
        QTemporaryDir dir;
        const QString exec = dir.filePath(QStringLiteral("notes.pdf"));
        QFile f(exec);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho hi\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString script = dir.filePath(QStringLiteral("run.sh"));
        QVERIFY(QFile::copy(exec, script));
        QVERIFY(QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const QString link = dir.filePath(QStringLiteral("letter.pdf"));
        QVERIFY(QFile::link(script, link));

        RecordingLauncher launcher;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("executable")));
        QVERIFY(!openExternal(launcher, exec));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("link")));
        QVERIFY(!openExternal(launcher, link));
        QVERIFY(launcher.opened.isEmpty());

        // A folder has execute bits too; it opens in the file manager.
        QVERIFY(openExternal(launcher, dir.path()));
        QCOMPARE(launcher.opened.size(), 1);
#endif
    }

    void refusesNothingToOpen()
    {
        RecordingLauncher launcher;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not opening")));
        QVERIFY(!openExternal(launcher, QString()));
        QVERIFY(launcher.opened.isEmpty());
    }

    void filesList()
    {
        const RecordList dartas = RecordList::fromRecords({
            Record::parse("{\"dartaNumber\": 12, \"subject\": \"first\", \"attachedFile\": \"  "
                          "C:\\\\scan\\\\a.pdf  \"}"),
            Record::parse("{\"dartaNumber\": 13, \"subject\": \"no attachment\"}"),
            Record::parse("{\"dartaNumber\": 14, \"attachedFile\": \"   \"}"),
            Record::parse("{\"dartaNumber\": 15, \"attachedFile\": null}"),
            Record::parse("{\"subject\": \"unnumbered\", \"attachedFile\": \"/srv/x.png\"}"),
            Record::parse("{\"dartaNumber\": 17, \"subject\": \"same path\", \"attachedFile\": "
                          "\"/srv/x.png\"}"),
        });
        const RecordList chalanis = RecordList::fromRecords({
            Record::parse(
                "{\"chalaniNumber\": \"C-3\", \"attachedFile\": \"https://example.org/y.pdf\"}"),
            Record::parse(
                "{\"dartaNumber\": 99, \"subject\": \"wrong key\", \"attachedFile\": \"z.doc\"}"),
        });
        const std::vector<UploadedFile> files = collectFiles(dartas, chalanis);
        QCOMPARE(files.size(), size_t(5));

        struct Expected
        {
            QString path, label, number, subject;
            qsizetype index;
        };
        const QString darta = QStringLiteral("दर्ता");
        const QString chalani = QStringLiteral("चलानी");
        const QString noSubject = QStringLiteral("विषय नभएको");
        const QList<Expected> expected{
            {"C:\\scan\\a.pdf", darta, "12", "first", 0},
            {"/srv/x.png", darta, "N/A", "unnumbered", 4},
            {"/srv/x.png", darta, "17", "same path", 5},
            {"https://example.org/y.pdf", chalani, "C-3", noSubject, 0},
            {"z.doc", chalani, "N/A", "wrong key", 1},
        };
        for (int k = 0; k < expected.size(); ++k) {
            const UploadedFile &f = files[size_t(k)];
            const Expected &e = expected[k];
            QCOMPARE(f.path, e.path);
            QCOMPARE(f.registerLabel, e.label);
            QCOMPARE(f.recordNumber, e.number);
            QCOMPARE(f.subjectText(), e.subject);
            QCOMPARE(f.index, e.index);
            QCOMPARE(f.kind, k < 3 ? RegisterKind::Darta : RegisterKind::Chalani);
            QCOMPARE(f.numberLine(), e.label + QStringLiteral("  •  नं. ") + e.number);
        }
        QCOMPARE(_fileName(files[0].path), QStringLiteral("a.pdf"));
        QCOMPARE(files[0].record()["subject"].get<std::string>(), std::string("first"));
        QVERIFY(collectFiles(RecordList(), RecordList()).empty());
    }

    void addFileAppends()
    {
        const RecordList list = RecordList::fromRecords({
            Record::parse("{\"dartaNumber\": 1, \"attachedFile\": \"a.pdf\"}"),
            Record::parse("{\"dartaNumber\": 2}"),
        });
        std::vector<UploadedFile> files;
        _addFile(files, list, 1, RegisterKind::Darta);
        QVERIFY(files.empty());
        _addFile(files, list, 0, RegisterKind::Darta);
        _addFile(files, list, 0, RegisterKind::Darta);
        QCOMPARE(files.size(), size_t(2)); // no de-duplication
    }

    void failureText_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("prefixed") << "Exception: Failed to load darta records."
                                  << "Failed to load darta records.";
        QTest::newRow("plain") << "Failed to load chalani records."
                               << "Failed to load chalani records.";
        QTest::newRow("only the first") << "Exception: Exception: x"
                                        << "Exception: x";
        QTest::newRow("inside the text") << "Network error: Exception: refused"
                                         << "Network error: refused";
        QTest::newRow("case matters") << "exception: x"
                                      << "exception: x";
    }
    void failureText()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QCOMPARE(_failureText(error), shown);
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
