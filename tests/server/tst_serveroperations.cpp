// Operating darta-server: backup and restore of a SQLite database, the
// health check, and the warning about a database of another owner.

#include "serverprocess.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using json = nlohmann::ordered_json;

namespace {

// withUser() creates this account and login() signs in with it, so both must use the same pair.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");

// A status of 0 means that no HTTP answer came, because a missing status attribute converts to 0.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// Turns an asynchronous request into a blocking call by running a local event loop until the reply
// finishes or 30 seconds pass. Other replies of the same manager are delivered while it waits. An
// empty token sends no Authorization header, which the health and capabilities tests rely on.
Answer request(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
               const QByteArray &body = {}, const QByteArray &token = {})
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when the function returns
    // is dropped along with the loop.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

// Gives an empty token when the sign-in is refused; callers check for that before using it.
QByteArray login(QNetworkAccessManager &nam, const ServerProcess &s)
{
    const Answer a = request(nam, "POST", s.url(QStringLiteral("/auth/login")),
                             QByteArray::fromStdString(json{{"phoneNumber", kPhone.toStdString()},
                                                            {"password", kPassword.toStdString()}}
                                                           .dump()));
    if (a.status != 200) return {};
    return QByteArray::fromStdString(
        json::parse(a.body.toStdString(), nullptr, false).value("token", std::string()));
}

// For a first start on a new database. A restart on an existing file passes just the path, so the
// account has to come from the file itself.
ServerProcess::Options withUser()
{
    ServerProcess::Options o;
    o.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"), {}}};
    return o;
}

std::set<qint64> listedIds(QNetworkAccessManager &nam, const ServerProcess &s,
                           const QByteArray &token)
{
    // Any answer but a 200 with a JSON array gives an empty set, so a failed request shows up as
    // missing records. Being a set, it counts distinct ids.
    std::set<qint64> ids;
    const Answer a = request(nam, "GET", s.url(QStringLiteral("/dartas")), {}, token);
    if (a.status != 200) return ids;
    const json list = json::parse(a.body.toStdString(), nullptr, false);
    for (const json &r : list.is_array() ? list : json::array())
        ids.insert(r.value("id", qint64(0)));
    return ids;
}

// A SQLite file with the given statements run in it.
bool makeSqlite(const QString &path, const QStringList &statements)
{
    // After the first failure ok stays false and the remaining statements are skipped, but the
    // connection is still closed and removed. The inner block ends the database handle before
    // removeDatabase(), which Qt requires.
    bool ok = true;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
    return ok;
}

// A missing file and an empty one both give an empty array, so comparing with an empty array means
// that nothing was written.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test runs the real server binary, either as a serving process or through run() for a single
// subcommand, and checks the exit code, the error text and the files left behind. The refusal
// tests compare the files with their earlier content, because a command that fails must also leave
// the data as it was. Subcommands are expected to exit with 2 when the command line itself is
// wrong and with 1 when the work is refused or fails.
class TestServerOperations : public QObject
{
    Q_OBJECT

private slots:
    // Records keep being created while the backup runs; every record the server
    // had answered 201 for before the backup started comes back with a restore.
    void backupDuringWritesThenRestore()
    {
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QNetworkAccessManager nam;
        const QByteArray token = login(nam, s);
        QVERIFY(!token.isEmpty());

        // These locals are shared by reference with the reply handlers below, so the test must not
        // go on to its later steps until inFlight is back to 0.
        std::set<qint64> answered;
        int inFlight = 0, sent = 0, failures = 0;
        bool writing = true;
        // A std::function so that the lambda can call itself by name: each finished reply sends
        // the next request while writing is true. The pointer reply is captured by value because
        // it is local to one call, whereas the counters outlive it.
        std::function<void()> post = [&] {
            QNetworkRequest req(s.url(QStringLiteral("/dartas")));
            req.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
            req.setRawHeader("Authorization", "Bearer " + token);
            const std::string subject = "पत्र " + std::to_string(++sent);
            QNetworkReply *reply =
                nam.post(req, QByteArray::fromStdString(json{{"subject", subject}}.dump()));
            ++inFlight;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                // The count goes down and, through post(), up again within the same handler, so it
                // can be seen as 0 only once writing has been turned off.
                --inFlight;
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201) {
                    const json r = json::parse(reply->readAll().toStdString(), nullptr, false);
                    answered.insert(r.value("id", qint64(0)));
                } else {
                    ++failures;
                }
                reply->deleteLater();
                if (writing) post();
            });
        };
        // Four chains are started, which keeps four requests under way at a time and lets writes
        // overlap each other as well as the backup.
        for (int i = 0; i < 4; ++i)
            post();
        // The QTRY macros run the event loop while they wait, and the writes advance only while it
        // runs.
        QTRY_VERIFY_WITH_TIMEOUT(answered.size() >= 40, 30000);

        // A copy taken before the backup process starts. These are the records the backup is bound
        // to contain; those answered later may or may not be in it.
        const std::set<qint64> before = answered;
        QTemporaryDir dir;
        const QString backupFile = dir.filePath(QStringLiteral("backup.sqlite"));
        QProcess backup;
        // Started as a QProcess instead of through run(), so that the wait below keeps the event
        // loop going and records are still created while the backup reads the database.
        backup.start(ServerProcess::binaryPath(),
                     {QStringLiteral("backup"), QStringLiteral("--database"), s.databasePath(),
                      QStringLiteral("--output"), backupFile});
        QTRY_VERIFY_WITH_TIMEOUT(backup.state() == QProcess::NotRunning, 60000);
        const qsizetype answeredByEnd = answered.size();
        // Stops the chains, after which the requests already sent are allowed to finish. From then
        // on answered no longer changes and can be compared with the register.
        writing = false;
        QTRY_COMPARE_WITH_TIMEOUT(inFlight, 0, 30000);
        QCOMPARE(backup.exitStatus(), QProcess::NormalExit);
        QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
        // No write may fail on account of the backup, for example because the database was locked.
        QCOMPARE(failures, 0);
        qInfo("%zu records before the backup, %lld by its end", before.size(),
              static_cast<long long>(answeredByEnd));
        // Qt reports the owner's rights twice, as Owner and as User, so both pairs are masked out.
        // Whatever is left would be a right of the group or of others, or an execute bit.
        QCOMPARE(QFile::permissions(backupFile) &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());

        // Refused while the server holds the database, which stays as it was.
        const auto busy = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                                 s.databasePath(), QStringLiteral("--input"), backupFile});
        QCOMPARE(busy.exitCode, 1);
        QVERIFY2(busy.err.contains("stop it first"), busy.err.constData());
        // As many records as were answered with 201 are still listed, so the refused restore did
        // not touch the live data.
        QCOMPARE(listedIds(nam, s, token).size(), answered.size());

        // The same restore command that was refused above must succeed once the server is down.
        s.stop();
        const auto restored = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                                     s.databasePath(), QStringLiteral("--input"), backupFile});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        // A -wal file left from the replaced database would belong to other content than the
        // restored file, and SQLite could apply it on the next open. It has to be gone or empty.
        QVERIFY(!QFile::exists(s.databasePath() + QStringLiteral("-wal")) ||
                QFileInfo(s.databasePath() + QStringLiteral("-wal")).size() == 0);

        // Started without users, so the sign-in that follows also shows that the account came back
        // with the backup.
        ServerProcess again({.database = s.databasePath()});
        QVERIFY2(again.start(), qPrintable(again.errorString()));
        const QByteArray token2 = login(nam, again);
        QVERIFY(!token2.isEmpty());
        const std::set<qint64> ids = listedIds(nam, again, token2);
        for (const qint64 id : before)
            QVERIFY2(ids.count(id) == 1, qPrintable(QStringLiteral("record %1 lost").arg(id)));
        // The restored set lies between two bounds: all of before, and no more records than were
        // answered. With 40 before and 60 in the end, anything from 40 to 60 is right.
        QVERIFY(ids.size() <= answered.size());
    }

    void restoreRefuses_data()
    {
        QTest::addColumn<QStringList>("statements"); // empty: not a SQLite file at all
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("not a database") << QStringList() << QByteArray("integrity");
        QTest::newRow("no records schema") << QStringList{QStringLiteral("CREATE TABLE t (x)")}
                                           << QByteArray("not a records database");
        QTest::newRow("newer schema")
            << QStringList{QStringLiteral("CREATE TABLE schema_version (version INTEGER)"),
                           QStringLiteral("INSERT INTO schema_version VALUES (99)")}
            << QByteArray("schema version 99");
        // "damage" is a marker and not SQL; the test recognises it and builds a damaged file
        // itself.
        QTest::newRow("damaged") << QStringList{QStringLiteral("damage")}
                                 << QByteArray("integrity");
    }
    // A backup that fails a check leaves the database as it was.
    void restoreRefuses()
    {
        QFETCH(QStringList, statements);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.sqlite"));
        if (statements.isEmpty()) {
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else if (statements == QStringList{QStringLiteral("damage")}) {
            // The page size must be set before the first table, since it is fixed once the file
            // has content. The schema version is a plausible 1, so the damage has to be found by
            // the integrity check and not by the version check.
            QStringList fill{QStringLiteral("PRAGMA page_size=1024"),
                             QStringLiteral("CREATE TABLE schema_version (version INTEGER)"),
                             QStringLiteral("INSERT INTO schema_version VALUES (1)"),
                             QStringLiteral("CREATE TABLE t (x TEXT)"),
                             QStringLiteral("CREATE INDEX t_x ON t(x)")};
            // 200 rows of 300 characters come to 60,000 bytes, stored in the table and again in
            // the index, so the file is sure to reach past the place that is overwritten.
            for (int i = 0; i < 200; ++i)
                fill << QStringLiteral("INSERT INTO t VALUES ('%1')")
                            .arg(QString(300, QChar(u'a' + i % 26)));
            QVERIFY(makeSqlite(input, fill));
            QFile f(input);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 20 * 1024);
            // Offset 10,240 is the start of page 11 at 1024 bytes a page, and 4096 bytes overwrite
            // pages 11 to 14. The header on page 1 stays intact, so the file still opens as a
            // database.
            f.seek(10 * 1024); // the middle of the table's and the index's pages
            f.write(QByteArray(4096, '\x5a'));
        } else {
            QVERIFY(makeSqlite(input, statements));
        }

        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // The server is started once just to create a valid database. It is stopped before the
        // copy is taken, so the comparison is not disturbed by its writes and the restore is not
        // refused because it is running.
        s.stop();
        const QByteArray original = readAll(s.databasePath());
        const auto r = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                              s.databasePath(), QStringLiteral("--input"), input});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(reason), r.err.constData());
        QCOMPARE(readAll(s.databasePath()), original);
        // The file with this suffix must not stay behind after a refusal.
        QVERIFY(!QFile::exists(s.databasePath() + QStringLiteral(".restoring")));
    }

    void backupRefuses_data()
    {
        QTest::addColumn<QString>("database"); // "db": the test's SQLite file
        QTest::addColumn<bool>("outputExists");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("reason");
        // The URL needs no server behind it: the expected answer is exit code 2 with a pointer to
        // pg_dump, not a connection error.
        QTest::newRow("postgresql") << QStringLiteral("postgresql://u@127.0.0.1:1/x") << false << 2
                                    << QByteArray("pg_dump");
        QTest::newRow("output exists")
            << QStringLiteral("db") << true << 1 << QByteArray("give a new file");
        QTest::newRow("no database")
            << QStringLiteral("missing") << false << 1 << QByteArray("no database file");
    }
    void backupRefuses()
    {
        QFETCH(QString, database);
        QFETCH(bool, outputExists);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, reason);
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QTemporaryDir dir;
        // The data rows hold the words "db" and "missing" because the real paths are known only
        // once the server and the temporary directory exist.
        if (database == QLatin1String("db")) database = s.databasePath();
        if (database == QLatin1String("missing")) database = dir.filePath(QStringLiteral("none"));
        const QString output = dir.filePath(QStringLiteral("out.sqlite"));
        if (outputExists) {
            // The file object is closed at the end of this block, so "keep" is on disk before the
            // backup command looks at the output path.
            QFile f(output);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        const auto r = s.run({QStringLiteral("backup"), QStringLiteral("--database"), database,
                              QStringLiteral("--output"), output});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(reason), r.err.constData());
        // An existing output keeps its content, and in the other cases no output was written.
        QCOMPARE(readAll(output), outputExists ? QByteArray("keep") : QByteArray());
        // Opening a missing SQLite file normally creates it, so this checks that a mistyped
        // database path does not leave an empty database behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none"))));
    }

    // What a subcommand's command line refuses, before it touches a database.
    void commandLineRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("reason");
        // Each row has one mistake in an otherwise plausible command line, and the message must
        // name the word at fault.
        QTest::newRow("unknown option")
            << QStringList{"backup", "--database", "x.db", "--outptu", "y"}
            << QByteArray("bad option --outptu");
        QTest::newRow("repeated option")
            << QStringList{"backup", "--database", "x.db", "--database", "y.db"}
            << QByteArray("repeated option --database");
        QTest::newRow("missing value")
            << QStringList{"backup", "--database", "x.db", "--output"}
            << QByteArray("missing value for --output");
        QTest::newRow("a value without its option")
            << QStringList{"seed-demo", "x.db"} << QByteArray("bad option x.db");
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, reason);
        // Not started: the object serves only to run the binary with the given arguments.
        ServerProcess s(withUser());
        const auto r = s.run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(reason), r.err.constData());
        QVERIFY(!QFile::exists(QStringLiteral("x.db")));
    }

    // Asked before sign-in: what this server offers beyond the registers.
    void capabilities()
    {
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QNetworkAccessManager nam;
        // Sent without a token, as a client does that has not signed in yet.
        const Answer a = request(nam, "GET", s.url(QStringLiteral("/capabilities")));
        QCOMPARE(a.status, 200);
        const json body = json::parse(a.body.toStdString(), nullptr, false);
        QVERIFY2(body.is_object(), a.body.constData());
        // The path exists but takes no POST, so the answer must be 405 and not 404 or 401.
        QCOMPARE(request(nam, "POST", s.url(QStringLiteral("/capabilities")), "{}").status, 405);
    }

    void health_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    // Without a token; with PostgreSQL, 503 while the database refuses
    // connections and 200 again once it takes them.
    void health()
    {
        QFETCH(QString, backend);
        const bool pg = backend == QLatin1String("postgresql");
        const QUrl pgBase(qEnvironmentVariable("DC_TEST_PG_URL"));
        if (pg && pgBase.isEmpty()) QSKIP("DC_TEST_PG_URL is not set");
        // The process id in the name keeps test runs on the same PostgreSQL server from using each
        // other's database.
        const QString dbName =
            QStringLiteral("dc_health_%1").arg(QCoreApplication::applicationPid());
        QSqlDatabase admin;
        // Failures are logged and returned as false, so a caller can either check the result or,
        // as with the DROP statements, carry on. isActive() is true after a statement that ran.
        const auto adminExec = [&](const QString &sql) {
            QSqlQuery q(admin);
            if (!q.exec(sql)) qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return q.isActive();
        };
        ServerProcess::Options o = withUser();
        if (pg) {
            // The admin connection goes to the database named in the test URL, not to the one
            // under test: PostgreSQL cannot drop the database a session is connected to, and this
            // session must survive when the others are ended.
            admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            admin.setHostName(pgBase.host());
            admin.setPort(pgBase.port());
            admin.setUserName(pgBase.userName());
            admin.setDatabaseName(pgBase.path().mid(1));
            QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + dbName);
            QVERIFY(adminExec(QStringLiteral("CREATE DATABASE ") + dbName));
            // Only the path is replaced, so host, port and user stay those of the test URL.
            QUrl url = pgBase;
            url.setPath(QLatin1Char('/') + dbName);
            o.database = url.toString();
        }
        {
            // The inner block ends the server before the DROP DATABASE below, which PostgreSQL
            // refuses while connections to the database are open.
            ServerProcess s(o);
            QVERIFY2(s.start(), qPrintable(s.errorString()));
            QNetworkAccessManager nam;
            const Answer up = request(nam, "GET", s.url(QStringLiteral("/health")));
            QCOMPARE(up.status, 200);
            // Parsing and dumping again removes differences in spacing, while ordered_json keeps
            // the members in the order the server sent them, so their order is checked too.
            QCOMPARE(
                QString::fromStdString(json::parse(up.body.toStdString(), nullptr, false).dump()),
                QStringLiteral(R"({"status":"ok","database":"ok"})"));
            QCOMPARE(request(nam, "POST", s.url(QStringLiteral("/health")), "{}").status, 405);
            if (pg) {
                // Records are written before the connection is lost and after it is back (the
                // statements prepared on the old connection must not be run on the new one).
                const QByteArray token = login(nam, s);
                QVERIFY(!token.isEmpty());
                const QUrl dartas = s.url(QStringLiteral("/dartas"));
                QCOMPARE(request(nam, "POST", dartas, R"({"subject":"before"})", token).status,
                         201);
                // New connections are forbidden first and the existing ones ended afterwards. In
                // the opposite order the server could reconnect in between, and the health check
                // would find a working database.
                QVERIFY(adminExec(
                    QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(dbName)));
                QVERIFY(adminExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                 "pg_stat_activity WHERE datname = '%1'")
                                      .arg(dbName)));
                const Answer down = request(nam, "GET", s.url(QStringLiteral("/health")));
                QCOMPARE(down.status, 503);
                QCOMPARE(QString::fromStdString(json::parse(down.body.toStdString(), nullptr, false)
                                                    .value("database", std::string())),
                         QStringLiteral("unavailable"));
                QVERIFY(adminExec(
                    QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(dbName)));
                // There is no retry here: the first request after connections are allowed again
                // must already succeed, so the server has to reconnect without being restarted.
                QCOMPARE(request(nam, "GET", s.url(QStringLiteral("/health"))).status, 200);
                // The token from before the break is used again, so the sign-in must outlive the
                // lost connection.
                QCOMPARE(request(nam, "POST", dartas, R"({"subject":"after"})", token).status, 201);
            }
        }
        if (pg) {
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + dbName);
            admin.close();
            // Assigning an empty handle releases the last reference to the connection;
            // removeDatabase() would otherwise warn that it is still in use.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        }
    }

    // A database created by another user: the server still runs, and says so.
    void warnsAboutAnotherOwner()
    {
#ifdef Q_OS_UNIX
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // The counterpart of the check at the end: a database the server created itself must not
        // cause the warning.
        QVERIFY(!s.serverLog().contains("belongs to another user"));
        s.stop();
        // Without root the test ends here as skipped, after the part that needs no special rights
        // has run.
        if (::geteuid() != 0) QSKIP("changing a file's owner needs root");
        QVERIFY(::chown(QFile::encodeName(s.databasePath()).constData(), 65534, 65534) == 0);
        // The server runs as root at this point and can still open the file, so the other owner
        // calls for a warning and not a failed start.
        ServerProcess foreign({.database = s.databasePath()});
        QVERIFY2(foreign.start(), qPrintable(foreign.errorString()));
        QTRY_VERIFY(foreign.serverLog().contains("belongs to another user (uid 65534)"));
#else
        QSKIP("Unix file owners only");
#endif
    }
};

// No window system is needed: the guiless main provides the core application whose event loop the
// network requests and the QTRY waits depend on.
QTEST_GUILESS_MAIN(TestServerOperations)
#include "tst_serveroperations.moc"
