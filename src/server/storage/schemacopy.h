#pragma once
// Rows of one records database copied into another whose schema was made
// anew, table by table in an order the foreign keys allow: for `restore` (a
// SQLite backup into a fresh file) and `copy` (SQLite and PostgreSQL either
// way). Only the columns both sides have are copied.

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace schemacopy {

// Every table of the current schema but schema_version, parents first.
[[nodiscard]] const QStringList &tables();

[[nodiscard]] bool isPostgres(const QSqlDatabase &db);
[[nodiscard]] bool tableExists(const QSqlDatabase &db, const QString &table);
[[nodiscard]] QStringList columns(const QSqlDatabase &db, const QString &table);
[[nodiscard]] std::optional<qint64> count(const QSqlDatabase &db, const QString &table,
                                          const QString &where = {});

// Makes the schema of `version` in an empty database (the statements of each
// migration up to it, no seeded rows kept). Inside the caller's transaction.
[[nodiscard]] bool makeSchema(QSqlDatabase &db, int version, QString *error);

// Copies every row of `table` (the columns `to` has that `from` has too).
[[nodiscard]] bool copyRows(const QSqlDatabase &from, QSqlDatabase &to, const QString &table,
                            qint64 *copied, QString *error);

// "REGISTER FISCAL-YEAR" -> last number, from the counters table.
[[nodiscard]] std::optional<QHash<QString, qint64>> counters(const QSqlDatabase &db,
                                                             QString *error);

// PostgreSQL: each identity column continues after the highest id copied in.
[[nodiscard]] bool resetIdentities(QSqlDatabase &db, QString *error);

} // namespace schemacopy
