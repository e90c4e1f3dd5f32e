#pragma once
// The rows of a spreadsheet file an office brings in, one at a time: an
// .xlsx workbook (its shared strings and one sheet, read from the ZIP parts),
// an old binary .xls workbook (FreeXL) or a CSV text (UTF-8 with or without
// a byte-order mark, or the UTF-16 "Unicode text" Excel saves; comma or tab
// separated). Cells come as text: numbers as their shortest decimal form, so
// an Excel date serial reads "45123" and a date cell of an .xls "2023-07-16".

#include <QString>
#include <QStringList>

#include <memory>

struct SheetRow
{
    int line = 0; // the row of the sheet, or the line of the CSV file where the row starts
    QStringList cells;
};

class SheetReader
{
public:
    virtual ~SheetReader() = default;
    // The next row with at least one cell, or false at the end or on an error.
    [[nodiscard]] virtual bool next(SheetRow *row) = 0;
    // Why reading stopped early; empty at a clean end.
    [[nodiscard]] QString error() const { return m_error; }

protected:
    QString m_error;
};

// Opens the file by its content (a ZIP is a workbook, the OLE signature an
// .xls, anything else CSV). `sheet` names the sheet of a workbook; empty: the
// first. nullptr with `error` set for a file that cannot be read as any of them.
[[nodiscard]] std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet,
                                                     QString *error);
