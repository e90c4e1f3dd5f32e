#pragma once
// Listening sockets that refuse an oversized request on its Content-Length
// header, before its body is read. Qt HTTP Server 6.4 buffers a whole
// request in memory before it hands it over, so the check has to sit in
// front of it: a new connection reaches the HTTP server only once the header
// block of its first request has been seen and accepted, and every later
// request on a kept-alive connection is checked the same way as it starts.
//
// A header block larger than 64 KiB is refused too (431), and so is a chunked
// body (411), whose size would only be known once it is buffered.

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace gate {

inline constexpr qint64 kMaxBody = 1024 * 1024;
inline constexpr qint64 kMaxHeader = 64 * 1024;
// Of a refused body, at most this much is read and dropped before the connection closes.
inline constexpr qint64 kMaxDrain = 8 * 1024 * 1024;
inline constexpr int kFirstRequestTimeoutMs = 30 * 1000;
inline constexpr int kIdleTimeoutMs = 5 * 60 * 1000;

// Installs the check on a socket; `accept` runs once, when the first request
// passes (the caller hands the socket to the HTTP server there).
void watch(QTcpSocket *socket, std::function<void(QTcpSocket *)> accept);

// Content-Length of the header block at the start of `data`; -1 when the
// block is not complete yet, -2 when it has none, -3 when the body is sent
// with a Transfer-Encoding.
[[nodiscard]] qint64 contentLength(const QByteArray &data, qsizetype *headerEnd);

} // namespace gate

// Listens for plain or (with a TLS configuration) encrypted connections and
// hands each to the HTTP server once its first request passed the check.
class GatedTcpServer final : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    void setTls(const QSslConfiguration &configuration);

protected:
    void incomingConnection(qintptr handle) override;

private:
    std::optional<QSslConfiguration> m_tls;
};
