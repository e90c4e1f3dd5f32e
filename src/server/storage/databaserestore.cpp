/*
 * Rebuilds a records database from a backup and puts it in the place of the current one. The rows
 * are copied into a scratch file with a schema made anew, inside one transaction that also
 * continues the numbering and renews the database's id; attachments are copied before it commits.
 * Only then is the scratch file swapped in by renaming, with the old database kept under another
 * name. The exclusive lock spans all of this, and until the swap a failure leaves the current
 * database as it was.
 */
#include "storage/databasefile.h"

#include "storage/attachmentcopy.h"
#include "storage/databaselock.h"
#include "storage/numberlog.h"
#include "storage/schemacopy.h"
#include "storage/sqlitefileparts.h"
#include "storage/sqlmigrations.h"
#include "storage/sqlstorage.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace databasefile {

using namespace detail;

namespace {

// What the backup holds that schema version `version` made anew has not, and the reverse.
QStringList schemaDifferences(const QMap<QString, QString> &backup,
                              const QMap<QString, QString> &fresh, int version)
{
    // Both maps go from an object's name to its definition, and the definitions are compared as
    // exact text. An empty list means the schemas match.
    QStringList out;
    for (auto it = backup.cbegin(); it != backup.cend(); ++it) {
        if (!fresh.contains(it.key()))
            out << QStringLiteral("it holds the %1, which schema version %2 has not")
                       .arg(it.key())
                       .arg(version);
        else if (fresh.value(it.key()) != it.value())
            out << QStringLiteral("its %1 differs from schema version %2")
                       .arg(it.key())
                       .arg(version);
    }
    // The loop above sees only what the backup holds; this one finds what it should hold and does
    // not. Changed objects are already listed and are not repeated.
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        if (!backup.contains(it.key()))
            out << QStringLiteral("it lacks the %1 of schema version %2")
                       .arg(it.key())
                       .arg(version);
    return out;
}

// The rows of `from` in the fresh schema of `to`, and the AUTOINCREMENT
// counters with them (ids of removed rows are not given again).
bool copyAll(Connection &from, Connection &to, QHash<QString, qint64> *counts, QString *error)
{
    for (const QString &table : schemacopy::tables()) {
        // A table that this schema version does not have is passed over. It gets no entry in the
        // counts, so reading its count later gives 0.
        if (!schemacopy::tableExists(to.db(), table)) continue;
        qint64 n = 0;
        QSqlDatabase target = to.db();
        if (!schemacopy::copyRows(from.db(), target, table, &n, error)) return false;
        counts->insert(table, n);
    }
    QSqlQuery seq(from.db());
    if (!seq.exec(QStringLiteral("SELECT name, seq FROM sqlite_sequence"))) {
        *error = seq.lastError().text();
        return false;
    }
    while (seq.next()) {
        if (!schemacopy::tables().contains(seq.value(0).toString())) continue;
        QSqlQuery up(to.db());
        // Inserting the rows has already set the counter to the highest id copied. If that is 40
        // and the backup's counter is 57, because later rows were removed, MAX keeps 57 and the
        // next id is 58.
        up.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"));
        up.addBindValue(seq.value(1));
        up.addBindValue(seq.value(0));
        bool ok = up.exec();
        // SQLite counts a matched row as affected even when its value stays the same, so 0 means
        // there is no row for this table: nothing was inserted into it. The counter is then added,
        // so an emptied table does not start from 1 again.
        if (ok && up.numRowsAffected() == 0) {
            QSqlQuery in(to.db());
            in.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
            in.addBindValue(seq.value(0));
            in.addBindValue(seq.value(1));
            ok = in.exec();
            if (!ok) *error = in.lastError().text();
        } else if (!ok) {
            *error = up.lastError().text();
        }
        if (!ok) return false;
    }
    return true;
}

// Raises the restored counters to the highest numbers ever given; one line per counter.
bool continueNumbering(Connection &restored, const QString &database, QStringList *lines,
                       QString *error)
{
    // An unreadable number log fails the restore rather than letting numbers be given twice.
    const auto given = NumberLog(database).highest(error);
    if (!given) return false;
    const auto inBackup = schemacopy::counters(restored.db(), error);
    if (!inBackup) return false;
    // Counters from either side are needed: one may have been started after the backup was taken,
    // and then counts as 0 in it.
    QStringList keys = given->keys() + inBackup->keys();
    keys.sort();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        const qint64 backupLast = inBackup->value(key, 0);
        const qint64 highest = std::max(backupLast, given->value(key, 0));
        // With 120 in the backup and 125 as the highest given, the counter becomes 125, the next
        // letter gets 126, and 121-125 are reported as lacking. With 121 as the highest, the
        // report names just 121.
        if (highest > backupLast) {
            const QStringList parts = key.split(QLatin1Char(' '));
            // A key is the register and the fiscal year with one space between them; one of
            // another form cannot be written as a counter row.
            if (parts.size() != 2) continue;
            QSqlQuery q(restored.db());
            q.prepare(QStringLiteral("INSERT INTO counters (register, fiscal_year, last_number)"
                                     " VALUES (?, ?, ?) ON CONFLICT (register, fiscal_year)"
                                     " DO UPDATE SET last_number = excluded.last_number"));
            q.addBindValue(parts[0]);
            q.addBindValue(parts[1]);
            q.addBindValue(highest);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
            const QString lacking = highest == backupLast + 1
                                        ? QString::number(highest)
                                        : QStringLiteral("%1-%2").arg(backupLast + 1).arg(highest);
            *lines << QStringLiteral("%1: numbering continues from %2; the backup lacks %3, given "
                                     "after it was taken (re-enter those letters with import, "
                                     "numbers kept)")
                          .arg(key)
                          .arg(highest + 1)
                          .arg(lacking);
        } else {
            *lines << QStringLiteral("%1: numbering continues from %2").arg(key).arg(highest + 1);
        }
    }
    return true;
}

} // namespace

int restore(const QString &database, const QString &input, const QString &attachments)
{
    if (SqlStorage::isPostgresUrl(database)) {
        say(stderr, QStringLiteral("restore a PostgreSQL database with pg_restore, then continue "
                                   "its numbering with darta-server set-counter"));
        return 2;
    }
    if (!QFileInfo(input).isFile()) {
        say(stderr, QStringLiteral("no backup file at ") + input);
        return 1;
    }
    const QString folder = attachmentsBeside(input);
    if (!attachments.isEmpty() && !QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("no attachments beside the backup (%1)").arg(folder));
        return 1;
    }
    // Held until the new file is in place: no command uses the database meanwhile.
    DatabaseLock lock;
    QString why;
    if (!lock.acquire(database, DatabaseLock::Mode::Exclusive, &why)) {
        say(stderr, why);
        return 1;
    }
    // Beside the database, so that the final rename stays within one file system and can replace
    // the file in one step.
    const QString scratch = database + QStringLiteral(".restoring");
    QHash<QString, qint64> counts;
    QStringList numbering;
    int version = 0;
    attachmentcopy::Result copied;
    bool ok = false;
    // An earlier restore that was cut short may have left one. The exclusive lock means no other
    // restore is writing it now.
    QFile::remove(scratch);
    {
        Connection backupDb(input, true);
        if (!backupDb.error().isEmpty()) {
            say(stderr, QStringLiteral("cannot open %1: %2").arg(input, backupDb.error()));
            return 1;
        }
        QSqlQuery check(backupDb.db());
        QStringList problems;
        if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
            problems << check.lastError().text();
        } else {
            while (check.next())
                problems << check.value(0).toString();
        }
        check.finish();
        // SQLite answers a sound database with the single row "ok". Anything else fails, including
        // an empty answer or the error text of a check that could not run.
        if (problems != QStringList{QStringLiteral("ok")}) {
            say(stderr, QStringLiteral("%1 fails the integrity check: %2")
                            .arg(input, problems.mid(0, 5).join(QStringLiteral("; "))));
            return 1;
        }
        version = backupDb.schemaVersion();
        // Version 0 gets a message of its own, as it means no records schema at all. A version
        // above this server's cannot be rebuilt, since the server does not know its schema.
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

        OwnerOnlyFiles ownerOnly;
        Connection fresh(scratch, false);
        // A second handle on the same connection, so what is done through it belongs to the
        // transaction begun below.
        QSqlDatabase freshDb = fresh.db();
        ok = fresh.error().isEmpty() && fresh.exec(QStringLiteral("PRAGMA foreign_keys=ON")) &&
             fresh.exec(QStringLiteral("BEGIN"));
        // Made at the backup's own version, not this server's newest, so that the schemas can be
        // compared and the rows fit column for column.
        if (ok && !schemacopy::makeSchema(freshDb, version, &why)) {
            fresh.setError(why);
            ok = false;
        }
        // Its own triggers, views or changed tables would run in the restored database.
        const QStringList differences =
            ok ? schemaDifferences(backupDb.objects(), fresh.objects(), version) : QStringList();
        // The branches run in order and stop at the first that fails: schema, rows, users,
        // numbering. Those that print their own message roll back; the others leave their reason
        // in the connection for the common message after COMMIT.
        if (!differences.isEmpty()) {
            (void)fresh.exec(QStringLiteral("ROLLBACK"));
            say(stderr, QStringLiteral("%1 is not a database this server made: %2")
                            .arg(input, differences.mid(0, 3).join(QStringLiteral("; "))));
            ok = false;
        } else if (ok && !copyAll(backupDb, fresh, &counts, &why)) {
            fresh.setError(QStringLiteral("the backup's rows do not fit its schema: ") + why);
            ok = false;
        } else if (ok && counts.value(QStringLiteral("users")) == 0) {
            (void)fresh.exec(QStringLiteral("ROLLBACK"));
            say(stderr, QStringLiteral("%1 holds no users: no one could sign in to it").arg(input));
            ok = false;
        } else if (ok && !continueNumbering(fresh, database, &numbering, &why)) {
            fresh.setError(why);
            ok = false;
        }
        // Its clients' change cursors name the database that was replaced: they start anew.
        if (ok && version >= 7 && !SqlStorage::renewDatabaseId(freshDb, &why)) {
            fresh.setError(why);
            ok = false;
        }
        if (ok && !attachments.isEmpty()) {
            // Into the folder before the database that names them is in place.
            const auto named = attachmentcopy::namedFiles(freshDb, &why);
            // The same two steps as in a backup, the other way round: files that records name must
            // all be there, while the others may be lacking. Files already in the folder are
            // counted as kept, so a repeated restore does not copy them again.
            ok = named &&
                 attachmentcopy::copyFiles(named->byRecords, folder, attachments, &copied, &why);
            if (ok && !copied.lacking.isEmpty())
                why = QStringLiteral("the backup's attachments lack %1 of the files its records "
                                     "name (the first: %2)")
                          .arg(copied.lacking.size())
                          .arg(copied.lacking.first());
            ok = ok && copied.lacking.isEmpty() &&
                 attachmentcopy::copyFiles(named->others, folder, attachments, &copied, &why);
            if (!ok) fresh.setError(why);
        }
        // Not reached with a failed step, so a scratch database with only part of its rows is
        // never committed.
        if (ok) ok = fresh.exec(QStringLiteral("COMMIT"));
        if (!ok && differences.isEmpty() && !fresh.error().isEmpty())
            say(stderr, QStringLiteral("restore failed: ") + fresh.error());
    }
    // Both connections closed with the block above, so the scratch file can be removed here or
    // renamed below.
    if (!ok) {
        QFile::remove(scratch);
        return 1;
    }

    // Two restores within a second keep both replaced databases.
    const QString stamp =
        database + QStringLiteral(".before-restore-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The log's name is checked too, so that a log left there is not overwritten or paired with
    // the wrong database. If the plain stamp is taken, the name ends in -2, then -3 and so on.
    QString kept = stamp;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo::exists(kept + QStringLiteral("-wal"));
         ++n)
        kept = stamp + QLatin1Char('-') + QString::number(n);
    // A missing or empty file holds nothing worth keeping, and a first restore on a new machine
    // has none.
    const bool keepOld = QFileInfo(database).isFile() && QFileInfo(database).size() > 0;
#ifdef Q_OS_UNIX
    // Run as root, the new file still gets the old one's owner (the service's user).
    struct stat old = {};
    // Synced before the rename, or a crash could leave the database's name on a file whose
    // contents never reached the disk.
    ok = syncFile(scratch);
    if (ok && ::geteuid() == 0 && ::stat(QFile::encodeName(database).constData(), &old) == 0)
        ok = ::chown(QFile::encodeName(scratch).constData(), old.st_uid, old.st_gid) == 0;
    // The replaced database stays whole under its new name: its file (a second
    // name of it, so there is never a moment without a database file) and the
    // write-ahead log that belongs to it.
    if (ok && keepOld)
        ok = ::link(QFile::encodeName(database).constData(), QFile::encodeName(kept).constData()) ==
             0;
    // SQLite finds a log by the name of its database, so it must move to the kept name with it. It
    // may hold committed changes that are not yet in the main file.
    if (ok && keepOld && QFileInfo::exists(database + QStringLiteral("-wal")))
        ok = ::rename(QFile::encodeName(database + QStringLiteral("-wal")).constData(),
                      QFile::encodeName(kept + QStringLiteral("-wal")).constData()) == 0;
    if (ok) {
        // A log or shared-memory file left under the database's name would be taken as belonging
        // to the restored file.
        QFile::remove(database + QStringLiteral("-wal"));
        QFile::remove(database + QStringLiteral("-shm"));
        // Replaces the old name in one step. The old contents live on through the link made above.
        ok = ::rename(QFile::encodeName(scratch).constData(),
                      QFile::encodeName(database).constData()) == 0;
    }
    if (!ok) why = QString::fromLocal8Bit(std::strerror(errno));
#else
    // QFile::rename does not replace an existing file, so the old database has to be moved away
    // first.
    ok = (!keepOld || QFile::rename(database, kept)) && QFile::rename(scratch, database);
#endif
    if (!ok) {
        say(stderr, QStringLiteral("restore failed: ") + why);
        QFile::remove(scratch);
        return 1;
    }
    QFile::setPermissions(database, kOwnerOnly);

    qint64 darta = 0, chalani = 0;
    {
        Connection restored(database, true);
        // Counted in the file now in place, as the copied counts do not tell the registers apart.
        // A count that fails shows as -1 and does not undo the restore, which is already done.
        darta = schemacopy::count(restored.db(), QStringLiteral("records"),
                                  QStringLiteral("WHERE register = 'darta'"))
                    .value_or(-1);
        chalani = schemacopy::count(restored.db(), QStringLiteral("records"),
                                    QStringLiteral("WHERE register = 'chalani'"))
                      .value_or(-1);
    }
    say(stdout, QStringLiteral("restored %1 from %2 (schema version %3): %4 users, %5 darta "
                               "records, %6 chalani records, %7 history entries, %8 uploads, "
                               "%9 sessions")
                    .arg(database, input)
                    .arg(version)
                    .arg(counts.value(QStringLiteral("users")))
                    .arg(darta)
                    .arg(chalani)
                    .arg(counts.value(QStringLiteral("record_history")))
                    .arg(counts.value(QStringLiteral("uploads")))
                    .arg(counts.value(QStringLiteral("tokens"))));
    // Printed only now, since the numbering holds only once the new database is in place.
    for (const QString &line : numbering)
        say(stdout, line);
    if (!attachments.isEmpty())
        say(stdout, QStringLiteral("attachments: %1 files put back into %2, %3 were there")
                        .arg(copied.files)
                        .arg(attachments)
                        .arg(copied.kept));
    else if (QFileInfo(folder).isDir())
        say(stdout, QStringLiteral("the backup's attachments (%1) were not put back; give "
                                   "--attachments DIR for that")
                        .arg(folder));
    // Tells the operator where the old data is; nothing here deletes it later.
    if (keepOld) say(stdout, QStringLiteral("the replaced database is kept as ") + kept);
    return 0;
}

} // namespace databasefile
