#pragma once
// The records server's base address: the client's one setting.
// An origin (scheme, host, optional port, no path). https everywhere; plain
// http only for a loopback host, where the bundled server listens.

#include <QString>
#include <QUrl>

struct ServerAddress
{
    QUrl origin;   // valid only when error is empty
    QString error; // a clear message for the screen

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    // The origin as text without a trailing slash, e.g. "https://records.example:8443".
    [[nodiscard]] QString text() const;

    [[nodiscard]] static ServerAddress parse(const QString &value);
    [[nodiscard]] static bool isLoopbackHost(const QString &host);

    // Reads the value: the command-line override when given, otherwise the
    // per-user setting "server/baseAddress".
    [[nodiscard]] static ServerAddress fromSettings(const QString &override);
};
