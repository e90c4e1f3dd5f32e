// Register load figures for 100,000 records (generated here, Devanagari
// subjects): simdjson's DOM parse of the bytes (the limit), our bytes ->
// RecordList, the cache write against a plain file write of the same bytes,
// and the longest stretch the UI thread is busy during a whole load
// (HTTP from a local server, parse off the thread, cache write).
#include "backend/registers/registryservice.h"
#include "platform/preferencesstore.h"
#include "platform/securestore.h"
#include "records/recordlist.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray makeRegister(int count)
{
    const QByteArray subjects[] = {
        QStringLiteral("आर्थिक वर्ष २०८१/८२ को बजेट कार्यान्वयन सम्बन्धमा स्थानीय तहलाई जानकारी").toUtf8(),
        QStringLiteral("वडा कार्यालयको भवन मर्मतका लागि निर्माण सामग्री खरिद गर्ने सम्बन्धी पत्र").toUtf8(),
        QStringLiteral("सामाजिक सुरक्षा भत्ता वितरण तथा लाभग्राहीको विवरण अद्यावधिक गर्ने बारे").toUtf8(),
    };
    const QByteArray office = QStringLiteral("काठमाडौं महानगरपालिका, वडा नं. ").toUtf8();
    const QByteArray remark = QStringLiteral("तत्काल कारबाहीका लागि सम्बन्धित शाखामा पठाइयो").toUtf8();
    QByteArray out;
    out.reserve(qsizetype(count) * 760);
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        out +=
            R"({"id":)" + QByteArray::number(i + 1) + R"(,"dartaNumber":")" +
            QByteArray::number(i + 1) + R"(","subject":")" + subjects[i % 3] +
            R"(","documentDate":"2024-0)" + QByteArray::number(1 + i % 9) + R"(-1)" +
            QByteArray::number(i % 10) + R"(","receiverInfo":")" + office +
            QByteArray::number(1 + i % 32) +
            R"(","receiverName":"राम बहादुर थापा",)"
            R"("documentType":"पत्र","isConfidential":)" +
            (i % 7 ? "false" : "true") + R"(,"remarks":")" + remark +
            R"(","attachedFile":"C:\\Users\\clerk\\Documents\\scan_)" + QByteArray::number(i) +
            R"(.pdf","financialYear":"2081/82",)"
            R"("createdAt":"2024-05-01T10:20:30.000Z","updatedAt":"2024-05-02T11:00:00.000Z",)"
            R"("createdBy":{"id":3,"name":"सीता शर्मा"},"registrationUnit":{"department":{"name":"प्रशासन शाखा"}}})";
    }
    out += ']';
    return out;
}

template <typename F> double bestOf(int runs, F f)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Answers every request with the whole register, Content-Length first.
class RegisterServer : public QTcpServer
{
public:
    explicit RegisterServer(QByteArray body) : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(m_body.size()) + "\r\n\r\n");
                    s->write(m_body);
                });
            }
        });
    }

private:
    QByteArray m_body;
};

QCoro::Task<void> loadOnce(RegistryService service, int *count)
{
    auto loading = service.getRecords(RegisterKind::Darta);
    const RecordList list = co_await loading;
    *count = int(list.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = 100000;
    const QByteArray bytes = makeRegister(count);
    std::printf("register: %d records, %.1f MB\n", count, bytes.size() / 1e6);

    // 1. simdjson DOM parse of the same bytes (parser reused, as the limit).
    simdjson::dom::parser parser;
    simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
    const double dom = bestOf(5, [&] {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root)) std::abort();
    });

    // 2. Our path: response bytes -> RecordList ready for the views.
    qsizetype size = 0;
    double ours = 1e18;
    for (int i = 0; i < 5; ++i) {
        // As the HTTP layer hands it over: one buffer with spare room for the parser.
        QByteArray response;
        response.reserve(bytes.size() + 64);
        response.append(bytes);
        QElapsedTimer t;
        t.start();
        const RecordList list = RecordList::fromJson(std::move(response));
        ours = std::min(ours, t.nsecsElapsed() / 1e6);
        size = list.size();
    }
    if (size != count) std::abort();

    // 3. Cache write (atomic) against a plain file write.
    QTemporaryDir dir;
    FilePreferencesStore store(dir.path());
    // As the store writes a register copy (atomic, not synced: a cache).
    const double cache = bestOf(
        5, [&] { FilePreferencesStore::writeFile(store.pathFor("cached_dartas"), bytes, false); });
    const double synced =
        bestOf(5, [&] { FilePreferencesStore::writeFile(store.pathFor("settings"), bytes); });
    const double plain = bestOf(5, [&] {
        QFile f(dir.filePath("plain.json"));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
        f.close();
    });

    std::printf("simdjson DOM parse         : %8.1f ms\n", dom);
    std::printf("bytes -> RecordList        : %8.1f ms  (%.2fx the DOM parse; target <= 2x)\n",
                ours, ours / dom);
    std::printf("cache write (atomic)       : %8.1f ms\n", cache);
    std::printf("plain file write           : %8.1f ms  (cache write %.2fx; target <= 2x)\n", plain,
                cache / plain);
    std::printf("synced write (QSaveFile)   : %8.1f ms  (other preferences)\n", synced);

    // 4. The longest UI-thread stretch during a full load: a 1 ms timer on
    // the UI thread records the largest gap between its ticks.
    // The server runs on a thread of its own: writing 92 MB into a socket
    // buffer would otherwise be counted as a stall of the client's thread.
    QThread serverThread;
    serverThread.start();
    RegisterServer server(bytes);
    server.moveToThread(&serverThread);
    quint16 serverPort = 0;
    QMetaObject::invokeMethod(
        &server,
        [&] {
            server.listen(QHostAddress::LocalHost, 0);
            serverPort = server.serverPort();
        },
        Qt::BlockingQueuedConnection);
    QNetworkAccessManager nam;
    MemorySecureStore secure;
    FilePreferencesStore prefs(dir.path());
    ServiceContext context{
        &nam, &secure, &prefs,
        ServerAddress::parse(QStringLiteral("http://127.0.0.1:%1").arg(serverPort)), 60000};
    double worstGap = 0, total = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double gap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, (now - last) / 1e6);
            last = now;
        });
        tick.start();
        int loaded = 0;
        QCoro::waitFor(loadOnce(RegistryService(context), &loaded));
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, (now - last) / 1e6);
        if (loaded != count) std::abort();
        worstGap = std::max(worstGap, gap);
        total = clock.nsecsElapsed() / 1e6;
    }
    std::printf("full load over HTTP        : %8.1f ms (last run)\n", total);
    std::printf("longest UI-thread stretch  : %8.1f ms  (target <= 16 ms)\n", worstGap);
    QMetaObject::invokeMethod(
        &server, [&] { server.close(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
