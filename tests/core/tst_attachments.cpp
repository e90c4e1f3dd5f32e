// Attachment references: names, classification, what is handed to the
// launcher and what is refused; the uploaded files list.
#include "attachments/attachment.h"
#include "attachments/programtypes.h"
#include "attachments/uploadedfiles.h"
#include "recordinglauncher.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace attachments;

// Checks how the text of an attachment reference decides what happens to it: its shown name,
// whether the viewer may load it, and whether openExternal hands it to the launcher or refuses it.
// A RecordingLauncher stands in for the desktop, so tests can see which URLs got through and can
// make the launcher report failure. The last tests build record lists and check the uploaded files
// gathered from them, their order and their labels. Test functions share no state; those needing
// real files make them in a temporary folder.
class TestAttachments : public QObject
{
    Q_OBJECT
private slots:
    // The name is what follows the last slash or backslash, whichever system the path came from.
    // Remote means an http or https scheme in either case. The image test compares the text after
    // the last dot with known types, so it reads the reference as plain text and not as a parsed
    // URL.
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
        // The text after the last dot is "png?download=1", which matches no image type, so this
        // address is not treated as an image although the server may well send one.
        QTest::newRow("query after extension") << "https://example.org/files/photo.png?download=1"
                                               << "photo.png?download=1" << true << false;
        QTest::newRow("fragment kept") << "https://example.org/a.gif#top"
                                       << "a.gif#top" << true << false;
        QTest::newRow("folder without dot") << "/home/clerk/letters"
                                            << "letters" << false << false;
        // A reference ending in a separator has nothing after it, so callers must cope with an
        // empty name.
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
        // Without a dot the whole text takes the place of the extension, so a file named just
        // "png" counts as an image.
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
        QCOMPARE(fileName(reference), name);
        QCOMPARE(isRemote(reference), remote);
        QCOMPARE(isImage(reference), image);
    }

    // The three answers are independent, and a path can be full and on the network at once. The
    // path rules are passed in, so Windows and Unix forms are both checked whichever system runs
    // the test.
    void pathKinds_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("windowsFull");
        QTest::addColumn<bool>("unixFull");
        QTest::addColumn<bool>("network");
        QTest::newRow("drive path") << "C:\\scan\\a.pdf" << true << false << false;
        QTest::newRow("drive path, forward slashes") << "d:/scan/a.pdf" << true << false << false;
        // With no separator after the colon, Windows resolves this against the current folder of
        // drive C, so it does not name one fixed file.
        QTest::newRow("drive-relative") << "C:scan.pdf" << false << false << false;
        QTest::newRow("unix path") << "/home/clerk/a.pdf" << false << true << false;
        QTest::newRow("relative") << "scan\\a.pdf" << false << false << false;
        QTest::newRow("share") << "\\\\host\\share\\a.png" << true << false << true;
        // The leading slash makes this a full path under Unix rules too, so being full does not
        // show that a path is local; isNetworkPath has to be asked separately.
        QTest::newRow("share, forward slashes") << "//host/share/a.png" << true << true << true;
        QTest::newRow("host without share") << "\\\\host" << false << false << true;
        QTest::newRow("long share") << "\\\\?\\UNC\\host\\share\\a.png" << true << false << true;
        QTest::newRow("long drive path") << "\\\\?\\C:\\scan\\a.png" << true << false << false;
        // Device names are grouped with network paths and are not full paths, so a caller that
        // turns away either kind turns these away.
        QTest::newRow("device") << "\\\\.\\PhysicalDrive0" << false << false << true;
        QTest::newRow("long device") << "\\\\?\\GLOBALROOT\\Device\\x" << false << false << true;
        QTest::newRow("file uri with host") << "file://host/share/a.png" << false << false << true;
        // The host part of this URI is empty and the share sits in its path, which begins with two
        // slashes. Looking at the URI's host alone would miss it.
        QTest::newRow("file uri, share in path")
            << "file:////host/share/a.png" << false << false << true;
        QTest::newRow("file uri") << "file:///C:/scan/a.png" << false << false << false;
        QTest::newRow("program scheme") << "calculator:" << false << false << false;
        QTest::newRow("troubleshooter scheme")
            << "ms-msdt:/id PCWDiagnostic" << false << false << false;
        QTest::newRow("ftp") << "ftp://example.org/a.pdf" << false << false << false;
        QTest::newRow("web address") << "https://example.org/a.pdf" << false << false << false;
        QTest::newRow("empty") << "" << false << false << false;
    }
    void pathKinds()
    {
        QFETCH(QString, reference);
        QFETCH(bool, windowsFull);
        QFETCH(bool, unixFull);
        QFETCH(bool, network);
        QCOMPARE(isAbsoluteLocalPath(reference, PathRules::Windows), windowsFull);
        QCOMPARE(isAbsoluteLocalPath(reference, PathRules::Unix), unixFull);
        QCOMPARE(isNetworkPath(reference), network);
    }

    // The viewer loads by itself only web addresses and full local paths.
    void imageSourceByKind_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QUrl>("source");
        QTest::newRow("web") << "https://example.org/p.png" << QUrl("https://example.org/p.png");
        QTest::newRow("local") << "/tmp/scan.png" << QUrl("file:///tmp/scan.png");
        // A full path under Unix rules, yet the network check wins and the result is an empty URL,
        // so the viewer gets nothing that would make it contact the host by itself.
        QTest::newRow("share") << "//host/share/scan.png" << QUrl();
        QTest::newRow("windows share") << "\\\\host\\share\\scan.png" << QUrl();
        QTest::newRow("long share") << "\\\\?\\UNC\\host\\share\\scan.png" << QUrl();
        QTest::newRow("file uri with host") << "file://host/share/scan.png" << QUrl();
        QTest::newRow("ftp") << "ftp://example.org/scan.png" << QUrl();
        QTest::newRow("relative") << "scan.png" << QUrl();
    }
    void imageSourceByKind()
    {
        QFETCH(QString, reference);
        QFETCH(QUrl, source);
        QCOMPARE(imageSource(reference), source);
    }

    void opensDocumentsAndAddresses_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("web address")
            << "https://example.org/letter.pdf?x=1" << QUrl("https://example.org/letter.pdf?x=1");
        // The program type check is for local files. A web address goes to the launcher unchanged,
        // whatever its last part is called.
        QTest::newRow("web address of a program goes to the browser")
            << "https://example.org/setup.exe" << QUrl("https://example.org/setup.exe");
    }
    void opensDocumentsAndAddresses()
    {
        QFETCH(QString, reference);
        QFETCH(QUrl, expected);
        RecordingLauncher launcher;
        QVERIFY(openExternal(launcher, reference));
        QCOMPARE(launcher.opened, QList<QUrl>{expected});
        // With the launcher now answering false, openExternal must pass that failure on and not
        // report success for having made the call.
        launcher.answer = false;
        QVERIFY(!openExternal(launcher, reference));
    }

    void opensExistingDocument()
    {
        // The file has to exist, because openExternal turns down a missing path before it reaches
        // the launcher.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letter.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        f.close();
        RecordingLauncher launcher;
        QVERIFY(openExternal(launcher, path));
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        launcher.answer = false;
        QVERIFY(!openExternal(launcher, path));
    }

    // Some launchers (xdg-open) report success for a file that is not there.
    void missingFileFailsWithoutTheLauncher()
    {
        // A fresh launcher answers success, as opensExistingDocument relies on, so the false
        // result here has to come from openExternal's own check.
        RecordingLauncher launcher;
        QVERIFY(!openExternal(launcher, QStringLiteral("/no/such/folder/letter.pdf")));
        QVERIFY(launcher.opened.isEmpty());
    }

    // Anything but a full local path or a web address would start whatever
    // program registered the scheme.
    void refusesOtherReferences_data()
    {
        QTest::addColumn<QString>("reference");
        // Even a file URI to a local document is refused, since the reference must be a path and
        // not a URI. Relative names are refused too: they would depend on the folder the program
        // happens to run in.
        for (const char *r :
             {"calculator:", "ms-msdt:/id PCWDiagnostic /skip force", "ftp://example.org/a.pdf",
              "file:///tmp/a.pdf", "letters/a.pdf", "a.pdf", "search-ms:query=x", ""})
            QTest::newRow(r) << QString::fromUtf8(r);
    }
    void refusesOtherReferences()
    {
        QFETCH(QString, reference);
        RecordingLauncher launcher;
        // Must be set before the call. Qt Test fails the test if the message never comes, so this
        // also proves which rule refused the reference; the pattern need match only part of the
        // text.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("neither a full local path")));
        QVERIFY(!openExternal(launcher, reference));
        QVERIFY(launcher.opened.isEmpty());
    }

    void programTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        // Each entry becomes a name such as "letter.exe", and the answer must be the extension
        // itself. Dropping a type from the checked list therefore fails the row that bears its
        // name.
        for (const char *ext : {"exe",        "com",       "bat",  "cmd",     "msi",
                                "msp",        "scr",       "lnk",  "pif",     "ps1",
                                "vbs",        "js",        "jse",  "wsf",     "hta",
                                "jar",        "cpl",       "reg",  "desktop", "chm",
                                "py",         "pyw",       "pyz",  "msix",    "appinstaller",
                                "xll",        "iso",       "img",  "vhd",     "vhdx",
                                "inf",        "sct",       "wsc",  "diagcab", "settingcontent-ms",
                                "library-ms", "search-ms", "jnlp", "ade",     "adp",
                                "mde"})
            QTest::newRow(ext) << QStringLiteral("letter.") + QLatin1String(ext)
                               << QString::fromLatin1(ext);
        // The answer comes back in lower case, so callers can compare or show it without folding
        // case again.
        QTest::newRow("any case") << "UPPER.EXE"
                                  << "exe";
        QTest::newRow("mixed case") << "find.searchConnector-ms"
                                    << "searchconnector-ms";
        // Windows drops trailing dots and blanks from file names, so this would still open as an
        // .exe. The check has to strip them before it looks for the extension.
        QTest::newRow("trailing dot") << "trailing-dot.exe."
                                      << "exe";
        QTest::newRow("trailing blank") << "trailing-blank.exe "
                                        << "exe";
        // On NTFS "::$DATA" names the file's own main content, so "stream.exe::$DATA" is
        // stream.exe. The suffix is cut off before the extension is read.
        QTest::newRow("data stream") << "stream.exe::$DATA"
                                     << "exe";
        QTest::newRow("document") << "letter.pdf"
                                  << "";
        // The last extension alone counts, as it is the one that chooses the program a desktop
        // opens the file with.
        QTest::newRow("program name, document type") << "setup.exe.pdf"
                                                     << "";
        QTest::newRow("no extension") << "README"
                                      << "";
    }
    void programTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(programExtensionOf(name), extension);
    }

    void refusesPrograms_data()
    {
        QTest::addColumn<QString>("reference");
        // None of these files is created here, so the refusal rests on the name. The list repeats
        // the awkward spellings from programTypes to show that openExternal applies the same
        // check.
        for (const char *r :
             {"/home/clerk/Downloads/setup.exe", "/srv/x/run.COM", "/tmp/help.chm", "/tmp/tool.py",
              "/tmp/disk.iso", "/tmp/find.search-ms", "/home/clerk/Desktop/launch.desktop",
              "/tmp/trailing-dot.exe.", "/tmp/stream.exe::$DATA"})
            QTest::newRow(r) << QString::fromUtf8(r);
    }
    void refusesPrograms()
    {
        QFETCH(QString, reference);
        RecordingLauncher launcher;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("program or script")));
        QVERIFY(!openExternal(launcher, reference));
        QVERIFY(launcher.opened.isEmpty());
    }

    void refusesExecutableFilesAndLinksToPrograms()
    {
#ifdef Q_OS_WIN
        QSKIP("execute bits are a Unix matter");
#else
        QTemporaryDir dir;
        // A document name on an executable file: the extension passes, so the refusal below must
        // come from the permission bits.
        const QString exec = dir.filePath(QStringLiteral("notes.pdf"));
        QFile f(exec);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho hi\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString script = dir.filePath(QStringLiteral("run.sh"));
        QVERIFY(QFile::copy(exec, script));
        // A copy takes over the permissions of its source. Clearing the execute bit here keeps the
        // link case apart from the executable case.
        QVERIFY(QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const QString link = dir.filePath(QStringLiteral("letter.pdf"));
        // The link's own name ends in .pdf while it leads to run.sh, so a check of the name alone
        // would let it through.
        QVERIFY(QFile::link(script, link));

        RecordingLauncher launcher;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("executable")));
        QVERIFY(!openExternal(launcher, exec));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("link")));
        QVERIFY(!openExternal(launcher, link));
        QVERIFY(launcher.opened.isEmpty());

        // A folder has execute bits too; it opens in the file manager.
        QVERIFY(openExternal(launcher, dir.path()));
        // The list was empty just before, so the single entry is the folder. The execute bit check
        // must apply to files and leave folders alone.
        QCOMPARE(launcher.opened.size(), 1);
#endif
    }

    void filesList()
    {
        // Records at positions 1, 2 and 3 have no attachment, a blank one and a null one, and must
        // all be skipped; the other three stand out of order so that sorting shows. Backslashes
        // are escaped twice, once for C++ and once for JSON, so four in the source are one in the
        // path. The blanks around the last path and year must be trimmed.
        const RecordList dartas = RecordList::fromRecords({
            Record::parse("{\"dartaNumber\": 17, \"subject\": \"same path\", \"attachedFile\": "
                          "\"/srv/x.png\", \"financialYear\": \"२०८०/८१\"}"),
            Record::parse("{\"dartaNumber\": 13, \"subject\": \"no attachment\"}"),
            Record::parse("{\"dartaNumber\": 14, \"attachedFile\": \"   \"}"),
            Record::parse("{\"dartaNumber\": 15, \"attachedFile\": null}"),
            Record::parse("{\"subject\": \"unnumbered\", \"attachedFile\": \"/srv/x.png\"}"),
            Record::parse("{\"dartaNumber\": 12, \"subject\": \"first\", \"attachedFile\": \"  "
                          "C:\\\\scan\\\\a.pdf  \", \"financialYear\": \" 2081/82 \"}"),
        });
        // The second record has a number under the other register's key. It is kept, but its
        // number must read "N/A", because each register looks only at its own key.
        const RecordList chalanis = RecordList::fromRecords({
            Record::parse(
                "{\"chalaniNumber\": \"C-3\", \"attachedFile\": \"https://example.org/y.pdf\"}"),
            Record::parse(
                "{\"dartaNumber\": 99, \"subject\": \"wrong key\", \"attachedFile\": \"z.doc\"}"),
        });
        const std::vector<UploadedFile> files = collectFiles(dartas, chalanis);
        QCOMPARE(files.size(), size_t(5));

        // Each register newest first: by fiscal year, then number; those
        // lacking them last, in server order. The number names its year.
        struct Expected
        {
            QString path, label, number, subject, year;
            // Position in the list the record came from, not in the sorted result: the first file
            // expected below has index 5.
            qsizetype index;
        };
        const QString darta = QStringLiteral("दर्ता");
        const QString chalani = QStringLiteral("चलानी");
        const QString noSubject = QStringLiteral("विषय नभएको");
        // Number 12 comes before 17 because its year, 2081, is the newer one; the number decides
        // only within a year. The Darta files all stand before the Chalani ones.
        const QList<Expected> expected{
            {"C:\\scan\\a.pdf", darta, "12", "first", "2081/82", 5},
            {"/srv/x.png", darta, "17", "same path", "२०८०/८१", 0},
            {"/srv/x.png", darta, "N/A", "unnumbered", "", 4},
            {"https://example.org/y.pdf", chalani, "C-3", noSubject, "", 0},
            {"z.doc", chalani, "N/A", "wrong key", "", 1},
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
            QCOMPARE(f.fiscalYear, e.year);
            // The bracketed year appears only when the record has one, so lines without a year end
            // at the number.
            QCOMPARE(f.numberLine(),
                     e.label + QStringLiteral("  •  नं. ") + e.number +
                         (e.year.isEmpty() ? QString() : QStringLiteral(" (आ.व. %1)").arg(e.year)));
        }
        // The sort key is the first year of the pair as a number, and Devanagari digits are read
        // like Latin ones: "२०८०/८१" gives 2080. The fiscalYear text checked above keeps the
        // digits as they were written.
        QCOMPARE(files[0].year, std::optional<quint64>(2081));
        QCOMPARE(files[1].year, std::optional<quint64>(2080));
        QVERIFY(!files[2].year);
        QCOMPARE(fileName(files[0].path), QStringLiteral("a.pdf"));
        // The file leads back to its full record: sorted first, but found through its index of 5
        // in the source list.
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
        // The record at position 1 has no attachment, so the call adds nothing and does not fail.
        addFile(files, list, 1, RegisterKind::Darta);
        QVERIFY(files.empty());
        addFile(files, list, 0, RegisterKind::Darta);
        addFile(files, list, 0, RegisterKind::Darta);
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
        // The marker is removed wherever it first stands, not just at the start, and only once:
        // the row above keeps its second "Exception: ".
        QTest::newRow("inside the text") << "Network error: Exception: refused"
                                         << "Network error: refused";
        QTest::newRow("case matters") << "exception: x"
                                      << "exception: x";
    }
    void failureText()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        // The namespace has to be spelled out, because inside the class the plain name finds this
        // test method first.
        QCOMPARE(attachments::failureText(error), shown);
    }
};

// Creates an application object without a GUI, so these tests run with no display; code called
// from here must not need windows or fonts.
QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
