#pragma once
// The eleven columns of the spreadsheet export: the column readers, and the
// prepared sheet of a register (the file value of every cell, worked out
// once, off the UI thread, and shared by the table, the CSV and the XLSX).

#include "records/record.h"
#include "records/recordlist.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace documents {

inline constexpr int kExportColumnCount = 11;

// The header texts, in column order.
[[nodiscard]] const std::array<QString, kExportColumnCount> &exportHeaders();

// The first-text rule: the first of `keys` whose value is present with a
// non-blank text form; a nested object gives its first present `name`,
// `fullName`, `title`, `departmentName`, `department` or `id`, else its own
// text form. "-" when no key qualifies (or `object` is not an object).
[[nodiscard]] QString readString(const Record &object, std::span<const std::string_view> keys);
[[nodiscard]] inline QString readString(const Record &object,
                                        std::initializer_list<std::string_view> keys)
{
    return readString(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}
[[nodiscard]] QString readCreatedBy(const Record &record);
[[nodiscard]] QString readDepartment(const Record &record);
// `attachedFile` trimmed; "No" when missing or empty.
[[nodiscard]] QString readAttachedValue(const Record &record);
// The fiscal year's spellings (protocol::kFiscalYearKeys) by the first-text rule.
[[nodiscard]] QString readFinancialYear(const Record &record);
// The date rule for one value (null pointer: missing): "N/A" when missing or
// empty; a date-like text as the BS date in Devanagari digits (unchanged when
// it cannot be read); any other text unchanged.
[[nodiscard]] QString formatDate(const Record *value);
// The date rule on the first present of `keys`.
[[nodiscard]] QString formatDate(const Record &record,
                                 std::initializer_list<std::string_view> keys);

// One record's cells: the file values, and for columns 1, 2, 4 and 5 whether
// the source was missing (the table then shows its own fallback).
struct ExportRow
{
    std::array<QString, kExportColumnCount> file;
    std::array<bool, kExportColumnCount> missing{};
};
[[nodiscard]] ExportRow exportRow(const Record &record);

// The text the table shows for a cell, given its file value.
[[nodiscard]] QString tableText(int column, const QString &fileValue, bool missing);

// Every cell of a register, prepared once, in the form the CSV file holds:
// one line per record (every field quoted, quotes doubled, values a
// spreadsheet would run as a formula guarded, LF at the end), so that an
// export of consecutive rows is a plain copy of this text. The raw values
// (for the table and the XLSX cells) are read back from the fields. The
// lines are kept in pieces of kPieceRows rows, each piece's in one text:
// the pieces are made side by side on the worker threads and kept as they
// are, rather than copied into one text (for a large register, a second
// copy of the whole sheet for a moment, and its pieces' memory left over).
class ExportSheet
{
public:
    static constexpr qsizetype kPieceRows = 4096;

    [[nodiscard]] static ExportSheet fromRecords(const std::vector<Record> &records);
    // Parses each record of the list once; heavy, run it off the UI thread.
    [[nodiscard]] static ExportSheet fromList(const RecordList &list);

    [[nodiscard]] qsizetype rowCount() const { return m_rows; }
    // The CSV line of a row, with its line feed.
    [[nodiscard]] std::string_view csvLine(qsizetype row) const { return csvLines(row, row + 1); }
    // The CSV text of the rows `from` to `to` (exclusive): consecutive lines
    // of one piece, so `to` is at most runEnd(from).
    [[nodiscard]] std::string_view csvLines(qsizetype from, qsizetype to) const
    {
        const Piece &p = m_pieces[size_t(from / kPieceRows)];
        const size_t a = size_t(from % kPieceRows);
        const size_t b = a + size_t(to - from);
        return std::string_view(p.text.constData() + p.lineStart[a],
                                size_t(p.lineStart[b] - p.lineStart[a]));
    }
    // The end of the rows from `row` on whose lines are consecutive in one text.
    [[nodiscard]] qsizetype runEnd(qsizetype row) const
    {
        return std::min(m_rows, (row / kPieceRows + 1) * kPieceRows);
    }
    // The raw UTF-8 value of a cell, into `out` (replaced).
    void rawCell(qsizetype row, int column, std::string &out) const;
    [[nodiscard]] bool missing(qsizetype row, int column) const
    {
        const Piece &p = m_pieces[size_t(row / kPieceRows)];
        return (p.missing[size_t(row % kPieceRows)] >> column) & 1u;
    }
    [[nodiscard]] QString fileText(qsizetype row, int column) const;
    [[nodiscard]] QString tableText(qsizetype row, int column) const;
    [[nodiscard]] qsizetype byteSize() const { return m_bytes; }

    void append(const ExportRow &row);

private:
    struct Piece
    {
        QByteArray text;                     // the CSV lines
        std::vector<qsizetype> lineStart{0}; // rows + 1
        std::vector<quint32> fieldStart;     // per cell, from its line's start
        std::vector<quint16> missing;        // per row, a bit per column
        std::vector<quint16> guarded;        // per row: the field has the formula guard
    };
    std::vector<Piece> m_pieces;
    qsizetype m_rows = 0;
    qsizetype m_bytes = 0;
};

// The indices of the records of `list` that the export search keeps: every
// record for a blank query; otherwise those whose lower-case `subject`,
// `dartaNumber`, `chalaniNumber` or `receiverInfo` holds the trimmed,
// lower-cased query, matched as the register views match it
// (records::SearchQuery: digits in either script, romanised keys).
[[nodiscard]] std::vector<qsizetype> exportSearch(const RecordList &list, const QString &query);

} // namespace documents
