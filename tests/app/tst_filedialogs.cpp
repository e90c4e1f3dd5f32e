// The Qt Quick file dialogs service: requests to the host item, answers
// matched to their requests, cancellation when there is no host or it goes.
#include "awaitoutcome.h"
#include "quickfiledialogs.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Plays both ends of QuickFileDialogs: the caller, who awaits a file name, and the host, a plain
// QObject whose part is taken by a lambda connected to requested. A get...FileName call emits that
// signal with an id, and answer(id, url) settles the call that owns the id, either from inside the
// signal or later from recorded arguments. Cancellation is an ok outcome holding an empty string,
// so callers see no error for it.
class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the writable data, config and cache locations of QStandardPaths at test
    // folders, away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void withoutHostEveryDialogIsCancelled()
    {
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
        // Each inner list keeps the six signal arguments in order: 0 id, 1 save flag, 2 title, 3
        // folder, 4 name, 5 filters. The indexes below depend on that order.
        QList<QList<QVariant>> seen;
        connect(&dialogs, &QuickFileDialogs::requested, this,
                [&](int id, bool save, const QString &title, const QUrl &folder,
                    const QString &name, const QStringList &filters) {
                    seen.append({id, save, title, folder, name, filters});
                });
        const QString base = QDir::tempPath();
        // The start path is split at its last slash: ".../sub/Darta_4.docx" must arrive as folder
        // ".../sub" and name "Darta_4.docx".
        auto save =
            dialogs.getSaveFileName("Save it", base + "/sub/Darta_4.docx", {"Word (*.docx)"});
        auto open = dialogs.getOpenFileName("Pick", base, {});
        // Checked with no event loop run in between, so both requests must have been emitted
        // before their calls returned.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0][1].toBool(), true);
        QCOMPARE(seen[0][2].toString(), QStringLiteral("Save it"));
        QCOMPARE(seen[0][3].toUrl(), QUrl::fromLocalFile(base + "/sub"));
        QCOMPARE(seen[0][4].toString(), QStringLiteral("Darta_4.docx"));
        QCOMPARE(seen[0][5].toStringList(), QStringList{"Word (*.docx)"});
        QCOMPARE(seen[1][1].toBool(), false);
        QCOMPARE(seen[1][3].toUrl(), QUrl::fromLocalFile(base));

        // Answered in the other order; each request gets its own answer.
        dialogs.answer(seen[1][0].toInt(), QUrl::fromLocalFile(base + "/picked.pdf"));
        // An empty URL is how the host reports a cancelled dialog.
        dialogs.answer(seen[0][0].toInt(), QUrl());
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
                    QCOMPARE(name, QStringLiteral("Darta_Export_1.csv"));
                    // Answers while getSaveFileName is still emitting, so the service must know
                    // the id before it sends the signal.
                    dialogs.answer(id, QUrl::fromLocalFile("/x/y.csv"));
                });
        const auto r = awaitOutcome(dialogs.getSaveFileName("t", "Darta_Export_1.csv", {}));
        QCOMPARE(*r.value, QDir::toNativeSeparators("/x/y.csv"));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The expected folder depends on the machine: the documents folder where it exists,
        // otherwise home.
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
        // Comparing whole lists checks two things: one request was made, and its folder was an
        // empty URL.
        QCOMPARE(folders, QList<QUrl>{QUrl()});
    }

    void aHostThatGoesCancelsWhatIsOpen()
    {
        QuickFileDialogs dialogs;
        auto *host = new QObject;
        dialogs.attachHost(host);
        auto pending = dialogs.getSaveFileName("t", "a.docx", {});
        delete host;
        // The host must count as gone as soon as the delete returns, before the event loop has
        // run.
        QVERIFY(!dialogs.hostAttached());
        const auto r = awaitOutcome(std::move(pending));
        QVERIFY(r.ok());
        QCOMPARE(*r.value, QString());
    }
};

QTEST_GUILESS_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
