/*
 * Answers HTTPS requests on a free local port with one canned reply, under a certificate chosen at
 * construction so that a client's certificate checks can be tried. The reply is built in advance
 * and each connection is closed after it. Separate static functions add the test CA to the
 * process-wide TLS defaults and put the earlier defaults back.
 */
#include "tlstestserver.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

QByteArray readCertFile(const QString &name)
{
    QFile f(QStringLiteral(DC_SOURCE_DIR "/tests/support/certs/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing test certificate %s", qPrintable(name));
    return f.readAll();
}

const char *baseName(TlsTestServer::Cert cert)
{
    switch (cert) {
    case TlsTestServer::Cert::Good:
        return "good";
    case TlsTestServer::Cert::Expired:
        return "expired";
    case TlsTestServer::Cert::WrongHost:
        return "wronghost";
    case TlsTestServer::Cert::SelfSigned:
        return "selfsigned";
    }
    return "good";
}

// Captured on the first call only, so that call must come before the defaults are changed.
QSslConfiguration &savedDefault()
{
    static QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    return saved;
}

} // namespace

TlsTestServer::TlsTestServer(Cert cert, QObject *parent) : QObject(parent)
{
    const QString name = QString::fromLatin1(baseName(cert));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readCertFile(name + QStringLiteral(".pem"))));
    conf.setPrivateKey(QSslKey(readCertFile(name + QStringLiteral(".key")), QSsl::Ec));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates asked for
    m_server.setSslConfiguration(conf);
    // Gives the server a reply before it listens, so a request never meets an empty one.
    setReply(200, "[]");
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The end of the headers may be split between reads, so the bytes so far are kept
                // on the socket itself.
                const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
                socket->setProperty("seen", seen);
                if (!seen.contains("\r\n\r\n")) return; // the requests here carry no body
                ++m_requests;
                socket->write(m_reply);
                // Closes only after the bytes already written have gone out.
                socket->disconnectFromHost();
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString TlsTestServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

void TlsTestServer::setReply(int status, const QByteArray &body)
{
    // The length is taken from the body: "[]" gives Content-Length 2. A later call changes only
    // the answers written after it.
    m_reply = "HTTP/1.1 " + QByteArray::number(status) +
              " X\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QSslCertificate TlsTestServer::testCa()
{
    return QSslCertificate(readCertFile(QStringLiteral("ca.pem")));
}

// Saves the defaults before adding the CA. Sockets that already exist keep the configuration they
// were made with, so call this before creating the client's connections.
void TlsTestServer::trustTestCaInProcess()
{
    (void)savedDefault();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(testCa());
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Without an earlier trustTestCaInProcess() this saves and restores the same defaults, changing
// nothing.
void TlsTestServer::forgetTestCa()
{
    QSslConfiguration::setDefaultConfiguration(savedDefault());
}
