#pragma once
// The schema's history: each version's statements for SQLite and for
// PostgreSQL. A new version appends an entry (and raises kSchemaVersion);
// existing entries never change, since databases out there ran them.

#include <QList>
#include <QStringList>

struct SqlMigration
{
    int version;
    QStringList sqlite;
    QStringList postgres;
};

inline constexpr int kSchemaVersion = 7;

[[nodiscard]] const QList<SqlMigration> &sqlMigrations();
