#pragma once
// SHA-256 of a file's bytes, as an upload announces them and the server
// checks them: OpenSSL's digest, which uses the processor's SHA instructions
// where it has them (several times faster than a portable one).

#include <QByteArray>
#include <QIODevice>
#include <QStringView>

#include <memory>

namespace filehash {

// A digest fed piece by piece (the server hashes an upload as its parts arrive).
class Sha256
{
public:
    Sha256();
    [[nodiscard]] bool ok() const { return m_ok; }
    void add(const char *data, qint64 size);
    // Reads `device` from where it is to its end; false on a read failure.
    [[nodiscard]] bool addDevice(QIODevice &device);
    // The digest as lower-case hex, empty after a failure; ends the digest.
    [[nodiscard]] QByteArray hexDigest();

private:
    struct Free
    {
        void operator()(void *ctx) const;
    };
    std::unique_ptr<void, Free> m_ctx;
    bool m_ok = false;
};

// Whether `text` is a digest as sha256Hex writes it: 64 lower-case hex digits.
[[nodiscard]] bool isSha256Hex(QStringView text);

// Reads `device` to its end; the digest as lower-case hex, empty on a read failure.
[[nodiscard]] QByteArray sha256Hex(QIODevice &device);

} // namespace filehash
