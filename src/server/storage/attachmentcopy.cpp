/*
 * Finds which uploaded contents a database names and copies those files from one server folder to
 * another, checking each against its SHA-256. namedFiles reads the database and returns sorted
 * digests, split by whether a record's body names them; copyFiles takes such a list and builds
 * both source and target paths through filePath. A file already at its target is kept, so a copy
 * that stopped halfway can be run again and goes on from there.
 */
#include "storage/attachmentcopy.h"

#include "base/filehash.h"
#include "storage/filesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace attachmentcopy {
namespace {

constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool makePrivateDir(const QString &path)
{
    // mkpath also succeeds for a folder that exists, so an existing folder gets its permissions
    // narrowed to the owner as well.
    return QDir().mkpath(path) && QFile::setPermissions(path, kPrivateDir);
}

} // namespace

std::optional<Named> namedFiles(const QSqlDatabase &db, QString *error)
{
    Named out;
    QSqlQuery q(db);
    // Before uploads existed a database names no file.
    if (!q.exec(QStringLiteral("SELECT 1 FROM uploads LIMIT 0"))) return out;
    // A record names an upload by its address token (see AttachmentRoutes::storeForm).
    static const QRegularExpression marker(
        QStringLiteral("darta-server:attachments/([0-9a-f]{32})/"));
    // The tokens of all record bodies are gathered first, so that one pass over the uploads can
    // then sort each digest into its list.
    QSet<QString> tokens;
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT body FROM records"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next()) {
        const QString body = q.value(0).toString();
        for (auto it = marker.globalMatch(body); it.hasNext();)
            tokens.insert(it.next().captured(1));
    }
    QSet<QString> byRecords, others;
    if (!q.exec(QStringLiteral("SELECT token, sha256 FROM uploads WHERE token IS NOT NULL"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next()) {
        const QString sha = q.value(1).toString();
        // The digest becomes part of a path in filePath, so one malformed value ends the whole
        // listing instead of leading to a wrong place.
        if (!filehash::isSha256Hex(sha)) {
            *error = QStringLiteral("an upload names the content \"%1\", which is no SHA-256")
                         .arg(sha.left(80));
            return std::nullopt;
        }
        (tokens.contains(q.value(0).toString()) ? byRecords : others).insert(sha);
    }
    others.subtract(byRecords); // one content uploaded twice
    out.byRecords = byRecords.values();
    out.others = others.values();
    // A QSet has no fixed order; sorting makes the lists the same for the same database.
    out.byRecords.sort();
    out.others.sort();
    return out;
}

QString filePath(const QString &root, const QString &sha256)
{
    // A digest starting "ab12" under root "/srv" lies in "/srv/files/ab/" under its full name.
    return root + QStringLiteral("/files/") + sha256.left(2) + QLatin1Char('/') + sha256;
}

// Each digest adds to one of files, kept or lacking in `result`, which is not reset here. On
// false, files copied earlier stay in place.
bool copyFiles(const QStringList &files, const QString &fromRoot, const QString &toRoot,
               Result *result, QString *error)
{
    if (!makePrivateDir(toRoot) || !makePrivateDir(toRoot + QStringLiteral("/files"))) {
        *error = QStringLiteral("cannot create the folder ") + toRoot;
        return false;
    }
    // Run as root, what is written into the server's folder gets that folder's owner
    // (the service's user), who must read it.
    const auto giveToOwner = [&toRoot](const QString &path) {
#ifdef Q_OS_UNIX
        struct stat root = {};
        if (::geteuid() == 0 && ::stat(QFile::encodeName(toRoot).constData(), &root) == 0)
            [[maybe_unused]]
            const int rc = ::chown(QFile::encodeName(path).constData(), root.st_uid, root.st_gid);
#else
        Q_UNUSED(path);
#endif
    };
    giveToOwner(toRoot + QStringLiteral("/files"));
    for (const QString &sha : files) {
        const QString target = filePath(toRoot, sha);
        // A kept file is written whole and renamed into place, and never changes.
        if (QFileInfo(target).isFile()) {
            ++result->kept;
            continue;
        }
        QFile in(filePath(fromRoot, sha));
        if (!in.open(QIODevice::ReadOnly)) {
            // A source that cannot be opened does not stop the copy; its digest is noted and the
            // rest go on.
            result->lacking << sha;
            continue;
        }
        const QString dir = QFileInfo(target).path();
        if (!QFileInfo(dir).isDir()) {
            if (!makePrivateDir(dir)) {
                *error = QStringLiteral("cannot create the folder ") + dir;
                return false;
            }
            giveToOwner(dir);
        }
        // The part lies beside its target, so the rename stays within one folder, and a leftover
        // from a broken run is truncated here.
        const QString part = target + QStringLiteral(".copying");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
            *error = QStringLiteral("cannot write %1: %2").arg(part, out.errorString());
            return false;
        }
        filehash::Sha256 hash;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        qint64 n = 0, total = 0;
        while ((n = in.read(buffer.data(), buffer.size())) > 0) {
            hash.add(buffer.constData(), n);
            // A short write leaves n above zero and a read error makes it negative, so n == 0
            // below means the source was read to its end and written in full.
            if (out.write(buffer.constData(), n) != n) break;
            total += n;
        }
        const bool written = n == 0 && out.flush();
        out.close();
        // The rename is tried last, only after the digest matched and the sync succeeded, because
        // a later run takes any file under the target name as whole.
        if (!written || hash.hexDigest() != sha.toLatin1() || !syncPath(part, false) ||
            std::rename(QFile::encodeName(part).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            QFile::remove(part);
            *error = written ? QStringLiteral("%1 does not hold the content it is named by")
                                   .arg(in.fileName())
                             : QStringLiteral("cannot copy %1 to %2").arg(in.fileName(), target);
            return false;
        }
        giveToOwner(target);
        (void)syncPath(dir, true);
        ++result->files;
        result->bytes += total;
    }
    return true;
}

} // namespace attachmentcopy
