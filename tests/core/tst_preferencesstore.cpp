// The file store: both ways of writing (synced, and the register copies
// that skip the wait for the disk) replace the old value whole, leave no
// temporary file behind, and report what they cannot do.
#include "awaitoutcome.h"
#include "platform/preferencesstore.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPreferencesStore : public QObject
{
    Q_OBJECT
private slots:
    void replacesWhole_data();
    void replacesWhole();
    void failures();
};

void TestPreferencesStore::replacesWhole_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("register copy (unsynced)") << QStringLiteral("cached_dartas");
    QTest::newRow("other preference (synced)") << QStringLiteral("ui_state");
}

void TestPreferencesStore::replacesWhole()
{
    QFETCH(QString, key);
    QTemporaryDir dir;
    FilePreferencesStore store(dir.filePath(QStringLiteral("prefs")));
    QVERIFY(!QCoro::waitFor(store.read(key)).has_value());

    const QByteArray first(300000, 'a');
    const QByteArray second = QByteArrayLiteral("[{\"id\":1}]");
    QCoro::waitFor(store.write(key, first));
    QCOMPARE(QCoro::waitFor(store.read(key)).value_or(QByteArray()), first);
    // A shorter value replaces the longer one whole.
    QCoro::waitFor(store.write(key, second));
    QCOMPARE(QCoro::waitFor(store.read(key)).value_or(QByteArray()), second);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("prefs"))).entryList(QDir::Files),
             QStringList{key + QStringLiteral(".json")});

    QCoro::waitFor(store.remove(key));
    QVERIFY(!QCoro::waitFor(store.read(key)).has_value());
}

void TestPreferencesStore::failures()
{
    QTemporaryDir dir;
    // The store's folder would have to be made inside a plain file.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FilePreferencesStore store(dir.filePath(QStringLiteral("file/prefs")));
    for (const QString key : {QStringLiteral("cached_chalanis"), QStringLiteral("ui_state")}) {
        const auto r = awaitOutcome(store.write(key, "[]"));
        QVERIFY2(!r.ok(), qPrintable(key + QStringLiteral(": written where no folder can be")));
        QCOMPARE(r.kind, ServiceError::Kind::Store);
    }
    const auto escape = awaitOutcome(store.write(QStringLiteral("../escape"), "[]"));
    QVERIFY2(!escape.ok(), "a key with a path in it was taken");
    QCOMPARE(escape.kind, ServiceError::Kind::Store);
}

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferencesstore.moc"
