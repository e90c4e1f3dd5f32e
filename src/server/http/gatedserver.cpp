#include "http/gatedserver.h"

#include "http/httpconnection.h"
#include "http/serverlog.h"

#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gate {

QByteArray escapeForLog(QByteArrayView text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void logLine(QByteArrayView text, serverlog::Priority priority)
{
    writeLogLine(escapeForLog(text), priority);
}

void writeLogLine(const QByteArray &escaped, serverlog::Priority priority)
{
    serverlog::write(priority, escaped);
}

QByteArray redactForLog(const QByteArray &escapedPath, const QList<QByteArray> &secretPrefixes)
{
    // Wherever it stands and however it is written: a path that was not served
    // may still hold a real token (a client's slip).
    QByteArray out = escapedPath;
    for (const QByteArray &prefix : secretPrefixes) {
        for (qsizetype at = out.toLower().indexOf(prefix); at >= 0;
             at = out.toLower().indexOf(prefix, at + 1)) {
            const qsizetype start = at + prefix.size();
            qsizetype end = out.indexOf('/', start);
            if (end < 0) end = out.size();
            if (end > start) out.replace(start, end - start, "\xe2\x80\xa6");
        }
    }
    return out;
}

bool Holdings::takeBody(const QHostAddress &address, bool exempt, const QByteArray &account,
                        qint64 bytes)
{
    if (bytes <= 0) return true;
    if (m_bodies + bytes > m_settings.maxBodyBytes) return false;
    if (!account.isEmpty() && m_bodiesOf.value(account) + bytes > m_settings.maxBodyBytesPerAccount)
        return false;
    qint64 &from = m_bodiesFrom[address];
    if (!exempt && from + bytes > m_settings.maxBodyBytesPerAddress) {
        if (from == 0) m_bodiesFrom.remove(address);
        return false;
    }
    from += bytes;
    m_bodies += bytes;
    if (!account.isEmpty()) m_bodiesOf[account] += bytes;
    return true;
}

bool Holdings::addAccountConnection(const QByteArray &account)
{
    int &n = m_connectionsOf[account];
    if (n >= m_settings.maxConnectionsPerAccount) return false;
    ++n;
    return true;
}

void Holdings::removeAccountConnection(const QByteArray &account)
{
    const auto it = m_connectionsOf.find(account);
    if (it != m_connectionsOf.end() && --*it <= 0) m_connectionsOf.erase(it);
}

void Holdings::giveBody(const QHostAddress &address, const QByteArray &account, qint64 bytes)
{
    if (bytes <= 0) return;
    if (!account.isEmpty()) {
        const auto of = m_bodiesOf.find(account);
        if (of != m_bodiesOf.end() && (*of -= bytes) <= 0) m_bodiesOf.erase(of);
    }
    const auto it = m_bodiesFrom.find(address);
    if (it != m_bodiesFrom.end() && (*it -= bytes) <= 0) m_bodiesFrom.erase(it);
    m_bodies -= bytes;
    m_freedSinceTrim += bytes;
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    // The heap keeps what a burst of bodies took (they are below the mmap
    // threshold): once they are gone, it goes back to the system.
    if (m_bodies < 4 * 1024 * 1024 && m_freedSinceTrim > 64 * 1024 * 1024) {
        m_freedSinceTrim = 0;
        ::malloc_trim(0);
    }
#endif
}

void Holdings::addUnsent(const QHostAddress &address, qint64 delta)
{
    if (delta == 0) return;
    qint64 &to = m_unsentTo[address];
    to += delta;
    if (to <= 0) m_unsentTo.remove(address);
}

bool Holdings::unsentOver(const QHostAddress &address) const
{
    return m_unsentTo.value(address) > m_settings.maxUnsentPerAddress;
}

// The name of a Host value without its port (digits after the last colon outside
// brackets); false for a malformed port.
static bool hostWithoutPort(QByteArrayView host, QByteArrayView *name)
{
    *name = host;
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0 && host.indexOf(']', colon) < 0) {
        const QByteArrayView port = host.sliced(colon + 1);
        if (port.isEmpty() || port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
        *name = host.first(colon);
    }
    return true;
}

bool isAllowedHost(QByteArrayView host, const QList<QByteArray> &names)
{
    if (isLoopbackHost(host)) return true;
    QByteArrayView name;
    if (!hostWithoutPort(host, &name) || name.isEmpty()) return false;
    for (const QByteArray &allowed : names)
        if (name.compare(allowed, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isLoopbackHost(QByteArrayView host)
{
    QByteArrayView name;
    if (!hostWithoutPort(host, &name)) return false;
    if (name.compare(QByteArrayView("localhost"), Qt::CaseInsensitive) == 0) return true;
    if (name == QByteArrayView("[::1]")) return true;
    // Dotted decimal only: 127.1 or 0x7f.0.0.1 would resolve differently in other readers.
    int parts = 0, value = -1, first = -1;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '.';
        if (c == '.') {
            if (value < 0 || value > 255) return false;
            if (parts++ == 0) first = value;
            value = -1;
        } else if (c >= '0' && c <= '9') {
            if (value == 0) return false; // no leading zeros
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255) return false;
        } else {
            return false;
        }
    }
    return parts == 4 && first == 127;
}

qint64 raiseFileLimit()
{
#ifdef Q_OS_UNIX
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    return rl.rlim_cur == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(rl.rlim_cur);
#else
    return 0;
#endif
}

} // namespace gate

GatedTcpServer::~GatedTcpServer()
{
    // The connections give back what they hold: before the holdings go.
    const QObjectList kids = children();
    for (QObject *child : kids)
        delete dynamic_cast<HttpConnection *>(child);
}

GatedTcpServer::GatedTcpServer(gate::Settings settings, QObject *parent)
    : QTcpServer(parent), m_settings(std::move(settings))
{
    // QTcpServer stops accepting on an accept error (EMFILE) and never resumes by itself.
    connect(this, &QTcpServer::acceptError, this, [this] {
        pauseAccepting();
        QTimer::singleShot(100, this, [this] { resumeAccepting(); });
    });
}

void GatedTcpServer::setTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
}

void GatedTcpServer::track(QTcpSocket *socket, const QHostAddress &peer)
{
    ++m_total;
    ++m_perAddress[peer];
    m_sockets.insert(peer, socket);
    connect(socket, &QObject::destroyed, this, [this, peer, socket] {
        --m_total;
        m_sockets.remove(peer, socket);
        if (--m_perAddress[peer] <= 0) m_perAddress.remove(peer);
    });
}

bool GatedTcpServer::makeRoomFor(const QHostAddress &peer)
{
    // Many addresses together may fill the server: the one holding the most
    // connections gives up its oldest, so that an address with fewer gets in.
    const int mine = m_perAddress.value(peer);
    QHostAddress heaviest;
    int most = 0;
    for (auto it = m_perAddress.cbegin(); it != m_perAddress.cend(); ++it)
        if (it.value() > most && !m_settings.trustedProxies.contains(it.key())) {
            most = it.value();
            heaviest = it.key();
        }
    if (most <= mine + 1) return false;
    const QList<QTcpSocket *> theirs = m_sockets.values(heaviest);
    if (theirs.isEmpty()) return false;
    theirs.last()->abort(); // QMultiHash lists the newest first
    return true;
}

void GatedTcpServer::incomingConnection(qintptr handle)
{
    QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    const bool trusted = m_settings.trustedProxies.contains(peer);
    // (Room made by closing another connection is freed a moment later: the
    // descriptors kept below the open-file limit cover it.)
    if ((m_total >= m_settings.maxConnections && !makeRoomFor(peer)) ||
        (!trusted && m_perAddress.value(peer) >= m_settings.maxConnectionsPerAddress)) {
        socket->abort(); // over a cap: closed at once, its descriptor freed
        delete socket;
        return;
    }
    track(socket, peer);
    if (!m_tls) {
        serve(socket);
        return;
    }
    auto *ssl = static_cast<QSslSocket *>(socket);
    ssl->setSslConfiguration(*m_tls);
    // A handshake that fails or does not finish in time ends the connection.
    auto *timer = new QTimer(ssl);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, ssl, [this, ssl, peer] {
        logHandshakeFailure(ssl, peer, QStringLiteral("not finished within 10 s"));
        ssl->abort();
    });
    timer->start(gate::kTlsHandshakeTimeoutMs);
    connect(ssl, &QAbstractSocket::errorOccurred, this,
            [this, ssl, peer](QAbstractSocket::SocketError error) {
                if (ssl->isEncrypted()) return;
                logHandshakeFailure(
                    ssl, peer,
                    error == QAbstractSocket::RemoteHostClosedError
                        ? QStringLiteral("the client closed the connection (does it trust this "
                                         "server's certificate?)")
                        : ssl->errorString());
            });
    connect(ssl, &QAbstractSocket::disconnected, ssl, [ssl] {
        if (!ssl->isEncrypted()) ssl->deleteLater();
    });
    connect(ssl, &QSslSocket::encrypted, this, [this, ssl, timer] {
        timer->deleteLater();
        serve(ssl);
    });
    ssl->startServerEncryption();
}

void GatedTcpServer::logHandshakeFailure(QTcpSocket *socket, const QHostAddress &peer,
                                         const QString &reason)
{
    // One line per connection, and per address at most one a minute: a client that
    // retries (or a scanner) does not flood the log.
    if (socket->property("dcHandshakeLogged").toBool()) return;
    socket->setProperty("dcHandshakeLogged", true);
    constexpr qint64 kQuietMs = 60 * 1000;
    if (!m_handshakeClock.isValid()) m_handshakeClock.start();
    const qint64 now = m_handshakeClock.elapsed();
    if (m_handshakeLogged.size() > 4096) {
        for (auto it = m_handshakeLogged.begin(); it != m_handshakeLogged.end();)
            it = now - it.value() >= kQuietMs ? m_handshakeLogged.erase(it) : std::next(it);
    }
    const auto it = m_handshakeLogged.constFind(peer);
    if (it != m_handshakeLogged.cend() && now - it.value() < kQuietMs) return;
    m_handshakeLogged.insert(peer, now);
    gate::logLine("TLS handshake with " + peer.toString().toUtf8() + " failed: " + reason.toUtf8() +
                      " (further failures from this address are not logged for a minute)",
                  serverlog::Warning);
}

void GatedTcpServer::serve(QTcpSocket *socket)
{
    new HttpConnection(socket, m_settings, m_holdings, m_handler, this);
}
