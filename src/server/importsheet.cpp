/*
 * Turns a spreadsheet file into rows of text cells that the caller pulls one at a time.
 * openSheet() looks at the first bytes, builds the reader for that format and returns it only once
 * its open() has succeeded; next() then hands out the rows that hold something. The CSV reader
 * parses a growing text buffer, the .xlsx reader streams one sheet's XML after loading the shared
 * strings, and the .xls reader asks FreeXL cell by cell. The readers keep their position in
 * members and only move forward, so a second pass needs a new reader.
 */
#include "importsheet.h"

#include "importstrings.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cmath>

namespace {

// A number cell as text: whole numbers without a decimal part ("45123", not "45123.0").
QString numberText(double v)
{
    // The bound keeps the cast to qint64 defined and the result exact, since a double holds every
    // whole number up to 2^53, about 9.007e15. Infinity and NaN fail the first test and go to the
    // last line.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    // Fifteen significant digits hide the binary rounding of a double: 0.30000000000000004 comes
    // out as "0.3". Large values take an exponent here, so 1e15 reads "1e+15".
    return QString::number(v, 'g', 15);
}

// A row with every cell blank carries nothing (sheets often end in such rows).
bool blank(const QStringList &cells)
{
    // Trimming serves the test alone; the cells keep their spaces. A row without cells counts as
    // blank too.
    for (const QString &c : cells)
        if (!c.trimmed().isEmpty()) return false;
    return true;
}

// ---- CSV ---------------------------------------------------------------------------------

class CsvReader final : public SheetReader
{
public:
    // Decodes the first block before returning, so a file whose beginning is not valid text fails
    // here and not at the first row.
    bool open(const QString &path, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
            return false;
        }
        // peek() leaves the bytes in the file, so fill() reads the mark again and the decoder can
        // drop it. Without a UTF-16 mark the text is taken as UTF-8.
        const QByteArray head = m_file.peek(4);
        QStringConverter::Encoding enc = QStringConverter::Utf8;
        if (head.startsWith("\xFF\xFE"))
            enc = QStringConverter::Utf16LE;
        else if (head.startsWith("\xFE\xFF"))
            enc = QStringConverter::Utf16BE;
        m_decoder = QStringDecoder(enc); // it drops the byte-order mark itself
        fill();
        if (m_decoder.hasError()) {
            *error = QStringLiteral("%1 is not a workbook nor a UTF-8 or UTF-16 text").arg(path);
            return false;
        }
        return true;
    }

    bool next(SheetRow *row) override
    {
        for (;;) {
            // A used-up buffer alone is not the end, as another block may follow; parseRecord()
            // then returns -1 and the code below fetches it.
            if (m_pos >= m_buffer.size() && m_atEnd) return false;
            QStringList cells;
            const qsizetype start = m_pos;
            const int startLine = m_line;
            const int used = parseRecord(&cells);
            // With m_atEnd set, parseRecord() returns -1 only for an open quote. Before that, -1
            // asks for more text: a block is appended and the same record is parsed again from its
            // first character, into a new list.
            if (used < 0) { // the record runs past the text read so far
                if (m_atEnd) {
                    m_error =
                        QStringLiteral("line %1: a quoted field is not closed").arg(startLine);
                    return false;
                }
                m_pos = start;
                m_line = startLine;
                fill();
                if (m_decoder.hasError()) {
                    m_error = QStringLiteral("the text is not valid UTF-8 or UTF-16");
                    return false;
                }
                continue;
            }
            // Removing text from the front moves the rest of the buffer, so it waits until more
            // than 1,048,576 characters are done instead of happening for each record. m_pos
            // indexes the buffer and has to go back to 0 with it.
            if (m_pos > (1 << 20)) { // drop what is parsed, now and then
                m_buffer.remove(0, m_pos);
                m_pos = 0;
            }
            // m_line has already moved past the blank record, so the line numbers of later rows
            // still match the file.
            if (blank(cells)) continue;
            row->line = startLine;
            row->cells = std::move(cells);
            return true;
        }
    }

private:
    // Appends one block of up to 1 MiB. The decoder keeps its state between calls, so a character
    // whose bytes fall into two blocks still decodes as one.
    void fill()
    {
        const QByteArray bytes = m_file.read(1 << 20);
        if (bytes.isEmpty()) {
            m_atEnd = true;
            return;
        }
        m_buffer += m_decoder.decode(bytes);
        if (m_file.atEnd()) m_atEnd = true;
    }

    // One record from m_pos; the characters used, or -1 when the text ends inside it.
    int parseRecord(QStringList *cells)
    {
        // Works on local counters and stores m_pos and m_line only when the record is complete, so
        // a return of -1 leaves the position as it was.
        const QChar *s = m_buffer.constData();
        const qsizetype n = m_buffer.size();
        qsizetype i = m_pos;
        // Runs for the first record only, as the separator is never null afterwards. A header with
        // two tabs and no comma gives a tab; a tie, such as a header of one column, gives a comma.
        if (m_separator.isNull()) {
            // The header line decides: Excel's "Unicode text" is tab separated.
            int tabs = 0, commas = 0;
            for (qsizetype k = i; k < n && s[k] != u'\n'; ++k) {
                tabs += s[k] == u'\t';
                commas += s[k] == u',';
            }
            m_separator = tabs > commas ? u'\t' : u',';
        }
        QString field;
        bool quoted = false;
        int lines = 0;
        for (;;) {
            if (i >= n) {
                // The end of the buffer ends a record only when no text can follow. This lets the
                // last line of a file go without a line break.
                if (!m_atEnd) return -1;
                if (quoted) return -1;
                cells->append(field);
                break;
            }
            const QChar c = s[i];
            if (quoted) {
                if (c == u'"') {
                    // A quote at the very end of the buffer may be the first half of a doubled
                    // one, and only the next character can tell. Once it is there, "a""b" in the
                    // file becomes a"b in the cell.
                    if (i + 1 >= n && !m_atEnd) return -1;
                    if (i + 1 < n && s[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    quoted = false;
                    ++i;
                    continue;
                }
                if (c == u'\n') ++lines;
                field += c;
                ++i;
                continue;
            }
            // A quote opens a quoted field only while the field is empty; later it is plain text,
            // so 5" stays as typed. Text after a closing quote is added to the same field: "a"b
            // reads ab.
            if (c == u'"' && field.isEmpty()) {
                quoted = true;
                ++i;
            } else if (c == m_separator) {
                cells->append(field);
                field.clear();
                ++i;
            } else if (c == u'\n' || c == u'\r') {
                if (c == u'\r') {
                    // Without the wait, a CR LF pair split between two blocks would count as two
                    // line breaks and shift the line numbers that follow.
                    if (i + 1 >= n && !m_atEnd) return -1;
                    if (i + 1 < n && s[i + 1] == u'\n') ++i;
                }
                ++i;
                ++lines;
                cells->append(field);
                break;
            } else {
                field += c;
                ++i;
            }
        }
        // Our own export guards a value a spreadsheet would run as a formula
        // with an apostrophe: the value itself comes back.
        for (QString &cell : *cells) {
            // '=1+2 comes back as =1+2, while 'abc and a lone apostrophe stay as they are, because
            // the second character must be one of those listed.
            if (cell.size() > 1 && cell.front() == u'\'' &&
                QStringView(u"=+-@\t\r").contains(cell.at(1)))
                cell.remove(0, 1);
        }
        const int used = int(i - m_pos);
        m_pos = i;
        m_line += lines;
        return used;
    }

    QFile m_file;
    QStringDecoder m_decoder;
    // The decoded text not yet dropped; m_pos is the index in it where the next record starts.
    QString m_buffer;
    qsizetype m_pos = 0;
    // The line, counted from 1, on which the record at m_pos starts.
    int m_line = 1;
    // Set once no more text will be appended. parseRecord() relies on it to tell an unfinished
    // record from the last one.
    bool m_atEnd = false;
    QChar m_separator;
};

// ---- XLSX --------------------------------------------------------------------------------

// The column of a cell reference ("C7" is 2).
int columnOf(QStringView ref)
{
    // Letters are digits of base 26 running from 1 to 26: "AA1" gives 1, then 1 * 26 + 1 = 27, and
    // 26 after the subtraction. A reference that does not start with a capital letter gives -1,
    // which next() leaves out.
    int col = 0;
    for (QChar c : ref) {
        if (c < u'A' || c > u'Z') break;
        col = col * 26 + (c.unicode() - u'A' + 1);
    }
    return col - 1;
}

// The text of an element with its runs (<t> inside <si> or <is>), the phonetic ones left out.
QString runText(QXmlStreamReader &xml)
{
    // Expects the reader on the start tag of the enclosing element and leaves it on the matching
    // end tag, so the caller's loop goes on behind it.
    QString text;
    const QStringView end = xml.name();
    // The view from name() points into the reader's own data, which the next readNext() may
    // change, hence the copy.
    const QString endName = end.toString();
    int skip = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") ++skip;
            // readElementText() also consumes the closing </t>. Several runs are joined without a
            // gap, "Reg" and "ister" giving "Register".
            if (xml.name() == u"t" && skip == 0) text += xml.readElementText();
        } else if (t == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh") --skip;
            if (xml.name() == endName) break;
        }
    }
    return text;
}

// The archive has one current entry at a time. open() therefore reads the workbook, its
// relationships and the shared strings to the end first, and only then opens the sheet part, which
// stays open while next() streams from it.
class XlsxReader final : public SheetReader
{
public:
    bool open(const QString &path, const QString &sheet, QString *error)
    {
        m_zip.setZipName(path);
        if (!m_zip.open(QuaZip::mdUnzip)) {
            *error = QStringLiteral("%1 is not a workbook (it cannot be opened as one)").arg(path);
            return false;
        }
        const QByteArray workbook = part(QStringLiteral("xl/workbook.xml"));
        if (workbook.isEmpty()) {
            *error = QStringLiteral("%1 is not a workbook (it has no xl/workbook.xml)").arg(path);
            return false;
        }
        // Sheet names to their relationship ids, then the ids to the parts.
        QStringList names, ids;
        QXmlStreamReader wb(workbook);
        while (!wb.atEnd()) {
            if (wb.readNext() != QXmlStreamReader::StartElement || wb.name() != u"sheet") continue;
            names << wb.attributes().value(QLatin1String("name")).toString();
            QString id;
            // The attribute is written with a namespace prefix, usually r:id. Comparing the local
            // name finds it under any prefix and does not confuse it with sheetId.
            for (const auto &a : wb.attributes())
                if (a.name() == u"id") id = a.value().toString();
            // Added even when empty, so that names and ids keep the same index for the same sheet.
            ids << id;
        }
        qsizetype index = 0;
        if (!sheet.isEmpty()) {
            index = names.indexOf(sheet);
            if (index < 0) {
                *error = QStringLiteral("the workbook has no sheet named \"%1\" (its sheets: %2)")
                             .arg(sheet, names.join(QStringLiteral(", ")));
                return false;
            }
        }
        if (names.isEmpty()) {
            *error = QStringLiteral("the workbook has no sheet");
            return false;
        }
        QString target;
        QXmlStreamReader rels(part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!rels.atEnd()) {
            if (rels.readNext() == QXmlStreamReader::StartElement &&
                rels.name() == u"Relationship" &&
                rels.attributes().value(QLatin1String("Id")) == ids.value(index))
                target = rels.attributes().value(QLatin1String("Target")).toString();
        }
        // Targets are relative to xl/, so "worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml". One with a leading slash counts from the root of the
        // archive, whose entry names carry no such slash.
        if (target.startsWith(u'/'))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        // Has to come before the sheet part is selected, because it changes the archive's current
        // entry.
        readSharedStrings();
        if (!m_zip.setCurrentFile(target)) {
            *error = QStringLiteral("the workbook lacks its sheet part %1").arg(target);
            return false;
        }
        m_sheet = std::make_unique<QuaZipFile>(&m_zip);
        if (!m_sheet->open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the sheet part %1").arg(target);
            return false;
        }
        m_xml.setDevice(m_sheet.get());
        return true;
    }

    bool next(SheetRow *row) override
    {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement || m_xml.name() != u"row")
                continue;
            const int r = m_xml.attributes().value(QLatin1String("r")).toInt();
            // The row number is optional in the file; without one the row follows the last. Blank
            // rows are counted here too, before they are skipped.
            m_lastRow = r > 0 ? r : m_lastRow + 1;
            QStringList cells;
            int nextCol = 0;
            // Visits the direct children of the row and stops at its end tag. This works only if
            // each child is consumed whole, hence skipCurrentElement() for anything unknown.
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"c") {
                    m_xml.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes attrs = m_xml.attributes();
                const QStringView ref = attrs.value(QLatin1String("r"));
                const int col = ref.isEmpty() ? nextCol : columnOf(ref);
                const QStringView type = attrs.value(QLatin1String("t"));
                QString value;
                // A formula element is skipped, so a calculated cell gives the result stored
                // beside it in <v>.
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"v")
                        value = m_xml.readElementText();
                    else if (m_xml.name() == u"is")
                        value = runText(m_xml);
                    else
                        m_xml.skipCurrentElement();
                }
                // Type "s" makes the value an index into the shared strings. Numbers are written
                // anew, as a file may hold 4.5123E4 for 45123; other types keep their text.
                if (type == u"s")
                    value = m_shared.at(value.toInt());
                else if ((type.isEmpty() || type == u"n") && !value.isEmpty())
                    value = numberText(value.toDouble());
                // 16384 is the number of columns Excel allows. The check also limits how far a bad
                // reference can make the loop below pad the row.
                if (col >= 0 && col < 16384) {
                    // Empty cells may be absent from the file. After A, a cell in C finds one
                    // entry, adds an empty one for B and becomes the third, so the list index
                    // stays the column number.
                    while (cells.size() < col)
                        cells.append(QString());
                    // A cell for a column that is already filled is dropped; the first one stays.
                    if (cells.size() == col) cells.append(value);
                    nextCol = col + 1;
                }
            }
            if (blank(cells)) continue;
            row->line = m_lastRow;
            row->cells = std::move(cells);
            return true;
        }
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            m_error = QStringLiteral("the sheet cannot be read: ") + m_xml.errorString();
        return false;
    }

private:
    QByteArray part(const QString &name)
    {
        // A missing entry and an unreadable one both give empty bytes, which open() takes as a
        // missing workbook part.
        if (!m_zip.setCurrentFile(name)) return {};
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    // The table is read twice: once for its exact size, so that it is stored without the
    // spare room (and the copies) of a growing array.
    void readSharedStrings()
    {
        qsizetype bytes = 0, count = 0;
        readSharedStrings([&](const QString &text) {
            bytes += SharedStrings::packedSize(text);
            ++count;
        });
        m_shared.reserve(bytes, count);
        readSharedStrings([this](const QString &text) { m_shared.append(text); });
    }

    // Calls `each` once for every <si> in file order. That order matters, because the cells refer
    // to a text by its position.
    template <typename Each> void readSharedStrings(Each each)
    {
        // A workbook with only numbers or inline texts may have no such part; the table then stays
        // empty.
        if (!m_zip.setCurrentFile(QStringLiteral("xl/sharedStrings.xml"))) return;
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly)) return;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                each(runText(xml));
        }
    }

    // Declared before m_sheet and m_xml, so it is destroyed after them: the XML reader uses the
    // sheet file, which in turn uses the archive.
    QuaZip m_zip;
    std::unique_ptr<QuaZipFile> m_sheet;
    QXmlStreamReader m_xml;
    SharedStrings m_shared;
    int m_lastRow = 0;
};

// ---- XLS ---------------------------------------------------------------------------------

class XlsReader final : public SheetReader
{
public:
    ~XlsReader() override
    {
        // Also covers an open() that failed after FreeXL had opened the file, since openSheet()
        // then destroys the reader.
        if (m_handle) freexl_close(m_handle);
    }

    bool open(const QString &path, const QString &sheet, QString *error)
    {
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            *error = QStringLiteral("%1 is not a workbook (FreeXL cannot read it)").arg(path);
            return false;
        }
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        QStringList names;
        for (unsigned short i = 0; i < count; ++i) {
            const char *name = nullptr;
            freexl_get_worksheet_name(m_handle, i, &name);
            // A missing name is kept as an empty one, so positions in the list stay equal to
            // FreeXL's sheet numbers.
            names << QString::fromUtf8(name ? name : "");
        }
        qsizetype index = 0;
        if (!sheet.isEmpty()) index = names.indexOf(sheet);
        if (index < 0 || names.isEmpty()) {
            *error = QStringLiteral("the workbook has no sheet named \"%1\" (its sheets: %2)")
                         .arg(sheet, names.join(QStringLiteral(", ")));
            return false;
        }
        // The selection comes first: the dimensions here and the cell values in next() are those
        // of the active sheet.
        if (freexl_select_active_worksheet(m_handle, (unsigned short)index) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &m_rows, &m_cols) != FREEXL_OK) {
            *error = QStringLiteral("cannot read the sheet");
            return false;
        }
        return true;
    }

    bool next(SheetRow *row) override
    {
        while (m_row < m_rows) {
            const unsigned int r = m_row++;
            QStringList cells;
            for (unsigned short c = 0; c < m_cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK) {
                    // The empty entry keeps the cells after it in their columns.
                    cells.append(QString());
                    continue;
                }
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cells.append(QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cells.append(numberText(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // The text belongs to FreeXL; fromUtf8() makes the row's own copy.
                    cells.append(QString::fromUtf8(v.value.text_value));
                    break;
                default:
                    cells.append(QString());
                }
            }
            if (blank(cells)) continue;
            // FreeXL counts rows from 0, while SheetRow and the user's spreadsheet count from 1.
            row->line = int(r) + 1;
            row->cells = std::move(cells);
            return true;
        }
        return false;
    }

private:
    const void *m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_cols = 0;
    unsigned int m_row = 0;
};

} // namespace

std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet, QString *error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, probe.errorString());
        return nullptr;
    }
    // Eight bytes cover the longer of the two signatures. A shorter file gives fewer bytes,
    // matches neither unless it starts like a ZIP, and goes on as text.
    const QByteArray magic = probe.read(8);
    probe.close();
    if (magic.startsWith("PK\x03\x04")) {
        auto r = std::make_unique<XlsxReader>();
        if (!r->open(path, sheet, error)) return nullptr;
        return r;
    }
    if (magic == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        auto r = std::make_unique<XlsReader>();
        if (!r->open(path, sheet, error)) return nullptr;
        return r;
    }
    // Checked only after both workbook kinds are ruled out, as a text file has no sheets to choose
    // from.
    if (!sheet.isEmpty()) {
        *error = QStringLiteral("--sheet names a sheet of a workbook; %1 is a text file").arg(path);
        return nullptr;
    }
    auto r = std::make_unique<CsvReader>();
    if (!r->open(path, error)) return nullptr;
    return r;
}
