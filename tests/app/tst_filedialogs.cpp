// The Qt Quick file dialogs service: requests to the host item, answers
// matched to their requests, cancellation when there is no host or it goes.
#include "awaitoutcome.h"
#include "quickfiledialogs.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Drives QuickFileDialogs with a plain QObject as the host and, where a dialog must answer, a
// lambda on the requested signal in place of the window. A get call sends the signal with an id,
// the lambda or the test passes that id back to answer(), and awaitOutcome waits for the resulting
// path. Cancelling is a successful outcome with an empty string, whether it comes from an empty
// URL, a missing host or a deleted one. Two table tests call the static helpers for paths and
// extensions directly, without a service. Each other test builds its own service, so no request
// ids or hosts carry over.
class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other tests, so the data, config and cache locations that QStandardPaths
    // gives are already the test ones when a service is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void withoutHostEveryDialogIsCancelled()
    {
        // attachHost() is left out on purpose: the call must still finish by itself, since nobody
        // could answer a request.
        QuickFileDialogs dialogs;
        QSignalSpy requests(&dialogs, &QuickFileDialogs::requested);
        const auto r = awaitOutcome(dialogs.getSaveFileName("t", "a.docx", {}));
        QVERIFY(r.ok());
        QCOMPARE(*r.value, QString());
        QCOMPARE(requests.size(), 0);
    }

    void answersReachTheirOwnRequests()
    {
        QuickFileDialogs dialogs;
        QObject host;
        dialogs.attachHost(&host);
        QVERIFY(dialogs.hostAttached());
        QList<QList<QVariant>> seen;
        // The signal also carries a filter index; Qt lets a receiver take only the leading
        // arguments, so this lambda leaves it out. Sender and receiver share a thread, so it runs
        // inside the get call.
        connect(&dialogs, &QuickFileDialogs::requested, this,
                [&](int id, bool save, const QString &title, const QUrl &folder,
                    const QString &name, const QStringList &filters) {
                    seen.append({id, save, title, folder, name, filters});
                });
        const QString base = QDir::tempPath();
        auto save =
            dialogs.getSaveFileName("Save it", base + "/sub/Darta_4.docx", {"Word (*.docx)"});
        auto open = dialogs.getOpenFileName("Pick", base, {});
        // Both requests are here before anything is awaited: each call sends its signal at once,
        // and the second doesn't wait for the first to be answered.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0][1].toBool(), true);
        QCOMPARE(seen[0][2].toString(), QStringLiteral("Save it"));
        // The proposed path is split at its last slash. With /tmp as the base,
        // /tmp/sub/Darta_4.docx gives the folder /tmp/sub and the name Darta_4.docx.
        QCOMPARE(seen[0][3].toUrl(), QUrl::fromLocalFile(base + "/sub"));
        QCOMPARE(seen[0][4].toString(), QStringLiteral("Darta_4.docx"));
        QCOMPARE(seen[0][5].toStringList(), QStringList{"Word (*.docx)"});
        QCOMPARE(seen[1][1].toBool(), false);
        // An existing folder is passed whole: /tmp stays /tmp and isn't split into the folder /
        // and the name tmp.
        QCOMPARE(seen[1][3].toUrl(), QUrl::fromLocalFile(base));

        // Answered in the other order; each request gets its own answer.
        dialogs.answer(seen[1][0].toInt(), QUrl::fromLocalFile(base + "/picked.pdf"));
        // An empty URL is how a dialog reports that the user cancelled.
        dialogs.answer(seen[0][0].toInt(), QUrl());
        // The save task hasn't been awaited yet, so if this second answer replaced the first, the
        // last comparison would see /late instead of an empty string.
        dialogs.answer(seen[0][0].toInt(), QUrl::fromLocalFile("/late")); // ignored
        const auto opened = awaitOutcome(std::move(open));
        const auto saved = awaitOutcome(std::move(save));
        QCOMPARE(*opened.value, QDir::toNativeSeparators(base + "/picked.pdf"));
        QCOMPARE(*saved.value, QString()); // cancelled
    }

    void aBareNameStartsInTheDocumentsFolder()
    {
        QuickFileDialogs dialogs;
        QObject host;
        dialogs.attachHost(&host);
        QUrl folder;
        connect(&dialogs, &QuickFileDialogs::requested, this,
                [&](int id, bool, const QString &, const QUrl &f, const QString &name,
                    const QStringList &) {
                    folder = f;
                    // On a mismatch QCOMPARE returns from the lambda, so the answer below is not
                    // given.
                    QCOMPARE(name, QStringLiteral("Darta_Export_1.csv"));
                    // The answer is given while the signal is still being sent, before
                    // getSaveFileName has returned its task. The request must therefore be
                    // registered before the signal goes out.
                    dialogs.answer(id, QUrl::fromLocalFile("/x/y.csv"));
                });
        const auto r = awaitOutcome(dialogs.getSaveFileName("t", "Darta_Export_1.csv", {}));
        QCOMPARE(*r.value, QDir::toNativeSeparators("/x/y.csv"));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The Documents folder may not exist on the machine running the test; the dialog then
        // starts in the home folder.
        QCOMPARE(folder.toLocalFile(), QDir(documents).exists() ? documents : QDir::homePath());
    }

    void openingWithoutAFolderNamesNone()
    {
        QuickFileDialogs dialogs;
        QObject host;
        dialogs.attachHost(&host);
        QList<QUrl> folders;
        connect(&dialogs, &QuickFileDialogs::requested, this,
                [&](int id, bool, const QString &, const QUrl &f, const QString &,
                    const QStringList &) {
                    folders << f;
                    dialogs.answer(id, QUrl());
                });
        (void)awaitOutcome(dialogs.getOpenFileName(QString(), QString(), {}));
        // The list must hold exactly one empty URL: one request was sent, and it didn't fall back
        // to Documents or home as a bare save name does.
        QCOMPARE(folders, QList<QUrl>{QUrl()});
    }

    // Qt's in-window dialog answers a typed name as a bare path (no file
    // scheme): still the local file chosen.
    void localPathOfDialogUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("file url") << QUrl::fromLocalFile("/home/c/a.xlsx") << "/home/c/a.xlsx";
        QTest::newRow("typed name, no scheme")
            << QUrl(QStringLiteral("/home/c/Documents/chalani-2083.xlsx"))
            << "/home/c/Documents/chalani-2083.xlsx";
        QTest::newRow("typed Nepali name")
            << QUrl(QStringLiteral("/home/c/पत्र १.docx")) << "/home/c/पत्र १.docx";
        // QUrl takes the C before the colon for a scheme and keeps schemes in lower case. The
        // drive has to be told apart from a real scheme and its capital put back.
        QTest::newRow("drive letter")
            << QUrl(QStringLiteral("C:/Users/c/a.csv")) << "C:/Users/c/a.csv";
        // A relative name has no folder to be resolved against, so it gives an empty path, as a
        // web address does.
        QTest::newRow("relative") << QUrl(QStringLiteral("a.csv")) << "";
        QTest::newRow("web address") << QUrl(QStringLiteral("https://example.org/a.csv")) << "";
        QTest::newRow("empty") << QUrl() << "";
    }
    void localPathOfDialogUrls()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QCOMPARE(QuickFileDialogs::localPathOf(url), path);
    }

    void aBareNameGetsTheChosenFiltersExtension_data()
    {
        const QStringList sheet{"CSV (*.csv)", "Excel (*.xlsx)"};
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("filters");
        // Both chosen and started are positions in filters: the filter picked at the end and the
        // one the dialog opened with. They are -1 when there are no filters.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("started");
        QTest::addColumn<QString>("saved");
        QTest::newRow("bare, csv") << "/d/chalani-2083" << sheet << 0 << 0 << "/d/chalani-2083.csv";
        QTest::newRow("bare, excel")
            << "/d/chalani-2083" << sheet << 1 << 0 << "/d/chalani-2083.xlsx";
        // The typed extension belongs to another filter in the list, so it is kept; the result is
        // not c.xlsx.csv.
        QTest::newRow("typed xlsx under csv") << "/d/c.xlsx" << sheet << 0 << 0 << "/d/c.xlsx";
        QTest::newRow("typed XLSX") << "/d/c.XLSX" << sheet << 0 << 0 << "/d/c.XLSX";
        // Here .csv belongs to the starting filter 0 and the user moved to filter 1, so the
        // extension is replaced: D_1.csv becomes D_1.xlsx, not D_1.csv.xlsx.
        QTest::newRow("proposed csv, excel chosen")
            << "/d/D_1.csv" << sheet << 1 << 0 << "/d/D_1.xlsx";
        // The part after the dot matches no filter, so .2083 counts as part of the name and .xlsx
        // is added after it.
        QTest::newRow("dot in a bare name")
            << "/d/report.2083" << sheet << 1 << 0 << "/d/report.2083.xlsx";
        QTest::newRow("letter") << "/d/letter-141" << QStringList{"Word (*.docx)"} << 0 << 0
                                << "/d/letter-141.docx";
        QTest::newRow("no filter") << "/d/notes" << QStringList{} << -1 << -1 << "/d/notes";
        // The pattern * names no extension, so there is nothing to add.
        QTest::newRow("all files")
            << "/d/notes" << QStringList{"All files (*)"} << 0 << 0 << "/d/notes";
    }
    void aBareNameGetsTheChosenFiltersExtension()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, filters);
        QFETCH(int, chosen);
        QFETCH(int, started);
        QFETCH(QString, saved);
        QCOMPARE(QuickFileDialogs::withFilterExtension(path, filters, chosen, started), saved);
    }

    // Through the service: the filter the dialog starts with follows the
    // proposed name, and the answer is completed with the chosen filter.
    void theAnswerTakesTheChosenFilter()
    {
        QuickFileDialogs dialogs;
        QObject host;
        dialogs.attachHost(&host);
        // Neither a filter position nor the -1 for no filter, so a signal that never came can't
        // pass for a real index.
        int start = -2;
        connect(&dialogs, &QuickFileDialogs::requested, this,
                [&](int id, bool, const QString &, const QUrl &, const QString &,
                    const QStringList &, int filterIndex) {
                    start = filterIndex;
                    // The third argument is the position of the filter chosen in the dialog; the
                    // name comes back bare, so the service has to add .xlsx from filter 1.
                    dialogs.answer(id, QUrl(QStringLiteral("/d/chalani-2083")), 1);
                });
        const auto r =
            awaitOutcome(dialogs.getSaveFileName("t", "x.xlsx", {"CSV (*.csv)", "Excel (*.xlsx)"}));
        // x.xlsx fits the second filter, so the dialog opens on position 1 rather than on the
        // first one.
        QCOMPARE(start, 1);
        QCOMPARE(*r.value, QDir::toNativeSeparators("/d/chalani-2083.xlsx"));
    }

    void aHostThatGoesCancelsWhatIsOpen()
    {
        QuickFileDialogs dialogs;
        auto *host = new QObject;
        dialogs.attachHost(host);
        // Nothing is connected to requested here, so the request stays open until the host is
        // deleted.
        auto pending = dialogs.getSaveFileName("t", "a.docx", {});
        delete host;
        QVERIFY(!dialogs.hostAttached());
        const auto r = awaitOutcome(std::move(pending));
        QVERIFY(r.ok());
        QCOMPARE(*r.value, QString());
    }
};

QTEST_GUILESS_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
