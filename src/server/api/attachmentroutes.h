#pragma once
// Uploads of attachments, an addition a server offers with an attachments
// folder. A clerk announces a file (name, type, size, SHA-256), sends it in
// parts of at most partBytes (each an ordinary request under the body cap),
// and completes it; the answer is the file's address. Records keep the
// marker "darta-server:attachments/TOKEN/NAME" and answers carry it expanded
// under the public address. TOKEN is 128 random bits: holding the address is
// what allows reading it (a viewer loads plain addresses, with no token).

#include "api/nextstep.h"
#include "common/serverclock.h"
#include "http/httpreply.h"
#include "http/httprequest.h"
#include "storage/attachmentstore.h"
#include "storage/storage.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class AttachmentRoutes
{
public:
    static constexpr qint64 kPartBytes = 1024 * 1024; // the request body cap
    // The segment after it in a path is an attachment's token or an upload's id:
    // the address alone allows reading the file, so the log never shows it.
    static constexpr const char *kSecretPathPrefix = "/attachments/";
    static constexpr qint64 kDefaultMaxBytes = 25LL * 1024 * 1024;
    // Unfinished uploads are removed this long after they were announced.
    static constexpr qint64 kUnfinishedLifetimeSecs = 24LL * 3600;
    // A completed upload that no record names is removed this long after it was
    // completed (a form holds its address until it is saved).
    static constexpr qint64 kUnnamedLifetimeSecs = 7LL * 24 * 3600;
    // Per user: unfinished uploads at once, their announced bytes, and the bytes
    // announced in 24 hours (settable).
    static constexpr int kMaxOpenPerUser = 20;
    static constexpr qint64 kMaxOpenBytesPerUser = 256LL * 1024 * 1024;
    static constexpr qint64 kDefaultMaxBytesPerDay = 2048LL * 1024 * 1024;

    AttachmentRoutes(Storage &storage, const ServerClock &clock, Answering &answering);

    [[nodiscard]] bool setFolder(const QString &dir, QString *error);
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setMaxBytesPerDay(qint64 bytes) { m_maxBytesPerDay = bytes; }
    // "https://darta.example.org": where clients reach the server; no trailing slash.
    void setPublicUrl(const QString &url) { m_publicUrl = url; }
    [[nodiscard]] bool enabled() const { return m_store.enabled(); }
    [[nodiscard]] QString folderProblem() const { return m_store.writeProblem(); }
    [[nodiscard]] qint64 maxBytes() const { return m_maxBytes; }

    // The routes' handlers (while enabled()): POST /attachments (announce),
    // PUT /attachments/ID/parts/N, POST /attachments/ID/complete, each for the
    // signed-in `user`, and GET or HEAD /attachments/TOKEN/NAME for anyone with
    // the address. Each answers through `answer`; a part and a completion once
    // the uploads folder's work for them is done.
    void announce(const HttpRequest &request, const UserRow &user, gate::Answer answer);
    void sendPart(const HttpRequest &request, const QString &id, const QString &index,
                  const UserRow &user, gate::Answer answer);
    void completeUpload(const QString &id, const UserRow &user, gate::Answer answer);
    void read(const QString &token, const QString &encodedName, bool headOnly, gate::Answer answer);

    // A client's `attachedFile` under this server's attachments address becomes the marker.
    void storeForm(nlohmann::ordered_json &body) const;
    // The address of a stored marker; nullopt for any other value.
    [[nodiscard]] std::optional<QString> expand(const QString &stored) const;

    // Removes the unfinished uploads past their lifetime, rows and parts.
    void removeStale(qint64 nowSecs);
    // Removes the completed uploads no record names past their lifetime, and the
    // files no upload keeps then; a file a record names is never removed.
    void reclaimUnnamed(qint64 nowSecs);
    // A record's attachment given as `marker` (an upload's): whether it is kept.
    // Checked inside the record's transaction, in turn with reclaiming.
    [[nodiscard]] std::optional<bool> namesKeptUpload(const QString &stored) const;

    // The last piece after "/" and "\", without control characters and the
    // characters Windows reserves, trimmed of blanks and dots; "file" when
    // nothing is left.
    [[nodiscard]] static QString sanitisedName(const QString &name);

private:
    // The user's own upload of that id; nullopt for another's or none.
    [[nodiscard]] std::optional<UploadRow> ownUpload(const QString &id, const UserRow &user) const;
    HttpReply announceUpload(const HttpRequest &request, const UserRow &user);
    NextStep putPart(const HttpRequest &request, const UploadRow &upload, const QString &index);
    NextStep complete(const UploadRow &upload);
    HttpReply readFile(const QString &token, const QString &encodedName, bool headOnly);
    HttpReply finish(const UploadRow &upload);
    [[nodiscard]] QString address(const UploadRow &upload) const;

    Storage &m_storage;
    const ServerClock &m_clock;
    Answering &m_answering;
    AttachmentStore m_store;
    qint64 m_maxBytes = kDefaultMaxBytes;
    qint64 m_maxBytesPerDay = kDefaultMaxBytesPerDay;
    QString m_publicUrl;
};
