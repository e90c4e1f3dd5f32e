/*
 * Copies an SQLite records database out to a backup file and back again, and keeps a restore and a
 * running server apart. backup() and restore() both copy with VACUUM INTO over a short-lived
 * Connection; restore() checks the backup first, builds the new file beside the old one and
 * renames it into place. It does so under an exclusive lock on the live file, on which a server
 * holds a shared one through ServeLock. Both commands return 0 when done, 1 on failure and 2 for a
 * PostgreSQL URL. Locks, umask and ownership are handled on Unix only.
 */
#include "databasefile.h"

#include "sqlmigrations.h"
#include "sqlstorage.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace databasefile {
namespace {

// Errors carry the program's name in front, results on stdout do not.
void say(FILE *to, const QString &message)
{
    std::fprintf(to, "%s%s\n", to == stderr ? "darta-server: " : "",
                 message.toLocal8Bit().constData());
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// One SQLite connection of its own, removed again when it goes.
class Connection
{
public:
    // The counter gives each connection a name of its own, since Qt replaces an existing
    // connection when a name is used again. A failure to open is not thrown but left in error(),
    // which callers check first.
    explicit Connection(const QString &path, bool readOnly)
        : m_name(QStringLiteral("databasefile-%1").arg(s_count.fetchAndAddRelaxed(1)))
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        d.setDatabaseName(path);
        // Waits up to 10,000 ms for a lock held by another process instead of failing at once.
        d.setConnectOptions(readOnly
                                ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!d.isValid())
            m_error = QStringLiteral("the Qt SQL driver for SQLite is missing");
        else if (!d.open())
            m_error = d.lastError().text();
    }
    ~Connection()
    {
        // The handle is a temporary that is gone by the next line: removeDatabase() warns when a
        // handle or query of the connection is still alive. Queries on db() must therefore end
        // before this object does.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would close and remove the same named connection twice.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    [[nodiscard]] QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    [[nodiscard]] const QString &error() const { return m_error; }

    // The schema version, 0 when the file is no database of this server.
    [[nodiscard]] int schemaVersion()
    {
        // A missing table and an empty one both give 0; in the second case there is no SQL error,
        // so the error text is empty.
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next()) {
            m_error = q.lastError().text();
            return 0;
        }
        return q.value(0).toInt();
    }

    // A copy of the whole database, written as one consistent snapshot.
    [[nodiscard]] bool vacuumInto(const QString &path)
    {
        QSqlQuery q(db());
        // The target is an expression in SQLite's grammar, so the path can be bound and needs no
        // quoting. SQLite refuses a target that exists and is not empty, which both callers see to
        // beforehand.
        if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
            m_error = q.lastError().text();
            return false;
        }
        q.addBindValue(path);
        if (!q.exec()) {
            m_error = q.lastError().text();
            return false;
        }
        return true;
    }

private:
    static inline QAtomicInt s_count;
    QString m_name;
    QString m_error;
};

// Creates what it writes as 0600 from the start, not only after a chmod.
class OwnerOnlyFiles
{
public:
#ifdef Q_OS_UNIX
    // The umask belongs to the whole process, so objects of this class live only around the copy.
    // With 077 a file asked for as 0644 is created as 0600.
    OwnerOnlyFiles() : m_old(::umask(077)) {}
    ~OwnerOnlyFiles()
    {
        ::umask(m_old);
    }

private:
    mode_t m_old;
#endif
};

bool syncFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // A descriptor opened for reading is enough, as fsync writes out the file's data whichever
    // descriptor wrote it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    // Nothing is synced here; true lets restore() go on.
    return true;
#endif
}

} // namespace

// Takes no lock of its own and relies on SQLite's, so it can run beside a server.
int backup(const QString &database, const QString &output)
{
    if (SqlStorage::isPostgresUrl(database)) {
        say(stderr, QStringLiteral("back up a PostgreSQL database with pg_dump, for example "
                                   "pg_dump -Fc -f darta.dump DBNAME"));
        return 2;
    }
    // Opening a missing path for writing would create an empty database there.
    if (!QFileInfo(database).isFile()) {
        say(stderr, QStringLiteral("no database file at ") + database);
        return 1;
    }
    // Besides protecting an older backup, this makes sure that the file removed after a failed
    // copy is one this run began.
    if (QFileInfo::exists(output)) {
        say(stderr, QStringLiteral("%1 exists; give a new file").arg(output));
        return 1;
    }
    Connection source(database, false);
    // The version is asked for only when the file could be opened; 0 then means it has no schema
    // of this server.
    if (!source.error().isEmpty() || source.schemaVersion() == 0) {
        say(stderr,
            QStringLiteral("%1 is not a records database: %2").arg(database, source.error()));
        return 1;
    }
    {
        // In a block of its own, so the old umask is back as soon as the copy is written.
        OwnerOnlyFiles ownerOnly;
        if (!source.vacuumInto(output)) {
            say(stderr, QStringLiteral("backup failed: ") + source.error());
            QFile::remove(output);
            return 1;
        }
    }
    QFile::setPermissions(output, kOwnerOnly);
    say(stdout, QStringLiteral("backed up %1 to %2").arg(database, output));
    return 0;
}

// The backup is checked in full before the live database is opened or locked, so a bad backup
// leaves it as it was.
int restore(const QString &database, const QString &input)
{
    if (SqlStorage::isPostgresUrl(database)) {
        say(stderr, QStringLiteral("restore a PostgreSQL database with pg_restore"));
        return 2;
    }
    if (!QFileInfo(input).isFile()) {
        say(stderr, QStringLiteral("no backup file at ") + input);
        return 1;
    }
    // Beside the database, so that the final rename stays within one file system.
    const QString scratch = database + QStringLiteral(".restoring");
    // Declared outside the block because the closing message uses it after the backup's connection
    // has gone.
    int version = 0;
    {
        Connection backupDb(input, true);
        if (!backupDb.error().isEmpty()) {
            say(stderr, QStringLiteral("cannot open %1: %2").arg(input, backupDb.error()));
            return 1;
        }
        QSqlQuery check(backupDb.db());
        QStringList problems;
        // SQLite answers with the single row "ok", or with one row for each problem found.
        if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
            problems << check.lastError().text();
        } else {
            while (check.next())
                problems << check.value(0).toString();
        }
        // Ends the statement, because VACUUM fails while another one is still in progress on the
        // connection.
        check.finish();
        // Exactly one row "ok" passes; an empty result is refused like a reported problem.
        if (problems != QStringList{QStringLiteral("ok")}) {
            say(stderr, QStringLiteral("%1 fails the integrity check: %2")
                            .arg(input, problems.mid(0, 5).join(QStringLiteral("; "))));
            return 1;
        }
        version = backupDb.schemaVersion();
        // Older schema versions are accepted and named in the closing message; a newer one is
        // refused, since this server does not know its tables.
        if (version < 1 || version > kSchemaVersion) {
            say(stderr, version == 0
                            ? QStringLiteral("%1 is not a records database").arg(input)
                            : QStringLiteral("%1 has schema version %2; this server knows up "
                                             "to %3")
                                  .arg(input)
                                  .arg(version)
                                  .arg(kSchemaVersion));
            return 1;
        }

#ifdef Q_OS_UNIX
        // The exclusive lock on the file being replaced: no server holds it,
        // and none starts on it until the new file is in place.
        const int fd =
            ::open(QFile::encodeName(database).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // O_CREAT above allows a restore where there is no database yet: an empty file is created
        // and locked.
        if (fd < 0) {
            say(stderr, QStringLiteral("cannot open %1: %2")
                            .arg(database, QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        // LOCK_NB makes this fail at once instead of waiting for a server to end. Any number of
        // shared locks held through ServeLock are enough to refuse it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            say(stderr, QStringLiteral("a server is using %1; stop it first").arg(database));
            return 1;
        }
#endif
        // A run that was cut short may have left one, and VACUUM INTO would refuse to write over
        // it.
        QFile::remove(scratch);
        bool ok;
        {
            OwnerOnlyFiles ownerOnly;
            // Synced before the rename, so that after a power cut the database's name does not
            // point to content that never reached the disk.
            ok = backupDb.vacuumInto(scratch) && syncFile(scratch);
        }
#ifdef Q_OS_UNIX
        // Run as root, the new file still gets the old one's owner (the service's user).
        struct stat old = {};
        // Asked of the locked descriptor, which is the old file, before the rename gives its name
        // to the new one.
        if (ok && ::geteuid() == 0 && ::fstat(fd, &old) == 0)
            ok = ::chown(QFile::encodeName(scratch).constData(), old.st_uid, old.st_gid) == 0;
#endif
        if (ok) {
            // The old write-ahead log belongs to the old file: left beside the
            // new one, SQLite would play it into it.
            QFile::remove(database + QStringLiteral("-wal"));
            // The shared-memory file is an index into that old log and goes with it.
            QFile::remove(database + QStringLiteral("-shm"));
#ifdef Q_OS_UNIX
            // One step: there is never a moment without a database file.
            ok = ::rename(QFile::encodeName(scratch).constData(),
                          QFile::encodeName(database).constData()) == 0;
#else
            // QFile::rename does not overwrite, so the old file has to go first.
            QFile::remove(database);
            ok = QFile::rename(scratch, database);
#endif
        }
#ifdef Q_OS_UNIX
        ::close(fd);
#endif
        if (!ok) {
            say(stderr, QStringLiteral("restore failed: ") + backupDb.error());
            QFile::remove(scratch);
            return 1;
        }
    }
    QFile::setPermissions(database, kOwnerOnly);
    say(stdout, QStringLiteral("restored %1 from %2 (schema version %3)")
                    .arg(database, input)
                    .arg(version));
    return 0;
}

// Closing the descriptor gives up the lock, so the object has to live as long as the server uses
// the database. A negative value means no file was opened.
ServeLock::~ServeLock()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0) ::close(m_fd);
#endif
}

// The lock is shared, so several servers can hold it on one database while a restore is kept out.
// On Unix error is written without a check and must not be null.
bool ServeLock::acquire(const QString &database, QString *error)
{
#ifdef Q_OS_UNIX
    // A missing database is created here, empty and for its owner only; SQLite
    // takes an empty file as a new database.
    m_fd = ::open(QFile::encodeName(database).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(database, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Does not wait for a restore to end. The descriptor stays in m_fd and is closed by the
    // destructor.
    if (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        *error = QStringLiteral("%1 is being restored; start the server when that has ended")
                     .arg(database);
        return false;
    }
#else
    // Without flock there is nothing to hold, and the server always starts.
    Q_UNUSED(database);
    Q_UNUSED(error);
#endif
    return true;
}

void warnOnForeignOwner(const QString &database)
{
#ifdef Q_OS_UNIX
    struct stat st = {};
    // A file that cannot be looked up gives no warning; reporting that is left to whatever opens
    // it.
    if (::stat(QFile::encodeName(database).constData(), &st) != 0) return;
    // The effective user is compared because file access is decided by it. A difference is only
    // reported and does not stop the caller.
    if (st.st_uid == ::geteuid()) return;
    say(stderr, QStringLiteral("warning: %1 belongs to another user (uid %2) than the one "
                               "running the server (uid %3); run the server and add-user as "
                               "the database's owner")
                    .arg(database)
                    .arg(st.st_uid)
                    .arg(::geteuid()));
#else
    Q_UNUSED(database);
#endif
}

} // namespace databasefile
