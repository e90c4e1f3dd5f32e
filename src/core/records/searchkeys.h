#pragma once
// The romanised search keys of a register list (records::appendRomanised of
// each searched field's lower-cased text), built once when the list is read.

#include "records/recordbuffer.h"
#include "records/recordlist.h"

#include <QtGlobal>
#include <string_view>

namespace records {

// Between two keys of a record; no key or romanised query holds it.
constexpr char kKeySeparator = '\x1f';

class SearchKeys
{
public:
    // Folds every searched field of `list`; a large list is cut into parts
    // that the thread pool folds side by side. Heavy: off the UI thread.
    [[nodiscard]] static SearchKeys build(const RecordList &list);

    // The key of searched field `slot` (its index among the searched fields) of record i.
    [[nodiscard]] std::string_view key(qsizetype i, int slot) const { return keys(i, slot, slot); }
    // The keys of slots firstSlot to lastSlot of record i, kKeySeparator between them.
    [[nodiscard]] std::string_view keys(qsizetype i, int firstSlot, int lastSlot) const;
    // Whether searched field `slot` of record i holds a Latin letter (else
    // no Latin query can be found in its text as typed).
    [[nodiscard]] bool hasLatin(qsizetype i, int slot) const
    {
        return (m_latin[size_t(i)] >> slot) & 1u;
    }
    [[nodiscard]] bool isEmpty() const { return m_ends.size() == 0; }
    [[nodiscard]] size_t bytes() const
    {
        return m_text.capacity() + m_ends.capacity() * sizeof(quint32) + m_latin.capacity();
    }

private:
    Buffer<char> m_text;
    Buffer<quint32> m_ends; // where each key ends, one per searched field and record
    Buffer<quint8> m_latin; // per record, a bit per slot: hasLatin
};

} // namespace records
