#pragma once
// The records server's own socket layer: listening sockets with caps on
// connections, and on each connection its requests read, checked and queued,
// and their answers written in request order (see HttpConnection).
//
// Caps: at most `maxConnectionsPerAddress` connections from one peer address
// (a trusted proxy is exempt), at most `maxConnections` in all, kept below the
// process's open-file limit. A connection over a cap is closed at once, TLS
// handshakes included, so that a flood from one address cannot keep another
// client out; at the cap in all, the address holding the most connections
// loses its oldest to an address holding fewer. After an accept error (out of file descriptors)
// accepting resumes shortly, instead of stopping for good.

#include "http/httpreply.h"
#include "http/httprequest.h"
#include "http/serverlog.h"

#include <QByteArrayView>
#include <QElapsedTimer>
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
// A request with a body must be whole this long after its first byte: the
// header deadline, and its declared length at this rate.
inline constexpr qint64 kMinBodyBytesPerSecond = 64 * 1024;

struct Settings
{
    // An office's 50 clerks may reach the server through one NAT address, each
    // client with a few connections (a list, an upload, a change): 320 from one
    // address, and what one signed-in user may take of them is bound below.
    int maxConnectionsPerAddress = 320;
    int maxConnections = 900;
    // Request bodies held at once (being read, or read and not yet answered), from
    // one address and in all; a request beyond them is answered 503 with Retry-After
    // before its body is read. Answers not yet sent to one address, over all its
    // connections: beyond this its connections read no further requests.
    qint64 maxBodyBytesPerAddress = 64 * 1024 * 1024;
    qint64 maxBodyBytes = 128 * 1024 * 1024;
    qint64 maxUnsentPerAddress = 32 * 1024 * 1024;
    // Per signed-in user, over every address: connections that carried their
    // requests, and their bodies held at once. `accountOf` names the user of an
    // Authorization header whose token was seen valid ("" when not known).
    int maxConnectionsPerAccount = 64;
    qint64 maxBodyBytesPerAccount = 8 * 1024 * 1024;
    std::function<QByteArray(const QByteArray &authorization)> accountOf;
    // Requests must name a loopback host or one of allowedHosts (DNS rebinding): set for
    // a loopback listener, and wherever names are allowed.
    bool checkHost = false;
    // Host names (lower case, no port; an IPv6 address in brackets) besides loopback.
    QList<QByteArray> allowedHosts;
    // Peers whose X-Forwarded-For names the client.
    QList<QHostAddress> trustedProxies;
    // Path pieces (lower case, "/NAME/") after which the next segment of a path is
    // a secret (a token that alone allows reading a file): the log writes it as "…".
    QList<QByteArray> secretPathPrefixes;
};

// What the connections of one server hold at once, by address: request bodies
// and unsent answers. Memory freed after a burst is given back to the system.
class Holdings
{
public:
    explicit Holdings(const Settings &settings) : m_settings(settings) {}
    // Takes room for a body of `bytes` from `address` (exempt from the per-address
    // bound: a trusted proxy); false when there is none.
    [[nodiscard]] bool takeBody(const QHostAddress &address, bool exempt, const QByteArray &account,
                                qint64 bytes);
    void giveBody(const QHostAddress &address, const QByteArray &account, qint64 bytes);
    // A connection now carries a signed-in user's requests; false over their cap.
    [[nodiscard]] bool addAccountConnection(const QByteArray &account);
    void removeAccountConnection(const QByteArray &account);
    // A connection's unsent bytes changed by `delta`.
    void addUnsent(const QHostAddress &address, qint64 delta);
    [[nodiscard]] bool unsentOver(const QHostAddress &address) const;
    [[nodiscard]] qint64 bodyBytes() const { return m_bodies; }

private:
    const Settings &m_settings;
    QHash<QHostAddress, qint64> m_bodiesFrom, m_unsentTo;
    QHash<QByteArray, qint64> m_bodiesOf;
    QHash<QByteArray, int> m_connectionsOf;
    qint64 m_bodies = 0;
    qint64 m_freedSinceTrim = 0;
};

// Answers a request, now or later, exactly once.
using Answer = std::function<void(HttpReply)>;
using Handler = std::function<void(const HttpRequest &, Answer)>;

// Every byte outside printable ASCII (and the backslash) as \xHH.
[[nodiscard]] QByteArray escapeForLog(QByteArrayView text);
// Writes one line to standard error, escaped.
void logLine(QByteArrayView text, serverlog::Priority priority = serverlog::Info);
// Writes one line that is escaped already.
void writeLogLine(const QByteArray &escaped, serverlog::Priority priority = serverlog::Info);
// An escaped path with the segment after each of `secretPrefixes` (matched
// without regard to case) replaced by "…".
[[nodiscard]] QByteArray redactForLog(const QByteArray &escapedPath,
                                      const QList<QByteArray> &secretPrefixes);

// True for a Host header value that names this machine's loopback:
// localhost, 127.0.0.0/8 or [::1], each with or without a port.
[[nodiscard]] bool isLoopbackHost(QByteArrayView host);
// True for a loopback Host value or one naming one of `names`, with or without a port.
[[nodiscard]] bool isAllowedHost(QByteArrayView host, const QList<QByteArray> &names);

// Raises the soft open-file limit to the hard one; returns the soft limit in
// force afterwards (0 when unknown).
qint64 raiseFileLimit();

} // namespace gate

class GatedTcpServer final : public QTcpServer
{
public:
    explicit GatedTcpServer(gate::Settings settings, QObject *parent = nullptr);
    ~GatedTcpServer() override;
    void setTls(const QSslConfiguration &configuration);
    void setHandler(gate::Handler handler) { m_handler = std::move(handler); }
    [[nodiscard]] int connectionCount() const { return m_total; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void serve(QTcpSocket *socket);
    void track(QTcpSocket *socket, const QHostAddress &peer);
    void logHandshakeFailure(QTcpSocket *socket, const QHostAddress &peer, const QString &reason);
    // At the cap in all: closes a connection of the address holding the most, when
    // that is more than `peer` holds; false when there is none to close.
    bool makeRoomFor(const QHostAddress &peer);

    gate::Settings m_settings;
    gate::Holdings m_holdings{m_settings};
    gate::Handler m_handler;
    std::optional<QSslConfiguration> m_tls;
    QHash<QHostAddress, int> m_perAddress;
    QHash<QHostAddress, qint64> m_handshakeLogged; // when each address's last failure was logged
    QElapsedTimer m_handshakeClock;
    QMultiHash<QHostAddress, QTcpSocket *> m_sockets;
    int m_total = 0;
};
