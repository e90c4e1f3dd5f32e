/*
 * Reads a table file row by row, with the reader chosen by the file's first bytes. The XLSX,
 * OpenDocument and CSV readers hand out one non-blank row per next() with its line number; false
 * means the end when m_error is empty, else a failure. XML parts flow from the ZIP through
 * CappedPart, which bounds size and nesting, into the XML reader held by PartReader. Texts are
 * kept to one character past kCellLimit, so that a too long cell can be noticed, marked by
 * markLong() and cut.
 */
#include "documents/sheetreader.h"

#include "documents/sharedstrings.h"
#include "documents/spreadsheetfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cmath>
#include <cstring>

namespace documents {

namespace sheetcells {

// Whole numbers below 1e15 go through an integer, which holds them exactly; the bound also keeps
// the conversion within qint64. Others get 15 significant digits, which hides binary rounding: the
// sum of 0.1 and 0.2 is written 0.3. The isfinite() test keeps infinity and NaN out of the
// conversion.
QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString serialDateText(double serial, bool date1904)
{
    // A negative, infinite or too large serial gives an empty text, and the XLSX reader then
    // writes the cell as a plain number. 2958465 is 9999-12-31 counted from 1899-12-30, the last
    // day accepted there.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
    qint64 days = qint64(std::floor(serial));
    // The fraction of the day becomes seconds, rounded because it is seldom exact in binary:
    // 45292.5 gives 43200 seconds, written 2024-01-01T12:00:00.
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    // Rounding can reach a full day: 45291.999999 gives 86400 seconds, which must carry to day
    // 45292 or the hour would read 24.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate day;
    // Serial 61 is 1 March 1900 counted from 30 December 1899, and serial 59 is 28 February
    // counted from 31 December; the two bases make up for the extra day between them. Serial 0 in
    // the 1900 system matches no branch and leaves the day invalid, so a bare time such as 0.5 is
    // not turned into a date.
    if (date1904)
        day = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        day = QDate(1899, 12, 30).addDays(days);
    else if (days >= 1) // before Excel's 29 February 1900, a day that never was
        day = QDate(1899, 12, 31).addDays(days);
    if (!day.isValid()) return {};
    QString text = day.toString(u"yyyy-MM-dd");
    if (seconds > 0)
        text += QStringLiteral("T%1:%2:%3")
                    .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// Decides by the built-in id first, then by scanning the format code for a date or time letter
// outside literals. The codes dd/mm/yyyy and [h]:mm are dates here; 0.00, "day" 0 and [Red]0 are
// not.
bool isDateFormat(int id, QStringView code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    if (code.isEmpty()) return false;
    // The first section, without its quoted texts, escaped characters and [colour] or
    // [$-locale] brackets ([h], [mm] and [ss], elapsed times, are times).
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // These three take the next character as a literal, a width or a filler, so it is
            // passed over: in 0\d the d is no day.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            if (end < 0) return false;
            const QStringView inside = code.mid(i + 1, end - i - 1);
            if (!inside.isEmpty() && QStringView(u"hHmMsS").contains(inside.front()) &&
                !inside.contains(u'$'))
                return true;
            i = end;
        } else if (c == u';') {
            return false;
        } else if (QStringView(u"dDmMyYhHsS").contains(c)) {
            return true;
        }
    }
    return false;
}

QString columnName(int column)
{
    QString name;
    // Letters count from 1 without a zero digit, hence the c - 1 in both steps. Column 27 starts
    // as c = 28: 27 % 26 gives B, then c = 1 gives A, so AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

void appendCapped(QString &text, QStringView more)
{
    // One character past the limit is kept so that the readers can later see from size() >
    // kCellLimit that a text was too long, while memory stays bounded whatever the file holds.
    const qsizetype room = kCellLimit + 1 - text.size();
    if (room > 0) text += more.left(room);
}

} // namespace sheetcells

namespace {

using namespace sheetcells;

// The last column and row a sheet has (XFD1048576).
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// A row with every cell blank carries nothing (sheets often end in such rows).
bool blank(const QStringList &cells)
{
    for (const QString &c : cells)
        if (!c.trimmed().isEmpty()) return false;
    return true;
}

void markLong(SheetRow *row, int col)
{
    // The first long cell names the reason; later ones leave it. The row is still delivered, with
    // the cell cut, so the caller has to look at `refusal`.
    if (row->refusal.isEmpty())
        row->refusal =
            QStringLiteral("column %1: a cell past the record limit (64 KB)").arg(columnName(col));
}

// ---- the caps on a workbook's XML parts ------------------------------------------------------

// How far a part may inflate: a constant, then a ratio to its compressed size (XML of a sheet
// packs to about a tenth; far more is a file made to exhaust the reader).
constexpr qint64 kInflatedBase = 64ll << 20;
constexpr qint64 kInflatedRatio = 200;
// How deep a part's elements may nest (a sheet's go about six deep) and how long one tag (its
// attributes), comment or processing instruction may be.
constexpr int kMaxXmlDepth = 128;
constexpr qint64 kMaxMarkup = 1 << 20;

// A ZIP part read through caps: its inflated size, the nesting of its elements, the length of
// a tag, and each run of text cut one character past the cell limit (what follows is dropped
// up to the next tag), so that no text, attribute or nesting holds more than a bounded
// amount of memory in the XML reader. A part past a cap ends with the reason in error().
class CappedPart final : public QIODevice
{
public:
    // QuaZipFile reads the archive's current file, so setCurrentFile(name) must come before; the
    // name kept here serves the messages.
    CappedPart(QuaZip *zip, const QString &name) : m_file(zip), m_name(name) {}

    bool openPart()
    {
        if (!m_file.open(QIODevice::ReadOnly)) return false;
        // A part of 1 MB compressed may inflate to 64 + 200 = 264 MB. The limit has to be set
        // before the first read, which compares with it.
        m_cap = kInflatedBase + kInflatedRatio * std::max<qint64>(m_file.csize(), 0);
        return QIODevice::open(QIODevice::ReadOnly);
    }

    [[nodiscard]] QString error() const { return m_error; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        if (!m_error.isEmpty()) return 0;
        return QIODevice::bytesAvailable() + (m_chunk.size() - m_chunkPos) +
               m_file.bytesAvailable();
    }
    // At the end once a cap is passed too: the XML reader must not wait for more.
    bool atEnd() const override
    {
        return !m_error.isEmpty() ||
               (QIODevice::bytesAvailable() == 0 && m_chunkPos >= m_chunk.size() && m_file.atEnd());
    }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        if (!m_error.isEmpty()) return -1;
        if (maxSize <= 0) return 0;
        qint64 written = 0;
        // Repeats until a byte is kept: a whole chunk may be dropped text, and returning 0 would
        // tell the XML reader that no data is ready although the part goes on.
        while (written == 0) {
            if (m_chunkPos >= m_chunk.size()) {
                m_chunk = m_file.read(std::min<qint64>(64 * 1024, std::max<qint64>(maxSize, 1)));
                m_chunkPos = 0;
                if (m_chunk.isEmpty()) return written ? written : (m_file.atEnd() ? -1 : 0);
                m_inflated += m_chunk.size();
                if (m_inflated > m_cap)
                    return fail(QStringLiteral("file too large: its part %1 inflates past %2 MB")
                                    .arg(m_name)
                                    .arg(m_cap >> 20));
            }
            while (m_chunkPos < m_chunk.size() && written < maxSize) {
                const char c = m_chunk.at(m_chunkPos++);
                // On a refusal the bytes already copied in this call are given up too; the reason
                // stays in m_error and later reads return -1 at once.
                if (!step(c)) return -1;
                if (m_drop) continue;
                out[written++] = c;
            }
        }
        return written;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class State { Text, Tag, Comment, Cdata, Pi };

    qint64 fail(const QString &why)
    {
        m_error = why;
        return -1;
    }

    // Moves the scanner over one byte; sets m_drop when the byte is cut from a long text.
    bool step(char c)
    {
        // Holds the last eight bytes, so a marker such as "-->" or the start of a CDATA section is
        // recognised even when a chunk ends inside it.
        m_last = (m_last << 8) | quint8(c);
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_drop = false;
                m_state = State::Tag;
                m_tagLength = 0;
                m_tagStart = true;
                m_quote = 0;
                return true;
            }
            countText(c);
            return true;
        case State::Tag:
            // Counts the bytes after the opening "<", so the first one is 1. The tests below for a
            // comment (3) and for CDATA (8) rest on that count.
            if (++m_tagLength > kMaxMarkup) {
                fail(QStringLiteral("file too large: a tag of its part %1 is longer than 1 MB")
                         .arg(m_name));
                return false;
            }
            if (m_tagStart) {
                m_tagStart = false;
                m_closing = c == '/';
                m_special = c == '!' || c == '?';
                if (c == '?') m_state = State::Pi;
                return true;
            }
            if (m_special) {
                // "<!--", "<![CDATA[" or a declaration such as "<!DOCTYPE".
                if (m_tagLength == 3 && (m_last & 0xFFFF) == ('-' << 8 | '-')) {
                    m_state = State::Comment;
                    return true;
                }
                if (m_tagLength == 8 && (m_last & 0xFFFFFFFFFFFFull) == 0x43444154415B) {
                    m_state = State::Cdata; // "CDATA[" after "<!["
                    m_textChars = 0;
                    return true;
                }
                // Refusing declarations also keeps out entity definitions, so countText() may take
                // an entity as one character: none can stand for a longer text.
                if (m_tagLength == 2 && c != '-' && c != '[') {
                    fail(QStringLiteral("its part %1 declares a document type, which a "
                                        "workbook never does")
                             .arg(m_name));
                    return false;
                }
            }
            // A ">" or "/" inside an attribute value is data: without this, a number format such
            // as "[>100]0" would end the tag early and the rest would be taken as text.
            if (m_quote) {
                if (c == m_quote) m_quote = 0;
                return true;
            }
            if (c == '"' || c == '\'') {
                m_quote = c;
                return true;
            }
            if (c == '>') {
                // The low byte of m_last is the ">" itself, so the byte before it shows whether
                // the tag closed itself. Such a tag has no end tag and leaves the depth alone.
                const bool selfClosing = ((m_last >> 8) & 0xFF) == '/';
                if (m_closing) {
                    --m_depth;
                } else if (!selfClosing && !m_special) {
                    if (++m_depth > kMaxXmlDepth) {
                        fail(QStringLiteral("its part %1 nests its elements deeper than %2")
                                 .arg(m_name)
                                 .arg(kMaxXmlDepth));
                        return false;
                    }
                }
                m_state = State::Text;
                // The count restarts after each tag, so the limit holds for one run of text, not
                // for an element; appendCapped() bounds the sum of the runs.
                m_textChars = 0;
                m_entity = false;
            }
            return true;
        case State::Comment:
        case State::Pi:
            if (++m_tagLength > kMaxMarkup) {
                fail(QStringLiteral("file too large: a comment of its part %1 is longer than "
                                    "1 MB")
                         .arg(m_name));
                return false;
            }
            if ((m_state == State::Comment && (m_last & 0xFFFFFF) == 0x2D2D3E) || // "-->"
                (m_state == State::Pi && (m_last & 0xFFFF) == 0x3F3E)) {          // "?>"
                m_state = State::Text;
                m_textChars = 0;
                m_entity = false;
            }
            return true;
        case State::Cdata:
            if ((m_last & 0xFFFFFF) == 0x5D5D3E) { // "]]>"
                m_drop = false;
                m_state = State::Text;
                m_textChars = 0;
                m_entity = false;
                return true;
            }
            // The end must pass even after a cut: keep the last two bytes in reserve.
            if (m_drop && (c == ']' || c == '>')) {
                // Letting the byte through does not reopen the text: m_textChars stays past the
                // limit, so countText() drops again at the next ordinary character.
                m_drop = false;
                return true;
            }
            countText(c);
            return true;
        }
        return true;
    }

    // Counts the characters of a text (an entity is one, UTF-8 continuation bytes none) and
    // drops the bytes past the limit, never inside an entity.
    void countText(char c)
    {
        if (m_drop) return;
        // Bytes of an entity are passed without counting until its ";", because half an entity
        // would be a syntax error for the XML reader.
        if (m_entity) {
            if (c == ';') m_entity = false;
            return;
        }
        if (c == '&') m_entity = true;
        // Continuation bytes leave m_drop as it is, so a character is kept or dropped with all its
        // bytes.
        if ((quint8(c) & 0xC0) == 0x80) return;
        // Character kCellLimit + 2 is the first to go, which leaves one past the limit for the
        // readers to notice. If it begins an entity, the entity still passes and dropping starts
        // after it.
        if (++m_textChars > kCellLimit + 1) m_drop = !m_entity;
    }

    QuaZipFile m_file;
    QString m_name;
    QString m_error;
    QByteArray m_chunk;
    qsizetype m_chunkPos = 0;
    qint64 m_inflated = 0;
    qint64 m_cap = 0;
    State m_state = State::Text;
    quint64 m_last = 0;
    qint64 m_tagLength = 0;
    qint64 m_textChars = 0;
    int m_depth = 0;
    char m_quote = 0;
    bool m_tagStart = false;
    bool m_closing = false;
    bool m_special = false;
    bool m_entity = false;
    bool m_drop = false;
};

// An XML part of a ZIP read through its caps.
class PartReader
{
public:
    bool open(QuaZip *zip, const QString &name)
    {
        // The archive has one current file, so a part must be done with before the next is opened.
        // False means no such part or one that cannot be opened, and the caller decides whether it
        // was required.
        if (!zip->setCurrentFile(name)) return false;
        m_part = std::make_unique<CappedPart>(zip, name);
        if (!m_part->openPart()) return false;
        m_xml.setDevice(m_part.get());
        return true;
    }
    QXmlStreamReader &xml() { return m_xml; }
    // Why the part could not be read to its end; empty when it was.
    QString error() const
    {
        if (!m_part) return {};
        // The cap's own reason comes first: past a cap the XML reader only sees its input end and
        // would report something vaguer.
        if (!m_part->error().isEmpty()) return m_part->error();
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return QStringLiteral("the part cannot be read: ") + m_xml.errorString();
        return {};
    }

private:
    std::unique_ptr<CappedPart> m_part;
    QXmlStreamReader m_xml;
};

// Skips the current element as QXmlStreamReader::skipCurrentElement does.
void skipElement(QXmlStreamReader &xml)
{
    // The start tag the reader stands on counts as depth 1; the loop ends on its matching end tag,
    // or early when the input fails, which the caller learns from error().
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) ++depth;
        if (t == QXmlStreamReader::EndElement) --depth;
    }
}

// The text of the current element and its children, at most one character past the limit.
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) ++depth;
        if (t == QXmlStreamReader::EndElement) --depth;
        if (t == QXmlStreamReader::Characters) appendCapped(text, xml.text());
    }
    return text;
}

// ---- CSV ---------------------------------------------------------------------------------

// Read in one pass: a record's state is kept when the text read so far ends inside it, so the
// time is linear in the file whatever the length of its records, and a field keeps at most
// one character past the cell limit.
class CsvReader final : public SheetReader
{
public:
    bool open(const QString &path, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
            return false;
        }
        // peek() leaves the bytes in place for the decoder. Without a byte-order mark the text is
        // taken as UTF-8.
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
            if (!available()) return false;
            if (m_separator.isNull()) chooseSeparator();
            SheetRow r;
            r.line = m_line;
            if (!readRecord(&r)) return false;
            // Our own export guards a value a spreadsheet would run as a formula with an
            // apostrophe: exactly those come back without it.
            for (QString &cell : r.cells) {
                // In '=1+1 the text after the apostrophe needs a guard, so the cell becomes =1+1;
                // 'abc keeps its apostrophe, being text the export would not have guarded.
                if (cell.size() > 1 && cell.front() == u'\'') {
                    const QByteArray rest = QStringView(cell).mid(1).toUtf8();
                    if (documents::needsFormulaGuard(
                            std::string_view(rest.constData(), size_t(rest.size()))))
                        cell.remove(0, 1);
                }
            }
            if (blank(r.cells)) continue;
            *row = std::move(r);
            return true;
        }
    }

private:
    // Whether a character is at m_pos (reading on when needed); false at the end or on an
    // error.
    bool available()
    {
        // A loop, because a block may decode to no character at all, as when it holds a byte-order
        // mark alone. fill() moves the buffer, so pointers and positions taken before this call no
        // longer hold; m_pos is adjusted.
        while (m_pos >= m_buffer.size()) {
            if (m_atEnd) return false;
            fill();
            if (m_decoder.hasError()) {
                m_error =
                    QStringLiteral("line %1: the text is not valid UTF-8 or UTF-16").arg(m_line);
                return false;
            }
        }
        return true;
    }

    void fill()
    {
        if (m_pos > 0) { // drop what is parsed
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        const QByteArray bytes = m_file.read(1 << 20);
        if (bytes.isEmpty()) {
            m_atEnd = true;
            return;
        }
        // A character cut by the end of the block is held by the decoder until the next block
        // completes it.
        m_buffer += m_decoder.decode(bytes);
        if (m_file.atEnd()) m_atEnd = true;
    }

    void chooseSeparator()
    {
        // The header line decides: Excel's "Unicode text" is tab separated.
        int tabs = 0, commas = 0;
        // Looks no further than the text in the buffer and the first line feed. Separators inside
        // quotes count as well, and a tie, also 0 to 0, gives the comma.
        for (qsizetype k = m_pos; k < m_buffer.size() && m_buffer.at(k) != u'\n'; ++k) {
            tabs += m_buffer.at(k) == u'\t';
            commas += m_buffer.at(k) == u',';
        }
        m_separator = tabs > commas ? u'\t' : u',';
    }

    void endField(SheetRow *r, QString &field)
    {
        // A size above the limit can be only the one extra character kept as a sign. cells.size()
        // is still the index of the field being added.
        if (field.size() > kCellLimit) {
            markLong(r, int(r->cells.size()));
            field.truncate(kCellLimit);
        }
        r->cells.append(std::move(field));
        field = QString();
    }

    bool readRecord(SheetRow *r)
    {
        QString field;
        bool quoted = false;
        int quoteLine = 0;
        for (;;) {
            // The end of the file closes a last record that has no line end, but not an open
            // quoted field; quoteLine points to where that field began.
            if (!available()) {
                if (!m_error.isEmpty()) return false;
                if (quoted) {
                    m_error =
                        QStringLiteral("line %1: a quoted field is not closed").arg(quoteLine);
                    return false;
                }
                endField(r, field);
                return true;
            }
            const QChar c = m_buffer.at(m_pos);
            if (quoted) {
                if (c == u'"') {
                    ++m_pos;
                    // A doubled quote is one quote of the value, a single one closes the field.
                    // available() may have to load more text to tell, when the first quote was the
                    // last character of the buffer.
                    if (available() && m_buffer.at(m_pos) == u'"') {
                        if (field.size() <= kCellLimit) field += u'"';
                        ++m_pos;
                    } else {
                        if (!m_error.isEmpty()) return false;
                        quoted = false;
                    }
                    continue;
                }
                // A run of plain characters at once.
                qsizetype end = m_pos;
                const qsizetype n = m_buffer.size();
                const QChar *s = m_buffer.constData();
                while (end < n && s[end] != u'"') {
                    if (s[end] == u'\n') ++m_line;
                    ++end;
                }
                appendCapped(field, QStringView(s + m_pos, end - m_pos));
                m_pos = end;
                continue;
            }
            // A quote opens a quoted field only as its first character: in 5" pipe it stays part
            // of the text.
            if (c == u'"' && field.isEmpty()) {
                quoted = true;
                quoteLine = m_line;
                ++m_pos;
            } else if (c == m_separator) {
                endField(r, field);
                ++m_pos;
            } else if (c == u'\n' || c == u'\r') {
                ++m_pos;
                // CR LF counts as one line end, and a lone CR ends the record too. available() can
                // fail here on undecodable text, hence the check after it.
                if (c == u'\r' && available() && m_buffer.at(m_pos) == u'\n') ++m_pos;
                if (!m_error.isEmpty()) return false;
                ++m_line;
                endField(r, field);
                return true;
            } else {
                if (field.size() <= kCellLimit) field += c;
                ++m_pos;
            }
        }
    }

    QFile m_file;
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    int m_line = 1;
    bool m_atEnd = false;
    QChar m_separator;
};

// ---- XLSX --------------------------------------------------------------------------------

// A cell reference ("C7": column 2, row 7); false for one outside a sheet.
bool cellReference(QStringView ref, int *col, int *row)
{
    // The letters are read as a number in base 26 with A as 1: XFD is 24 * 676 + 6 * 26 + 4 =
    // 16384, the last column. The result is 0-based for columns and 1-based for rows.
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref.at(i) >= u'A' && ref.at(i) <= u'Z') {
        if (i == 3) return false; // XFD is the last column
        c = c * 26 + (ref.at(i).unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxColumns) return false;
    qint64 r = 0;
    const qsizetype digits = i;
    for (; i < ref.size(); ++i) {
        // Eight digits at most, so r stays far from overflowing before it is compared with
        // kMaxRows.
        if (!ref.at(i).isDigit() || i - digits >= 8) return false;
        r = r * 10 + (ref.at(i).unicode() - u'0');
    }
    if (row) {
        if (i == digits || r < 1 || r > kMaxRows) return false;
        *row = int(r);
    }
    *col = c - 1;
    return true;
}

// The `_xHHHH_` escapes of an OOXML text: the UTF-16 unit of that number ("_x000D_" a carriage
// return, "_x005F_" the underscore that writes a literal "_x").
QString unescapedText(QString text)
{
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters. After one, the scan goes on behind it, so "_x005F_x000D_"
        // yields the text "_x000D_" and that is not decoded a second time.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' &&
            hex(text.at(i + 2)) && hex(text.at(i + 3)) && hex(text.at(i + 4)) &&
            hex(text.at(i + 5)) && text.at(i + 6) == u'_') {
            out += QChar(char16_t(QStringView(text).mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 6;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// The text of an element with its runs (<t> inside <si> or <is>), the phonetic ones left out.
QString runText(QXmlStreamReader &xml)
{
    QString text;
    // `skip` counts open rPh elements, and `inText` is true only between the start tag of a t
    // element and the next tag, so white space between elements is left out.
    int depth = 1, skip = 0;
    bool inText = false;
    while (depth > 0 && !xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"rPh") ++skip;
            inText = xml.name() == u"t";
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (xml.name() == u"rPh") --skip;
            inText = false;
        } else if (t == QXmlStreamReader::Characters && inText && skip == 0) {
            appendCapped(text, xml.text());
        }
    }
    // Decoded after the runs are joined, so an escape split over two runs is still found.
    return unescapedText(text);
}

// The merged areas of a sheet part, found by a scan of its bytes (they follow the cells).
QList<MergedArea> scanMerges(QuaZip *zip, const QString &name, QString *error)
{
    QList<MergedArea> out;
    if (!zip->setCurrentFile(name)) return out;
    QuaZipFile f(zip);
    if (!f.open(QIODevice::ReadOnly)) return out;
    // This scan reads the part directly and not through CappedPart, so it has to apply the size
    // limit itself.
    const qint64 cap = kInflatedBase + kInflatedRatio * std::max<qint64>(f.csize(), 0);
    static const QRegularExpression tag(QStringLiteral(
        "<(?:\\w+:)?mergeCell\\s[^>]*\\bref\\s*=\\s*[\"']([A-Z]+[0-9]+):([A-Z]+[0-9]+)[\"']"));
    QByteArray window;
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty()) break;
        total += chunk.size();
        if (total > cap) {
            *error = QStringLiteral("file too large: its part %1 inflates past %2 MB")
                         .arg(name)
                         .arg(cap >> 20);
            return {};
        }
        window += chunk;
        qsizetype from = 0;
        for (qsizetype at = window.indexOf("mergeCell", from); at >= 0;
             at = window.indexOf("mergeCell", from)) {
            const qsizetype start = window.lastIndexOf('<', at);
            const qsizetype end = window.indexOf('>', at);
            if (end < 0) break; // the rest comes with the next chunk
            from = end + 1;
            // The "<" may stand at most 16 bytes before the name, room for a prefix such as "x:".
            // The container mergeCells is found as well, but the pattern wants white space after
            // mergeCell and so rejects it.
            if (start < 0 || at - start > 16) continue;
            const auto m = tag.match(QString::fromLatin1(window.mid(start, end - start + 1)));
            int l = 0, t = 0, r = 0, b = 0;
            // Corners may come in either order: B5:A1 gives rows 1 to 5 and columns 0 to 1. Past
            // kMaxMergedAreas further areas are passed over without an error.
            if (out.size() < kMaxMergedAreas && m.hasMatch() &&
                cellReference(m.captured(1), &l, &t) && cellReference(m.captured(2), &r, &b))
                out.append({std::min(t, b), std::max(t, b), std::min(l, r), std::max(l, r)});
        }
        // The last 64 bytes are carried over so that a short tag cut by the chunk's end is met
        // again with its rest. Starting no earlier than `from` keeps a tag already taken from
        // being counted twice.
        window = window.mid(std::max<qsizetype>(from, window.size() - 64));
    }
    return out;
}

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
        // An OpenDocument file is a ZIP as well. It is reported through m_openDocument with *error
        // left alone, and openSheet() then tries the other reader.
        if (m_zip.setCurrentFile(QStringLiteral("content.xml")) &&
            m_zip.setCurrentFile(QStringLiteral("mimetype"))) {
            QuaZipFile mime(&m_zip);
            if (mime.open(QIODevice::ReadOnly) &&
                mime.read(64).startsWith("application/vnd.oasis.opendocument")) {
                m_openDocument = true;
                return false;
            }
        }
        // Sheet names to their relationship ids, then the ids to the parts.
        QStringList names, ids;
        {
            PartReader wb;
            if (!wb.open(&m_zip, QStringLiteral("xl/workbook.xml"))) {
                *error =
                    QStringLiteral("%1 is not a workbook (it has no xl/workbook.xml)").arg(path);
                return false;
            }
            QXmlStreamReader &xml = wb.xml();
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement) continue;
                if (xml.name() == u"workbookPr") {
                    const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                    m_date1904 = v == u"1" || v == u"true";
                }
                if (xml.name() != u"sheet") continue;
                names << xml.attributes().value(QLatin1String("name")).toString();
                QString id;
                // Matched by local name, since the prefix of the relationship id depends on the
                // file. `names` and `ids` grow together, so one index serves both.
                for (const auto &a : xml.attributes())
                    if (a.name() == u"id") id = a.value().toString();
                ids << id;
            }
            if (!wb.error().isEmpty()) {
                *error = wb.error();
                return false;
            }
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
        {
            PartReader rels;
            if (rels.open(&m_zip, QStringLiteral("xl/_rels/workbook.xml.rels"))) {
                QXmlStreamReader &xml = rels.xml();
                while (!xml.atEnd()) {
                    if (xml.readNext() == QXmlStreamReader::StartElement &&
                        xml.name() == u"Relationship" &&
                        xml.attributes().value(QLatin1String("Id")) == ids.value(index))
                        target = xml.attributes().value(QLatin1String("Target")).toString();
                }
                if (!rels.error().isEmpty()) {
                    *error = rels.error();
                    return false;
                }
            }
        }
        // A target such as /xl/worksheets/sheet1.xml is counted from the archive's root,
        // worksheets/sheet1.xml from xl/; both become xl/worksheets/sheet1.xml. An unmatched id
        // leaves just "xl/", and opening the sheet then fails below.
        if (target.startsWith(u'/'))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        // These parts come before the sheet part, because m_sheet stays open for next() and a cell
        // needs its style and shared string at once.
        if (!readStyles(error) || !readSharedStrings(path, error)) return false;
        m_merged = scanMerges(&m_zip, target, error);
        // scanMerges() reports failure through *error alone, so the text must be empty when open()
        // is called.
        if (!error->isEmpty()) return false;
        if (!m_sheet.open(&m_zip, target)) {
            *error = QStringLiteral("the workbook lacks its sheet part %1").arg(target);
            return false;
        }
        return true;
    }

    [[nodiscard]] bool isOpenDocument() const { return m_openDocument; }

    bool next(SheetRow *row) override
    {
        QXmlStreamReader &xml = m_sheet.xml();
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"row") continue;
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // A row without a number follows the one before. Numbers given must rise: row 5 after
            // row 5 or 6 stops the reading, because the line numbers handed out would no longer be
            // in order.
            if (r.isEmpty()) {
                ++m_lastRow;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1 || n > kMaxRows || n <= m_lastRow) {
                    m_error = QStringLiteral("the sheet has a row numbered \"%1\" (after row "
                                             "%2): not a row of a sheet in order")
                                  .arg(r.left(20).toString())
                                  .arg(m_lastRow);
                    return false;
                }
                m_lastRow = int(n);
            }
            SheetRow out;
            out.line = m_lastRow;
            int nextCol = 0;
            // Each child has to be read to its end tag before the loop asks for the next, or the
            // reader would descend into it.
            while (xml.readNextStartElement()) {
                if (xml.name() != u"c") {
                    skipElement(xml);
                    continue;
                }
                const QXmlStreamAttributes attrs = xml.attributes();
                const QStringView ref = attrs.value(QLatin1String("r"));
                int col = nextCol;
                if (!ref.isEmpty() && !cellReference(ref, &col, nullptr)) {
                    m_error = QStringLiteral("row %1: the cell reference \"%2\" is outside a "
                                             "sheet (its last column is XFD)")
                                  .arg(m_lastRow)
                                  .arg(ref.left(20).toString());
                    return false;
                }
                const QString type = attrs.value(QLatin1String("t")).toString();
                const int style = attrs.value(QLatin1String("s")).toInt();
                QString value;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"v")
                        value = elementText(xml);
                    else if (xml.name() == u"is")
                        value = runText(xml);
                    else
                        skipElement(xml);
                }
                bool date = false;
                if (type == u"s") {
                    bool ok = false;
                    const qint64 index = value.toLongLong(&ok);
                    // The index comes from the file, so it is checked against the table; a missing
                    // entry ends the sheet instead of passing as an empty cell.
                    if (!ok || index < 0 || index >= m_shared.size()) {
                        m_error = QStringLiteral("row %1, column %2: the cell names shared "
                                                 "string \"%3\", which the workbook lacks")
                                      .arg(m_lastRow)
                                      .arg(columnName(col), value.left(20));
                        return false;
                    }
                    value = m_shared.at(index);
                } else if (type == u"str") { // a formula's text (an inline one is decoded)
                    value = unescapedText(value);
                } else if (type == u"b") {
                    value =
                        value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == u"d") {
                    date = !value.isEmpty();
                    if (value.endsWith(QLatin1String("T00:00:00"))) value.chop(9);
                } else if ((type.isEmpty() || type == u"n") && !value.isEmpty()) {
                    // The same number is a date or not by its style alone: in the 1900 system
                    // 45292 is 2024-01-01 with a date format and 45292 without. A serial that
                    // gives no date, such as 0.5, falls back to the number.
                    const double v = value.toDouble();
                    const QString day =
                        isDateStyle(style) ? serialDateText(v, m_date1904) : QString();
                    date = !day.isEmpty();
                    value = date ? day : numberText(v);
                }
                // Tested after the value is read, so the reader is already past the cell. A
                // reference that goes back is dropped too, since the cells before nextCol are
                // filled.
                if (col < nextCol) continue; // a cell given twice: the first counts
                // Gaps are filled so that the list index is the column: A1 and D1 alone give four
                // cells.
                while (out.cells.size() < col)
                    out.cells.append(QString());
                if (value.size() > kCellLimit) {
                    markLong(&out, col);
                    value.truncate(kCellLimit);
                }
                out.cells.append(value);
                if (date) out.dateCells.append(col);
                nextCol = col + 1;
            }
            // Blank rows are skipped but were counted, so `line` stays the sheet's own row number.
            if (blank(out.cells)) continue;
            *row = std::move(out);
            return true;
        }
        m_error = m_sheet.error();
        if (!m_error.isEmpty()) m_error = QStringLiteral("the sheet: ") + m_error;
        return false;
    }

private:
    bool isDateStyle(int style) const
    {
        return style >= 0 && size_t(style) < m_dateStyles.size() && m_dateStyles[size_t(style)];
    }

    // Which cell formats show a date: their number formats, built in or the workbook's own.
    bool readStyles(QString *error)
    {
        PartReader styles;
        if (!styles.open(&m_zip, QStringLiteral("xl/styles.xml"))) return true;
        QXmlStreamReader &xml = styles.xml();
        QHash<int, QString> formats;
        // xf elements also stand in cellStyleXfs. Counting those would shift the positions, and a
        // cell's style number is a position among the cellXfs entries.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") inCellXfs = false;
            if (t != QXmlStreamReader::StartElement) continue;
            const auto attrs = xml.attributes();
            if (xml.name() == u"numFmt")
                formats.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                               attrs.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.name() == u"xf" && inCellXfs) {
                const int id = attrs.value(QLatin1String("numFmtId")).toInt();
                m_dateStyles.push_back(isDateFormat(id, formats.value(id)));
            }
        }
        *error = styles.error();
        return error->isEmpty();
    }

    // The table is read twice: once for its exact size, so that it is stored without the
    // spare room (and the copies) of a growing array. Its packed size is bounded by the file's:
    // a few texts named by many cells are a file made to fill the memory.
    bool readSharedStrings(const QString &path, QString *error)
    {
        qsizetype bytes = 0, count = 0;
        if (!readSharedStrings(error, [&](const QString &text) {
                bytes += SharedStrings::packedSize(text);
                ++count;
            }))
            return false;
        const qint64 fileSize = QFileInfo(path).size();
        // A 10 MB file may hold 2 * 10 + 32 = 52 MB of packed texts. The test comes before
        // reserve(), so the memory is not taken for a table that is refused.
        if (bytes > 2 * fileSize + (32 << 20)) {
            *error = QStringLiteral("file too large: its shared strings take %1 MB, more than "
                                    "a workbook of %2 MB can hold")
                         .arg(bytes >> 20)
                         .arg(fileSize >> 20);
            return false;
        }
        m_shared.reserve(bytes, count);
        return readSharedStrings(error, [this](const QString &text) { m_shared.append(text); });
    }

    template <typename Each> bool readSharedStrings(QString *error, Each each)
    {
        PartReader part;
        // A workbook of numbers or inline texts can do without this part; the table is then empty
        // and next() refuses any cell that names an entry.
        if (!part.open(&m_zip, QStringLiteral("xl/sharedStrings.xml"))) return true;
        QXmlStreamReader &xml = part.xml();
        while (!xml.atEnd()) {
            // An empty item still makes an entry, because cells refer to the items by position.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                each(runText(xml));
        }
        *error = part.error();
        if (!error->isEmpty()) *error = QStringLiteral("the shared strings: ") + *error;
        return error->isEmpty();
    }

    QuaZip m_zip;
    PartReader m_sheet;
    SharedStrings m_shared;
    std::vector<bool> m_dateStyles;
    bool m_date1904 = false;
    bool m_openDocument = false;
    int m_lastRow = 0;
};

// ---- OpenDocument ------------------------------------------------------------------------

// A sheet of LibreOffice Calc's own format: content.xml, its rows and cells as the file
// repeats them, merged areas from the cells that span.
// An attribute by its local name, whatever its prefix ("table:name", "office:value").
QStringView localValue(const QXmlStreamAttributes &attrs, QStringView name)
{
    for (const QXmlStreamAttribute &a : attrs)
        if (a.name() == name) return a.value();
    return {};
}

class OdsReader final : public SheetReader
{
public:
    bool open(const QString &path, const QString &sheet, QString *error)
    {
        m_zip.setZipName(path);
        if (!m_zip.open(QuaZip::mdUnzip) || !m_part.open(&m_zip, QStringLiteral("content.xml"))) {
            *error = QStringLiteral("%1 is an OpenDocument file without its content").arg(path);
            return false;
        }
        QXmlStreamReader &xml = m_part.xml();
        QStringList names;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"table")
                continue;
            const QString name = localValue(xml.attributes(), u"name").toString();
            // Stops on the table's start tag and leaves the reader there, from where next() reads
            // the rows.
            if (sheet.isEmpty() || name == sheet) return true;
            names << name;
            skipElement(xml);
        }
        if (!m_part.error().isEmpty()) {
            *error = m_part.error();
        } else if (sheet.isEmpty()) {
            *error = QStringLiteral("the OpenDocument file has no sheet");
        } else {
            *error = QStringLiteral("the workbook has no sheet named \"%1\" (its sheets: %2)")
                         .arg(sheet, names.join(QStringLiteral(", ")));
        }
        return false;
    }

    bool next(SheetRow *row) override
    {
        for (;;) {
            if (m_repeat > 0) { // a row the file writes once for several
                --m_repeat;
                ++m_line;
                m_last.line = m_line;
                *row = m_last;
                return true;
            }
            if (!readRow()) return false;
        }
    }

private:
    // The next table-row of the sheet into m_last, with its repetitions in m_repeat (blank
    // rows only advance the line).
    bool readRow()
    {
        QXmlStreamReader &xml = m_part.xml();
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::EndElement && xml.name() == u"table") break;
            if (t != QXmlStreamReader::StartElement || xml.name() != u"table-row") continue;
            const qint64 repeated = std::max<qint64>(
                1, localValue(xml.attributes(), u"number-rows-repeated").toLongLong());
            SheetRow r;
            r.line = m_line + 1;
            int col = 0;
            while (xml.readNextStartElement()) {
                // A covered cell lies under a merged one: its content is skipped, yet it still
                // takes up its columns.
                const bool covered = xml.name() == u"covered-table-cell";
                if (xml.name() != u"table-cell" && !covered) {
                    skipElement(xml);
                    continue;
                }
                const auto attrs = xml.attributes();
                const qint64 across =
                    std::max<qint64>(1, localValue(attrs, u"number-columns-repeated").toLongLong());
                const qint64 spanCols = localValue(attrs, u"number-columns-spanned").toLongLong();
                const qint64 spanRows = localValue(attrs, u"number-rows-spanned").toLongLong();
                bool date = false;
                const QString value =
                    covered ? (skipElement(xml), QString()) : cellValue(xml, attrs, &date);
                // A cell at column 3 spanning 2 columns covers 3 to 4; a row span of 0 counts as
                // 1. The areas are collected as rows are read, so m_merged is complete only after
                // the last row, unlike in the XLSX reader, which has them from open().
                if ((spanCols > 1 || spanRows > 1) && col < kMaxColumns &&
                    m_merged.size() < kMaxMergedAreas)
                    m_merged.append({r.line,
                                     int(std::min<qint64>(
                                         r.line + std::max<qint64>(spanRows, 1) - 1, kMaxRows)),
                                     col,
                                     int(std::min<qint64>(col + std::max<qint64>(spanCols, 1) - 1,
                                                          kMaxColumns - 1))});
                // Empty cells just move the column. They are filled in when a later value needs
                // them, so a long empty repeat at the end of a row costs no memory.
                if (value.isEmpty()) {
                    col = int(std::min<qint64>(col + across, kMaxColumns));
                    continue;
                }
                while (r.cells.size() < col)
                    r.cells.append(QString());
                // A repeated value is written out once per column, and the column limit bounds the
                // copies however large the count is.
                for (qint64 k = 0; k < across && col < kMaxColumns; ++k, ++col) {
                    if (value.size() > kCellLimit) markLong(&r, col);
                    r.cells.append(value.left(kCellLimit));
                    if (date) r.dateCells.append(col);
                }
            }
            if (!m_part.error().isEmpty()) break;
            if (blank(r.cells)) {
                // A million repeated blank rows are a single step here. The limit keeps the sum
                // within the int.
                m_line = int(std::min<qint64>(m_line + repeated, kMaxRows));
                continue;
            }
            m_last = std::move(r);
            // At most the rows left in a sheet, so the line cannot pass kMaxRows.
            m_repeat = int(std::min<qint64>(repeated, kMaxRows - m_line));
            return true;
        }
        m_error = m_part.error();
        return false;
    }

    // A cell's value: its number, date or yes/no from the attributes, or its paragraphs'
    // text (spaces, tabs and line breaks as the file marks them, notes left out).
    QString cellValue(QXmlStreamReader &xml, const QXmlStreamAttributes &attrs, bool *date)
    {
        const QStringView type = localValue(attrs, u"value-type");
        QString text;
        int depth = 1, paragraphs = 0;
        // The text is gathered even when an attribute will give the value, because the loop also
        // brings the reader to the end of the cell.
        while (depth > 0 && !xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                ++depth;
                const QStringView name = xml.name();
                if (name == u"annotation") {
                    skipElement(xml);
                    --depth;
                } else if (name == u"p" && paragraphs++ > 0) {
                    appendCapped(text, u"\n");
                } else if (name == u"s") {
                    // A missing count reads as 0 and becomes one space; a huge one is cut to
                    // kCellLimit before the string is made.
                    const int spaces =
                        std::clamp(localValue(xml.attributes(), u"c").toInt(), 1, int(kCellLimit));
                    appendCapped(text, QString(spaces, u' '));
                } else if (name == u"tab") {
                    appendCapped(text, u"\t");
                } else if (name == u"line-break") {
                    appendCapped(text, u"\n");
                }
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters) {
                appendCapped(text, xml.text());
            }
        }
        // The attribute holds the full value and the paragraphs the formatted one: a cell shown as
        // 13% may hold 0.125. An unreadable number falls back to the text.
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double v = localValue(attrs, u"value").toDouble(&ok);
            if (ok) return numberText(v);
        } else if (type == u"date") {
            QString v = localValue(attrs, u"date-value").toString();
            // Fractions of a second are cut first, so that 2024-01-01T00:00:00.000 also loses its
            // midnight time.
            const qsizetype dot = v.indexOf(u'.');
            if (dot > 0) v.truncate(dot);
            if (v.endsWith(QLatin1String("T00:00:00"))) v.chop(9);
            if (!v.isEmpty()) {
                *date = true;
                return v;
            }
        } else if (type == u"boolean") {
            return localValue(attrs, u"boolean-value") == u"true" ? QStringLiteral("TRUE")
                                                                  : QStringLiteral("FALSE");
        }
        return text;
    }

    QuaZip m_zip;
    PartReader m_part;
    SheetRow m_last;
    int m_repeat = 0;
    int m_line = 0;
};

} // namespace

std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet, QString *error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, probe.errorString());
        return nullptr;
    }
    // The content decides, not the file's extension. Whatever matches no signature is tried as
    // text.
    const QByteArray magic = probe.read(8);
    probe.close();
    if (magic.startsWith("PK\x03\x04")) {
        auto r = std::make_unique<XlsxReader>();
        if (r->open(path, sheet, error)) return r;
        if (!r->isOpenDocument()) return nullptr;
        auto ods = std::make_unique<OdsReader>();
        if (!ods->open(path, sheet, error)) return nullptr;
        return ods;
    }
    if (magic == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return openXls(path, sheet, error);
    if (!sheet.isEmpty()) {
        *error = QStringLiteral("--sheet names a sheet of a workbook; %1 is a text file").arg(path);
        return nullptr;
    }
    auto r = std::make_unique<CsvReader>();
    if (!r->open(path, error)) return nullptr;
    return r;
}

} // namespace documents
