// The register book of a 100,000-record register: the time to lay it out
// and write it, and the process's peak memory beside the register's JSON.
// A plain program (not part of the tests):
//   bench_print [records] [threads] [OUT.pdf]   (defaults: 100000, one per core,
//   a temporary file)
#include "print/registerbook.h"
#include "records/recordlist.h"
#include "registerdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <numeric>

namespace {

// The kernel's figure for this process's peak resident memory, in bytes.
qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ')[0].toLongLong() * 1024;
    return -1;
}

double mb(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    QByteArray json = benchdata::makeRegister(n);
    const qint64 jsonBytes = json.size();
    QElapsedTimer timer;
    timer.start();
    const RecordList list = RecordList::fromJson(std::move(json));
    const qint64 parseMs = timer.elapsed();
    std::vector<qsizetype> rows(size_t(list.size()));
    std::iota(rows.begin(), rows.end(), 0);
    const qint64 before = peakRss();

    QTemporaryDir dir;
    const QString path =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath(QStringLiteral("book.pdf"));
    print::BookOptions options;
    options.threads = threads;
    options.fiscalYear = QStringLiteral("2081/82");
    timer.restart();
    // The first half of the progress is the measuring of the rows (on every
    // thread), the second the drawing and writing of the pages.
    qint64 measuredMs = -1;
    const print::BookResult result =
        print::writeRegisterBook(path, list, rows, options, [&](qsizetype done, qsizetype total) {
            if (measuredMs < 0 && done >= total / 2) measuredMs = timer.elapsed();
        });
    const qint64 printMs = timer.elapsed();
    const qint64 peak = peakRss();

    std::printf("records                 %d (JSON %.1f MB, parsed in %lld ms)\n", n, mb(jsonBytes),
                static_cast<long long>(parseMs));
    std::printf("threads                 %s\n",
                threads > 0 ? QByteArray::number(threads).constData() : "one per core (at most 8)");
    std::printf("book                    %d pages, %.1f MB\n", result.pages,
                mb(QFile(path).size()));
    std::printf("lay out and write       %.2f s   (target: under 40 s)\n", printMs / 1000.0);
    std::printf("  of which rows measured %.2f s, pages drawn and written %.2f s\n",
                measuredMs / 1000.0, (printMs - measuredMs) / 1000.0);
    std::printf("peak memory before      %.1f MB\n", mb(before));
    std::printf("peak memory             %.1f MB = %.2f x the JSON   (target: under 3x)\n",
                mb(peak), double(peak) / double(jsonBytes));
    return 0;
}
