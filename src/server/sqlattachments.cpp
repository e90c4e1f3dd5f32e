// SqlStorage's uploads: one row per announced attachment, completed with the
// token of its address.

#include "sqlstorage.h"

#include <QSqlQuery>
#include <QVariant>

// The insert names no token: until finishUpload fills it in, a NULL token marks the row as
// unfinished. False means that the insert failed and setError has the reason.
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

// The column name becomes part of the SQL text, since a placeholder can only stand for a value;
// pass only fixed names, as uploadById and uploadByToken do. No match and a failed query both give
// nullopt, but only the failure goes through setError.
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
    r.token = q.value(7).toString();
    return r;
}

std::optional<UploadRow> SqlStorage::uploadById(const QString &id)
{
    return uploadWhere(QStringLiteral("id"), id);
}

std::optional<UploadRow> SqlStorage::uploadByToken(const QString &token)
{
    return uploadWhere(QStringLiteral("token"), token);
}

// The "token IS NULL" condition lets an upload be finished only once. A second call, or an unknown
// id, changes no row and returns false without setting an error, so the first token stays.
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

// Returns the ids it selected, so that the caller can still tell which uploads were given up once
// their rows are deleted. Both statements must keep the same condition; a row created exactly at
// beforeSecs stays.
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
