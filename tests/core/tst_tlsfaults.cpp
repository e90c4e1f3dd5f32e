// Certificate faults against a real TLS server on loopback: the client
// refuses a self-signed, an expired and a wrong-host certificate with a TLS
// error (never a transport or decode one), sends no request over such a
// connection, and accepts a certificate of an authority it trusts. The test
// authority is trusted only by this test process's own TLS configuration.

#include "awaitoutcome.h"
#include "backend/httpclient.h"
#include "base/serviceerror.h"
#include "platform/certificateauthority.h"
#include "tlstestserver.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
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
    void officeAuthorityFile_data();
    void officeAuthorityFile();
    void officeAuthoritySetting();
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

void TestTlsFaults::officeAuthorityFile_data()
{
    QTest::addColumn<QString>("file"); // under tests/support/certs, or a missing one
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal"); // of the file itself; empty: it is read
    QTest::newRow("the office's authority") << QStringLiteral("ca.pem") << true << QString();
    QTest::newRow("another authority") << QStringLiteral("selfsigned.pem") << false << QString();
    QTest::newRow("a key, not a certificate")
        << QStringLiteral("good.key") << false << QStringLiteral("holds no PEM certificate");
    QTest::newRow("missing") << QStringLiteral("none.pem") << false
                             << QStringLiteral("cannot be read");
}

// A clerk's computer given the office's authority as a file (--ca-file, or the
// setting) trusts the server's certificate; any other file adds nothing.
void TestTlsFaults::officeAuthorityFile()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    TlsTestServer::forgetTestCa(); // keeps the process's configuration as it was, to restore
    const QString path = QStringLiteral(DC_SOURCE_DIR "/tests/support/certs/") + file;
    QCOMPARE(certificateauthority::fileFromSettings(path), path);
    const QString error = certificateauthority::trustFile(path);
    if (refusal.isEmpty())
        QVERIFY2(error.isEmpty(), qPrintable(error));
    else
        QVERIFY2(error.contains(refusal) && error.contains(path), qPrintable(error));

    TlsTestServer server(TlsTestServer::Cert::Good);
    QVERIFY(server.isListening());
    QNetworkAccessManager nam;
    const auto r = awaitOutcome(HttpClient(contextFor(&nam, server.baseUrl())).send(listRequest()));
    QCOMPARE(r.ok(), accepted);
    QCOMPARE(server.requests(), accepted ? 1 : 0);
    if (!accepted) QCOMPARE(r.kind, ServiceError::Kind::Tls);
}

// Without --ca-file the per-user setting names the file; the option wins over it.
void TestTlsFaults::officeAuthoritySetting()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings settings(QStringLiteral("DartaChalani"), QStringLiteral("darta-chalani"));
    QVERIFY2(settings.fileName().contains(QStringLiteral(".qttest")),
             qPrintable(settings.fileName()));
    settings.setValue(QStringLiteral("server/caFile"), QStringLiteral(" /etc/office/ca.pem "));
    settings.sync();
    QCOMPARE(certificateauthority::fileFromSettings({}), QStringLiteral("/etc/office/ca.pem"));
    QCOMPARE(certificateauthority::fileFromSettings(QStringLiteral("/tmp/other.pem")),
             QStringLiteral("/tmp/other.pem"));
    settings.remove(QStringLiteral("server/caFile"));
    settings.sync();
    QCOMPARE(certificateauthority::fileFromSettings({}), QString());
}

QTEST_GUILESS_MAIN(TestTlsFaults)
#include "tst_tlsfaults.moc"
