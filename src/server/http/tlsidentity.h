#pragma once
// The server's TLS identity: its certificate chain and private key, read from
// PEM files and checked before anything listens with them, at start and again
// on each reload (SIGHUP). Refused, with the reason: a key that is not the
// certificate's, a certificate that has expired or is not valid yet by this
// machine's clock (the validity dates and the clock are printed side by side,
// for an office machine whose clock is wrong), and a certificate whose names
// do not include the host clients reach the server at (--public-url).

#include <QDateTime>
#include <QSslConfiguration>
#include <QString>

struct TlsIdentity
{
    QSslConfiguration configuration; // TLS 1.2 or later, the chain and the key
    QDateTime notBefore;
    QDateTime notAfter;
    QString error; // empty: usable

    [[nodiscard]] bool ok() const { return error.isEmpty(); }

    // `host`: the host clients name (an address or a DNS name), or empty for
    // no name check. `now`: the server's clock.
    [[nodiscard]] static TlsIdentity load(const QString &certFile, const QString &keyFile,
                                          const QString &host, const QDateTime &now);
    // "2026-01-31 23:59:59 UTC"
    [[nodiscard]] static QString dateText(const QDateTime &instant);
};
