// The old binary workbook (.xls, BIFF8 as Excel 97 to 2003, LibreOffice and Gnumeric write
// it): the Workbook stream out of its OLE2 compound file, then the records of the workbook's
// globals (date system, number formats, cell formats, sheets, shared strings) and of one
// sheet. Every cell record a writer uses is read; any other cell record refuses the file with
// its sheet, row and column rather than leave the cell empty.
#include "documents/sheetreader.h"

#include "documents/sharedstrings.h"

#include <QFile>
#include <QHash>

#include <cstring>
#include <map>

namespace documents {

namespace {

using namespace sheetcells;

// Reads two little-endian bytes: 34 12 gives 0x1234. The casts to quint8 come first because a
// plain char may be signed, and a byte such as 0x80 would otherwise spread its sign over the high
// byte. The caller must have checked that both bytes exist.
quint16 u16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 u32(const char *p)
{
    // The high half is widened to quint32 before the shift, so a top bit that is set does not
    // overflow an int.
    return quint32(u16(p)) | quint32(u16(p + 2)) << 16;
}

// Builds the bits from the last byte down, since the file stores the lowest byte first, so the
// result does not depend on the machine's byte order: six zero bytes, then F0 3F, give 1.0.
double f64(const char *p)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | quint8(p[i]);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ---- the OLE2 compound file --------------------------------------------------------------

// The bytes of the stream named `wanted` (the first of them found), or an error.
class CompoundFile
{
public:
    // Loads the tables that stream() needs, in an order that matters: the allocation table comes
    // first, because chain() follows it to collect the directory, the root entry's small streams
    // and their own table. After a false return the object is only partly filled and must not be
    // asked for a stream.
    bool open(const QByteArray &file, QString *error)
    {
        m_file = file;
        // The fixed header fields read below end at byte 512 (the last of the 109 table entries
        // starts at 76 + 4 * 108 = 508), so this one check covers them all.
        if (file.size() < 512) return fail(error, "it is shorter than its header");
        const char *h = file.constData();
        const int shift = u16(h + 30), miniShift = u16(h + 32);
        // The sizes are stored as powers of two: 9 gives sectors of 512 bytes, 12 gives 4096. The
        // small size must be 6, since miniChain() counts in fixed pieces of 64 bytes.
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return fail(error, "its sector size is not one the format has");
        m_sector = 1 << shift;
        m_miniCutoff = u32(h + 56);
        const quint32 fatSectors = u32(h + 44);
        const quint32 directoryStart = u32(h + 48);
        const quint32 miniFatStart = u32(h + 60);
        quint32 difatNext = u32(h + 68);
        // Counts the sectors after the header, a partial last one included: a file of 1536 bytes
        // has (1536 - 1) / 512 = 2. It serves as an upper bound; sector() still refuses a sector
        // that is not whole.
        const qint64 sectors = (file.size() - m_sector + m_sector - 1) / m_sector;
        // The table of the sectors that hold the allocation table: 109 in the header, the
        // rest in a chain of its own.
        std::vector<quint32> fatAt;
        for (int i = 0; i < 109 && fatAt.size() < fatSectors; ++i)
            fatAt.push_back(u32(h + 76 + 4 * i));
        // Each of these sectors holds table entries and, in its last four bytes, the number of the
        // next such sector: with 512 bytes, 127 entries and one link. The guard ends a chain that
        // leads back into itself.
        for (qint64 guard = 0; fatAt.size() < fatSectors && difatNext < quint32(sectors); ++guard) {
            if (guard > sectors) return fail(error, "its sector table loops");
            const char *s = sector(difatNext);
            if (!s) return fail(error, "its sector table is cut short");
            for (int i = 0; i < m_sector / 4 - 1 && fatAt.size() < fatSectors; ++i)
                fatAt.push_back(u32(s + 4 * i));
            difatNext = u32(s + m_sector - 4);
        }
        // The count comes from the file, so it is held against the number of sectors before memory
        // is reserved for it below.
        if (fatAt.size() < fatSectors || fatSectors > quint32(sectors))
            return fail(error, "its sector table is cut short");
        m_fat.reserve(size_t(fatSectors) * size_t(m_sector / 4));
        // The entries are joined in the order of the list, so that m_fat[n] is the sector that
        // follows sector n. A changed order would misdirect every chain.
        for (quint32 at : fatAt) {
            const char *s = sector(at);
            if (!s) return fail(error, "its sector table points outside the file");
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(s + 4 * i));
        }
        QByteArray directory;
        if (!chain(directoryStart, -1, &directory))
            return fail(error, "its directory cannot be read");
        if (directory.size() < 128) return fail(error, "it has no directory");
        m_directory = directory;
        // The root entry holds the small streams (below the cutoff) in 64-byte pieces.
        const char *root = directory.constData();
        // The root entry's start field leads to the container of the small streams. A file without
        // any has an end mark there, for which chain() returns true with no bytes.
        if (!chain(u32(root + 116), -1, &m_ministream))
            return fail(error, "its small streams cannot be read");
        QByteArray miniFat;
        // Values from 0xFFFFFFFA up are marks and not sector numbers, so a start in that range
        // means there is no table to load.
        if (miniFatStart < 0xFFFFFFFA && !chain(miniFatStart, -1, &miniFat))
            return fail(error, "its small-stream table cannot be read");
        for (qsizetype i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(u32(miniFat.constData() + i));
        return true;
    }

    // The stream of that name; false when there is none (or it cannot be read).
    bool stream(const char16_t *wanted, QByteArray *out) const
    {
        const QString name = QString::fromUtf16(wanted);
        // The directory is walked as a flat run of 128-byte entries, without following the links
        // between them, so a stream is found in whichever storage it lies. The first match
        // decides: if its data cannot be read, no later entry is tried.
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const char *e = m_directory.constData() + at;
            const int nameBytes = u16(e + 64);
            // The name's length is in bytes and counts the closing zero character: "Workbook" has
            // 18, and 18 / 2 - 1 = 8 characters are taken. More than 64 would run past the name
            // field.
            if (e[66] != 2 || nameBytes < 2 || nameBytes > 64) continue; // a stream
            const QString entry =
                QString::fromUtf16(reinterpret_cast<const char16_t *>(e), nameBytes / 2 - 1);
            if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
            const quint32 start = u32(e + 116);
            const qint64 size = u32(e + 120);
            // The size decides which table the start number belongs to. Below the cutoff it counts
            // 64-byte pieces of the small-stream container, otherwise whole sectors of the file.
            if (size < m_miniCutoff) return miniChain(start, size, out);
            return chain(start, size, out);
        }
        return false;
    }

private:
    static bool fail(QString *error, const char *why)
    {
        *error = QStringLiteral("it is not a readable OLE2 file (%1)").arg(QLatin1String(why));
        return false;
    }

    // Sector 0 starts after the header, which takes up one sector's length, hence the index plus
    // one: with 512-byte sectors, sector 2 is at byte 1536. Returns nullptr when the sector is not
    // wholly inside the file. The pointer goes into m_file and lives as long as its data.
    const char *sector(quint32 index) const
    {
        const qint64 at = (qint64(index) + 1) * m_sector;
        if (at + m_sector > m_file.size()) return nullptr;
        return m_file.constData() + at;
    }

    // The sectors of a chain; `size` -1: the whole chain.
    bool chain(quint32 start, qint64 size, QByteArray *out) const
    {
        out->clear();
        const qint64 limit = qint64(m_fat.size());
        for (quint32 s = start; s < 0xFFFFFFFA; s = m_fat[s]) {
            // The index is checked here before the loop's step uses it on m_fat. A chain that
            // turns in a circle is noticed once it has collected more bytes than the file has.
            if (qint64(s) >= limit || out->size() > m_file.size()) return false; // a loop
            const char *p = sector(s);
            if (!p) return false;
            out->append(p, m_sector);
            // With a known size the walk ends as soon as enough is read, so whatever the chain
            // says after that point does not matter.
            if (size >= 0 && out->size() >= size) break;
        }
        if (size >= 0) {
            if (out->size() < size) return false;
            out->truncate(size);
        }
        return true;
    }

    // Works as chain() does, but on the small-stream table and on the container loaded by open().
    // An empty stream reads no piece at all, so its start number is not looked at.
    bool miniChain(quint32 start, qint64 size, QByteArray *out) const
    {
        out->clear();
        const qint64 limit = qint64(m_miniFat.size());
        for (quint32 s = start; s < 0xFFFFFFFA && out->size() < size; s = m_miniFat[s]) {
            if (qint64(s) >= limit || out->size() > m_ministream.size()) return false;
            const qint64 at = qint64(s) * 64;
            if (at + 64 > m_ministream.size()) return false;
            out->append(m_ministream.constData() + at, 64);
        }
        if (out->size() < size) return false;
        out->truncate(size);
        return true;
    }

    QByteArray m_file;
    QByteArray m_directory;
    QByteArray m_ministream;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    int m_sector = 512;
    qint64 m_miniCutoff = 4096;
};

// ---- BIFF8 records -----------------------------------------------------------------------

constexpr quint16 kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kDateMode = 0x0022,
                  kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC,
                  kBlank = 0x0201, kMulBlank = 0x00BE, kNumber = 0x0203, kRk = 0x027E,
                  kMulRk = 0x00BD, kLabel = 0x0204, kRString = 0x00D6, kLabelSst = 0x00FD,
                  kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207, kMergedCells = 0x00E5,
                  kFilePass = 0x002F;

// Describes where a record lies without copying its data. The offset is valid for the stream that
// the Records object was made with.
struct Record
{
    quint16 type = 0;
    qsizetype at = 0; // the data's offset in the stream
    int size = 0;
};

// The records of a stream from an offset, one at a time.
class Records
{
public:
    Records(const QByteArray &stream, qsizetype from) : m_s(stream), m_pos(from) {}
    // Each record is a type and a length of two bytes each, then its data. False means the end or
    // a record that runs past it; the position then stays where it was, and the fields of `r` may
    // already be overwritten, so they must not be used.
    bool next(Record *r)
    {
        if (m_pos + 4 > m_s.size()) return false;
        r->type = u16(m_s.constData() + m_pos);
        r->size = u16(m_s.constData() + m_pos + 2);
        r->at = m_pos + 4;
        if (r->at + r->size > m_s.size()) return false;
        m_pos = r->at + r->size;
        return true;
    }
    // The type of the record that follows, 0 at the end.
    quint16 peek() const { return m_pos + 4 <= m_s.size() ? u16(m_s.constData() + m_pos) : 0; }

private:
    // A reference, not a copy: the stream must outlive this object and keep its contents unchanged
    // while records are read.
    const QByteArray &m_s;
    qsizetype m_pos;
};

// The data of a record and the CONTINUE records after it, read as one: a string's characters
// that cross into a CONTINUE start there with a fresh flags byte (compressed or not).
class Pieces
{
public:
    // Takes the CONTINUE records out of `more` as it gathers them, so the caller's next record is
    // the one after the whole run. With a null `more` the data ends with the first record.
    Pieces(const QByteArray &stream, const Record &first, Records *more) : m_s(stream)
    {
        m_parts.push_back({first.at, first.at + first.size});
        while (more && more->peek() == kContinue) {
            Record c;
            if (!more->next(&c)) break;
            m_parts.push_back({c.at, c.at + c.size});
        }
        m_pos = m_parts.front().first;
    }

    // Once false it stays false. The reading methods then give zeros or shortened text and throw
    // nothing, so callers may read several values and check once, before they use the result.
    bool ok() const { return m_ok; }

    // Goes over a record boundary as if the pieces were joined. This suits counts, flags and runs,
    // but not the characters of a string, for which string() handles the boundary itself.
    bool bytes(char *out, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!advance()) return m_ok = false;
            out[i] = m_s.at(m_pos++);
        }
        return true;
    }
    quint8 byte()
    {
        char c = 0;
        bytes(&c, 1);
        return quint8(c);
    }
    quint16 word()
    {
        char b[2] = {};
        bytes(b, 2);
        return u16(b);
    }
    quint32 dword()
    {
        char b[4] = {};
        bytes(b, 4);
        return u32(b);
    }
    void skip(qint64 n)
    {
        while (n > 0 && m_ok) {
            if (!advance()) {
                m_ok = false;
                return;
            }
            const qint64 step = std::min<qint64>(n, m_parts[m_part].second - m_pos);
            m_pos += step;
            n -= step;
        }
    }

    // An XLUnicodeString: its count of characters (`wideCount`: two bytes, else one), its
    // flags, then the characters, a rich text's runs and an East Asian block skipped.
    QString string(bool wideCount)
    {
        // The options are read in the order they are stored: the count, the flags, the number of
        // formatting runs, then the length of the East Asian block. Both of the last two are
        // present only when their flag is set.
        const int count = wideCount ? word() : byte();
        quint8 flags = byte();
        int runs = 0;
        qint64 extra = 0;
        if (flags & 0x08) runs = word();
        if (flags & 0x04) extra = dword();
        QString text;
        text.reserve(count);
        for (int i = 0; i < count && m_ok; ++i) {
            // For example, if "Total" is cut after "To", the next piece holds a flags byte and
            // then "tal", and without this step the flags byte would be read as a letter. The test
            // comes before each character, so a string that ends exactly with its piece leaves the
            // next piece untouched for the following string.
            if (m_pos >= m_parts[m_part].second) { // the characters go on in a CONTINUE
                if (m_part + 1 >= m_parts.size()) {
                    m_ok = false;
                    break;
                }
                ++m_part;
                m_pos = m_parts[m_part].first;
                flags = byte();
            }
            if (flags & 0x01)
                text += QChar(word());
            else
                text += QChar(byte()); // the compressed form: the low byte of UTF-16
        }
        // A run takes four bytes. The skip leaves the position at the next string, which the
        // shared string table relies on, as its strings follow each other with no index between
        // them.
        skip(qint64(runs) * 4 + extra);
        return text;
    }

private:
    bool advance()
    {
        while (m_pos >= m_parts[m_part].second) {
            if (m_part + 1 >= m_parts.size()) return false;
            ++m_part;
            m_pos = m_parts[m_part].first;
        }
        return true;
    }

    const QByteArray &m_s;
    std::vector<std::pair<qsizetype, qsizetype>> m_parts;
    size_t m_part = 0;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// An RK number: a 30-bit integer or the top 30 bits of a double, maybe divided by 100.
double rkValue(quint32 rk)
{
    double v;
    // Bit 1 picks the integer form and bit 0 the division by 100. 49383 is 12345 * 4 + 3, so it
    // gives 12345 / 100 = 123.45. The shift is done on a signed value to keep negative numbers
    // negative.
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        // The two flag bits are cleared so that they do not become part of the fraction, and the
        // low 32 bits of the double are zero: 0x3FF00000 gives 1.0.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 0x01 ? v / 100 : v;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    // Any code not listed above also shows as #N/A, so an error cell does not turn into an empty
    // one.
    default:
        return QStringLiteral("#N/A");
    }
}

// The cell records of the older formats (BIFF2 to BIFF4), which a BIFF8 sheet does not hold.
bool isOldCellRecord(quint16 type)
{
    return type == 0x0001 || type == 0x0002 || type == 0x0003 || type == 0x0004 || type == 0x0005 ||
           type == 0x0206 || type == 0x0406;
}

// Counts the older formats' cells as cells too. If they were left out, readRecord() would pass
// over them as unrelated records and would not reach the branch that refuses the file.
bool isCellRecord(quint16 type)
{
    switch (type) {
    case kBlank:
    case kMulBlank:
    case kNumber:
    case kRk:
    case kMulRk:
    case kLabel:
    case kRString:
    case kLabelSst:
    case kBoolErr:
    case kFormula:
        return true;
    default:
        return isOldCellRecord(type);
    }
}

// Reads in two stages. open() loads the Workbook stream, takes the globals and the merged areas
// from it and places m_records behind the sheet's BOF; next() then pulls cell records until a row
// is complete. next() may be called only after open() has returned true, since m_records is null
// before that.
class XlsReader final : public SheetReader
{
public:
    bool open(const QString &path, const QString &sheet, QString *error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        CompoundFile ole;
        QString why;
        if (!ole.open(file.readAll(), &why)) {
            *error = QStringLiteral("%1 is not a workbook: %2").arg(path, why);
            return false;
        }
        // A "Book" stream without a "Workbook" one marks the older format. It is looked up only to
        // give the user a message that says what to do.
        if (!ole.stream(u"Workbook", &m_stream)) {
            if (ole.stream(u"Book", &m_stream))
                *error = QStringLiteral("%1 is an Excel 5.0/95 workbook, which the import does "
                                        "not read: save it as .xlsx (or Excel 97-2003)")
                             .arg(path);
            else
                *error =
                    QStringLiteral("%1 is not a workbook (it has no Workbook stream)").arg(path);
            return false;
        }
        if (!readGlobals(error)) return false;
        qsizetype index = 0;
        QStringList names;
        for (const auto &s : m_sheets)
            names << s.first;
        // The name must match exactly, letter case included. A name that is not found gives -1,
        // and an empty one keeps index 0, the first worksheet.
        if (!sheet.isEmpty()) index = names.indexOf(sheet);
        if (index < 0 || names.isEmpty()) {
            *error = QStringLiteral("the workbook has no sheet named \"%1\" (its sheets: %2)")
                         .arg(sheet, names.join(QStringLiteral(", ")));
            return false;
        }
        m_sheetName = names.at(index);
        m_sheetStart = m_sheets.at(index).second;
        // A pass of its own, so that merged() is complete before the first row is asked for. It
        // also finds a sheet without its end before any row is handed out, and readFormula()
        // relies on it: having walked the same records to the sheet's EOF, it lets that method
        // ignore what Records::next() returns.
        if (!readSheetMerges(error)) return false;
        m_records = std::make_unique<Records>(m_stream, m_sheetStart);
        Record bof;
        // Consumes the sheet's own BOF, which is why m_depth starts at 1.
        if (!m_records->next(&bof) || bof.type != kBof) {
            *error = QStringLiteral("the sheet \"%1\" does not start where the workbook says")
                         .arg(m_sheetName);
            return false;
        }
        return true;
    }

    bool next(SheetRow *row) override
    {
        // Writers put the cells in row order: a row is complete once a cell of a later row
        // comes (or the sheet ends), and only the rows not yet complete are held.
        for (;;) {
            if (!m_error.isEmpty()) return false;
            // With rows 4 and 5 in the file, the first cell of row 5 sets m_current to 5 and row 4
            // goes out. At the end of the sheet m_done releases the remaining rows one by one,
            // lowest first, as the map is ordered.
            if (!m_rows.empty() && (m_done || m_rows.begin()->first < m_current)) {
                auto it = m_rows.begin();
                *row = std::move(it->second);
                // Noted before the blank test, so a row dropped as blank also counts as handed out
                // and a late cell for it is refused.
                m_emitted = it->first;
                m_rows.erase(it);
                if (rowIsBlank(*row)) continue;
                return true;
            }
            if (m_done || !readRecord()) return false;
        }
    }

private:
    // Text made of white space alone counts as blank, so rows that hold nothing visible are not
    // returned.
    static bool rowIsBlank(const SheetRow &r)
    {
        for (const QString &c : r.cells)
            if (!c.trimmed().isEmpty()) return false;
        return true;
    }

    // Walks the records up to the first EOF, which closes the globals. What it collects is used
    // later by index or offset: cells name their format and shared string by position, and the
    // sheet entries say where each sheet's BOF lies in the stream.
    bool readGlobals(QString *error)
    {
        Records records(m_stream, 0);
        Record r;
        if (!records.next(&r) || r.type != kBof || r.size < 4 || u16(at(r)) != 0x0600) {
            *error = QStringLiteral("the workbook is not in the Excel 97-2003 format (BIFF8): "
                                    "save it as .xlsx");
            return false;
        }
        while (records.next(&r)) {
            const char *p = at(r);
            switch (r.type) {
            // Ends the reading at once, because the contents of the records in a protected
            // workbook are encrypted and would be taken for real values.
            case kFilePass:
                *error = QStringLiteral("the workbook is protected by a password: save it "
                                        "without one");
                return false;
            case kDateMode:
                if (r.size >= 2) m_date1904 = u16(p) == 1;
                break;
            case kFormat:
                if (r.size >= 5) {
                    Pieces piece(m_stream, r, &records);
                    const int id = piece.word();
                    m_formats.insert(id, piece.string(true));
                }
                break;
            case kXf:
                // The position in this list is the number by which a cell names its format, so the
                // entries must stay in file order.
                if (r.size >= 4) m_xfFormats.push_back(u16(p + 2));
                break;
            case kBoundSheet:
                // Sheets of other kinds, such as charts, are left out, so they can neither be
                // chosen by name nor be taken as the first sheet.
                if (r.size >= 8 && quint8(p[5]) == 0) { // a worksheet
                    Pieces piece(m_stream, r, nullptr);
                    piece.skip(6);
                    m_sheets.append({piece.string(false), qsizetype(u32(p))});
                }
                break;
            case kSst: {
                Pieces piece(m_stream, r, &records);
                piece.skip(4);
                const quint32 unique = piece.dword();
                // The count comes from the file. The test of ok() ends the loop at the first
                // failed read, so a count larger than the data does not keep it running.
                for (quint32 i = 0; i < unique && piece.ok(); ++i)
                    m_strings.append(piece.string(true));
                if (!piece.ok()) {
                    *error = QStringLiteral("the workbook's string table is cut short");
                    return false;
                }
                break;
            }
            case kEof:
                return true;
            default:
                break;
            }
        }
        *error = QStringLiteral("the workbook's globals are cut short");
        return false;
    }

    bool readSheetMerges(QString *error)
    {
        Records records(m_stream, m_sheetStart);
        Record r;
        int bofs = 0;
        while (records.next(&r)) {
            if (r.type == kBof) ++bofs; // a chart inside a sheet has a substream of its own
            // Example: the sheet's BOF makes 1, an embedded chart's makes 2, the chart's EOF
            // brings it back to 1 and the sheet's EOF to 0, where the pass ends.
            if (r.type == kEof && --bofs == 0) return true;
            if (r.type != kMergedCells || r.size < 2 || bofs != 1) continue;
            const char *p = at(r);
            const int count = u16(p);
            // Each area takes 8 bytes after the count: first row, last row, first column, last
            // column. The loop stops at the record's real size even if the count promises more.
            for (int i = 0;
                 i < count && 2 + 8 * (i + 1) <= r.size && m_merged.size() < kMaxMergedAreas; ++i) {
                const char *m = p + 2 + 8 * i;
                // Only the rows are shifted, as MergedArea counts rows from 1 and columns from 0:
                // stored rows 0 to 1 and columns 0 to 2 become top 1, bottom 2, left 0, right 2.
                m_merged.append({u16(m) + 1, u16(m + 2) + 1, u16(m + 4), u16(m + 6)});
            }
        }
        *error = QStringLiteral("the sheet \"%1\" is cut short").arg(m_sheetName);
        return false;
    }

    const char *at(const Record &r) const { return m_stream.constData() + r.at; }

    bool isDateXf(int xf) const
    {
        if (xf < 0 || size_t(xf) >= m_xfFormats.size()) return false;
        const int id = m_xfFormats[size_t(xf)];
        // A built-in format may have no FORMAT record; its code is then empty and the number alone
        // has to decide.
        return isDateFormat(id, m_formats.value(id));
    }

    void put(int rowIndex, int col, const QString &text, bool date = false)
    {
        SheetRow &row = m_rows[rowIndex];
        row.line = rowIndex + 1;
        // Fills the gap up to the column, so that a cell's place in the list is its column: a
        // first cell in column 3 makes four entries, three of them empty. Columns after the last
        // stored cell are absent, so rows may differ in length.
        while (row.cells.size() <= col)
            row.cells.append(QString());
        row.cells[col] = text;
        if (date) row.dateCells.append(col);
        // Marks this row alone and lets the reading go on, unlike refuse(), which ends it. The
        // first column that is too long gives the reason.
        if (text.size() > kCellLimit && row.refusal.isEmpty())
            row.refusal = QStringLiteral("column %1: a cell past the record limit (64 KB)")
                              .arg(columnName(col));
    }

    void putNumber(int rowIndex, int col, int xf, double v)
    {
        if (isDateXf(xf)) {
            const QString day = serialDateText(v, m_date1904);
            // A number that is no valid day stays in the sheet as a plain number, without the date
            // mark, rather than being lost.
            if (!day.isEmpty()) {
                put(rowIndex, col, day, true);
                return;
            }
        }
        put(rowIndex, col, numberText(v));
    }

    // Returns false in every case so that callers can refuse and leave in one statement. Setting
    // m_error makes each later next() return false, even if rows are still held.
    bool refuse(const Record &r, int rowIndex, int col, const char *what)
    {
        m_error = QStringLiteral("sheet \"%1\", row %2, column %3: %4 (record 0x%5); nothing "
                                 "is imported from this file")
                      .arg(m_sheetName)
                      .arg(rowIndex + 1)
                      .arg(columnName(col), QLatin1String(what))
                      .arg(r.type, 4, 16, QLatin1Char('0'));
        return false;
    }

    // Reads the sheet's next record; false on an error or a sheet cut short.
    bool readRecord()
    {
        Record r;
        while (m_records->next(&r)) {
            const char *p = at(r);
            // These are read before the type is known, and some records (EOF for one) have no
            // data, so each field needs its own size check and falls back to 0.
            const int rowIndex = r.size >= 2 ? u16(p) : 0;
            const int col = r.size >= 4 ? u16(p + 2) : 0;
            const int xf = r.size >= 6 ? u16(p + 4) : 0;
            switch (r.type) {
            case kBof:
                ++m_depth;
                continue;
            case kEof:
                if (--m_depth == 0) {
                    m_done = true;
                    return true;
                }
                continue;
            default:
                break;
            }
            if (m_depth != 1) continue; // an embedded chart's records
            if (r.type == kString || r.type == kContinue || !isCellRecord(r.type)) continue;
            // A row that was handed out cannot be changed any more. A cell that goes back to an
            // earlier row is still accepted as long as neither that row nor a later one has gone
            // out.
            if (rowIndex <= m_emitted)
                return refuse(r, rowIndex, col, "a cell out of the rows' order");
            // Set for blank cells too, so they can complete the rows before them although they
            // store nothing themselves.
            m_current = rowIndex;
            switch (r.type) {
            case kBlank:
            case kMulBlank:
                break;
            case kNumber:
                if (r.size < 14) return refuse(r, rowIndex, col, "a number cell cut short");
                putNumber(rowIndex, col, xf, f64(p + 6));
                break;
            case kRk:
                if (r.size < 10) return refuse(r, rowIndex, col, "a number cell cut short");
                putNumber(rowIndex, col, xf, rkValue(u32(p + 6)));
                break;
            case kMulRk: {
                // The record is the row and first column (4 bytes), then 6 bytes a cell, then the
                // last column (2 bytes). A size of 24 thus means (24 - 6) / 6 = 3 cells, in the
                // columns col to col + 2.
                if (r.size < 6 || (r.size - 6) % 6 != 0)
                    return refuse(r, rowIndex, col, "a row of number cells cut short");
                const int count = (r.size - 6) / 6;
                for (int i = 0; i < count; ++i) {
                    const char *c = p + 4 + 6 * i;
                    putNumber(rowIndex, col + i, u16(c), rkValue(u32(c + 2)));
                }
                break;
            }
            case kLabel:
            case kRString: {
                if (r.size < 9) return refuse(r, rowIndex, col, "a text cell cut short");
                // Given the sheet's record reader so that a long text can go on in CONTINUE
                // records. Any formatting runs behind the text are left unread.
                Pieces piece(m_stream, r, m_records.get());
                piece.skip(6);
                const QString text = piece.string(true);
                if (!piece.ok()) return refuse(r, rowIndex, col, "a text cell cut short");
                put(rowIndex, col, text);
                break;
            }
            case kLabelSst: {
                if (r.size < 10) return refuse(r, rowIndex, col, "a text cell cut short");
                const quint32 index = u32(p + 6);
                if (index >= quint32(m_strings.size()))
                    return refuse(r, rowIndex, col, "a text cell that names no shared string");
                put(rowIndex, col, m_strings.at(index));
                break;
            }
            case kBoolErr:
                if (r.size < 8) return refuse(r, rowIndex, col, "a yes/no cell cut short");
                // The second byte says what the first one is: an error code when set, a yes/no
                // value when zero.
                if (p[7])
                    put(rowIndex, col, errorText(quint8(p[6])));
                else
                    put(rowIndex, col, p[6] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            case kFormula:
                if (r.size < 20) return refuse(r, rowIndex, col, "a formula cell cut short");
                if (!readFormula(r, rowIndex, col, xf)) return false;
                break;
            case kString:
                break; // a formula's text read with its formula; a stray one says nothing
            default:
                if (isOldCellRecord(r.type))
                    return refuse(r, rowIndex, col,
                                  "a cell record of an older Excel format, which the import "
                                  "does not read");
                break;
            }
            // Returns after a single cell record, so that next() can hand out finished rows before
            // more are read into memory.
            return true;
        }
        m_error = QStringLiteral("the sheet \"%1\" is cut short").arg(m_sheetName);
        return false;
    }

    // A formula cell's value as the writer stored it (the cached result): a number, or a
    // text in the STRING record that follows (after an ARRAY or a shared formula), a yes/no,
    // an error, or an empty text.
    bool readFormula(const Record &r, int rowIndex, int col, int xf)
    {
        const char *p = at(r);
        const char *result = p + 6;
        // The value takes 8 bytes. Two last bytes of FFFF would make a double that is not a
        // number, so that pattern marks the other kinds, and the first byte then says which.
        if (u16(result + 6) != 0xFFFF) {
            putNumber(rowIndex, col, xf, f64(result));
            return true;
        }
        switch (quint8(result[0])) {
        case 0: { // text
            Record s;
            for (;;) {
                // Looks at the type before taking the record, so that a record which does not
                // belong to the formula is still unread when the file is refused. At the end of
                // the stream peek() gives 0, which is refused as well.
                const quint16 type = m_records->peek();
                if (type == kString) break;
                if (type != 0x0221 && type != 0x04BC && type != 0x0236) // ARRAY, SHRFMLA, TABLE
                    return refuse(r, rowIndex, col, "a text formula without its text");
                m_records->next(&s);
            }
            m_records->next(&s);
            // The smallest text is a count of two bytes and a flags byte.
            if (s.size < 3) return refuse(s, rowIndex, col, "a formula's text cut short");
            Pieces piece(m_stream, s, m_records.get());
            const QString text = piece.string(true);
            if (!piece.ok()) return refuse(s, rowIndex, col, "a formula's text cut short");
            put(rowIndex, col, text);
            return true;
        }
        case 1:
            put(rowIndex, col, result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            return true;
        case 2:
            put(rowIndex, col, errorText(quint8(result[2])));
            return true;
        case 3:
            // Stores the empty text, so the column exists in the row; if the row has nothing else,
            // next() drops it as blank.
            put(rowIndex, col, QString());
            return true;
        default:
            return refuse(r, rowIndex, col, "a formula whose value is of no known kind");
        }
    }

    // m_records and each Pieces object refer to these bytes, so the stream must not be replaced
    // once open() has set up the records.
    QByteArray m_stream;
    bool m_date1904 = false;
    // Format codes by their number; a format number that no FORMAT record defines has no entry.
    QHash<int, QString> m_formats;
    std::vector<int> m_xfFormats;
    // Each worksheet's name and the offset of its BOF in m_stream, in the workbook's order.
    QList<std::pair<QString, qsizetype>> m_sheets;
    SharedStrings m_strings; // packed: a Devanagari text at one byte a character
    QString m_sheetName;
    qsizetype m_sheetStart = 0;
    std::unique_ptr<Records> m_records;
    std::map<int, SheetRow> m_rows; // the rows not yet complete, by row index
    int m_current = -1;             // the row of the last cell read
    int m_emitted = -1;             // the last row handed out
    int m_depth = 1;                // BOF records open (the sheet's own, an embedded chart's)
    bool m_done = false;
};

} // namespace

std::unique_ptr<SheetReader> openXls(const QString &path, const QString &sheet, QString *error)
{
    auto r = std::make_unique<XlsReader>();
    // A reader that failed to open is destroyed here, so a caller gets either one that is ready
    // for next() or nullptr with the reason in `error`, which must not be null.
    if (!r->open(path, sheet, error)) return nullptr;
    return r;
}

} // namespace documents
