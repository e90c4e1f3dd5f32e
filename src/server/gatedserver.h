#pragma once
// The records server's own socket layer: listening sockets with caps on
// connections, and on each connection its requests read, checked and queued,
// and their answers written in request order (see HttpConnection).
//
// Caps: at most `maxConnectionsPerAddress` connections from one peer address
// (a trusted proxy is exempt), at most `maxConnections` in all, kept below the
// process's open-file limit. A connection over a cap is closed at once, TLS
// handshakes included, so that a flood from one address cannot keep another
// client out. After an accept error (out of file descriptors) accepting
// resumes shortly, instead of stopping for good.

#include "httpreply.h"
#include "httprequest.h"

#include <QByteArrayView>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace gate {

inline constexpr qint64 kMaxBody = 1024 * 1024;
// Of a refused body, at most this much is read and dropped before the connection closes.
inline constexpr qint64 kMaxDrain = 8 * 1024 * 1024;
// A request's header block must be complete this long after its first byte.
inline constexpr int kHeaderDeadlineMs = 10 * 1000;
inline constexpr int kFirstRequestTimeoutMs = 30 * 1000;
inline constexpr int kIdleTimeoutMs = 5 * 60 * 1000;
inline constexpr int kTlsHandshakeTimeoutMs = 10 * 1000;
// Reading a connection pauses while its unsent answers exceed this; with
// this many requests waiting it reads no more and closes once they are answered.
inline constexpr qint64 kMaxUnsent = 1024 * 1024;
inline constexpr int kMaxQueued = 16;
inline constexpr qint64 kReadBuffer = 64 * 1024;

struct Settings
{
    int maxConnectionsPerAddress = 64;
    int maxConnections = 900;
    // Requests must name a loopback host (DNS rebinding): set for a loopback listener.
    bool loopbackOnly = false;
    // Peers whose X-Forwarded-For names the client.
    QList<QHostAddress> trustedProxies;
};

// Answers a request, now or later, exactly once.
using Answer = std::function<void(HttpReply)>;
using Handler = std::function<void(const HttpRequest &, Answer)>;

// Every byte outside printable ASCII (and the backslash) as \xHH.
[[nodiscard]] QByteArray escapeForLog(QByteArrayView text);
// Writes one line to standard error, escaped.
void logLine(QByteArrayView text);
// Writes one line that is escaped already.
void writeLogLine(const QByteArray &escaped);
// An escaped path with the piece after each "/attachments/" (an attachment's
// token, or an upload's id) replaced by "…": the address alone allows reading the file.
[[nodiscard]] QByteArray redactForLog(const QByteArray &escapedPath);

// True for a Host header value that names this machine's loopback:
// localhost, 127.0.0.0/8 or [::1], each with or without a port.
[[nodiscard]] bool isLoopbackHost(QByteArrayView host);

// Raises the soft open-file limit to the hard one; returns the soft limit in
// force afterwards (0 when unknown).
qint64 raiseFileLimit();

} // namespace gate

class GatedTcpServer final : public QTcpServer
{
public:
    explicit GatedTcpServer(gate::Settings settings, QObject *parent = nullptr);
    void setTls(const QSslConfiguration &configuration);
    void setHandler(gate::Handler handler) { m_handler = std::move(handler); }
    [[nodiscard]] int connectionCount() const { return m_total; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void serve(QTcpSocket *socket);
    void track(QTcpSocket *socket, const QHostAddress &peer);

    gate::Settings m_settings;
    gate::Handler m_handler;
    std::optional<QSslConfiguration> m_tls;
    QHash<QHostAddress, int> m_perAddress;
    int m_total = 0;
};
