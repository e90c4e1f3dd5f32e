#pragma once
// A workbook's shared strings: Excel keeps every distinct text of a sheet once in this table
// and the cells point into it, so it is held whole while the sheet is read. A register's
// texts are mostly Devanagari, which takes two bytes a character in a QString and, with a
// QString's own block for each of 100,000 texts, several times the table's size in the file.
// Kept packed instead: a text of ASCII and the Devanagari block (U+0900 to U+097F) at one byte
// a character, any other text as its UTF-16 code units, each behind a byte that says which.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace documents {

class SharedStrings
{
public:
    // Room for exactly `bytes` (the sum of packedSize()) in `count` texts.
    void reserve(qsizetype bytes, qsizetype count);
    [[nodiscard]] static qsizetype packedSize(QStringView text);
    void append(QStringView text);
    // The text at `index`; empty for an index the table does not have.
    [[nodiscard]] QString at(qsizetype index) const;
    [[nodiscard]] qsizetype size() const { return qsizetype(m_starts.size()); }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_starts;
};

} // namespace documents
