/*
 * Wraps an OpenSSL digest context behind the flag m_ok. The constructor sets it, feeding goes on
 * only while it holds, and a failed step clears it for good, so hexDigest then gives an empty
 * result instead of a digest of partial data.
 */
#include "filehash.h"

#include <openssl/evp.h>

namespace filehash {

void Sha256::Free::operator()(void *ctx) const
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(ctx));
}

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    m_ok = m_ctx &&
           EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx.get()), EVP_sha256(), nullptr) == 1;
}

void Sha256::add(const char *data, qint64 size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx.get()), data, size_t(size)) == 1;
}

bool Sha256::addDevice(QIODevice &device)
{
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        // Zero is the end of the device and leaves m_ok as it was; a negative count is a read
        // failure.
        if (n < 0) m_ok = false;
        if (n <= 0 || !m_ok) return m_ok;
        add(chunk.constData(), n);
    }
}

QByteArray Sha256::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx.get()), digest, &length) != 1)
        return {};
    m_ok = false; // finished: a digest is taken once
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray sha256Hex(QIODevice &device)
{
    Sha256 hash;
    if (!hash.addDevice(device)) return {};
    return hash.hexDigest();
}

bool isSha256Hex(QStringView text)
{
    if (text.size() != 64) return false;
    // Upper-case digits are refused, since toHex writes lower case.
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

} // namespace filehash
