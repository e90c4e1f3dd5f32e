#pragma once
// A TLS server on 127.0.0.1 (a free port) presenting one of the test
// certificates of tests/support/certs, answering every request with a fixed
// HTTP reply. For the certificate faults: a self-signed, an expired and a
// wrong-host certificate, and a good one signed by the test authority.
//
//     TlsTestServer server(TlsTestServer::Cert::Expired);
//     ... point the client at server.baseUrl() ("https://127.0.0.1:PORT") ...
//
// The client trusts the test authority only where a test says so
// (trustTestCaInProcess: Qt's default TLS configuration of this process gets
// one more authority); verification itself is never turned off.

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>

class TlsTestServer : public QObject
{
    Q_OBJECT
public:
    enum class Cert { Good, Expired, WrongHost, SelfSigned };

    explicit TlsTestServer(Cert cert, QObject *parent = nullptr);

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] QString baseUrl() const; // "https://127.0.0.1:PORT"
    [[nodiscard]] int requests() const { return m_requests; }
    void setReply(int status, const QByteArray &body);

    [[nodiscard]] static QSslCertificate testCa();
    // Adds the test authority to this process's default TLS configuration.
    static void trustTestCaInProcess();
    // Puts back the configuration as it was before trustTestCaInProcess.
    static void forgetTestCa();

private:
    QSslServer m_server;
    QByteArray m_reply;
    int m_requests = 0;
};
