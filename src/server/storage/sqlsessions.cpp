// SqlStorage's session side: sign-in tokens, the sign-in throttle and the
// answers kept for Idempotency-Key.

#include "storage/sqlstorage.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

// expiresSecs is a point in time, not a duration. The deletions below treat a token as expired
// from that very second on.
bool SqlStorage::storeToken(const QString &lookup, const QByteArray &hash, qint64 userId,
                            qint64 createdSecs, qint64 expiresSecs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO tokens (lookup, hash, user_id, created_at, expires_at)"
                             " VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(lookup);
    q.addBindValue(hash);
    q.addBindValue(userId);
    q.addBindValue(createdSecs);
    q.addBindValue(expiresSecs);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return true;
}

// The join drops tokens whose user row is missing, while tokens of disabled users are returned
// with the flag set. An empty list can also mean that the query failed, which only the stored
// error tells.
QList<Storage::TokenRow> SqlStorage::tokensByLookup(const QString &lookup)
{
    QList<TokenRow> rows;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT t.hash, t.user_id, t.expires_at, u.department_id, u.name,"
                             " u.is_admin, u.disabled FROM tokens t"
                             " JOIN users u ON u.id = t.user_id WHERE t.lookup = ?"));
    q.addBindValue(lookup);
    if (!q.exec()) {
        setError(q.lastError());
        return rows;
    }
    // The values are given by position and must stay in the order of TokenRow's fields and of the
    // selected columns.
    while (q.next())
        rows.append({q.value(0).toByteArray(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toInt() != 0,
                     q.value(6).toInt() != 0});
    return rows;
}

// A lookup key can have several tokens, so the hash picks out the one to end. True means the
// statement ran, even if no row matched.
bool SqlStorage::deleteToken(const QString &lookup, const QByteArray &hash)
{
    QSqlQuery q(db());
    return run(q, QStringLiteral("DELETE FROM tokens WHERE lookup = ? AND hash = ?"),
               {lookup, hash});
}

bool SqlStorage::deleteUserTokens(qint64 userId, const QString &exceptLookup,
                                  const QByteArray &exceptHash)
{
    QSqlQuery q(db());
    if (exceptLookup.isEmpty())
        return run(q, QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {userId});
    // Lookup and hash must both match for a token to be spared; another token of the user with the
    // same lookup but a different hash is deleted.
    return run(
        q, QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND NOT (lookup = ? AND hash = ?)"),
        {userId, exceptLookup, exceptHash});
}

void SqlStorage::deleteExpiredTokens(qint64 nowSecs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"));
    q.addBindValue(nowSecs);
    q.exec();
}

// An answer created exactly at sinceSecs still counts. Nothing saved and a failed query both give
// nullopt, the latter with the error set.
std::optional<SavedAnswer> SqlStorage::savedAnswer(qint64 userId, const QString &key,
                                                   qint64 sinceSecs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT status, body, request_hash FROM idempotency WHERE"
                             " user_id = ? AND idem_key = ? AND created_at >= ?"));
    q.addBindValue(userId);
    q.addBindValue(key);
    q.addBindValue(sinceSecs);
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    // The hash is kept as Latin-1 text, the reverse of what saveAnswer does; a null column becomes
    // an empty hash.
    return SavedAnswer{q.value(0).toInt(), q.value(1).toByteArray(),
                       q.value(2).toString().toLatin1()};
}

bool SqlStorage::saveAnswer(qint64 userId, const QString &key, const SavedAnswer &answer,
                            qint64 nowSecs)
{
    // A key older than a day is free again.
    QSqlQuery old(db());
    old.prepare(QStringLiteral(
        "DELETE FROM idempotency WHERE user_id = ? AND idem_key = ? AND created_at < ?"));
    old.addBindValue(userId);
    old.addBindValue(key);
    // A row made at 1000 is kept at 87400 (87400 - 86400 = 1000, not earlier) and deleted from
    // 87401 on.
    old.addBindValue(nowSecs - 24 * 3600);
    old.exec();
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO idempotency (user_id, idem_key, status, body, created_at,"
                             " request_hash) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(userId);
    q.addBindValue(key);
    q.addBindValue(answer.status);
    q.addBindValue(answer.body);
    q.addBindValue(nowSecs);
    q.addBindValue(QString::fromLatin1(answer.requestHash));
    // The insert itself finds out whether the key is taken, with no query beforehand, so two
    // requests with one key cannot both succeed.
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return true;
}

void SqlStorage::deleteAnswersBefore(qint64 secs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM idempotency WHERE created_at < ?"));
    q.addBindValue(secs);
    q.exec();
}

// The inner query picks the newest live tokens and everything else of the user goes. With keep 2,
// live ids 3, 5 and 8 and an expired 9, it picks 8 and 5, so 3 and 9 are deleted. Expired tokens
// are left out of the inner query so that they use up none of the places.
void SqlStorage::keepNewestTokens(qint64 userId, int keep, qint64 nowSecs)
{
    // SQLite's rowid and PostgreSQL's identity both grow with each new token.
    const QString id = m_postgres ? QStringLiteral("id") : QStringLiteral("rowid");
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND (expires_at <= ? OR %1 NOT IN"
                       " (SELECT %1 FROM tokens WHERE user_id = ? AND expires_at > ?"
                       " ORDER BY %1 DESC LIMIT ?))")
            .arg(id));
    // The values follow the placeholders in the text: user and time for the outer delete, then
    // both again and the limit for the inner query.
    q.addBindValue(userId);
    q.addBindValue(nowSecs);
    q.addBindValue(userId);
    q.addBindValue(nowSecs);
    q.addBindValue(keep);
    if (!q.exec()) setError(q.lastError());
}

// Opens the transaction in which places are reserved, confirmed and released. After true the
// caller must commit or roll back, which also frees the lock; after false no transaction is left
// open.
bool SqlStorage::beginThrottle()
{
    if (!begin()) return false;
    // Two processes taking places under one key at once take turns (SQLite's
    // BEGIN IMMEDIATE does this by itself).
    if (m_postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(7243102)"))) {
        rollback();
        return false;
    }
    return true;
}

// A place still being checked is a row under the key with this mark after it:
// a failure once confirmed, gone once released.
namespace {
// Places and failures share the login_failures table: for key "k", failures are under "k" and
// places under "k~", so the same count and delete serve both.
QString pendingKey(const QString &key)
{
    return key + QLatin1Char('~');
}
} // namespace

// Counts rows strictly later than sinceMs: with the time at 100000 and a window of 60000, a row at
// 40000 is out and one at 40001 counts. Failure is nullopt, so it cannot pass for a count of zero.
std::optional<int> SqlStorage::throttleRows(const QString &key, qint64 sinceMs)
{
    QSqlQuery n(db());
    if (!run(n,
             QStringLiteral(
                 "SELECT COUNT(*) FROM login_failures WHERE throttle_key = ? AND at_ms > ?"),
             {key, sinceMs}) ||
        !n.next())
        return std::nullopt;
    return n.value(0).toInt();
}

// Without the inner LIMIT 1, one sign-in would also remove the places others took in the same
// millisecond. Finding no row is still true.
bool SqlStorage::deleteThrottleRow(const QString &key, qint64 atMs)
{
    // One row: places taken in the same millisecond are alike.
    QSqlQuery q(db());
    return run(
        q,
        m_postgres
            ? QStringLiteral("DELETE FROM login_failures WHERE ctid = (SELECT ctid FROM"
                             " login_failures WHERE throttle_key = ? AND at_ms = ? LIMIT 1)")
            : QStringLiteral("DELETE FROM login_failures WHERE rowid = (SELECT rowid FROM"
                             " login_failures WHERE throttle_key = ? AND at_ms = ? LIMIT 1)"),
        {key, atMs});
}

// Checks every key first and inserts only when all have passed. With a limit of 5, 3 failures and
// 1 place give Taken, 3 and 2 give Busy, and 5 failures give Refused. The numbers in `before`
// follow the order of counts and are complete only with Taken.
Storage::ThrottleVerdict SqlStorage::throttleReserve(const QList<ThrottleCount> &counts,
                                                     qint64 nowMs, QList<int> *before)
{
    before->clear();
    if (!beginThrottle()) return ThrottleVerdict::Failed;
    // Every result but Taken leaves through here, so the transaction and its lock never outlast
    // the call.
    const auto give = [this](ThrottleVerdict v) {
        rollback();
        return v;
    };
    for (const ThrottleCount &c : counts) {
        if (c.limit > 0) {
            QSqlQuery q(db());
            if (!run(q,
                     QStringLiteral(
                         "SELECT 1 FROM login_blocks WHERE throttle_key = ? AND until_ms > ?"),
                     {c.key, nowMs}))
                return give(ThrottleVerdict::Failed);
            if (q.next()) return give(ThrottleVerdict::Refused);
        }
        const std::optional<int> failures = throttleRows(c.key, nowMs - c.windowMs);
        const std::optional<int> pending = throttleRows(pendingKey(c.key), nowMs - c.windowMs);
        if (!failures || !pending) return give(ThrottleVerdict::Failed);
        // Failures alone are tested before the sum; the other way round, a key at its limit would
        // be reported as Busy.
        if (c.limit > 0 && *failures >= c.limit) return give(ThrottleVerdict::Refused);
        if (c.limit > 0 && *failures + *pending >= c.limit) return give(ThrottleVerdict::Busy);
        before->append(*failures + *pending);
    }
    for (const ThrottleCount &c : counts) {
        QSqlQuery q(db());
        if (!run(q,
                 QStringLiteral("INSERT INTO login_failures (throttle_key, at_ms) VALUES (?, ?)"),
                 {pendingKey(c.key), nowMs}))
            return give(ThrottleVerdict::Failed);
    }
    if (!commit()) return give(ThrottleVerdict::Failed);
    return ThrottleVerdict::Taken;
}

// atMs must be the nowMs given to throttleReserve, as that value finds the places. An error on one
// key undoes the changes for all.
void SqlStorage::throttleConfirm(const QList<ThrottleCount> &counts, qint64 atMs, qint64 nowMs,
                                 qint64 blockMs)
{
    if (!beginThrottle()) return;
    for (const ThrottleCount &c : counts) {
        QSqlQuery add(db());
        // The failure counts from when its place was taken: a check outlasting the
        // window cannot slip past it.
        if (!deleteThrottleRow(pendingKey(c.key), atMs) ||
            !run(add,
                 QStringLiteral("INSERT INTO login_failures (throttle_key, at_ms) VALUES (?, ?)"),
                 {c.key, atMs})) {
            rollback();
            return;
        }
        // A key without a limit has its failure recorded but is never blocked.
        if (c.limit <= 0) continue;
        // The count includes the row just inserted: with a limit of 5 and four earlier failures in
        // the window it gives 5, and the key is blocked.
        const std::optional<int> failures = throttleRows(c.key, nowMs - c.windowMs);
        if (!failures) {
            rollback();
            return;
        }
        if (*failures < c.limit) continue;
        // A key has one block row, so a new block replaces the end time of an earlier one.
        QSqlQuery q(db());
        if (!run(q,
                 QStringLiteral("INSERT INTO login_blocks (throttle_key, until_ms) VALUES (?, ?)"
                                " ON CONFLICT (throttle_key) DO UPDATE SET until_ms ="
                                " excluded.until_ms"),
                 {c.key, nowMs + blockMs})) {
            rollback();
            return;
        }
    }
    if (!commit()) rollback();
}

// Takes the plain keys and adds the mark itself. Confirmed failures stay, and the places are given
// back under all keys or none.
void SqlStorage::throttleRelease(const QStringList &keys, qint64 atMs)
{
    if (!beginThrottle()) return;
    for (const QString &key : keys) {
        if (!deleteThrottleRow(pendingKey(key), atMs)) {
            rollback();
            return;
        }
    }
    if (!commit()) rollback();
}

// Only confirmed failures go. Places of sign-ins still being checked are under the marked key and
// stay, and login_blocks is not touched.
void SqlStorage::throttleClear(const QString &key)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE throttle_key = ?"));
    q.addBindValue(key);
    if (!q.exec()) setError(q.lastError());
}

// Places left pending are deleted too, as they share the table. windowMs should be no shorter than
// the longest window in use, or failures that still count would be lost. The blocks are pruned
// even if the first delete fails.
void SqlStorage::throttlePrune(qint64 nowMs, qint64 windowMs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE at_ms <= ?"));
    q.addBindValue(nowMs - windowMs);
    if (!q.exec()) setError(q.lastError());
    QSqlQuery b(db());
    b.prepare(QStringLiteral("DELETE FROM login_blocks WHERE until_ms <= ?"));
    b.addBindValue(nowMs);
    if (!b.exec()) setError(b.lastError());
}
