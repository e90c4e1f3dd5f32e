// Register views with 100,000 records: the cost of one keystroke's
// re-filter (Devanagari, Latin and romanised queries) against a plain scan
// of the prepared lower-case texts, the time to build the romanised keys
// and to order the register, the cost of formatting a screenful of rows,
// and the memory of the loaded register (keys included) against its JSON
// size; and what one change set from another client costs the receiving
// client with change cursors (merged into the list, ordered again). Prints
// its figures; not part of ctest.
#include "backend/registers/registercopy.h"
#include "records/recordlist.h"
#include "records/searchkeys.h"
#include "registerdata.h"
#include "views/registerorder.h"
#include "views/registerview.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Resident memory of the process, in bytes.
size_t residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

template <typename F> double medianMs(int runs, F &&f)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

size_t plainScan(const RecordList &list, std::string_view q)
{
    size_t hits = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        hits += records::textHolds(list.lower(i, RecordList::Subject), q) ||
                records::textHolds(list.lower(i, RecordList::DartaNumber), q) ||
                records::textHolds(list.lower(i, RecordList::ReceiverInfo), q) ||
                records::textHolds(list.lower(i, RecordList::DocumentType), q);
    }
    return hits;
}

} // namespace

int main()
{
    const int n = 100000;
    const size_t heap0 = heapInUse();
    QByteArray json = benchdata::makeRegister(n);
    const qsizetype jsonSize = json.size();

    // Parsed on a thread of its own, as the client parses off the UI thread;
    // the reader kept for the next list is measured apart.
    RecordList list;
    double parseMs = 0;
    size_t withReader = 0;
    std::thread worker([&] {
        QElapsedTimer parse;
        parse.start();
        list = RecordList::fromJson(std::move(json));
        parseMs = double(parse.nsecsElapsed()) / 1e6;
        withReader = heapInUse() - heap0;
    });
    worker.join();
    const size_t residentWithReader = residentBytes();
    RecordList::releaseSpareReader();
    const size_t residentReader =
        residentWithReader - std::min(residentWithReader, residentBytes());
    const size_t held = heapInUse() - heap0;
    std::printf("records: %lld, JSON: %.1f MB, parse (off the UI thread): %.0f ms\n",
                (long long)list.size(), double(jsonSize) / 1e6, parseMs);
    std::printf("memory held by the loaded register: %.1f MB = %.2fx its JSON size "
                "(target <= 2x)\n",
                double(held) / 1e6, double(held) / double(jsonSize));
    std::printf("  plus the reader kept for the next list: %.1f MB allocated, of which %.1f MB "
                "resident (its index of the last list)\n",
                double(withReader - std::min(withReader, held)) / 1e6,
                double(residentReader) / 1e6);

    // The keys as the reader builds them (the parse above includes them),
    // on a thread of their own.
    double keysMs = 0;
    size_t keyBytes = 0;
    std::thread keysWorker([&] {
        keysMs = medianMs(5, [&] { keyBytes = records::SearchKeys::build(list).bytes(); });
    });
    keysWorker.join();
    std::printf("romanised search keys (part of the parse, off the UI thread): %.0f ms, "
                "%.1f MB\n",
                keysMs, double(keyBytes) / 1e6);
    double orderMs = 0;
    std::thread orderWorker([&] {
        orderMs = medianMs(5, [&] { (void)views::registerOrder(list, RecordList::DartaNumber); });
    });
    orderWorker.join();
    std::printf("newest-first order and fiscal years (off the UI thread): %.0f ms\n", orderMs);

    // One keystroke each: the query as the box holds it after that key; each
    // is a full re-filter (the worst case: typing on narrows the previous
    // matches instead), as the register model runs it: the query prepared,
    // then searched among every record, newest first. The romanised ones
    // match the Latin keys as well.
    const std::vector<qsizetype> newest =
        views::registerOrder(list, RecordList::DartaNumber).newest;
    const auto refilter = [&](const QString &typed) {
        return views::keepMatching(list, newest, RecordList::DartaNumber,
                                   records::SearchQuery(typed));
    };
    const QStringList keystrokes{
        QStringLiteral("ब"),           QStringLiteral("बज"),         QStringLiteral("बजेट"),
        QStringLiteral("a"),           QStringLiteral("AUDIT"),      QStringLiteral("99"),
        QStringLiteral("९९"),          QStringLiteral("मन्त्रालय"),    QStringLiteral("zzz"),
        QStringLiteral("ka"),          QStringLiteral("kar"),        QStringLiteral("karm"),
        QStringLiteral("karmachari"),  QStringLiteral("mantralaya"), QStringLiteral("bajet"),
        QStringLiteral("kaaryaalaya"), QStringLiteral("nagarpalika")};
    double worstFilter = 0, worstRatio = 0;
    std::printf("%-22s %8s %12s %12s %7s\n", "query", "kept", "filter ms", "scan ms", "ratio");
    for (const QString &q : keystrokes) {
        size_t kept = 0;
        const double filterMs = medianMs(21, [&] { kept = refilter(q).size(); });
        const QByteArray prepared = records::preparedQuery(q);
        size_t hits = 0;
        const double scanMs = medianMs(21, [&] {
            hits = plainScan(list, std::string_view(prepared.constData(), size_t(prepared.size())));
        });
        const records::SearchQuery query(q);
        const bool loose = !query.romanisedKey().empty() ||
                           q.contains(QRegularExpression(QStringLiteral("[0-9\u0966-\u096F]")));
        if (hits != kept && !loose) std::printf("  (mismatch: scan %zu, filter %zu)\n", hits, kept);
        const double ratio = filterMs / scanMs;
        worstFilter = std::max(worstFilter, filterMs);
        worstRatio = std::max(worstRatio, ratio);
        std::printf("%-22s %8zu %12.2f %12.2f %7.2f%s\n", qPrintable(q), kept, filterMs, scanMs,
                    ratio, query.romanisedKey().empty() ? "" : "  (romanised)");
    }
    const double allMs = medianMs(21, [&] { (void)refilter(QString()); });
    std::printf("empty query (every record): %.2f ms\n", allMs);
    std::printf("worst keystroke re-filter: %.2f ms (target <= 16 ms); worst ratio to the "
                "plain scan: %.2f (target <= 2)\n",
                worstFilter, worstRatio);

    // A screenful of rows as the table and the grid format them on demand.
    const auto &table = registerTraits(RegisterKind::Darta);
    const double screenMs = medianMs(21, [&] {
        for (qsizetype i = 50000; i < 50030; ++i) {
            const Record r = list.record(i);
            (void)views::formatValue(r, "documentDate", table.emptiness);
            (void)views::formatValue(r, "receiverInfo", table.emptiness);
            (void)views::formatValue(r, "financialYear", table.emptiness);
            (void)views::formatValue(r, "remarks", table.emptiness);
        }
    });
    std::printf("formatting a screenful (30 rows, 4 formatted values each): %.2f ms\n", screenMs);

    // Another client's change set arriving over the change feed: 5 records
    // changed and 5 new, merged into the list and ordered again, on a
    // worker thread as the client does it (the CPU the receiving client
    // spends per change, beside the transfer of those 10 records alone).
    QByteArray changesJson = "[";
    for (int k = 0; k < 10; ++k) {
        if (k) changesJson += ',';
        const int id = k < 5 ? 1000 + k * 7919 : n + 1 + k;
        changesJson += "{\"id\":" + QByteArray::number(id) +
                       ",\"dartaNumber\":" + QByteArray::number(id) + ",\"subject\":\"changed " +
                       QByteArray::number(k) + "\",\"financialYear\":\"2081/82\"}";
    }
    changesJson += ']';
    const RecordList changes = RecordList::fromJson(changesJson);
    double mergeMs = 0, reorderMs = 0;
    std::thread changeWorker([&] {
        RecordList merged;
        mergeMs = medianMs(5, [&] { merged = RegisterCopy::applied(list, changes); });
        reorderMs =
            medianMs(5, [&] { (void)views::registerOrder(merged, RecordList::DartaNumber); });
    });
    changeWorker.join();
    std::printf("one change set of 10 records at %d records: merge %.0f ms + order %.0f ms of "
                "worker CPU (target at 1,000,000: <= 50 ms; the merge re-reads the register, so "
                "it grows with it), %lld bytes received\n",
                n, mergeMs, reorderMs, (long long)changesJson.size());
    return 0;
}
