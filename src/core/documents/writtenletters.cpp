/*
 * Recognises a letter the program wrote itself by comparing the file on disk with a stored size,
 * modification time and SHA-256. After a write, describeFile takes that snapshot and remember
 * files it under the absolute path; toJson and fromJson carry the table between runs. Before the
 * next write, needsKeepOrReplace compares the file with its snapshot, and keptBothPath supplies a
 * free name beside it.
 */
#include "documents/writtenletters.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace documents {
namespace {

// Relative and absolute spellings of one path share a key; symbolic links are not resolved.
QString keyOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

WrittenLetters WrittenLetters::fromJson(const QByteArray &bytes)
{
    WrittenLetters out;
    // Bytes that do not parse give an empty object, so the loop adds nothing.
    const QJsonObject all = QJsonDocument::fromJson(bytes).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        // A value that is no object becomes an empty one and fails here too; one bad entry does
        // not discard the others.
        if (!o.value(u"size").isDouble() || !o.value(u"modified").isDouble() ||
            !o.value(u"sha256").isString())
            continue;
        // JSON numbers are doubles, exact for whole numbers up to 2^53, far above present-day
        // millisecond times.
        out.m_files.insert(it.key(), {qint64(o.value(u"size").toDouble()),
                                      qint64(o.value(u"modified").toDouble()),
                                      o.value(u"sha256").toString().toLatin1()});
    }
    return out;
}

QByteArray WrittenLetters::toJson() const
{
    QJsonObject all;
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        all.insert(it.key(), QJsonObject{{"size", double(it->size)},
                                         {"modified", double(it->modifiedMs)},
                                         {"sha256", QString::fromLatin1(it->sha256)}});
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

std::optional<WrittenFile> WrittenLetters::lastWritten(const QString &path) const
{
    const auto it = m_files.constFind(keyOf(path));
    return it == m_files.constEnd() ? std::nullopt : std::optional<WrittenFile>(*it);
}

void WrittenLetters::remember(const QString &path, const WrittenFile &file)
{
    m_files.insert(keyOf(path), file);
}

void WrittenLetters::forgetMissing()
{
    m_files.removeIf([](const auto &entry) { return !QFileInfo(entry.key()).isFile(); });
}

std::optional<WrittenFile> describeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the device to its end; a failed read gives no snapshot rather than a partial
    // hash.
    if (!hash.addData(&file)) return std::nullopt;
    return WrittenFile{info.size(), info.lastModified().toMSecsSinceEpoch(), hash.result().toHex()};
}

bool needsKeepOrReplace(const WrittenLetters &written, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return false;
    const std::optional<WrittenFile> last = written.lastWritten(path);
    // Size and time first: an edited file is told apart without reading it.
    if (!last || !info.isFile() || info.size() != last->size ||
        info.lastModified().toMSecsSinceEpoch() != last->modifiedMs)
        return true;
    // Size and time match, so only the hash can still reveal a change.
    const std::optional<WrittenFile> now = describeFile(path);
    // A file that cannot be read counts as changed, so the answer is true.
    return !now || *now != *last;
}

QString keptBothPath(const QString &path)
{
    const QFileInfo info(path);
    // Only the last suffix is split off: "a.b.docx" gives "a.b (2).docx".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QDir::toNativeSeparators(
            info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix)));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

} // namespace documents
