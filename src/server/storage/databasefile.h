#pragma once
// Backing up and restoring a SQLite database of the records server, with
// the attachments its uploads name when asked.

#include <QString>

namespace databasefile {

// `darta-server backup`: a consistent copy (VACUUM INTO) of a database in
// use, readable only by its owner; with `attachments` (the server's
// --attachments folder), every file the copy's uploads name is copied into
// the folder OUTPUT.attachments beside it, after the database, so the copy
// never names a file the backup lacks. Exit code: 0, 1 on failure, 2 for a
// PostgreSQL URL (pg_dump backs those up).
int backup(const QString &database, const QString &output, const QString &attachments);

// `darta-server restore`: the backup's rows copied into a schema made anew
// (after checking its integrity and that its schema is exactly that of its
// version), numbering continued after the highest numbers ever given, the
// attachments put back when asked, and the replaced database kept as
// DB.before-restore-TIME. Refused while any command holds the database.
int restore(const QString &database, const QString &input, const QString &attachments);

// A warning on standard error when the file belongs to another user than the
// one running the server: files SQLite creates beside it would get a second owner.
void warnOnForeignOwner(const QString &database);

} // namespace databasefile
