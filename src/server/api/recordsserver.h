#pragma once
// The records server's HTTP side: every route in one table (RouteTable: 404
// for an unknown path, 405 with Allow for a wrong method, 401 for a route that
// needs a token without a valid one), sign-in with its throttle, bearer
// tokens, the two registers with each record's history, Idempotency-Key
// replay and the read-only files folder. Sessions, users and departments are
// AdminRoutes', uploads AttachmentRoutes'.
//
// Requests are handled one at a time on the thread of the event loop, so a
// request's writes never interleave with another's in this process;
// numbering stays unique across processes through the storage's transaction.
// A register's whole list is read and rendered on the reader pool when there
// is one (each register's cache behind its own lock, so the two registers
// render at once while the event loop goes on serving).
// Each route's handler takes its request and an answer callback. Password
// hashing (a small pool of threads) and the uploads folder's work (its one
// thread) run elsewhere: a request that needs them is answered once they are
// done, while other requests go on; a connection's answers still go out in
// the order of its requests (HttpConnection).
//
// A register list carries its change cursor; GET /changes waits in the change
// feed (ChangeFeed) until the database moves past the client's cursor.

#include "api/adminroutes.h"
#include "api/attachmentroutes.h"
#include "api/changefeed.h"
#include "api/loginthrottle.h"
#include "api/nextstep.h"
#include "api/recordhistory.h"
#include "api/routetable.h"
#include "api/staticfiles.h"
#include "common/serverclock.h"
#include "http/gatedserver.h"
#include "http/httpreply.h"
#include "http/httprequest.h"
#include "storage/readerpool.h"
#include "storage/storage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>

class RecordsServer final : public QObject, private Answering
{
    Q_OBJECT
public:
    RecordsServer(Storage &storage, const ServerClock &clock, QObject *parent = nullptr);
    ~RecordsServer() override;

    // Sign-ins waiting for a hashing thread beyond this are answered 503.
    static constexpr int kMaxWaitingSignIns = 32;
    // Creations and updates of records by one user: a burst of this many, then
    // this many a minute (429 with Retry-After beyond). An import is not bound.
    static constexpr int kWriteBurst = 120;
    static constexpr int kWritesPerMinute = 120;
    static constexpr int kHousekeepingMs = 10 * 60 * 1000;

    // Serves the files of `dir` under /files/ (empty: no files).
    void setFilesDir(const QString &dir);
    // The address clients reach the server at ("http://127.0.0.1:8080"); it
    // expands the demo data's "darta-server:files/NAME" attachment references
    // into addresses under /files/.
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }

    // Reads whole lists on `pool` (which outlives no request: destroy it
    // before this server); without one they are read on the event loop.
    void setReaders(ReaderPool *pool) { m_readers = pool; }

    // The rendered records kept for lists, in both registers together: past it
    // the register being listed starts over (the other keeps its own). The
    // default holds both registers at 1,000,000 records each.
    void setRenderCacheBytes(qint64 bytes) { m_renderCacheBytes = bytes; }
    static constexpr qint64 kDefaultRenderCacheMegabytes = 3072;
    // What the render cache holds now (texts and their bookkeeping).
    [[nodiscard]] qint64 renderCacheBytes() const;

    // Uploads of attachments (off until given a folder).
    [[nodiscard]] AttachmentRoutes &attachments() { return m_attachments; }

    // How many live sign-in tokens a user keeps; a new sign-in beyond them ends the oldest.
    void setMaxTokensPerUser(int count) { m_maxTokensPerUser = count; }
    static constexpr int kDefaultMaxTokensPerUser = 20;

    // Adds a member to what GET /capabilities answers: one per addition this
    // server offers beyond the registers ("users", "attachments", ...), with
    // its details (an empty object when it has none).
    void offer(const QString &name,
               const nlohmann::ordered_json &details = nlohmann::ordered_json::object());

    // The reference a demo record stores for a file of the files folder.
    [[nodiscard]] static QString filesReference(const QString &name);

    using Reply = HttpReply;

    // The signed-in user an Authorization header names, as "user:ID", when its
    // token was found valid before (for the connection layer's per-user bounds);
    // empty otherwise.
    [[nodiscard]] QByteArray accountOf(const QByteArray &authorization) const;

    // Answers one request (a connection's handler); a sign-in answers later.
    void handle(const HttpRequest &request, gate::Answer answer);

private:
    Reply guarded(const std::function<Reply()> &action);
    void addRoutes();
    void proceed(gate::Answer answer, const std::function<NextStep()> &step) override;
    // A handler that answers with what `action` gives, at once.
    RouteHandler now(std::function<Reply(const RouteCall &)> action);
    // POST to a register (no id) or PUT of one record.
    Reply changeRecord(const HttpRequest &request, Register reg,
                       const std::optional<QString> &idText, const UserRow &user);
    void runDiskWork(DiskWork work, gate::Answer answer);
    // Hashes on the pool, then answers with the job's continuation.
    void runPasswordJob(PasswordJob job, gate::Answer answer);
    [[nodiscard]] bool hashingFull() const;
    void login(const HttpRequest &request, gate::Answer answer);
    void checkPassword(const std::optional<UserRow> &user, const QByteArray &password,
                       const LoginThrottle::Place &place, gate::Answer answer);
    Reply finishLogin(const UserRow &user);
    // A register's list (whole, or since a cursor), on the reader pool when there is one.
    void list(const HttpRequest &request, Register reg, gate::Answer answer);
    Reply listRecords(Storage &storage, Register reg);
    Reply createRecord(Register reg, const UserRow &user, const nlohmann::ordered_json &body);
    // `ifMatch`: the version the client's edit started from (412 when the record moved on).
    Reply updateRecord(Register reg, qint64 id, const UserRow &user,
                       const nlohmann::ordered_json &body, const QByteArray &ifMatch = {});
    // (recordchanges.cpp) A register's list with its cursor, or its changes since a
    // cursor, read through `storage` (a reader's, off the server's thread).
    Reply listRegister(Storage &storage, const HttpRequest &request, Register reg);
    Reply changedRecords(Storage &storage, Register reg, const QByteArray &since);
    Reply staleRecord(Register reg, const StoredRecord &stored) const;
    // GET /changes: answered at once, or held by the change feed.
    void waitForChanges(const HttpRequest &request, const SignedIn &me, gate::Answer answer);
    std::optional<ChangeState> readChangeState();
    [[nodiscard]] bool sessionLives(const secrets::TokenHash &token);
    std::optional<SignedIn> signedIn(const secrets::TokenHash &h);
    Reply withIdempotency(const HttpRequest &request, const UserRow &user,
                          const std::function<Reply()> &action);
    std::optional<SignedIn> authenticate(const HttpRequest &request);
    // 409 when the members name an upload that is no longer kept.
    std::optional<Reply> attachmentGone(const nlohmann::ordered_json &sent);
    void housekeeping();
    // Takes one of the user's writes; the seconds to wait when none is left.
    [[nodiscard]] std::optional<int> writeRefused(qint64 userId);

    [[nodiscard]] QByteArray renderRecord(Register reg, const StoredRecord &r) const;

    Storage &m_storage;
    const ServerClock &m_clock;
    LoginThrottle m_throttle;
    AdminRoutes m_admin;
    QThreadPool m_hashing;
    QThreadPool m_disk; // one thread: the uploads folder's work, in the order it came
    int m_signInsInFlight = 0;
    StaticFiles m_files;
    AttachmentRoutes m_attachments;
    RouteTable m_routes;
    nlohmann::ordered_json m_capabilities = nlohmann::ordered_json::object();
    QString m_baseUrl;
    qint64 m_lastCleanup = 0;
    int m_maxTokensPerUser = kDefaultMaxTokensPerUser;
    ReaderPool *m_readers = nullptr;
    // User and department names are read with a record: a cached text changes
    // with the record's version, and all of them with the database's render
    // generation (a user renamed, perhaps by another process).
    struct CachedRecord
    {
        qint64 version = 0;
        QByteArray rendered;
    };
    struct RenderCache
    {
        std::mutex lock; // one list of the register at a time renders into it
        qint64 generation = -1;
        QHash<qint64, CachedRecord> records; // by id
        std::atomic<qint64> bytes = 0;
    };
    qint64 m_renderCacheBytes = kDefaultRenderCacheMegabytes << 20;
    RenderCache m_rendered[2]; // per register
    struct WriteAllowance
    {
        double left = kWriteBurst;
        qint64 atMs = 0;
    };
    QHash<qint64, WriteAllowance> m_writes; // by user
    recordhistory::Rendered m_histories;
    QTimer m_housekeeping;
    QHash<QByteArray, qint64> m_accounts; // by a valid token's full hash
    ChangeFeed m_changes;
};
