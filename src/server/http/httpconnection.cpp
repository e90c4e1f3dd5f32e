/*
 * Turns the bytes of one socket into requests for the handler and writes the answers back in
 * order. onReadyRead fills m_in, admitBody books room for a body, and takeRequest cuts off a whole
 * request and queues a Slot before the handler runs. The handler's reply reaches complete, which
 * marks the slot ready; pump then writes from the front of m_queue for as long as the front is
 * ready, and runs again as the socket drains. A refusal goes through a slot too, so it waits
 * behind earlier answers. The object deletes itself once the socket disconnects.
 */
#include "http/httpconnection.h"

#include <QPointer>
#include <QSslSocket>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <utility>

namespace {

// A status not listed falls back by range: 206 gives OK, 418 Bad Request, 502 Server Error.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return status < 300 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
    }
}

// Compares exactly, case included, so "get" is Unknown. That is no refusal: the request still goes
// on to the handler, with the text as sent in m_methodText.
HttpRequest::Method methodOf(QByteArrayView m)
{
    using M = HttpRequest::Method;
    static const std::pair<const char *, M> methods[] = {
        {"GET", M::Get},         {"HEAD", M::Head},       {"POST", M::Post},
        {"PUT", M::Put},         {"DELETE", M::Delete},   {"PATCH", M::Patch},
        {"OPTIONS", M::Options}, {"CONNECT", M::Connect}, {"TRACE", M::Trace}};
    for (const auto &[name, method] : methods)
        if (m == QByteArrayView(name)) return method;
    return M::Unknown;
}

// The path of a request target as the routes see it (the path of an
// absolute-form target, percent-encoded letters and digits decoded), so that
// the log's redaction decides on what was served; no query, bounded.
QByteArray logPathOf(QByteArrayView target, const QList<QByteArray> &secretPrefixes)
{
    // (A target with bytes outside printable ASCII is logged as sent, escaped,
    // unless its path holds a secret.)
    const QUrl url = QUrl::fromEncoded(target.toByteArray());
    if (url.isValid()) {
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8().left(512);
        const bool plain =
            std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; });
        // The path is lowered but the prefixes are taken as given, so a prefix must be in lower
        // case to match. It may stand anywhere in the path, not just at its start.
        if (plain || std::any_of(secretPrefixes.begin(), secretPrefixes.end(),
                                 [lower = path.toLower()](const QByteArray &prefix) {
                                     return lower.contains(prefix);
                                 }))
            return path;
    }
    // Reached when the target is no valid URL, or has unusual bytes and no secret. Keeps the raw
    // bytes before the query, at most 512: "/a?b=1" gives "/a".
    const qsizetype q = target.indexOf('?');
    return (q < 0 ? target : target.first(q))
        .first(qMin<qsizetype>(512, q < 0 ? target.size() : q))
        .toByteArray();
}

// The client a trusted proxy names: the last address of X-Forwarded-For, which it appended.
QHostAddress forwardedClient(const QByteArray &forwardedFor)
{
    // Entries before the last may be the client's own invention, so of "a, b" just b is read. If
    // it does not parse, the null address makes the caller keep the peer's.
    const QList<QByteArray> hops = forwardedFor.split(',');
    QHostAddress a;
    if (hops.isEmpty() || !a.setAddress(QString::fromLatin1(hops.last().trimmed()))) return {};
    return a;
}

// HTTP/1.0 closes unless keep-alive is asked for, HTTP/1.1 stays open unless close is. A close
// token wins wherever it stands, so "keep-alive, close" closes.
bool wantsClose(const framing::Frame &f)
{
    bool close = f.minorVersion == 0, keepAlive = false;
    for (const auto &[k, v] : f.headers) {
        if (k.compare("connection", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray &token : v.split(',')) {
            const QByteArray t = token.trimmed().toLower();
            if (t == "close") return true;
            if (t == "keep-alive") keepAlive = true;
        }
    }
    return close && !keepAlive;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const gate::Settings &settings,
                               gate::Holdings &holdings, gate::Handler handler, QObject *parent)
    : QObject(parent), m_socket(socket), m_settings(settings), m_holdings(holdings),
      m_handler(std::move(handler))
{
    // Kept here because the destructor needs the address to give back this peer's holdings after
    // the socket has disconnected.
    m_peer = socket->peerAddress();
    m_exempt = settings.trustedProxies.contains(m_peer);
    socket->setParent(this);
    // With Qt's buffer bounded, a pause in reading lets TCP flow control hold the client back;
    // unbounded, Qt would go on collecting.
    socket->setReadBufferSize(gate::kReadBuffer);
    m_deadline.setSingleShot(true);
    m_idle.setSingleShot(true);
    // A client that is too slow with a header block, or silent for long, is cut off.
    connect(&m_deadline, &QTimer::timeout, socket, &QAbstractSocket::abort);
    connect(&m_idle, &QTimer::timeout, socket, &QAbstractSocket::abort);
    m_idle.start(gate::kFirstRequestTimeoutMs);
    connect(socket, &QIODevice::readyRead, this, &HttpConnection::onReadyRead);
    // Progress in sending counts as activity, so a long download is not cut off as idle. pump goes
    // first so that reportUnsent also sees the bytes it adds.
    connect(socket, &QIODevice::bytesWritten, this, [this] {
        m_idle.start(gate::kIdleTimeoutMs);
        pump();
        reportUnsent();
    });
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    // The socket may have disconnected before the signal was connected above. It will not be
    // emitted again, so the deletion is asked for here.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        deleteLater();
        return;
    }
    // Bytes that came before the connect call have had their readyRead already and would otherwise
    // wait for more to arrive.
    if (socket->bytesAvailable() > 0) onReadyRead();
}

HttpConnection::~HttpConnection()
{
    // What this connection held is given back, answered or not.
    m_in = QByteArray();
    // This is the room of a body still being read. takeRequest zeroes m_readingBody when it moves
    // the room to a slot, so nothing is given back twice.
    m_holdings.giveBody(m_peer, m_account, m_readingBody);
    for (const auto &slot : m_queue)
        m_holdings.giveBody(m_peer, m_account, std::exchange(slot->heldBody, 0));
    if (!m_account.isEmpty()) m_holdings.removeAccountConnection(m_account);
    m_holdings.addUnsent(m_peer, -m_unsentShown);
}

// Holdings gets just the change: with 100000 shown and 40000 still to write, it is told -60000.
// m_unsentShown stays equal to what this connection has added, which the destructor takes back.
void HttpConnection::reportUnsent()
{
    const qint64 now = m_socket->bytesToWrite();
    m_holdings.addUnsent(m_peer, now - m_unsentShown);
    m_unsentShown = now;
}

// Runs once per request: m_admitted is set first and cleared by takeRequest. On false, refuse has
// already queued the answer and emptied m_in, so the caller must stop.
bool HttpConnection::admitBody(const framing::Frame &f)
{
    m_admitted = true;
    // Once an account is found it stays for the life of the connection, whatever later requests
    // carry, so that one addAccountConnection matches the one removal in the destructor.
    if (m_account.isEmpty() && m_settings.accountOf) {
        QByteArray authorization;
        for (const auto &[k, v] : f.headers)
            if (k.compare("authorization", Qt::CaseInsensitive) == 0) authorization = v;
        const QByteArray account =
            authorization.isEmpty() ? QByteArray() : m_settings.accountOf(authorization);
        if (!account.isEmpty()) {
            if (!m_holdings.addAccountConnection(account)) {
                framing::Frame many = f;
                many.status = 429;
                many.reason = "too many connections for one user";
                // The drain is what is still to come: with a 200-byte header, a 1000-byte body
                // within kMaxDrain and 700 bytes in m_in, 500. It is negative when m_in already
                // holds part of a next request; refuse makes that zero.
                refuse(many, m_in,
                       f.headerSize + qMin(f.contentLength, gate::kMaxDrain) - m_in.size(), "5");
                return false;
            }
            m_account = account;
        }
    }
    if (f.contentLength <= 0 || f.contentLength > gate::kMaxBody) return true; // 413 later
    if (!m_holdings.takeBody(m_peer, m_exempt, m_account, f.contentLength)) {
        framing::Frame busy = f;
        busy.status = 503;
        busy.reason = "the server is receiving as much as it can; try again shortly";
        refuse(busy, m_in, f.headerSize + qMin(f.contentLength, gate::kMaxDrain) - m_in.size(),
               "1");
        return false;
    }
    m_readingBody = f.contentLength;
    // The whole request by the header deadline plus its length at the least rate.
    const qint64 allowed = gate::kHeaderDeadlineMs +
                           f.contentLength * 1000 / gate::kMinBodyBytesPerSecond -
                           (m_requestStart.isValid() ? m_requestStart.elapsed() : 0);
    // The timer starts anew while the allowance counts from the first byte, hence the elapsed time
    // taken off above. An allowance already used up becomes 0 and fires on return to the event
    // loop.
    m_deadline.start(int(qMax<qint64>(allowed, 0)));
    return true;
}

void HttpConnection::acknowledgeAtOnce()
{
#ifdef TCP_QUICKACK
    // Qt's HTTP client leaves Nagle's algorithm on: it holds the last piece of a
    // body until what went before is acknowledged, and a delayed acknowledgement
    // (tens of milliseconds) then stalls every upload part. Linux turns quick
    // acknowledgements off again by itself, so this is renewed after each read.
    const int on = 1;
    // The descriptor is -1 once the socket is closed. The result is ignored, since a failure costs
    // speed and nothing else.
    if (m_socket->socketDescriptor() >= 0)
        ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

bool HttpConnection::readingPaused() const
{
    // A finished reply's body counts until its head is written, as from then on the socket counts
    // it; an unanswered request counts by its body. With 30000 bytes in the socket, a waiting
    // reply of 20000 and an open request of 10000, held is 60000.
    qint64 held = m_socket->bytesToWrite();
    for (const auto &s : m_queue)
        held += s->ready ? (s->headSent ? 0 : s->reply.body.size()) : s->bodyBytes;
    return held > gate::kMaxUnsent || (!m_exempt && m_holdings.unsentOver(m_peer));
}

framing::Frame HttpConnection::frameOfInput()
{
    // Saves scanning the header block again on each read of a long body. m_frame must be reset
    // whenever the start of m_in changes.
    if (m_frame) return *m_frame;
    framing::Frame f = framing::decide(m_in);
    if (f.kind == framing::Frame::Kind::Request) m_frame = f;
    return f;
}

void HttpConnection::onReadyRead()
{
    // Zero or more means draining: nothing is parsed any more. Exactly zero left is still within
    // bounds; the first byte beyond it aborts.
    if (m_drainLeft >= 0) {
        m_drainLeft -= m_socket->read(qMin<qint64>(m_socket->bytesAvailable(), 1 << 20)).size();
        if (m_drainLeft < 0) m_socket->abort(); // sends on and on: cut off
        return;
    }
    while (!m_stopped && !readingPaused()) {
        // Bounded: a header block, or the body of the request being read.
        const framing::Frame peek = frameOfInput();
        if (peek.kind == framing::Frame::Kind::Request && !m_admitted && !admitBody(peek)) return;
        // The size m_in may grow to. For a short request this is kMaxHeader, so several pipelined
        // requests can come in with one read.
        const qint64 want =
            peek.kind == framing::Frame::Kind::Request
                ? qMax<qint64>(peek.headerSize + peek.contentLength, framing::kMaxHeader)
                : framing::kMaxHeader + 2;
        if (peek.kind == framing::Frame::Kind::Request && peek.contentLength <= gate::kMaxBody &&
            m_in.size() < want) {
            // A body of known length comes in as few reads as the socket allows, into
            // a buffer of its exact size that becomes the request's body.
            m_in.reserve(peek.headerSize + peek.contentLength);
            // The socket's buffer follows what is missing, between one and four times kReadBuffer;
            // takeRequest sets it back once the body is whole.
            m_socket->setReadBufferSize(
                qBound(gate::kReadBuffer, want - m_in.size(), 4 * gate::kReadBuffer));
        }
        if (m_in.size() < want && m_socket->bytesAvailable() > 0) {
            // An empty m_in means that this read brings a request's first byte. A request that
            // begins in leftover bytes gets its deadline in takeRequest instead.
            if (m_in.isEmpty()) {
                m_deadline.start(gate::kHeaderDeadlineMs);
                m_requestStart.start();
            }
            // Read into the buffer's own room: no copy of the body on the way.
            const qsizetype had = m_in.size();
            m_in.resize(had + qMin(want - had, m_socket->bytesAvailable()));
            const qint64 got = m_socket->read(m_in.data() + had, m_in.size() - had);
            // read returns -1 on an error. The room added for it must go again, or bytes that were
            // not received would be parsed.
            m_in.resize(had + qMax<qint64>(got, 0));
            acknowledgeAtOnce();
            m_idle.start(m_served ? gate::kIdleTimeoutMs : gate::kFirstRequestTimeoutMs);
        }
        if (!takeRequest()) return;
    }
    if (!m_stopped && !m_retrying && !m_exempt && m_holdings.unsentOver(m_peer)) {
        // Paused for the other connections of this address: nothing of this one's
        // own tells when they drained.
        m_retrying = true;
        // m_retrying keeps this to one timer at a time, however often readyRead comes meanwhile.
        // onReadyRead tests the pause again and, if it still holds, sets the next timer.
        QTimer::singleShot(100, this, [this] {
            m_retrying = false;
            onReadyRead();
        });
    }
}

bool HttpConnection::takeRequest()
{
    const framing::Frame f = frameOfInput();
    if (f.kind == framing::Frame::Kind::Incomplete) return false;
    if (f.kind == framing::Frame::Kind::Refused) {
        m_deadline.stop();
        // The length of a refused request is unknown, so up to kMaxHeader further bytes are
        // dropped.
        refuse(f, m_in, framing::kMaxHeader);
        return false;
    }
    // Answered from the header block alone, before any room is booked or the rest of the body
    // awaited.
    if (f.contentLength > gate::kMaxBody) {
        m_deadline.stop();
        framing::Frame tooLarge = f;
        tooLarge.status = 413;
        tooLarge.reason = "request body larger than 1 MB";
        refuse(tooLarge, m_in, f.headerSize + qMin(f.contentLength, gate::kMaxDrain) - m_in.size());
        return false;
    }
    // The loop in onReadyRead admits what was whole before its read; a header block completed by
    // that read is admitted here.
    if (!m_admitted && !admitBody(f)) return false;
    if (m_in.size() < f.headerSize + f.contentLength) return false; // the body is still coming
    m_deadline.stop();

    HttpRequest request;
    request.m_methodText = f.method;
    request.m_method = methodOf(f.method);
    request.m_url = QUrl::fromEncoded(f.target);
    request.m_headers = f.headers;
    const qint64 end = f.headerSize + f.contentLength;
    // With nothing after the request, the buffer itself becomes the body. Otherwise the body is
    // copied out and the rest stays in m_in for the next turn.
    if (m_in.size() == end) {
        request.m_body = std::exchange(m_in, QByteArray());
        request.m_body.remove(0, f.headerSize); // moves its start: no copy
    } else {
        request.m_body = m_in.mid(f.headerSize, f.contentLength);
    }
    m_socket->setReadBufferSize(gate::kReadBuffer);
    request.m_peer = m_socket->peerAddress();
    request.m_client = request.m_peer;
    if (m_settings.trustedProxies.contains(request.m_peer)) {
        const QHostAddress forwarded = forwardedClient(request.header("X-Forwarded-For"));
        if (!forwarded.isNull()) request.m_client = forwarded;
    }
    // Removes nothing when the buffer was moved out above. With a 500-byte request in 700 bytes,
    // the 200 left are the start of the next one.
    m_in.remove(0, qMin(end, m_in.size()));
    m_frame.reset();
    m_admitted = false;
    m_served = true;
    if (!m_in.isEmpty()) { // the next one has begun
        m_deadline.start(gate::kHeaderDeadlineMs);
        m_requestStart.start();
    }

    const bool head = request.m_method == HttpRequest::Method::Head;
    // Queued before the handler runs, because the handler may answer at once and the place in the
    // queue fixes the order of the answers.
    const std::shared_ptr<Slot> slot = enqueue(f.method, f.target, head);
    slot->bodyBytes = request.m_body.size();
    // The body's room passes from the connection to the slot; complete gives it back.
    slot->heldBody = std::exchange(m_readingBody, 0);
    if (wantsClose(f)) slot->close = true;
    if (slot->close) m_stopped = true;

    int hosts = 0;
    for (const auto &[k, v] : f.headers)
        hosts += k.compare("host", Qt::CaseInsensitive) == 0;
    // The errors below leave the connection open: the framing was sound, so it is known where the
    // next request starts.
    if (hosts > 1) {
        complete(slot, errorReply(400, "more than one Host header"));
    } else if (!request.m_url.isValid()) {
        complete(slot, errorReply(400, "malformed request target"));
    } else if (m_settings.checkHost &&
               !gate::isAllowedHost(request.header("Host"), m_settings.allowedHosts)) {
        // Only a client that means this server: a rebound name gets nothing.
        complete(slot, errorReply(421, m_settings.allowedHosts.isEmpty()
                                           ? "this server answers only for localhost"
                                           : "this server does not answer for that host name"));
    } else {
        // The answer may come after the client has gone; self is then null and the reply is
        // dropped. The captured pointer keeps the slot alive until then.
        QPointer<HttpConnection> self(this);
        m_handler(request, [self, slot](HttpReply reply) {
            if (self) self->complete(slot, std::move(reply));
        });
    }
    return !m_stopped;
}

std::shared_ptr<HttpConnection::Slot> HttpConnection::enqueue(QByteArrayView method,
                                                              QByteArrayView target, bool headOnly)
{
    auto slot = std::make_shared<Slot>();
    // The time in the log runs from here to complete, so it covers the handling but not the
    // sending.
    slot->timer.start();
    slot->headOnly = headOnly;
    slot->logMethod = method.first(qMin<qsizetype>(method.size(), 16)).toByteArray();
    slot->logPath = logPathOf(target, m_settings.secretPathPrefixes);
    m_queue.push_back(slot);
    // The count includes this slot, so the request that fills the queue is still answered, as the
    // last.
    if (int(m_queue.size()) >= gate::kMaxQueued) {
        slot->close = true;
        m_stopped = true;
    }
    return slot;
}

void HttpConnection::refuse(const framing::Frame &frame, QByteArrayView head, qint64 drain,
                            const QByteArray &retryAfter)
{
    // The line may be malformed, so it is split loosely, for the log alone: "GET /a b HTTP/1.1"
    // gives GET and "/a b".
    const QByteArrayView line =
        framing::requestLine(head.first(qMin<qsizetype>(head.size(), 4096)));
    const qsizetype sp1 = line.indexOf(' ');
    const QByteArrayView method = sp1 < 0 ? line : line.first(sp1);
    QByteArrayView target = sp1 < 0 ? QByteArrayView() : line.sliced(sp1 + 1);
    if (target.lastIndexOf(' ') >= 0) target = target.first(target.lastIndexOf(' '));
    // head is a view into m_in, so enqueue must copy the parts before m_in is cleared below.
    const std::shared_ptr<Slot> slot = enqueue(method, target, false);
    slot->close = true;
    m_stopped = true;
    // What the client still sends of this request is read and dropped, so that it
    // gets to read the answer; a slow sender is cut off.
    m_drainLeft = qMax<qint64>(0, drain);
    m_in.clear();
    m_frame.reset();
    HttpReply reply = errorReply(frame.status, frame.reason);
    if (!retryAfter.isEmpty()) reply.headers.append({"Retry-After", retryAfter});
    // m_drainLeft must be set by now: complete can lead to closeWhenSent, which puts in its own
    // limit if it finds a negative one.
    complete(slot, std::move(reply));
    // Bytes already waiting in the socket may bring no further readyRead, so draining starts here.
    onReadyRead();
}

void HttpConnection::complete(const std::shared_ptr<Slot> &slot, HttpReply reply)
{
    // The first answer counts; a second call for the same slot changes nothing.
    if (slot->ready) return;
    slot->reply = std::move(reply);
    slot->ready = true;
    // Given back when the answer is ready, not when it is sent, so a client slow to read it does
    // not keep body room from others.
    m_holdings.giveBody(m_peer, m_account, std::exchange(slot->heldBody, 0));
    if (slot->headOnly) slot->reply.headOnly = true;
    if (slot->reply.file) slot->fileLeft = slot->reply.headOnly ? 0 : slot->reply.file->size();
    if (slot->reply.joined) slot->joinedLength = slot->reply.joined->size();
    // The log names the path only: no query, no body, no header.
    gate::writeLogLine(
        gate::escapeForLog(slot->logMethod) + ' ' +
            gate::redactForLog(gate::escapeForLog(slot->logPath), m_settings.secretPathPrefixes) +
            ' ' + QByteArray::number(slot->reply.status) + ' ' +
            QByteArray::number(slot->timer.elapsed()) + "ms",
        slot->reply.status >= 500 ? serverlog::Error : serverlog::Info);
    pump();
}

// Each call goes on where the last one stopped, by headSent, fileLeft and nextPiece. Reading is
// resumed through the event loop because pump can itself run inside onReadyRead, when the handler
// answers at once.
void HttpConnection::pump()
{
    constexpr qint64 kChunk = 64 * 1024;
    while (!m_queue.empty() && m_queue.front()->ready) {
        Slot &s = *m_queue.front();
        if (!s.headSent) {
            const HttpReply &r = s.reply;
            // Taken from the whole content for HEAD too, where the length is announced but no body
            // follows.
            const qint64 length = r.file     ? r.file->size()
                                  : r.joined ? s.joinedLength
                                             : r.body.size();
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                              reasonPhrase(r.status) + "\r\nContent-Type: " + r.contentType +
                              "\r\nContent-Length: " + QByteArray::number(length) +
                              "\r\nX-Content-Type-Options: nosniff\r\n";
            bool cacheControl = false;
            for (const auto &[k, v] : r.headers) {
                head += k + ": " + v + "\r\n";
                cacheControl = cacheControl || k.compare("Cache-Control", Qt::CaseInsensitive) == 0;
            }
            if (!cacheControl) head += "Cache-Control: no-store\r\n";
            if (s.close) head += "Connection: close\r\n";
            head += "\r\n";
            if (!r.file && !r.joined && !r.headOnly) head += r.body;
            m_socket->write(head);
            s.headSent = true;
            // The socket has these bytes now, so the slot's copy is let go.
            s.reply.body.clear();
            if (r.headOnly) s.reply.joined.reset();
        }
        if (s.reply.joined) {
            writeJoined(s, 2 * kChunk);
            if (s.reply.joined) return; // more when the socket drains
        }
        // At 100 KiB unsent, one chunk of 64 KiB is added and the loop stops at 164, so a large
        // file is not read into memory whole.
        while (s.fileLeft > 0 && m_socket->bytesToWrite() < 2 * kChunk) {
            const QByteArray chunk = s.reply.file->read(qMin(kChunk, s.fileLeft));
            // Content-Length has gone out already, so an abort is what tells the client that the
            // answer is incomplete.
            if (chunk.isEmpty()) { // the file shrank under us: the length sent is wrong now
                m_socket->abort();
                return;
            }
            m_socket->write(chunk);
            s.fileLeft -= chunk.size();
        }
        reportUnsent();
        if (s.fileLeft > 0) return; // more when the socket drains
        // Copied first, since pop_front may drop the last reference to the slot and leave s
        // dangling.
        const bool close = s.close;
        m_queue.pop_front();
        if (close) {
            closeWhenSent();
            return;
        }
    }
    // bytesWritten leads here, which gives finishClose another try each time the socket has
    // drained further.
    if (m_lingering) {
        finishClose();
        return;
    }
    // Reading resumes once the answers drained.
    if (!m_stopped && (m_socket->bytesAvailable() > 0 || !m_in.isEmpty()) && !readingPaused())
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

// Pieces a, b and c go out as open, a, separator b, separator c, close. Room is tested before each
// write, so the last one may overshoot it.
void HttpConnection::writeJoined(Slot &s, qint64 room)
{
    const HttpReply::Joined &j = *s.reply.joined;
    while (m_socket->bytesToWrite() < room) {
        if (s.nextPiece < 0) {
            m_socket->write(j.open);
            s.joinedSent += j.open.size();
            s.nextPiece = 0;
        } else if (s.nextPiece < j.pieces.size()) {
            QByteArray out =
                s.nextPiece > 0 ? j.separator + j.pieces[s.nextPiece] : j.pieces[s.nextPiece];
            m_socket->write(out);
            s.joinedSent += out.size();
            ++s.nextPiece;
        } else {
            m_socket->write(j.close);
            s.joinedSent += j.close.size();
            // j refers to what is reset here and must not be used afterwards. The empty joined
            // tells pump that the answer is complete.
            s.reply.joined.reset(); // sent: the pieces are let go
            return;
        }
    }
}

void HttpConnection::closeWhenSent()
{
    m_stopped = true;
    m_lingering = true;
    // From here on onReadyRead drops what arrives; a limit already set by refuse is kept.
    if (m_drainLeft < 0) m_drainLeft = framing::kMaxHeader;
    finishClose();
}

void HttpConnection::finishClose()
{
    // Does nothing until the last answer has left the socket, and m_shutDown keeps the steps below
    // from running twice.
    if (m_shutDown || !m_queue.empty() || m_socket->bytesToWrite() > 0) return;
    m_shutDown = true;
    // Closing with unread bytes from the client would reset the connection, and the
    // client could lose the answer: end the sending side, read and drop what still
    // comes (bounded) until the client closes, then close.
    QTimer::singleShot(5000, m_socket, &QAbstractSocket::abort);
#ifdef Q_OS_UNIX
    // TLS is left out because a shutdown of the bare descriptor would bypass the TLS layer, which
    // has a closing message of its own to send.
    if (!qobject_cast<QSslSocket *>(m_socket) && m_socket->socketDescriptor() >= 0 &&
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR) == 0)
        return;
#endif
    m_socket->disconnectFromHost();
}
