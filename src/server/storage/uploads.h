#pragma once
// What the storage keeps of attachment uploads (their bytes are on disk, in
// the attachment store).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One upload of an attachment: announced, then sent in parts, then complete
// once its bytes are whole (`token` is set then; empty before).
struct UploadRow
{
    QString id;
    qint64 userId = 0;
    QString name; // sanitised
    QString type; // as the client named it
    qint64 size = 0;
    QString sha256; // lower-case hex
    qint64 createdSecs = 0;
    QString token; // the capability in the file's address; empty while unfinished
};

// Uploads (SqlStorage: sqlattachments.cpp).
class UploadStore
{
public:
    virtual ~UploadStore() = default;

    [[nodiscard]] virtual bool addUpload(const UploadRow &row) = 0;
    [[nodiscard]] virtual std::optional<UploadRow> uploadById(const QString &id) = 0;
    [[nodiscard]] virtual std::optional<UploadRow> uploadByToken(const QString &token) = 0;
    // Marks the upload complete under `token`; false when it already was or on failure.
    [[nodiscard]] virtual bool finishUpload(const QString &id, const QString &token,
                                            qint64 nowSecs) = 0;
    // Deletes the unfinished uploads announced before `secs`; their ids.
    [[nodiscard]] virtual QStringList deleteUnfinishedUploads(qint64 beforeSecs) = 0;
    // A user's unfinished uploads (how many, their announced bytes) and the bytes
    // of all the uploads they announced since `sinceSecs`.
    struct UploadUsage
    {
        int open = 0;
        qint64 openBytes = 0;
        qint64 bytesSince = 0;
    };
    [[nodiscard]] virtual std::optional<UploadUsage> uploadUsage(qint64 userId,
                                                                 qint64 sinceSecs) = 0;
    // Inside the transaction of a record's change, in turn with reclaiming:
    // whether a completed upload has this token.
    [[nodiscard]] virtual std::optional<bool> uploadKept(const QString &token) = 0;
    // In one transaction, in turn with every record change that names an upload:
    // deletes the completed uploads finished before `beforeSecs` whose token no
    // record (and no record's history) names. The SHA-256 of each deleted one
    // that no remaining upload has: their files may go.
    [[nodiscard]] virtual std::optional<QStringList> reclaimUploads(qint64 beforeSecs) = 0;
};
