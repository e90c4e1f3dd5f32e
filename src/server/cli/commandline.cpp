// darta-server: the records server of the Darta/Chalani client.
//
//   darta-server serve --database DB --listen HOST:PORT [--tls-cert FILE --tls-key FILE]
//       [--files DIR] [--allowed-host NAME]...
//   darta-server add-user --database DB --phone PHONE --name NAME [--department-id ID]
//       [--ward N] [--admin]
//   darta-server set-user --database DB --phone PHONE [--admin | --no-admin]
//       [--disable | --enable]
//   darta-server set-password --database DB --phone PHONE
//   darta-server seed-demo --database DB [--files DIR]
//   darta-server backup --database DB --output FILE [--attachments DIR]
//   darta-server restore --database DB --input FILE [--attachments DIR]
//   darta-server set-counter --database DB --kind K --fiscal-year FY --next N
//   darta-server copy --from DB --to DB
//   darta-server --version
//
// DB is a SQLite file path or a postgresql://user@host:port/dbname URL.

#include "cli/commandline.h"

#include "api/recordsserver.h"
#include "cli/databasecommands.h"
#include "cli/demoseed.h"
#include "cli/importcommand.h"
#include "cli/recordaudit.h"
#include "cli/serveroptions.h"
#include "cli/usercommands.h"
#include "common/secrets.h"
#include "common/serverclock.h"
#include "dcversion.h"
#include "http/gatedserver.h"
#include "http/serverlog.h"
#include "http/tlsidentity.h"
#include "storage/databasefile.h"
#include "storage/databaselock.h"
#include "storage/sqlstorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#ifdef Q_OS_UNIX
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Global because a signal handler is passed no context of its own. End 1 is written by onSignal
// and end 0 read in the event loop; both stay -1 until handleSignals makes the pair.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where allocating, locking or logging could deadlock with the code it
// interrupted, so it does a single write() and leaves the work to the notifier. The byte sent is
// the signal's number, which is how the reader tells a reload from a stop.
void onSignal(int signal)
{
    const char c = char(signal);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop (through a socket pair, the only safe
// way out of a signal handler), so the shutdown below runs as after quit();
// SIGHUP (systemctl reload) calls `reload` there.
bool handleSignals(std::function<void()> reload)
{
    // The pair comes before the handlers below are installed, so onSignal cannot run with a
    // descriptor of -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [reload] {
        char c = 0;
        // One byte is taken per activation; if more signals wait, the notifier fires again.
        // Whatever is not a SIGHUP byte, a failed read included, ends the loop.
        if (::read(g_signalPipe[0], &c, 1) == 1 && c == char(SIGHUP))
            reload();
        else
            QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls a signal interrupts are resumed where the system allows it, instead of failing
    // with EINTR in code that may not expect it.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a connection the peer has closed then returns an error to the writer; by default
    // the signal would end the whole server.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}
#else
bool handleSignals(std::function<void()>)
{
    return true; // Ctrl+C ends the process; the database survives that (WAL, transactions)
}
#endif

// Qt's own warnings (the SQL drivers', the network's) go to the log with their priority too.
void qtMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info messages share one priority, warnings keep theirs, and what remains (critical
    // and fatal) becomes Error.
    const serverlog::Priority priority = type == QtDebugMsg || type == QtInfoMsg ? serverlog::Info
                                         : type == QtWarningMsg ? serverlog::Warning
                                                                : serverlog::Error;
    serverlog::write(priority, gate::escapeForLog(message.toUtf8()));
}

// Writes one log line and nothing more: it neither exits nor returns a code, so the caller must
// still return after a real failure. It also carries notices, with the priority given, as for the
// certificate's dates in serve().
void fail(const QString &message, serverlog::Priority priority = serverlog::Error)
{
    serverlog::write(priority, QByteArray("darta-server: ") + message.toLocal8Bit());
}

// Returns the exit code 2, so that a caller can write `return usage()`. Code 2 stands for a wrong
// command line, and 1 is what the commands here return when something fails at run time.
int usage()
{
    std::fputs(
        "usage:\n"
        "  darta-server --version\n"
        "  darta-server serve --database DB --listen HOST:PORT [--tls-cert FILE --tls-key "
        "FILE] [--files DIR]\n"
        "        [--max-connections-per-address N (320)] [--trusted-proxy ADDR]...\n"
        "        [--allowed-host NAME]...\n"
        "        [--max-tokens-per-user N (20)] [--database-connections N (min(8, 2 x cores))]\n"
        "        [--render-cache-megabytes N (3072)]\n"
        "        [--attachments DIR [--max-attachment-bytes N (26214400)] [--public-url URL]\n"
        "                           [--max-upload-bytes-per-day N (2147483648)]]\n"
        "  darta-server add-user --database DB --phone PHONE --name NAME "
        "[--department-id ID] [--ward N] [--admin]\n"
        "        (password: one line on standard input)\n"
        "  darta-server set-user --database DB --phone PHONE [--admin | --no-admin] "
        "[--disable | --enable]\n"
        "  darta-server set-password --database DB --phone PHONE   (the new password: one "
        "line on standard input)\n"
        "  darta-server seed-demo --database DB [--files DIR] [--attachments DIR]\n"
        "  darta-server backup --database DB --output FILE [--attachments DIR]   (SQLite)\n"
        "  darta-server restore --database DB --input FILE [--attachments DIR]   (SQLite; "
        "server stopped)\n"
        "  darta-server set-counter --database DB --kind darta|chalani --fiscal-year 2081/82 "
        "--next N\n"
        "  darta-server copy --from DB --to DB   (servers stopped; the target holds no "
        "records)\n"
        "DB: a SQLite file path or postgresql://user@host:port/dbname\n",
        stderr);
    return 2;
}

// The subcommand's options, or nothing (with the reason on standard error).
std::optional<serveroptions::Parsed> parseOptions(const QStringList &args,
                                                  const serveroptions::Accepted &accepted)
{
    QString error;
    auto parsed = serveroptions::parse(args, accepted, &error);
    // The reason is logged here, so callers need not report it again; they go on to print the
    // usage.
    if (!parsed) fail(error);
    return parsed;
}

struct Listen
{
    QString host; // as given, brackets kept
    QHostAddress address;
    quint16 port = 0;
};

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8443" gives the
// host "[::1]" and the port 8443. Without brackets, "::1:80" gives the host "::1", which is
// refused below because it is not IPv4. Names other than localhost are not looked up.
std::optional<Listen> parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers a text without a colon (-1) and one with nothing before it, such as ":8080" (0).
    if (colon <= 0) return std::nullopt;
    Listen l;
    l.host = text.left(colon);
    bool ok = false;
    // An empty or non-numeric port clears `ok`. Port 0 is accepted and lets the system choose one,
    // which serve() reads back after listening.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    l.port = quint16(port);
    if (l.host == QLatin1String("localhost")) {
        l.address = QHostAddress(QHostAddress::LocalHost);
    } else if (l.host.startsWith(QLatin1Char('[')) && l.host.endsWith(QLatin1Char(']'))) {
        if (!l.address.setAddress(l.host.mid(1, l.host.size() - 2)) ||
            l.address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (!l.address.setAddress(l.host) ||
               l.address.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    return l;
}

// Checks the options, takes the lock, loads the certificate, opens the database, then listens and
// runs the event loop until a signal ends it. Returns 2 for a wrong option, 1 when something
// cannot be opened or set up, otherwise the loop's own code. The order of the locals matters: they
// are destroyed in reverse, so what uses another must be declared after it.
int serve(const QHash<QString, QString> &opt, const QStringList &trustedProxies,
          const QStringList &allowedHosts)
{
#ifdef Q_OS_UNIX
    std::signal(SIGHUP, SIG_IGN); // a reload during start-up must not end the server
#endif
    // Installed ahead of the database and the network, so that their warnings during start-up
    // reach the log too.
    qInstallMessageHandler(qtMessages);
    if (!opt.contains(QStringLiteral("database")) || !opt.contains(QStringLiteral("listen")))
        return usage();
    const auto listen = parseListen(opt.value(QStringLiteral("listen")));
    if (!listen) {
        fail(QStringLiteral("--listen wants HOST:PORT with an IPv4 address, localhost or [::1]"));
        return 2;
    }
    // One of the two options is enough to ask for TLS, so half a pair is refused below instead of
    // quietly falling back to plain http.
    const bool tls =
        opt.contains(QStringLiteral("tls-cert")) || opt.contains(QStringLiteral("tls-key"));
    if (tls &&
        !(opt.contains(QStringLiteral("tls-cert")) && opt.contains(QStringLiteral("tls-key")))) {
        fail(QStringLiteral("--tls-cert and --tls-key go together"));
        return 2;
    }
    if (!tls && !listen->address.isLoopback()) {
        fail(QStringLiteral("refusing plain http on a non-loopback address; give --tls-cert and "
                            "--tls-key"));
        return 2;
    }
    QString filesDir = opt.value(QStringLiteral("files"));
    // An empty value passes and means that no files are served.
    if (!filesDir.isEmpty() && !QFileInfo(filesDir).isDir()) {
        fail(QStringLiteral("--files: not a folder: ") + filesDir);
        return 2;
    }

    const QString database = opt.value(QStringLiteral("database"));
    // Declared before `storage` and `readers`, so it outlives both. A PostgreSQL URL names no
    // local file, and the lock is then left untaken.
    DatabaseLock lock;
    if (!SqlStorage::isPostgresUrl(database)) {
        databasefile::warnOnForeignOwner(database);
        QString why;
        if (!lock.acquire(database, DatabaseLock::Mode::Shared, &why)) {
            fail(why);
            return 1;
        }
    }
    const QString attachmentsDir = opt.value(QStringLiteral("attachments"));
    // Checked here even without --attachments, so a wrong number is refused in either case; the
    // value is used further down, once a folder is set.
    qint64 maxAttachmentBytes = AttachmentRoutes::kDefaultMaxBytes;
    if (opt.contains(QStringLiteral("max-attachment-bytes"))) {
        bool ok = false;
        maxAttachmentBytes = opt.value(QStringLiteral("max-attachment-bytes")).toLongLong(&ok);
        if (!ok || maxAttachmentBytes < 1) {
            fail(QStringLiteral("--max-attachment-bytes wants a number from 1"));
            return 2;
        }
    }
    QString publicUrl = opt.value(QStringLiteral("public-url"));
    while (publicUrl.endsWith(QLatin1Char('/')))
        publicUrl.chop(1);
    if (!publicUrl.isEmpty()) {
        const QUrl u(publicUrl, QUrl::StrictMode);
        // What remains is a scheme, a host and perhaps a port. A path, query, fragment or user
        // name is refused, because this text becomes the public address handed to the attachment
        // routes.
        if (!u.isValid() || u.host().isEmpty() || !u.path().isEmpty() || u.hasQuery() ||
            u.hasFragment() || !u.userInfo().isEmpty() ||
            (u.scheme() != QLatin1String("https") && u.scheme() != QLatin1String("http"))) {
            fail(QStringLiteral("--public-url wants an address like https://darta.example.org"));
            return 2;
        }
    } else if (!attachmentsDir.isEmpty() && !listen->address.isLoopback()) {
        fail(QStringLiteral("--attachments beyond loopback needs --public-url, the address "
                            "clients reach this server at"));
        return 2;
    } else if (!attachmentsDir.isEmpty() && !trustedProxies.isEmpty()) {
        // Behind a proxy an upload's address would name whichever backend answered.
        fail(QStringLiteral("--attachments behind a proxy (--trusted-proxy) needs --public-url, "
                            "the address clients reach the proxy at"));
        return 2;
    }
    // Used twice: the certificate is loaded with it, and it joins the host names a request may
    // carry. It is empty without --public-url.
    const QString publicHost = publicUrl.isEmpty() ? QString() : QUrl(publicUrl).host();
    ServerClock clock;
    // Checked before the database is opened and anything listens: a server whose every
    // handshake would fail says why now.
    const QString certPath = opt.value(QStringLiteral("tls-cert"));
    const QString keyPath = opt.value(QStringLiteral("tls-key"));
    TlsIdentity identity;
    if (tls) {
        identity = TlsIdentity::load(certPath, keyPath, publicHost, clock.now());
        if (!identity.ok()) {
            fail(QStringLiteral("refusing to start: ") + identity.error);
            return 1;
        }
    }

    // Opened after the option checks above, though some numbers are checked later, so a wrong one
    // of those can still end the start with the database already open.
    SqlStorage storage(database);
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    // The database did open, so this is logged as a warning and the start goes on.
    if (!storage.openWarning().isEmpty()) fail(storage.openWarning(), serverlog::Warning);
    // Declared after the storage and the clock it is given, so it is destroyed before them.
    RecordsServer server(storage, clock);
    server.setFilesDir(filesDir);
    server.offer(QStringLiteral("users"));
    server.offer(QStringLiteral("history"));
    server.offer(QStringLiteral("sessions"));
    server.offer(QStringLiteral("changes"));
    // Attachments are offered only once their folder has been accepted. Without the option the
    // folder is never set and the name is not offered.
    if (!attachmentsDir.isEmpty()) {
        QString why;
        if (!server.attachments().setFolder(attachmentsDir, &why)) {
            fail(why);
            return 1;
        }
        server.attachments().setMaxBytes(maxAttachmentBytes);
        // Looked at only together with --attachments, as the limit has no use without a folder.
        if (opt.contains(QStringLiteral("max-upload-bytes-per-day"))) {
            bool ok = false;
            const qint64 perDay =
                opt.value(QStringLiteral("max-upload-bytes-per-day")).toLongLong(&ok);
            if (!ok || perDay < 1) {
                fail(QStringLiteral("--max-upload-bytes-per-day wants a number from 1"));
                return 2;
            }
            server.attachments().setMaxBytesPerDay(perDay);
        }
        // The offer carries the configured size limit and the fixed part size, so the value
        // announced is the same one given to setMaxBytes above.
        server.offer(QStringLiteral("attachments"), {{"maxBytes", maxAttachmentBytes},
                                                     {"partBytes", AttachmentRoutes::kPartBytes}});
    }
    if (opt.contains(QStringLiteral("max-tokens-per-user"))) {
        bool ok = false;
        const int n = opt.value(QStringLiteral("max-tokens-per-user")).toInt(&ok);
        if (!ok || n < 1) {
            fail(QStringLiteral("--max-tokens-per-user wants a number from 1"));
            return 2;
        }
        server.setMaxTokensPerUser(n);
    }
    if (opt.contains(QStringLiteral("render-cache-megabytes"))) {
        bool ok = false;
        const qint64 mb = opt.value(QStringLiteral("render-cache-megabytes")).toLongLong(&ok);
        // The upper bound keeps the shift below inside 64 bits: 2^30 megabytes become 2^50 bytes.
        // The documented 3072 would become 3221225472, and 0 is allowed.
        if (!ok || mb < 0 || mb > (qint64(1) << 30)) {
            fail(QStringLiteral("--render-cache-megabytes wants a number from 0"));
            return 2;
        }
        server.setRenderCacheBytes(mb << 20);
    }
    gate::Settings settings;
    settings.secretPathPrefixes = {QByteArray(AttachmentRoutes::kSecretPathPrefix)};
    // Connections are file descriptors: the limit is raised as far as allowed, and the
    // connections stay below it with room for the database, files and logs.
    const qint64 fileLimit = gate::raiseFileLimit();
    // Whole lists are read on connections of their own (destroyed before the server).
    // Each reader holds a few descriptors (SQLite: the file and its -wal): by
    // default they take at most a quarter of a low open-file limit.
    int readerCount = ReaderPool::defaultSize();
    // Lowers the default, never raises it: with a limit of 1024 the quotient is 128 and 8 readers
    // stay 8; with a limit of 40 they become 5. A tiny limit, whose quotient is 0, still leaves
    // one reader. Without a known limit the default stands.
    if (fileLimit > 0)
        readerCount = std::clamp(int(std::min<qint64>(readerCount, fileLimit / 8)), 1, readerCount);
    // A number given by hand replaces the computed one entirely, including its reduction for a low
    // file limit.
    if (opt.contains(QStringLiteral("database-connections"))) {
        bool ok = false;
        readerCount = opt.value(QStringLiteral("database-connections")).toInt(&ok);
        if (!ok || readerCount < 1 || readerCount > 256) {
            fail(QStringLiteral("--database-connections wants a number from 1 to 256"));
            return 2;
        }
    }
    ReaderPool readers(database, readerCount);
    // An in-memory SQLite database belongs to the connection that made it, so readers with
    // connections of their own would each see a different, empty one. The pool is then neither
    // started nor given to the server.
    if (database != QLatin1String(":memory:")) {
        QString why;
        if (!readers.start(&why)) {
            fail(QStringLiteral("cannot open the database for reading: ") + why);
            return 1;
        }
        server.setReaders(&readers);
    }
    // Sets aside 64 descriptors and two for each reader: a limit of 1024 with 8 readers leaves
    // 1024 - 64 - 16 = 944 connections. When the difference is small or negative, 16 is used.
    // Comes after the reader count is final, since it depends on it.
    if (fileLimit > 0)
        settings.maxConnections =
            int(std::clamp<qint64>(fileLimit - 64 - 2 * qint64(readerCount), 16, 1 << 20));
    // A loopback listener answers only requests naming loopback, the host of --public-url
    // or an --allowed-host (a proxy's upstream name); any listener with --allowed-host too.
    settings.checkHost = listen->address.isLoopback() || !allowedHosts.isEmpty();
    const auto allowName = [&settings](const QString &host) {
        // Brings a name into a single form before it is compared or stored: an IPv6 address gets
        // its brackets back, because QUrl::host() drops them, and other names become lower-case
        // ASCII, international ones in their xn-- form. A name toAce() rejects comes out empty and
        // is skipped, and duplicates are not added.
        const QByteArray name = host.contains(QLatin1Char(':'))
                                    ? '[' + host.toLower().toLatin1() + ']'
                                    : QUrl::toAce(host.toLower());
        if (!name.isEmpty() && !settings.allowedHosts.contains(name))
            settings.allowedHosts.append(name);
    };
    if (!publicHost.isEmpty()) allowName(publicHost);
    for (const QString &host : allowedHosts) {
        const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
        const QString bare = bracketed ? host.mid(1, host.size() - 2) : host;
        // Lets the URL parser judge the name. "proxy:8080" is refused because the parsed host is
        // just "proxy", and "proxy/x" because the host differs and a path appears. For "[::1]" the
        // parser's host has no brackets, so it is compared with `bare`.
        const QUrl probe(QStringLiteral("http://") + host, QUrl::StrictMode);
        if (bare.isEmpty() || !probe.isValid() || probe.host() != bare.toLower() ||
            probe.port() != -1 || !probe.path().isEmpty()) {
            fail(QStringLiteral("--allowed-host wants a host name without port: ") + host);
            return 2;
        }
        allowName(bare);
    }
    // The account lookup for the listener goes to the records server itself. The reference stays
    // valid because the listener made below is a child of `server`.
    settings.accountOf = [&server](const QByteArray &authorization) {
        return server.accountOf(authorization);
    };
    if (opt.contains(QStringLiteral("max-connections-per-address"))) {
        bool ok = false;
        settings.maxConnectionsPerAddress =
            opt.value(QStringLiteral("max-connections-per-address")).toInt(&ok);
        if (!ok || settings.maxConnectionsPerAddress < 1) {
            fail(QStringLiteral("--max-connections-per-address wants a number of 1 or more"));
            return 2;
        }
    }
    for (const QString &proxy : trustedProxies) {
        QHostAddress a;
        // Takes literal addresses, not host names: setAddress() does no lookup, so a proxy given
        // by name is refused.
        if (!a.setAddress(proxy)) {
            fail(QStringLiteral("--trusted-proxy wants an IP address: ") + proxy);
            return 2;
        }
        settings.trustedProxies.append(a);
    }

    // Owned by `server` as its QObject parent, hence the plain new without a delete. The settings
    // are complete at this point; add new ones above this line.
    auto *tcp = new GatedTcpServer(settings, &server);
    if (tls) {
        // Set before listen(), so no connection can be accepted before the certificate is in
        // place.
        tcp->setTls(identity.configuration);
        fail(QStringLiteral("certificate %1 valid until %2")
                 .arg(certPath, TlsIdentity::dateText(identity.notAfter)),
             serverlog::Info);
    }
    // A renewed certificate is read again on SIGHUP; connections made meanwhile keep theirs.
    const auto reload = [&] {
        // Runs from the event loop started below, while the locals of serve() it refers to still
        // exist. It must not be kept for use after serve() returns.
        if (!tls) {
            fail(QStringLiteral("SIGHUP: no certificate to read again (plain http)"),
                 serverlog::Notice);
            return;
        }
        // Loaded and checked in full before anything is swapped, with the same host name and clock
        // as at the start, so a half-written or expired file cannot displace a working
        // certificate.
        const TlsIdentity renewed = TlsIdentity::load(certPath, keyPath, publicHost, clock.now());
        if (!renewed.ok()) {
            fail(QStringLiteral("reload failed, keeping the certificate in use: ") + renewed.error);
            return;
        }
        tcp->setTls(renewed.configuration);
        fail(QStringLiteral("reloaded the certificate %1, valid until %2")
                 .arg(certPath, TlsIdentity::dateText(renewed.notAfter)),
             serverlog::Notice);
    };
    if (!tcp->listen(listen->address, listen->port)) {
        fail(QStringLiteral("cannot listen on %1: %2")
                 .arg(opt.value(QStringLiteral("listen")), tcp->errorString()));
        return 1;
    }
    // Setting the handler after listen() leaves no gap: connections wait in the system's queue
    // until the event loop runs, and that starts further down.
    tcp->setHandler([&server](const HttpRequest &request, gate::Answer answer) {
        server.handle(request, std::move(answer));
    });
    const QString base =
        QStringLiteral("%1://%2:%3")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), listen->host)
            .arg(tcp->serverPort());
    server.setBaseUrl(base);
    // The address for attachments is the public one when given, else the address listened on. The
    // checks above allow the second case only on loopback and without a trusted proxy.
    server.attachments().setPublicUrl(publicUrl.isEmpty() ? base : publicUrl);

    // Replaces the ignoring of SIGHUP set at the top. It comes once the listener exists, because a
    // reload uses it.
    if (!handleSignals(reload)) {
        fail(QStringLiteral("cannot set up signal handling"));
        return 1;
    }

    fail(QStringLiteral("at most %1 connections, %2 from one address (open-file limit %3)")
             .arg(settings.maxConnections)
             .arg(settings.maxConnectionsPerAddress)
             .arg(fileLimit),
         serverlog::Info);
    // The stored records against the size and depth limits, while the server serves.
    std::optional<BackgroundRecordCheck> recordCheck;
    // Given the database's name, not `storage`. It sits in an optional so that it can be ended at
    // a chosen point in the shutdown, before the end of the scope.
    recordCheck.emplace(database);
    // Goes to standard output, apart from the log, and is flushed at once: into a pipe the line
    // would otherwise stay in the buffer while the server runs.
    std::printf("listening on %s\n", base.toUtf8().constData());
    std::fflush(stdout);
    if (clock.isTestClock())
        fail(QStringLiteral("test clock in use (DARTA_SERVER_TEST_NOW)"), serverlog::Warning);
    if (qEnvironmentVariableIsSet("DARTA_SERVER_TEST_MAX_PAGES"))
        fail(QStringLiteral("test page limit in use (DARTA_SERVER_TEST_MAX_PAGES)"),
             serverlog::Warning);

    if (qEnvironmentVariableIsSet("DARTA_SERVER_TEST_CHANGES_WAIT_MS"))
        fail(QStringLiteral("test wait for changes in use (DARTA_SERVER_TEST_CHANGES_WAIT_MS)"),
             serverlog::Warning);
    if (qEnvironmentVariableIsSet("DARTA_SERVER_TEST_HOLD_RECORD_CHECK"))
        fail(QStringLiteral("test hold of the record check in use "
                            "(DARTA_SERVER_TEST_HOLD_RECORD_CHECK)"),
             serverlog::Warning);

    // Blocks until quit() is called, which the signal notifier does; the lines after it are the
    // orderly shutdown.
    const int rc = QCoreApplication::exec();
    recordCheck.reset(); // before the database closes
    // Stop taking connections, let written answers go out, then close the database.
    tcp->close();
    // close() ends the listening but not the connections already made, so these are found as
    // children of the listener. Each with unsent bytes may take up to two seconds, one after the
    // other, so many slow clients lengthen the shutdown.
    for (QTcpSocket *s : tcp->findChildren<QTcpSocket *>()) {
        if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0)
            s->waitForBytesWritten(2000);
        s->disconnectFromHost();
    }
    storage.close();
    return rc;
}

// The value of `--NAME` on a command line, or empty.
QString optionValue(const QStringList &args, const QString &name)
{
    // The index must be at least 2, past the program's name and the subcommand. An option that is
    // missing, or stands last without a value, gives an empty text.
    const qsizetype i = args.indexOf(QStringLiteral("--") + name);
    return i >= 2 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// Every command that opens a SQLite database holds the lock serve holds, so
// that restore never replaces a file in use; false when a restore runs.
bool holdDatabase(DatabaseLock &lock, const QString &database)
{
    if (database.isEmpty()) return true; // the command's own checks refuse it
    QString why;
    // The shared mode lets commands run beside a serving process. The lock belongs to the caller,
    // which must keep it until its work on the database is over.
    if (lock.acquire(database, DatabaseLock::Mode::Shared, &why)) return true;
    fail(why);
    return false;
}

// Opens the database, lets seedDemo fill it and prints the resulting accounts to standard output,
// while errors go to the log. A missing "files" or "attachments" is passed on as an empty text.
int seed(const QHash<QString, QString> &opt)
{
    if (!opt.contains(QStringLiteral("database"))) return usage();
    SqlStorage storage(opt.value(QStringLiteral("database")));
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    ServerClock clock;
    const DemoResult r = seedDemo(storage, clock, opt.value(QStringLiteral("files")),
                                  opt.value(QStringLiteral("attachments")));
    if (!r.ok) {
        fail(QStringLiteral("seed-demo: ") + r.error);
        return 1;
    }
    std::printf("seeded %d darta and %d chalani records\n", r.dartas, r.chalanis);
    for (const DemoUser &u : r.users)
        std::printf("demo user: phone %s, password %s, department %s, name %s\n",
                    u.phone.toUtf8().constData(), u.password.toUtf8().constData(),
                    u.departmentId.toUtf8().constData(), u.name.toUtf8().constData());
    return 0;
}

} // namespace

// Picks the subcommand from the first argument and returns the exit code of the process. Most
// branches go the same way: parse the options, take the shared lock, run the command, and turn its
// code for wrong usage into the usage text.
int cli::run(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Request bodies of up to a megabyte (upload parts) come and go many times
    // a second: kept in the heap and reused, instead of each one mapped afresh
    // and faulted in page by page.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // Keeps up to 16 MiB of freed memory at the top of the heap, so that releasing one body does
    // not shrink the heap just before the next makes it grow.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
    // Must exist before arguments() is called and before serve(), whose signal notifier and event
    // loop belong to it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("darta-server"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) return usage();
    // Answered before libsodium is started, so the version can be asked for even where that fails.
    if (args.at(1) == QLatin1String("--version")) {
        std::puts("darta-server " DC_VERSION);
        return 0;
    }
    if (!secrets::init()) {
        fail(QStringLiteral("libsodium cannot start"));
        return 1;
    }
    const QString command = args.at(1);
    // serve, backup and restore take their own.
    DatabaseLock databaseLock, secondLock;
    if (command == QLatin1String("serve")) {
        // The first list holds options taking one value, the second those that may be repeated and
        // are read with all(). Other commands add a third for flags without a value.
        const auto o = parseOptions(
            args,
            {{"database", "listen", "tls-cert", "tls-key", "files", "max-connections-per-address",
              "max-tokens-per-user", "attachments", "max-attachment-bytes", "public-url",
              "max-upload-bytes-per-day", "database-connections", "render-cache-megabytes"},
             {"trusted-proxy", "allowed-host"}});
        if (!o) return usage();
        return serve(o->values, o->all(QStringLiteral("trusted-proxy")),
                     o->all(QStringLiteral("allowed-host")));
    }
    if (command == QLatin1String("add-user")) {
        const auto o = parseOptions(
            args, {{"database", "phone", "name", "department-id", "ward"}, {}, {"admin"}});
        if (!o) return usage();
        // The lock lives in run(), not in this block, so it is held from before the command opens
        // the database until run() returns.
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("database")))) return 1;
        const int rc = addUserCommand(*o);
        return rc == kUsage ? usage() : rc;
    }
    if (command == QLatin1String("set-user")) {
        const auto o = parseOptions(
            args, {{"database", "phone"}, {}, {"admin", "no-admin", "disable", "enable"}});
        if (!o) return usage();
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("database")))) return 1;
        // The last argument tells the two commands sharing this function apart: false here, true
        // for set-password.
        const int rc = changeUserCommand(*o, false);
        return rc == kUsage ? usage() : rc;
    }
    if (command == QLatin1String("set-password")) {
        const auto o = parseOptions(args, {{"database", "phone"}});
        if (!o) return usage();
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("database")))) return 1;
        const int rc = changeUserCommand(*o, true);
        return rc == kUsage ? usage() : rc;
    }
    if (command == QLatin1String("seed-demo")) {
        const auto o = parseOptions(args, {{"database", "files", "attachments"}});
        if (!o) return usage();
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("database")))) return 1;
        return seed(o->values);
    }
    if (command == QLatin1String("backup")) {
        const auto o = parseOptions(args, {{"database", "output", "attachments"}});
        // Both names are required and are checked here, because backup() is handed plain texts in
        // which a missing option would look like an empty one.
        if (!o || !o->has(QStringLiteral("database")) || !o->has(QStringLiteral("output")))
            return usage();
        return databasefile::backup(o->value(QStringLiteral("database")),
                                    o->value(QStringLiteral("output")),
                                    o->value(QStringLiteral("attachments")));
    }
    if (command == QLatin1String("import")) {
        // The whole command line goes to importCommand, which parses it itself, so the database's
        // name is picked out beforehand just for the lock.
        if (!holdDatabase(databaseLock, optionValue(args, QStringLiteral("database")))) return 1;
        return importCommand(args);
    }
    if (command == QLatin1String("restore")) {
        const auto o = parseOptions(args, {{"database", "input", "attachments"}});
        if (!o || !o->has(QStringLiteral("database")) || !o->has(QStringLiteral("input")))
            return usage();
        return databasefile::restore(o->value(QStringLiteral("database")),
                                     o->value(QStringLiteral("input")),
                                     o->value(QStringLiteral("attachments")));
    }
    if (command == QLatin1String("set-counter")) {
        const auto o = parseOptions(args, {{"database", "kind", "fiscal-year", "next"}});
        if (!o) return usage();
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("database")))) return 1;
        const int rc = setCounterCommand(*o);
        // A negative code asks for the usage text; zero and above is the exit code.
        return rc < 0 ? usage() : rc;
    }
    if (command == QLatin1String("copy")) {
        const auto o = parseOptions(args, {{"from", "to"}});
        if (!o) return usage();
        // Each database needs a lock object of its own. The source comes first, and if it cannot
        // be held the target is not tried.
        if (!holdDatabase(databaseLock, o->value(QStringLiteral("from"))) ||
            !holdDatabase(secondLock, o->value(QStringLiteral("to"))))
            return 1;
        const int rc = copyCommand(*o);
        return rc < 0 ? usage() : rc;
    }
    // Reached by an unknown subcommand, since each branch above returns.
    return usage();
}
