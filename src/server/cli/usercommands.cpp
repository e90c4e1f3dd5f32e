/*
 * Adds and changes users directly in the database from parsed command line options. Both commands
 * check the options first, then read a password if one is needed, and only then open the storage,
 * so a refused command line touches no database. The result is kUsage for missing options, 2 for
 * unacceptable input, 1 when the storage, the lookup or the hashing fails, and 0 on success.
 */
#include "cli/usercommands.h"

#include "api/adminroutes.h"
#include "common/secrets.h"
#include "storage/sqlstorage.h"

#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "darta-server: %s\n", message.toLocal8Bit().constData());
}

// The new password: one line on standard input, of 8 characters or more.
std::optional<QString> readPassword()
{
    QTextStream in(stdin);
    // readLine drops the line end but keeps spaces, which count as part of the password. At end of
    // input it returns a null string, which the next test refuses just like an empty line.
    const QString password = in.readLine();
    if (password.isEmpty()) {
        fail(QStringLiteral("give the password as one line on standard input"));
        return std::nullopt;
    }
    if (!protocol::isLongEnoughPassword(password)) {
        fail(QString::fromLatin1(protocol::kShortPasswordError));
        return std::nullopt;
    }
    return password;
}

} // namespace

int addUserCommand(const serveroptions::Parsed &opt)
{
    const QString phone = opt.value(QStringLiteral("phone")).trimmed();
    const QString name = opt.value(QStringLiteral("name")).trimmed();
    if (!opt.has(QStringLiteral("database")) || phone.isEmpty() || name.isEmpty()) return kUsage;
    if (!protocol::isPhoneNumber(phone)) {
        fail(QString::fromLatin1(protocol::kPhoneNumberCommandError));
        return 2;
    }
    const std::optional<QString> password = readPassword();
    if (!password) return 2;
    SqlStorage storage(opt.value(QStringLiteral("database")));
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    // Looked up first so that a number already in use gets its own message instead of a general
    // storage error.
    if (storage.userByPhone(phone)) {
        fail(QStringLiteral("a user with phone number %1 exists").arg(phone));
        return 1;
    }
    UserRow row;
    row.phone = phone;
    row.name = name;
    row.departmentId = opt.value(QStringLiteral("department-id")).trimmed();
    row.wardNumber = opt.value(QStringLiteral("ward")).trimmed();
    row.isAdmin = opt.flag(QStringLiteral("admin"));
    row.passwordHash = secrets::hashPassword(password->toUtf8());
    // hashPassword reports failure as an empty array; stopping here keeps a user without a usable
    // hash from being stored.
    if (row.passwordHash.isEmpty()) {
        fail(QStringLiteral("cannot hash the password"));
        return 1;
    }
    const auto id = storage.addUser(row);
    if (!id) {
        fail(QStringLiteral("cannot add the user: ") + storage.lastError());
        return 1;
    }
    std::printf("added %s %lld (%s)\n", row.isAdmin ? "administrator" : "user",
                static_cast<long long>(*id), phone.toUtf8().constData());
    return 0;
}

// Loads the user's row, alters only what the options name and writes the whole row back, so the
// other fields keep their stored values.
int changeUserCommand(const serveroptions::Parsed &opt, bool password)
{
    const QString phone = opt.value(QStringLiteral("phone")).trimmed();
    if (!opt.has(QStringLiteral("database")) || phone.isEmpty()) return kUsage;
    // Only the two halves of a pair conflict: "--admin --no-admin" is refused, while "--admin
    // --disable" passes.
    for (const auto &[a, b] : {std::pair{"admin", "no-admin"}, std::pair{"disable", "enable"}}) {
        if (opt.flag(QLatin1String(a)) && opt.flag(QLatin1String(b))) {
            fail(QStringLiteral("--%1 and --%2 exclude each other").arg(a, b));
            return 2;
        }
    }
    std::optional<QString> newPassword;
    // Standard input is read only when `password` is set, so set-user never waits for a line.
    if (password && !(newPassword = readPassword())) return 2;
    SqlStorage storage(opt.value(QStringLiteral("database")));
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    std::optional<UserRow> user = storage.userByPhone(phone);
    if (!user) {
        fail(QStringLiteral("no user has the phone number ") + phone);
        return 1;
    }
    // Hashed before the transaction begins: hashing is slow by design, and a failure here leaves
    // nothing to roll back.
    QByteArray hash;
    if (newPassword) {
        hash = secrets::hashPassword(newPassword->toUtf8());
        if (hash.isEmpty()) {
            fail(QStringLiteral("cannot hash the password"));
            return 1;
        }
    }
    // With neither flag the stored value stays. With either one, the presence of --admin is itself
    // the new value, so --no-admin gives false.
    if (opt.flag(QStringLiteral("admin")) || opt.flag(QStringLiteral("no-admin")))
        user->isAdmin = opt.flag(QStringLiteral("admin"));
    const bool wasDisabled = user->disabled;
    if (opt.flag(QStringLiteral("disable")) || opt.flag(QStringLiteral("enable")))
        user->disabled = opt.flag(QStringLiteral("disable"));
    // A new password ends the sessions each time, but disabling does so only on the change from
    // enabled to disabled; repeating --disable deletes no tokens.
    const bool endSessions = newPassword || (user->disabled && !wasDisabled);
    // The chain stops at the first step that fails, so commit is reached only when the row, the
    // hash and the token deletion have all succeeded. A new password therefore cannot be committed
    // while the old tokens remain.
    const bool ok = storage.begin() && storage.updateUser(*user) &&
                    (!newPassword || storage.setPasswordHash(user->id, hash)) &&
                    (!endSessions || storage.deleteUserTokens(user->id)) && storage.commit();
    if (!ok) {
        storage.rollback();
        fail(QStringLiteral("cannot change the user: ") + storage.lastError());
        return 1;
    }
    std::printf("user %s: %s, %s%s\n", phone.toUtf8().constData(),
                user->isAdmin ? "administrator" : "not an administrator",
                user->disabled ? "disabled" : "enabled",
                newPassword ? ", new password (signed out everywhere)" : "");
    return 0;
}
