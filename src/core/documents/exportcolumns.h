#pragma once
// The eleven columns of the spreadsheet export: the column readers, and the
// prepared sheet of a register (the file value of every cell, worked out
// once, off the UI thread, and shared by the table, the CSV and the XLSX).

#include "records/record.h"
#include "records/recordlist.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <initializer_list>
#include <memory>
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
[[nodiscard]] QString _readString(const Record &object,
                                  std::initializer_list<std::string_view> keys);
[[nodiscard]] QString _readCreatedBy(const Record &record);
[[nodiscard]] QString _readDepartment(const Record &record);
// `attachedFile` trimmed; "No" when missing or empty.
[[nodiscard]] QString _readAttachedValue(const Record &record);
// `financialYear`, `financial_year`, `fiscalYear`, `fiscal_year` by the first-text rule.
[[nodiscard]] QString _readFinancialYear(const Record &record);
// The date rule for one value (null pointer: missing): "N/A" when missing or
// empty; a date-like text as the BS date in Devanagari digits (unchanged when
// it cannot be read); any other text unchanged.
[[nodiscard]] QString _formatDate(const Record *value);
// The date rule on the first present of `keys`.
[[nodiscard]] QString _formatDate(const Record &record,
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
// (for the table and the XLSX cells) are read back from the fields.
class ExportSheet
{
public:
    [[nodiscard]] static ExportSheet fromRecords(const std::vector<Record> &records);
    // Parses each record of the list once; heavy, run it off the UI thread.
    [[nodiscard]] static ExportSheet fromList(const RecordList &list);

    [[nodiscard]] qsizetype rowCount() const { return qsizetype(m_missing.size()); }
    // The CSV line of a row, with its line feed.
    [[nodiscard]] std::string_view csvLine(qsizetype row) const
    {
        return std::string_view(m_text.constData() + m_lineStart[size_t(row)],
                                size_t(m_lineStart[size_t(row) + 1] - m_lineStart[size_t(row)]));
    }
    // The CSV text of the rows `from` to `to` (exclusive): consecutive lines.
    [[nodiscard]] std::string_view csvLines(qsizetype from, qsizetype to) const
    {
        return std::string_view(m_text.constData() + m_lineStart[size_t(from)],
                                size_t(m_lineStart[size_t(to)] - m_lineStart[size_t(from)]));
    }
    // The raw UTF-8 value of a cell, into `out` (replaced).
    void rawCell(qsizetype row, int column, std::string &out) const;
    [[nodiscard]] bool missing(qsizetype row, int column) const
    {
        return (m_missing[size_t(row)] >> column) & 1u;
    }
    [[nodiscard]] QString fileText(qsizetype row, int column) const;
    [[nodiscard]] QString tableText(qsizetype row, int column) const;
    [[nodiscard]] qsizetype byteSize() const { return m_text.size(); }

    void append(const ExportRow &row);

private:
    QByteArray m_text;                     // the CSV lines
    std::vector<qsizetype> m_lineStart{0}; // rows + 1
    std::vector<quint32> m_fieldStart;     // per cell, from its line's start
    std::vector<quint16> m_missing;        // per row, a bit per column
    std::vector<quint16> m_guarded;        // per row: the field has the formula guard
};

// The indices of the records of `list` that the export search keeps: every
// record for a blank query; otherwise those whose lower-case `subject`,
// `dartaNumber`, `chalaniNumber` or `receiverInfo` holds the trimmed,
// lower-cased query.
[[nodiscard]] std::vector<qsizetype> exportSearch(const RecordList &list, const QString &query);

} // namespace documents
