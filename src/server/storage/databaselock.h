#pragma once
// The lock on a SQLite database of the records server, in a file beside it
// ("DB.lock"): every command that opens the database holds it shared (several
// servers and commands may share a database), and `restore` takes it
// exclusively, so that it never replaces a file any of them is using. The
// lock lives beside the file it guards, not on it, so that it outlasts the
// file a restore renames into place.

#include <QString>

class DatabaseLock
{
public:
    DatabaseLock() = default;
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    enum class Mode { Shared, Exclusive };
    // Nothing to lock for a PostgreSQL URL (true). Refused, with `error`
    // naming the command that holds it, when the lock is held the other way.
    [[nodiscard]] bool acquire(const QString &database, Mode mode, QString *error);

    [[nodiscard]] static QString lockPath(const QString &database)
    {
        return database + QStringLiteral(".lock");
    }

private:
    int m_fd = -1;
};
