#include "registerview.h"

#include "calendar/isodate.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace views {

namespace {

// A long scan is cut into chunks that the calling thread and a few idle
// threads of the global pool take in turn (the texts of a large register
// lie apart in its response, so one thread mostly waits for memory). The
// calling thread never waits for a helper: once no chunk is left to take,
// it scans again itself any chunk a helper has not finished (a helper may
// have been put off its core), and leaves. So the scan owns copies of what
// it reads, and a helper that finishes late, or starts after the last chunk
// was taken, only touches the shared state. Each chunk's records go to its
// own slot, so the list order holds.
constexpr qsizetype kChunk = 4096;
constexpr qsizetype kSharedFrom = 4 * kChunk;
constexpr int kMaxHelpers = 3;

using ChunkScan = std::function<void(qsizetype, qsizetype, std::vector<qsizetype> &)>;

struct SharedScan
{
    enum State : int { Free, Taken, Done };

    SharedScan(ChunkScan s, qsizetype n)
        : scan(std::move(s)), count(n), chunks((n + kChunk - 1) / kChunk), kept(size_t(chunks)),
          state(new std::atomic<int>[size_t(chunks)])
    {
        for (qsizetype c = 0; c < chunks; ++c)
            state[size_t(c)].store(Free, std::memory_order_relaxed);
    }

    void run(qsizetype c, std::vector<qsizetype> &out) const
    {
        const qsizetype begin = c * kChunk;
        scan(begin, std::min(count, begin + kChunk), out);
    }

    // Takes free chunks in turn until none is left.
    void work()
    {
        for (;;) {
            const qsizetype c = next.fetch_add(1);
            if (c >= chunks) return;
            int expected = Free;
            if (!state[size_t(c)].compare_exchange_strong(expected, Taken)) continue;
            run(c, kept[size_t(c)]);
            state[size_t(c)].store(Done, std::memory_order_release);
        }
    }

    const ChunkScan scan;
    const qsizetype count;
    const qsizetype chunks;
    std::vector<std::vector<qsizetype>> kept;
    std::unique_ptr<std::atomic<int>[]> state;
    std::atomic<qsizetype> next{0};
};

// The positions in [0, count) that `scan` keeps, in order; scan(begin, end,
// kept) appends those of [begin, end) to kept.
std::vector<qsizetype> keepInChunks(qsizetype count, ChunkScan scan)
{
    std::vector<qsizetype> kept;
    if (count < kSharedFrom) {
        scan(0, count, kept);
        return kept;
    }
    const auto shared = std::make_shared<SharedScan>(std::move(scan), count);
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int h = 0; h < kMaxHelpers; ++h) {
        if (!pool->tryStart([shared] { shared->work(); })) break;
    }
    shared->work();
    std::vector<qsizetype> again;
    for (qsizetype c = 0; c < shared->chunks; ++c) {
        std::atomic<int> &state = shared->state[size_t(c)];
        int expected = SharedScan::Free;
        if (state.compare_exchange_strong(expected, SharedScan::Taken)) {
            shared->run(c, kept); // a helper took its number but not the chunk
        } else if (expected == SharedScan::Done) {
            const auto &part = shared->kept[size_t(c)];
            kept.insert(kept.end(), part.begin(), part.end());
        } else { // a helper is on it: scan it again rather than wait
            again.clear();
            shared->run(c, again);
            kept.insert(kept.end(), again.begin(), again.end());
        }
    }
    return kept;
}

} // namespace

bool matches(const RecordList &list, qsizetype i, RecordList::Field numberField,
             const records::SearchQuery &query)
{
    constexpr RecordList::Field texts[] = {RecordList::Subject, RecordList::ReceiverInfo,
                                           RecordList::DocumentType};
    if (query.isReceiptCode()) return query.codeMatches(list, i, numberField);
    if (query.inText(list.lower(i, numberField))) return true;
    if (query.romanisedKey().empty()) {
        for (const RecordList::Field f : texts)
            if (query.inText(list.lower(i, f))) return true;
        return false;
    }
    // A romanised query (Latin letters) reads the short keys of the texts
    // in one run, and as typed only the texts that hold Latin letters.
    if (query.inKey(list.textSearchKeys(i))) return true;
    for (const RecordList::Field f : texts)
        if (list.hasLatin(i, f) && query.inText(list.lower(i, f))) return true;
    return false;
}

std::vector<qsizetype> keepMatching(const RecordList &list,
                                    const std::vector<qsizetype> &candidates,
                                    RecordList::Field numberField,
                                    const records::SearchQuery &query)
{
    if (query.isEmpty()) return candidates;
    return keepInChunks(qsizetype(candidates.size()),
                        [list, candidates, numberField, query](qsizetype begin, qsizetype end,
                                                               std::vector<qsizetype> &kept) {
                            for (qsizetype p = begin; p < end; ++p) {
                                const qsizetype i = candidates[size_t(p)];
                                if (matches(list, i, numberField, query)) kept.push_back(i);
                            }
                        });
}

QString formatValue(const Record *value, Emptiness rule)
{
    if (!value || value->is_null()) return notAvailable;
    const std::optional<QString> text = records::textForm(*value);
    if (!text) return notAvailable;
    const bool empty = rule == Emptiness::Trimmed ? text->trimmed().isEmpty() : text->isEmpty();
    if (empty) return notAvailable;
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("हो (Yes)") : QStringLiteral("होइन (No)");
    if (bs::looksLikeIsoDate(*text)) {
        if (std::optional<QString> bsDate = bs::isoToBsText(*text)) return *bsDate;
    }
    return *text;
}

QString formatValue(const Record &record, std::string_view key, Emptiness rule)
{
    if (!record.is_object()) return notAvailable;
    const auto it = record.find(key);
    return formatValue(it == record.end() ? nullptr : &*it, rule);
}

} // namespace views
