#pragma once
// Backing up and restoring a SQLite database of the records server, and the
// lock that keeps a restore from replacing a database a server is using.

#include <QString>

namespace databasefile {

// `darta-server backup`: a consistent copy (VACUUM INTO) of a database in
// use, readable only by its owner. Exit code: 0, 1 on failure, 2 for a
// PostgreSQL URL (pg_dump backs those up).
int backup(const QString &database, const QString &output);

// `darta-server restore`: replaces the database with a checked backup
// (integrity, schema version). Refused while a server holds the database.
int restore(const QString &database, const QString &input);

// Held by `serve` while it runs: a shared lock on the SQLite file (several
// servers may share it), which `restore` asks for exclusively.
class ServeLock
{
public:
    ServeLock() = default;
    ~ServeLock();
    ServeLock(const ServeLock &) = delete;
    ServeLock &operator=(const ServeLock &) = delete;
    [[nodiscard]] bool acquire(const QString &database, QString *error);

private:
    int m_fd = -1;
};

// A warning on standard error when the file belongs to another user than the
// one running the server: files SQLite creates beside it would get a second owner.
void warnOnForeignOwner(const QString &database);

} // namespace databasefile
