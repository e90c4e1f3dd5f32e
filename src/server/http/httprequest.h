#pragma once
// One request as the server's own connection layer read it: a copy that
// outlives the bytes it came in, so that it can wait in the connection's
// queue while earlier requests are answered.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <utility>

class HttpRequest
{
public:
    enum class Method { Unknown, Get, Head, Post, Put, Delete, Patch, Options, Connect, Trace };

    Method method() const { return m_method; }
    const QByteArray &methodText() const { return m_methodText; }
    const QUrl &url() const { return m_url; }
    const QByteArray &body() const { return m_body; }
    // Names as sent, values without surrounding white space.
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // The first header of that name (case-insensitive); empty when none.
    QByteArray header(const char *name) const
    {
        for (const auto &[k, v] : m_headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    // The connection's peer.
    const QHostAddress &peerAddress() const { return m_peer; }
    // The client: the peer, or for a trusted proxy the address it forwarded.
    const QHostAddress &remoteAddress() const { return m_client; }

private:
    friend class HttpConnection;
    Method m_method = Method::Unknown;
    QByteArray m_methodText;
    QUrl m_url;
    QByteArray m_body;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QHostAddress m_peer;
    QHostAddress m_client;
};
