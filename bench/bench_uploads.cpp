// Upload check of darta-server on loopback: a file (25 MB by default) sent
// through the client's UploadService to a darta-server it starts with
// uploads on, beside a plain copy of the same bytes on the same disk.
// Prints both rates, their ratio (target: the upload at least half the copy)
// and the server's resident memory growth during the upload (target: under
// 8 MB), sampled every few milliseconds from /proc.
//
//   bench_uploads [--megabytes N]
//
// The server binary is the darta-server beside this program (or DARTA_SERVER_BIN).

#include "residentmemory.h"

#include "backend/auth/authservice.h"
#include "backend/uploads/uploadservice.h"
#include "platform/preferencesstore.h"
#include "platform/securestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

QString serverBinary()
{
    const QString env = qEnvironmentVariable("DARTA_SERVER_BIN");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/darta-server")
                         : env;
}

QCoro::Task<void> signIn(ServiceContext context)
{
    const AuthService auth(context);
    auto signingIn = auth.login(QStringLiteral("9800000099"), QStringLiteral("bench-password-1"));
    co_await signingIn;
}

// The address, or the failure's text after "failed: ". A failure is caught
// inside the coroutine, so that waiting for it ends either way.
QCoro::Task<QString> uploadOnce(ServiceContext context, QString path,
                                std::shared_ptr<UploadSession> session)
{
    try {
        auto uploading = UploadService(context).upload(path, session, UploadControl());
        co_return co_await uploading;
    } catch (const std::exception &e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 25;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--megabytes"));
    if (at > 0 && at + 1 < args.size()) megabytes = args.at(at + 1).toLongLong();
    const qint64 size = megabytes * 1024 * 1024;

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("scan.pdf"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        std::mt19937_64 random(7);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 done = 0; done < size; done += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                const quint64 v = random();
                memcpy(block.data() + i, &v, 8);
            }
            f.write(block.constData(), qMin<qint64>(block.size(), size - done));
        }
    }

    // The plain copy: the same bytes read and written once on the same disk.
    int copies = 0;
    const auto copyOnce = [&]() -> double {
        const QString target = dir.filePath(QStringLiteral("copy%1.pdf").arg(copies++));
        QElapsedTimer t;
        t.start();
        if (!QFile::copy(source, target)) return -1;
        QFile c(target);
        if (c.open(QIODevice::ReadWrite)) ::fsync(c.handle()); // as the server's rename is durable
        return t.nsecsElapsed() / 1e9;
    };

    const QString db = dir.filePath(QStringLiteral("bench.sqlite"));
    QProcess add;
    add.start(serverBinary(), {QStringLiteral("add-user"), QStringLiteral("--database"), db,
                               QStringLiteral("--phone"), QStringLiteral("9800000099"),
                               QStringLiteral("--name"), QStringLiteral("Bench")});
    add.write("bench-password-1\n");
    add.closeWriteChannel();
    if (!add.waitForFinished(60000) || add.exitCode() != 0) {
        std::fprintf(stderr, "add-user failed: %s\n", add.readAllStandardError().constData());
        return 1;
    }
    QProcess server;
    server.start(serverBinary(),
                 {QStringLiteral("serve"), QStringLiteral("--database"), db,
                  QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--attachments"), dir.filePath(QStringLiteral("att")),
                  QStringLiteral("--max-attachment-bytes"), QString::number(size)});
    QString base;
    QElapsedTimer wait;
    wait.start();
    while (base.isEmpty() && wait.elapsed() < 30000) {
        server.waitForReadyRead(500);
        const QString out = QString::fromLatin1(server.readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(out);
        if (m.hasMatch()) base = m.captured(1);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "darta-server did not start\n");
        return 1;
    }

    QNetworkAccessManager network;
    MemorySecureStore secure;
    MemoryPreferencesStore preferences;
    ServiceContext context{&network, &secure, &preferences, ServerAddress::parse(base)};
    try {
        QCoro::waitFor(signIn(context));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sign-in failed: %s\n", e.what());
        return 1;
    }
    const qint64 pid = server.processId();
    const qint64 before = residentKb(pid);
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, residentKb(pid)); });
    sampler.start(5);
    // An upload, timed from the call; with `picked`, the file's hash was begun
    // when it was picked and is done by the time the clerk saves.
    const auto uploadOnceTimed = [&](bool picked) -> double {
        auto session = std::make_shared<UploadSession>();
        if (picked) {
            UploadService::prepare(source, *session);
            session->hashes[source].result.waitForFinished();
        }
        QElapsedTimer t;
        t.start();
        const QString url = QCoro::waitFor(uploadOnce(context, source, session));
        if (url.startsWith(QLatin1String("failed: "))) {
            std::fprintf(stderr, "upload %s\n", url.toUtf8().constData());
            return -1;
        }
        return t.nsecsElapsed() / 1e9;
    };
    // Three rounds, each a copy and both uploads; the medians are printed.
    QList<double> copySecs, wholeSecs, pickedSecs;
    qint64 firstPeak = 0; // during the first upload alone
    for (int round = 0; round < 3; ++round) {
        copySecs.append(copyOnce());
        wholeSecs.append(uploadOnceTimed(false));
        if (round == 0) firstPeak = qMax(peak, residentKb(pid));
        pickedSecs.append(uploadOnceTimed(true));
    }
    sampler.stop();
    peak = qMax(peak, residentKb(pid));
    server.terminate();
    server.waitForFinished(5000);
    for (const QList<double> *l : {&copySecs, &wholeSecs, &pickedSecs})
        if (std::any_of(l->begin(), l->end(), [](double v) { return v < 0; })) return 1;
    const auto median = [](QList<double> l) {
        std::sort(l.begin(), l.end());
        return l.at(l.size() / 2);
    };
    const double copy = median(copySecs), whole = median(wholeSecs), picked = median(pickedSecs);

    const double mb = double(size) / (1024 * 1024);
    std::printf("file: %.0f MB, medians of 3 rounds\n", mb);
    std::printf("plain copy: %.3f s, %.1f MB/s\n", copy, mb / copy);
    std::printf(
        "upload, hash taken when the file was picked (parts, complete): %.3f s, %.1f MB/s\n",
        picked, mb / picked);
    std::printf("upload / copy rate: %.2f (target >= 0.50)\n", copy / picked);
    std::printf("upload with the hash taken at saving (hash, parts, complete): %.3f s, %.1f MB/s\n",
                whole, mb / whole);
    std::printf("upload with the hash / copy rate: %.2f\n", copy / whole);
    std::printf("server memory growth during the first upload: %.1f MB (target < 8 MB); "
                "over all six: %.1f MB\n",
                (firstPeak - before) / 1024.0, (peak - before) / 1024.0);
    return 0;
}
