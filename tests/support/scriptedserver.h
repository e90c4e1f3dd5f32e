#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (a free port) for client tests.
// Each request is answered with the next scripted Reply (queue, in order), or,
// when the queue is empty, with the reply set for its method and path by
// on(), or else 404. Everything received is recorded.
//
//     ScriptedServer server;                       // listens at once
//     server.enqueue({.status = 200, .body = R"([{"id":1}])"});
//     server.on("GET", "/dartas", {.body = "[]"}); // a fixed answer
//     ... point the client at server.baseUrl() ("http://127.0.0.1:PORT") ...
//     QTRY_COMPARE(server.requestCount(), 1);
//     QCOMPARE(server.last().header("authorization"), "Bearer t");
//
// A Reply can misbehave: cut its body half way and close, stall, or close
// the connection without answering. Runs in the test's thread (the client's
// event loop drives it), so use QCoro/QTRY_* or an event loop while waiting.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Normal,        // status line, headers, Content-Length, whole body
        CutHalfway,    // Content-Length of the whole body, half of it sent, then close
        StallHeaders,  // nothing sent; the connection stays open
        StallMidBody,  // headers and half the body sent; then nothing, connection open
        CloseNoAnswer, // the connection is closed as soon as the request is read
        Chunked,       // Transfer-Encoding: chunked, in two chunks
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        // Sent as given. When no Content-Type is given, "application/json;
        // charset=utf-8" is added; pass {"Content-Type", ""} to send none.
        QList<QPair<QByteArray, QByteArray>> headers;
        Mode mode = Mode::Normal;
        int delayMs = 0; // wait this long before answering
    };

    struct Received
    {
        QByteArray method;
        QByteArray path;                              // as on the request line (with any query)
        QList<QPair<QByteArray, QByteArray>> headers; // names as sent
        QByteArray body;
        // Value of a header, found case-insensitively; empty when absent.
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
        [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    };

    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString baseUrl() const; // "http://127.0.0.1:PORT"

    void enqueue(const Reply &reply);
    void on(const QByteArray &method, const QByteArray &path, const Reply &reply);
    void clearScript();

    [[nodiscard]] const QList<Received> &received() const { return m_received; }
    [[nodiscard]] int requestCount() const { return int(m_received.size()); }
    [[nodiscard]] Received last() const
    {
        return m_received.isEmpty() ? Received{} : m_received.last();
    }
    [[nodiscard]] int connectionCount() const { return m_connections; }
    void clearReceived() { m_received.clear(); }

    // Closes every open connection (ends stalls).
    void closeAll();

    // Signals each complete request as it arrives.
signals:
    void requestReceived(const ScriptedServer::Received &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Received &request);
    void writeReply(QTcpSocket *socket, const Reply &reply);

    QTcpServer m_server;
    QList<Reply> m_queue;
    QHash<QByteArray, Reply> m_routes; // "METHOD path"
    QList<Received> m_received;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_connections = 0;
};
