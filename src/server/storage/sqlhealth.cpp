// The health check of SqlStorage: a query on the records, and whatever tells
// that writes would fail although reads work (a full disk, a database that
// takes no writes).

#include "storage/sqlstorage.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif

namespace {

// Below this much free room on the database's disk, writes are about to fail.
constexpr qint64 kMinFreeBytes = 1024 * 1024;

} // namespace

Storage::Health SqlStorage::health()
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id FROM records ORDER BY id DESC LIMIT 1"))) {
        setError(q.lastError()); // its text goes to the log, not to whoever asked
        return {QStringLiteral("unavailable"),
                QStringLiteral("the database does not answer a query on the records")};
    }
    q.finish();
    if (m_postgres) {
        if (q.exec(QStringLiteral("SHOW transaction_read_only")) && q.next() &&
            q.value(0).toString() == QLatin1String("on"))
            return {QStringLiteral("read-only"),
                    QStringLiteral("the database takes no writes (transaction_read_only is on)")};
    } else {
        // A database at its page limit (max_page_count) with no free page left.
        qint64 pages = 0, maxPages = 0, freePages = 0;
        if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next())
            pages = q.value(0).toLongLong();
        if (q.exec(QStringLiteral("PRAGMA max_page_count")) && q.next())
            maxPages = q.value(0).toLongLong();
        if (q.exec(QStringLiteral("PRAGMA freelist_count")) && q.next())
            freePages = q.value(0).toLongLong();
        q.finish();
        if (maxPages > 0 && maxPages - pages + freePages < 8)
            return {
                QStringLiteral("full"),
                QStringLiteral("the database has reached its page limit (%1 pages)").arg(maxPages)};
#ifdef Q_OS_UNIX
        struct statvfs vfs = {};
        const QByteArray dir = QFile::encodeName(QFileInfo(m_database).absolutePath());
        if (::statvfs(dir.constData(), &vfs) == 0 && !(vfs.f_flag & ST_RDONLY) &&
            qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < kMinFreeBytes)
            return {QStringLiteral("full"),
                    QStringLiteral("the disk holding the database has %1 KB free")
                        .arg(qint64(vfs.f_bavail) * qint64(vfs.f_frsize) / 1024)};
        if (::statvfs(dir.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
            return {QStringLiteral("read-only"),
                    QStringLiteral("the disk holding the database is mounted read-only")};
#endif
        if (!QFileInfo(m_database).isWritable())
            return {QStringLiteral("read-only"),
                    QStringLiteral("the database file is not writable for this server")};
    }
    // Reads work; the last write may still have been refused since.
    return m_writeProblem;
}
