/*
 * Makes a backup of a SQLite records database in a new file and, when asked, of its attachments in
 * a folder beside it. The steps run in a fixed order: refuse what cannot work, take the shared
 * lock, copy the database, then open that copy to learn which files it names and copy those.
 * Reading the names from the copy rather than the live database keeps the two halves in step. A
 * failure in copying removes what was made, so a backup is either whole or absent.
 */
#include "storage/databasefile.h"

#include "storage/attachmentcopy.h"
#include "storage/databaselock.h"
#include "storage/sqlitefileparts.h"
#include "storage/sqlstorage.h"

#include <QDir>
#include <QFileInfo>

namespace databasefile {

using namespace detail;

int backup(const QString &database, const QString &output, const QString &attachments)
{
    if (SqlStorage::isPostgresUrl(database)) {
        say(stderr, QStringLiteral("back up a PostgreSQL database with pg_dump, for example "
                                   "pg_dump -Fc -f darta.dump DBNAME, and then the attachments "
                                   "folder"));
        return 2;
    }
    if (!QFileInfo(database).isFile()) {
        say(stderr, QStringLiteral("no database file at ") + database);
        return 1;
    }
    const QString folder = attachmentsBeside(output);
    // Both targets must be new. The cleanup further down deletes the output and the whole folder,
    // which is right only because neither existed when this run began.
    for (const QString &path :
         attachments.isEmpty() ? QStringList{output} : QStringList{output, folder}) {
        if (QFileInfo::exists(path)) {
            say(stderr, QStringLiteral("%1 exists; give a new file").arg(path));
            return 1;
        }
    }
    if (!attachments.isEmpty() && !QFileInfo(attachments + QStringLiteral("/files")).isDir()) {
        say(stderr, QStringLiteral("%1 is no attachments folder of this server").arg(attachments));
        return 1;
    }
    // Held until the function returns. Shared mode lets servers go on using the database and keeps
    // out only a restore, which would replace the file.
    DatabaseLock lock;
    QString why;
    if (!lock.acquire(database, DatabaseLock::Mode::Shared, &why)) {
        say(stderr, why);
        return 1;
    }
    Connection source(database, false);
    if (!source.error().isEmpty() || source.schemaVersion() == 0) {
        say(stderr,
            QStringLiteral("%1 is not a records database: %2").arg(database, source.error()));
        return 1;
    }
    {
        OwnerOnlyFiles ownerOnly;
        if (!source.vacuumInto(output)) {
            say(stderr, QStringLiteral("backup failed: ") + source.error());
            QFile::remove(output);
            return 1;
        }
    }
    QFile::setPermissions(output, kOwnerOnly);
    if (attachments.isEmpty()) {
        say(stdout, QStringLiteral("backed up %1 to %2").arg(database, output));
        return 0;
    }
    // After the database: a file is in the folder before an upload names it, and
    // files are never changed, so each file the copy names is there now.
    attachmentcopy::Result copied;
    bool ok;
    {
        // Opened in a block of its own so that the connection is closed before a failed backup is
        // deleted.
        Connection copy(output, true);
        const auto named = attachmentcopy::namedFiles(copy.db(), &why);
        ok = named &&
             attachmentcopy::copyFiles(named->byRecords, attachments, folder, &copied, &why);
        // Checked between the two calls: a file lacking here fails the backup, while one lacking
        // among the others is let pass.
        if (ok && !copied.lacking.isEmpty()) {
            why = QStringLiteral("%1 lacks %2 of the files the records name (the first: %3)")
                      .arg(attachments)
                      .arg(copied.lacking.size())
                      .arg(copied.lacking.first());
            ok = false;
        }
        // Files of uploads no record names may have been reclaimed meanwhile: copied if there.
        ok = ok && attachmentcopy::copyFiles(named->others, attachments, folder, &copied, &why);
    }
    if (!ok) {
        say(stderr, QStringLiteral("backup failed: ") + why);
        QFile::remove(output);
        QDir(folder).removeRecursively();
        return 1;
    }
    say(stdout, QStringLiteral("backed up %1 to %2, and its %3 attachments (%4 bytes) to %5")
                    .arg(database, output)
                    .arg(copied.files)
                    .arg(copied.bytes)
                    .arg(folder));
    return 0;
}

void warnOnForeignOwner(const QString &database)
{
#ifdef Q_OS_UNIX
    struct stat st = {};
    // A file that cannot be looked up, such as a database not created yet, gives no warning.
    if (::stat(QFile::encodeName(database).constData(), &st) != 0) return;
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
