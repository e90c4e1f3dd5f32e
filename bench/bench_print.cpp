// The register book of a 100,000-record register: the time to lay it out
// and write it, and the process's peak memory beside the register's JSON;
// then a book of records at the server's limits (subjects of many short
// lines, each row running over many pages), whose time should follow its
// page count. A plain program (not part of the tests):
//   bench_print [records] [threads] [OUT.pdf|-] [lines] [tall records]
//   (defaults: 100000, one per core, a temporary file, 21000 lines, 4 records;
//   0 records skips the first book)
#include "print/registerbook.h"
#include "records/recordlist.h"
#include "registerdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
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

// `count` records whose subject is `lines` short lines ("1\n" and so on:
// 21,000 of them are 63 KB of JSON, within the server's 64 KB a record), a
// long sender and long remarks.
QByteArray tallRegister(int lines, int count)
{
    QByteArray subject;
    subject.reserve(lines * 3);
    for (int l = 0; l < lines; ++l)
        subject += QByteArray::number(l % 10) + "\\n";
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        out += "{\"dartaNumber\":" + QByteArray::number(i + 1) + ",\"financialYear\":\"2081/82\"";
        out += ",\"subject\":\"" + subject + "\"";
        out += ",\"receiverInfo\":\"" + QByteArray("जिल्ला प्रशासन कार्यालय ").repeated(40) + "\"";
        out += ",\"remarks\":\"" + QByteArray("कैफियत ").repeated(100) + "\"}";
    }
    return out + "]";
}

// Prints the book of `list` and its figures.
void printBook(const RecordList &list, int threads, const QString &path)
{
    std::vector<qsizetype> rows(size_t(list.size()));
    std::iota(rows.begin(), rows.end(), 0);
    print::BookOptions options;
    options.threads = threads;
    QElapsedTimer timer;
    timer.start();
    qint64 measuredMs = -1;
    const print::BookResult result =
        print::writeRegisterBook(path, list, rows, options, [&](qsizetype done, qsizetype total) {
            if (measuredMs < 0 && done >= total / 2) measuredMs = timer.elapsed();
        });
    const qint64 ms = timer.elapsed();
    std::printf("  book                  %d pages, %.1f MB\n", result.pages,
                mb(QFile(path).size()));
    std::printf("  lay out and write     %.2f s = %.1f ms a page\n", ms / 1000.0,
                double(ms) / std::max(1, result.pages));
    std::printf("    of which rows measured %.2f s, pages drawn and written %.2f s\n",
                measuredMs / 1000.0, (ms - measuredMs) / 1000.0);
}

// The book of a register shaped like the demo data, `n` records.
void printRegister(int n, int threads, const QString &path)
{
    QByteArray json = benchdata::makeRegister(n);
    const qint64 jsonBytes = json.size();
    QElapsedTimer timer;
    timer.start();
    const RecordList list = RecordList::fromJson(std::move(json));
    const qint64 parseMs = timer.elapsed();
    std::vector<qsizetype> rows(size_t(list.size()));
    std::iota(rows.begin(), rows.end(), 0);
    const qint64 before = peakRss();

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
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    const int tallLines = argc > 4 ? std::atoi(argv[4]) : 21000;
    const int tallRecords = argc > 5 ? std::atoi(argv[5]) : 4;
    QTemporaryDir dir;
    const QString path = argc > 3 && std::strcmp(argv[3], "-") != 0
                             ? QString::fromLocal8Bit(argv[3])
                             : dir.filePath(QStringLiteral("book.pdf"));
    if (n > 0) printRegister(n, threads, path);
    if (tallRecords > 0) {
        std::printf("records at the server's limits: %d, each a subject of %d lines "
                    "(%.1f KB of JSON)\n",
                    tallRecords, tallLines, tallLines * 3 / 1024.0);
        printBook(RecordList::fromJson(tallRegister(tallLines, tallRecords)), threads,
                  dir.filePath(QStringLiteral("tall.pdf")));
    }
    std::printf("peak memory             %.1f MB\n", mb(peakRss()));
    return 0;
}
