/*
 * Wraps libsodium for hashing passwords, making and hashing tokens, and drawing random values.
 * init() has to succeed before the rest is used. A new token goes out as text, and hashToken works
 * on that same text, so a token presented later gives the same lookup and full hash without being
 * decoded.
 */
#include "common/secrets.h"

#include <sodium.h>

namespace secrets {

bool init()
{
    return sodium_init() >= 0;
}

QByteArray hashPassword(const QByteArray &password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.constData(), quint64(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The output is a zero-terminated string that carries the salt and the cost settings, so
    // verifying needs nothing else stored beside it.
    return QByteArray(out);
}

bool verifyPassword(const QByteArray &storedHash, const QByteArray &password)
{
    // crypto_pwhash_STRBYTES counts the terminating zero, so a well-formed hash is always shorter;
    // an empty one matches no password.
    if (storedHash.isEmpty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray z = storedHash + '\0';
    return crypto_pwhash_str_verify(z.constData(), password.constData(),
                                    quint64(password.size())) == 0;
}

const QByteArray &dummyHash()
{
    // Computed once, on the first call, which therefore also bears the cost of a hash; later calls
    // return the same array.
    static const QByteArray h = hashPassword(randomPassword(24).toUtf8());
    return h;
}

QString newToken()
{
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QByteArray bytes(reinterpret_cast<const char *>(raw), sizeof raw);
    sodium_memzero(raw, sizeof raw);
    // The 32 bytes become 43 characters once the padding is left off.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TokenHash hashToken(const QString &token)
{
    const QByteArray text = token.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.constData()),
                       quint64(text.size()));
    TokenHash h;
    h.full = QByteArray(reinterpret_cast<const char *>(digest), sizeof digest);
    h.lookup = QString::fromLatin1(h.full.left(8).toHex());
    return h;
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Two empty arrays count as different, so a missing hash cannot match a missing value.
    if (a.size() != b.size() || a.isEmpty()) return false;
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

quint32 uniform(quint32 upperBound)
{
    return randombytes_uniform(upperBound);
}

QString randomPassword(int length)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Leaves out the terminating zero of the literal, which could otherwise be drawn as a
    // character.
    const quint32 n = sizeof alphabet - 1;
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[randombytes_uniform(n)]));
    return out;
}

} // namespace secrets
