/*
 * Carries HTTP/1.x exchanges over one TCP or TLS socket, one at a time. exchange() stores the
 * request and opens a socket or uses the connected one; arriving bytes collect in m_in, and
 * parse() consumes them according to m_phase, which readHead() sets from the answer's headers. An
 * exchange ends in succeed() or fail(), which both emit done(). An inactivity timer, restarted by
 * traffic in either direction, fails an exchange that stalls.
 */
#include "backend/partconnection.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

bool sameName(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether a comma-separated header value lists `token`.
bool listsToken(const QByteArray &value, const char *token)
{
    for (const QByteArray &t : value.split(','))
        if (sameName(t.trimmed(), token)) return true;
    return false;
}

} // namespace

PartConnection::PartConnection(const QUrl &origin, int inactivityMs, QObject *parent)
    : QObject(parent), m_origin(origin)
{
    m_idle.setSingleShot(true);
    // A negative limit becomes 0, and touch() does not start the timer at 0, so such a connection
    // has no inactivity limit.
    m_idle.setInterval(qMax(inactivityMs, 0));
    connect(&m_idle, &QTimer::timeout, this, [this] {
        fail(Failure::Timeout,
             QStringLiteral("network error: the server sent nothing for %1 seconds")
                 .arg(m_idle.interval() / 1000.0));
    });
}

PartConnection::~PartConnection()
{
    close();
}

// Bytes left in m_in or in the socket would be taken for the start of the next answer, so both
// must be empty as well as the last exchange having ended well.
bool PartConnection::reusable() const
{
    return m_phase == Phase::Done && m_failure == Failure::None && m_keepAlive && !m_dead &&
           m_in.isEmpty() && m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesAvailable() == 0;
}

// Ends without done(), even in the middle of an exchange: the signals are cut before abort() so
// that it cannot call back into this object. m_dead makes a later exchange() open a new socket.
void PartConnection::close()
{
    m_idle.stop();
    m_dead = true;
    if (!m_socket) return;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

void PartConnection::exchange(QByteArray request)
{
    m_phase = Phase::Head;
    m_request = std::move(request);
    m_answer = {};
    m_remaining = 0;
    m_headBytes = 0;
    m_keepAlive = false;
    m_answerStarted = false;
    m_failure = Failure::None;
    m_error.clear();
    touch();
    // A live socket saves a new connection and TLS handshake. Otherwise open() only starts
    // connecting, and the stored request is written once the socket reports that it is ready.
    if (!m_socket || m_dead || m_socket->state() != QAbstractSocket::ConnectedState)
        open();
    else
        writeRequest();
}

void PartConnection::stop(const QString &why)
{
    // Without an exchange under way there is nothing to fail, and done() must not be emitted again
    // for a finished one.
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    fail(Failure::Transport, why);
}

void PartConnection::open()
{
    // The old socket is silenced first so that its late signals are not taken for the new one's.
    // It is deleted later because this may run inside one of its own signals.
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_dead = false;
    // Bytes from the old connection cannot belong to an answer on the new one.
    m_in.clear();
    const bool tls = m_origin.scheme() == QLatin1String("https");
    QSslSocket *ssl = tls ? new QSslSocket(this) : nullptr;
    m_socket = ssl ? ssl : new QTcpSocket(this);
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        // Each part is one write; the answer should not wait for an ACK timer.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        touch();
    });
    connect(m_socket, &QIODevice::readyRead, this, &PartConnection::onReadyRead);
    connect(m_socket, &QIODevice::bytesWritten, this, &PartConnection::touch);
    connect(m_socket, &QAbstractSocket::disconnected, this, &PartConnection::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &PartConnection::onError);
    const QString host = m_origin.host();
    if (ssl) {
        // Qt's default configuration: the system's authorities, the host name
        // checked, and no certificate error ignored.
        connect(ssl, &QSslSocket::encrypted, this, &PartConnection::writeRequest);
        // With TLS, bytesWritten counts plain bytes handed to encryption; this signal tells that
        // encrypted bytes really left, which keeps a slow, long upload from timing out.
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &PartConnection::touch);
        ssl->connectToHostEncrypted(host, quint16(m_origin.port(443)));
    } else {
        // Plain TCP can send as soon as it is connected; the TLS branch waits for the handshake to
        // finish instead.
        connect(m_socket, &QAbstractSocket::connected, this, &PartConnection::writeRequest);
        m_socket->connectToHost(host, quint16(m_origin.port(80)));
    }
}

void PartConnection::writeRequest()
{
    // Clearing m_request below makes this a one-time write: a second call during the same exchange
    // finds it empty and sends nothing.
    if (m_phase != Phase::Head || m_request.isEmpty()) return;
    touch();
    m_socket->write(m_request);
    m_request.clear();
    m_socket->flush();
}

void PartConnection::touch()
{
    // Restarts the full interval, but only during an exchange, so an idle kept connection does not
    // time out.
    if (m_phase != Phase::Idle && m_phase != Phase::Done && m_idle.interval() > 0) m_idle.start();
}

void PartConnection::onReadyRead()
{
    if (m_phase == Phase::Idle || m_phase == Phase::Done) {
        m_dead = true; // nothing is expected between answers
        return;
    }
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty()) return;
    m_answerStarted = true;
    touch();
    m_in += bytes;
    parse();
}

void PartConnection::onDisconnected()
{
    m_dead = true;
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    // The end of the answer may arrive together with the close, so what the socket still holds is
    // parsed before judging. When parse() returns false the exchange has already ended and done()
    // has been emitted.
    if (m_socket->bytesAvailable() > 0) {
        m_in += m_socket->readAll();
        m_answerStarted = true;
        if (!parse()) return;
    }
    // Without a length or chunks, the close itself marks the end of the body. In the other phases
    // it means the answer was cut short.
    if (m_phase == Phase::UntilClose)
        succeed();
    else
        fail(Failure::Transport,
             QStringLiteral("network error: the server closed the connection before answering"));
}

void PartConnection::onError(QAbstractSocket::SocketError error)
{
    if (m_phase == Phase::Idle || m_phase == Phase::Done) {
        m_dead = true;
        return;
    }
    // Qt reports the server's ordinary close as an error too, yet it may be the proper end of an
    // answer, so it takes the same path as a disconnect.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    m_dead = true;
    if (error == QAbstractSocket::SslHandshakeFailedError)
        fail(Failure::Tls, m_socket->errorString());
    else
        fail(Failure::Transport, QStringLiteral("network error: %1").arg(m_socket->errorString()));
}

// Reads the status line and headers and chooses the phase that reads the body; false means the
// head cannot be accepted. "HTTP/1.1 200 OK" gives version "HTTP/1.1" and code 200. A missing code
// reads as empty and fails the number check.
bool PartConnection::readHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    const QByteArray version = status.value(0);
    bool ok = false;
    const int code = status.value(1).toInt(&ok);
    if (!version.startsWith("HTTP/1.") || !ok || status.value(1).size() != 3 || code < 100)
        return false;
    m_answer.status = code;
    m_answer.contentType.clear(); // an interim answer's does not count
    QByteArray connection, contentLength, transferEncoding;
    bool lengths = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (sameName(name, "content-length")) {
            // Two different lengths leave the answer's end unknown.
            if (lengths && value != contentLength) return false;
            contentLength = value;
            lengths = true;
        } else if (sameName(name, "transfer-encoding")) {
            // Repeated fields are joined into one list: "gzip" and then "chunked" become
            // "gzip,chunked".
            transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value;
        } else if (sameName(name, "connection")) {
            connection += (connection.isEmpty() ? "" : ",") + value;
        } else if (sameName(name, "content-type")) {
            m_answer.contentType = value;
        }
    }
    // HTTP/1.1 keeps the connection open unless told to close; HTTP/1.0 closes it unless told to
    // keep it.
    m_keepAlive = version == "HTTP/1.1" ? !listsToken(connection, "close")
                                        : listsToken(connection, "keep-alive");
    // m_phase stays Head, so parse() goes on to read the next head.
    if (code < 200) return true; // an interim answer; the final one follows
    // These statuses have no body whatever their headers say; a 304 may carry a Content-Length,
    // and waiting for those bytes would end in a timeout.
    if (code == 204 || code == 304) {
        m_phase = Phase::Done;
        return true;
    }
    // Transfer-Encoding takes precedence over Content-Length. When both are sent the connection is
    // not kept, as the two may disagree on where the answer ends. Only "chunked" as the last
    // coding marks an end; otherwise the body runs until the close.
    if (!transferEncoding.isEmpty()) {
        const QList<QByteArray> codings = transferEncoding.split(',');
        if (lengths) m_keepAlive = false;
        if (sameName(codings.last().trimmed(), "chunked")) {
            m_phase = Phase::ChunkSize;
        } else {
            m_phase = Phase::UntilClose;
            m_keepAlive = false;
        }
        return true;
    }
    if (lengths) {
        const qlonglong length = contentLength.toLongLong(&ok);
        // toLongLong() accepts a leading plus, which is not allowed in this header, so it is
        // refused separately.
        if (!ok || length < 0 || contentLength.startsWith('+')) return false;
        if (length > kMaxBody) return false;
        m_remaining = qsizetype(length);
        m_phase = length == 0 ? Phase::Done : Phase::Length;
        return true;
    }
    m_phase = Phase::UntilClose;
    m_keepAlive = false;
    return true;
}

// On false, fail() has already run and done() is out, so callers must return at once without going
// on with the answer.
bool PartConnection::appendBody(const QByteArray &bytes)
{
    if (m_answer.body.size() + bytes.size() > kMaxBody) {
        fail(Failure::Transport, QStringLiteral("network error: the server's answer is too long"));
        return false;
    }
    m_answer.body += bytes;
    return true;
}

// Returns true when more bytes are needed and false once the exchange has ended. It loops because
// one read may hold several phases, such as the head together with the whole body.
bool PartConnection::parse()
{
    const auto notHttp = [this] {
        fail(Failure::Transport, QStringLiteral("network error: the server's answer is not HTTP"));
        return false;
    };
    for (;;) {
        switch (m_phase) {
        case Phase::Idle:
        case Phase::Done:
            return false;
        case Phase::Head: {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            // m_headBytes adds up all heads of one answer, so a stream of interim answers also
            // meets the limit. An unfinished head counts with the bytes gathered so far.
            if ((end < 0 ? m_in.size() : end) + m_headBytes > kMaxHead) {
                fail(Failure::Transport,
                     QStringLiteral("network error: the server's answer headers are too long"));
                return false;
            }
            if (end < 0) return true;
            m_headBytes += end + 4;
            const QByteArray head = m_in.left(end);
            m_in.remove(0, end + 4);
            if (!readHead(head)) return notHttp();
            if (m_phase == Phase::Done) {
                succeed();
                return false;
            }
            break;
        }
        case Phase::Length: {
            // Takes what is there, up to what is missing: with 10 bytes remaining and 4 in m_in,
            // it takes 4 and waits for 6. Bytes past the end stay in m_in and make reusable()
            // false.
            const qsizetype n = qMin(m_remaining, m_in.size());
            if (!appendBody(m_in.left(n))) return false;
            m_in.remove(0, n);
            m_remaining -= n;
            if (m_remaining > 0) return true;
            succeed();
            return false;
        }
        // The body "5 CRLF hello CRLF 0 CRLF CRLF" passes through ChunkSize (5), ChunkData
        // (hello), ChunkEnd, ChunkSize (0) and Trailers, and leaves "hello".
        case Phase::ChunkSize: {
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0) {
                if (m_in.size() > kMaxHead) return notHttp();
                return true;
            }
            QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            const qsizetype ext = line.indexOf(';');
            // An extension after the size is dropped: "1a;x=y" becomes "1a", which is hexadecimal
            // for 26.
            if (ext >= 0) line.truncate(ext);
            line = line.trimmed();
            bool ok = false;
            const qlonglong size = line.toLongLong(&ok, 16);
            if (!ok || line.isEmpty() || size < 0 || line.startsWith('+') || line.startsWith('-'))
                return notHttp();
            // Checked before any of the chunk is read; appendBody() still limits the sum of the
            // chunks.
            if (size > kMaxBody) {
                fail(Failure::Transport,
                     QStringLiteral("network error: the server's answer is too long"));
                return false;
            }
            m_remaining = qsizetype(size);
            m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            const qsizetype n = qMin(m_remaining, m_in.size());
            if (!appendBody(m_in.left(n))) return false;
            m_in.remove(0, n);
            m_remaining -= n;
            if (m_remaining > 0) return true;
            m_phase = Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkEnd:
            // The line end after a chunk's data is not counted in its size, and its two bytes may
            // arrive in separate reads.
            if (m_in.size() < 2) return true;
            if (!m_in.startsWith("\r\n")) return notHttp();
            m_in.remove(0, 2);
            m_phase = Phase::ChunkSize;
            break;
        case Phase::Trailers: {
            // Trailer fields, if any, end with an empty line; none are used.
            if (m_in.startsWith("\r\n")) {
                m_in.remove(0, 2);
                succeed();
                return false;
            }
            // With trailer fields present, the last field's line end and the empty line together
            // form this mark.
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_in.size() > kMaxHead) return notHttp();
                return true;
            }
            m_in.remove(0, end + 4);
            succeed();
            return false;
        }
        // True keeps waiting, as only onDisconnected() can complete this kind of body.
        case Phase::UntilClose: {
            const bool ok = appendBody(m_in);
            m_in.clear();
            return ok;
        }
        }
    }
}

void PartConnection::succeed()
{
    // The phase is set before disconnecting so that the resulting disconnect is not taken for a
    // cut answer. done() comes last, when the state is complete, because a slot may start the next
    // exchange from within it.
    m_phase = Phase::Done;
    m_idle.stop();
    m_used = true;
    if (!m_keepAlive) {
        m_dead = true;
        if (m_socket) m_socket->disconnectFromHost();
    }
    emit done();
}

void PartConnection::fail(Failure failure, const QString &text)
{
    m_phase = Phase::Done;
    m_idle.stop();
    m_failure = failure;
    m_error = text;
    m_dead = true;
    if (m_socket) {
        // Cut before abort(), whose signals would otherwise come back here during the failure.
        // With m_dead set, the next exchange() starts on a new socket.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    emit done();
}
