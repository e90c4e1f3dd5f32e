#pragma once
// One client connection: reads requests with a bounded buffer, decides each
// one's framing once (framing::decide), copies it into the connection's queue
// and hands it to the handler; answers go out strictly in request order, an
// answer that completes later (a sign-in hashed on another thread) holding
// back the ones behind it. A file is written as the socket drains.
//
// Reading pauses while the unsent answers, or the bodies of requests still
// being handled (upload parts stored on another thread), exceed
// gate::kMaxUnsent, or while the unsent answers of all connections from the
// same address exceed the settings' bound. A body must be whole by the header
// deadline plus its length at gate::kMinBodyBytesPerSecond, and takes room in
// the server's body budgets (per address and in all) before it is read: a
// request beyond them is answered 503 with Retry-After. A register list is
// written piece by piece as the socket drains, as a file is; once
// gate::kMaxQueued requests wait, nothing more is read and the connection
// closes after answering them. A request's header block has
// gate::kHeaderDeadlineMs from its first byte.

#include "http/gatedserver.h"
#include "http/httpframing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include <deque>
#include <memory>

class HttpConnection final : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, const gate::Settings &settings, gate::Holdings &holdings,
                   gate::Handler handler, QObject *parent);
    ~HttpConnection() override;

private:
    struct Slot
    {
        HttpReply reply;
        bool ready = false;
        bool headOnly = false;
        bool close = false; // the connection's last answer
        bool headSent = false;
        qint64 fileLeft = 0;
        qint64 joinedLength = 0; // of reply.joined, as announced
        qint64 joinedSent = 0;
        qsizetype nextPiece = -1; // of reply.joined: -1 before `open`
        qint64 bodyBytes = 0;     // of its request, held until it is answered
        qint64 heldBody = 0;      // of Holdings' body room, given back once answered
        QByteArray logMethod;
        QByteArray logPath;
        QElapsedTimer timer;
    };

    void onReadyRead();
    bool takeRequest(); // false: wait for more bytes, or reading has stopped
    void refuse(const framing::Frame &frame, QByteArrayView head, qint64 drain,
                const QByteArray &retryAfter = {});
    // Room for the body of the request whose header block was just read, and its
    // deadline; false when it was refused.
    bool admitBody(const framing::Frame &frame);
    void writeJoined(Slot &s, qint64 room);
    void reportUnsent();
    std::shared_ptr<Slot> enqueue(QByteArrayView method, QByteArrayView target, bool headOnly);
    void complete(const std::shared_ptr<Slot> &slot, HttpReply reply);
    void pump();
    bool readingPaused() const;
    void acknowledgeAtOnce();
    void closeWhenSent();
    void finishClose();

    QTcpSocket *m_socket;
    const gate::Settings &m_settings;
    gate::Holdings &m_holdings;
    QHostAddress m_peer;
    bool m_exempt = false;        // a trusted proxy: many clients' requests
    bool m_admitted = false;      // the body of the request being read has its room
    qint64 m_readingBody = 0;     // room taken for it
    QByteArray m_account;         // the signed-in user whose requests it carries, once known
    qint64 m_unsentShown = 0;     // this connection's unsent bytes as Holdings has them
    bool m_retrying = false;      // reading waits for the address's other answers to go out
    QElapsedTimer m_requestStart; // the first byte of the request being read
    gate::Handler m_handler;
    QByteArray m_in;
    // The framing of the request at the start of m_in, once its header block is
    // whole: the bytes after it (its body) do not change it.
    std::optional<framing::Frame> m_frame;
    [[nodiscard]] framing::Frame frameOfInput();
    std::deque<std::shared_ptr<Slot>> m_queue;
    QTimer m_deadline; // the header block of the request being read
    QTimer m_idle;
    bool m_stopped = false;   // no further request is read
    qint64 m_drainLeft = -1;  // bytes of a refused request still to read and drop
    bool m_served = false;    // a first request was read
    bool m_lingering = false; // closes once the queue is written
    bool m_shutDown = false;  // the sending side is closed
};
