#pragma once
// What the storage keeps of users and their departments.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct UserRow
{
    qint64 id = 0;
    QString phone;
    QString name;
    QByteArray passwordHash;
    QString departmentId; // empty: none
    QString departmentName;
    QString wardNumber; // empty: none
    bool isAdmin = false;
    bool disabled = false; // cannot sign in; no token of theirs works
};

struct Department
{
    QString id;
    QString name;
};

// Users and departments (SqlStorage: sqlusers.cpp).
class UserStore
{
public:
    virtual ~UserStore() = default;

    [[nodiscard]] virtual std::optional<UserRow> userByPhone(const QString &phone) = 0;
    [[nodiscard]] virtual std::optional<UserRow> userById(qint64 id) = 0;
    // Creates the department (named `departmentName`, or after its id) when it is missing.
    [[nodiscard]] virtual std::optional<qint64> addUser(const UserRow &user) = 0;
    [[nodiscard]] virtual bool ensureDepartment(const QString &id, const QString &name) = 0;
    // Every user in the order they were added; nullopt on a database failure.
    [[nodiscard]] virtual std::optional<QList<UserRow>> users() = 0;
    // Writes name, department, ward, isAdmin and disabled of the user `user.id`.
    [[nodiscard]] virtual bool updateUser(const UserRow &user) = 0;
    [[nodiscard]] virtual bool setPasswordHash(qint64 userId, const QByteArray &hash) = 0;
    // Inside a transaction that changed users: the administrators who can sign
    // in, with every other process's change committed before it counted (the
    // count and the commit after it run in turn); nullopt on failure.
    [[nodiscard]] virtual std::optional<int> activeAdministrators() = 0;
    [[nodiscard]] virtual std::optional<QList<Department>> departments() = 0;
    // A new department with the next free numeric id; nullopt on failure.
    [[nodiscard]] virtual std::optional<Department> addDepartment(const QString &name) = 0;
};
