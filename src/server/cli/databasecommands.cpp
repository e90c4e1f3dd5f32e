/*
 * Two commands change numbering from outside the running server: one raises a single counter, the
 * other copies a whole database. Both check their options first, open their storages, do the
 * writing in a transaction and roll it back on failure. The counter command asks highestGiven for
 * the largest number already used before it writes, so numbering can only move up. The copy does
 * the same for whole tables of counters, and once it has committed it reads the target back and
 * compares. Errors go to stderr and results to stdout. The return value is 0, 1 for a storage
 * failure, 2 for a bad value or -1 for a missing option.
 */
#include "cli/databasecommands.h"

#include "storage/numberlog.h"
#include "storage/schemacopy.h"
#include "storage/sqlstorage.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace {

// Only prints; the caller still has to roll back and return its own code.
void fail(const QString &message)
{
    std::fprintf(stderr, "darta-server: %s\n", message.toLocal8Bit().constData());
}

void say(const QString &message)
{
    std::printf("%s\n", message.toLocal8Bit().constData());
}

// The second part must be the last two digits of the following year: 2081/82 passes since (2081 +
// 1) % 100 is 82, 2099/00 passes since 2100 % 100 is 0, and 2081/83 is refused.
bool validFiscalYear(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{2})$"));
    const auto m = form.match(text);
    return m.hasMatch() && (m.captured(1).toInt() + 1) % 100 == m.captured(2).toInt();
}

// The highest number a register's fiscal year has given: its counter, its
// records, and (SQLite) the numbers kept beside the file.
std::optional<qint64> highestGiven(SqlStorage &storage, const QString &database, const QString &reg,
                                   const QString &fiscalYear, QString *error)
{
    qint64 highest = 0;
    for (const QString &sql :
         {QStringLiteral("SELECT MAX(last_number) FROM counters WHERE register = ? AND "
                         "fiscal_year = ?"),
          QStringLiteral("SELECT MAX(number) FROM records WHERE register = ? AND "
                         "fiscal_year = ?")}) {
        QSqlQuery q(storage.connection());
        q.prepare(sql);
        q.addBindValue(reg);
        q.addBindValue(fiscalYear);
        // MAX without GROUP BY gives one row even when nothing matches. Its NULL reads as 0, so an
        // unused fiscal year ends with 0 and a missing row counts as an error.
        if (!q.exec() || !q.next()) {
            *error = q.lastError().text();
            return std::nullopt;
        }
        highest = std::max(highest, q.value(0).toLongLong());
    }
    if (!SqlStorage::isPostgresUrl(database)) {
        const auto log = NumberLog(database).highest(error);
        if (!log) return std::nullopt;
        highest = std::max(highest, log->value(NumberLog::key(reg, fiscalYear), 0));
    }
    return highest;
}

} // namespace

// Missing options return -1 with no message, before any value is judged. The database is opened
// only once the values have passed, so a typing mistake never touches it.
int setCounterCommand(const serveroptions::Parsed &opt)
{
    const QString database = opt.value(QStringLiteral("database"));
    const QString kind = opt.value(QStringLiteral("kind"));
    const QString fiscalYear = opt.value(QStringLiteral("fiscal-year"));
    bool ok = false;
    const qint64 next = opt.value(QStringLiteral("next")).toLongLong(&ok);
    if (database.isEmpty() || kind.isEmpty() || fiscalYear.isEmpty() ||
        !opt.has(QStringLiteral("next")))
        return -1;
    if (kind != QLatin1String("darta") && kind != QLatin1String("chalani")) {
        fail(QStringLiteral("--kind is darta or chalani"));
        return 2;
    }
    if (!validFiscalYear(fiscalYear)) {
        fail(QStringLiteral("--fiscal-year wants a fiscal year like 2081/82"));
        return 2;
    }
    if (!ok || next < 1) {
        fail(QStringLiteral("--next wants a number from 1"));
        return 2;
    }
    SqlStorage storage(database);
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    // The highest number is read in the same transaction that stores the new one, so the check and
    // the write belong together. Each early return from here on must roll back first.
    if (!storage.begin()) {
        fail(QStringLiteral("the database is busy: ") + storage.lastError());
        return 1;
    }
    QString why;
    const auto highest = highestGiven(storage, database, kind, fiscalYear, &why);
    if (!highest) {
        storage.rollback();
        fail(QStringLiteral("cannot read the counter: ") + why);
        return 1;
    }
    // A counter holds the last number given, so --next 501 stores 500. With 500 as the highest
    // given, 501 passes (500 < 500 is false), while 500 is refused (499 < 500) and the message
    // names 501.
    if (next - 1 < *highest) {
        storage.rollback();
        fail(QStringLiteral("%1 %2 has given numbers up to %3; its numbering continues from %4, "
                            "and a counter is never lowered")
                 .arg(kind, fiscalYear)
                 .arg(*highest)
                 .arg(*highest + 1));
        return 1;
    }
    const Register reg = kind == QLatin1String("darta") ? Register::Darta : Register::Chalani;
    // The step after a PostgreSQL restore: the clients' change cursors name the database as
    // it was, so they start anew.
    if (!storage.raiseCounter(reg, fiscalYear, next - 1) ||
        !SqlStorage::renewDatabaseId(storage.connection(), &why) || !storage.commit()) {
        // The three calls share this branch: `why` is filled by renewDatabaseId, so an empty one
        // means the error is in the storage. The text is built before the rollback, which might
        // replace lastError.
        fail(QStringLiteral("cannot store the counter: ") +
             (why.isEmpty() ? storage.lastError() : why));
        storage.rollback();
        return 1;
    }
    say(QStringLiteral("%1 %2: numbering continues from %3").arg(kind, fiscalYear).arg(next));
    return 0;
}

// Runs in four stages: refuse a target in use, copy rows and counters in one target transaction,
// commit, then compare both sides. Up to the commit a failure leaves the target's rows as they
// were; a mismatch found later returns 1 with the copied rows in place.
int copyCommand(const serveroptions::Parsed &opt)
{
    const QString from = opt.value(QStringLiteral("from"));
    const QString to = opt.value(QStringLiteral("to"));
    if (from.isEmpty() || to.isEmpty()) return -1;
    if (from == to) {
        fail(QStringLiteral("--from and --to name the same database"));
        return 2;
    }
    SqlStorage source(from);
    if (!source.open()) {
        fail(QStringLiteral("cannot open %1: %2").arg(from, source.lastError()));
        return 1;
    }
    SqlStorage target(to);
    if (!target.open()) {
        fail(QStringLiteral("cannot open %1: %2").arg(to, target.lastError()));
        return 1;
    }
    // Copies of a QSqlDatabase share one connection, so queries through `in` and `out` run inside
    // the transactions that source and target begin below.
    QSqlDatabase in = source.connection();
    QSqlDatabase out = target.connection();
    // Only these four tables must be empty. Rows in the other tables don't stop the copy, since
    // each copied table is cleared before it is filled.
    for (const QString &table : {QStringLiteral("users"), QStringLiteral("records"),
                                 QStringLiteral("record_history"), QStringLiteral("uploads")}) {
        const auto n = schemacopy::count(out, table);
        if (!n || *n > 0) {
            fail(n ? QStringLiteral("%1 holds %2 rows in %3: copy only into a database that "
                                    "holds no records or users yet")
                         .arg(to)
                         .arg(*n)
                         .arg(table)
                   : QStringLiteral("cannot read %1: %2").arg(to, out.lastError().text()));
            return 1;
        }
    }
    // The source is read in one transaction, so its tables agree with each other.
    QString why;
    QHash<QString, qint64> copied;
    bool ok = source.begin() && target.begin();
    // PostgreSQL by default gives each statement its own snapshot, so a row added between two
    // tables' reads could appear in one and not the other. REPEATABLE READ holds one snapshot for
    // the transaction, and must be set before its first query.
    if (ok && SqlStorage::isPostgresUrl(from)) {
        QSqlQuery snapshot(in);
        ok = snapshot.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        if (!ok) why = snapshot.lastError().text();
    }
    for (const QString &table : schemacopy::tables()) {
        if (!ok) break;
        QSqlQuery clear(out); // the rows its migrations seeded
        qint64 n = 0;
        ok = clear.exec(QStringLiteral("DELETE FROM ") + table) &&
             schemacopy::copyRows(in, out, table, &n, &why);
        // A failed DELETE leaves `why` empty, so its text comes from the query; a message from
        // copyRows is kept.
        if (!ok && why.isEmpty()) why = clear.lastError().text();
        copied.insert(table, n);
    }
    // Numbers kept beside a SQLite source were given too, whatever its counters say.
    QHash<QString, qint64> expected;
    if (ok) {
        const auto counters = schemacopy::counters(in, &why);
        const auto log =
            NumberLog(SqlStorage::isPostgresUrl(from) ? QString() : from).highest(&why);
        ok = counters && log;
        if (ok) {
            // The larger value wins for each key: a counter of 120 with 123 in the number log
            // becomes 123, so the target continues from 124. A key found only in the log is added.
            expected = *counters;
            for (auto it = log->cbegin(); it != log->cend(); ++it)
                if (it.value() > expected.value(it.key(), 0)) expected.insert(it.key(), it.value());
        }
        for (auto it = expected.cbegin(); ok && it != expected.cend(); ++it) {
            // A key is register and fiscal year with one space between, as in "darta 2081/82". Any
            // other number of parts fails the copy.
            const QStringList parts = it.key().split(QLatin1Char(' '));
            ok = parts.size() == 2 &&
                 target.raiseCounter(parts[0] == QLatin1String("darta") ? Register::Darta
                                                                        : Register::Chalani,
                                     parts[1], it.value());
            if (!ok) why = target.lastError();
        }
    }
    if (ok) ok = schemacopy::resetIdentities(out, &why);
    if (ok && !target.commit()) {
        ok = false;
        why = target.lastError();
    }
    // The source was only read, so ending its transaction by rollback loses nothing, whether the
    // copy worked or not.
    source.rollback();
    if (!ok) {
        target.rollback();
        fail(QStringLiteral("copy failed, %1 is as it was: %2").arg(to, why));
        return 1;
    }

    // Checked after: every table's rows and every counter, read back from the target.
    QStringList problems, summary;
    // Three counts must agree: the source now, the target now and the rows copied. The source's
    // transaction has ended, so a row written there meanwhile is reported as a mismatch too. A
    // table that can't be counted shows as -1.
    for (const QString &table : schemacopy::tables()) {
        const auto a = schemacopy::count(in, table);
        const auto b = schemacopy::count(out, table);
        if (!a || !b || *a != *b || *b != copied.value(table))
            problems << QStringLiteral("%1: %2 rows in %3, %4 in %5")
                            .arg(table)
                            .arg(a.value_or(-1))
                            .arg(from)
                            .arg(b.value_or(-1))
                            .arg(to);
        summary << QStringLiteral("%1 %2").arg(copied.value(table)).arg(table);
    }
    const auto counters = schemacopy::counters(out, &why);
    // Equality is required both ways: a counter that is missing, extra or higher in the target is
    // a problem.
    if (!counters || *counters != expected)
        problems << QStringLiteral("the counters differ after the copy");
    if (!problems.isEmpty()) {
        fail(QStringLiteral("the copy in %1 does not match: %2")
                 .arg(to, problems.join(QStringLiteral("; "))));
        return 1;
    }
    say(QStringLiteral("copied %1 to %2: %3").arg(from, to, summary.join(QStringLiteral(", "))));
    // QHash has no fixed order; sorting keeps the printed lines the same from run to run.
    QStringList keys = expected.keys();
    keys.sort();
    for (const QString &key : keys)
        say(QStringLiteral("%1: numbering continues from %2")
                .arg(key)
                .arg(expected.value(key) + 1));
    return 0;
}
