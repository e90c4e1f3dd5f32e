#include "gatedserver.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <limits>

#include <memory>

namespace gate {

qint64 contentLength(const QByteArray &data, qsizetype *headerEnd)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return -1;
    if (headerEnd) *headerEnd = end;
    qint64 length = -2;
    qsizetype pos = data.indexOf("\r\n") + 2; // past the request line
    while (pos > 1 && pos < end) {
        qsizetype eol = data.indexOf("\r\n", pos);
        if (eol < 0 || eol > end) eol = end;
        const QByteArray line = data.mid(pos, eol - pos);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 v = line.mid(colon + 1).trimmed().toLongLong(&ok);
            length = ok && v >= 0 ? v : std::numeric_limits<qint64>::max();
        }
        if (colon > 0 &&
            line.left(colon).trimmed().compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            return -3;
        pos = eol + 2;
    }
    return length;
}

namespace {

struct State
{
    bool accepted = false;
    bool refused = false;
    qint64 drainLeft = 0; // bytes of a refused request still to read and drop
};

// Reads and drops what the client still sends of a refused request, so that
// it finishes sending and reads the answer; then the connection closes.
void drain(QTcpSocket *socket, State &st)
{
    st.drainLeft -= socket->readAll().size();
    if (st.drainLeft <= 0) socket->disconnectFromHost();
}

void refuse(QTcpSocket *socket, State &st, const QByteArray &head, qint64 declared, int status,
            const char *reason, const char *message)
{
    // The request's log line: method and path, as the HTTP server logs the others.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0).left(16);
    QByteArray path = requestLine.value(1).left(512);
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    std::fprintf(stderr, "%s %s %d 0ms\n", method.constData(), path.constData(), status);
    std::fflush(stderr);

    const QByteArray body = QByteArray("{\"error\":\"") + message + "\"}";
    const QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
        "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(answer + body);
    st.refused = true;
    const qsizetype headerEnd = head.indexOf("\r\n\r\n");
    st.drainLeft = (headerEnd < 0 ? head.size() : headerEnd + 4) + qMin(declared, kMaxDrain);
    // Nothing of this request reaches the HTTP server; a slow sender is cut off.
    QTimer::singleShot(5000, socket, [socket] { socket->disconnectFromHost(); });
    drain(socket, st);
}

// True when the socket may go on.
bool check(QTcpSocket *socket, State &st)
{
    if (st.refused) {
        drain(socket, st);
        return false;
    }
    // Mid-request (the HTTP server has started reading one): not a request start.
    if (st.accepted && socket->isTransactionStarted()) return true;
    const qint64 avail = socket->bytesAvailable();
    if (avail <= 0) return st.accepted;
    const QByteArray head = socket->peek(qMin<qint64>(avail, kMaxHeader + 4));
    const qint64 length = contentLength(head, nullptr);
    if (length == -1) {
        if (head.size() > kMaxHeader) {
            refuse(socket, st, head, 0, 431, "Request Header Fields Too Large",
                   "request header too large");
            return false;
        }
        return st.accepted; // wait for the rest of the header block
    }
    if (length == -3) {
        // A chunked body has no size to check before it is buffered whole: not taken.
        refuse(socket, st, head, 0, 411, "Length Required",
               "send the body with a Content-Length, not chunked");
        return false;
    }
    if (length > kMaxBody) {
        refuse(socket, st, head, length, 413, "Payload Too Large", "request body larger than 1 MB");
        return false;
    }
    return true;
}

} // namespace

void watch(QTcpSocket *socket, std::function<void(QTcpSocket *)> accept)
{
    auto st = std::make_shared<State>();
    auto onData = [socket, st, accept = std::move(accept)]() {
        const bool ok = check(socket, *st);
        if (ok && !st->accepted) {
            st->accepted = true;
            accept(socket);
            // The HTTP server connects to readyRead now; the bytes are already here.
            QMetaObject::invokeMethod(socket, &QAbstractSocket::readyRead, Qt::QueuedConnection);
        }
    };
    // A connection that sends nothing for a while is closed: 30 s for the first
    // request's header, 5 minutes between requests (Qt HTTP Server 6.4 keeps
    // idle connections open for ever).
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    idle->start(kFirstRequestTimeoutMs);
    QObject::connect(socket, &QIODevice::readyRead, idle, [idle, st] {
        idle->start(st->accepted ? kIdleTimeoutMs : kFirstRequestTimeoutMs);
    });
    QObject::connect(socket, &QIODevice::bytesWritten, idle,
                     [idle] { idle->start(kIdleTimeoutMs); });
    // Connected before the HTTP server's own handler, so it runs first on every read.
    QObject::connect(socket, &QIODevice::readyRead, socket, onData);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [socket, st]() {
        if (!st->accepted) socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) onData();
}

} // namespace gate

void GatedTcpServer::setTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
}

void GatedTcpServer::incomingConnection(qintptr handle)
{
    const auto hand = [this](QTcpSocket *s) { addPendingConnection(s); };
    if (!m_tls) {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        gate::watch(socket, hand);
        return;
    }
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(*m_tls);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // A handshake that fails or does not finish in 10 s ends the connection.
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(10000);
    connect(socket, &QAbstractSocket::disconnected, socket, [socket] {
        if (!socket->isEncrypted()) socket->deleteLater();
    });
    connect(socket, &QSslSocket::encrypted, this, [socket, timer, hand] {
        timer->stop();
        gate::watch(socket, hand);
    });
    socket->startServerEncryption();
}
