#pragma once
// The highest number ever given in each register and fiscal year, kept in a
// file beside a SQLite database ("DB.numbers") rather than in it, so that a
// restore of an older backup cannot hand those numbers out again.
//
// Each given number is appended as one line and synced before the creation's
// transaction commits. Writers append while they hold the database's write
// lock, so lines of two server processes never interleave; a line cut short
// by a crash is ignored when the file is read.

#include <QHash>
#include <QString>

#include <optional>

class NumberLog
{
public:
    NumberLog() = default;
    explicit NumberLog(const QString &databasePath)
        : m_database(databasePath), m_path(logPath(databasePath))
    {
    }

    [[nodiscard]] static QString logPath(const QString &databasePath)
    {
        return databasePath + QStringLiteral(".numbers");
    }
    [[nodiscard]] bool enabled() const { return !m_path.isEmpty(); }
    [[nodiscard]] const QString &path() const { return m_path; }

    // Appends a line "REGISTER FISCAL-YEAR NUMBER" for each of `numbers` (by
    // key()) and syncs them; false (with `error`) when they cannot be kept.
    // Rewrites the file with one line per counter once it has grown large.
    [[nodiscard]] bool note(const QHash<QString, qint64> &numbers, QString *error);

    // "REGISTER FISCAL-YEAR" -> the highest number noted; nothing when the file
    // cannot be read (a missing file is an empty log).
    [[nodiscard]] std::optional<QHash<QString, qint64>> highest(QString *error) const;

    // Writes the log anew with one line per counter (temporary file, synced,
    // renamed over it). Only while the database's write lock is held.
    [[nodiscard]] bool compact(QString *error) const;

    [[nodiscard]] static QString key(const QString &reg, const QString &fiscalYear)
    {
        return reg + QLatin1Char(' ') + fiscalYear;
    }

private:
    // Run as root, the log gets the database's owner (the service's user), who appends to it.
    void matchOwner() const;

    QString m_database;
    QString m_path;
};
