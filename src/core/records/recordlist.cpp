/*
 * Serves a register list's questions from one shared Data block that is filled once and then only
 * read. fromJson has readList parse the bytes into slices and spans, then builds the search keys
 * from those texts; fromRecords writes its records as JSON and takes the same path. Field
 * accessors look up a span and view its text in the bytes or the pool, so the views they return
 * last only while some copy of the list lives.
 */
#include "records/recordlist.h"

#include "records/recordlistdata.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

using records::kMissing;
using records::lowerSlot;
using records::Span;

namespace records {

// Freeing a large register (its bytes and indexes: well over 100 MB for
// 100,000 records) takes the kernel tens of milliseconds. When the last
// reference goes on the UI thread, the freeing is handed to the thread pool.
void releaseData(RecordList::Data *data)
{
    const bool large = data->bytes.size() > (qsizetype(4) << 20);
    QCoreApplication *app = QCoreApplication::instance();
    const auto free = [data] {
        // The received bytes, unless a copy of them is still in use elsewhere.
        if (data->bytes.isDetached()) dropPages(data->bytes.data(), size_t(data->bytes.capacity()));
        delete data;
    };
    // Without an application object, or on any other thread, the data is freed in place.
    if (large && app && QThread::currentThread() == app->thread()) {
        QThreadPool::globalInstance()->start(free);
        return;
    }
    free();
}

} // namespace records

RecordList::RecordList() = default;
RecordList::RecordList(std::shared_ptr<const Data> data) : d(std::move(data)) {}

RecordList RecordList::fromJson(QByteArray utf8)
{
    const std::shared_ptr<Data> data = records::readList(std::move(utf8));
    // The list sees the block as const while `data` stays writable, so the keys set next also
    // appear in the returned list. Building them uses size() and lower(), neither of which reads
    // the keys.
    RecordList list(data);
    // Nobody else holds the data yet; the keys are read from its texts.
    data->keys = records::SearchKeys::build(list);
    return list;
}

void RecordList::releaseSpareReader()
{
    records::releaseSpareReader();
}

RecordList RecordList::fromRecords(const std::vector<Record> &records)
{
    QByteArray text = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) text += ',';
        text += records::toJsonBytes(records[i]);
    }
    text += ']';
    return fromJson(std::move(text));
}

qsizetype RecordList::size() const
{
    // A default-made list has no block. The per-record accessors do not check for that or for the
    // range, so i must lie in 0..size()-1.
    return d ? qsizetype(d->slices.size()) : 0;
}

std::string_view RecordList::rawRecord(qsizetype i) const
{
    const auto &[offset, length] = d->slices[size_t(i)];
    return std::string_view(d->bytes.constData() + offset, size_t(length));
}

Record RecordList::record(qsizetype i) const
{
    const std::string_view raw = rawRecord(i);
    return Record::parse(raw.begin(), raw.end());
}

bool RecordList::has(qsizetype i, Field f) const
{
    return d->span(i, f).length != kMissing;
}

QString RecordList::text(qsizetype i, Field f) const
{
    const std::string_view s = d->view(d->span(i, f));
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string_view RecordList::utf8(qsizetype i, Field f) const
{
    return d->view(d->span(i, f));
}

std::string_view RecordList::lower(qsizetype i, Field f) const
{
    const int slot = lowerSlot(f);
    return d->view(d->span(i, slot >= 0 ? slot : int(f)));
}

std::string_view RecordList::searchKey(qsizetype i, Field f) const
{
    // Key slots count from 0: Subject has lower slot 12, less the 10 view fields gives 2. An
    // unsearched field gives -1 - 10 = -11 and is turned away below.
    const int slot = lowerSlot(f) - FieldCount;
    if (slot < 0 || d->keys.isEmpty()) return {};
    return d->keys.key(i, slot);
}

std::string_view RecordList::textSearchKeys(qsizetype i) const
{
    // keys() returns everything from the first slot to the last, here 2 to 4, so the three fields
    // must stay neighbours in kSearched.
    static_assert(lowerSlot(Subject) + 1 == lowerSlot(ReceiverInfo) &&
                  lowerSlot(ReceiverInfo) + 1 == lowerSlot(DocumentType));
    if (d->keys.isEmpty()) return {};
    return d->keys.keys(i, lowerSlot(Subject) - FieldCount, lowerSlot(DocumentType) - FieldCount);
}

bool RecordList::hasLatin(qsizetype i, Field f) const
{
    const int slot = lowerSlot(f) - FieldCount;
    return slot >= 0 && !d->keys.isEmpty() && d->keys.hasLatin(i, slot);
}

qsizetype RecordList::indexOfId(const QString &id) const
{
    const QByteArray key = id.toUtf8();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    for (qsizetype i = 0; i < size(); ++i) {
        const Span &s = d->span(i, Id);
        // A missing id also views as empty text, so without the length check an empty `id` would
        // match it.
        if (s.length != kMissing && d->view(s) == wanted) return i;
    }
    return -1;
}

bool RecordList::bytesAreBareArray() const
{
    return d && d->bareArray;
}

QByteArray RecordList::toJsonArray() const
{
    if (!d) return QByteArrayLiteral("[]");
    // The copy shares its buffer with the list, which is why releaseData tests isDetached().
    if (d->bareArray) return d->bytes;
    // Two brackets plus a comma per slice: slices of 10 and 20 bytes reserve 34 and fill 33.
    qsizetype total = 2;
    for (const auto &slice : d->slices)
        total += slice.second + 1;
    QByteArray out;
    out.reserve(total);
    out += '[';
    for (size_t i = 0; i < d->slices.size(); ++i) {
        if (i) out += ',';
        out.append(d->bytes.constData() + d->slices[i].first, d->slices[i].second);
    }
    out += ']';
    return out;
}

QByteArray RecordList::toJsonArrayReplacing(qsizetype i, const QByteArray &json) const
{
    QByteArray out;
    // The replaced slice is counted too, so this is an upper bound. `json` goes in unchecked, and
    // an i that matches no record replaces nothing.
    qsizetype total = 2 + json.size();
    for (const auto &slice : d->slices)
        total += slice.second + 1;
    out.reserve(total);
    out += '[';
    for (size_t k = 0; k < d->slices.size(); ++k) {
        if (k) out += ',';
        if (qsizetype(k) == i)
            out += json;
        else
            out.append(d->bytes.constData() + d->slices[k].first, d->slices[k].second);
    }
    out += ']';
    return out;
}
