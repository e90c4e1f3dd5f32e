/*
 * Builds the schema of a chosen version in a SQLite or PostgreSQL database and copies tables into
 * it from another, which may be of the other kind. The schema has to be made before rows are
 * copied, and the identities reset after, since they are computed from the rows present. The
 * remaining functions answer questions about a database: its tables, columns, row counts and
 * counters. Nothing here opens a transaction, so undoing the earlier steps of a failed copy is up
 * to the caller. Where a function takes `error`, it must point to a string.
 */
#include "storage/schemacopy.h"

#include "storage/numberlog.h"
#include "storage/sqlmigrations.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace schemacopy {

const QStringList &tables()
{
    static const QStringList list{
        QStringLiteral("departments"),    QStringLiteral("users"),
        QStringLiteral("tokens"),         QStringLiteral("counters"),
        QStringLiteral("records"),        QStringLiteral("idempotency"),
        QStringLiteral("login_failures"), QStringLiteral("login_blocks"),
        QStringLiteral("record_history"), QStringLiteral("render_generation"),
        QStringLiteral("uploads"),        QStringLiteral("database_state"),
    };
    return list;
}

bool isPostgres(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

bool tableExists(const QSqlDatabase &db, const QString &table)
{
    // A query that fails gives the same false as a table that does not exist.
    QSqlQuery q(db);
    q.prepare(isPostgres(db) ? QStringLiteral("SELECT 1 FROM information_schema.tables WHERE"
                                              " table_schema = current_schema() AND table_name = ?")
                             : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                              " AND name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

QStringList columns(const QSqlDatabase &db, const QString &table)
{
    // The list keeps the table's own column order. It is empty both when the query fails and when
    // there is no such table, which copyRows reports as an error.
    QStringList out;
    QSqlQuery q(db);
    if (isPostgres(db)) {
        q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE"
                                 " table_schema = current_schema() AND table_name = ?"
                                 " ORDER BY ordinal_position"));
        q.addBindValue(table);
        if (!q.exec()) return out;
        while (q.next())
            out << q.value(0).toString();
    } else {
        // The table's name comes from tables(), never from a file.
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return out;
        while (q.next())
            out << q.value(1).toString();
    }
    return out;
}

std::optional<qint64> count(const QSqlDatabase &db, const QString &table, const QString &where)
{
    // `where` is pasted in after the table name, so it is either empty or a whole clause with its
    // own WHERE keyword. A failure gives nullopt, which keeps it apart from a count of 0.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool makeSchema(QSqlDatabase &db, int version, QString *error)
{
    const bool pg = isPostgres(db);
    // The plain CREATE TABLE fails if schema_version is already there, so the target has to be a
    // database without a schema.
    QStringList statements{
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(version)};
    // With `version` 3, migrations numbered up to 3 run and later ones are left out, which matches
    // the version recorded above.
    for (const SqlMigration &m : sqlMigrations())
        if (m.version <= version) statements << (pg ? m.postgres : m.sqlite);
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *error = sql + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    }
    // Rows a migration seeds (the administration's counter) come from the copied database.
    for (const QString &table : tables()) {
        QSqlQuery q(db);
        // An older `version` may not have every listed table yet, so absent ones are skipped.
        if (tableExists(db, table) && !q.exec(QStringLiteral("DELETE FROM ") + table)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool copyRows(const QSqlDatabase &from, QSqlDatabase &to, const QString &table, qint64 *copied,
              QString *error)
{
    *copied = 0;
    // Only columns that both sides have are copied, in the target's order: a source with a, b, c
    // and a target with c, a, d give c, a. The target's d is left out of the INSERT and gets its
    // default.
    const QStringList source = columns(from, table);
    QStringList shared;
    for (const QString &c : columns(to, table))
        if (source.contains(c)) shared << c;
    if (shared.isEmpty()) {
        *error = QStringLiteral("the table %1 has no columns to copy").arg(table);
        return false;
    }
    const QString list = shared.join(QStringLiteral(", "));
    QSqlQuery read(from);
    // Rows are visited once and in order, so the driver need not keep the ones already passed.
    read.setForwardOnly(true);
    // Sorts by the first shared column, so rows go in by ascending value of it.
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(list, table))) {
        *error = QStringLiteral("%1: %2").arg(table, read.lastError().text());
        return false;
    }
    QStringList marks;
    for (qsizetype i = 0; i < shared.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery write(to);
    if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, list, marks.join(QStringLiteral(", "))))) {
        *error = QStringLiteral("%1: %2").arg(table, write.lastError().text());
        return false;
    }
    while (read.next()) {
        // Both statements use the same column list, so position i means the same column in the
        // SELECT and the INSERT.
        for (int i = 0; i < shared.size(); ++i)
            write.bindValue(i, read.value(i));
        if (!write.exec()) {
            *error = QStringLiteral("%1: %2").arg(table, write.lastError().text());
            return false;
        }
        ++*copied;
    }
    // next() returns false at the end and on an error alike; only the error tells a full copy from
    // one cut short.
    if (read.lastError().isValid()) {
        *error = QStringLiteral("%1: %2").arg(table, read.lastError().text());
        return false;
    }
    return true;
}

std::optional<QHash<QString, qint64>> counters(const QSqlDatabase &db, QString *error)
{
    // Keys are built with NumberLog::key, so the result can be compared entry by entry with what
    // NumberLog::highest returns.
    QHash<QString, qint64> out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT register, fiscal_year, last_number FROM counters"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next())
        out.insert(NumberLog::key(q.value(0).toString(), q.value(1).toString()),
                   q.value(2).toLongLong());
    return out;
}

bool resetIdentities(QSqlDatabase &db, QString *error)
{
    if (!isPostgres(db)) return true; // SQLite's AUTOINCREMENT follows the ids inserted
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns"
                               " WHERE table_schema = current_schema() AND is_identity = 'YES'"))) {
        *error = q.lastError().text();
        return false;
    }
    // The names are collected first, so the catalogue query has been read to its end before the
    // sequences are changed.
    QList<std::pair<QString, QString>> identities;
    while (q.next())
        identities.append({q.value(0).toString(), q.value(1).toString()});
    for (const auto &[table, column] : identities) {
        // The next id is one past the highest (1 for an empty table).
        QSqlQuery set(db);
        // The final false marks the value as not yet used, so it is itself the next id: a highest
        // id of 41 sets 42 and the next row gets 42. Without it, an empty table would start at 2.
        if (!set.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'),"
                                     " COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                          .arg(table, column))) {
            *error = QStringLiteral("%1.%2: %3").arg(table, column, set.lastError().text());
            return false;
        }
    }
    return true;
}

} // namespace schemacopy
