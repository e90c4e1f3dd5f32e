/*
 * Collects each socket's bytes until a request is whole, records it, then picks a reply and writes
 * it at once or from a timer. The per-socket buffer map doubles as the list of connections still
 * in use: a socket missing from it is no longer read and gets no delayed answer. Socket and timer
 * signals drive it all, so nothing moves unless an event loop runs.
 */
#include "scriptedserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The first match wins when a header is repeated. An absent header and one sent with an empty
// value both give an empty result; hasHeader() tells them apart.
QByteArray ScriptedServer::Received::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (sameName(k, name)) return v;
    return {};
}

bool ScriptedServer::Received::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name)) return true;
    return false;
}

ScriptedServer::ScriptedServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

// The sockets must be closed while m_buffers still exists: they belong to m_server, which is
// destroyed after the map, and their disconnected handlers change the map.
ScriptedServer::~ScriptedServer()
{
    closeAll();
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ScriptedServer::enqueue(const Reply &reply)
{
    m_queue.append(reply);
}

void ScriptedServer::on(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // The path is matched exactly as sent, so a route for "/dartas" does not answer
    // "/dartas?page=2". A second call with the same key replaces the reply.
    m_routes.insert(method + ' ' + path, reply);
}

void ScriptedServer::clearScript()
{
    m_queue.clear();
    m_routes.clear();
}

void ScriptedServer::closeAll()
{
    // Works on a copy of the keys, because abort() emits disconnected at once and that handler
    // removes the entry from m_buffers.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *s : sockets) {
        s->abort();
        s->deleteLater();
    }
    m_buffers.clear();
}

void ScriptedServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket)) return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several, so whole ones are taken off the front and
    // the rest stays. With the headers ending at offset 50 and a Content-Length of 10, 50 + 4 + 10
    // = 64 bytes must be there.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Received request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (sameName(name, "content-length")) length = value.toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length) return; // the body is still coming
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_received.append(request);
        // Emitted before the reply is chosen, so a directly connected slot can still enqueue the
        // answer to this very request.
        emit requestReceived(request);
        answer(socket, request);
        // Once the entry is gone, `buffer` refers to nothing, so this check must come before the
        // next pass.
        if (!m_buffers.contains(socket)) return; // closed by the reply
    }
}

void ScriptedServer::answer(QTcpSocket *socket, const Received &request)
{
    Reply reply;
    // A queued reply is used up by whatever request comes next; a route's reply stays and can
    // answer again.
    if (!m_queue.isEmpty()) {
        reply = m_queue.takeFirst();
    } else {
        const auto it = m_routes.constFind(request.method + ' ' + request.path);
        if (it != m_routes.constEnd())
            reply = *it;
        else
            reply = Reply{404, R"({"message":"not scripted"})", {}, Mode::Normal, 0};
    }
    if (reply.delayMs > 0) {
        // The reply is already chosen; only its writing waits. The guard turns null if the socket
        // is deleted meanwhile, and the map check covers one that is closed but not yet deleted.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
            if (guard && m_buffers.contains(guard.data())) writeReply(guard.data(), reply);
        });
    } else {
        writeReply(socket, reply);
    }
}

void ScriptedServer::writeReply(QTcpSocket *socket, const Reply &reply)
{
    if (reply.mode == Mode::CloseNoAnswer) {
        m_buffers.remove(socket);
        socket->disconnectFromHost();
        return;
    }
    if (reply.mode == Mode::StallHeaders) return;

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : reply.headers) {
        if (sameName(name, "content-type")) {
            hasType = true;
            if (value.isEmpty()) continue; // asked for no Content-Type at all
        }
        head += name + ": " + value + "\r\n";
    }
    if (!hasType) head += "Content-Type: application/json; charset=utf-8\r\n";
    if (reply.mode == Mode::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);

    // Rounds down: a 5-byte body splits into 2 and 3 bytes, so CutHalfway announces 5 and sends 2.
    const qsizetype half = reply.body.size() / 2;
    switch (reply.mode) {
    case Mode::Normal:
        socket->write(reply.body);
        break;
    case Mode::Chunked: {
        const QByteArray a = reply.body.left(half), b = reply.body.mid(half);
        // A chunk of size zero would end the body early, so an empty half is skipped. Sizes are in
        // hexadecimal: 16 bytes are announced as "10".
        for (const QByteArray &chunk : {a, b})
            if (!chunk.isEmpty())
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        socket->write("0\r\n\r\n");
        break;
    }
    case Mode::CutHalfway:
        socket->write(reply.body.left(half));
        socket->flush();
        m_buffers.remove(socket);
        socket->disconnectFromHost();
        break;
    case Mode::StallMidBody:
        socket->write(reply.body.left(half));
        break;
    case Mode::StallHeaders:
    case Mode::CloseNoAnswer:
        break;
    }
}
