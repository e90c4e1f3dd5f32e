#include "storage/sqlstorage.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>

// One row holds the database's id and its highest change number. Taking the
// next number updates that row, so writers take their numbers in turn and
// commit in that order (the row stays locked until the commit): a reader that
// sees change N also sees every change before it.

std::optional<qint64> SqlStorage::nextChangeNumber()
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "UPDATE database_state SET change_number = change_number + 1 RETURNING change_number"));
    if (!q.exec() || !q.next()) {
        setError(q.lastError().isValid() ? q.lastError().text()
                                         : QStringLiteral("the database has no change counter"));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<ChangeState> SqlStorage::changeState()
{
    // One statement: the numbers come from one snapshot.
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT s.database_id, g.value, s.change_number,"
                           " (SELECT MAX(change_number) FROM records WHERE register = 'darta'),"
                           " (SELECT MAX(change_number) FROM records WHERE register = 'chalani')"
                           " FROM database_state s, render_generation g")) ||
        !q.next()) {
        setError(q.lastError().isValid() ? q.lastError().text()
                                         : QStringLiteral("the database has no change counter"));
        return std::nullopt;
    }
    ChangeState s;
    s.databaseId = q.value(0).toString();
    s.epoch = q.value(1).toLongLong();
    s.number = q.value(2).toLongLong();
    s.darta = q.value(3).toLongLong(); // NULL (no records) reads as 0
    s.chalani = q.value(4).toLongLong();
    return s;
}

std::optional<QList<StoredRecord>> SqlStorage::recordsChangedAfter(Register reg, qint64 after,
                                                                   int limit)
{
    return recordsWhere(QStringLiteral("WHERE r.register = ? AND r.change_number > ?"
                                       " ORDER BY r.change_number LIMIT ?"),
                        {registerName(reg), after, limit});
}

bool SqlStorage::renewDatabaseId(QSqlDatabase db, QString *error)
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray id =
        QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE database_state SET database_id = ?"));
    q.addBindValue(QString::fromLatin1(id));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.numRowsAffected() != 1) {
        *error = QStringLiteral("the database has no change counter");
        return false;
    }
    return true;
}
