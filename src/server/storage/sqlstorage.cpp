/*
 * Keeps numbered records of several registers in SQLite or PostgreSQL through one named Qt
 * connection per object. The writing connection goes through connectTo(), which checks the target,
 * opens it and ends in migrate(); a reading one stops short of migrating. Writes are meant to run
 * between begin() and commit(), since a new record takes its number from a counter row and both
 * must stand or fall together. On SQLite the numbers given are also collected in memory and noted
 * beside the database just before the commit. Failures travel through setError(), which keeps the
 * message and raises a flag that takeFailure() reads and clears.
 */
#include "storage/sqlstorage.h"

#include "storage/sqlmigrations.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Qt keeps its connections in one process-wide table by name, so each SqlStorage needs a name of
// its own: the first gets darta-0, the next darta-1. Only uniqueness matters, hence the relaxed
// increment.
QAtomicInt g_connections;

// Reads by position: the indexes 0 to 11 must follow the column order in recordColumns(), and a
// column added there in the middle shifts the ones after it here.
StoredRecord readRecord(const QSqlQuery &q)
{
    StoredRecord r;
    r.id = q.value(0).toLongLong();
    r.number = q.value(1).toLongLong();
    r.fiscalYear = q.value(2).toString();
    // SQLite gives the body as the bytes stored (see recordColumns); a text
    // would be turned into UTF-16 and back.
    const QVariant body = q.value(3);
    r.body = body.typeId() == QMetaType::QByteArray ? body.toByteArray() : body.toString().toUtf8();
    r.createdAt = q.value(4).toString();
    r.updatedAt = q.value(5).toString();
    // A NULL creator turns into 0 here, and a NULL department or a name the joins did not find
    // into an empty string. This mirrors the inserts, which store NULL for an id of 0 or less and
    // for an empty department.
    r.createdById = q.value(6).toLongLong();
    r.createdByName = q.value(7).toString();
    r.departmentId = q.value(8).toString();
    r.departmentName = q.value(9).toString();
    r.version = q.value(10).toLongLong();
    r.changeNumber = q.value(11).toLongLong();
    return r;
}

// SQLite gives the body as the bytes it stores (UTF-8), PostgreSQL as text.
QString recordColumns(bool postgres)
{
    // LEFT JOIN keeps a record whose creator or department is NULL; an inner join would drop it
    // from every list. The text ends in a space because recordsWhere() glues its WHERE clause
    // straight on.
    return QStringLiteral("SELECT r.id, r.number, r.fiscal_year, ") +
           (postgres ? QStringLiteral("r.body") : QStringLiteral("CAST(r.body AS BLOB)")) +
           QStringLiteral(", r.created_at, r.updated_at, r.created_by,"
                          " u.name, r.department_id, d.name, r.version, r.change_number FROM "
                          "records r LEFT JOIN users u ON u.id = r.created_by"
                          " LEFT JOIN departments d ON d.id = r.department_id ");
}

} // namespace

// Nothing is opened or registered with Qt yet; the constructor only settles the name and the
// dialect. connectTo() adds the connection.
SqlStorage::SqlStorage(const QString &database)
    : m_database(database),
      m_connection(QStringLiteral("darta-%1").arg(g_connections.fetchAndAddRelaxed(1))),
      m_postgres(isPostgresUrl(database))
{
    // Only a database in a named file gets a number log, since the log lies beside that file.
    if (!m_postgres && !database.isEmpty() && database != QLatin1String(":memory:"))
        m_numbers = NumberLog(database);
}

SqlStorage::~SqlStorage()
{
    close();
}

bool SqlStorage::isPostgresUrl(const QString &database)
{
    return database.startsWith(QLatin1String("postgresql://")) ||
           database.startsWith(QLatin1String("postgres://"));
}

QSqlDatabase SqlStorage::db() const
{
    // The false stops Qt from reopening a closed connection as a side effect of asking for it;
    // reopening is left to recover().
    return QSqlDatabase::database(m_connection, false);
}

bool SqlStorage::exec(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql)) {
        setError(q.lastError());
        return false;
    }
    return true;
}

bool SqlStorage::open()
{
    return connectTo(false);
}

bool SqlStorage::openForReading()
{
    return connectTo(true);
}

// The settings checks come before addDatabase(), so a bad URL or an unwritable number log is
// reported with no connection registered under the name.
bool SqlStorage::connectTo(bool reader)
{
    QSqlDatabase d;
    if (m_postgres) {
        const QUrl url(m_database);
        // The path includes its leading slash, so "/" alone has size 1 and names no database; "/d"
        // is the shortest accepted.
        if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2) {
            setError(QStringLiteral("expected postgresql://user@host:port/dbname"));
            return false;
        }
        if (!url.password().isEmpty()) {
            setError(QStringLiteral("put no password in the database URL; use PGPASSWORD or "
                                    "~/.pgpass"));
            return false;
        }
        d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        d.setHostName(url.host());
        // QUrl gives -1 when the URL names no port, and the driver's default then applies.
        if (url.port() > 0) d.setPort(url.port());
        if (!url.userName().isEmpty()) d.setUserName(url.userName());
        d.setDatabaseName(url.path().mid(1));
        QStringList options;
        // The items are decoded and joined in the form Qt expects:
        // "?sslmode=require&connect_timeout=5" becomes "sslmode=require;connect_timeout=5".
        for (const auto &[k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            options << k + QLatin1Char('=') + v;
        if (!options.isEmpty()) d.setConnectOptions(options.join(QLatin1Char(';')));
    } else {
        // Must come before the driver opens the file: SQLite would create a missing one itself,
        // with a mode that depends on the umask. A reader skips this, as its read-only open
        // creates nothing.
        if (!reader && !prepareSqliteFile()) return false;
#ifdef Q_OS_UNIX
        // Refused now rather than at every creation.
        if (!reader && m_numbers.enabled() && QFileInfo::exists(m_numbers.path()) &&
            ::access(QFile::encodeName(m_numbers.path()).constData(), W_OK) != 0) {
            setError(QStringLiteral("cannot write %1; give it to the database's owner (chown)")
                         .arg(m_numbers.path()));
            return false;
        }
#endif
        d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        d.setDatabaseName(m_database);
        // The timeout is in milliseconds: a statement that meets another connection's lock waits
        // up to 10 seconds before it fails as busy.
        d.setConnectOptions(reader
                                ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!d.isValid()) {
        setError(QStringLiteral("the Qt SQL driver is missing"));
        return false;
    }
    if (!d.open()) {
        setError(d.lastError());
        return false;
    }
    // A reader ends here and never reaches migrate(), so the schema must already be current. On
    // PostgreSQL the session default makes the server refuse its writes; on SQLite the open option
    // above does so.
    if (reader)
        return !m_postgres || (exec(QStringLiteral("SET client_min_messages = warning")) &&
                               exec(QStringLiteral("SET default_transaction_read_only = on")));
    if (!m_postgres) {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            setError(QStringLiteral("cannot switch the SQLite database to WAL mode"));
            return false;
        }
        // FULL: a creation answered 201 survives a power cut, so its number is
        // never handed out again.
        if (!exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
            !exec(QStringLiteral("PRAGMA foreign_keys=ON")))
            return false;
        // Tests only: a database that fills up after N pages, as a full disk does.
        const QByteArray maxPages = qgetenv("DARTA_SERVER_TEST_MAX_PAGES");
        if (!maxPages.isEmpty() &&
            !exec(QStringLiteral("PRAGMA max_page_count=%1").arg(maxPages.toLongLong())))
            return false;
    } else if (!exec(QStringLiteral("SET client_min_messages = warning"))) {
        return false; // (keeps the notices of "IF NOT EXISTS" out of the log)
    }
    return migrate();
}

// The flag is what separates a failed query from one that found nothing, since several methods
// return nullopt or false for both.
void SqlStorage::setError(const QString &error)
{
    m_error = error;
    m_failed = true;
}

// Adds to the plain overload a look at the driver's native code, which means different things per
// database and so is compared by dialect. m_full lasts until takeFailure(); m_writeProblem stays
// until a later write succeeds.
void SqlStorage::setError(const QSqlError &error)
{
    setError(error.text());
    // SQLITE_FULL (a full disk or max_page_count), PostgreSQL's disk_full.
    const QString code = error.nativeErrorCode();
    if (m_postgres ? code == QLatin1String("53100") : code == QLatin1String("13")) {
        m_full = true;
        m_writeProblem = {QStringLiteral("full"), error.text()};
    }
    // SQLITE_READONLY; PostgreSQL's read_only_sql_transaction (a standby, a read-only setting).
    if (m_postgres ? code == QLatin1String("25006") : code == QLatin1String("8"))
        m_writeProblem = {QStringLiteral("read-only"), error.text()};
}

// Answers whether anything failed since the last call, and resets that. The message in m_error and
// the state in m_writeProblem are left as they are.
bool SqlStorage::takeFailure()
{
    m_full = false;
    return std::exchange(m_failed, false);
}

bool SqlStorage::prepareSqliteFile()
{
#ifdef Q_OS_UNIX
    // The file holds password and token hashes and confidential records: it
    // is made 0600 whatever the umask, and SQLite gives its -wal and -shm the
    // file's own mode.
    const QByteArray path = QFile::encodeName(m_database);
    // O_EXCL makes creation and the test for an existing file one step, so a file already there is
    // never opened or altered here. The empty file left behind is a valid empty database to
    // SQLite.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask can only take bits away from the 0600 asked for: with a umask of 0200 the file
        // would start as 0400. fchmod() sets the exact mode.
        const bool ok = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!ok) {
            setError(QStringLiteral("cannot make the database file private"));
            return false;
        }
        return true;
    }
    // EEXIST is the ordinary start on an existing database and goes on to the mode check below;
    // any other error ends the opening.
    if (errno != EEXIST) {
        setError(QStringLiteral("cannot create the database file: ") +
                 QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QStringList open;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        // 0077 covers the bits of group and others. Mode 0640 leaves 0040 and is listed as "(mode
        // 0640)"; 0600 leaves 0 and passes. A -wal or -shm that does not exist fails stat() and is
        // skipped.
        struct stat st = {};
        if (::stat((path + suffix).constData(), &st) == 0 && (st.st_mode & 0077) != 0)
            open << QString::fromLocal8Bit(path + suffix) +
                        QStringLiteral(" (mode %1)").arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    }
    // Only a warning, read through openWarning(): the modes of existing files are not changed and
    // opening goes on.
    if (!open.isEmpty())
        m_warning = QStringLiteral("other users of this machine can read ") +
                    open.join(QStringLiteral(", ")) +
                    QStringLiteral("; make it private with chmod 600");
#endif
    return true;
}

// Without probe, a connection that Qt calls open is taken at its word. With probe it must answer a
// trivial query, because a server that went away is noticed only when something is sent.
void SqlStorage::recover(bool probe)
{
    QSqlDatabase d = db();
    // True when the connection was never added or close() has removed it; there is nothing to
    // reopen then.
    if (!d.isValid()) return;
    if (d.isOpen()) {
        if (!probe) return;
        QSqlQuery q(d);
        if (q.exec(QStringLiteral("SELECT 1"))) return;
    }
    dropStatements(); // prepared on the connection that is closed now
    d.close();
    d.open(); // a failure shows in the next request's own queries
}

// An empty pointer is the sign to prepare again, so the next use builds each statement on the
// connection then open.
void SqlStorage::dropStatements()
{
    m_numberTaken.reset();
    m_insertNumbered.reset();
    m_addHistory.reset();
}

// Qt wants no query or handle left on a connection when it is removed. So the prepared statements
// go first, and the inner block ends the life of the local handle before removeDatabase(). A
// second call finds nothing left to do, which lets the destructor follow an explicit close().
void SqlStorage::close()
{
    dropStatements();
    {
        QSqlDatabase d = db();
        if (d.isValid()) d.close();
    }
    if (QSqlDatabase::contains(m_connection)) QSqlDatabase::removeDatabase(m_connection);
}

// Gives 0 both for a database without a version and for a failed query, and records no error in
// either case.
int SqlStorage::schemaVersion()
{
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next()) return 0;
    return q.value(0).toInt();
}

// Runs before migrate() begins its transaction, because SQLite refuses VACUUM inside one.
bool SqlStorage::backUpBeforeMigrating()
{
    int version = 0;
    {
        // A failure is not recorded here: a new database has no schema_version table yet, and
        // version then stays 0.
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next())
            version = q.value(0).toInt();
    }
    if (version < 1 || version >= kSchemaVersion) return true; // new, current, or refused below
    // For darta.db at version 3 the copy is darta.db.before-migration-3- followed by the UTC time.
    // The three values go in by one arg() call, so a percent sign in the path is not mistaken for
    // a placeholder.
    const QString copy =
        QStringLiteral("%1.before-migration-%2-%3")
            .arg(m_database, QString::number(version),
                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    bool ok;
    {
#ifdef Q_OS_UNIX
        // The copy holds the same confidential data, so it is created closed to group and others.
        // The umask belongs to the whole process and is put back right after the statement.
        const mode_t old = ::umask(077);
#endif
        QSqlQuery q(db());
        ok = q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(copy);
        ok = ok && q.exec();
        if (!ok)
            setError(QStringLiteral("cannot copy the database before migrating it: ") +
                     q.lastError().text());
#ifdef Q_OS_UNIX
        ::umask(old);
#endif
    }
    // A server started on its own database by two processes at once: the other one copied it.
    if (!ok && QFileInfo::exists(copy)) return true;
    if (!ok) return false;
    const QString note =
        QStringLiteral("migrating the database from schema version %1 to %2 (there is no way "
                       "back); the database as it was is kept in %3")
            .arg(version)
            .arg(kSchemaVersion)
            .arg(copy);
    // Added on a new line, so that a warning from prepareSqliteFile() about readable files is not
    // lost.
    m_warning = m_warning.isEmpty() ? note : m_warning + QLatin1Char('\n') + note;
    return true;
}

// All pending steps run in one transaction. Both databases can roll back schema changes, so a step
// that fails leaves the schema at the version it had, not halfway.
bool SqlStorage::migrate()
{
    if (!m_postgres && !backUpBeforeMigrating()) return false;
    if (!begin()) return false;
    // Two servers starting at once on one PostgreSQL database take turns here.
    if (m_postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(7243101)"))) {
        rollback();
        return false;
    }
    if (!exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        rollback();
        return false;
    }
    // Read inside the transaction, after the lock is held: a second server that waited sees the
    // version the first one wrote and repeats nothing.
    int version = 0;
    {
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("SELECT version FROM schema_version"))) {
            setError(q.lastError());
            rollback();
            return false;
        }
        if (q.next()) {
            // The table holds a single row. A new database gets it here with 0, and the UPDATE
            // below, which has no WHERE, relies on it being there and being alone.
            version = q.value(0).toInt();
        } else if (!exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"))) {
            rollback();
            return false;
        }
    }
    // A database from a newer server is refused before any step touches it.
    if (version > kSchemaVersion) {
        setError(QStringLiteral("the database has schema version %1; this server knows up to %2")
                     .arg(version)
                     .arg(kSchemaVersion));
        rollback();
        return false;
    }
    // With version 5 stored, steps up to 5 are skipped, then 6 and 7 run and each writes its own
    // number. The list must be in ascending order, or the last number written would not be the
    // highest.
    for (const SqlMigration &m : sqlMigrations()) {
        if (m.version <= version) continue;
        for (const QString &sql : m_postgres ? m.postgres : m.sqlite) {
            if (!exec(sql)) {
                rollback();
                return false;
            }
        }
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
        q.addBindValue(m.version);
        if (!q.exec()) {
            setError(q.lastError());
            rollback();
            return false;
        }
        // renewDatabaseId() is static and writes only the message through the pointer, so the
        // failure flag has to be raised here.
        if (m.version == 7 && !renewDatabaseId(db(), &m_error)) {
            m_failed = true;
            rollback();
            return false;
        }
        if (m.version == 1) {
            // The office's usual sections; department 4 is the administration.
            const QList<std::pair<QString, QString>> departments{
                {QStringLiteral("1"), QStringLiteral("दर्ता तथा चलानी शाखा")},
                {QStringLiteral("2"), QStringLiteral("योजना शाखा")},
                {QStringLiteral("3"), QStringLiteral("आर्थिक प्रशासन शाखा")},
                {QStringLiteral("4"), QStringLiteral("प्रशासन शाखा")},
                {QStringLiteral("5"), QStringLiteral("सामाजिक विकास शाखा")},
            };
            // This runs before the later steps, so the SQL in ensureDepartment() must work on the
            // tables as step 1 leaves them, not only on the newest schema.
            for (const auto &[id, name] : departments) {
                if (!ensureDepartment(id, name)) {
                    rollback();
                    return false;
                }
            }
        }
    }
    return commit();
}

bool SqlStorage::begin()
{
    if (m_postgres) {
        if (!db().transaction()) {
            setError(db().lastError());
            return false;
        }
        return true;
    }
    // IMMEDIATE takes the write lock at once, so that the counter read and
    // the insert of one creation never interleave with another writer's.
    m_givenNumbers.clear();
    // Issued as plain SQL because Qt's transaction() sends an ordinary BEGIN, which takes no write
    // lock until the first write. The flag is kept for SQLite only and tells noteGiven() whether a
    // commit is still to come.
    m_inTransaction = exec(QStringLiteral("BEGIN IMMEDIATE"));
    return m_inTransaction;
}

bool SqlStorage::commit()
{
    if (m_postgres) {
        if (!db().commit()) {
            setError(db().lastError());
            return false;
        }
        m_writeProblem = {};
        return true;
    }
    // The numbers this transaction gave are on the disk beside the database
    // before it commits (a restore of an older backup continues after them);
    // a transaction rolled back gave none.
    QString why;
    if (!m_numbers.note(m_givenNumbers, &why)) {
        // The text overload of setError() sets no disk state, so a full disk met while writing the
        // log is recognised here from errno.
        if (errno == ENOSPC) m_full = true;
        setError(why);
        return false;
    }
    m_givenNumbers.clear();
    if (!exec(QStringLiteral("COMMIT"))) return false;
    m_inTransaction = false;
    m_writeProblem = {};
    return true;
}

// The numbers collected so far are forgotten with the transaction; the counters fall back too, so
// the same numbers will be given again.
void SqlStorage::rollback()
{
    if (m_postgres) {
        db().rollback();
    } else {
        m_givenNumbers.clear();
        m_inTransaction = false;
        exec(QStringLiteral("ROLLBACK"));
    }
}

// Takes a number, then a change number, then inserts the row. It needs the caller's transaction:
// if the insert fails, only a rollback returns the counter to its earlier value and prevents a
// gap.
std::optional<StoredRecord> SqlStorage::createRecord(const NewRecord &r)
{
    const QString reg = registerName(r.reg);
    QSqlQuery counter(db());
    // One statement both creates and advances the counter. The first record of a register and
    // fiscal year gets 1; with last_number at 41 the next gets 42. RETURNING hands back the new
    // value without a second query.
    counter.prepare(QStringLiteral(
        "INSERT INTO counters (register, fiscal_year, last_number) VALUES (?, ?, 1)"
        " ON CONFLICT (register, fiscal_year) DO UPDATE SET last_number = counters.last_number + 1"
        " RETURNING last_number"));
    counter.addBindValue(reg);
    counter.addBindValue(r.fiscalYear);
    if (!counter.exec() || !counter.next()) {
        setError(counter.lastError());
        return std::nullopt;
    }
    const qint64 number = counter.value(0).toLongLong();
    // Only the one row was read, so the statement is still active; on SQLite an unfinished write
    // can make the COMMIT fail.
    counter.finish();
    if (!noteGiven(r.reg, r.fiscalYear, number)) return std::nullopt;
    const std::optional<qint64> change = nextChangeNumber();
    if (!change) return std::nullopt;

    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO records (register, number, fiscal_year, body,"
                             " created_at, updated_at, created_by, department_id, change_number)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    q.addBindValue(reg);
    q.addBindValue(number);
    q.addBindValue(r.fiscalYear);
    // Bound as text, not bytes. Byte sequences that are not valid UTF-8 would be stored as
    // replacement characters.
    q.addBindValue(QString::fromUtf8(r.body));
    q.addBindValue(r.createdAt);
    q.addBindValue(r.createdAt);
    q.addBindValue(r.createdById > 0 ? QVariant(r.createdById) : QVariant());
    q.addBindValue(r.departmentId.isEmpty() ? QVariant() : QVariant(r.departmentId));
    q.addBindValue(*change);
    if (!q.exec() || !q.next()) {
        setError(q.lastError());
        return std::nullopt;
    }
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    m_writeProblem = {}; // written: the disk has room again
    // Read back rather than built from the input, because the version and the joined user and
    // department names come from the database.
    return record(r.reg, id);
}

// Three answers: true or false for a number in use or free, nullopt when the query failed.
std::optional<bool> SqlStorage::numberTaken(Register reg, const QString &fiscalYear, qint64 number)
{
    // An import asks this for every row: the statement is prepared once.
    if (!m_numberTaken) {
        m_numberTaken = std::make_unique<QSqlQuery>(db());
        m_numberTaken->setForwardOnly(true);
        m_numberTaken->prepare(QStringLiteral(
            "SELECT 1 FROM records WHERE register = ? AND fiscal_year = ? AND number = ?"));
    }
    QSqlQuery &q = *m_numberTaken;
    // Binding by position overwrites the previous row's values, which is what a reused statement
    // needs; addBindValue() is for statements bound afresh.
    q.bindValue(0, registerName(reg));
    q.bindValue(1, fiscalYear);
    q.bindValue(2, number);
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    const bool taken = q.next();
    q.finish();
    return taken;
}

// The caller chooses the number, and neither the counter nor the number log is touched.
// raiseCounter() has to cover it as well, or createRecord() could later arrive at the same number.
std::optional<qint64> SqlStorage::insertNumberedRecord(const NewRecord &r, qint64 number)
{
    if (!m_insertNumbered) {
        m_insertNumbered = std::make_unique<QSqlQuery>(db());
        m_insertNumbered->prepare(
            QStringLiteral("INSERT INTO records (register, number, fiscal_year, body,"
                           " created_at, updated_at, created_by, department_id, change_number)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    }
    const std::optional<qint64> change = nextChangeNumber();
    if (!change) return std::nullopt;
    QSqlQuery &q = *m_insertNumbered;
    q.bindValue(0, registerName(r.reg));
    q.bindValue(1, number);
    q.bindValue(2, r.fiscalYear);
    q.bindValue(3, QString::fromUtf8(r.body));
    q.bindValue(4, r.createdAt);
    q.bindValue(5, r.createdAt);
    q.bindValue(6, r.createdById > 0 ? QVariant(r.createdById) : QVariant());
    q.bindValue(7, r.departmentId.isEmpty() ? QVariant() : QVariant(r.departmentId));
    q.bindValue(8, *change);
    if (!q.exec() || !q.next()) {
        setError(q.lastError());
        return std::nullopt;
    }
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    return id;
}

// Lifts the counter and never lowers it: at 50, a call with 30 leaves 50 and a call with 80 gives
// 80. Without a row yet, the number itself is stored. CASE is used because it reads the same in
// both dialects.
bool SqlStorage::raiseCounter(Register reg, const QString &fiscalYear, qint64 number)
{
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO counters (register, fiscal_year, last_number) VALUES (?, ?, ?)"
                       " ON CONFLICT (register, fiscal_year) DO UPDATE SET last_number = CASE WHEN"
                       " counters.last_number < excluded.last_number THEN excluded.last_number"
                       " ELSE counters.last_number END"));
    q.addBindValue(registerName(reg));
    q.addBindValue(fiscalYear);
    q.addBindValue(number);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return noteGiven(reg, fiscalYear, number);
}

bool SqlStorage::noteGiven(Register reg, const QString &fiscalYear, qint64 number)
{
    if (!m_numbers.enabled()) return true;
    const QString key = NumberLog::key(registerName(reg), fiscalYear);
    // One entry per register and fiscal year, holding the highest number: 12 followed by 9 leaves
    // 12.
    m_givenNumbers.insert(key, std::max(number, m_givenNumbers.value(key, 0)));
    if (m_inTransaction) return true; // kept by commit()
    QString why;
    // Outside a transaction the counter statement has already taken effect by itself, so the
    // number is noted at once. The exchange empties the map, so a later note does not carry it
    // again.
    const bool ok = m_numbers.note(std::exchange(m_givenNumbers, {}), &why);
    if (!ok) setError(why);
    return ok;
}

// The clause becomes part of the SQL, so it must be fixed text with a ? for each value, in the
// order of the list. It names columns with the r. prefix because the joined tables have an id too.
// An empty list means no match, nullopt a failure.
std::optional<QList<StoredRecord>> SqlStorage::recordsWhere(const QString &where,
                                                            const QVariantList &values)
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(recordColumns(m_postgres) + where);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    QList<StoredRecord> list;
    while (q.next())
        list.append(readRecord(q));
    return list;
}

// Returns nullopt for a missing record and for a failed query alike; takeFailure() tells them
// apart. The id must also belong to the register asked for.
std::optional<StoredRecord> SqlStorage::record(Register reg, qint64 id)
{
    auto list =
        recordsWhere(QStringLiteral("WHERE r.register = ? AND r.id = ?"), {registerName(reg), id});
    if (!list || list->isEmpty()) return std::nullopt;
    return list->first();
}

std::optional<QList<StoredRecord>> SqlStorage::records(Register reg)
{
    return recordsWhere(QStringLiteral("WHERE r.register = ? ORDER BY r.id"), {registerName(reg)});
}

// Reads just ids and versions, without bodies or joins, in the same id order as records().
std::optional<QList<std::pair<qint64, qint64>>> SqlStorage::recordVersions(Register reg)
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, version FROM records WHERE register = ? ORDER BY id"));
    q.addBindValue(registerName(reg));
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    QList<std::pair<qint64, qint64>> list;
    while (q.next())
        list.append({q.value(0).toLongLong(), q.value(1).toLongLong()});
    return list;
}

// The bound is exclusive: with ids 3, 5 and 8, asking after 5 gives only 8. The ascending order
// lets a caller pass the last id it received to continue.
std::optional<QList<StoredRecord>> SqlStorage::recordsAfter(Register reg, qint64 afterId)
{
    return recordsWhere(QStringLiteral("WHERE r.register = ? AND r.id > ? ORDER BY r.id"),
                        {registerName(reg), afterId});
}

// With an expected version this is an optimistic lock. If version 4 is stored, expecting 4 writes
// the body and makes it 5; expecting 3 matches no row and returns false. That false raises no
// failure flag, unlike one from a database error.
bool SqlStorage::updateRecord(Register reg, qint64 id, const QByteArray &body,
                              const QString &updatedAt, std::optional<qint64> expectedVersion)
{
    const std::optional<qint64> change = nextChangeNumber();
    if (!change) return false;
    QSqlQuery q(db());
    // The version is tested in the UPDATE's own WHERE, so no other writer can get between the
    // check and the write. The extra ? appears only when a version is given, and the conditional
    // bind below must stay last to match it.
    q.prepare(QStringLiteral("UPDATE records SET body = ?, updated_at = ?, version = version + 1,"
                             " change_number = ? WHERE register = ? AND id = ?") +
              (expectedVersion ? QStringLiteral(" AND version = ?") : QString()));
    q.addBindValue(QString::fromUtf8(body));
    q.addBindValue(updatedAt);
    q.addBindValue(*change);
    q.addBindValue(registerName(reg));
    q.addBindValue(id);
    if (expectedVersion) q.addBindValue(*expectedVersion);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    m_writeProblem = {}; // written: the disk has room again
    return q.numRowsAffected() == 1;
}
