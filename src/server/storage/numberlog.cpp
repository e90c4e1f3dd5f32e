/*
 * Keeps a text log of counters, one line each, that grows by appending and shrinks by being
 * rewritten. Noting numbers appends them and, on Unix, syncs them and compacts the file once it
 * passes a size limit. Compacting reads the highest number of each key back and replaces the file
 * with just those. Because reading takes the maximum, repeated or out-of-order lines do no harm.
 * With an empty path, noting and reading succeed without touching a file.
 */
#include "storage/numberlog.h"

#include "storage/filesync.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kCompactAbove = 1024 * 1024;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool NumberLog::note(const QHash<QString, qint64> &numbers, QString *error)
{
    if (m_path.isEmpty() || numbers.isEmpty()) return true;
    QByteArray line;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        line += (it.key() + QLatin1Char(' ') + QString::number(it.value()) + QLatin1Char('\n'))
                    .toUtf8();
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_path);
    // Asked before the open, because O_CREAT makes the file exist either way; a new file still
    // needs its owner set and its folder synced.
    const bool existed = ::access(path.constData(), F_OK) == 0;
    // Opened by name each time: a compaction by another process renames a new
    // file into place.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(m_path, systemError());
        return false;
    }
    bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    // The write alone may leave the bytes in the system's cache, so the numbers count as kept only
    // after this sync.
    ok = ok && ::fdatasync(fd) == 0;
    struct stat st = {};
    // A size that cannot be read counts as 0, which merely skips the compaction.
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    if (!ok && error) *error = QStringLiteral("cannot write %1: %2").arg(m_path, systemError());
    ::close(fd);
    if (ok && !existed) matchOwner();
    if (ok && !existed && !syncPath(QFileInfo(m_path).absolutePath(), true)) {
        if (error) *error = QStringLiteral("cannot sync the folder of %1").arg(m_path);
        ok = false;
    }
    if (ok && size > kCompactAbove) (void)compact(nullptr); // the appended line is kept anyway
    return ok;
#else
    QFile f(m_path);
    if (!f.open(QIODevice::Append) || f.write(line) != line.size() || !f.flush()) {
        if (error) *error = QStringLiteral("cannot write ") + m_path;
        return false;
    }
    return true;
#endif
}

std::optional<QHash<QString, qint64>> NumberLog::highest(QString *error) const
{
    QHash<QString, qint64> out;
    if (m_path.isEmpty()) return out;
    QFile f(m_path);
    if (!f.exists()) return out;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        return std::nullopt;
    }
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine(4096);
        if (!raw.endsWith('\n')) break; // cut short by a crash: never synced, never answered
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        // A key holds one space, so a good line splits into three parts; others are skipped
        // without failing the read.
        if (parts.size() != 3) continue;
        bool ok = false;
        const qint64 n = parts[2].toLongLong(&ok);
        if (!ok || n < 1) continue;
        const QString k = key(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
        // Lines giving one key 5, 7 and then 6 leave 7.
        if (n > out.value(k, 0)) out.insert(k, n);
    }
    return out;
}

bool NumberLog::compact(QString *error) const
{
    const auto numbers = highest(error);
    // An unreadable log stops here, as rewriting it from nothing would lose its numbers.
    if (!numbers) return false;
    QByteArray text;
    for (auto it = numbers->cbegin(); it != numbers->cend(); ++it)
        text += (it.key() + QLatin1Char(' ') + QString::number(it.value()) + QLatin1Char('\n'))
                    .toUtf8();
    QSaveFile out(m_path);
    // QSaveFile writes to a temporary file, so a failure before the commit leaves the old log in
    // place.
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(text) != text.size() || !out.commit()) { // QSaveFile syncs before renaming
        if (error) *error = QStringLiteral("cannot rewrite %1: %2").arg(m_path, out.errorString());
        return false;
    }
    matchOwner();
    (void)syncPath(QFileInfo(m_path).absolutePath(), true);
    return true;
}

void NumberLog::matchOwner() const
{
#ifdef Q_OS_UNIX
    struct stat db = {};
    if (::geteuid() != 0 || ::stat(QFile::encodeName(m_database).constData(), &db) != 0) return;
    [[maybe_unused]] const int rc =
        ::chown(QFile::encodeName(m_path).constData(), db.st_uid, db.st_gid);
#endif
}
