#pragma once
// One HTTP/1.1 connection to the records server (plain, or TLS with Qt's
// default trust) that carries one request at a time and reads its answer:
// the request is written with a single socket write, the answer is read by
// Content-Length, by chunks, or up to the close. The connection stays open
// for the next request when the server keeps it alive.
//
// Every exchange ends with done(): then answer() or failure()/errorText().
// Whoever resumes on done() may start the next exchange at once, so nothing
// here touches the connection after emitting it.

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

class PartConnection : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        None,
        Transport, // refused, cut off, not HTTP, over a bound: the text has "network"
        Timeout,   // nothing either way for the inactivity time
        Tls,       // the handshake failed: Qt's text
    };
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };
    // The bounds of an answer; part answers are tiny.
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxBody = 1024 * 1024;

    // inactivityMs <= 0: no limit.
    PartConnection(const QUrl &origin, int inactivityMs, QObject *parent = nullptr);
    ~PartConnection() override;

    // Sends `request` (head and body) and reads the answer; opens the
    // connection first when it is not open.
    void exchange(QByteArray request);
    // Ends the running exchange as a transport failure.
    void stop(const QString &why);
    // Closes the socket at once; no done() follows.
    void close();

    [[nodiscard]] bool finished() const { return m_phase == Phase::Done; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    [[nodiscard]] const QString &errorText() const { return m_error; }
    [[nodiscard]] const Answer &answer() const { return m_answer; }
    // Whether a byte of the current exchange's answer has arrived.
    [[nodiscard]] bool answerStarted() const { return m_answerStarted; }
    // Whether an earlier exchange was answered on this connection.
    [[nodiscard]] bool wasUsed() const { return m_used; }
    // Open, kept alive by the server, and nothing unexpected waiting on it.
    [[nodiscard]] bool reusable() const;

signals:
    void done();

private:
    enum class Phase {
        Idle,
        Head,
        Length,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done
    };

    void open();
    void writeRequest();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void touch();
    // Reads what the buffer holds; false once the exchange has ended.
    bool parse();
    bool readHead(const QByteArray &head);
    bool appendBody(const QByteArray &bytes);
    void succeed();
    void fail(Failure failure, const QString &text);

    QUrl m_origin;
    QTcpSocket *m_socket = nullptr;
    QTimer m_idle;
    Phase m_phase = Phase::Idle;
    QByteArray m_request; // until the connection is ready for it
    QByteArray m_in;      // received, not yet parsed
    Answer m_answer;
    qsizetype m_remaining = 0; // of the body or the current chunk
    qsizetype m_headBytes = 0;
    bool m_keepAlive = false;
    bool m_answerStarted = false;
    bool m_used = false;
    bool m_dead = false; // closed, or junk arrived while idle
    Failure m_failure = Failure::None;
    QString m_error;
};
