// The pool of reading connections in-process, on both back ends: a reader
// sees what the writer committed (also after it has read before), jobs run on
// several connections at once, and every connection is closed when the pool goes.
#include "serverapi.h"
#include "storage/readerpool.h"
#include "storage/sqlstorage.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

} // namespace

class TestReaderPool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A migrated database for the current row's back end (empty: skip).
    QString database()
    {
        QFETCH(QString, backend);
        if (backend == QLatin1String("postgresql")) {
            if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) return {};
            return serverapi::freshPostgresDatabase();
        }
        static int n = 0;
        return m_dir.filePath(QStringLiteral("records-%1.db").arg(++n));
    }

    static void addBackends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    // The ids of the darta register as one of the pool's connections reads them.
    static QList<qint64> readIds(ReaderPool &pool)
    {
        auto done = std::make_shared<std::promise<QList<qint64>>>();
        std::future<QList<qint64>> ids = done->get_future();
        pool.run([done](Storage &s) {
            QList<qint64> out;
            if (const auto rows = s.records(Register::Darta))
                for (const StoredRecord &r : *rows)
                    out.append(r.id);
            done->set_value(out);
        });
        if (ids.wait_for(kPatience) != std::future_status::ready) return {-1};
        return ids.get();
    }

private slots:
    void readerSeesCommittedCreate_data() { addBackends(); }
    void readerSeesCommittedCreate()
    {
        const QString db = database();
        if (db.isEmpty()) QSKIP("DC_TEST_PG_URL is not set");
        SqlStorage writer(db);
        QVERIFY2(writer.open(), qPrintable(writer.lastError()));
        ReaderPool pool(db, 1); // one connection: the second read reuses the first's
        QString why;
        QVERIFY2(pool.start(&why), qPrintable(why));

        QList<qint64> expected;
        for (int i = 0; i < 2; ++i) {
            NewRecord r;
            r.body = R"({"subject":"x"})";
            r.fiscalYear = QStringLiteral("२०८१/८२");
            r.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
            const auto stored = writer.createRecord(r);
            QVERIFY2(stored, qPrintable(writer.lastError()));
            expected.append(stored->id);
            QCOMPARE(readIds(pool), expected);
        }
        // A reader writes nothing.
        auto refused = std::make_shared<std::promise<bool>>();
        std::future<bool> wrote = refused->get_future();
        pool.run([refused](Storage &s) {
            NewRecord r;
            r.body = "{}";
            r.fiscalYear = QStringLiteral("२०८१/८२");
            r.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
            refused->set_value(s.createRecord(r).has_value());
        });
        QCOMPARE(wrote.wait_for(kPatience), std::future_status::ready);
        QVERIFY(!wrote.get());
    }

    void jobsRunAtOnce_data() { addBackends(); }
    void jobsRunAtOnce()
    {
        const QString db = database();
        if (db.isEmpty()) QSKIP("DC_TEST_PG_URL is not set");
        SqlStorage writer(db);
        QVERIFY2(writer.open(), qPrintable(writer.lastError()));
        ReaderPool pool(db, 2);
        QString why;
        QVERIFY2(pool.start(&why), qPrintable(why));
        // Each job reads, then waits for the other to have read: with one
        // connection at a time the first would wait in vain.
        std::promise<void> first, second;
        std::promise<bool> firstSaw, secondSaw;
        const auto job = [](std::promise<void> &mine, std::future<void> other,
                            std::promise<bool> &saw) {
            return [&mine, &saw,
                    other = std::make_shared<std::future<void>>(std::move(other))](Storage &s) {
                const bool read = s.recordVersions(Register::Chalani).has_value();
                mine.set_value();
                saw.set_value(read && other->wait_for(kPatience) == std::future_status::ready);
            };
        };
        pool.run(job(first, second.get_future(), firstSaw));
        pool.run(job(second, first.get_future(), secondSaw));
        QVERIFY(firstSaw.get_future().get());
        QVERIFY(secondSaw.get_future().get());
    }

    void connectionsCloseWithThePool_data() { addBackends(); }
    void connectionsCloseWithThePool()
    {
        const QString db = database();
        if (db.isEmpty()) QSKIP("DC_TEST_PG_URL is not set");
        SqlStorage writer(db);
        QVERIFY2(writer.open(), qPrintable(writer.lastError()));
        const qsizetype before = QSqlDatabase::connectionNames().size();
        {
            ReaderPool pool(db, 3);
            QString why;
            QVERIFY2(pool.start(&why), qPrintable(why));
            QCOMPARE(QSqlDatabase::connectionNames().size(), before + 3);
            QVERIFY(readIds(pool).isEmpty());
        }
        QCOMPARE(QSqlDatabase::connectionNames().size(), before);
    }

    void unreadableDatabaseRefused()
    {
        // SQLite: a reader never makes the file (the writer does, first).
        ReaderPool pool(m_dir.filePath(QStringLiteral("missing.db")), 2);
        QString why;
        QVERIFY(!pool.start(&why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing.db"))));
    }
};

QTEST_GUILESS_MAIN(TestReaderPool)
#include "tst_readerpool.moc"
