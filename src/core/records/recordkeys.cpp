// The romanised search keys of a register list, built once when it is read.
#include "records/recordlistdata.h"
#include "records/searchquery.h"

#include <QList>
#include <QtConcurrent/QtConcurrentMap>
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
};

void foldPart(const RecordList::Data &data, Part &part)
{
    part.ends.reserve(size_t(part.end - part.begin) * kLowerSlots);
    for (qsizetype i = part.begin; i < part.end; ++i) {
        for (int k = 0; k < kLowerSlots; ++k) {
            appendRomanised(data.view(data.span(i, RecordList::FieldCount + k)), part.keys);
            part.ends.push_back(quint32(part.keys.size()));
        }
    }
}

} // namespace

void buildSearchKeys(RecordList::Data &data)
{
    const qsizetype n = qsizetype(data.slices.size());
    QList<Part> parts;
    for (qsizetype b = 0; b < n; b += kPart)
        parts.append(Part{b, std::min(n, b + kPart), {}, {}});
    const RecordList::Data &read = data;
    if (parts.size() > 1)
        QtConcurrent::blockingMap(parts, [&read](Part &p) { foldPart(read, p); });
    else if (!parts.isEmpty())
        foldPart(read, parts.front());
    size_t total = 0;
    for (const Part &p : parts)
        total += p.keys.size();
    // A key is never longer than its lower-cased text, so the ends fit.
    data.keys.reserve(total);
    data.keyEnds.reserve(size_t(n) * kLowerSlots);
    for (Part &p : parts) {
        const quint32 base = quint32(data.keys.size());
        data.keys.append(p.keys);
        for (const quint32 e : p.ends)
            data.keyEnds.emplace_back(base + e);
        p = Part{};
    }
}

} // namespace records
