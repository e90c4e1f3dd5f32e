// Certificate faults against a real TLS server on loopback: the client
// refuses a self-signed, an expired and a wrong-host certificate with a TLS
// error (never a transport or decode one), sends no request over such a
// connection, and accepts a certificate of an authority it trusts. The test
// authority is trusted only by this test process's own TLS configuration.

#include "awaitoutcome.h"
#include "backend/httpclient.h"
#include "base/serviceerror.h"
#include "tlstestserver.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {

ServiceContext contextFor(QNetworkAccessManager *nam, const QString &base)
{
    ServiceContext c;
    c.network = nam;
    c.server = ServerAddress::parse(base);
    c.inactivityTimeoutMs = 5000;
    return c;
}

HttpRequest listRequest()
{
    HttpRequest r;
    r.path = QStringLiteral("/dartas");
    r.bearerToken = QStringLiteral("secret-token");
    return r;
}

} // namespace

Q_DECLARE_METATYPE(TlsTestServer::Cert)

class TestTlsFaults : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { TlsTestServer::forgetTestCa(); }
    void certificates_data();
    void certificates();
};

void TestTlsFaults::certificates_data()
{
    QTest::addColumn<TlsTestServer::Cert>("cert");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason"); // in Qt's text of the refusal
    using C = TlsTestServer::Cert;
    QTest::newRow("good, authority trusted") << C::Good << true << true << QString();
    QTest::newRow("good, authority not trusted")
        << C::Good << false << false << QStringLiteral("issuer certificate");
    QTest::newRow("self-signed") << C::SelfSigned << true << false << QStringLiteral("self-signed");
    QTest::newRow("expired") << C::Expired << true << false << QStringLiteral("expired");
    QTest::newRow("wrong host name")
        << C::WrongHost << true << false << QStringLiteral("host name");
}

void TestTlsFaults::certificates()
{
    QFETCH(TlsTestServer::Cert, cert);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);
    if (trustTestCa) TlsTestServer::trustTestCaInProcess();
    TlsTestServer server(cert);
    QVERIFY(server.isListening());
    server.setReply(200, R"([{"id":1}])");

    QNetworkAccessManager nam; // fresh: no TLS session kept from another row
    const auto r = awaitOutcome(HttpClient(contextFor(&nam, server.baseUrl())).send(listRequest()));
    if (accepted) {
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.value->status, 200);
        QCOMPARE(server.requests(), 1);
    } else {
        QVERIFY(!r.ok());
        QCOMPARE(r.kind, ServiceError::Kind::Tls);
        QVERIFY2(r.error.contains(reason, Qt::CaseInsensitive), qPrintable(r.error));
        // Nothing, the token least of all, went over the refused connection.
        QCOMPARE(server.requests(), 0);
    }
}

QTEST_GUILESS_MAIN(TestTlsFaults)
#include "tst_tlsfaults.moc"
