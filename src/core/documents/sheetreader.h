#pragma once
// The rows of a spreadsheet file an office brings in, one at a time: an
// .xlsx workbook (its shared strings and one sheet, read from the ZIP parts),
// an OpenDocument sheet (.ods), an old binary .xls workbook (BIFF8) or a CSV
// text (UTF-8 with or without a byte-order mark, or the UTF-16 "Unicode
// text" Excel saves; comma or tab separated). Cells come as text: numbers as
// their shortest decimal form, date cells of a workbook as "yyyy-MM-dd" (with
// "THH:mm:ss" when they carry a time of day) and marked as date cells.
//
// A file is read as a stream: no part is held whole, a cell longer than the
// record limit refuses its row, and a part that inflates past its caps or
// nests its XML too deep ends the reading with the reason.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace documents {

// The characters a cell may hold: a record's members take at most 64 KB.
inline constexpr qsizetype kCellLimit = 64 * 1024;

struct SheetRow
{
    int line = 0; // the row of the sheet, or the line of the CSV file where the row starts
    QStringList cells;
    QList<int> dateCells; // the columns whose cell is a workbook's date cell
    QString refusal;      // why the row cannot be imported as read (a cell past the limit)
};

// The merged areas a reader keeps: enough for any header (they serve no other end), and no
// more however many a file has.
inline constexpr qsizetype kMaxMergedAreas = 10000;

// A merged area of a sheet: rows as the sheet numbers them (from 1), columns from 0.
struct MergedArea
{
    int top = 0, bottom = 0, left = 0, right = 0;
};

class SheetReader
{
public:
    virtual ~SheetReader() = default;
    // The next row with at least one cell, or false at the end or on an error.
    [[nodiscard]] virtual bool next(SheetRow *row) = 0;
    // Why reading stopped early; empty at a clean end.
    [[nodiscard]] QString error() const { return m_error; }
    // The merged areas known so far (a workbook's all, an OpenDocument sheet's up to the
    // last row read).
    [[nodiscard]] const QList<MergedArea> &merged() const { return m_merged; }

protected:
    QString m_error;
    QList<MergedArea> m_merged;
};

// Opens the file by its content (a ZIP is a workbook or an OpenDocument sheet, the OLE
// signature an .xls, anything else CSV). `sheet` names the sheet of a workbook; empty: the
// first. nullptr with `error` set for a file that cannot be read as any of them.
[[nodiscard]] std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet,
                                                     QString *error);

namespace sheetcells {

// A number cell as text: whole numbers without a decimal part ("45123", not "45123.0").
[[nodiscard]] QString numberText(double v);

// The text of a spreadsheet's day number (its date system starting on `epoch`, the day of
// serial 0): "yyyy-MM-dd", with "THH:mm:ss" when it has a time of day. Empty when the number
// is no day.
[[nodiscard]] QString serialDateText(double serial, bool date1904);

// Whether a number format shows a date or a time ("yyyy-mm-dd", "d/m/yy h:mm", Excel's
// built-in date formats 14 to 22 and 45 to 47).
[[nodiscard]] bool isDateFormat(int id, QStringView code);

// The column's letters as a reference writes them ("A", "AB").
[[nodiscard]] QString columnName(int column);

// Appends to `text` up to one character past the cell limit (so that its size tells).
void appendCapped(QString &text, QStringView more);

} // namespace sheetcells

// The .xls reader (sheetreaderxls.cpp).
[[nodiscard]] std::unique_ptr<SheetReader> openXls(const QString &path, const QString &sheet,
                                                   QString *error);

} // namespace documents
