#pragma once
// What backup and restore share: a SQLite connection of their own, files
// created for their owner only, syncing, and where a backup's attachments go.

#include "storage/filesync.h"

#include <QAtomicInt>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace databasefile::detail {

inline void say(FILE *to, const QString &message)
{
    std::fprintf(to, "%s%s\n", to == stderr ? "darta-server: " : "",
                 message.toLocal8Bit().constData());
}

inline constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// One SQLite connection of its own, removed again when it goes.
class Connection
{
public:
    explicit Connection(const QString &path, bool readOnly)
        : m_name(QStringLiteral("databasefile-%1").arg(s_count.fetchAndAddRelaxed(1)))
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        d.setDatabaseName(path);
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
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    [[nodiscard]] QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    [[nodiscard]] const QString &error() const { return m_error; }
    void setError(const QString &e) { m_error = e; }

    [[nodiscard]] bool exec(const QString &sql)
    {
        QSqlQuery q(db());
        if (q.exec(sql)) return true;
        m_error = q.lastError().text();
        return false;
    }

    // The schema version, 0 when the file is no database of this server.
    [[nodiscard]] int schemaVersion()
    {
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

    // type, name, table and statement of every object in the file.
    [[nodiscard]] QMap<QString, QString> objects()
    {
        QMap<QString, QString> out;
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
            m_error = q.lastError().text();
            return out;
        }
        while (q.next())
            out.insert(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString(),
                       q.value(2).toString() + QLatin1Char('\n') + q.value(3).toString());
        return out;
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
    OwnerOnlyFiles() : m_old(::umask(077)) {}
    ~OwnerOnlyFiles()
    {
        ::umask(m_old);
    }

private:
    mode_t m_old;
#endif
};

inline bool syncFile(const QString &path)
{
    return syncPath(path);
}

inline QString attachmentsBeside(const QString &databaseCopy)
{
    return databaseCopy + QStringLiteral(".attachments");
}

} // namespace databasefile::detail
