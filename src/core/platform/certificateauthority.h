#pragma once
// The office's own certificate authority, trusted by this client without
// installing it system-wide: the certificates of a PEM file (the command-line
// option --ca-file, else the per-user setting "server/caFile") are added to
// the authorities of Qt's default TLS configuration in this process, which
// every request, the upload sender and the viewers' image loads use. The
// system's authorities stay trusted; verification is never turned off.

#include <QString>

namespace certificateauthority {

// The file to trust: `override` when given, else the setting; empty for none.
[[nodiscard]] QString fileFromSettings(const QString &override);

// Adds the file's certificates; empty on success, else a message for the screen
// (nothing is added then).
[[nodiscard]] QString trustFile(const QString &path);

} // namespace certificateauthority
