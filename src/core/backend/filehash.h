#pragma once
// SHA-256 of a file's bytes, as an upload announces them and the server
// checks them: OpenSSL's digest, which uses the processor's SHA instructions
// where it has them (several times faster than a portable one).

#include <QByteArray>
#include <QIODevice>

namespace filehash {

// Reads `device` to its end; the digest as lower-case hex, empty on a read failure.
[[nodiscard]] QByteArray sha256Hex(QIODevice &device);

} // namespace filehash
