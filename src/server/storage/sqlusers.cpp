// SqlStorage's administration side: users, departments, each record's history
// and the render generation.

#include "storage/sqlstorage.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Reads and writes users, departments, history rows and the render generation on the connection
// that db() gives. run() prepares, binds and executes a statement and records the driver's error,
// while addHistory() keeps a prepared statement of its own. The user lookups share this SELECT and
// usersWhere(), which decodes columns by position, so a change to the column list must be matched
// there. The LEFT JOIN keeps users without a department, and the trailing space lets a WHERE or
// ORDER BY follow. No method here begins or commits a transaction; that is left to the caller.
const QString kUserColumns = QStringLiteral(
    "SELECT u.id, u.phone, u.name, u.password_hash, u.department_id, d.name, u.ward_number,"
    " u.is_admin, u.disabled FROM users u LEFT JOIN departments d ON d.id = u.department_id ");

// Stores empty text as NULL, so that "none" has one form in the database. Reading NULL back with
// toString() gives an empty string again, so the value survives the round trip.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// Needs one value per placeholder, in the order of the placeholders. The query belongs to the
// caller, who can read its rows or numRowsAffected() afterwards; it stands before the first row,
// so next() must come first.
bool SqlStorage::run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return true;
}

// `where` is joined to the SQL as it is, so callers pass literals there and put data in `values`.
// A failed query gives nullopt, while a query that matches nobody gives an empty list.
std::optional<QList<UserRow>> SqlStorage::usersWhere(const QString &where,
                                                     const QVariantList &values)
{
    QSqlQuery q(db());
    if (!run(q, kUserColumns + where, values)) return std::nullopt;
    QList<UserRow> list;
    while (q.next()) {
        UserRow u;
        u.id = q.value(0).toLongLong();
        u.phone = q.value(1).toString();
        u.name = q.value(2).toString();
        u.passwordHash = q.value(3).toString().toLatin1();
        u.departmentId = q.value(4).toString();
        u.departmentName = q.value(5).toString();
        u.wardNumber = q.value(6).toString();
        u.isAdmin = q.value(7).toInt() != 0;
        u.disabled = q.value(8).toInt() != 0;
        list.append(u);
    }
    return list;
}

std::optional<UserRow> SqlStorage::userByPhone(const QString &phone)
{
    const auto list = usersWhere(QStringLiteral("WHERE u.phone = ?"), {phone});
    // A failed query and an unknown phone number both end as nullopt, so the return value alone
    // does not tell them apart.
    if (!list || list->isEmpty()) return std::nullopt;
    return list->first();
}

std::optional<UserRow> SqlStorage::userById(qint64 id)
{
    const auto list = usersWhere(QStringLiteral("WHERE u.id = ?"), {id});
    if (!list || list->isEmpty()) return std::nullopt;
    return list->first();
}

std::optional<QList<UserRow>> SqlStorage::users()
{
    return usersWhere(QStringLiteral("ORDER BY u.id"), {});
}

// An existing department keeps its name: with id 4 already stored, a call with another name
// changes nothing and still returns true.
bool SqlStorage::ensureDepartment(const QString &id, const QString &name)
{
    QSqlQuery q(db());
    return run(q,
               QStringLiteral(
                   "INSERT INTO departments (id, name) VALUES (?, ?) ON CONFLICT (id) DO NOTHING"),
               {id, name});
}

std::optional<qint64> SqlStorage::addUser(const UserRow &user)
{
    // The department is made before the user row that refers to it. Without a given name it is
    // called after its id, so id 4 becomes "शाखा 4". These are two statements: outside a
    // transaction, a department made here stays even when the user insert then fails.
    if (!user.departmentId.isEmpty() &&
        !ensureDepartment(user.departmentId, user.departmentName.isEmpty()
                                                 ? QStringLiteral("शाखा ") + user.departmentId
                                                 : user.departmentName))
        return std::nullopt;
    QSqlQuery q(db());
    if (!run(q,
             QStringLiteral("INSERT INTO users (phone, name, password_hash, department_id,"
                            " ward_number, created_at, is_admin, disabled)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
             {user.phone, user.name, QString::fromLatin1(user.passwordHash),
              orNull(user.departmentId), orNull(user.wardNumber),
              QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), int(user.isAdmin),
              int(user.disabled)}) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// The phone number and password hash are left alone. An unknown id is no SQL error: the statement
// runs, touches 0 rows and the method returns false without run() recording an error.
bool SqlStorage::updateUser(const UserRow &user)
{
    QSqlQuery q(db());
    return run(q,
               QStringLiteral("UPDATE users SET name = ?, department_id = ?, ward_number = ?,"
                              " is_admin = ?, disabled = ? WHERE id = ?"),
               {user.name, orNull(user.departmentId), orNull(user.wardNumber), int(user.isAdmin),
                int(user.disabled), user.id}) &&
           q.numRowsAffected() == 1;
}

bool SqlStorage::setPasswordHash(qint64 userId, const QByteArray &hash)
{
    QSqlQuery q(db());
    return run(q, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
               {QString::fromLatin1(hash), userId}) &&
           q.numRowsAffected() == 1;
}

// Call this after the change to the users and before the commit. The PostgreSQL lock lasts until
// the transaction ends; outside one it would end with its own statement, and the count could be
// outdated before the caller acts on it.
std::optional<int> SqlStorage::activeAdministrators()
{
    // SQLite's BEGIN IMMEDIATE lets one writer at a time; PostgreSQL's
    // transactions see each other's changes only once committed, so two that
    // each demote the other take turns here, and the second counts the first's.
    if (m_postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(7243103)")))
        return std::nullopt;
    QSqlQuery q(db());
    if (!run(q, QStringLiteral("SELECT COUNT(*) FROM users WHERE is_admin <> 0 AND disabled = 0"),
             {}) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

std::optional<QList<Department>> SqlStorage::departments()
{
    QSqlQuery q(db());
    // Numeric ids in their order, then any others (add-user takes any text).
    if (!run(q, QStringLiteral("SELECT id, name FROM departments ORDER BY LENGTH(id), id"), {}))
        return std::nullopt;
    QList<Department> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString()});
    return list;
}

std::optional<Department> SqlStorage::addDepartment(const QString &name)
{
    const auto existing = departments();
    if (!existing) return std::nullopt;
    // Ids that are not numbers are passed over: "2", "4" and "archive" give 5, and an empty table
    // gives 1. Gaps below the highest id are not filled.
    qint64 last = 0;
    for (const Department &d : *existing) {
        bool numeric = false;
        const qint64 n = d.id.toLongLong(&numeric);
        if (numeric && n > last) last = n;
    }
    const Department d{QString::number(last + 1), name};
    QSqlQuery q(db());
    // There is no ON CONFLICT here, unlike in ensureDepartment(), so an id that is already taken
    // makes the call fail instead of returning a department under another's id.
    if (!run(q, QStringLiteral("INSERT INTO departments (id, name) VALUES (?, ?)"), {d.id, d.name}))
        return std::nullopt;
    return d;
}

bool SqlStorage::addHistory(Register reg, qint64 recordId, const HistoryRow &row)
{
    // Every created, changed and imported record adds one: the statement is prepared once.
    if (!m_addHistory) {
        m_addHistory = std::make_unique<QSqlQuery>(db());
        m_addHistory->prepare(
            QStringLiteral("INSERT INTO record_history (register, record_id, at, user_id,"
                           " user_name, action, changes) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    }
    QSqlQuery &q = *m_addHistory;
    q.bindValue(0, registerName(reg));
    q.bindValue(1, recordId);
    q.bindValue(2, row.at);
    // A user id of 0 or less is stored as NULL, and history() reads NULL back as 0. The name is
    // stored beside it, so the row still says who acted.
    q.bindValue(3, row.userId > 0 ? QVariant(row.userId) : QVariant());
    q.bindValue(4, row.userName);
    q.bindValue(5, row.action);
    q.bindValue(6, QString::fromUtf8(row.changes));
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    // Ends this execution but keeps the statement prepared, ready for the next call to bind new
    // values.
    q.finish();
    return true;
}

// Rows come in the order of their ids, not by the text in `at`. The register is part of the key
// because the query selects a record by register and id together.
std::optional<QList<HistoryRow>> SqlStorage::history(Register reg, qint64 recordId)
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("SELECT at, user_id, user_name, action, changes FROM record_history"
                            " WHERE register = ? AND record_id = ? ORDER BY id"),
             {registerName(reg), recordId}))
        return std::nullopt;
    QList<HistoryRow> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString().toUtf8()});
    return list;
}

std::optional<qint64> SqlStorage::renderGeneration()
{
    QSqlQuery q(db());
    // A table without a row counts as a failure too, as there is no generation to return.
    if (!run(q, QStringLiteral("SELECT value FROM render_generation"), {}) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool SqlStorage::bumpRenderGeneration()
{
    // The database does the addition itself, so two bumps at once both count, which reading the
    // value and writing it back would not ensure.
    QSqlQuery q(db());
    return run(q, QStringLiteral("UPDATE render_generation SET value = value + 1"), {});
}
