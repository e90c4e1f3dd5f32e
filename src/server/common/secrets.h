#pragma once
// Passwords, tokens and random demo passwords (libsodium).
//
// Passwords are kept only as Argon2id hashes in libsodium's string form.
// A bearer token is 32 random bytes, sent as base64url text; the database
// keeps only its SHA-256 hash: the first 16 hex digits index the row, and the
// whole hash is compared in constant time.

#include <QByteArray>
#include <QString>

namespace secrets {

[[nodiscard]] bool init(); // sodium_init; false when libsodium cannot start

// Argon2id (interactive limits). Empty on failure (out of memory).
[[nodiscard]] QByteArray hashPassword(const QByteArray &password);
[[nodiscard]] bool verifyPassword(const QByteArray &storedHash, const QByteArray &password);
// A hash of a random password: login checks an unknown phone number against
// it, so that both kinds of failure cost the same time.
[[nodiscard]] const QByteArray &dummyHash();

struct TokenHash
{
    QString lookup;  // first 16 hex digits
    QByteArray full; // 32 bytes
};
[[nodiscard]] QString newToken();
[[nodiscard]] TokenHash hashToken(const QString &token);
[[nodiscard]] bool equalConstantTime(const QByteArray &a, const QByteArray &b);

// A password of `length` characters from an alphabet without look-alikes.
[[nodiscard]] QString randomPassword(int length = 12);
[[nodiscard]] quint32 uniform(quint32 upperBound); // 0 .. upperBound-1

} // namespace secrets
