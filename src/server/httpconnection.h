#pragma once
// One client connection: reads requests with a bounded buffer, decides each
// one's framing once (framing::decide), copies it into the connection's queue
// and hands it to the handler; answers go out strictly in request order, an
// answer that completes later (a sign-in hashed on another thread) holding
// back the ones behind it. A file is written as the socket drains.
//
// Reading pauses while the unsent answers, or the bodies of requests still
// being handled (upload parts stored on another thread), exceed
// gate::kMaxUnsent; once
// gate::kMaxQueued requests wait, nothing more is read and the connection
// closes after answering them. A request's header block has
// gate::kHeaderDeadlineMs from its first byte.

#include "gatedserver.h"
#include "httpframing.h"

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
    HttpConnection(QTcpSocket *socket, const gate::Settings &settings, gate::Handler handler,
                   QObject *parent);

private:
    struct Slot
    {
        HttpReply reply;
        bool ready = false;
        bool headOnly = false;
        bool close = false; // the connection's last answer
        bool headSent = false;
        qint64 fileLeft = 0;
        qint64 bodyBytes = 0; // of its request, held until it is answered
        QByteArray logMethod;
        QByteArray logPath;
        QElapsedTimer timer;
    };

    void onReadyRead();
    bool takeRequest(); // false: wait for more bytes, or reading has stopped
    void refuse(const framing::Frame &frame, QByteArrayView head, qint64 drain);
    std::shared_ptr<Slot> enqueue(QByteArrayView method, QByteArrayView target, bool headOnly);
    void complete(const std::shared_ptr<Slot> &slot, HttpReply reply);
    void pump();
    bool readingPaused() const;
    void acknowledgeAtOnce();
    void closeWhenSent();
    void finishClose();

    QTcpSocket *m_socket;
    const gate::Settings &m_settings;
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
