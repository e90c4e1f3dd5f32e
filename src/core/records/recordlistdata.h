#pragma once
// The layout of a register list's read, shared by the list's interface
// (recordlist.cpp) and its reader (recordlistreader.cpp).

#include "records/recordbuffer.h"
#include "records/recordlist.h"
#include "records/searchkeys.h"

#include <QByteArray>
#include <array>
#include <memory>

namespace records {

constexpr qint32 kMissing = -1;
// Set in a span's offset when its text lives in the list's pool rather than
// in the received bytes.
constexpr quint32 kInPool = 0x80000000u;

struct Span
{
    quint32 offset = 0;
    qint32 length = kMissing;
};

// Fields whose lower-cased text is kept for searching, and where it lives.
constexpr std::array<RecordList::Field, 5> kSearched = {
    RecordList::DartaNumber, RecordList::ChalaniNumber, RecordList::Subject,
    RecordList::ReceiverInfo, RecordList::DocumentType};
constexpr int kLowerSlots = int(kSearched.size());
constexpr int kSlots = RecordList::FieldCount + kLowerSlots;

constexpr int lowerSlot(RecordList::Field f)
{
    for (int i = 0; i < kLowerSlots; ++i)
        if (kSearched[i] == f) return RecordList::FieldCount + i;
    return -1;
}

// A record's place in the received bytes.
struct Slice
{
    qint64 first;  // offset
    qint64 second; // length
};

} // namespace records

struct RecordList::Data
{
    QByteArray bytes;                       // the received text (UTF-8 JSON)
    bool bareArray = false;                 // bytes are a bare array of the records
    records::Buffer<records::Slice> slices; // per record, into bytes
    records::Buffer<char> pool;             // view texts not found as such in bytes
    records::Buffer<records::Span> spans;   // kSlots per record
    records::SearchKeys keys;               // romanised keys of the searched fields

    [[nodiscard]] const records::Span &span(qsizetype i, int slot) const
    {
        return spans[size_t(i) * records::kSlots + size_t(slot)];
    }
    [[nodiscard]] std::string_view view(const records::Span &s) const
    {
        if (s.length == records::kMissing) return {};
        const char *base = (s.offset & records::kInPool) ? pool.data() : bytes.constData();
        return {base + (s.offset & ~records::kInPool), size_t(s.length)};
    }
};

namespace records {

// Reads a list answer into a new list's data (see RecordList::fromJson).
[[nodiscard]] std::shared_ptr<RecordList::Data> readList(QByteArray utf8);
// Frees the reader kept for the next list.
void releaseSpareReader();
// The deleter of a list's data: hands a large one's freeing to the thread pool.
void releaseData(RecordList::Data *data);

} // namespace records
