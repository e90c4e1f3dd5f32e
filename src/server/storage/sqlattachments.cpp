// SqlStorage's uploads: one row per announced attachment, completed with the
// token of its address.

#include "storage/sqlstorage.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Record changes that name an upload and reclaiming take turns on PostgreSQL
// (SQLite's BEGIN IMMEDIATE lets one writer at a time by itself).
const QString kUploadsLock = QStringLiteral("SELECT pg_advisory_xact_lock(7243104)");
} // namespace

// The insert leaves out token and completed_at. finishUpload fills both later, and the other
// queries here read a null token as an upload not yet finished.
bool SqlStorage::addUpload(const UploadRow &row)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO uploads (id, user_id, name, type, size, sha256,"
                             " created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(row.id);
    q.addBindValue(row.userId);
    q.addBindValue(row.name);
    q.addBindValue(row.type);
    q.addBindValue(row.size);
    q.addBindValue(row.sha256);
    q.addBindValue(row.createdSecs);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return true;
}

// The column name goes into the statement as text, because a placeholder can only stand for a
// value; callers pass fixed names, as the two below do. No matching row and a failed query both
// give nullopt, but only the failure calls setError.
std::optional<UploadRow> SqlStorage::uploadWhere(const QString &column, const QString &value)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT id, user_id, name, type, size, sha256, created_at, token"
                             " FROM uploads WHERE ") +
              column + QStringLiteral(" = ?"));
    q.addBindValue(value);
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    UploadRow r;
    r.id = q.value(0).toString();
    r.userId = q.value(1).toLongLong();
    r.name = q.value(2).toString();
    r.type = q.value(3).toString();
    r.size = q.value(4).toLongLong();
    r.sha256 = q.value(5).toString();
    r.createdSecs = q.value(6).toLongLong();
    // A null token reads as an empty string, so an unfinished upload comes back with an empty
    // token.
    r.token = q.value(7).toString();
    return r;
}

std::optional<UploadRow> SqlStorage::uploadById(const QString &id)
{
    return uploadWhere(QStringLiteral("id"), id);
}

// Finds finished uploads only: in SQL a null token equals no value, so unfinished rows do not
// match.
std::optional<UploadRow> SqlStorage::uploadByToken(const QString &token)
{
    return uploadWhere(QStringLiteral("token"), token);
}

// The condition on a null token lets an upload be finished once. A second call for the same id
// changes no row, keeps the first token and returns false, as does an unknown id; neither sets an
// error.
bool SqlStorage::finishUpload(const QString &id, const QString &token, qint64 nowSecs)
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE uploads SET token = ?, completed_at = ?"
                             " WHERE id = ? AND token IS NULL"));
    q.addBindValue(token);
    q.addBindValue(nowSecs);
    q.addBindValue(id);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return q.numRowsAffected() == 1;
}

// The ids are read before the delete, since afterwards no row is left to tell them. Both
// statements use the same strict bound: a row created exactly at beforeSecs stays.
QStringList SqlStorage::deleteUnfinishedUploads(qint64 beforeSecs)
{
    QStringList ids;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT id FROM uploads WHERE token IS NULL AND created_at < ?"));
    q.addBindValue(beforeSecs);
    if (!q.exec()) {
        setError(q.lastError());
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toString());
    QSqlQuery d(db());
    d.prepare(QStringLiteral("DELETE FROM uploads WHERE token IS NULL AND created_at < ?"));
    d.addBindValue(beforeSecs);
    if (!d.exec()) setError(d.lastError());
    return ids;
}

// One pass adds up three figures. With an unfinished upload of 100 bytes from before sinceSecs and
// a finished one of 50 bytes after it, the result is open 1, openBytes 100, bytesSince 50.
// COALESCE turns the null SUM of a user without uploads into 0, so nullopt means a failure.
std::optional<Storage::UploadUsage> SqlStorage::uploadUsage(qint64 userId, qint64 sinceSecs)
{
    QSqlQuery q(db());
    if (!run(q,
             QStringLiteral("SELECT COALESCE(SUM(CASE WHEN token IS NULL THEN 1 ELSE 0 END), 0),"
                            " COALESCE(SUM(CASE WHEN token IS NULL THEN size ELSE 0 END), 0),"
                            " COALESCE(SUM(CASE WHEN created_at >= ? THEN size ELSE 0 END), 0)"
                            " FROM uploads WHERE user_id = ?"),
             {sinceSecs, userId}) ||
        !q.next())
        return std::nullopt;
    UploadUsage u;
    u.open = q.value(0).toInt();
    u.openBytes = q.value(1).toLongLong();
    u.bytesSince = q.value(2).toLongLong();
    return u;
}

// The lock lasts until the transaction ends, so call this inside the transaction that writes the
// record naming the token: reclaimUploads then cannot delete the row in between. False means no
// such upload, nullopt a failure.
std::optional<bool> SqlStorage::uploadKept(const QString &token)
{
    if (m_postgres && !exec(kUploadsLock)) return std::nullopt;
    QSqlQuery q(db());
    if (!run(q, QStringLiteral("SELECT 1 FROM uploads WHERE token = ?"), {token}))
        return std::nullopt;
    return q.next();
}

// Deletes finished uploads that no record or history row names and returns the sha256 values that
// no upload row carries any longer. An empty list means no content became free; nullopt means a
// failure, with the deletions rolled back.
std::optional<QStringList> SqlStorage::reclaimUploads(qint64 beforeSecs)
{
    if (!begin()) return std::nullopt;
    const auto fail = [this]() -> std::optional<QStringList> {
        rollback();
        return std::nullopt;
    };
    // Taken before anything is read, so a change holding the lock has ended before the search for
    // names starts.
    if (m_postgres && !exec(kUploadsLock)) return fail();
    QHash<QString, QString> candidates; // token: sha256
    {
        QSqlQuery q(db());
        if (!run(q,
                 QStringLiteral("SELECT token, sha256 FROM uploads WHERE token IS NOT NULL AND"
                                " completed_at < ?"),
                 {beforeSecs}))
            return fail();
        while (q.next())
            candidates.insert(q.value(0).toString(), q.value(1).toString());
    }
    // Nothing was written, so a rollback is enough to end the transaction.
    if (candidates.isEmpty()) {
        rollback();
        return QStringList();
    }
    // Every token a record or a history row names, in one pass over each.
    static const QRegularExpression named(QStringLiteral("attachments/([0-9a-f]{32})"));
    for (const QString &sql :
         {QStringLiteral("SELECT body FROM records WHERE body LIKE '%attachments/%'"),
          QStringLiteral(
              "SELECT changes FROM record_history WHERE changes LIKE '%attachments/%'")}) {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!run(q, sql, {})) return fail();
        // Whatever is still in candidates after both queries is named nowhere. Once it is empty,
        // reading further rows could change nothing.
        while (q.next() && !candidates.isEmpty()) {
            const QString text = q.value(0).toString();
            for (auto m = named.globalMatch(text); m.hasNext();)
                candidates.remove(m.next().captured(1));
        }
    }
    // Several uploads can have the same content, so the set has each hash checked once.
    QSet<QString> shas;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        QSqlQuery d(db());
        if (!run(d, QStringLiteral("DELETE FROM uploads WHERE token = ?"), {it.key()}))
            return fail();
        shas.insert(it.value());
    }
    QStringList gone;
    // Checked after all the deletions, so only surviving rows count. If two uploads share a hash
    // and one is deleted, the other's row keeps that hash off the list, even when it is unfinished
    // or too recent to be a candidate.
    for (const QString &sha : std::as_const(shas)) {
        QSqlQuery q(db());
        if (!run(q, QStringLiteral("SELECT 1 FROM uploads WHERE sha256 = ?"), {sha})) return fail();
        if (!q.next()) gone.append(sha);
    }
    if (!commit()) return fail();
    return gone;
}
