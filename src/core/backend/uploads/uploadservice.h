#pragma once
// Uploads of a picked file to a records server that offers attachments:
// announced, sent in the server's parts, completed; the answer is the file's
// address, which the record keeps as its `attachedFile`. An UploadSession
// remembers each upload of the running client by the file's path, size,
// modification time and hash, so that saving again resumes an unfinished
// upload or reuses a finished one, and never sends the same file twice.
//
// Every failure throws ServiceError; a cancelled upload throws with the text
// "upload cancelled".

#include "backend/servicecontext.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct UploadSession
{
    struct Entry
    {
        QString id; // the server's upload, once announced
        qint64 partBytes = 0;
        QString url; // once complete
    };
    QHash<QString, Entry> entries; // by server, path, size, modification time and hash

    // A picked file's hash, begun at once so that saving need not wait for it;
    // used while the file keeps the size and modification time it had then.
    struct Hash
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        QFuture<std::pair<QByteArray, qint64>> result;
    };
    QHash<QString, Hash> hashes; // by path
};

struct UploadControl
{
    // Bytes sent so far of the whole, after each part.
    std::function<void(qint64 sent, qint64 total)> progress;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

class UploadService
{
public:
    explicit UploadService(const ServiceContext &context) : m_context(context) {}

    [[nodiscard]] QCoro::Task<QString> upload(QString path, std::shared_ptr<UploadSession> session,
                                              UploadControl control) const;

    // The file's SHA-256 (lower-case hex) and size, read once; empty when it cannot be read.
    [[nodiscard]] static std::pair<QByteArray, qint64> hashFile(const QString &path);
    // Begins hashing a file the clerk picked, on another thread, for its upload.
    static void prepare(const QString &path, UploadSession &session);

private:
    ServiceContext m_context;
};
