// darta-server as an office runs it: its TLS certificate checked at start and
// read again on SIGHUP, failed handshakes in the log, the Host names it
// answers for behind a reverse proxy, two processes behind nginx sharing one
// attachments folder, what /health reports, and what the log carries (the
// database's own error text, journal priorities).

#include "serverapi.h"
#include "serverprocess.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

using namespace serverapi;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

namespace {

// The one account withUser() creates. Every sign-in here uses this same pair, also against a
// database or a second server that was started without users of its own.
const QString kPhone = QStringLiteral("9811111111");
const QString kPassword = QStringLiteral("correct horse 7");
// The upload in twoServersBehindAProxy is cut into parts of this size, 1 MiB. Both proxy
// configurations there accept bodies up to 2 MB, so raising it past that makes the proxy refuse
// the parts.
constexpr qint64 kPart = 1024 * 1024;

// DC_SOURCE_DIR has to be a string literal from the build, because it is joined to the path at
// compile time. The certificates are read from the source tree in place.
QString certPath(const QString &name)
{
    return QStringLiteral(DC_SOURCE_DIR "/tests/support/certs/") + name;
}

// Options for a server whose database gets the account above; extra is appended to the command
// line of serve. It is taken by value and moved, so callers can hand over a temporary such as
// tlsArgs(...) + extra.
ServerProcess::Options withUser(QStringList extra = {})
{
    ServerProcess::Options o;
    o.users = {{kPhone, QStringLiteral("राम थापा"), kPassword, QStringLiteral("4"), {}}};
    o.extraServeArgs = std::move(extra);
    return o;
}

QStringList tlsArgs(const QString &cert, const QString &key)
{
    return {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key};
}

// The certificate a new connection is shown, or a null one when the handshake failed.
QSslCertificate presented(quint16 port)
{
    QSslSocket s;
    // The question here is which certificate the server shows, not whether this client accepts it.
    // With verification on, the handshake would fail for the test certificates and the caller
    // would get a null certificate.
    s.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForEncrypted(10000)) return QSslCertificate();
    return s.peerCertificate();
}

// One raw request with the given Host header; the status of the answer.
int statusFor(quint16 port, const QByteArray &host)
{
    // A plain socket sends the Host value exactly as given, even one that is not well formed, such
    // as "records.office.test:x".
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // 0 stands for no usable answer: no connection, nothing received, or a reply that does not
    // start with "HTTP/1.1 ".
    if (!s.waitForConnected(5000)) return 0;
    s.write("GET /nowhere HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    QByteArray got;
    QDeadlineTimer deadline(10000);
    // Only the status line is needed, so reading stops at the first line end, after 10 seconds, or
    // when the server closes. The readAll() after the wait still collects what arrived just before
    // a close.
    while (!got.contains("\r\n") && !deadline.hasExpired() &&
           s.state() == QAbstractSocket::ConnectedState) {
        s.waitForReadyRead(100);
        got += s.readAll();
    }
    // "HTTP/1.1 " is 9 characters long, so the three digits after it are the status: "HTTP/1.1 421
    // ..." gives 421.
    return got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
}

// Lowercase hex, the form in which the digest is put into the JSON that announces an upload.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe stops listening when it goes out of scope, which
    // leaves the port free for the server or proxy that is started on it next.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A string field of a JSON answer, or an empty string when the body is not an object or lacks the
// field. Use it for string fields only: json::value throws when the field exists with another
// type.
std::string member(const Answer &a, const char *name)
{
    const json j = a.parsed();
    return j.is_object() ? j.value(name, std::string()) : std::string();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name, which then runs once per row. The class has no fields: each test
// starts its own servers and keeps its state in local variables.
class TestServerDeployment : public QObject
{
    Q_OBJECT

private slots:
    // Each fault is named, with the validity dates beside the server's clock, and
    // nothing listens.
    void tlsRefusals_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("now"); // the server's clock; empty: the real one
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("reason");
        // Both files are readable PEM and only the pairing is wrong: good.pem goes with good.key,
        // as tlsAccepted shows.
        QTest::newRow("key of another certificate")
            << certPath("good.pem") << certPath("expired.key") << QByteArray() << QStringList()
            << QStringLiteral("does not belong to the certificate");
        // This row runs on the real clock, so the expected text stops just before the time, which
        // differs from run to run.
        QTest::newRow("expired")
            << certPath("expired.pem") << certPath("expired.key") << QByteArray() << QStringList()
            << QStringLiteral("has expired (valid from 2020-01-01 00:00:00 UTC until 2021-01-01 "
                              "00:00:00 UTC; this server's clock says ");
        // The same certificate with the server's clock set to 2019-06-01, seven months before it
        // becomes valid on 2020-01-01. As the clock is fixed, the whole message can be compared,
        // including the time the server believes it is.
        QTest::newRow("not valid yet")
            << certPath("expired.pem") << certPath("expired.key")
            << QByteArray("2019-06-01T00:00:00Z") << QStringList()
            << QStringLiteral("is not valid yet (valid from 2020-01-01 00:00:00 UTC until "
                              "2021-01-01 00:00:00 UTC; this server's clock says 2019-06-01 "
                              "00:00:00 UTC)");
        // The pair itself is good; only the host of --public-url is missing from the certificate.
        // The message has to list the names it does carry, so that an administrator sees the
        // mismatch.
        QTest::newRow("public host not named")
            << certPath("good.pem") << certPath("good.key") << QByteArray()
            << QStringList{QStringLiteral("--public-url"),
                           QStringLiteral("https://records.office.test")}
            << QStringLiteral("is not valid for records.office.test, the host of --public-url (it "
                              "names DNS:localhost, IP:127.0.0.1)");
        // The certificate file is passed as the key too: valid PEM, but with no private key in it.
        QTest::newRow("not a key") << certPath("good.pem") << certPath("good.pem") << QByteArray()
                                   << QStringList() << QStringLiteral("holds no unencrypted PEM");
    }
    void tlsRefusals()
    {
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(QByteArray, now);
        QFETCH(QStringList, extra);
        QFETCH(QString, reason);
        ServerProcess::Options o = withUser(tlsArgs(cert, key) + extra);
        o.testNow = now;
        ServerProcess s(o);
        QVERIFY(!s.start());
        // Both parts are needed: the prefix shows that the server itself refused, and the reason
        // shows that it did so for the fault of this row and not for some other one.
        QVERIFY2(s.errorString().contains(QStringLiteral("refusing to start: ")) &&
                     s.errorString().contains(reason),
                 qPrintable(s.errorString()));
        QVERIFY(!s.errorString().contains(QStringLiteral("listening on")));
    }

    // The certificate's names include the public host: the server starts and says until when.
    void tlsAccepted()
    {
        // localhost is one of the two names in good.pem, which the refusal for records.office.test
        // in tlsRefusals lists. The port in the URL plays no part in that match.
        ServerProcess s(withUser(
            tlsArgs(certPath("good.pem"), certPath("good.key")) +
            QStringList{QStringLiteral("--public-url"), QStringLiteral("https://localhost:8443")}));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QVERIFY(s.baseUrl().startsWith(QStringLiteral("https://")));
        // The log arrives from another process, so it is polled, not read once. The year is the
        // one in which good.pem ends; a regenerated certificate needs a new value here.
        QTRY_VERIFY(s.serverLog().contains("valid until 2126-"));
        QCOMPARE(presented(s.port()),
                 QSslCertificate::fromPath(certPath(QStringLiteral("good.pem"))).value(0));
    }

    // A client that refuses the certificate: one line per address a minute, with the reason.
    void handshakeFailuresLogged()
    {
        ServerProcess s(withUser(tlsArgs(certPath("good.pem"), certPath("good.key"))));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // Three refusals from the same address, so that the count below can show that repeats are
        // held back.
        for (int i = 0; i < 3; ++i) {
            QSslSocket c; // verifies, and does not know the test authority
            c.connectToHostEncrypted(QStringLiteral("127.0.0.1"), s.port());
            QVERIFY(!c.waitForEncrypted(10000));
        }
        // The fourth failure, of another kind but from the same address, so it adds no line of its
        // own either.
        QTcpSocket plain; // plain http to the TLS port
        plain.connectToHost(QHostAddress::LocalHost, s.port());
        QVERIFY(plain.waitForConnected(5000));
        plain.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The server has to drop this connection before the log is counted; otherwise the check
        // could pass before the fourth failure had happened.
        QTRY_VERIFY_WITH_TIMEOUT(plain.state() == QAbstractSocket::UnconnectedState, 15000);
        QByteArray log;
        // The assignment inside the condition keeps the text that satisfied the wait, so the
        // checks below look at that same copy.
        QTRY_VERIFY_WITH_TIMEOUT((log = s.serverLog()).contains("TLS handshake with 127.0.0.1"),
                                 10000);
        QCOMPARE(log.count("TLS handshake with 127.0.0.1 failed: "), 1);
        // The reason may be worded in several ways: the client closed the connection, or the TLS
        // library's text mentions an alert or a certificate. Each of them is accepted.
        QVERIFY2(QRegularExpression(QStringLiteral("TLS handshake with 127\\.0\\.0\\.1 failed: "
                                                   "(the client closed|.*(alert|certificate))"))
                     .match(QString::fromUtf8(log))
                     .hasMatch(),
                 log.constData());
    }

    // SIGHUP reads the certificate and key again: a broken pair is refused and the old
    // one kept; a good pair is shown to the next connection; the server runs on.
    void sighupReloads()
    {
        // The server is given these two fixed paths, and the test changes the files behind them. A
        // reload is therefore seen without any change to the command line.
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        // QFile::copy does not overwrite, so the old files go first; on the first call there are
        // none and the failed removal is ignored. Both files are in place before any signal is
        // sent, so the server does not read a half-changed pair.
        const auto put = [&](const QString &certName, const QString &keyName) {
            QFile::remove(cert);
            QFile::remove(key);
            return QFile::copy(certPath(certName), cert) && QFile::copy(certPath(keyName), key);
        };
        QVERIFY(put(QStringLiteral("good.pem"), QStringLiteral("good.key")));
        ServerProcess s(withUser(tlsArgs(cert, key)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QSslCertificate good = QSslCertificate::fromPath(certPath("good.pem")).value(0);
        const QSslCertificate other =
            QSslCertificate::fromPath(certPath("selfsigned.pem")).value(0);
        QCOMPARE(presented(s.port()), good);

        // A new certificate with the old key, the same mismatch that stops a server at start. Here
        // it must cost nothing but the reload.
        QVERIFY(put(QStringLiteral("selfsigned.pem"), QStringLiteral("good.key")));
        // By default SIGHUP ends a process, so the isRunning() checks after it also show that the
        // server handles the signal.
        QCOMPARE(::kill(pid_t(s.pid()), SIGHUP), 0);
        // The signal is handled some time after kill() returns. Without this wait the old
        // certificate could be shown simply because the reload had not run yet, and the comparison
        // below would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(s.serverLog().contains("reload failed, keeping the certificate "
                                                        "in use: the key "),
                                 10000);
        QVERIFY(s.isRunning());
        QCOMPARE(presented(s.port()), good);

        // Now the pair matches. The same process must present the new certificate, after a failed
        // attempt and without a restart.
        QVERIFY(put(QStringLiteral("selfsigned.pem"), QStringLiteral("selfsigned.key")));
        QCOMPARE(::kill(pid_t(s.pid()), SIGHUP), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverLog().contains("reloaded the certificate "), 10000);
        QCOMPARE(presented(s.port()), other);
        QVERIFY(s.isRunning());
    }

    // Plain http: SIGHUP has nothing to read, and does not end the server.
    void sighupWithoutTls()
    {
        ServerProcess s(withUser());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QCOMPARE(::kill(pid_t(s.pid()), SIGHUP), 0);
        QTRY_VERIFY(s.serverLog().contains("SIGHUP: no certificate"));
        QVERIFY(s.isRunning());
        // A process that is still running might have stopped serving, so a request is made as
        // well.
        QCOMPARE(request("GET", s.url(QStringLiteral("/health"))).status, 200);
    }

    // The request asks for a path that does not exist, so 404 means that the Host was accepted and
    // 421 (Misdirected Request) that it was turned away before the path mattered. The loopback
    // address is accepted without being named in any option.
    void allowedHosts_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("loopback") << QByteArray("127.0.0.1:8080") << 404;
        QTest::newRow("host of --public-url") << QByteArray("records.office.test") << 404;
        // Case and a numeric port do not count: this matches records.office.test from
        // --public-url.
        QTest::newRow("with a port, any case") << QByteArray("Records.Office.TEST:443") << 404;
        QTest::newRow("an --allowed-host") << QByteArray("darta-backend") << 404;
        QTest::newRow("the second --allowed-host") << QByteArray("10.0.0.5:8080") << 404;
        QTest::newRow("another name") << QByteArray("attacker.example") << 421;
        // This name starts with the allowed one, and the next row is the tail of it. Both are
        // refused, so names are compared as a whole and not by prefix or suffix.
        QTest::newRow("a longer name") << QByteArray("records.office.test.attacker.example") << 421;
        QTest::newRow("a name within") << QByteArray("office.test") << 421;
        // The name is allowed, but a port that is not a number makes the whole header invalid.
        QTest::newRow("bad port") << QByteArray("records.office.test:x") << 421;
    }
    // Behind a proxy the Host header names the office's address or the upstream.
    void allowedHosts()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        ServerProcess s(
            withUser({QStringLiteral("--public-url"), QStringLiteral("https://records.office.test"),
                      QStringLiteral("--allowed-host"), QStringLiteral("darta-backend"),
                      QStringLiteral("--allowed-host"), QStringLiteral("10.0.0.5")}));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QCOMPARE(statusFor(s.port(), host), status);
    }

    void serveRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("reason");
        // "@" stands for the temporary folder, which does not exist yet when the rows are built;
        // serveRefusals puts it in.
        QTest::newRow("uploads behind a proxy without --public-url")
            << QStringList{QStringLiteral("--attachments"), QStringLiteral("@att"),
                           QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.2")}
            << QByteArray("--attachments behind a proxy (--trusted-proxy) needs --public-url");
        // Ports in requests are ignored when hosts are compared, so a port in the option is
        // refused at start instead of being dropped silently.
        QTest::newRow("allowed host with a port")
            << QStringList{QStringLiteral("--allowed-host"), QStringLiteral("a.example:80")}
            << QByteArray("--allowed-host wants a host name without port");
        QTest::newRow("allowed host with a path")
            << QStringList{QStringLiteral("--allowed-host"), QStringLiteral("a.example/x")}
            << QByteArray("--allowed-host wants a host name without port");
    }
    void serveRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        // "@att" becomes the att folder inside the temporary one. Every "@" in every argument is
        // replaced, so a row cannot use the character for anything else.
        args.replaceInStrings(QStringLiteral("@"), dir.path() + QLatin1Char('/'));
        ServerProcess s(withUser(args));
        QVERIFY(!s.start());
        QVERIFY2(s.errorString().toUtf8().contains(reason), qPrintable(s.errorString()));
        // A refusal comes before the attachments folder is created, so a mistyped command leaves
        // nothing behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("att"))));
    }

    void twoServersBehindAProxy_data()
    {
        QTest::addColumn<QString>("proxy");
        // The value is both the name of the executable to look for and the switch between the two
        // configurations.
        QTest::newRow("nginx") << QStringLiteral("nginx");
        QTest::newRow("caddy") << QStringLiteral("caddy");
    }
    // A reverse proxy in front of two server processes on one PostgreSQL database and
    // one attachments folder, configured as the README says: the parts of one upload go
    // to both, and the upload completes with an address on the office's host.
    void twoServersBehindAProxy()
    {
        QFETCH(QString, proxy);
        // With a list of folders given, findExecutable searches only those and not PATH. A proxy
        // installed elsewhere counts as missing, and the row is skipped.
        const QString program = QStandardPaths::findExecutable(
            proxy, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty()) QSKIP("the proxy is not installed (the Debian package of its name)");
        if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL"))
            QSKIP("two servers share a PostgreSQL database: DC_TEST_PG_URL is not set");
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("attachments"));
        // The order of starting follows from the ports. The proxy's port is part of --public-url,
        // so it is chosen before the servers start; the servers' ports go into the proxy's
        // configuration, so the proxy starts last.
        const quint16 proxyPort = freePort();
        const QString office = QStringLiteral("darta.office.test:%1").arg(proxyPort);
        const QStringList serveArgs{
            QStringLiteral("--attachments"),   shared,
            QStringLiteral("--public-url"),    QStringLiteral("http://") + office,
            QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")};
        ServerProcess::Options first = withUser(serveArgs);
        first.database = freshPostgresDatabase();
        ServerProcess a(first);
        QVERIFY2(a.start(), qPrintable(a.errorString()));
        // No users here: the account is already in the shared database, put there by the first
        // server, which is why that one must be up before this one starts.
        ServerProcess b({.database = first.database, .extraServeArgs = serveArgs});
        QVERIFY2(b.start(), qPrintable(b.errorString()));

        // The README's configurations, with plain http and the test's ports and folders.
        QString conf;
        QStringList args;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The arg() calls below fill the placeholders by number, not by position: %1 is the
        // temporary folder, %2 and %3 the two servers, %4 the proxy's own port. %5 stands first in
        // the nginx text but is filled last.
        if (proxy == QLatin1String("nginx")) {
            // "daemon off" keeps nginx the direct child of QProcess, so that it can be stopped;
            // the temp paths let it run without rights to system folders. $host carries no port,
            // so the servers learn the office's port only from --public-url. As root, nginx would
            // switch its workers to another user, who cannot enter the temporary folder, hence
            // "user root;".
            conf = QStringLiteral(
                       "%5daemon off;\npid %1/nginx.pid;\nerror_log stderr;\nevents {}\n"
                       "http {\n  access_log off;\n  client_body_temp_path %1/body;\n"
                       "  proxy_temp_path %1/proxy;\n  fastcgi_temp_path %1/fcgi;\n"
                       "  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
                       "  upstream darta {\n    server 127.0.0.1:%2;\n    server 127.0.0.1:%3;\n"
                       "    keepalive 8;\n  }\n"
                       "  server {\n    listen 127.0.0.1:%4;\n    client_max_body_size 2m;\n"
                       "    location / {\n      proxy_pass http://darta;\n"
                       "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
                       "      proxy_set_header Host $host;\n"
                       "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                       "      proxy_request_buffering off;\n      proxy_read_timeout 120s;\n"
                       "    }\n"
                       "    location = /changes {\n      proxy_pass http://darta;\n"
                       "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
                       "      proxy_set_header Host $host;\n"
                       "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                       "      proxy_buffering off;\n      proxy_read_timeout 60s;\n"
                       "    }\n  }\n}\n")
                       .arg(dir.path())
                       .arg(a.port())
                       .arg(b.port())
                       .arg(proxyPort)
                       .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString());
            args = {QStringLiteral("-c"), dir.filePath(QStringLiteral("proxy.conf")),
                    QStringLiteral("-p"), dir.path()};
        } else {
            conf = QStringLiteral(
                       "{\n  admin off\n  auto_https off\n  storage file_system %1/caddy\n}\n"
                       "http://darta.office.test:%4 {\n  bind 127.0.0.1\n"
                       "  request_body {\n    max_size 2MB\n  }\n"
                       "  @changes path /changes\n"
                       "  reverse_proxy @changes 127.0.0.1:%2 127.0.0.1:%3 {\n"
                       "    lb_policy round_robin\n    flush_interval -1\n"
                       "    transport http {\n      read_timeout 60s\n    }\n  }\n"
                       "  reverse_proxy 127.0.0.1:%2 127.0.0.1:%3 {\n    lb_policy round_robin\n"
                       "    health_uri /health\n  }\n}\n")
                       .arg(dir.path())
                       .arg(a.port())
                       .arg(b.port())
                       .arg(proxyPort);
            args = {QStringLiteral("run"), QStringLiteral("--config"),
                    dir.filePath(QStringLiteral("proxy.conf")), QStringLiteral("--adapter"),
                    QStringLiteral("caddyfile")};
            // Caddy keeps data and settings under these folders; pointing them at the temporary
            // one leaves the home of whoever runs the test untouched.
            env.insert(QStringLiteral("HOME"), dir.path());
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        }
        {
            // The block closes the file, and so writes it out in full, before the proxy is started
            // and reads it.
            QFile f(dir.filePath(QStringLiteral("proxy.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conf.toUtf8());
        }
        QProcess proxyProcess;
        proxyProcess.setProcessChannelMode(QProcess::MergedChannels);
        proxyProcess.setProcessEnvironment(env);
        proxyProcess.start(program, args);
        QVERIFY(proxyProcess.waitForStarted(10000));
        // A failing QVERIFY returns from the test at once, so the proxy is stopped by a guard and
        // not by a call at the end. Being declared after proxyProcess and both servers, the guard
        // runs before any of them is destroyed.
        const auto stopProxy = qScopeGuard([&] {
            proxyProcess.terminate();
            if (!proxyProcess.waitForFinished(10000)) proxyProcess.kill();
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(proxyPort);
        const Headers named{{"Host", office.toLatin1()}};
        // A started process is not yet a listening one, so this repeats until /health answers
        // through the proxy. On failure the proxy's own output is the message.
        QTRY_VERIFY2_WITH_TIMEOUT(
            request("GET", QUrl(base + QStringLiteral("/health")), {}, named).status == 200,
            proxyProcess.readAll().constData(), 15000);

        const Answer in = request("POST", QUrl(base + QStringLiteral("/auth/login")),
                                  QByteArray::fromStdString(json{
                                      {"phoneNumber", kPhone.toStdString()},
                                      {"password",
                                       kPassword.toStdString()}}.dump()),
                                  named);
        const QString t = token(in);
        QVERIFY2(!t.isEmpty(), in.body.constData());
        // The token was issued by whichever server handled the login and is then sent to both, so
        // the other one must accept it from the shared database.
        Headers auth = named;
        auth.append({"Authorization", bearer(t)});

        // 3150049 bytes, left uninitialized because the loop writes each of them. The shifted term
        // keeps one 512-byte block from equalling the next: byte 0 is 0, while byte 512 is 1.
        QByteArray bytes(3 * kPart + 4321, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31 + (i >> 9));
        // An upload has three steps: announce it with size and digest to get an id, send the
        // numbered parts, then complete it.
        const Answer announced =
            request("POST", QUrl(base + QStringLiteral("/attachments")),
                    QByteArray::fromStdString(json{{"name", "scan.pdf"},
                                                   {"type", "application/pdf"},
                                                   {"size", bytes.size()},
                                                   {"sha256", sha256(bytes).toStdString()}}
                                                  .dump()),
                    auth);
        QCOMPARE(announced.status, 201);
        const QString id = QString::fromStdString(member(announced, "id"));
        // Runs for i = 0 to 3, as 3 * kPart is still below the size and 4 * kPart is not. mid()
        // stops at the end of the data, so the last part holds just 4321 bytes.
        for (qint64 i = 0; i * kPart < bytes.size(); ++i) {
            // One connection each, so that nginx spreads them over both servers.
            const Answer part = request(
                "PUT", QUrl(base + QStringLiteral("/attachments/%1/parts/%2").arg(id).arg(i)),
                bytes.mid(i * kPart, kPart), auth);
            QVERIFY2(part.status == 204, part.body.constData());
        }
        // Whichever server gets this request has to assemble parts that the other one stored,
        // which works only because both use the same folder.
        const Answer done = request(
            "POST", QUrl(base + QStringLiteral("/attachments/%1/complete").arg(id)), {}, auth);
        QVERIFY2(done.status == 200 || done.status == 201, done.body.constData());
        const QString url = QString::fromStdString(member(done, "url"));
        // The address must carry the office's host and port, not those of the server that
        // answered. The port has to come from --public-url, since nginx passes the host on without
        // it.
        QVERIFY2(
            url.startsWith(QStringLiteral("http://") + office + QStringLiteral("/attachments/")),
            qPrintable(url));
        QVERIFY2(a.serverLog().contains("PUT /attachments/") &&
                     b.serverLog().contains("PUT /attachments/"),
                 "nginx sent every part to one server");
        // Read back through the proxy, from whichever server answers.
        QUrl back(url);
        // Only the host is swapped for one that resolves; port, path and query stay as the server
        // gave them. The read is sent without the token, so the returned address has to be enough
        // by itself.
        back.setHost(QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 2; ++i) {
            const Answer file = request("GET", back, {}, named);
            QCOMPARE(file.status, 200);
            QCOMPARE(sha256(file.body), sha256(bytes));
        }

        // A request for the next change waits through the proxy until a creation that
        // goes through it (to either process) is stored.
        const Answer at = request("GET", QUrl(base + QStringLiteral("/changes")), {}, auth);
        QCOMPARE(at.status, 200);
        QNetworkAccessManager nam;
        QNetworkRequest wait(QUrl(base + QStringLiteral("/changes?after=") +
                                  QString::fromStdString(member(at, "cursor"))));
        for (const auto &[k, v] : auth)
            wait.setRawHeader(k, v);
        // Declared after nam, so the reply is deleted before the manager that owns it.
        std::unique_ptr<QNetworkReply> held(nam.get(wait));
        QSignalSpy answered(held.get(), &QNetworkReply::finished);
        // Half a second without an answer shows that the request is being held. The wait also runs
        // the event loop, without which the request would not even be sent.
        QVERIFY(!answered.wait(500));
        // Stored while the other request is still open. The two may be on different servers, so
        // news of the change has to cross from one process to the other.
        const Answer created = request("POST", QUrl(base + QStringLiteral("/dartas")),
                                       R"({"subject":"through the proxy"})", auth);
        QCOMPARE(created.status, 201);
        QTRY_VERIFY_WITH_TIMEOUT(held->isFinished(), 15000);
        QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray moved = held->readAll();
        QVERIFY2(json::parse(moved.toStdString(), nullptr, false).value("cursor", std::string()) !=
                     member(at, "cursor"),
                 moved.constData());
    }

    // A full database: once writes answer 507, /health says so (503) instead of "ok".
    void healthFullDatabase()
    {
        ServerProcess s(withUser());
        // The server process inherits this at start. It is removed again before the result is
        // checked, because a failing QVERIFY2 returns at once and would leave the limit in place
        // for the servers of later tests.
        qputenv("DARTA_SERVER_TEST_MAX_PAGES", "60");
        const bool started = s.start();
        qunsetenv("DARTA_SERVER_TEST_MAX_PAGES");
        QVERIFY2(started, qPrintable(s.errorString()));
        const QString t = token(signIn(s, kPhone, kPassword));
        QVERIFY(!t.isEmpty());
        const QByteArray body =
            QByteArray::fromStdString(json{{"subject", std::string(3000, 'x')}}.dump());
        int status = 201;
        // Each record carries 3000 characters so that the limit is reached soon. The loop ends at
        // the first answer other than 201, and that very answer must be the 507; 400 only bounds
        // the loop.
        for (int i = 0; i < 400 && status == 201; ++i)
            status = request("POST", s.url(QStringLiteral("/dartas")), body,
                             {{"Authorization", bearer(t)}})
                         .status;
        QCOMPARE(status, 507);
        const Answer h = request("GET", s.url(QStringLiteral("/health")));
        QCOMPARE(h.status, 503);
        QCOMPARE(member(h, "status"), std::string("error"));
        QCOMPARE(member(h, "database"), std::string("full"));
        QVERIFY2(!member(h, "reason").empty(), h.body.constData());
        QVERIFY2(s.serverLog().contains("database error: "), s.serverLog().constData());
    }

    // A PostgreSQL database that takes no writes (as a standby): 503 "read-only", and 200
    // again once it takes them.
    void healthReadOnlyPostgres()
    {
        if (qEnvironmentVariableIsEmpty("DC_TEST_PG_URL")) QSKIP("DC_TEST_PG_URL is not set");
        ServerProcess::Options o = withUser();
        o.database = freshPostgresDatabase();
        // The path of the URL is "/name", and mid(1) drops the slash.
        const QString name = QUrl(o.database).path().mid(1);
        ServerProcess s(o);
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QCOMPARE(request("GET", s.url(QStringLiteral("/health"))).status, 200);
        // This connection uses DC_TEST_PG_URL and not the server's database, so it survives when
        // readOnly() ends the sessions there and can be used a second time.
        QSqlDatabase admin =
            openDirect(qEnvironmentVariable("DC_TEST_PG_URL"), QStringLiteral("ro"));
        // The database default applies only to sessions opened afterwards, so the existing ones
        // are ended to make the server connect again under the new setting. The query object lives
        // inside the lambda and is gone before the connection is removed at the end.
        const auto readOnly = [&](bool on) {
            QSqlQuery q(admin);
            return q.exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = %2")
                              .arg(name, on ? QStringLiteral("on") : QStringLiteral("off"))) &&
                   q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE datname = '%1'")
                              .arg(name));
        };
        QVERIFY(readOnly(true));
        // The first check after the lost connection may find it gone; the server reconnects.
        Answer h;
        QTRY_VERIFY_WITH_TIMEOUT((h = request("GET", s.url(QStringLiteral("/health")))).status ==
                                         503 &&
                                     member(h, "database") == "read-only",
                                 15000);
        QVERIFY2(QString::fromStdString(member(h, "reason")).contains(QStringLiteral("read")),
                 h.body.constData());
        QVERIFY(readOnly(false));
        QTRY_VERIFY_WITH_TIMEOUT(request("GET", s.url(QStringLiteral("/health"))).status == 200,
                                 15000);
        admin.close();
        // removeDatabase needs every QSqlDatabase copy of the connection gone first; otherwise Qt
        // warns that it is still in use.
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ro"));
    }

    // An attachments folder that cannot take files any more: 503 with the reason.
    void healthAttachmentsFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("att"));
        ServerProcess s(withUser({QStringLiteral("--attachments"), folder}));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        Answer h = request("GET", s.url(QStringLiteral("/health")));
        QCOMPARE(h.status, 200);
        QCOMPARE(member(h, "attachments"), std::string("ok"));
        // The folder disappears under a running server, so /health has to test it on each call and
        // cannot rely on what it found at start. A file in its place also blocks root, whom a
        // read-only folder would not stop.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder); // a file where the folder was: nothing can be written under it
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        h = request("GET", s.url(QStringLiteral("/health")));
        QCOMPARE(h.status, 503);
        // The two parts are reported separately: the database stays "ok" although the answer as a
        // whole is 503.
        QCOMPARE(member(h, "database"), std::string("ok"));
        QCOMPARE(member(h, "attachments"), std::string("not writable"));
        QVERIFY2(QString::fromStdString(member(h, "reason")).contains(folder), h.body.constData());
    }

    // A 500 caused by the database is logged with the database's own text, as an error.
    void databaseErrorLogged()
    {
        // This server exists only to create the database with its schema and account. It is
        // stopped so that the file can be changed directly, and a second server then opens the
        // result.
        ServerProcess made(withUser());
        QVERIFY2(made.start(), qPrintable(made.errorString()));
        made.stop();
        {
            QSqlDatabase db = openDirect(made.databasePath(), QStringLiteral("direct"));
            QSqlQuery q(db);
            // RAISE(ABORT) makes each insert into records fail with this text, which appears
            // nowhere else, so finding it in the log proves that it came from the database.
            // Signing in still works with the trigger in place.
            QVERIFY2(
                q.exec(QStringLiteral("CREATE TRIGGER frozen BEFORE INSERT ON records BEGIN SELECT "
                                      "RAISE(ABORT, 'records are frozen for this check'); END")),
                qPrintable(q.lastError().text()));
            db.close();
        }
        // Has to come after the block above, whose end destroys the query and the connection
        // object that still refer to "direct".
        QSqlDatabase::removeDatabase(QStringLiteral("direct"));
        ServerProcess s({.database = made.databasePath()});
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = token(signIn(s, kPhone, kPassword));
        QVERIFY(!t.isEmpty());
        QCOMPARE(request("POST", s.url(QStringLiteral("/dartas")), R"({"subject":"x"})",
                         {{"Authorization", bearer(t)}})
                     .status,
                 500);
        QTRY_VERIFY2(s.serverLog().contains("database error: records are frozen for this check"),
                     s.serverLog().constData());
    }

    // With standard error on the journal (JOURNAL_STREAM naming it), every line has
    // its priority as a prefix; elsewhere none.
    void journalPriorities()
    {
        ServerProcess made(withUser());
        QVERIFY2(made.start(), qPrintable(made.errorString()));
        const quint16 port = freePort();
        made.stop();
        for (const bool journal : {true, false}) {
            QProcess p;
            // The shell sets up JOURNAL_STREAM as "device:inode" of standard error, which is how
            // systemd announces the journal; -L follows the link to the pipe itself. The paths are
            // passed as $0 and $1, so spaces in them do no harm. exec puts the server in the
            // shell's place, so terminate() below reaches it. The other run unsets the variable in
            // case the test itself runs under the journal.
            p.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("%1exec \"$0\" serve --database \"$1\" --listen 127.0.0.1:%2")
                         .arg(journal ? QStringLiteral("JOURNAL_STREAM=$(stat -L -c %d:%i "
                                                       "/proc/self/fd/2) && export "
                                                       "JOURNAL_STREAM && ")
                                      : QStringLiteral("unset JOURNAL_STREAM; "))
                         .arg(port),
                     ServerProcess::binaryPath(), made.databasePath()});
            QVERIFY(p.waitForStarted(10000));
            QByteArray out;
            // Output may come in pieces, so it is collected until the text is complete.
            QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("listening on"),
                                     20000);
            QCOMPARE(
                request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port))).status,
                200);
            QCOMPARE(request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/nowhere").arg(port)))
                         .status,
                     404);
            p.terminate();
            QVERIFY(p.waitForFinished(10000));
            // Read only after the process has ended, so that the log is complete, including the
            // lines written while stopping.
            const QByteArray log = p.readAllStandardError();
            if (journal) {
                QVERIFY2(log.contains("\n<6>GET /health 200 ") || log.startsWith("<6>GET /health"),
                         log.constData());
                QVERIFY2(log.contains("<6>darta-server: at most "), log.constData());
                // Each line is checked, not just those of requests, because the journal would file
                // a line without a prefix under its default priority. The digits 0 to 7 are the
                // syslog levels, 6 being informational. The piece after the last line end is empty
                // and is let through.
                for (const QByteArray &line : log.split('\n'))
                    QVERIFY2(line.isEmpty() || QRegularExpression(QStringLiteral("^<[0-7]>"))
                                                   .match(QString::fromUtf8(line))
                                                   .hasMatch(),
                             line.constData());
            } else {
                QVERIFY2(log.contains("GET /health 200 ") && !log.contains("<6>"), log.constData());
            }
        }
    }
};

// Guiless, so the tests need no display. The .moc include that follows is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerDeployment)
#include "tst_serverdeployment.moc"
