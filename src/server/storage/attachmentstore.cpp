#include "storage/attachmentstore.h"

#include "base/filehash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sodium.h>

#include <cstdio>
#include <future>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool makePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, kPrivateDir);
}

// Writes `bytes` beside `target` and renames it over `target`.
bool writeAtomically(const QString &target, const QByteArray &bytes)
{
    QTemporaryFile tmp(target + QStringLiteral(".XXXXXX")); // created 0600
    tmp.setAutoRemove(true);
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()) return false;
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;
    tmp.setAutoRemove(false);
    return true;
}

} // namespace

bool AttachmentStore::setRoot(const QString &dir, QString *error)
{
    const QString root = QFileInfo(dir).absoluteFilePath();
    if (!makePrivateDir(root) || !makePrivateDir(root + QStringLiteral("/parts")) ||
        !makePrivateDir(root + QStringLiteral("/files"))) {
        if (error) *error = QStringLiteral("cannot create the attachments folder ") + root;
        return false;
    }
    m_root = root;
    m_syncer.setMaxThreadCount(1);
    m_hasher.setMaxThreadCount(1);
    // OpenSSL sets its digests up on first use: at start, rather than in the first upload.
    (void)filehash::Sha256().hexDigest();
    return true;
}

QString AttachmentStore::writeProblem() const
{
    for (const char *sub : {"/parts", "/files"}) {
        QFile probe(m_root + QLatin1String(sub) + QStringLiteral("/.health-") + randomId());
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly) || probe.write("x", 1) != 1) {
            const QString why = probe.errorString();
            probe.remove();
            return QStringLiteral("cannot write into %1%2: %3")
                .arg(m_root, QLatin1String(sub), why);
        }
        probe.close();
        probe.remove();
    }
    return {};
}

QString AttachmentStore::randomId()
{
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex());
}

bool AttachmentStore::isId(const QString &text)
{
    if (text.size() != 32) return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString AttachmentStore::partDir(const QString &id) const
{
    return m_root + QStringLiteral("/parts/") + id;
}

QString AttachmentStore::contentPath(const QString &sha256) const
{
    return m_root + QStringLiteral("/files/") + sha256.left(2) + QLatin1Char('/') + sha256;
}

bool AttachmentStore::writePart(const QString &id, qint64 index, qint64 partBytes,
                                const QByteArray &bytes)
{
    // Every part goes into one file at its place, so that completing renames it
    // instead of copying; a mark per part tells which have arrived whole.
    const QString dir = partDir(id);
    if (!QFileInfo(dir).isDir() && !makePrivateDir(dir)) return false;
    const qint64 offset = index * partBytes;
    const std::shared_ptr<Hashing> running = nextInOrder(id, offset);
    std::promise<void> hashedPromise;
    std::future<void> hashed = hashedPromise.get_future();
    if (running) {
        m_hasher.start([&bytes, &running, &hashedPromise] {
            running->hash.add(bytes.constData(), bytes.size());
            hashedPromise.set_value();
        });
    }
    QFile data(dir + QStringLiteral("/data"));
    const bool written = data.open(QIODevice::ReadWrite) &&
                         data.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                         data.seek(offset) && data.write(bytes) == bytes.size() && data.flush();
    if (written) syncSoon(id);
    if (running) hashed.wait(); // it reads `bytes`
    bool marked = false;
    if (written) {
        QFile mark(dir + QLatin1Char('/') + QString::number(index));
        marked = mark.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!marked) {
        // The hash holds a part the file may not: completing reads the file instead.
        if (running) {
            const std::lock_guard lock(m_hashingLock);
            if (const auto h = m_hashing.find(id); h != m_hashing.end() && h->second == running)
                m_hashing.erase(h);
        }
        return false;
    }
    if (running) hashArrived(id, running, data, partBytes, bytes.size());
    return true;
}

std::shared_ptr<AttachmentStore::Hashing> AttachmentStore::nextInOrder(const QString &id,
                                                                       qint64 offset)
{
    const std::lock_guard lock(m_hashingLock);
    std::shared_ptr<Hashing> &h = m_hashing[id];
    if (!h) h = std::make_shared<Hashing>();
    if (offset < h->hashedTo) { // sent again: what was hashed may not be what is kept
        m_hashing.erase(id);
        return nullptr;
    }
    if (offset > h->hashedTo || !h->hash.ok()) return nullptr;
    return h;
}

void AttachmentStore::syncSoon(const QString &id)
{
#ifdef Q_OS_UNIX
    {
        const std::lock_guard lock(m_syncLock);
        if (m_syncing.count(id)) {
            m_syncAgain.insert(id);
            return;
        }
        m_syncing.insert(id);
    }
    m_syncer.start([this, id, path = partDir(id) + QStringLiteral("/data")] {
        for (;;) {
            // Syncing a file through another descriptor of it writes the same data.
            QFile data(path);
            if (data.open(QIODevice::ReadOnly)) {
#ifdef Q_OS_LINUX
                ::fdatasync(data.handle());
#else
                ::fsync(data.handle());
#endif
            }
            const std::lock_guard lock(m_syncLock);
            if (!m_syncAgain.erase(id)) {
                m_syncing.erase(id);
                return;
            }
        }
    });
#else
    Q_UNUSED(id);
#endif
}

void AttachmentStore::hashArrived(const QString &id, const std::shared_ptr<Hashing> &running,
                                  QFile &data, qint64 partBytes, qint64 partSize)
{
    const std::lock_guard lock(m_hashingLock);
    const auto it = m_hashing.find(id);
    if (it == m_hashing.end() || it->second != running) return; // dropped meanwhile
    Hashing &h = *running;
    h.hashedTo += partSize;
    if (partSize < partBytes) return; // the last part
    // The parts after it that came before it, read back in small pieces.
    const QString dir = partDir(id) + QLatin1Char('/');
    char piece[64 * 1024];
    while (QFileInfo::exists(dir + QString::number(h.hashedTo / partBytes)) &&
           data.seek(h.hashedTo)) {
        qint64 left = partBytes;
        while (left > 0) {
            const qint64 n = data.read(piece, qMin<qint64>(left, sizeof piece));
            if (n <= 0) return; // the last part, or a failure that completing finds
            h.hash.add(piece, n);
            h.hashedTo += n;
            left -= n;
        }
    }
}

QList<qint64> AttachmentStore::missingParts(const QString &id, qint64 size, qint64 partBytes) const
{
    QList<qint64> missing;
    const qint64 count = (size + partBytes - 1) / partBytes;
    for (qint64 i = 0; i < count; ++i)
        if (!QFileInfo::exists(partDir(id) + QLatin1Char('/') + QString::number(i)))
            missing.append(i);
    return missing;
}

AttachmentStore::Assembled AttachmentStore::assemble(const QString &id, qint64 size,
                                                     const QString &sha256)
{
    const QString target = contentPath(sha256);
    const QString dir = QFileInfo(target).path();
    if (!QFileInfo(dir).isDir() && !makePrivateDir(dir)) return Assembled::Failed;
    const QString dataPath = partDir(id) + QStringLiteral("/data");
    QFile data(dataPath);
    if (size == 0 && !data.exists()) {
        // An empty file has no parts, so nothing made its folder.
        if ((!QFileInfo(partDir(id)).isDir() && !makePrivateDir(partDir(id))) ||
            !data.open(QIODevice::WriteOnly) ||
            !data.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return Assembled::Failed;
        data.close();
    }
    if (!data.exists() && QFileInfo(target).isFile()) {
        // Every part arrived and the file is in place already: an earlier completion
        // of this upload renamed it (and was repeated, or ended before the upload got
        // its address), or the same content was kept before. What is kept under a
        // hash was checked against it.
        return Assembled::Ok;
    }
    if (!data.open(QIODevice::ReadOnly) || data.size() != size) return Assembled::Failed;
    QByteArray digest;
    std::shared_ptr<Hashing> running;
    {
        const std::lock_guard lock(m_hashingLock);
        if (const auto h = m_hashing.find(id); h != m_hashing.end()) {
            running = std::move(h->second);
            m_hashing.erase(h);
        }
    }
    if (running && data.seek(running->hashedTo) && running->hash.addDevice(data))
        digest = running->hash.hexDigest();
    if (QString::fromLatin1(digest) != sha256 && data.seek(0))
        digest = filehash::sha256Hex(data); // read again rather than trust the running hash
    if (digest.isEmpty() || data.size() != size) return Assembled::Failed;
    if (QString::fromLatin1(digest) != sha256) return Assembled::WrongHash;
    // On the disk before it is renamed into place: a record may name it as soon as it is.
    if (!data.flush()) return Assembled::Failed;
#ifdef Q_OS_UNIX
    if (::fsync(data.handle()) != 0) return Assembled::Failed;
#endif
    data.close();
    // The same content uploaded before is kept once.
    if (QFileInfo(target).isFile()) return Assembled::Ok;
    if (std::rename(QFile::encodeName(dataPath).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return Assembled::Failed;
    return Assembled::Ok;
}

QString AttachmentStore::keep(const QByteArray &bytes)
{
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString target = contentPath(sha256);
    const QString dir = QFileInfo(target).path();
    if (!QFileInfo(dir).isDir() && !makePrivateDir(dir)) return {};
    return writeAtomically(target, bytes) ? sha256 : QString();
}

void AttachmentStore::removeParts(const QString &id)
{
    {
        const std::lock_guard lock(m_hashingLock);
        m_hashing.erase(id);
    }
    if (m_root.isEmpty() || !isId(id)) return;
    QDir(partDir(id)).removeRecursively();
}

void AttachmentStore::removeContent(const QString &sha256)
{
    if (m_root.isEmpty() || !filehash::isSha256Hex(sha256)) return;
    QFile::remove(contentPath(sha256));
}

std::shared_ptr<QFile> AttachmentStore::open(const QString &sha256) const
{
    auto file = std::make_shared<QFile>(contentPath(sha256));
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    return file;
}
