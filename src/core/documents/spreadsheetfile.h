#pragma once
// The export files: the CSV text (UTF-8 with byte-order mark, every field
// quoted, quotes doubled, LF line ends, values a spreadsheet would run as a
// formula neutralised) and a real XLSX workbook when the name ends in ".xlsx".
// Both are written atomically: a failed write leaves what was there before.

#include "documents/exportcolumns.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace documents {

// Excel's limit on the characters of one cell.
inline constexpr qsizetype kXlsxCellLimit = 32767;

// Whether a CSV value gets the apostrophe that keeps a spreadsheet from
// running it as a formula: after any apostrophes it already starts with, it
// starts with '=', '+', '-', '@', a tab or a carriage return, and is neither
// a plain number (optional sign, digits, optional decimal part) nor the "-"
// fallback. The import takes the first apostrophe off a value exactly when
// the rest needs the guard, so a value always comes back as it was.
[[nodiscard]] bool needsFormulaGuard(std::string_view utf8);

// A text as a workbook cell holds it: a literal "_xHHHH_" (which a workbook
// reads as an escaped character) with its underscore written "_x005F_".
[[nodiscard]] std::string escapedForXlsx(std::string_view utf8);

// Writes one quoted CSV field (neutralised, quotes doubled) at `p`, which
// has room for 2 * size + 3 bytes; returns the end.
char *putCsvField(char *p, std::string_view utf8);

// Appends one quoted CSV field (neutralised, quotes doubled).
void appendCsvField(QByteArray &out, std::string_view utf8);

// The whole CSV file of the given rows of the sheet, in that order.
[[nodiscard]] QByteArray buildCsv(const ExportSheet &sheet, const std::vector<qsizetype> &rows);

// Writes the CSV file of the rows to `path` atomically (a temporary file
// beside it, renamed over it), in pieces: the same bytes as buildCsv. Only
// over a regular file. Throws DocumentError.
void writeCsv(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows);

// Throws DocumentError unless `path` is free or a regular file (or a link
// to one). The atomic write renames a new file over whatever the name holds,
// which would replace a device such as /dev/full, a folder's entry or a pipe
// itself.
void requireRegularTarget(const QString &path);

// Writes `bytes` to `path` atomically (temporary file, then rename), only
// over a regular file. Throws DocumentError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Writes an XLSX workbook (one sheet: the header row, then the rows, every
// value a string cell; a value over kXlsxCellLimit characters is cut there
// and the cut is logged) to `path` atomically, only over a regular file.
// Throws DocumentError.
void writeXlsx(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows);

// Whether `path` gets a workbook (it ends in ".xlsx", any case) rather than CSV.
[[nodiscard]] bool isXlsxPath(const QString &path);

// The export of the page: XLSX or CSV by the name. Throws DocumentError.
void writeExport(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows);

} // namespace documents
