/*
 * Routes requests to their handlers and runs the database work on the server's thread under
 * `guarded`, which turns exceptions and database failures into error answers. Password hashing and
 * uploads-folder work go to two thread pools and come back through queued calls, so the in-flight
 * counter and the throttle need no lock here. Register lists may run on readers' own connections
 * instead, which is why the render cache has one. A save passes the write allowance and the body
 * checks, then `withIdempotency` keeps the record, its history row and the saved answer in one
 * transaction and tells the change feed after the commit.
 */
#include "api/recordsserver.h"

#include "api/recordhistory.h"
#include "api/requestbody.h"
#include "common/recordjson.h"
#include "common/recordrules.h"
#include "common/secrets.h"
#include "http/gatedserver.h"
#include "http/httpreply.h"
#include "storage/historyrows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using json = nlohmann::ordered_json;

namespace {

// 30 days, or 2,592,000 seconds, counted from the sign-in; `signedIn` compares with the stored
// expiry and does not extend it.
constexpr qint64 kTokenLifetimeSecs = 30LL * 24 * 3600;
// Used both for finding a saved answer and for the cleanup in `finishLogin`. The cleanup must not
// use a shorter time, or answers would go while a retry may still ask for them.
constexpr qint64 kIdempotencyWindowSecs = 24LL * 3600;
// Counted in bytes of the trimmed header, before it is decoded to text.
constexpr int kMaxIdempotencyKey = 200;
const QString kFilesMarker = QString::fromLatin1(recordrules::kFilesMarker);

RecordsServer::Reply error(int status, const char *message)
{
    return errorReply(status, message);
}

// The answer to a failed write: the storage being full is the administrator's to fix.
RecordsServer::Reply writeFailure(const Storage &storage, RecordsServer::Reply otherwise)
{
    return storage.storageFull() ? error(507, "the server's storage is full") : otherwise;
}

// Method, path and body of a request, for telling an Idempotency-Key's reuse from its replay.
QByteArray requestHash(const HttpRequest &request)
{
    // The newlines keep method, path and body apart, so that bytes moved from one to the next give
    // another hash. The query string is not part of it.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(request.methodText());
    h.addData(QByteArrayView("\n", 1));
    h.addData(request.url().path(QUrl::FullyEncoded).toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(request.body());
    return h.result().toHex();
}

RecordsServer::Reply jsonReply(int status, const std::string &text)
{
    RecordsServer::Reply r;
    r.status = status;
    r.body = QByteArray::fromStdString(text);
    return r;
}

QByteArray header(const HttpRequest &request, const char *name)
{
    return request.header(name);
}

// For proxies and monitoring, without a token: a query on the records, whether
// writes can succeed, and (with uploads) whether the attachments folder takes files.
RecordsServer::Reply health(Storage &storage, const AttachmentRoutes &attachments, bool headOnly)
{
    const Storage::Health db = storage.health();
    json body = {{"status", "ok"}, {"database", db.database.toStdString()}};
    // Both problems can be named in one answer. Any reason at all makes the status 503, so a
    // monitor can go by the status alone.
    QStringList reasons;
    if (db.database != QLatin1String("ok")) reasons << db.reason;
    // Without an uploads folder the answer has no `attachments` member, and the folder cannot make
    // the server unhealthy.
    if (attachments.enabled()) {
        const QString problem = attachments.folderProblem();
        body["attachments"] = problem.isEmpty() ? "ok" : "not writable";
        if (!problem.isEmpty()) reasons << problem;
    }
    if (!reasons.isEmpty()) {
        body["status"] = "error";
        body["reason"] = reasons.join(QStringLiteral("; ")).toStdString();
    }
    RecordsServer::Reply r = jsonReply(reasons.isEmpty() ? 200 : 503, body.dump());
    r.headOnly = headOnly;
    return r;
}

} // namespace

using namespace recordjson;

// The change feed gets two callbacks instead of the storage: one reads the current change state,
// the other asks whether a waiting request's session still lives. Its reads thereby go through
// this object's recovery and failure handling.
RecordsServer::RecordsServer(Storage &storage, const ServerClock &clock, QObject *parent)
    : QObject(parent), m_storage(storage), m_clock(clock), m_throttle(storage),
      m_admin(storage, clock, m_throttle, *this), m_attachments(storage, clock, *this),
      m_changes([this] { return readChangeState(); },
                [this](const secrets::TokenHash &t) { return sessionLives(t); })
{
    // Between one and four threads: a machine with 2 cores gets 2, one with 16 gets 4.
    // `hashingFull` reads this number back to tell waiting jobs from running ones.
    m_hashing.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    // Unfinished uploads past their day and completed ones no record names go on
    // a timer (and at start), not only when someone signs in.
    connect(&m_housekeeping, &QTimer::timeout, this, &RecordsServer::housekeeping);
    m_housekeeping.start(kHousekeepingMs);
    // A delay of 0 puts the first pass into the event loop, so it runs after the constructor has
    // returned.
    QTimer::singleShot(0, this, &RecordsServer::housekeeping);
    // A single thread makes the pool a queue: pieces of folder work run one at a time, in the
    // order they were started. With an expiry of -1 the idle thread is kept instead of being ended
    // and started again.
    m_disk.setMaxThreadCount(1);
    m_disk.setExpiryTimeout(-1);
    addRoutes();
}

// The pools' tasks capture `this`, so both must be finished before any member goes. Results they
// queued for the event loop that have not been delivered by then are dropped with the object, and
// their continuations do not run.
RecordsServer::~RecordsServer()
{
    m_hashing.waitForDone();
    m_disk.waitForDone();
}

void RecordsServer::setFilesDir(const QString &dir)
{
    m_files.setRoot(dir);
}

// Offering a name again replaces its earlier details. `/capabilities` renders the object at each
// request, so a later offer shows in the next answer.
void RecordsServer::offer(const QString &name, const nlohmann::ordered_json &details)
{
    m_capabilities[name.toStdString()] = details;
}

// The stored form of a reference to a file in the files folder; `renderRecord` turns it into an
// address under the base URL when the record is sent.
QString RecordsServer::filesReference(const QString &name)
{
    return kFilesMarker + name;
}

void RecordsServer::handle(const HttpRequest &request, gate::Answer answer)
{
    // The path is matched while still percent-encoded, so a `%2F` inside a piece is not taken for
    // a separator. Decoding is left to the handlers that need it.
    const RouteTable::Match m =
        m_routes.match(request.method(), request.url().path(QUrl::FullyEncoded));
    if (!m.route) {
        answer(m.refusal);
        return;
    }
    RouteCall call{request, m.params, std::nullopt, std::move(answer)};
    if (m.route->access == Route::Access::SignedIn) {
        const Reply checked = guarded([&] {
            call.me = authenticate(request);
            if (call.me) return Reply();
            Reply r = error(401, "sign in first");
            r.headers.append(std::pair<QByteArray, QByteArray>{"WWW-Authenticate", "Bearer"});
            return r;
        });
        // (A database failure while the token was looked up is a 503, whatever it found.)
        if (!call.me || checked.status != 200) {
            call.answer(checked);
            return;
        }
    }
    // On a signed-in route `call.me` is set from here on, and the handlers dereference it without
    // a test. On an open route it is empty, so such a handler must not touch it.
    m.route->handler(std::move(call));
}

// Runs the step at once, under `guarded`, and lets the kind of its result decide: a reply is
// answered here, work is handed to its pool together with the answer callback. `next` starts out
// as a default reply, so a step that throws leaves a reply there and the error is answered.
void RecordsServer::proceed(gate::Answer answer, const std::function<NextStep()> &step)
{
    NextStep next;
    const Reply reply = guarded([&] {
        next = step();
        const Reply *now = std::get_if<Reply>(&next);
        // For work this stands in as a plain 200, so a status of 300 or more afterwards can only
        // come from a failure in the step. The work is then dropped, not started.
        return now ? *now : Reply();
    });
    // The step's reply, or the one a failure in it made.
    if (std::holds_alternative<Reply>(next) || reply.status >= 300) {
        answer(reply);
        return;
    }
    if (PasswordJob *job = std::get_if<PasswordJob>(&next)) {
        runPasswordJob(std::move(*job), std::move(answer));
        return;
    }
    runDiskWork(std::move(std::get<DiskWork>(next)), std::move(answer));
}

// Makes a route handler of an action that finishes on the server's thread. The step may capture
// `call` by reference because `proceed` runs it before returning. The answer callback has been
// moved out by then, so the action must return its reply and not use `call.answer`.
RouteHandler RecordsServer::now(std::function<Reply(const RouteCall &)> action)
{
    return [this, action = std::move(action)](RouteCall call) {
        proceed(std::move(call.answer), [&]() -> NextStep { return action(call); });
    };
}

// Fills the route table for the constructor. Handlers wrapped in `now` have answered by the time
// they return; the others take over the answer callback and may call it later, from a
// continuation.
void RecordsServer::addRoutes()
{
    using M = HttpRequest::Method;
    constexpr Route::Access open = Route::Access::Open;
    constexpr Route::Access signedIn = Route::Access::SignedIn;
    const auto add = [this](QList<M> methods, const char *pattern, Route::Access access,
                            RouteHandler handler, std::function<bool()> available = {}) {
        m_routes.add(Route{std::move(methods), QString::fromLatin1(pattern), access,
                           std::move(handler), std::move(available)});
    };
    // A path's piece as the handlers read it: percent-decoded, trimmed.
    const auto piece = [](const RouteCall &c, int i) {
        // The piece `%2012` is read as `12`: the escape gives a space, which trimming removes.
        return QUrl::fromPercentEncoding(c.params.at(i).toUtf8()).trimmed();
    };

    add({M::Get, M::Head}, "/files/*", open, now([this](const RouteCall &c) {
            return m_files.serve(c.params.at(0), c.request.method() == M::Head);
        }));
    add({M::Get, M::Head}, "/health", open, now([this](const RouteCall &c) {
            return health(m_storage, m_attachments, c.request.method() == M::Head);
        }));
    // Without a token: a client asks before sign-in what this server offers.
    add({M::Get, M::Head}, "/capabilities", open, now([this](const RouteCall &c) {
            Reply r = jsonReply(200, m_capabilities.dump());
            r.headOnly = c.request.method() == M::Head;
            return r;
        }));

    // Uploads of attachments, while a folder is set.
    const auto uploads = [this] { return m_attachments.enabled(); };
    add(
        {M::Get, M::Head}, "/attachments/{}/{}", open,
        [this](RouteCall c) {
            m_attachments.read(c.params.at(0), c.params.at(1), c.request.method() == M::Head,
                               std::move(c.answer));
        },
        uploads);
    add(
        {M::Post}, "/attachments", signedIn,
        [this](RouteCall c) { m_attachments.announce(c.request, c.me->user, std::move(c.answer)); },
        uploads);
    add(
        {M::Put}, "/attachments/{}/parts/{}", signedIn,
        [this](RouteCall c) {
            m_attachments.sendPart(c.request, c.params.at(0), c.params.at(1), c.me->user,
                                   std::move(c.answer));
        },
        uploads);
    add(
        {M::Post}, "/attachments/{}/complete", signedIn,
        [this](RouteCall c) {
            m_attachments.completeUpload(c.params.at(0), c.me->user, std::move(c.answer));
        },
        uploads);

    // Sign-in answers once the password is checked on the hashing pool.
    add({M::Post}, "/auth/login", open,
        [this](RouteCall c) { login(c.request, std::move(c.answer)); });
    // What may end sessions or rename a user: the requests waiting for changes hear of it.
    const auto ending = [this](RouteHandler handler) {
        return [this, handler](RouteCall c) {
            // The answer callback is wrapped, not the handler's return, because a handler may
            // answer long after it returned, once a password has been hashed. The feed is told
            // after the answer is given, and only for a status below 300: a refused request ended
            // no session.
            c.answer = [this, answer = std::move(c.answer)](HttpReply r) {
                const bool done = r.status < 300;
                answer(std::move(r));
                if (!done) return;
                m_changes.sessionsChanged();
                m_changes.committed();
            };
            handler(std::move(c));
        };
    };
    add({M::Post}, "/auth/logout", signedIn,
        ending([this](RouteCall c) { m_admin.logout(*c.me, std::move(c.answer)); }));
    add({M::Post}, "/auth/password", signedIn, ending([this](RouteCall c) {
            m_admin.ownPassword(c.request, *c.me, std::move(c.answer));
        }));
    add({M::Get}, "/users", signedIn,
        [this](RouteCall c) { m_admin.users(*c.me, std::move(c.answer)); });
    add({M::Post}, "/users", signedIn,
        [this](RouteCall c) { m_admin.createUser(c.request, *c.me, std::move(c.answer)); });
    add({M::Put}, "/users/{}", signedIn, ending([this](RouteCall c) {
            m_admin.updateUser(c.request, c.params.at(0), *c.me, std::move(c.answer));
        }));
    add({M::Post}, "/users/{}/password", signedIn, ending([this](RouteCall c) {
            m_admin.resetPassword(c.request, c.params.at(0), *c.me, std::move(c.answer));
        }));
    add({M::Get}, "/departments", signedIn,
        [this](RouteCall c) { m_admin.departments(*c.me, std::move(c.answer)); });
    add({M::Post}, "/departments", signedIn,
        [this](RouteCall c) { m_admin.addDepartment(c.request, *c.me, std::move(c.answer)); });

    // Held until the database moves past the client's cursor (or the hold ends).
    add({M::Get}, "/changes", signedIn,
        [this](RouteCall c) { waitForChanges(c.request, *c.me, std::move(c.answer)); });

    // Each register in the wire table gets the same four routes: history, list, create and update.
    // The handlers outlive this loop, so they capture the register by value.
    for (const protocol::RegisterWire &w : protocol::kRegisters) {
        const Register reg = w.kind;
        const std::string list(w.listPath);
        add({M::Get}, (list + "/{}/history").c_str(), signedIn,
            now([this, reg, piece](const RouteCall &c) {
                return recordhistory::reply(m_storage, reg, piece(c, 0), m_baseUrl, m_histories);
            }));
        add({M::Get}, list.c_str(), signedIn,
            [this, reg](RouteCall c) { this->list(c.request, reg, std::move(c.answer)); });
        // A missing id is what makes `changeRecord` create a record; the PUT route below passes
        // the path's piece instead.
        add({M::Post}, list.c_str(), signedIn, now([this, reg](const RouteCall &c) {
                return changeRecord(c.request, reg, std::nullopt, c.me->user);
            }));
        add({M::Put}, (list + "/{}").c_str(), signedIn, now([this, reg, piece](const RouteCall &c) {
                return changeRecord(c.request, reg, piece(c, 0), c.me->user);
            }));
    }
}

// Runs a password job on the hashing pool and its continuation back on the server's thread. It
// shares the in-flight count and the limit with the sign-ins, so either kind of work can fill the
// queue for both. The count is raised and lowered on the server's thread, which is why a plain
// number will do.
void RecordsServer::runPasswordJob(PasswordJob job, gate::Answer answer)
{
    if (hashingFull()) {
        Reply r = error(503, "too many password changes at once; try again shortly");
        r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "2"});
        answer(r);
        return;
    }
    ++m_signInsInFlight;
    m_hashing.start([this, job, answer] {
        const bool matched =
            !job.storedHash.isEmpty() && secrets::verifyPassword(job.storedHash, job.password);
        // Without a stored hash `matched` stays false, yet the new password is hashed. A
        // continuation may therefore read false as a wrong password only if its job had a hash to
        // check.
        const QByteArray hash = !job.newPassword.isEmpty() && (matched || job.storedHash.isEmpty())
                                    ? secrets::hashPassword(job.newPassword)
                                    : QByteArray();
        QMetaObject::invokeMethod(
            this,
            [this, job, matched, hash, answer] {
                // Lowered before the continuation runs, so the place is free again whatever that
                // answers.
                --m_signInsInFlight;
                answer(guarded([&] { return job.then(matched, hash); }));
            },
            Qt::QueuedConnection);
    });
}

// Runs `work` on the folder's one thread, then the function it returned on the server's thread
// under `guarded`. Database access belongs in that second function, since the main connection is
// used on the server's thread.
void RecordsServer::runDiskWork(DiskWork work, gate::Answer answer)
{
    m_disk.start([this, work = std::move(work), answer = std::move(answer)] {
        std::function<Reply()> then;
        try {
            then = work();
        } catch (const std::exception &) {
            // An exception becomes a continuation that answers 500, so it does not leave the
            // pool's thread and the request still gets its answer.
            then = [] { return error(500, "internal error"); };
        }
        QMetaObject::invokeMethod(
            this, [this, then, answer] { answer(guarded(then)); }, Qt::QueuedConnection);
    });
}

// Runs `action` and makes sure that some reply comes out: an exception gives 500, and a recorded
// database failure gives 503 unless the reply is already 500 or above. A 404 given while the
// database failed thus becomes 503, while a 507 stays. The failure flag is cleared beforehand, so
// that one left by earlier work is not charged to this action.
RecordsServer::Reply RecordsServer::guarded(const std::function<Reply()> &action)
{
    Reply reply;
    m_storage.recover(false);
    (void)m_storage.takeFailure();
    QByteArray thrown;
    try {
        reply = action();
    } catch (const std::exception &e) {
        reply = error(500, "internal error");
        thrown = e.what();
    }
    // A database failure may have made any answer wrong (a 401 for a token that
    // could not be looked up): answer 503, and see that the connection works again.
    const bool failed = m_storage.takeFailure();
    if (failed && reply.status < 500) reply = error(503, "the database is not available");
    if (reply.status >= 500) {
        // The client hears a fixed text; the log gets the database's own.
        if (failed)
            gate::logLine("database error: " + m_storage.lastError().toUtf8(), serverlog::Error);
        else if (!thrown.isEmpty())
            gate::logLine("internal error: " + thrown, serverlog::Error);
        m_storage.recover(true);
    }
    return reply;
}

// Checks a save from the cheapest test on and opens the transaction only when all of them hold:
// allowance, size, JSON body, kind, id. The allowance is spent first, so a request refused by a
// later check counts against it too.
RecordsServer::Reply RecordsServer::changeRecord(const HttpRequest &request, Register reg,
                                                 const std::optional<QString> &idText,
                                                 const UserRow &user)
{
    if (const std::optional<int> wait = writeRefused(user.id)) {
        Reply r = error(429, "too many changes in a short time; try again shortly");
        r.headers.append(
            std::pair<QByteArray, QByteArray>{"Retry-After", QByteArray::number(*wait)});
        return r;
    }

    if (request.body().size() > gate::kMaxBody) return error(413, "request body larger than 1 MB");
    Reply failure;
    const std::optional<json> body =
        requestbody::parseObject(request.header("Content-Type"), request.body(), &failure);
    if (!body) return failure;
    if (const char *why = kindError(*body, !idText)) return error(400, why);

    if (!idText) {
        return withIdempotency(request, user, [&] { return createRecord(reg, user, *body); });
    }
    bool ok = false;
    // Text that is no number, or a number below 1, can name no record; it gets the same 404 as an
    // id that is not stored.
    const qint64 id = idText->toLongLong(&ok);
    if (!ok || id <= 0) return error(404, "no such record");
    if (body->empty()) return error(400, "nothing to update");
    return withIdempotency(request, user, [&] {
        return updateRecord(reg, id, user, *body, request.header("If-Match"));
    });
}

// Without a bearer token there is nothing to look up, and the database is not asked. `handle`
// answers 401 when this returns nothing and the database did not fail.
std::optional<SignedIn> RecordsServer::authenticate(const HttpRequest &request)
{
    const std::optional<secrets::TokenHash> h = bearerToken(request);
    if (!h) return std::nullopt;
    return signedIn(*h);
}

// Finds the live session of a token. The lookup value only narrows the rows down; the full hash
// decides, compared in constant time so that the time taken does not show how much of it agreed. A
// token whose expiry equals the present second no longer counts, nor does one of a disabled user.
std::optional<SignedIn> RecordsServer::signedIn(const secrets::TokenHash &h)
{
    const qint64 now = m_clock.nowSecs();
    for (const Storage::TokenRow &row : m_storage.tokensByLookup(h.lookup)) {
        if (secrets::equalConstantTime(row.hash, h.full) && row.expiresSecs > now &&
            !row.disabled) {
            // What the requests need of the user; the rest comes with the records.
            SignedIn me;
            me.user.id = row.userId;
            me.user.name = row.userName;
            me.user.departmentId = row.departmentId;
            me.user.isAdmin = row.isAdmin;
            me.token = h;
            if (m_accounts.size() > 100000) m_accounts.clear(); // filled again as requests come
            // Remembered for `accountOf`, which has to name the account without asking the
            // database.
            m_accounts.insert(h.full, row.userId);
            return me;
        }
    }
    return std::nullopt;
}

// Names the account behind an Authorization header from what `signedIn` remembered. A token it has
// not met, or has forgotten since the map was cleared, gives an empty result. Expiry and disabling
// are not looked at here, so the result tells accounts apart but does not stand for a sign-in.
QByteArray RecordsServer::accountOf(const QByteArray &authorization) const
{
    if (!authorization.startsWith("Bearer ")) return {};
    const QString token = QString::fromLatin1(authorization.mid(7).trimmed());
    // Longer texts are dropped before any hashing is spent on them.
    if (token.isEmpty() || token.size() > 100) return {};
    const auto it = m_accounts.constFind(secrets::hashToken(token).full);
    return it == m_accounts.cend() ? QByteArray() : "user:" + QByteArray::number(*it);
}

// Returns the refusal for a save whose attached file is no longer kept, or nothing when the save
// may go on, which includes a body without `attachedFile` or with one that is not a string. A
// failed lookup is kept apart from a plain no: the first answers 500, the second 409.
std::optional<RecordsServer::Reply> RecordsServer::attachmentGone(const json &sent)
{
    const auto it = sent.find("attachedFile");
    if (it == sent.end() || !it->is_string()) return std::nullopt;
    const std::optional<bool> kept =
        m_attachments.namesKeptUpload(QString::fromStdString(it->get<std::string>()));
    if (!kept) return error(500, "cannot read the uploads");
    if (!*kept) return error(409, "the attached file is no longer kept; attach it again");
    return std::nullopt;
}

// Runs from the timer and once at start. Nobody waits for the reply, so it is dropped; `guarded`
// is used for logging a failure and for keeping exceptions out of the event loop.
void RecordsServer::housekeeping()
{
    (void)guarded([this] {
        const qint64 now = m_clock.nowSecs();
        m_attachments.removeStale(now);
        m_attachments.reclaimUnnamed(now);
        return Reply();
    });
}

// Keeps an allowance of writes per user that refills steadily up to `kWriteBurst`. A write that
// finds at least 1 left spends it and returns nothing; otherwise the result is the number of whole
// seconds until 1 is there again. At 60 writes a minute, for instance, `perMs` is 0.001, and with
// 0.25 left the missing 0.75 takes 750 ms, rounded up to 1 second.
std::optional<int> RecordsServer::writeRefused(qint64 userId)
{
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    constexpr double perMs = kWritesPerMinute / 60000.0;
    if (m_writes.size() > 10000) { // forget the full allowances
        // Erasing gives back the next entry, so the iterator is advanced only past entries that
        // stay. The refill is worked out without storing it, which leaves the remaining entries
        // unchanged.
        for (auto it = m_writes.begin(); it != m_writes.end();)
            it = it->left + (now - it->atMs) * perMs >= kWriteBurst ? m_writes.erase(it) : ++it;
    }
    WriteAllowance &a = m_writes[userId];
    // Zero marks an entry that has not been used; setting it to the present makes the elapsed time
    // 0, so no refill is added for it.
    if (a.atMs == 0) a.atMs = now;
    a.left = std::min<double>(kWriteBurst, a.left + double(now - a.atMs) * perMs);
    a.atMs = now;
    if (a.left >= 1) {
        a.left -= 1;
        return std::nullopt;
    }
    return int(std::ceil((1 - a.left) / perMs / 1000));
}

// Reads the credentials, takes a place in the throttle and looks up the user, all under `guarded`,
// then passes on to `checkPassword`. The three variables stand outside the lambda because the
// check needs them after it. Any refusal leaves through `early` before password work is started.
void RecordsServer::login(const HttpRequest &request, gate::Answer answer)
{
    std::optional<UserRow> user;
    QByteArray password;
    LoginThrottle::Place place;
    const Reply early = guarded([&]() -> Reply {
        Reply failure;
        const std::optional<json> body =
            requestbody::parseObject(request.header("Content-Type"), request.body(), &failure);
        if (!body) return failure;
        const auto phoneIt = body->find("phoneNumber");
        const auto passwordIt = body->find("password");
        if (phoneIt == body->end() || passwordIt == body->end() || !passwordIt->is_string() ||
            !(phoneIt->is_string() || phoneIt->is_number_integer()))
            return error(400, "phoneNumber and password are required");
        // The number may come as text or as a JSON integer: `" 12345 "` and `12345` both give
        // `12345`, so both count as the same number in the throttle and in the lookup.
        const QString phone = phoneIt->is_string()
                                  ? QString::fromStdString(phoneIt->get<std::string>()).trimmed()
                                  : QString::number(phoneIt->get<qint64>());
        password = QByteArray::fromStdString(passwordIt->get<std::string>());
        // Tested before the throttle is asked, so a sign-in turned away because the pool is busy
        // takes no place in the counts.
        if (hashingFull()) {
            Reply r = error(503, "too many sign-ins at once; try again shortly");
            r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "2"});
            return r;
        }
        // The place in the throttle's counts is taken before the password is checked.
        switch (m_throttle.reserve(phone, request.remoteAddress().toString(),
                                   m_clock.now().toMSecsSinceEpoch(), &place)) {
        case LoginThrottle::Outcome::Refused: {
            Reply r = error(429, "too many failed sign-ins; try again in a minute");
            r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "60"});
            return r;
        }
        case LoginThrottle::Outcome::Busy: {
            Reply r = error(503, "too many sign-ins at once; try again shortly");
            r.headers.append(std::pair<QByteArray, QByteArray>{"Retry-After", "2"});
            return r;
        }
        case LoginThrottle::Outcome::Failed:
            return error(503, "the database is not available");
        case LoginThrottle::Outcome::Taken:
            break;
        }
        // An unknown number is not refused here: the empty `user` goes on to the password check
        // like a known one. A lookup that failed is told apart by `guarded`, which answers 503.
        user = m_storage.userByPhone(phone);
        return {};
    });
    if (early.status != 200) {
        answer(early);
        return;
    }
    if (place.delayMs > 0) {
        // Many recent failures for this number: each guess waits before it is checked.
        QTimer::singleShot(place.delayMs, this, [this, user, password, place, answer] {
            checkPassword(user, password, place, answer);
        });
        return;
    }
    checkPassword(user, password, place, std::move(answer));
}

// The count covers running and waiting jobs, so taking off the pool's threads leaves the waiting
// ones: 10 in flight on 4 threads means 6 waiting. With idle threads the difference is negative,
// which is not full.
bool RecordsServer::hashingFull() const
{
    return m_signInsInFlight - m_hashing.maxThreadCount() >= kMaxWaitingSignIns;
}

// Only the hashing itself runs on the pool. The throttle's counts, the session and the answer are
// dealt with in the queued part, on the server's thread.
void RecordsServer::checkPassword(const std::optional<UserRow> &user, const QByteArray &password,
                                  const LoginThrottle::Place &place, gate::Answer answer)
{
    // An unknown number is checked against a dummy hash: same answer, same time.
    const QByteArray stored = user ? user->passwordHash : secrets::dummyHash();
    ++m_signInsInFlight;
    // The destructor waits for the pool, so `this` outlives every hashing task; the
    // answer is queued back to the event loop's thread.
    m_hashing.start([this, stored, password, user, place, answer] {
        // The password is verified first on purpose: with the two operands swapped, an unknown
        // number would skip the hashing and be answered sooner.
        const bool ok = secrets::verifyPassword(stored, password) && user.has_value();
        QMetaObject::invokeMethod(
            this,
            [this, ok, user, place, answer] {
                --m_signInsInFlight;
                // A failure is dated when the check ended, not when the place was taken, since a
                // delay and a queue may lie between them.
                const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
                answer(guarded([&]() -> Reply {
                    if (!ok) {
                        m_throttle.failed(place, nowMs);
                        return error(401, "wrong phone number or password");
                    }
                    // Told apart only after the right password, so it reveals
                    // nothing to a guesser, and not a failed guess either.
                    m_throttle.passed(place);
                    if (user->disabled) return error(403, "account disabled");
                    return finishLogin(*user);
                }));
            },
            Qt::QueuedConnection);
    });
}

// Opens a session for a user whose password was right. The storage gets only the token's hashes,
// so the token itself goes out in this one answer and cannot be read back later.
RecordsServer::Reply RecordsServer::finishLogin(const UserRow &user)
{
    const QString token = secrets::newToken();
    const secrets::TokenHash h = secrets::hashToken(token);
    const qint64 now = m_clock.nowSecs();
    if (now - m_lastCleanup > 3600) {
        // Set before the deletions, so that a cleanup that fails is not tried again by each
        // following sign-in but waits for the next hour.
        m_lastCleanup = now;
        m_storage.deleteExpiredTokens(now);
        m_storage.deleteAnswersBefore(now - kIdempotencyWindowSecs);
        m_attachments.removeStale(now);
    }
    if (!m_storage.storeToken(h.lookup, h.full, user.id, now, now + kTokenLifetimeSecs))
        return writeFailure(m_storage, error(500, "cannot store the session"));
    // Comes after the new token is stored, so that the new session is counted against the limit as
    // well.
    m_storage.keepNewestTokens(user.id, m_maxTokensPerUser, now);

    return jsonReply(200, json{{"token", token.toStdString()}, {"user", userObject(user)}}.dump());
}

// Joins the server's own members with the stored body: id, number and financial year first, then
// the members as stored, then dates, version, creator and department. A body `{"a":1}` thus gives
// `{"id":5,...,"a":1,"createdAt":...}`. Lists call this on readers' threads too, so it must not
// change the server's state.
QByteArray RecordsServer::renderRecord(Register reg, const StoredRecord &r) const
{
    // Built by hand: a register list renders every record on every fetch.
    QByteArray head;
    head.reserve(96);
    // Made once, on first use, with the comma, quotes and colon already around each key. The index
    // chosen below relies on Darta being the first entry of `protocol::kRegisters`.
    static const std::array<QByteArray, 2> numberKeys = [] {
        std::array<QByteArray, 2> keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string_view key = protocol::kRegisters[i].numberKey;
            keys[i] = ",\"" + QByteArray(key.data(), qsizetype(key.size())) + "\":";
        }
        return keys;
    }();
    head += "{\"id\":" + QByteArray::number(r.id) + numberKeys[reg == Register::Darta ? 0 : 1] +
            QByteArray::number(r.number) + ",\"financialYear\":";
    appendJsonString(head, r.fiscalYear);
    QByteArray tail;
    tail.reserve(160);
    tail += "\"createdAt\":";
    appendJsonString(tail, r.createdAt);
    tail += ",\"updatedAt\":";
    appendJsonString(tail, r.updatedAt);
    // The version a save's If-Match names (the change it started from).
    tail += ",\"version\":" + QByteArray::number(r.version);
    tail += ",\"createdBy\":";
    // An id of 0 or less stands for no known creator: the member is still sent, as null.
    if (r.createdById > 0) {
        tail += "{\"id\":" + QByteArray::number(r.createdById) + ",\"name\":";
        appendJsonString(tail, r.createdByName);
        tail += '}';
    } else {
        tail += "null";
    }
    // Unlike the creator, a missing department leaves its member out altogether.
    if (!r.departmentId.isEmpty()) {
        tail +=
            ",\"department\":{\"id\":" + QByteArray::fromStdString(idValue(r.departmentId).dump()) +
            ",\"name\":";
        appendJsonString(tail, r.departmentName);
        tail += '}';
    }
    tail += '}';

    // The plain byte search for the two markers comes before any parsing, so a body without them
    // is spliced in as stored, with no parse and no dump.
    QByteArray body = r.body;
    static const QByteArray marker = kFilesMarker.toUtf8();
    static const QByteArray uploadMarker(protocol::kAttachmentsMarker.data(),
                                         qsizetype(protocol::kAttachmentsMarker.size()));
    // (A record stored before the depth limit may be deeper: it is shown as stored.)
    if ((body.contains(marker) || body.contains(uploadMarker)) &&
        recordrules::nestingDepth({body.constData(), size_t(body.size())},
                                  recordrules::kMaxDepth) <= recordrules::kMaxDepth) {
        // Nothing is thrown on text that does not parse; it is then no object, and the body stays
        // as stored.
        json b = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (b.is_object()) {
            auto it = b.find("attachedFile");
            if (it != b.end() && it->is_string()) {
                // The uploads are asked first, then the files folder's marker is tried. A text
                // that is neither is sent unchanged.
                const QString v = QString::fromStdString(it->get<std::string>());
                if (const std::optional<QString> address = m_attachments.expand(v)) {
                    *it = address->toStdString();
                } else if (v.startsWith(kFilesMarker)) {
                    const QString name = v.mid(kFilesMarker.size());
                    *it = (m_baseUrl + QStringLiteral("/files/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(name, "/")))
                              .toStdString();
                }
            }
            body = QByteArray::fromStdString(b.dump());
        }
    }
    // Splice the stored members between the server's own, keeping their order as sent.
    QByteArray out = head;
    // Takes off the outer braces: `{"a":1}` leaves `"a":1`. An empty object `{}` has size 2 and
    // leaves nothing, and the test below then adds no comma, which would break the JSON.
    const QByteArray inner = body.size() > 2 ? body.mid(1, body.size() - 2) : QByteArray();
    if (!inner.trimmed().isEmpty()) out += ',' + inner;
    out += ',' + tail;
    return out;
}

// Answers a register's list on the server's own connection, or through the readers when they are
// set, so that a long list does not hold up the server's thread.
void RecordsServer::list(const HttpRequest &request, Register reg, gate::Answer answer)
{
    if (!m_readers) {
        answer(guarded([&] { return listRegister(m_storage, request, reg); }));
        return;
    }
    // The request is captured by value, since `list` returns before a reader may have taken up the
    // work.
    m_readers->run([this, request, reg, answer = std::move(answer)](Storage &storage) {
        // As guarded(), on the reader's own connection; the log is written on
        // the server's thread.
        storage.recover(false);
        (void)storage.takeFailure();
        Reply reply;
        QByteArray logged;
        try {
            reply = listRegister(storage, request, reg);
        } catch (const std::exception &e) {
            reply = error(500, "internal error");
            logged = "internal error: " + QByteArray(e.what());
        }
        // A database failure takes the place of an exception's text in the log, and turns a reply
        // below 500 into 503.
        if (storage.takeFailure()) {
            if (reply.status < 500) reply = error(503, "the database is not available");
            logged = "database error: " + storage.lastError().toUtf8();
        }
        if (reply.status >= 500) storage.recover(true);
        QMetaObject::invokeMethod(
            this,
            [answer, reply = std::move(reply), logged] {
                if (!logged.isEmpty()) gate::logLine(logged, serverlog::Error);
                answer(reply);
            },
            Qt::QueuedConnection);
    });
}

// Brings the register's kept texts up to date with the versions in the database, then puts the
// list together from them in the order of those versions. Missing or changed records are read in
// one go where that pays, singly otherwise, so an unchanged register costs one read of its
// versions and no rendering.
RecordsServer::Reply RecordsServer::listRecords(Storage &storage, Register reg)
{
    // The rendered text of each record is kept with its version; only new or
    // changed records are read in full (another server process may have
    // written them, so the versions come from the database every time).
    RenderCache &rendered = m_rendered[reg == Register::Darta ? 0 : 1];
    // Held until the return, because readers on several threads share the cache. A second request
    // that waited here finds the texts the first one rendered.
    const std::lock_guard held(rendered.lock);
    const std::optional<qint64> generation = storage.renderGeneration();
    if (!generation) return error(500, "cannot read the register");
    auto &cache = rendered.records;
    // Another generation drops every kept text, whatever its version, and the byte count starts
    // over with the empty cache.
    if (*generation != rendered.generation) {
        cache.clear();
        rendered.bytes = 0;
        rendered.generation = *generation;
    }
    const auto versions = storage.recordVersions(reg);
    if (!versions) return error(500, "cannot read the register");
    QList<qint64> changed;
    qint64 firstNew = 0;
    for (const auto &[id, version] : *versions) {
        const auto it = cache.constFind(id);
        if (it == cache.cend() || it->version != version) {
            // Only the first missing id is noted: a single read from there on brings the later
            // missing ones as well. This relies on the versions coming in ascending order of id.
            // Records that are kept with another version are collected one by one.
            if (it == cache.cend() && firstNew == 0)
                firstNew = id;
            else if (it != cache.cend())
                changed.append(id);
        }
    }
    // A kept text costs its bytes and about this much beside (hash node, array header).
    constexpr qint64 kEntryCost = 72;
    // Stores a rendered text and corrects the byte count by the difference. Replacing 500 bytes by
    // 520 adds 592 - 572 = 20. A null text marks an entry that the lookup has just made and that
    // was not counted before.
    const auto keep = [&](const StoredRecord &rec) {
        CachedRecord &c = cache[rec.id];
        const qint64 before = c.rendered.isNull() ? 0 : c.rendered.size() + kEntryCost;
        c = {rec.version, renderRecord(reg, rec)};
        rendered.bytes += c.rendered.size() + kEntryCost - before;
    };
    if (firstNew > 0 || changed.size() > 64) {
        // New records come last in creation order: read from the first of them on.
        const qint64 after = changed.size() > 64 ? 0 : firstNew - 1;
        // With ids 1 to 98 kept and 99 and 100 new, `after` is 98 and two records are read. More
        // than 64 changed records make it 0, as does a first new id of 1; the whole register is
        // then read, and nothing is left to read singly.
        const auto rows = after == 0 ? storage.records(reg) : storage.recordsAfter(reg, after);
        if (!rows) return error(500, "cannot read the register");
        for (const StoredRecord &rec : *rows)
            keep(rec);
        if (after == 0) changed.clear();
    }
    for (const qint64 id : std::as_const(changed)) {
        if (id > firstNew && firstNew > 0) continue; // read with the new ones
        const auto rec = storage.record(reg, id);
        if (!rec) return error(500, "cannot read the register");
        keep(*rec);
    }

    // Sent piece by piece as the socket drains, each piece the cached text itself
    // (shared, not copied): many requests for a large register hold it once.
    auto list = std::make_shared<Reply::Joined>();
    list->open = "[";
    list->separator = ",";
    list->close = "]";
    list->pieces.reserve(versions->size());
    for (const auto &[id, version] : *versions) {
        const auto it = cache.constFind(id);
        if (it == cache.cend()) continue; // not readable a moment ago; the next list shows it
        list->pieces.append(it->rendered);
    }
    // The list holds its pieces itself: the cache may start over without it.
    if (renderCacheBytes() > m_renderCacheBytes) {
        // The limit is on both registers together, but only this one's texts are dropped, as only
        // its lock is held. The next list of this register renders its records again.
        cache.clear();
        rendered.bytes = 0;
    }
    Reply r;
    r.joined = std::move(list);
    return r;
}

qint64 RecordsServer::renderCacheBytes() const
{
    return m_rendered[0].bytes + m_rendered[1].bytes;
}

// Runs inside the transaction of `withIdempotency`: an error returned after the insert undoes it,
// so no record stays behind without its history row.
RecordsServer::Reply RecordsServer::createRecord(Register reg, const UserRow &user,
                                                 const json &body)
{
    json sent = body;
    // Done before the check for a lost attachment, so that the check and the storage see the same
    // form of the reference.
    m_attachments.storeForm(sent);
    if (const std::optional<Reply> gone = attachmentGone(sent)) return *gone;
    const std::string kept = recordrules::keptMembers(sent, m_baseUrl).dump();
    // The limits are measured on the text that will be stored, after the members that are not kept
    // have gone, and not on what was sent.
    if (const char *why = recordrules::limitError(kept)) return error(400, why);
    // One reading of the clock gives the financial year, the creation time and the history row's
    // time, so they cannot disagree when midnight passes in between.
    const QDateTime now = m_clock.now();
    NewRecord n;
    n.reg = reg;
    n.body = QByteArray::fromStdString(kept);
    n.fiscalYear = ServerClock::fiscalYearOf(now);
    n.createdAt = ServerClock::isoText(now);
    n.createdById = user.id;
    n.departmentId = user.departmentId;
    if (n.fiscalYear.isEmpty()) return error(500, "the date is outside the calendar");
    const std::optional<StoredRecord> stored = m_storage.createRecord(n);
    if (!stored) return error(500, "cannot store the record");
    // A create has no old values to compare with, so its row carries an empty set of changes.
    if (!historyrows::write(m_storage, reg, stored->id, now, user.id, user.name,
                            QStringLiteral("create"), json::object()))
        return error(500, "cannot store the record's history");
    Reply r;
    r.status = 201;
    r.body = renderRecord(reg, *stored);
    return r;
}

// Merges the sent members into the stored ones and writes the result, inside the transaction of
// `withIdempotency`. Without an If-Match, or with `*`, `expected` stays empty and the save goes
// ahead whatever the stored version is.
RecordsServer::Reply RecordsServer::updateRecord(Register reg, qint64 id, const UserRow &user,
                                                 const json &body, const QByteArray &ifMatch)
{
    const std::optional<StoredRecord> current = m_storage.record(reg, id);
    if (!current) return error(404, "no such record");
    std::optional<qint64> expected;
    if (!ifMatch.isEmpty() && ifMatch.trimmed() != "*") {
        bool ok = false;
        expected = changecursor::untagged(ifMatch).toLongLong(&ok);
        if (!ok) return error(400, "If-Match names no version of the record");
        // With version 8 stored and an If-Match naming 7, the client gets the 412 of
        // `staleRecord`, which carries the record at version 8, so it need not fetch it again.
        if (*expected != current->version) return staleRecord(reg, *current);
    }
    // This only points into the body held by `current`, which must therefore stay unchanged until
    // the last use below.
    const std::string_view storedText(current->body.constData(), size_t(current->body.size()));
    if (recordrules::nestingDepth(storedText, recordrules::kMaxDepth) > recordrules::kMaxDepth) {
        // Stored before the limit: it can be corrected by replacing its deep members.
        for (const recordrules::MemberShape &m : recordrules::memberShapes(storedText)) {
            if (m.depth <= recordrules::kMaxDepth) continue;
            // The key is taken as it stands in the stored text, with its escapes. Parsing it as a
            // JSON string gives the real name to look for in the body; a key that does not parse
            // counts as not replaced.
            const json key = json::parse('"' + m.rawKey + '"', nullptr, false);
            if (!key.is_string() || !body.contains(key.get<std::string>()))
                return errorReply(400, ("the stored member \"" + m.rawKey +
                                        "\" is nested deeper than 32 levels; replace it")
                                           .c_str());
        }
    }
    json sent = body;
    m_attachments.storeForm(sent);
    if (const std::optional<Reply> gone = attachmentGone(sent)) return *gone;
    const json before = json::parse(storedText, nullptr, false);
    // Both states are kept as JSON because the history row is made from the difference between
    // them.
    const json after = recordrules::mergedMembers(before, sent, m_baseUrl);
    const std::string members = after.dump();
    // Checked on the merged record: a small change can take a record over a limit that the sent
    // members alone would meet.
    if (const char *why = recordrules::limitError(members)) return error(400, why);
    const QDateTime now = m_clock.now();
    if (!m_storage.updateRecord(reg, id, QByteArray::fromStdString(members),
                                ServerClock::isoText(now), expected)) {
        // Another process changed it between the read and the write.
        if (const auto moved = m_storage.record(reg, id);
            expected && moved && moved->version != *expected)
            return staleRecord(reg, *moved);
        return error(500, "cannot store the record");
    }
    if (!historyrows::write(m_storage, reg, id, now, user.id, user.name, QStringLiteral("update"),
                            historyrows::changes(before, after)))
        return error(500, "cannot store the record's history");
    // Read back instead of being put together here, so that the answer carries the new version and
    // times as stored. The client needs that version for its next If-Match.
    const std::optional<StoredRecord> stored = m_storage.record(reg, id);
    if (!stored) return error(500, "cannot read the record");
    Reply r;
    r.body = renderRecord(reg, *stored);
    return r;
}

// Runs a save in one transaction, with or without a key. With a key, the answer is saved in the
// same transaction, so the change and its saved answer are kept or undone together. Only answers
// below 300 are saved: a refused request can be corrected and sent again under the same key.
RecordsServer::Reply RecordsServer::withIdempotency(const HttpRequest &request, const UserRow &user,
                                                    const std::function<Reply()> &action)
{
    const QByteArray keyBytes = header(request, "Idempotency-Key").trimmed();
    if (keyBytes.size() > kMaxIdempotencyKey) return error(400, "Idempotency-Key is too long");
    const QString key = QString::fromUtf8(keyBytes);
    const qint64 now = m_clock.nowSecs();
    const auto replay = [](const SavedAnswer &a) {
        Reply r;
        r.status = a.status;
        r.body = a.body;
        r.headers.append(std::pair<QByteArray, QByteArray>{"Idempotent-Replayed", "true"});
        return r;
    };

    const QByteArray hash = requestHash(request);
    // A key's first request is answered again; another request under it is refused.
    const auto answerSaved = [&](const SavedAnswer &a) {
        // A saved answer without a hash cannot be compared, so it is replayed as it is.
        if (!a.requestHash.isEmpty() && a.requestHash != hash)
            return error(422, "this Idempotency-Key was used for another request");
        return replay(a);
    };

    if (!m_storage.begin()) return writeFailure(m_storage, error(503, "the database is busy"));
    if (!key.isEmpty()) {
        if (const auto saved = m_storage.savedAnswer(user.id, key, now - kIdempotencyWindowSecs)) {
            // Nothing has been written yet; the rollback just ends the transaction before the
            // saved answer goes out.
            m_storage.rollback();
            return answerSaved(*saved);
        }
    }
    Reply r = action();
    // A refusal may come after part of the work was written, such as a record whose history row
    // failed, so everything is undone. A 5xx becomes 507 when the storage is full.
    if (r.status >= 300) {
        m_storage.rollback();
        return r.status >= 500 ? writeFailure(m_storage, r) : r;
    }
    if (!key.isEmpty() && !m_storage.saveAnswer(user.id, key, {r.status, r.body, hash}, now)) {
        // This takes back the action's own change too, so two requests racing under one key leave
        // one change behind, that of the process that saved its answer first.
        m_storage.rollback();
        if (m_storage.storageFull()) return writeFailure(m_storage, r);
        // Another server process stored the same key first: answer as it did.
        (void)m_storage.takeFailure(); // the refused insert is expected here
        if (const auto saved = m_storage.savedAnswer(user.id, key, now - kIdempotencyWindowSecs))
            return answerSaved(*saved);
        return error(503, "the database is busy");
    }
    if (!m_storage.commit()) {
        m_storage.rollback();
        return writeFailure(m_storage, error(503, "the database is busy"));
    }
    // Told after the commit, so that waiting requests do not hear of a change that could still be
    // undone. A replayed answer does not come this far, as it changed nothing.
    m_changes.committed();
    return r;
}
