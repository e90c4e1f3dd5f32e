// SqlStorage's session side: sign-in tokens, the sign-in throttle and the
// answers kept for Idempotency-Key.

#include "sqlstorage.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

// Stores one session under its short lookup, which finds the row, and the whole hash, which proves
// the match. Times are in seconds, unlike the throttle methods below, which count in milliseconds.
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

// Gives every row with this lookup, because the lookup is just the start of the hash: the caller
// must still compare the whole hash, the expiry and the disabled flag, none of which the query
// filters on. The join leaves out tokens whose user row is gone. The list is also empty when the
// query fails, and then setError has been called.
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
    while (q.next())
        rows.append({q.value(0).toByteArray(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toInt() != 0,
                     q.value(6).toInt() != 0});
    return rows;
}

bool SqlStorage::deleteToken(const QString &lookup, const QByteArray &hash)
{
    QSqlQuery q(db());
    return run(q, QStringLiteral("DELETE FROM tokens WHERE lookup = ? AND hash = ?"),
               {lookup, hash});
}

// An empty exceptLookup signs the user out everywhere. Otherwise one session survives, and it must
// match both lookup and hash, so another token that happens to share the lookup is deleted too.
bool SqlStorage::deleteUserTokens(qint64 userId, const QString &exceptLookup,
                                  const QByteArray &exceptHash)
{
    QSqlQuery q(db());
    if (exceptLookup.isEmpty())
        return run(q, QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {userId});
    return run(
        q, QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND NOT (lookup = ? AND hash = ?)"),
        {userId, exceptLookup, exceptHash});
}

// A token whose expires_at equals nowSecs counts as expired, the same edge that keepNewestTokens
// uses.
void SqlStorage::deleteExpiredTokens(qint64 nowSecs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"));
    q.addBindValue(nowSecs);
    q.exec();
}

// Finds the answer kept for this user's key if it was saved at sinceSecs or later. The request
// hash comes back with it, so that the caller can tell a repeated request from a different one
// under the same key. Keys are separate for each user.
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
    // The limit is 86400 seconds before now, and a row saved exactly then is kept. It matches the
    // ">=" in savedAnswer: with that same limit as sinceSecs, a row is either still found there or
    // removed here, never both.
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

// Deletes the user's expired tokens and all but the newest live ones. With keep = 2 and live ids
// 5, 7 and 9, the subquery picks 9 and 7, so 5 goes. The subquery skips expired rows, so that they
// don't use up places meant for live sessions.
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
    // The placeholders are positional, so the user and the time are bound twice: once for the
    // outer DELETE and once for the subquery.
    q.addBindValue(userId);
    q.addBindValue(nowSecs);
    q.addBindValue(userId);
    q.addBindValue(nowSecs);
    q.addBindValue(keep);
    if (!q.exec()) setError(q.lastError());
}

// True as soon as one of the keys has a block that ends after nowMs. At until_ms itself the block
// is over, which is also the moment from which throttlePrune may delete it.
bool SqlStorage::throttleBlocked(const QStringList &keys, qint64 nowMs)
{
    for (const QString &key : keys) {
        QSqlQuery q(db());
        q.prepare(
            QStringLiteral("SELECT 1 FROM login_blocks WHERE throttle_key = ? AND until_ms > ?"));
        q.addBindValue(key);
        q.addBindValue(nowMs);
        if (!q.exec()) {
            setError(q.lastError());
            return false;
        }
        if (q.next()) return true;
    }
    return false;
}

// Records one failed sign-in and blocks the key once maxFailures fall within the window. Dropping
// old failures, adding this one, counting and blocking form one transaction, so two failures at
// once can't both miss the limit. It returns nothing: on an error the transaction is rolled back
// and this failure isn't counted.
void SqlStorage::throttleFailure(const QString &key, qint64 nowMs, qint64 windowMs, int maxFailures,
                                 qint64 blockMs)
{
    if (!begin()) return;
    // Two processes counting one key's failures at once take turns (SQLite's
    // BEGIN IMMEDIATE does this by itself).
    if (m_postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(7243102)"))) {
        rollback();
        return;
    }
    const auto run = [this](const QString &sql, const QVariantList &values, QSqlQuery *out) {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            setError(q.lastError());
            return false;
        }
        if (out) *out = std::move(q);
        return true;
    };
    QSqlQuery count(db());
    // The order matters: failures that left the window go first and the new one is added before
    // the count, so the count includes it. With maxFailures = 5 the fifth failure blocks. The &&
    // chain stops at the first step that fails.
    const bool ok =
        run(QStringLiteral("DELETE FROM login_failures WHERE throttle_key = ? AND at_ms <= ?"),
            {key, nowMs - windowMs}, nullptr) &&
        run(QStringLiteral("INSERT INTO login_failures (throttle_key, at_ms) VALUES (?, ?)"),
            {key, nowMs}, nullptr) &&
        run(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE throttle_key = ?"), {key},
            &count) &&
        count.next();
    if (!ok) {
        rollback();
        return;
    }
    if (count.value(0).toInt() >= maxFailures) {
        count.finish();
        // A key that already has a block gets the new end time instead of a second row. Its
        // failures are then deleted, so that counting starts from zero after the block.
        if (!run(QStringLiteral("INSERT INTO login_blocks (throttle_key, until_ms) VALUES (?, ?)"
                                " ON CONFLICT (throttle_key) DO UPDATE SET until_ms ="
                                " excluded.until_ms"),
                 {key, nowMs + blockMs}, nullptr) ||
            !run(QStringLiteral("DELETE FROM login_failures WHERE throttle_key = ?"), {key},
                 nullptr)) {
            rollback();
            return;
        }
    }
    count.finish();
    if (!commit()) rollback();
}

// Forgets the failures of a key but leaves login_blocks alone: a block already set runs until its
// end.
void SqlStorage::throttleClear(const QString &key)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE throttle_key = ?"));
    q.addBindValue(key);
    if (!q.exec()) setError(q.lastError());
}

// Removes only what no longer counts, with the same edges as throttleFailure and throttleBlocked.
// The second delete runs even if the first one fails.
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
