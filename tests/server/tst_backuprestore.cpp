// Backups that an office can trust, against the real darta-server: a backup
// with its attachments taken while records and uploads keep coming, a restore
// that continues numbering after every number ever given, the backups a
// restore refuses, the lock every command holds, set-counter, copy between
// SQLite and PostgreSQL, and the copy kept before a migration.

#include "serverapi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <algorithm>

#include <functional>
#include <map>
#include <set>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace serverapi;

namespace {

// The account withUser creates and the tests sign in with. The set-password row of
// restoreRefusedWhileHeld_data writes the same phone number as a literal, so the two must change
// together.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Lower-case hex, the form in which an upload announces its digest and in which keptFile names the
// stored file, so results can be compared as plain bytes.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened reads as empty. A missing attachment therefore shows up in the
// backup test as a digest that does not match, not as a separate open error.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exactly one user is set up here, and other tests count on it: the restore summary is expected to
// say "1 users", and the copy kept before a migration must hold one row in users.
ServerProcess::Options withUser(QStringList serveArgs = {})
{
    ServerProcess::Options o;
    o.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"), {}, true}};
    o.extraServeArgs = serveArgs;
    return o;
}

Headers auth(const QString &token)
{
    return {{"Authorization", bearer(token)}};
}

QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

// Runs statements in a SQLite file (foreign keys off, as a hand-edited file has them).
bool editSqlite(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        // The connection and its queries live in a block of their own, because
        // QSqlDatabase::removeDatabase below must run after the last object using the connection
        // is gone. Otherwise Qt warns that the connection is still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        // SQLite creates a file that does not exist yet when it is opened. The "only a schema
        // version" row relies on this to build its input from nothing.
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            // Once the open or a statement has failed, ok stays false and the remaining statements
            // are skipped, so a half-applied edit is reported as a failure with the first error in
            // the log.
            if (ok && !q.exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}

// One value of a query on a database file or URL (-1 when it fails).
qint64 scalar(const QString &database, const QString &sql)
{
    // -1 keeps a failed query apart from a count of 0. A query that succeeds with NULL, such as
    // MAX over no rows, gives 0 instead.
    qint64 value = -1;
    {
        QSqlDatabase db = openDirect(database, QStringLiteral("scalar"));
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) value = q.value(0).toLongLong();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scalar"));
    return value;
}

// The completed uploads a backup holds (address token -> sha256) and the tokens its records name.
struct Named
{
    // Keyed by the token that appears in a record's attachment address, so a token taken from a
    // record body can be looked up here directly.
    std::map<QString, QString> uploads;
    // A set, so a token named by several records counts once.
    std::set<QString> inRecords;
};

Named namedIn(const QString &database)
{
    // Two passes over one database: first the uploads that have a token, then the tokens found in
    // record bodies. The callers compare the two to see whether a backup is complete in itself.
    Named n;
    {
        QSqlDatabase db = openDirect(database, QStringLiteral("named"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT token, sha256 FROM uploads WHERE token IS NOT NULL"));
        while (q.next())
            n.uploads[q.value(0).toString()] = q.value(1).toString();
        q.exec(QStringLiteral("SELECT body FROM records"));
        static const QRegularExpression marker(QStringLiteral("darta-server:attachments/([^/]+)/"));
        while (q.next()) {
            // One match is taken per record body, which suits records that carry at most one
            // attachment. A body holding darta-server:attachments/abc/x.pdf gives abc, because the
            // capture stops at the next slash.
            const auto m = marker.match(q.value(0).toString());
            if (m.hasMatch()) n.inRecords.insert(m.captured(1));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("named"));
    return n;
}

// The first two digits of the digest name a subfolder: a file whose digest starts with ab12 lies
// in files/ab/ under its full digest. The same layout holds for the live folder and for a backup's
// .attachments folder, so both are checked with this function.
QString keptFile(const QString &root, const QString &sha)
{
    return root + QStringLiteral("/files/") + sha.left(2) + QLatin1Char('/') + sha;
}

#ifdef Q_OS_UNIX
// Whether any process holds the database's lock (the test's own view of it).
bool lockHeld(const QString &database)
{
    const int fd = ::open(QFile::encodeName(database + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CLOEXEC);
    // The lock file may not exist yet while a command is starting. That counts as not held, which
    // lets a caller poll this function until the lock appears.
    if (fd < 0) return false;
    // Zeroed fields give a start and a length of 0, and a length of 0 means to the end of the
    // file, so the question covers the whole lock file.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_GETLK takes no lock. It asks whether a write lock could be placed, and the kernel either
    // overwrites fl with a conflicting lock or sets l_type to F_UNLCK. A process's own locks never
    // conflict with itself, so this sees locks held by other processes, such as the server or a
    // command.
    const bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
#endif

// Creations and uploads sent four and one at a time until told to stop: every
// answered darta number, and every upload a record was created with.
class Load
{
public:
    // The server is kept by reference and must outlive this object.
    Load(ServerProcess &s, const QString &token) : m_server(s), m_token(token.toUtf8()) {}

    // Starts four chains of creations and three of uploads. Each chain sends its next request from
    // the answer to the one before, so at most seven requests are in flight however fast or slow
    // the server is.
    void start()
    {
        for (int i = 0; i < 4; ++i)
            create();
        for (int i = 0; i < 3; ++i)
            upload();
    }
    // Stops chains from beginning another round but cancels nothing. An upload already under way
    // still runs through its remaining steps and creates its record, so the numbers are final only
    // once inFlight() is 0.
    void stop() { m_writing = false; }
    [[nodiscard]] int inFlight() const { return m_inFlight; }
    [[nodiscard]] int failures() const { return m_failures; }
    // Counts distinct numbers, including those of the records that uploads were attached to, not
    // requests sent.
    [[nodiscard]] qint64 answered() const { return qint64(m_numbers.size()); }
    // The set is ordered, so its last element is the greatest number answered; 0 stands for none
    // yet.
    [[nodiscard]] qint64 highest() const { return m_numbers.empty() ? 0 : *m_numbers.rbegin(); }
    // Rises when the last step of an upload chain is answered, after the record that names the
    // file, so an announced or half-sent upload is not included.
    [[nodiscard]] int uploads() const { return m_uploads; }
    [[nodiscard]] QString fiscalYear() const { return m_fiscalYear; }

private:
    QNetworkRequest req(const QString &path) const
    {
        QNetworkRequest r(m_server.url(path));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        r.setRawHeader("Authorization", "Bearer " + m_token);
        return r;
    }

    // Calls `then` with the answer's status and body; counts the request in flight.
    // A 429 (one user's writes are bounded by a rate) is sent again after the
    // wait the server names, as the client would.
    void send(const QByteArray &method, const QString &path, const QByteArray &body,
              std::function<void(int, QByteArray)> then)
    {
        // Counted before sending and released when the answer is handled, so a request waiting to
        // be sent again after a 429 still counts as in flight.
        ++m_inFlight;
        // The body is passed as a byte array and captured again below, so the same request can be
        // repeated unchanged after a 429.
        QNetworkReply *reply = m_nam.sendCustomRequest(req(path), method, body);
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, method, path, body, then] {
                             // Without an HTTP answer, as when the connection breaks, the
                             // attribute is empty and the status becomes 0. The callers see it as
                             // any other unexpected status and count a failure.
                             const int status =
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             // A missing or unreadable header gives 0, which the clamp below turns
                             // into one second.
                             const int wait = reply->rawHeader("Retry-After").toInt();
                             const QByteArray answer = reply->readAll();
                             reply->deleteLater();
                             if (status == 429) {
                                 // The wait is held between 1 and 5 seconds: a header of 3 waits
                                 // 3000 ms, and 60 waits 5000 ms, so a long wait cannot use up the
                                 // test's own time limit. The network manager is the timer's
                                 // context, so a pending repeat is dropped when this object is
                                 // destroyed.
                                 QTimer::singleShot(std::clamp(wait, 1, 5) * 1000, &m_nam,
                                                    [this, method, path, body, then] {
                                                        // Released just before send counts the request
                                                        // again, within one event, so a test polling
                                                        // inFlight() cannot see a false 0 in between.
                                                        --m_inFlight;
                                                        send(method, path, body, then);
                                                    });
                                 return;
                             }
                             // The count drops before the callback runs, and the callback sends
                             // the chain's next request within the same event. A polling test
                             // therefore sees 0 only when every chain has really ended.
                             --m_inFlight;
                             then(status, answer);
                         });
    }

    // Shared by plain creations and by the last step of an upload, so both kinds of record feed
    // the same set of numbers and the same failure count.
    void created(int status, const QByteArray &body)
    {
        // Anything but 201 is a failure and adds no number. The test requires the failure count to
        // be 0 at the end, so highest() is then known to cover every answered creation.
        if (status != 201) {
            ++m_failures;
            return;
        }
        const json r = json::parse(body.toStdString(), nullptr, false);
        m_numbers.insert(r.value("dartaNumber", qint64(0)));
        // The last answer wins. The restore test needs the year to build the line it expects about
        // continued numbering.
        m_fiscalYear = QString::fromStdString(r.value("financialYear", std::string()));
    }

    void create()
    {
        const std::string subject = "पत्र " + std::to_string(++m_sent);
        send("POST", QStringLiteral("/dartas"),
             QByteArray::fromStdString(json{{"subject", subject}}.dump()),
             [this](int status, const QByteArray &body) {
                 created(status, body);
                 // A chain goes on after a failure too. The failure is already counted, and the
                 // load on the server stays the same for the rest of the run.
                 if (m_writing) create();
             });
    }

    // One chain runs through four requests: announce the file, send its bytes, complete the
    // upload, then create a record that names the address the server returned. Each step starts
    // from the answer to the one before, since it needs the id or the address given there.
    void upload()
    {
        // Different bytes each time: each upload is a file of its own.
        const QByteArray bytes = QByteArray(150 * 1024, char('a' + m_uploads % 26)) +
                                 QByteArray::number(m_uploads) + "-" +
                                 QByteArray::number(QCoreApplication::applicationPid());
        // Size and digest are announced before any bytes are sent, and both are computed from the
        // very array that the PUT sends.
        const QByteArray announce = QByteArray::fromStdString(json{
            {"name", "पत्र.pdf"},
            {"type", "application/pdf"},
            {"size", bytes.size()},
            {"sha256", sha256(bytes).toStdString()}}.dump());
        // A failure at any of the first three steps abandons the upload and starts a new one from
        // its announcement, with no attempt to resume. Captured by value, because the callbacks
        // that use it run after this function has returned.
        const auto failed = [this] {
            ++m_failures;
            if (m_writing) upload();
        };
        send("POST", QStringLiteral("/attachments"), announce,
             [this, bytes, failed](int status, const QByteArray &body) {
                 if (status != 201) return failed();
                 const QString id = QString::fromStdString(
                     json::parse(body.toStdString(), nullptr, false).value("id", std::string()));
                 // The whole file goes up as part 0, so the upload can be completed right after
                 // this single part.
                 send("PUT", QStringLiteral("/attachments/%1/parts/0").arg(id), bytes,
                      [this, id, failed](int status, const QByteArray &) {
                          if (status != 204) return failed();
                          send("POST", QStringLiteral("/attachments/%1/complete").arg(id), {},
                               [this, failed](int status, const QByteArray &body) {
                                   if (status != 200 && status != 201) return failed();
                                   const std::string url =
                                       json::parse(body.toStdString(), nullptr, false)
                                           .value("url", std::string());
                                   send(
                                       "POST", QStringLiteral("/dartas"),
                                       QByteArray::fromStdString(
                                           json{{"subject", "संलग्न"}, {"attachedFile", url}}.dump()),
                                       [this](int status, const QByteArray &body) {
                                           created(status, body);
                                           // Counted after created() whatever the status was. A
                                           // failed creation is in m_failures as well, and the
                                           // test checks that separately.
                                           ++m_uploads;
                                           if (m_writing) upload();
                                       });
                               });
                      });
             });
    }

    ServerProcess &m_server;
    QByteArray m_token;
    QNetworkAccessManager m_nam;
    // Ordered and free of duplicates: highest() relies on the order, answered() on the size.
    std::set<qint64> m_numbers;
    QString m_fiscalYear;
    int m_inFlight = 0, m_failures = 0, m_sent = 0, m_uploads = 0;
    // Read by each chain when it has finished a round, to decide whether to start the next one.
    bool m_writing = true;
};

} // namespace

// Runs the real server program, both as a server and as single commands, and judges it by exit
// codes, messages, HTTP answers and the database files themselves. Qt Test calls each private slot
// as a test, and a slot ending in _data supplies the rows for the slot of the same name. Each test
// sets up servers of its own, so none depends on what another left behind. The usual path is to
// start, write records, stop, run a command, then start again and see what number the next
// creation gets.
class TestBackupRestore : public QObject
{
    Q_OBJECT

private slots:
    // A backup taken while creations and uploads go on names no upload it lacks;
    // restored into an empty attachments folder, every named file is served again,
    // and numbering continues after the numbers given since the backup.
    void backupDuringLoadThenRestore()
    {
        // Declared before the server, so the folder with the attachments and backups outlives it.
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("attachments"));
        ServerProcess s(withUser({QStringLiteral("--attachments"), live}));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = token(signIn(s, kPhone, kPassword));
        QVERIFY(!t.isEmpty());

        Load load(s, t);
        load.start();
        // Waits until there is something to lose: 12 finished uploads and 60 numbers, which
        // include the records of those uploads. Starting a backup sooner could leave it with too
        // few attachments to prove anything.
        QTRY_VERIFY_WITH_TIMEOUT(load.uploads() >= 12 && load.answered() >= 60, 60000);

        // Three backups one after the other while the load goes on; the last is restored.
        QString backupFile;
        qint64 atBackupEnd = 0;
        for (int round = 0; round < 3; ++round) {
            // A new name for each round, so every backup is written to a path that does not exist
            // yet.
            backupFile = dir.filePath(QStringLiteral("backup-%1.sqlite").arg(round));
            const qint64 atBackupStart = load.answered();
            const int uploadsAtStart = load.uploads();
            // Run through a QProcess and polled, because the load's requests live in this
            // process's event loop. A blocking wait would stall them, and the backup would meet no
            // writes at all.
            QProcess backup;
            backup.start(ServerProcess::binaryPath(),
                         {QStringLiteral("backup"), QStringLiteral("--database"), s.databasePath(),
                          QStringLiteral("--output"), backupFile, QStringLiteral("--attachments"),
                          live});
            QTRY_VERIFY_WITH_TIMEOUT(backup.state() == QProcess::NotRunning, 60000);
            // Taken after the command has ended, and the value of the last round is the one used
            // below. It marks how many numbers existed when that backup was finished.
            atBackupEnd = load.answered();
            qInfo("during backup %d: %lld creations and %d uploads answered", round,
                  static_cast<long long>(atBackupEnd - atBackupStart),
                  load.uploads() - uploadsAtStart);
            QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
            const QString folder = backupFile + QStringLiteral(".attachments");
            QVERIFY(QFileInfo(folder).isDir());
            // Every upload the backup's records name is in it, whole.
            const Named named = namedIn(backupFile);
            // Keeps the loop below from passing on an empty set. The 12 uploads waited for before
            // the first backup leave room for this lower bound.
            QVERIFY(named.inRecords.size() >= 8);
            for (const QString &id : named.inRecords) {
                // The record and the upload it names must come from the same moment. A record
                // copied later than the uploads table would name a token that is missing here.
                QVERIFY2(named.uploads.count(id), qPrintable(QStringLiteral("upload %1").arg(id)));
                const QString sha = named.uploads.at(id);
                // The digest is computed again from the copied bytes, so a truncated file fails
                // just as a missing one does.
                QCOMPARE(sha256(readAll(keptFile(folder, sha))), sha.toLatin1());
            }
        }
        // Numbers given after the backup, which a restore must not give again.
        QTRY_VERIFY_WITH_TIMEOUT(load.answered() >= atBackupEnd + 30, 60000);
        load.stop();
        // Uploads caught halfway still create their records after stop(). Reading the highest
        // number before they finish would make the expected numbering too low.
        QTRY_COMPARE_WITH_TIMEOUT(load.inFlight(), 0, 30000);
        QCOMPARE(load.failures(), 0);
        const Named named = namedIn(backupFile);
        const qint64 highest = load.highest();
        const qint64 inBackup = scalar(backupFile, QStringLiteral("SELECT MAX(number) FROM records"
                                                                  " WHERE register = 'darta'"));
        // Makes sure the backup really lacks numbers. Without a gap, the checks on continued
        // numbering would hold even for a restore that started again from the backup's own last
        // number.
        QVERIFY(inBackup < highest);
        // Counted after the load has ended, to be compared with the database that the restore sets
        // aside.
        const qint64 before =
            scalar(s.databasePath(), QStringLiteral("SELECT COUNT(*) FROM records"));

        // Restore refuses a database that a running server holds, as restoreRefusedWhileHeld
        // shows, so the server has to stop first.
        s.stop();
        // A folder other than the live one, so any file served after the restore must have come
        // out of the backup.
        const QString restoredFolder = dir.filePath(QStringLiteral("restored-attachments"));
        const auto restored = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                                     s.databasePath(), QStringLiteral("--input"), backupFile,
                                     QStringLiteral("--attachments"), restoredFolder});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        const QString out = QString::fromUtf8(restored.out);
        // With a backup that ends at 140 and a highest answered number of 172, the line must say
        // that numbering continues from 173 and that the backup lacks 141-172.
        QVERIFY2(out.contains(QStringLiteral("darta %1: numbering continues from %2; the backup "
                                             "lacks %3-%4")
                                  .arg(load.fiscalYear())
                                  .arg(highest + 1)
                                  .arg(inBackup + 1)
                                  .arg(highest)),
                 restored.out.constData());
        // The load creates darta records alone, so the count of the whole records table is also
        // the darta count, and chalani must be 0.
        QVERIFY2(out.contains(QStringLiteral("1 users, %1 darta records")
                                  .arg(scalar(backupFile, QStringLiteral("SELECT COUNT(*) FROM "
                                                                         "records"))) +
                              QStringLiteral(", 0 chalani records")),
                 restored.out.constData());
        // The replaced database, whole (its write-ahead log kept with it).
        const QRegularExpression keptLine(QStringLiteral("kept as (\\S+)"));
        const auto kept = keptLine.match(out);
        QVERIFY2(kept.hasMatch(), restored.out.constData());
        // The same count as before the restore shows that the last writes are in the kept copy
        // too, and not just those already moved into the main file.
        QCOMPARE(scalar(kept.captured(1), QStringLiteral("SELECT COUNT(*) FROM records")), before);

        // No users are given here: signing in below works because the account came back with the
        // restored database.
        ServerProcess again({.database = s.databasePath(),
                             .extraServeArgs = {QStringLiteral("--attachments"), restoredFolder}});
        QVERIFY2(again.start(), qPrintable(again.errorString()));
        const QString t2 = token(signIn(again, kPhone, kPassword));
        const Answer list = request("GET", again.url(QStringLiteral("/dartas")), {}, auth(t2));
        QCOMPARE(list.status, 200);
        int served = 0;
        for (const json &r : list.parsed()) {
            const QString url = QString::fromStdString(r.value("attachedFile", std::string()));
            if (url.isEmpty()) continue;
            // Requested without a token, as the address in the answer is enough to fetch the file.
            const Answer file = request("GET", QUrl(url));
            QCOMPARE(file.status, 200);
            ++served;
        }
        // Each upload was attached to exactly one record, so the number of files served must equal
        // the number of tokens named in the backup. A record or file lost on the way makes it
        // smaller.
        QCOMPARE(served, int(named.inRecords.size()));
        const Answer next = request("POST", again.url(QStringLiteral("/dartas")),
                                    R"({"subject":"पछिको"})", auth(t2));
        QCOMPARE(next.status, 201);
        // The first creation after the restore follows the highest number ever answered, not the
        // highest in the backup, so no number already given on paper is used twice.
        QCOMPARE(next.parsed().value("dartaNumber", qint64(0)), highest + 1);
    }

    // A backup must hold every file a record names; a file of an upload no record
    // names may have been reclaimed, and is copied only where it still is.
    void backupHoldsWhatRecordsName()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("attachments"));
        ServerProcess s(withUser({QStringLiteral("--attachments"), live}));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = token(signIn(s, kPhone, kPassword));
        // Takes one file through announcement, part and completion, and returns its address. The
        // steps are not checked one by one; an answer without an address gives an empty string,
        // which the callers test for.
        const auto uploadOf = [&](const QByteArray &bytes) {
            const Answer a =
                request("POST", s.url(QStringLiteral("/attachments")),
                        QByteArray::fromStdString(json{{"name", "a.pdf"},
                                                       {"type", "application/pdf"},
                                                       {"size", bytes.size()},
                                                       {"sha256", sha256(bytes).toStdString()}}
                                                      .dump()),
                        auth(t));
            const QString id = QString::fromStdString(a.parsed().value("id", std::string()));
            request("PUT", s.url(QStringLiteral("/attachments/%1/parts/0").arg(id)), bytes,
                    auth(t));
            return request("POST", s.url(QStringLiteral("/attachments/%1/complete").arg(id)), {},
                           auth(t))
                .parsed()
                .value("url", std::string());
        };
        const std::string named = uploadOf("named by a record");
        QVERIFY(!named.empty());
        // Completed like the first one, but its address is dropped, so no record ever names this
        // file.
        QVERIFY(!uploadOf("named by no record").empty());
        QCOMPARE(request("POST", s.url(QStringLiteral("/dartas")),
                         QByteArray::fromStdString(
                             json{{"subject", "s"}, {"attachedFile", named}}.dump()),
                         auth(t))
                     .status,
                 201);
        s.stop();
        const auto backupTo = [&](const QString &name) {
            return s.run({QStringLiteral("backup"), QStringLiteral("--database"), s.databasePath(),
                          QStringLiteral("--output"), dir.filePath(name),
                          QStringLiteral("--attachments"), live});
        };
        // Removes the file that no record names, as if it had been reclaimed. The backup must
        // still succeed.
        QVERIFY(QFile::remove(keptFile(live, QString::fromLatin1(sha256("named by no record")))));
        const auto kept = backupTo(QStringLiteral("a.sqlite"));
        QVERIFY2(kept.exitCode == 0, kept.err.constData());
        QVERIFY(QFile::exists(keptFile(dir.filePath(QStringLiteral("a.sqlite.attachments")),
                                       QString::fromLatin1(sha256("named by a record")))));
        // Now the file a record does name is gone as well, and the same command must refuse.
        QVERIFY(QFile::remove(keptFile(live, QString::fromLatin1(sha256("named by a record")))));
        const auto refused = backupTo(QStringLiteral("b.sqlite"));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("lacks 1 of the files the records name"),
                 refused.err.constData());
        // A refused backup leaves neither the database file nor its folder behind, so nobody can
        // take a partial copy for a complete one.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b.sqlite"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b.sqlite.attachments"))));
    }

    // Numbers an import keeps from paper count as given once the import is stored;
    // a dry run gives none.
    void importedNumbersOutliveARestore()
    {
        QTemporaryDir dir;
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        s.stop();
        // Taken while the database holds no records, so any number given later is one that this
        // backup lacks.
        const QString backupFile = dir.filePath(QStringLiteral("empty.sqlite"));
        const auto b = s.run({QStringLiteral("backup"), QStringLiteral("--database"),
                              s.databasePath(), QStringLiteral("--output"), backupFile});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        const QString csv = dir.filePath(QStringLiteral("register.csv"));
        {
            QFile f(csv);
            // The rows carry their own numbers, 5 and 9, with a gap between them, and dates that
            // fall in the fiscal year 2081/82.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("दर्ता नं.,मिति,विषय\n5,2081-04-15,पहिलो\n9,2081-04-16,दोस्रो\n");
        }
        const QStringList import{QStringLiteral("import"),
                                 QStringLiteral("--database"),
                                 s.databasePath(),
                                 QStringLiteral("--kind"),
                                 QStringLiteral("darta"),
                                 QStringLiteral("--input"),
                                 csv,
                                 QStringLiteral("--user"),
                                 kPhone};
        const QStringList restore{QStringLiteral("restore"), QStringLiteral("--database"),
                                  s.databasePath(), QStringLiteral("--input"), backupFile};
        // The dry run has to be checked before the real import. Afterwards the numbers would count
        // as given, and the test could no longer tell which run had caused it.
        const auto dry = s.run(QStringList(import) << QStringLiteral("--dry-run"));
        QVERIFY2(dry.exitCode == 0, dry.err.constData());
        const auto afterDry = s.run(restore);
        QVERIFY2(afterDry.exitCode == 0, afterDry.err.constData());
        // No line about that fiscal year means the dry run left no trace in the numbering.
        QVERIFY2(!afterDry.out.contains("darta 2081/82"), afterDry.out.constData());
        const auto stored = s.run(import);
        QVERIFY2(stored.exitCode == 0, stored.err.constData());
        const auto afterImport = s.run(restore);
        QVERIFY2(afterImport.exitCode == 0, afterImport.err.constData());
        // The highest imported number decides: after 9 the next is 10. The missing range starts at
        // 1 because the backup holds no number at all, though the import used just 5 and 9 of it.
        QVERIFY2(afterImport.out.contains("darta 2081/82: numbering continues from 10; the "
                                          "backup lacks 1-9"),
                 afterImport.out.constData());
    }

    // Each row makes one change to a real backup, apart from the first, which builds a file
    // holding a version and nothing else. The expected reason names the object at fault, so a row
    // cannot pass because the file was refused for some other cause.
    void restoreRefusesUntrusted_data()
    {
        QTest::addColumn<QStringList>("edit"); // run in a real backup; "only version": none
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("only a schema version")
            << QStringList{QStringLiteral("only version")} << QByteArray("it lacks the");
        // A trigger is stored in the file and would run with the server's own writes after a
        // restore. This one would make every user an administrator at the next new session.
        QTest::newRow("a trigger of its own")
            << QStringList{QStringLiteral("CREATE TRIGGER admins AFTER INSERT ON tokens BEGIN "
                                          "UPDATE users SET is_admin = 1; END")}
            << QByteArray("it holds the trigger admins");
        QTest::newRow("a view of its own")
            << QStringList{QStringLiteral("CREATE VIEW v AS SELECT phone FROM users")}
            << QByteArray("it holds the view v");
        QTest::newRow("an index dropped") << QStringList{QStringLiteral("DROP INDEX tokens_user")}
                                          << QByteArray("it lacks the index tokens_user");
        // The schema version is current, but the index is one that belongs to an older schema;
        // migrationKeepsCopy recreates it for version 4. An extra index is refused just like a
        // missing one.
        QTest::newRow("the index the versions index replaced")
            << QStringList{QStringLiteral("CREATE INDEX records_register ON records(register, id)")}
            << QByteArray("it holds the index records_register");
        QTest::newRow("a column changed")
            << QStringList{QStringLiteral("ALTER TABLE users ADD COLUMN note TEXT")}
            << QByteArray("its table users differs");
        // Sessions are deleted before the users they belong to, so the file stays consistent and
        // the missing users are the sole reason to refuse it.
        QTest::newRow("no users") << QStringList{QStringLiteral("DELETE FROM tokens"),
                                                 QStringLiteral("DELETE FROM users")}
                                  << QByteArray("holds no users");
        // No user has the id 999. The insert succeeds because editSqlite works with foreign keys
        // off, so the restore's own check has to find the broken reference.
        QTest::newRow("a session of no user")
            << QStringList{QStringLiteral("INSERT INTO tokens (lookup, hash, user_id, created_at,"
                                          " expires_at) VALUES ('x', x'00', 999, 0, 0)")}
            << QByteArray("do not fit");
    }
    // A refused backup leaves the database as it was, with nothing beside it.
    void restoreRefusesUntrusted()
    {
        QFETCH(QStringList, edit);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QVERIFY(!token(signIn(s, kPhone, kPassword)).isEmpty()); // a session to copy
        const QString input = dir.filePath(QStringLiteral("in.sqlite"));
        // This text is a marker and is never run as SQL; it selects the branch that builds the
        // file by hand.
        if (edit == QStringList{QStringLiteral("only version")}) {
            QVERIFY(editSqlite(input, {QStringLiteral("CREATE TABLE schema_version (version "
                                                      "INTEGER NOT NULL)"),
                                       QStringLiteral("INSERT INTO schema_version VALUES (5)")}));
        } else {
            const auto b = s.run({QStringLiteral("backup"), QStringLiteral("--database"),
                                  s.databasePath(), QStringLiteral("--output"), input});
            QVERIFY2(b.exitCode == 0, b.err.constData());
            QVERIFY(editSqlite(input, edit));
        }
        s.stop();
        // Read after the server has stopped, so nothing else writes to the file and a difference
        // below can come from the restore alone.
        const QByteArray original = readAll(s.databasePath());
        const auto r = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                              s.databasePath(), QStringLiteral("--input"), input});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(reason), r.err.constData());
        QCOMPARE(readAll(s.databasePath()), original);
        const QStringList beside =
            QFileInfo(s.databasePath())
                .dir()
                .entryList({QFileInfo(s.databasePath()).fileName() + QStringLiteral(".*")});
        // The filter lists names that start with the database's own name and a dot. The short stem
        // matches both "restore" and "restored", so a leftover working file is found under either
        // spelling.
        for (const QString &name : beside)
            QVERIFY2(!name.contains(QStringLiteral("restor")), qPrintable(name));
    }

    void restoreRefusedWhileHeld_data()
    {
        QTest::addColumn<QStringList>("command"); // DB stands for the database
        QTest::addColumn<QByteArray>("named");
        // An empty command means that the running server itself is the holder.
        QTest::newRow("serve") << QStringList() << QByteArray("darta-server serve (pid ");
        // Waits for its password on standard input, holding the database meanwhile.
        QTest::newRow("add-user") << args({"add-user", "--database", "DB", "--phone", "9833333333",
                                           "--name", "Hari"})
                                  << QByteArray("darta-server add-user (pid ");
        QTest::newRow("set-password")
            << args({"set-password", "--database", "DB", "--phone", "9811111111"})
            << QByteArray("darta-server set-password (pid ");
    }
    // Restore names the command that holds the database, and changes nothing.
    void restoreRefusedWhileHeld()
    {
#ifdef Q_OS_UNIX
        QFETCH(QStringList, command);
        QFETCH(QByteArray, named);
        QTemporaryDir dir;
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString input = dir.filePath(QStringLiteral("in.sqlite"));
        const auto b = s.run({QStringLiteral("backup"), QStringLiteral("--database"),
                              s.databasePath(), QStringLiteral("--output"), input});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        QProcess holder;
        if (!command.isEmpty()) {
            // The server has to let go of the database before the command can take its lock.
            s.stop();
            // Replaces the letters DB wherever they occur in an argument, so the other arguments
            // of a row must not contain them.
            command.replaceInStrings(QStringLiteral("DB"), s.databasePath());
            holder.start(ServerProcess::binaryPath(), command);
            QVERIFY(holder.waitForStarted());
            // A started process has not necessarily taken the lock yet. Restoring too early would
            // find the database free, so the test waits until the lock can be seen from outside.
            QTRY_VERIFY_WITH_TIMEOUT(lockHeld(s.databasePath()), 20000);
        }
        const QByteArray original = readAll(s.databasePath());
        const auto refused = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                                    s.databasePath(), QStringLiteral("--input"), input});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(named), refused.err.constData());
        QVERIFY2(refused.err.contains("stop it first"), refused.err.constData());
        QCOMPARE(readAll(s.databasePath()), original);
        if (command.isEmpty()) {
            s.stop();
        } else {
            // The command has been waiting for this line. Closing the channel afterwards marks the
            // end of its input, and its exit code of 0 shows that the refused restore did not
            // disturb it.
            holder.write("a new long password\n");
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(30000));
            QVERIFY2(holder.exitCode() == 0, holder.readAllStandardError().constData());
        }
        // The same restore with the same input succeeds once the holder is gone, so the refusal
        // was about the lock and not about the backup.
        const auto done = s.run({QStringLiteral("restore"), QStringLiteral("--database"),
                                 s.databasePath(), QStringLiteral("--input"), input});
        QVERIFY2(done.exitCode == 0, done.err.constData());
#else
        QSKIP("the lock's holder is found on Unix");
#endif
    }

    void setCounter_data()
    {
        QTest::addColumn<QString>("next"); // "" keeps --next out
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fiscalYear"); // "FY": the records' fiscal year
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<qint64>("nextNumber"); // of the next creation
        // The test makes three creations first, numbers 1 to 3, so 4 would come next without the
        // command. Here the next creation jumps to 100.
        QTest::newRow("raised") << QStringLiteral("100") << QStringLiteral("darta")
                                << QStringLiteral("FY") << 0
                                << QByteArray("numbering continues from 100") << qint64(100);
        // The lowest value accepted: one past the highest number given, which changes nothing.
        QTest::newRow("the same") << QStringLiteral("4") << QStringLiteral("darta")
                                  << QStringLiteral("FY") << 0 << QByteArray("continues from 4")
                                  << qint64(4);
        // Refused with exit code 1, because 2 has already been given. Wrong arguments, as in the
        // last three rows, exit with 2 instead.
        QTest::newRow("never lowered")
            << QStringLiteral("2") << QStringLiteral("darta") << QStringLiteral("FY") << 1
            << QByteArray("has given numbers up to 3; its numbering continues from 4") << qint64(4);
        // Each register has a counter of its own, so raising chalani to 50 leaves darta at 4.
        QTest::newRow("another register")
            << QStringLiteral("50") << QStringLiteral("chalani") << QStringLiteral("FY") << 0
            << QByteArray("continues from 50") << qint64(4);
        QTest::newRow("unknown kind")
            << QStringLiteral("9") << QStringLiteral("letters") << QStringLiteral("FY") << 2
            << QByteArray("darta or chalani") << qint64(4);
        // The form is right, but the second part must be the year after the first.
        QTest::newRow("not a fiscal year")
            << QStringLiteral("9") << QStringLiteral("darta") << QStringLiteral("2081/83") << 2
            << QByteArray("like 2081/82") << qint64(4);
        QTest::newRow("no number")
            << QStringLiteral("0") << QStringLiteral("darta") << QStringLiteral("FY") << 2
            << QByteArray("a number from 1") << qint64(4);
    }
    void setCounter()
    {
        QFETCH(QString, next);
        QFETCH(QString, kind);
        QFETCH(QString, fiscalYear);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        QFETCH(qint64, nextNumber);
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = token(signIn(s, kPhone, kPassword));
        QString fy;
        for (int i = 0; i < 3; ++i) {
            const Answer a =
                request("POST", s.url(QStringLiteral("/dartas")), R"({"subject":"x"})", auth(t));
            QCOMPARE(a.status, 201);
            // The fiscal year comes from the server's answer, so the rows can say FY and stay
            // valid in any year.
            fy = QString::fromStdString(a.parsed().value("financialYear", std::string()));
        }
        s.stop();
        if (fiscalYear == QLatin1String("FY")) fiscalYear = fy;
        const auto r =
            s.run({QStringLiteral("set-counter"), QStringLiteral("--database"), s.databasePath(),
                   QStringLiteral("--kind"), kind, QStringLiteral("--fiscal-year"), fiscalYear,
                   QStringLiteral("--next"), next});
        QCOMPARE(r.exitCode, exitCode);
        // Both streams are joined, so a row need not say whether its message is expected as output
        // or as an error.
        QVERIFY2((r.out + r.err).contains(said), (r.out + r.err).constData());
        // A new server on the same file shows that the counter was stored in the database.
        ServerProcess again({.database = s.databasePath()});
        QVERIFY2(again.start(), qPrintable(again.errorString()));
        const QString t2 = token(signIn(again, kPhone, kPassword));
        const Answer created =
            request("POST", again.url(QStringLiteral("/dartas")), R"({"subject":"y"})", auth(t2));
        QCOMPARE(created.status, 201);
        QCOMPARE(created.parsed().value("dartaNumber", qint64(0)), nextNumber);
    }

    // SQLite to PostgreSQL and back: everything comes along, a creation and add-user
    // work on the copy, and a target that holds records is refused.
    void copyBetweenBackends()
    {
        if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) QSKIP("DC_TEST_PG_URL is not set");
        QTemporaryDir dir;
        const QString att = dir.filePath(QStringLiteral("att"));
        ServerProcess::Options o;
        o.seedDemo = true;
        o.extraServeArgs = {QStringLiteral("--attachments"), att};
        ServerProcess s(o);
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const ServerProcess::User admin = s.demoUsers().first();
        const QString t = token(signIn(s, admin.phone, admin.password));
        QVERIFY(!t.isEmpty());
        // Sent with an idempotency key and kept whole, so that the copy can be asked the same
        // question again later.
        const Answer replayed =
            request("POST", s.url(QStringLiteral("/dartas")), R"({"subject":"एक पटक"})",
                    {{"Authorization", bearer(t)}, {"Idempotency-Key", "k1"}});
        QCOMPARE(replayed.status, 201);
        const Answer chalani =
            request("POST", s.url(QStringLiteral("/chalanis")), R"({"subject":"चलानी"})", auth(t));
        QCOMPARE(chalani.status, 201);
        s.stop();

        // Copy wants a target without records or users, so the test begins with a fresh database.
        const QString pg = freshPostgresDatabase();
        const auto copied = s.run({QStringLiteral("copy"), QStringLiteral("--from"),
                                   s.databasePath(), QStringLiteral("--to"), pg});
        QVERIFY2(copied.exitCode == 0, copied.err.constData());
        QVERIFY2(copied.out.contains("numbering continues from"), copied.out.constData());
        for (const char *table : {"users", "tokens", "records", "record_history", "counters",
                                  "idempotency", "uploads", "departments"})
            QCOMPARE(
                scalar(pg, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                scalar(s.databasePath(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));

        // The first copy filled the target, so the same command must now refuse and not mix two
        // offices' records.
        const auto again = s.run({QStringLiteral("copy"), QStringLiteral("--from"),
                                  s.databasePath(), QStringLiteral("--to"), pg});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("holds no records or users yet"), again.err.constData());

        ServerProcess onPg(
            {.database = pg, .extraServeArgs = {QStringLiteral("--attachments"), att}});
        QVERIFY2(onPg.start(), qPrintable(onPg.errorString()));
        // The session, the idempotency answer and the numbering came along.
        const Answer same =
            request("POST", onPg.url(QStringLiteral("/dartas")), R"({"subject":"एक पटक"})",
                    {{"Authorization", bearer(t)}, {"Idempotency-Key", "k1"}});
        QCOMPARE(same.status, 201);
        QCOMPARE(same.headers.value("idempotent-replayed"), QByteArray("true"));
        // The stored answer is returned byte for byte. The next creation below gets the number
        // right after it, so the repeated request made no second record.
        QCOMPARE(same.body, replayed.body);
        const Answer created =
            request("POST", onPg.url(QStringLiteral("/dartas")), R"({"subject":"नयाँ"})", auth(t));
        QCOMPARE(created.status, 201);
        QCOMPARE(created.parsed().value("dartaNumber", qint64(0)),
                 replayed.parsed().value("dartaNumber", qint64(0)) + 1);
        // Ids must go on above the copied ones; starting again from 1 on the new database would
        // collide with them.
        QVERIFY(created.parsed().value("id", qint64(0)) > replayed.parsed().value("id", qint64(0)));
        const Answer history = request(
            "GET",
            onPg.url(
                QStringLiteral("/dartas/%1/history").arg(replayed.parsed().value("id", qint64(0)))),
            {}, auth(t));
        QCOMPARE(history.status, 200);
        QCOMPARE(history.parsed().size(), size_t(1));
        const Answer added = request(
            "POST", onPg.url(QStringLiteral("/users")),
            R"({"phoneNumber":"9844444444","name":"नयाँ","password":"a long one 1"})", auth(t));
        QCOMPARE(added.status, 201);
        // Runs against the database while onPg is still serving it, with the password given on
        // standard input.
        const auto shell = onPg.run({QStringLiteral("add-user"), QStringLiteral("--database"), pg,
                                     QStringLiteral("--phone"), QStringLiteral("9855555555"),
                                     QStringLiteral("--name"), QStringLiteral("Gita")},
                                    "another long one\n");
        QVERIFY2(shell.exitCode == 0, shell.err.constData());
        // A PostgreSQL office restored with pg_restore continues its numbering by hand.
        const qint64 numberOnPg = created.parsed().value("dartaNumber", qint64(0));
        const QString fy =
            QString::fromStdString(created.parsed().value("financialYear", std::string()));
        // Ends with --next, so each call below appends the value it wants to try.
        const QStringList setCounter{QStringLiteral("set-counter"),
                                     QStringLiteral("--database"),
                                     pg,
                                     QStringLiteral("--kind"),
                                     QStringLiteral("darta"),
                                     QStringLiteral("--fiscal-year"),
                                     fy,
                                     QStringLiteral("--next")};
        // A number already given cannot be the next one, so the smallest value that would pass is
        // one higher.
        const auto lowered = onPg.run(QStringList(setCounter) << QString::number(numberOnPg));
        QCOMPARE(lowered.exitCode, 1);
        QVERIFY2(lowered.err.contains("never lowered"), lowered.err.constData());
        // If the last number was 7, this sets 17. The server keeps running, and its next creation
        // must already use 17 without a restart.
        const auto raised = onPg.run(QStringList(setCounter) << QString::number(numberOnPg + 10));
        QVERIFY2(raised.exitCode == 0, raised.err.constData());
        const Answer afterSet =
            request("POST", onPg.url(QStringLiteral("/dartas")), R"({"subject":"हातले"})", auth(t));
        QCOMPARE(afterSet.parsed().value("dartaNumber", qint64(0)), numberOnPg + 10);
        onPg.stop();

        // And back into a new SQLite file.
        const QString back = dir.filePath(QStringLiteral("back.sqlite"));
        const auto returned = s.run(
            {QStringLiteral("copy"), QStringLiteral("--from"), pg, QStringLiteral("--to"), back});
        QVERIFY2(returned.exitCode == 0, returned.err.constData());
        ServerProcess onSqlite({.database = back});
        QVERIFY2(onSqlite.start(), qPrintable(onSqlite.errorString()));
        // Uses the very session opened on the first SQLite database, now copied twice.
        const Answer last = request("POST", onSqlite.url(QStringLiteral("/dartas")),
                                    R"({"subject":"फेरि"})", auth(t));
        QCOMPARE(last.status, 201);
        // The hand-set number was last plus 10, so the first creation after the copy back gets
        // last plus 11: 7 leads to 17 and then 18.
        QCOMPARE(last.parsed().value("dartaNumber", qint64(0)), numberOnPg + 11);
        QCOMPARE(token(signIn(onSqlite, QStringLiteral("9855555555"),
                              QStringLiteral("another long one")))
                     .isEmpty(),
                 false);
    }

    // Before a SQLite database is migrated, a copy of it as it was is kept.
    void migrationKeepsCopy()
    {
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        s.stop();
        // Takes the current schema back to version 4 by hand. Indexes go before the column,
        // because SQLite refuses to drop a column that an index still uses. The version is lowered
        // last.
        QVERIFY(editSqlite(
            s.databasePath(),
            {QStringLiteral("DROP TABLE database_state"),
             QStringLiteral("DROP INDEX records_changes"),
             QStringLiteral("ALTER TABLE records DROP COLUMN change_number"),
             QStringLiteral("DROP TABLE uploads"), QStringLiteral("DROP INDEX records_versions"),
             QStringLiteral("CREATE INDEX records_register ON records(register, id)"),
             QStringLiteral("UPDATE schema_version SET version = 4")}));
        ServerProcess migrated({.database = s.databasePath()});
        QVERIFY2(migrated.start(), qPrintable(migrated.errorString()));
        const QRegularExpression line(QStringLiteral("the database as it was is kept in (\\S+)"));
        QRegularExpressionMatch m;
        QTRY_VERIFY((m = line.match(QString::fromUtf8(migrated.serverLog()))).hasMatch());
        QVERIFY(migrated.serverLog().contains("from schema version 4 to"));
        // The kept file still says version 4, so it was copied before the migration touched
        // anything.
        QCOMPARE(scalar(m.captured(1), QStringLiteral("SELECT version FROM schema_version")), 4);
        QCOMPARE(scalar(m.captured(1), QStringLiteral("SELECT COUNT(*) FROM users")), 1);
        migrated.stop();
        // A register's versions are read from the index alone.
        QCOMPARE(scalar(s.databasePath(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE"
                                                         " name = 'records_register'")),
                 0);
        {
            QSqlDatabase db = openDirect(s.databasePath(), QStringLiteral("plan"));
            QSqlQuery q(db);
            // This is the query whose plan matters: all ids and versions of one register, in id
            // order.
            QVERIFY(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id, version FROM records"
                                          " WHERE register = 'darta' ORDER BY id")));
            QString plan;
            while (q.next())
                plan += q.value(3).toString() + QLatin1Char('\n');
            // A covering index holds every column the query needs, so the table itself is not
            // read. No temporary B-tree means that the rows already come out of the index in id
            // order and need no sorting.
            QVERIFY2(plan.contains(QLatin1String("COVERING INDEX records_versions")) &&
                         !plan.contains(QLatin1String("TEMP B-TREE")),
                     qPrintable(plan));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plan"));
        // Once migrated, a start keeps no further copy.
        ServerProcess current({.database = s.databasePath()});
        QVERIFY2(current.start(), qPrintable(current.errorString()));
        QVERIFY(!current.serverLog().contains("as it was is kept"));
    }
};

// A main function with a core application and no GUI, so the tests run without a display yet still
// have the event loop that the network requests need. The include below is required because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
