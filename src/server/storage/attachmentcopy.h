#pragma once
// Copying the kept files of an attachments folder (files/HH/SHA256) that a
// database's uploads name, for `backup --attachments` and `restore
// --attachments`. Each copy is checked against the hash it is named by and
// synced before it is renamed into place, so a folder never holds a part-file.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace attachmentcopy {

struct Named
{
    QStringList byRecords; // the content of each upload a record names: a copy must hold these
    QStringList others;    // of the other completed uploads: copied where they still are
};

// The SHA-256 of every completed upload the database holds, those its records name apart
// (a server may reclaim the files of uploads that no record names).
[[nodiscard]] std::optional<Named> namedFiles(const QSqlDatabase &db, QString *error);

[[nodiscard]] QString filePath(const QString &root, const QString &sha256);

struct Result
{
    qint64 files = 0;    // copied now
    qint64 kept = 0;     // already in place with that content
    qint64 bytes = 0;    // copied now
    QStringList lacking; // in neither folder
};

// Copies each of `files` from `fromRoot` to `toRoot` that `toRoot` lacks.
// False on a failure to write or a file whose content is not its name.
[[nodiscard]] bool copyFiles(const QStringList &files, const QString &fromRoot,
                             const QString &toRoot, Result *result, QString *error);

} // namespace attachmentcopy
