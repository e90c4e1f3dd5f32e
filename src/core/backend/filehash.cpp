/*
 * Hashes a device in 1 MiB pieces, so memory use does not grow with the size of the file.
 */
#include "filehash.h"

#include <openssl/evp.h>

#include <memory>

namespace filehash {

QByteArray sha256Hex(QIODevice &device)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        // Reading starts at the device's current position. A device without bytes still gives a
        // 64-digit digest; only a failure returns an empty result.
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace filehash
