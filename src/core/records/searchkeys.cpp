// The romanised search keys of a register list, built once when it is read.
#include "records/searchkeys.h"
#include "base/inparts.h"
#include "records/recordlistdata.h"
#include "records/searchquery.h"

#include <QList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace records {

namespace {

constexpr qsizetype kPart = 8192; // records per part of a large list

struct Part
{
    qsizetype begin = 0, end = 0;
    std::string keys;
    std::vector<quint32> ends; // relative to the part's first key
    std::vector<quint8> latin; // per record
};

void foldPart(const RecordList &list, Part &part)
{
    part.ends.reserve(size_t(part.end - part.begin) * kLowerSlots);
    part.latin.reserve(size_t(part.end - part.begin));
    for (qsizetype i = part.begin; i < part.end; ++i) {
        quint8 latin = 0;
        for (int k = 0; k < kLowerSlots; ++k) {
            const std::string_view text = list.lower(i, kSearched[size_t(k)]);
            if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                latin |= quint8(1u << k);
            appendRomanised(text, part.keys);
            part.ends.push_back(quint32(part.keys.size()));
            part.keys.push_back(kKeySeparator);
        }
        part.latin.push_back(latin);
    }
}

} // namespace

SearchKeys SearchKeys::build(const RecordList &list)
{
    const qsizetype n = list.size();
    SearchKeys out;
    QList<Part> parts;
    for (qsizetype b = 0; b < n; b += kPart)
        parts.append(Part{b, std::min(n, b + kPart), {}, {}});
    // A list is read in a task on the pool: the parts run in this thread and
    // on idle pool threads, never waiting for a queued one.
    Part *const each = parts.data();
    inparts::run(parts.size(), [&](qsizetype i) { foldPart(list, each[i]); });
    size_t total = 0;
    for (const Part &p : parts)
        total += p.keys.size();
    // A key is never longer than its lower-cased text (and the separator
    // than its field's slot), so the ends fit.
    out.m_text.reserve(total);
    out.m_ends.reserve(size_t(n) * kLowerSlots);
    out.m_latin.reserve(size_t(n));
    for (Part &p : parts) {
        const quint32 base = quint32(out.m_text.size());
        out.m_text.append(p.keys);
        for (const quint32 e : p.ends)
            out.m_ends.emplace_back(base + e);
        for (const quint8 l : p.latin)
            out.m_latin.emplace_back(l);
        p = Part{};
    }
    return out;
}

std::string_view SearchKeys::keys(qsizetype i, int firstSlot, int lastSlot) const
{
    const size_t first = size_t(i) * kLowerSlots + size_t(firstSlot);
    const size_t last = size_t(i) * kLowerSlots + size_t(lastSlot);
    const quint32 begin = first == 0 ? 0 : m_ends[first - 1] + 1;
    return {m_text.data() + begin, size_t(m_ends[last] - begin)};
}

} // namespace records
