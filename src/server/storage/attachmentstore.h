#pragma once
// The uploads folder on disk. Parts are written into parts/ID/data, with a
// mark parts/ID/N for each part that arrived; once complete, that file is
// renamed to files/HH/SHA256: kept by its content, never by the name it came
// with. Every kept file was first a temporary file renamed into place; files
// are 0600 and folders 0700.
//
// Parts that arrive in order are hashed as they come, on a thread beside the
// one writing them, so that a part costs the longer of the two rather than
// their sum (others once the gap before them is filled); completing reads the
// file again only when the parts came to another server process or were sent
// twice.
//
// Writing parts and assembling run on one thread at a time (the server's disk
// thread); the running hashes may also be dropped from another thread.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <mutex>

#include "base/filehash.h"

#include <map>
#include <memory>
#include <set>

class AttachmentStore
{
public:
    // Creates the folder and its two subfolders when missing.
    [[nodiscard]] bool setRoot(const QString &dir, QString *error);
    [[nodiscard]] bool enabled() const { return !m_root.isEmpty(); }

    [[nodiscard]] bool writePart(const QString &id, qint64 index, qint64 partBytes,
                                 const QByteArray &bytes);
    // The parts of an upload of `size` bytes that have not arrived whole.
    [[nodiscard]] QList<qint64> missingParts(const QString &id, qint64 size,
                                             qint64 partBytes) const;

    enum class Assembled { Ok, WrongHash, Failed };
    // Keeps the upload's `size` bytes under `sha256` when their hash is that.
    [[nodiscard]] Assembled assemble(const QString &id, qint64 size, const QString &sha256);
    void removeParts(const QString &id);
    // Removes the kept file of that content.
    void removeContent(const QString &sha256);
    // Keeps a whole file at once (the demo data); its SHA-256, or empty on failure.
    [[nodiscard]] QString keep(const QByteArray &bytes);

    // Why a file cannot be written into the folder now (a probe file is made and removed
    // in parts/ and files/), or empty.
    [[nodiscard]] QString writeProblem() const;

    // The kept file of that content, opened for reading; null when missing.
    [[nodiscard]] std::shared_ptr<QFile> open(const QString &sha256) const;

    // 128 random bits as 32 lower-case hex digits.
    [[nodiscard]] static QString randomId();
    [[nodiscard]] static bool isId(const QString &text);

private:
    [[nodiscard]] QString partDir(const QString &id) const;
    [[nodiscard]] QString contentPath(const QString &sha256) const;

    struct Hashing
    {
        filehash::Sha256 hash;
        qint64 hashedTo = 0; // the bytes from the start that went into the hash
    };
    // The running hash of an upload when a part at `offset` is the next it takes
    // (null otherwise; one sent again drops it).
    std::shared_ptr<Hashing> nextInOrder(const QString &id, qint64 offset);
    // After the part at `offset` was hashed into `running` and written: counts it,
    // then takes the parts after it that came before it.
    void hashArrived(const QString &id, const std::shared_ptr<Hashing> &running, QFile &data,
                     qint64 partBytes, qint64 partSize);
    // Syncs what arrived of an upload to the disk on a thread of its own, again
    // while more arrives, so that completing waits only for the last parts.
    void syncSoon(const QString &id);

    QString m_root;
    std::mutex m_hashingLock;
    // By upload, while it is unfinished. Shared with the hashing thread, which
    // holds it while it adds a part; a drop in the meantime leaves that copy unused.
    std::map<QString, std::shared_ptr<Hashing>> m_hashing;
    QThreadPool m_hasher; // hashes a part while the disk thread writes it
    std::mutex m_syncLock;
    std::set<QString> m_syncing, m_syncAgain; // uploads being synced, and written to since
    QThreadPool m_syncer;                     // last: its thread ends before the rest goes
};
