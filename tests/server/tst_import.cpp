// darta-server import, run as support staff run it: files in each format an
// office has, the numbers and counters, the date forms, Preeti columns, bad
// files, and a register exported by our own export code coming back whole.
#include "calendar/bscalendar.h"
#include "documents/spreadsheetfile.h"
#include "preeticases.h"
#include "records/recordlist.h"
#include "serverapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <map>
#include <numeric>
#include <optional>

using serverapi::json;

namespace {

// The administrator that startServer() and usersServer() both create and that runImport() names
// with --user. The refusal texts in onlyAnAdministratorImports_data() spell the other two numbers
// out, so changing one of those here breaks the expected messages there.
const QString kPhone = QStringLiteral("9800000001");
const QString kPassword = QStringLiteral("import-admin-pw");
const QString kClerkPhone = QStringLiteral("9800000002");
const QString kDisabledPhone = QStringLiteral("9800000003");

// One row of the records table as stored() reads it back. Tests compare it with what they expect
// of the import, so it holds what the database has and not what the command printed.
struct Stored
{
    qint64 number = 0;
    QString fiscalYear;
    json body;
};

// One small register, in every format: three rows, one without a number,
// dates in three BS forms (the second an Excel serial day in the workbook).
const QStringList kHeader = {QStringLiteral("दर्ता नं."), QStringLiteral("मिति"),
                             QStringLiteral("विषय"),    QStringLiteral("पठाउने"),
                             QStringLiteral("कैफियत"),   QStringLiteral("आर्थिक वर्ष")};
// The second row leaves its fiscal year empty, so the year has to come from its date, and its
// sender holds a comma and double quotes, which a CSV reader must not split on. The third row has
// no number and is expected to get 9, the one after 8. The empty remark of the second row must end
// as no "remarks" member at all.
const QList<QStringList> kRows = {
    {QStringLiteral("7"), QStringLiteral("2079/04/15"), QStringLiteral("बजेट निकासा सम्बन्धमा"),
     QStringLiteral("अर्थ मन्त्रालय"), QStringLiteral("जरुरी"), QStringLiteral("2079/80")},
    {QStringLiteral("8"), QStringLiteral("२०७९-०४-१७"), QStringLiteral("सूचना"),
     QStringLiteral("जिल्ला प्रशासन कार्यालय, \"काठमाडौं\""), QString(), QString()},
    {QString(), QStringLiteral("2079.4.20"), QStringLiteral("बैठक"), QStringLiteral("वडा नं. ३"),
     QStringLiteral("दोस्रो पाना"), QStringLiteral("2079/80")},
};

// Quotes the field whether it needs it or not and doubles the quotes inside: a "b" becomes "a
// ""b""". Separators and line breaks within a cell then need no case of their own.
QString csvField(const QString &v)
{
    QString q = v;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Ends the last line with `eol` as well. Separator and line end are parameters so that the same
// rows can be written with commas and LF or with tabs and CR LF.
QString csvText(const QStringList &header, const QList<QStringList> &rows, QChar sep,
                const QString &eol)
{
    QString out;
    const auto line = [&](const QStringList &cells) {
        QStringList f;
        for (const QString &c : cells)
            f << csvField(c);
        out += f.join(sep) + eol;
    };
    line(header);
    for (const QStringList &r : rows)
        line(r);
    return out;
}

// Replaces a file of the same name, and counts a short write as a failure. The file is closed when
// `f` goes out of scope, before the caller hands the path to the import command.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The HTML escapes will do for XML text, since &lt; &gt; &amp; and &quot; are among the entities
// XML itself defines.
QString xmlEscaped(const QString &v)
{
    return v.toHtmlEscaped();
}

// A workbook as Excel writes one: shared strings (one of them in two rich-text
// runs), numbers as number cells, and the register on its second sheet.
bool writeWorkbook(const QString &path, const QList<QStringList> &rows = kRows)
{
    // The position of a text in this list is the index its cell holds. So the index is taken as
    // shared.size() first and the text appended afterwards; the other way round, each cell would
    // name the text after its own. Equal texts are not merged.
    QStringList shared;
    QString sheet = QStringLiteral("<?xml version=\"1.0\"?><worksheet "
                                   "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                   "main\"><sheetData>");
    // Zero-based column and one-based row: cellRef(1, 5) is "B5". One letter is enough for the six
    // columns here; from column 26 on it would give characters that are not letters.
    const auto cellRef = [](int col, int row) { return QChar(u'A' + col) + QString::number(row); };
    QList<QStringList> all = {kHeader};
    all += rows;
    // A title above the header row, as registers often have.
    sheet +=
        QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>%1</v></c></row>").arg(shared.size());
    // The title is entry 0, the index written into A1 just before.
    shared << QStringLiteral("दर्ता किताब, आ.व. २०७९/८०");
    for (int r = 0; r < all.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 2);
        for (int c = 0; c < all[r].size(); ++c) {
            const QString v = all[r][c];
            // An empty cell is left out instead of written empty, so the reader must place cells
            // by their reference and not by counting them. The third record, which has no number,
            // starts at B5.
            if (v.isEmpty()) continue;
            if (r > 0 && c == 0) { // the number, a number cell
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(cellRef(c, r + 2), v);
            } else if (r == 2 && c == 1) { // BS 2079-04-17 as the serial day of 2022-08-02
                // Counting from 30 December 1899 gives the serial day a spreadsheet shows for
                // dates after February 1900; 2 August 2022 comes to 44775. This cell is written
                // for whatever rows the caller passes, so the date text of the second row is not
                // used.
                const qint64 serial = QDate(1899, 12, 30).daysTo(QDate(2022, 8, 2));
                sheet += QStringLiteral("<c r=\"%1\" s=\"1\"><v>%2</v></c>")
                             .arg(cellRef(c, r + 2))
                             .arg(serial);
            } else {
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>")
                             .arg(cellRef(c, r + 2))
                             .arg(shared.size());
                // Appended after its index went into the cell above, which keeps the two in step.
                shared << v;
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    QString sst = QStringLiteral("<?xml version=\"1.0\"?><sst "
                                 "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                 "main\">");
    for (const QString &s : shared) {
        // The reader has to join the runs of one entry to get the subject back. The first run ends
        // in a space, and xml:space="preserve" marks that space as text; without it the two words
        // could run together.
        if (s == kRows[0][2]) // "बजेट निकासा सम्बन्धमा" in two runs
            sst += QStringLiteral("<si><r><t xml:space=\"preserve\">बजेट </t></r><r><rPr><b/></rPr>"
                                  "<t>निकासा सम्बन्धमा</t></r></si>");
        else
            sst += QStringLiteral("<si><t>%1</t></si>").arg(xmlEscaped(s));
    }
    sst += QStringLiteral("</sst>");
    // The register is the second sheet, so a caller must name it with --sheet. The sheet names and
    // their order also appear in the message badFiles_data() expects for an unknown sheet.
    const QList<std::pair<QString, QString>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral(
             "<?xml version=\"1.0\"?><workbook "
             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships\"><sheets><sheet name=\"notes\" sheetId=\"1\" r:id=\"rId1\"/>"
             "<sheet name=\"दर्ता\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         QStringLiteral("<?xml version=\"1.0\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"worksheet\" "
                        "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                        "Type=\"worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>")},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QStringLiteral("<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
                        "t=\"inlineStr\"><is><t>not the register</t></is></c></row></sheetData>"
                        "</worksheet>")},
        {QStringLiteral("xl/worksheets/sheet2.xml"), sheet},
        {QStringLiteral("xl/sharedStrings.xml"), sst},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const auto &[name, text] : parts) {
        // A QuaZip archive takes one file at a time for writing, so this one has to be closed
        // before the next turn of the loop opens another.
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
        f.write(text.toUtf8());
        f.close();
    }
    zip.close();
    // The archive's directory is written by close(), so the error is asked for after it; a failure
    // at that last step would otherwise go unnoticed.
    return zip.getZipError() == 0;
}

QString fixture(const char *name)
{
    // DC_SOURCE_DIR has to be a string literal set by the build, because it is joined to the rest
    // of the path at compile time.
    return QStringLiteral(DC_SOURCE_DIR "/tests/server/data/") + QLatin1String(name);
}

// The Gregorian day of a BS date, as documentDate stores it.
std::string adOf(int y, int m, int d)
{
    // A day the calendar does not have gives "?", which equals no stored date, so a mistyped
    // expectation fails its comparison. The expected day comes from bs::BsCalendar itself; the
    // dates written out in readsEachFormat() and dateForms() are what check the conversion
    // independently.
    const auto day = bs::BsCalendar::toGregorian({y, m, d});
    return day ? day->toString(u"yyyy-MM-dd").toStdString() : std::string("?");
}

// A Darta record's body as the import stores it, in its members' order.
json dartaBody(const std::string &subject, const std::string &date, const std::string &sender,
               const std::optional<std::string> &remarks, const QString &file)
{
    // Callers compare the dump() of the whole object, so a member too many, one missing or one of
    // another type (null for "", say) fails the test, even if nobody thought of checking that
    // member.
    json b = json::object();
    b["subject"] = subject;
    b["documentDate"] = date;
    b["receiverInfo"] = sender;
    b["isConfidential"] = false;
    // No remark means no member, unlike the receiver's name, which is stored empty, and the two
    // other dates, which are stored as null.
    if (remarks) b["remarks"] = *remarks;
    b["receivedPatraDate"] = nullptr;
    b["receiverName"] = "";
    b["receivedDate"] = nullptr;
    // The file name without its directory. A caller may therefore pass a full path or, as
    // dateForms() does, the bare name.
    b["importedFrom"] = QFileInfo(file).fileName().toStdString();
    return b;
}

// A file's bytes with one BIFF record's type changed: the first record of type `from` whose
// data starts with `data`. False when the file has no such record.
bool patchRecord(const QString &in, const QString &out, quint16 from, const QByteArray &data,
                 quint16 to)
{
    QFile f(in);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    // The type as it stands in the file, low byte first: 0x0203 is looked for as 03 02.
    QByteArray head(2, 0);
    head[0] = char(from & 0xFF);
    head[1] = char(from >> 8);
    // This searches raw bytes and does not walk the records, so a hit may lie in the middle of
    // other data. That is why it goes on from at + 1 and why `data` must be long enough to single
    // the record out.
    for (qsizetype at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1)) {
        // Type and length take two bytes each, so a record's data begins four bytes after its
        // start.
        if (bytes.mid(at + 4, data.size()) != data) continue;
        // Just the two type bytes change. Length and data stay, so whatever follows keeps its
        // place and the file is otherwise still well formed.
        bytes[at] = char(to & 0xFF);
        bytes[at + 1] = char(to >> 8);
        return writeFile(out, bytes);
    }
    return false;
}

// A workbook of the given sheet XML (the cells of <sheetData>, or the whole worksheet when
// `whole`), shared strings and workbook part.
bool writeRawWorkbook(const QString &path, const QByteArray &sheetData,
                      const QByteArray &sharedStrings = {}, const QByteArray &workbook = {},
                      bool whole = false)
{
    // The sheet's XML goes in exactly as given, neither escaped nor checked, which lets a test
    // pass elements that are never closed or references that lie outside a sheet.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QList<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         workbook.isEmpty()
             ? "<?xml version=\"1.0\"?><workbook " + ns +
                   " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                   "r:id=\"rId1\"/></sheets></workbook>"
             : workbook},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), whole ? sheetData
                                                           : "<?xml version=\"1.0\"?><worksheet " +
                                                                 ns + "><sheetData>" + sheetData +
                                                                 "</sheetData></worksheet>"},
    };
    // Without shared strings the part is left out altogether, so cells of such a workbook have to
    // carry their text inline.
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\"?><sst " + ns + ">" + sharedStrings + "</sst>"});
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const auto &[name, bytes] : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
        f.write(bytes);
        f.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

// A BIFF8 record.
QByteArray biffRecord(quint16 type, const QByteArray &data)
{
    // Two bytes of type and two of length, low byte first, then the data: biffRecord(0x000A, {})
    // is 0A 00 00 00. The length has 16 bits, so longer data would be written whole under a wrong
    // length.
    QByteArray r;
    r.append(char(type & 0xFF)).append(char(type >> 8));
    r.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    return r + data;
}

QByteArray le16(int v)
{
    // Low byte first: 0x0809 becomes 09 08. Bits above the sixteenth are dropped.
    QByteArray b;
    return b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

QByteArray le32(quint32 v)
{
    // Low half first, so 0xFFFFFFFE becomes FE FF FF FF.
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// A BIFF8 string: its count, its flags byte (1: two bytes a character) and its characters.
QByteArray biffString(const QString &text, bool wide, bool byteCount = false)
{
    // The count is of UTF-16 units, not of bytes, and takes one byte for a sheet's name and two
    // elsewhere. biffString("S", false, true) gives 01 00 53. Without `wide` the upper byte of a
    // character is dropped, so such a text must stay below U+0100.
    QByteArray out = byteCount ? QByteArray(1, char(text.size())) : le16(int(text.size()));
    out.append(char(wide ? 1 : 0));
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        if (wide) out.append(char(c.unicode() >> 8));
    }
    return out;
}

// A cell record's row, column and format.
QByteArray cellHead(int row, int col)
{
    // Row and column count from zero: cellHead(3, 2) is 03 00 02 00 0F 00 and means cell C4.
    return le16(row) + le16(col) + le16(15);
}

// An .xls of one sheet named "S" whose cell records are `cells`, in an OLE2 compound file
// written here (512-byte sectors: the allocation table, the directory, then the stream).
bool writeXls(const QString &path, const QByteArray &cells)
{
    const QByteArray bof = le16(0x0600) + le16(0x0005) + QByteArray(12, '\0');
    QByteArray globals = biffRecord(0x0809, bof);
    const QByteArray sheetName = biffString(QStringLiteral("S"), false, true);
    // The sheet's entry must give the place in the stream where the sheet begins, so that place is
    // worked out before the entry is written: 20 bytes of globals so far, 4 of the entry's record
    // head, 6 of its fixed fields, 3 of the name and 4 of the closing record make 37. Another
    // record added to the globals has to be counted here too.
    const qsizetype sheetAt = globals.size() + 4 + 6 + sheetName.size() + 4;
    globals += biffRecord(0x0085, le32(quint32(sheetAt)) + QByteArray(2, '\0') + sheetName);
    globals += biffRecord(0x000A, {});
    QByteArray stream = globals;
    stream += biffRecord(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    stream += cells + biffRecord(0x000A, {});
    // The header below sets 4096 bytes as the size under which a stream is kept in a separate area
    // of small sectors. None is written here, so a shorter stream is filled up with zeros past its
    // last record.
    stream.append(
        QByteArray(std::max<qsizetype>(0, 4096 - stream.size()), '\0')); // no small stream
    // Rounded up, then the stream is filled to whole sectors: 4096 bytes give 8 sectors, 4097 give
    // 9.
    const int sectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(sectors * 512 - stream.size(), '\0'));
    // These fields must agree with the layout written at the end: the first le32(1) is the count
    // of allocation table sectors, the second the directory's sector, and the closing le32(0) the
    // sector of the table itself. The rest of the 512 bytes is filled with the mark for unused
    // entries.
    QByteArray header = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0') +
                        le16(0x3E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6) +
                        QByteArray(10, '\0') + le32(1) + le32(1) + le32(0) + le32(4096) +
                        le32(0xFFFFFFFE) + le32(0) + le32(0xFFFFFFFE) + le32(0) + le32(0);
    while (header.size() < 512)
        header += le32(0xFFFFFFFF);
    // Entry n tells what follows sector n. Sector 0 is the table itself and sector 1 the
    // directory, which ends there.
    QByteArray fat = le32(0xFFFFFFFD) + le32(0xFFFFFFFE);
    // Chains the stream from sector 2 on: with 8 sectors, entry 2 names 3 and so on up to entry 8,
    // which names 9, and entry 9 ends the chain. The one table sector has room for 128 entries,
    // two of them taken, so the stream may have at most 126 sectors (64,512 bytes).
    for (int i = 0; i < sectors; ++i)
        fat += le32(i + 1 < sectors ? quint32(3 + i) : 0xFFFFFFFE);
    while (fat.size() < 512)
        fat += le32(0xFFFFFFFF);
    // Builds a directory entry, which has to come to exactly 128 bytes: 64 of name, 2 of name
    // length, 2 of type and colour, 12 of links, 36 of zeros and 12 of start and size. The name
    // length is in bytes with the closing zero, so "Root Entry" gives 22, and a name may have 31
    // characters at most.
    const auto entry = [](const QString &name, int type, quint32 start, quint32 size) {
        QByteArray e;
        for (QChar c : name)
            e += le16(c.unicode());
        e += le16(0);
        e.append(QByteArray(64 - e.size(), '\0'));
        e += le16(int(2 * (name.size() + 1)));
        e.append(char(type)).append(char(1));
        // The first two links are siblings, of which there are none. The third is the child: the
        // root points at entry 1, the workbook stream, and without that link a reader would find
        // the container empty.
        e += le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(type == 5 ? 1 : 0xFFFFFFFF);
        e.append(QByteArray(36, '\0'));
        e += le32(start) + le32(size) + le32(0);
        return e;
    };
    // The stream starts at sector 2, after the table and the directory. Its size includes the
    // zeros added above, so it does not fall under the small-stream limit.
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0) +
                           entry(QStringLiteral("Workbook"), 2, 2, quint32(stream.size()));
    directory.append(QByteArray(512 - directory.size(), '\0'));
    // The order fixes the sector numbers used above: the header is not counted, then the table is
    // 0, the directory 1 and the stream starts at 2.
    return writeFile(path, header + fat + directory + stream);
}

} // namespace

// Runs the import command against the database of a running server, then looks at the exit code,
// the printed report and the database itself. Most tests share m_server, which init() empties
// first; tests that need other users, another backend or a second register start servers of their
// own. The files they write go to m_dir.
class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> m_server;
    // Files made by one test stay until the whole run ends, so two tests must not use one name for
    // different contents unless each writes its file again before reading it.
    QTemporaryDir m_dir;

    // Returns the server even when it did not start, with just a warning, so a caller has to check
    // isRunning() or the sign-in that follows. An empty `database` stands for the SQLite case.
    std::unique_ptr<ServerProcess> startServer(const QString &database = {})
    {
        ServerProcess::Options o;
        o.database = database;
        o.users = {
            {kPhone, QStringLiteral("Import Admin"), kPassword, QStringLiteral("4"), {}, true}};
        auto s = std::make_unique<ServerProcess>(o);
        if (!s->start()) qWarning("server: %s", qPrintable(s->errorString()));
        return s;
    }

    // A server of the backend with the administrator, a clerk and a disabled administrator.
    std::map<QString, std::unique_ptr<ServerProcess>> m_usersServers;
    // Made on first use and kept for the rest of the run, so the data rows of one backend share a
    // server and its records. The caller has to empty it with clearRecords(), and to check both
    // for null and for isRunning(): a server that failed to start gives null the first time but is
    // found in the map the next time.
    ServerProcess *usersServer(const QString &backend)
    {
        // A reference into the map, so the assignment further down is what stores the server.
        std::unique_ptr<ServerProcess> &s = m_usersServers[backend];
        if (s) return s.get();
        ServerProcess::Options o;
        if (backend == u"postgresql") o.database = serverapi::freshPostgresDatabase();
        o.users = {
            {kPhone, QStringLiteral("Import Admin"), kPassword, QStringLiteral("4"), {}, true},
            {kClerkPhone, QStringLiteral("Clerk"), kPassword, QStringLiteral("4"), {}, false},
            {kDisabledPhone, QStringLiteral("Gone"), kPassword, QStringLiteral("4"), {}, true}};
        s = std::make_unique<ServerProcess>(o);
        if (!s->start()) {
            qWarning("server: %s", qPrintable(s->errorString()));
            return nullptr;
        }
        // The account is created active and then disabled through the program's own command, so
        // the test depends on the state that command really writes.
        const auto disabled = s->run(
            {"set-user", "--database", s->databasePath(), "--phone", kDisabledPhone, "--disable"});
        if (disabled.exitCode != 0) {
            qWarning("set-user: %s", disabled.err.constData());
            return nullptr;
        }
        return s.get();
    }

    // `more` goes after the fixed arguments and may repeat an option, as mapAndUnknownColumns()
    // does with --map. The path comes from `server`, so the command writes to the very database
    // that server has open.
    ServerProcess::Result importAs(const ServerProcess &server, const QString &phone,
                                   const QString &file, const QStringList &more = {},
                                   const QString &kind = "darta")
    {
        return server.run(QStringList{QStringLiteral("import"), QStringLiteral("--database"),
                                      server.databasePath(), QStringLiteral("--kind"), kind,
                                      QStringLiteral("--input"), file, QStringLiteral("--user"),
                                      phone} +
                          more);
    }

    // The import as the administrator, for tests that are not about who runs it.
    ServerProcess::Result runImport(const ServerProcess &server, const QString &file,
                                    const QStringList &more = {}, const QString &kind = "darta")
    {
        return importAs(server, kPhone, file, more, kind);
    }

    qint64 historyRows(const ServerProcess &server)
    {
        // Stays -1 when the query fails, so that a failure cannot pass for an empty history where
        // a test expects 0.
        qint64 n = -1;
        {
            // The inner block ends the lives of the query and the connection object before
            // removeDatabase(). Qt would otherwise warn that the connection is still in use, and
            // the next call could not take the name up cleanly.
            QSqlDatabase db = serverapi::openDirect(server.databasePath(), QStringLiteral("count"));
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM record_history")) && q.next())
                n = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return n;
    }

    // Sorted by id, which is the order of insertion. Tests lean on that order, for instance to see
    // that rows without a number are stored after those with one. Records of the other register
    // are left out.
    QList<Stored> stored(const ServerProcess &server, const QString &reg = "darta")
    {
        QList<Stored> out;
        {
            QSqlDatabase db = serverapi::openDirect(server.databasePath(), QStringLiteral("look"));
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT number, fiscal_year, body FROM records WHERE "
                                     "register = ? ORDER BY id"));
            q.addBindValue(reg);
            q.exec();
            while (q.next())
                out.append({q.value(0).toLongLong(), q.value(1).toString(),
                            json::parse(q.value(2).toString().toStdString())});
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return out;
    }

    // The counters go as well: if they stayed, a row without a number would go on from an earlier
    // test's numbers and not from those in its own file. The history is emptied because
    // historyRows() counts the whole table. Users are kept, so signing in still works.
    void clearRecords(const ServerProcess &server)
    {
        {
            QSqlDatabase db = serverapi::openDirect(server.databasePath(), QStringLiteral("clear"));
            QSqlQuery q(db);
            q.exec(QStringLiteral("DELETE FROM record_history"));
            q.exec(QStringLiteral("DELETE FROM records"));
            q.exec(QStringLiteral("DELETE FROM counters"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("clear"));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A CSV of one column set and rows, UTF-8 with a byte-order mark.
    QString csvFile(const QString &name, const QStringList &header, const QList<QStringList> &rows)
    {
        // Written anew at each call, so data rows that use one name each get their own contents.
        // The mark at the start is not part of the first header, and the reader has to drop it
        // before matching that header's name.
        writeFile(path(name),
                  "\xEF\xBB\xBF" + csvText(header, rows, u',', QStringLiteral("\n")).toUtf8());
        return path(name);
    }

private slots:
    // Qt Test runs this once before the first init(), and runs no test if it fails, so init() can
    // rely on m_server being set.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server = startServer();
        QVERIFY(m_server->isRunning());
    }

    // Runs before each test function and also before each data row, so a number taken by one row
    // is free again for the next. It does not touch the servers that tests start for themselves or
    // those of usersServer().
    void init() { clearRecords(*m_server); }

    void readsEachFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        // One text serves both UTF-8 files, so the byte-order mark is the only difference between
        // those two rows of the test.
        const QString utf8 = csvText(kHeader, kRows, u',', QStringLiteral("\n"));
        writeFile(path("plain.csv"), utf8.toUtf8());
        writeFile(path("bom.csv"), "\xEF\xBB\xBF" + utf8.toUtf8());
        // Excel's "Unicode text": UTF-16 little-endian with its mark, tabs, CR LF.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        writeFile(path("unicode.txt"),
                  utf16.encode(csvText(kHeader, kRows, u'\t', QStringLiteral("\r\n"))));
        QVERIFY(writeWorkbook(path("register.xlsx")));
        QTest::newRow("xlsx, second sheet")
            << path("register.xlsx") << QStringList{"--sheet", "दर्ता"};
        QTest::newRow("xls") << QStringLiteral(DC_SOURCE_DIR "/tests/server/data/register.xls")
                             << QStringList();
        QTest::newRow("csv utf-8") << path("plain.csv") << QStringList();
        QTest::newRow("csv utf-8 with bom") << path("bom.csv") << QStringList();
        QTest::newRow("csv utf-16 tabs") << path("unicode.txt") << QStringList();
    }

    void readsEachFormat()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        const auto r = runImport(*m_server, file, options);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.out.contains("imported: 3\nrefused: 0\n"), r.out.constData());
        QCOMPARE(r.out.contains("header row: line 2 "), file.endsWith(".xlsx"));
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), 3);
        // BS 2079-04-15 is 31 July 2022 (Shrawan 1 of 2079 was 17 July); the row without a
        // number comes last with the next number of its year.
        const QList<std::tuple<qint64, std::string, std::string>> want = {
            {7, "2022-07-31", "बजेट निकासा सम्बन्धमा"},
            {8, "2022-08-02", "सूचना"},
            {9, "2022-08-05", "बैठक"}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(got[i].number, std::get<0>(want[i]));
            // The second row gives no fiscal year. Its date, 2079-04-17, falls after the start of
            // the fiscal year in month 4, so it belongs to 2079/80 like the rest.
            QCOMPARE(got[i].fiscalYear, QStringLiteral("2079/80"));
            QCOMPARE(got[i].body.value("documentDate", ""), std::get<1>(want[i]));
            QCOMPARE(got[i].body.value("subject", ""), std::get<2>(want[i]));
            QCOMPARE(got[i].body.value("importedFrom", ""),
                     QFileInfo(file).fileName().toStdString());
        }
        // The sender with the comma and the quotes, which must come back without the doubling that
        // csvField() added.
        QCOMPARE(got[1].body.value("receiverInfo", ""), kRows[1][3].toStdString());
        QVERIFY(!got[1].body.contains("remarks"));
        QCOMPARE(got[2].body.value("remarks", ""), kRows[2][4].toStdString());
    }

    // A register as offices type one, saved by LibreOffice Calc (.xlsx, .xls, .ods) and by
    // Gnumeric (.xls, its mixed-script texts as RSTRING records): a title merged over the
    // columns, "दर्ता" merged over "नं." and "मिति", titles merged down two rows, numbers typed
    // and as formulas (=A4+1), BS dates typed into date cells (which the spreadsheet took for
    // Gregorian ones), a date with a time, a danda date as text, a text formula and a
    // remark of 5,000 characters (continued across records in an .xls). Every format gives
    // the same records, every field compared. The fixtures: tests/server/data/
    // make_import_fixtures.sh from register-source.fods.
    void workbooksAsWritten_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::string>("formulaText"); // row 7's remark, a text formula
        QTest::newRow("xls by Gnumeric")
            << fixture("register-gnumeric.xls") << std::string("दोस्रो पाना");
        // LibreOffice 7.4 writes a text formula's cached value in an .xls as the number 0
        // (with no STRING record): the file holds nothing else to read.
        QTest::newRow("xls by Calc") << fixture("register-calc.xls") << std::string("0");
        QTest::newRow("xlsx by Calc") << fixture("register-calc.xlsx") << std::string("दोस्रो पाना");
        QTest::newRow("ods by Calc") << fixture("register-calc.ods") << std::string("दोस्रो पाना");
    }
    void workbooksAsWritten()
    {
        QFETCH(QString, file);
        QFETCH(std::string, formulaText);
        // "दर्ता" is merged over "नं." and "मिति", so the date column's full title is "दर्ता
        // मिति", the upper and lower title joined by a space. --map has to name it in that joined
        // form.
        const auto r = runImport(*m_server, file, {"--map", "दर्ता मिति=documentDate"});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        QVERIFY2(r.out.contains("header rows: lines 2 to 3\n"), r.out.constData());
        QVERIFY2(r.out.contains("imported: 5\nrefused: 0\n"), r.out.constData());
        QVERIFY2(r.out.contains("date cells read as BS dates (their year is past "),
                 r.out.constData());
        // The end of the line checked just above, tested on its own so that the year named in
        // between is not fixed here. It counts the two cells whose BS date the spreadsheet had
        // stored as a Gregorian one.
        QVERIFY2(r.out.contains("): 2\n"), r.out.constData());
        QVERIFY2(!r.out.contains("columns not imported"), r.out.constData());
        // 420 times 12 characters, less the last space, is 5,039 characters or 13,439 bytes in
        // UTF-8. That is too long for one .xls record yet well within the 64 KB limit on a record.
        std::string remark;
        for (int i = 0; i < 420; ++i)
            remark += "लामो कैफियत ";
        remark.pop_back();
        const QList<Stored> want = {
            {8, "2081/82",
             dartaBody("बजेट निकासा (Budget release)", adOf(2081, 4, 15), "अर्थ मन्त्रालय", "जरुरी",
                       file)},
            {9, "2081/82",
             dartaBody("सूचना", adOf(2081, 4, 17), "जिल्ला प्रशासन कार्यालय, \"काठमाडौं\"", std::nullopt,
                       file)},
            {10, "2081/82", dartaBody("बैठक Meeting", "2024-08-06", "वडा नं. ३", remark, file)},
            {11, "2081/82", dartaBody("पत्र क", adOf(2081, 4, 20), "नगरपालिका", formulaText, file)},
            {123456, "2081/82",
             dartaBody("दर्ता नं. १२३४५६", adOf(2081, 5, 1), "Ministry of Finance", "2.5", file)},
        };
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].number, want[i].number);
            QCOMPARE(got[i].fiscalYear, want[i].fiscalYear);
            // Trailing spaces aside, a remark is kept as typed.
            json body = got[i].body;
            if (body.contains("remarks"))
                body["remarks"] = QString::fromStdString(body["remarks"].get<std::string>())
                                      .trimmed()
                                      .toStdString();
            // Compared as QString so that a failure prints readable text, and as a whole so that
            // each member counts.
            QCOMPARE(QString::fromStdString(body.dump()),
                     QString::fromStdString(want[i].body.dump()));
        }
    }

    // A workbook in the 1904 date system (as Calc saves one with that setting: date1904 in
    // the .xlsx, DATEMODE in the .xls) keeps its days, a time of day is left out, and a BS
    // date in a date cell is read as BS.
    void workbookDateSystem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << fixture("date1904-calc.xlsx");
        QTest::newRow("xls") << fixture("date1904-calc.xls");
    }
    void workbookDateSystem()
    {
        QFETCH(QString, file);
        const auto r = runImport(*m_server, file);
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        // The 1904 system counts its days from a start 1,462 days later than the usual one. A
        // reader that missed the setting would give 2020-07-29 for the first row instead of
        // 2024-07-30.
        const QList<Stored> want = {
            {1, "2081/82", dartaBody("साउन १५ को पत्र", "2024-07-30", "", std::nullopt, file)},
            {2, "2081/82", dartaBody("समय सहितको मिति", "2024-08-06", "", std::nullopt, file)},
            {3, "2081/82",
             dartaBody("मितिको कोठामा BS मिति", adOf(2081, 4, 15), "", std::nullopt, file)},
        };
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].number, want[i].number);
            QCOMPARE(got[i].fiscalYear, want[i].fiscalYear);
            QCOMPARE(QString::fromStdString(got[i].body.dump()),
                     QString::fromStdString(want[i].body.dump()));
        }
    }

    // An .xls cell record the reader cannot read refuses the whole file, naming where: the
    // Gnumeric fixture with one record changed (a NUMBER made an old format's number, a
    // text formula's STRING record made another record).
    void unreadableXlsCells_data()
    {
        QTest::addColumn<quint16>("from");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint16>("to");
        QTest::addColumn<QByteArray>("error");
        // The four bytes are the cell's row and column counted from zero: row 5 and column 1,
        // which the message gives as row 6, column B.
        QTest::newRow("a BIFF2 number")
            << quint16(0x0203) << QByteArray("\x05\x00\x01\x00", 4) << quint16(0x0003)
            << QByteArray("sheet \"दर्ता\", row 6, column B: a cell "
                          "record of an older Excel format");
        // A STRING record has no cell position, so it is found by how its text starts: 0x0B is the
        // 11 characters of "दोस्रो पाना", and 1 says two bytes a character. The place named in the
        // error is that of the formula it belongs to.
        QTest::newRow("a text formula without its text")
            << quint16(0x0207) << QByteArray("\x0b\x00\x01", 3) << quint16(0x0200)
            << QByteArray("sheet \"दर्ता\", row 7, column E: a text formula without its text");
    }
    void unreadableXlsCells()
    {
        QFETCH(quint16, from);
        QFETCH(QByteArray, data);
        QFETCH(quint16, to);
        QFETCH(QByteArray, error);
        const QString file = path("patched.xls");
        // Fails the test when the fixture no longer holds such a record, so a regenerated file
        // cannot turn this into a plain import.
        QVERIFY(patchRecord(fixture("register-gnumeric.xls"), file, from, data, to));
        // Tried with --skip-bad-rows too, because that option lets single rows go, whereas this
        // error concerns the file and must still stop the whole import.
        for (const QStringList &more : {QStringList(), QStringList{"--skip-bad-rows"}}) {
            const auto r =
                runImport(*m_server, file, QStringList{"--map", "दर्ता मिति=documentDate"} + more);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(error), r.err.constData());
            QCOMPARE(stored(*m_server).size(), 0);
        }
    }

    // The cell records Calc and Gnumeric do not write but other writers do, in an .xls made
    // here record by record: LABEL (a compressed Latin text and a UTF-16 one), BOOLERR (yes,
    // no and an error), a FORMULA with a yes/no value. A compressed text's bytes 0x80-0x9F
    // reach the Preeti converter as the code page's characters ("c\x95f" is "अड्डा").
    void xlsRecordsByOtherWriters()
    {
        QByteArray cells;
        // `wide` chooses between the two ways a BIFF8 string can be stored, so both get read here:
        // the headers with two bytes a character, the subjects and years with one.
        const auto label = [&](int row, int col, const QString &text, bool wide) {
            cells += biffRecord(0x0204, cellHead(row, col) + biffString(text, wide));
        };
        // The same record carries a yes/no value or an error code, told apart by its last byte:
        // value 0x07 marked as an error is expected back as the text "#DIV/0!".
        const auto boolErr = [&](int row, int col, int value, bool error) {
            cells += biffRecord(0x0205, cellHead(row, col) + QByteArray(1, char(value)) +
                                            QByteArray(1, char(error ? 1 : 0)));
        };
        label(0, 0, QStringLiteral("दर्ता नं"), true);
        label(0, 1, QStringLiteral("विषय"), true);
        label(0, 2, QStringLiteral("गोप्य"), true);
        label(0, 3, QStringLiteral("आ.व."), true);
        label(0, 4, QStringLiteral("कैफियत"), true);
        // Fills number, subject and year, and leaves columns C and E to the caller. The number is
        // stored shifted left by two bits with the low bits marking a whole number, so 3 is
        // written as 14. It also serves as the row index, which puts record 1 right under the
        // header in row 0.
        const auto row = [&](int r, const QString &subject, bool wide) {
            cells += biffRecord(0x027E, cellHead(r, 0) + le32(quint32(r) << 2 | 2)); // RK r
            label(r, 1, subject, wide);
            label(r, 3, QStringLiteral("2080/81"), false);
        };
        row(1, QStringLiteral("c%1f").arg(QChar(0x95)), false);
        boolErr(1, 2, 1, false);
        boolErr(1, 4, 0x07, true);
        row(2, QStringLiteral(";"), false);
        boolErr(2, 2, 0, false);
        row(3, QStringLiteral("kq"), false);
        // A formula whose value is yes: 0x01 at the start, 0xFFFF at the end of its result.
        cells +=
            biffRecord(0x0006, cellHead(3, 2) + QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) +
                                   le16(0) + le32(0) + le16(1) + QByteArray("\x1D", 1));
        QVERIFY(writeXls(path("records.xls"), cells));
        const auto r = runImport(*m_server, path("records.xls"), {"--preeti", "विषय"});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        const QString file = path("records.xls");
        // There is no date or sender column, so both stay empty, and the fiscal year has to come
        // from the file's own column. The error cell is kept as the text a spreadsheet shows for
        // it. The first and third rows are confidential, one by a yes/no cell and the other by a
        // formula's value.
        json first = dartaBody("अड्डा", "", "", "#DIV/0!", file);
        first["isConfidential"] = true;
        json third = dartaBody("पत्र", "", "", std::nullopt, file);
        third["isConfidential"] = true;
        const QList<Stored> want = {{1, "2080/81", first},
                                    {2, "2080/81", dartaBody("स", "", "", std::nullopt, file)},
                                    {3, "2080/81", third}};
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].number, want[i].number);
            QCOMPARE(got[i].fiscalYear, want[i].fiscalYear);
            QCOMPARE(QString::fromStdString(got[i].body.dump()),
                     QString::fromStdString(want[i].body.dump()));
        }
    }

    // --header-rows reads a header of two rows where no merged cell says so (a CSV has none);
    // without it the first row alone is the header.
    void headerRows()
    {
        // Read together, the two header rows join column by column to "दर्ता नं.", "मिति" and
        // "विषय"; an empty cell adds nothing to its title.
        const QString file = csvFile("tworows.csv", {"दर्ता", "", "विषय"},
                                     {{"नं.", "मिति", ""}, {"4", "2081/04/15", "पत्र"}});
        auto r = runImport(*m_server, file, {"--header-rows", "2"});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].number, qint64(4));
        QCOMPARE(got[0].fiscalYear, QStringLiteral("2081/82"));
        QCOMPARE(QString::fromStdString(got[0].body.dump()),
                 QString::fromStdString(
                     dartaBody("पत्र", adOf(2081, 4, 15), "", std::nullopt, file).dump()));
        clearRecords(*m_server);
        r = runImport(*m_server, file);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains("line 2: no fiscal year"), r.out.constData());
    }

    // Texts that a spreadsheet or the workbook format reads in its own way come back exactly
    // from our own export, as a workbook and as CSV: line breaks and tabs, a literal "_x0041_"
    // (an escape in a workbook), a leading '=' or '-' (guarded in CSV), values that start
    // with the guard's apostrophe themselves, Devanagari with joiners.
    void exportRoundTripOfAwkwardTexts()
    {
        const QStringList texts = {
            QStringLiteral("पहिलो\r\nदोस्रो"),
            QStringLiteral("a\rb"),
            QStringLiteral("कोठा\tकोठा"),
            QStringLiteral("_x0041_ and _x000D_ typed"),
            QStringLiteral("_x005F_x0041_"),
            QStringLiteral("=SUM(A1:A3)"),
            QStringLiteral("'-5"),
            QStringLiteral("'=x"),
            QStringLiteral("''+y"),
            QStringLiteral("-5"),
            QStringLiteral("+977-1-4200000"),
            QStringLiteral("@mention"),
            QStringLiteral("र्%1याली क्%1ष").arg(QChar(0x200D)),
        };
        // The records are made through the API of a second server, exported here and imported into
        // m_server, so the texts take the same way as in a real move from one office to another.
        auto source = startServer();
        const QString token = serverapi::token(serverapi::signIn(*source, kPhone, kPassword));
        QVERIFY(!token.isEmpty());
        const QList<std::pair<QByteArray, QByteArray>> auth = {
            {"Authorization", serverapi::bearer(token)}};
        // The subject has the index in front, so there the awkward text stands in the middle of a
        // cell. Sender and remark hold it alone, so a leading '=', '-' or apostrophe really is the
        // first character of the cell.
        for (int i = 0; i < texts.size(); ++i) {
            const json body = {
                {"subject", QStringLiteral("%1 %2").arg(i).arg(texts[i]).toStdString()},
                {"documentDate", "2024-08-06"},
                {"receiverInfo", texts[i].toStdString()},
                {"remarks", texts[i].toStdString()}};
            const auto created = serverapi::request("POST", source->url("/dartas"),
                                                    QByteArray::fromStdString(body.dump()), auth);
            QVERIFY2(created.status == 201, created.body.constData());
        }
        const auto list = serverapi::request("GET", source->url("/dartas"), {}, auth);
        QCOMPARE(list.status, 200);
        const RecordList records = RecordList::fromJson(list.body);
        const auto sheet = documents::ExportSheet::fromList(records);
        // The indexes 0, 1, 2 and so on: the export takes a choice of rows in a given order, and
        // this chooses the whole list as it stands.
        std::vector<qsizetype> rows(size_t(records.size()));
        std::iota(rows.begin(), rows.end(), 0);
        const json before = list.parsed();
        QCOMPARE(before.size(), size_t(texts.size()));
        for (const QString name :
             {QStringLiteral("Darta_Export.xlsx"), QStringLiteral("Darta_Export.csv")}) {
            // Both formats carry the same numbers, so the second import would be refused as a
            // clash if the first one's records were still there.
            clearRecords(*m_server);
            const QString file = path(name);
            documents::writeExport(file, sheet, rows);
            const auto r = runImport(*m_server, file);
            QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
            const QList<Stored> got = stored(*m_server);
            QCOMPARE(got.size(), texts.size());
            // Pairs the two lists by position, which holds because the size was compared just
            // above and the import stores the rows in the order of the file. Number and fiscal
            // year are checked first and would show a shift.
            for (size_t i = 0; i < before.size(); ++i) {
                const json &b = before[i];
                const Stored &a = got[qsizetype(i)];
                QCOMPARE(a.number, b["dartaNumber"].get<qint64>());
                QCOMPARE(a.fiscalYear.toStdString(), b["financialYear"].get<std::string>());
                // A missing member is read as null on both sides, so one that the API gives as
                // null and the import leaves out counts as equal.
                for (const char *key :
                     {"subject", "documentDate", "receiverInfo", "remarks", "attachedFile"})
                    QVERIFY2(
                        a.body.value(key, json()) == b.value(key, json()),
                        qPrintable(
                            QStringLiteral("%1 %2 %3: %4 became %5")
                                .arg(name)
                                .arg(i)
                                .arg(key)
                                .arg(QString::fromStdString(b.value(key, json()).dump()),
                                     QString::fromStdString(a.body.value(key, json()).dump()))));
            }
        }
    }

    // Files made to exhaust the reader end with a reason (or refuse the one row), never with
    // the machine's memory: a part that inflates a thousandfold, elements nested past any
    // sheet's, a shared string and a CSV field past the record limit, a cell reference past
    // the last column or row, and rows that all name one large shared string.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::addColumn<int>("imported");
        const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>दर्ता नं</t></is>"
                                  "</c><c r=\"B1\" t=\"inlineStr\"><is><t>विषय</t></is></c><c "
                                  "r=\"C1\" t=\"inlineStr\"><is><t>आ.व.</t></is></c></row>";
        // A complete record but for its subject: number `r` in column A and a fiscal year in
        // column C. Whatever the test finds wrong with the row can then come only from the cell
        // passed in.
        const auto row = [](int r, const QByteArray &subjectCell) {
            return QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c>").arg(r).toUtf8() +
                   subjectCell +
                   QStringLiteral("<c r=\"C%1\" t=\"inlineStr\"><is><t>2079/80</t></is></c></row>")
                       .arg(r)
                       .toUtf8();
        };
        {
            // 200 MB of blanks in the workbook part: about 200 KB packed.
            const QByteArray workbook =
                "<?xml version=\"1.0\"?><workbook>" + QByteArray(200 << 20, ' ') + "</workbook>";
            QVERIFY(writeRawWorkbook(path("inflates.xlsx"), header, {}, workbook));
            QTest::newRow("a part inflating past its cap")
                << path("inflates.xlsx") << 1
                << QByteArray("file too large: its part xl/workbook.xml") << 0;
        }
        {
            // The elements are never closed, so the XML is also malformed at the "</row>". The
            // expected message shows that the reader gives up on the depth before it gets that
            // far.
            QByteArray deep;
            for (int i = 0; i < 100000; ++i)
                deep += "<x>";
            QVERIFY(
                writeRawWorkbook(path("deep.xlsx"), header + "<row r=\"2\">" + deep + "</row>"));
            QTest::newRow("nesting")
                << path("deep.xlsx") << 1 << QByteArray("nests its elements deeper than 128") << 0;
        }
        {
            // Entry 0 is over the limit and entry 1 is not. The row naming entry 1 must still get
            // "fine", so the long entry has to keep its place in the table; if it were dropped,
            // the later indexes would shift.
            const QByteArray shared =
                "<si><t>" + QByteArray(200000, 'a') + "</t></si><si><t>fine</t></si>";
            QVERIFY(writeRawWorkbook(path("longshared.xlsx"),
                                     header + row(2, "<c r=\"B2\" t=\"s\"><v>0</v></c>") +
                                         row(3, "<c r=\"B3\" t=\"s\"><v>1</v></c>"),
                                     shared));
            QTest::newRow("a shared string past the limit")
                << path("longshared.xlsx") << 0
                << QByteArray("line 2: column B: a cell past the record limit (64 KB)") << 1;
            // The same limit for a text that stands in the cell itself and so does not pass
            // through the shared table.
            QVERIFY(
                writeRawWorkbook(path("longinline.xlsx"),
                                 header +
                                     row(2, "<c r=\"B2\" t=\"inlineStr\"><is><t>" +
                                                QByteArray(200000, 'b') + "</t></is></c>") +
                                     row(3, "<c r=\"B3\" t=\"inlineStr\"><is><t>ok</t></is></c>")));
            QTest::newRow("an inline string past the limit")
                << path("longinline.xlsx") << 0
                << QByteArray("line 2: column B: a cell past the record limit (64 KB)") << 1;
        }
        {
            writeFile(path("longfield.csv"), "दर्ता नं,विषय,आ.व.\n1,\"" + QByteArray(200000, 'c') +
                                                 "\",2079/80\n2,ok,2079/80\n");
            QTest::newRow("a CSV field past the limit")
                << path("longfield.csv") << 0
                << QByteArray("line 2: column B: a cell past the record limit (64 KB)") << 1;
        }
        {
            // A sheet's last column is XFD, the 16,384th. Sixteen letters read as a number in base
            // 26 exceed what 64 bits hold, so the range has to be checked while the letters are
            // read and not once the sum is done.
            QVERIFY(writeRawWorkbook(
                path("farcolumn.xlsx"),
                header + "<row r=\"2\"><c r=\"AAAAAAAAAAAAAAAA2\"><v>1</v></c></row>"));
            QTest::newRow("a column past XFD")
                << path("farcolumn.xlsx") << 1
                << QByteArray("the cell reference \"AAAAAAAAAAAAAAAA2\" is outside a sheet") << 0;
            // Past the last row of a sheet (1,048,576) and past 32 bits as well, so a number cut
            // to 32 bits could pass for some ordinary row.
            QVERIFY(
                writeRawWorkbook(path("farrow.xlsx"),
                                 header + "<row r=\"99999999999\"><c r=\"A1\"><v>1</v></c></row>"));
            QTest::newRow("a row past the last")
                << path("farrow.xlsx") << 1 << QByteArray("a row numbered \"99999999999\"") << 0;
        }
        {
            // 2,000 numbered rows naming one 60 KB text: 120 MB of records from a small file.
            QByteArray rows = header;
            // Rows 2 to 2001. The text of 60,000 bytes is within the limit for one cell, so no
            // single row is at fault and only a limit on the total can stop this file.
            for (int r = 2; r <= 2001; ++r)
                rows += row(r, QStringLiteral("<c r=\"B%1\" t=\"s\"><v>0</v></c>").arg(r).toUtf8());
            QVERIFY(writeRawWorkbook(path("oneshared.xlsx"), rows,
                                     "<si><t>" + QByteArray(60000, 'd') + "</t></si>"));
            QTest::newRow("rows naming one large text")
                << path("oneshared.xlsx") << 1
                << QByteArray("file too large: its records would take more than") << 0;
        }
    }
    void hostileFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, says);
        QFETCH(int, imported);
        // With --skip-bad-rows the two outcomes can be told apart: one bad row is refused and the
        // others come in with exit code 0, while an error of the whole file still ends with 1 and
        // nothing stored.
        const auto r = runImport(*m_server, file, {"--skip-bad-rows"});
        QCOMPARE(r.exitCode, exitCode);
        // Refused rows are listed in the report and errors of the file go to the error output, so
        // the text is looked for in both.
        QVERIFY2((r.out + r.err).contains(says), (r.out + r.err).constData());
        QCOMPARE(stored(*m_server).size(), imported);
    }

    // Numbers are kept, clashes refused per row, and the counters end past the numbers
    // brought in: a record made afterwards through the API takes the next free number.
    void numbersAndCounters_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    void numbersAndCounters()
    {
        QFETCH(QString, backend);
        if (backend == u"postgresql" && qEnvironmentVariableIsEmpty("DC_TEST_PG_URL"))
            QSKIP("DC_TEST_PG_URL is not set");
        // A server of its own for each backend, because the test goes on from its own counters
        // through the API and counts the records as it goes.
        auto server =
            startServer(backend == u"postgresql" ? serverapi::freshPostgresDatabase() : QString());
        QVERIFY(server->isRunning());
        // The fiscal year a record created now gets.
        const auto bsToday = bs::BsCalendar::today();
        QVERIFY(bsToday);
        // The fiscal year opens with BS month 4: a day in 2081-03 belongs to 2080/81, one in
        // 2081-04 to 2081/82. The second half is two digits with a leading zero, so 2099 would
        // give "2099/00". The record made through the API below gets the current year, so the
        // imported rows have to be in that same year.
        const int start = bsToday->month >= 4 ? bsToday->year : bsToday->year - 1;
        const QString fy =
            QStringLiteral("%1/%2").arg(start).arg((start + 1) % 100, 2, 10, QChar(u'0'));
        const QStringList header = {"Darta No", "Subject", "Fiscal Year"};

        // The third row has no number and shares its year with 3 and 40, so it must get 41,
        // neither filling the gap at 4 nor counting on from the other year's 5.
        const QString first = csvFile(
            "first.csv", header,
            {{"3", "a", fy}, {"40", "b", fy}, {"", "c", fy}, {"5", "older year", "2079/80"}});
        // The real import of the same file follows, so a dry run that stored anything or moved a
        // counter would also show up in the numbers checked there.
        auto r = runImport(*server, first, {"--dry-run"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("would import: 4\n"), r.out.constData());
        QVERIFY(r.out.contains("dry run: nothing was written"));
        QCOMPARE(stored(*server).size(), 0);

        r = runImport(*server, first);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QList<qint64> numbers;
        for (const Stored &s : stored(*server))
            numbers << s.number;
        // In order of storing: the row without a number comes last although it was third in the
        // file, since its number can be given only once the others are known.
        QCOMPARE(numbers, (QList<qint64>{3, 40, 5, 41}));

        const auto token = serverapi::token(serverapi::signIn(*server, kPhone, kPassword));
        QVERIFY(!token.isEmpty());
        const auto created = serverapi::request(
            "POST", server->url("/dartas"), R"({"subject":"after the import","documentDate":""})",
            {{"Authorization", serverapi::bearer(token)}});
        QCOMPARE(created.status, 201);
        // 41 went to the imported row, so the counter must stand past it and not just past the
        // highest number written in the file.
        QCOMPARE(created.parsed().value("dartaNumber", 0), 42);
        QCOMPARE(created.parsed().value("financialYear", ""), fy.toStdString());

        // A taken number, and one number twice: refused with their lines; nothing stored
        // unless the bad rows may be skipped.
        const QString second = csvFile("second.csv", header,
                                       {{"40", "clash", fy},
                                        {"12", "new", fy},
                                        {"12", "twice", fy},
                                        {"x1", "bad number", fy}});
        r = runImport(*server, second);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(
                     QStringLiteral("line 2: number 40 of %1 exists already").arg(fy).toUtf8()),
                 r.out.constData());
        QVERIFY(r.out.contains(
            QStringLiteral("line 4: number 12 of %1 is also on line 3").arg(fy).toUtf8()));
        QVERIFY(r.out.contains("line 5: number \"x1\" is not a whole number"));
        QVERIFY(r.out.contains("nothing was written"));
        // The four imported records and the one made through the API. The good row "new" is not
        // among them: without --skip-bad-rows one bad row holds back the whole file.
        QCOMPARE(stored(*server).size(), 5);

        r = runImport(*server, second, {"--skip-bad-rows"});
        QCOMPARE(r.exitCode, 0);
        // Of the two rows with number 12 the first is kept and the later one refused.
        QVERIFY2(r.out.contains("imported: 1\nrefused: 3\n"), r.out.constData());
        const QList<Stored> after = stored(*server);
        QCOMPARE(after.size(), 6);
        QCOMPARE(after.last().number, qint64(12));
        QCOMPARE(after.last().body.value("subject", ""), "new");
        QCOMPARE(stored(*server, "chalani").size(), 0);
    }

    // The date forms of old registers, one row each, imported with the bad ones skipped.
    void dateForms()
    {
        struct Form
        {
            QString text;
            QString documentDate; // empty: refused
            QString fiscalYear;
        };
        // A form's place in the list gives its number (i + 1), its subject ("form i") and its line
        // in the file (i + 2), so forms can be added or moved without changing the checks. Years
        // shortened to "०८१" or "81" stand for 2081. The last seven are refused, among them month
        // 13 and a day 33.
        const QList<Form> forms = {
            {"2079/04/15", "2022-07-31", "2079/80"},
            {"२०७९-०४-१५", "2022-07-31", "2079/80"},
            {"2079.4.15", "2022-07-31", "2079/80"},
            {"2079-4-15", "2022-07-31", "2079/80"},
            {"२०७९/४/१५", "2022-07-31", "2079/80"},
            {"2079/04/01", "2022-07-17", "2079/80"}, // Shrawan 1 opens the fiscal year
            {"2079/03/31", "2022-07-15", "2078/79"}, // Ashadh still closes the one before
            {"2022-07-31", "2022-07-31", "2079/80"}, // Gregorian, kept
            // A time of day is left out; with a zone or an offset, the day is Nepal's then.
            {"2022-07-31T10:00:00Z", "2022-07-31", "2079/80"},
            {"2022-07-31T20:00:00Z", "2022-08-01", "2079/80"}, // 01:45 in Nepal
            {"2022-07-31T23:30:00+05:45", "2022-07-31", "2079/80"},
            {"2022-08-01T01:00:00-03:00", "2022-08-01", "2079/80"},
            {"2022-07-31T10:30", "2022-07-31", "2079/80"},
            {"2022/07/31", "2022-07-31", "2079/80"},
            {"2022-07-31 10:00:00", "2022-07-31", "2079/80"}, // an .xls date-time
            {QString::number(QDate(1899, 12, 30).daysTo(QDate(2022, 7, 31))), "2022-07-31",
             "2079/80"}, // an Excel serial day
            // The BS forms clerks write.
            {"२०८१।४।१५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"२०८१।०४।१५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"०८१/०४/१५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"81/4/15", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"२०८१–०४–१५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"2081 / 04 / 15", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"2081/04/15 गते", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"2081/04/15 BS", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"२०८१ साउन १५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"२०८१ श्रावण १५", QString::fromStdString(adOf(2081, 4, 15)), "2081/82"},
            {"2080 वैशाख 1", QString::fromStdString(adOf(2080, 1, 1)), "2079/80"},
            {"२०८० चैत्र ३०", QString::fromStdString(adOf(2080, 12, 30)), "2080/81"},
            {"2079/13/01", {}, {}},
            {"2079/02/33", {}, {}},
            {"31/07/2022", {}, {}},
            {"15/04/2081", {}, {}},
            {"7/30/2024", {}, {}},
            {"२०८१ सोमबार १५", {}, {}},
            {"भोलि", {}, {}},
        };
        QList<QStringList> rows;
        // The file has no fiscal year column, so the year of each record must come from its date.
        // That makes the year a second check on how the date was read.
        for (int i = 0; i < forms.size(); ++i)
            rows.append({QString::number(i + 1), forms[i].text, QStringLiteral("form %1").arg(i)});
        const auto r = runImport(*m_server, csvFile("dates.csv", {"दर्ता नं", "मिति", "विषय"}, rows),
                                 {"--skip-bad-rows"});
        QCOMPARE(r.exitCode, 0);
        // Looked up by subject, because the refused rows leave gaps and a position in the table no
        // longer tells which form a record came from.
        QHash<std::string, Stored> bySubject;
        for (const Stored &s : stored(*m_server))
            bySubject.insert(s.body.value("subject", ""), s);
        for (int i = 0; i < forms.size(); ++i) {
            const Form &f = forms[i];
            const std::string subject = QStringLiteral("form %1").arg(i).toStdString();
            const QByteArray refusal = QStringLiteral("line %1: ").arg(i + 2).toUtf8();
            if (f.documentDate.isEmpty()) {
                QVERIFY2(!bySubject.contains(subject), qPrintable(f.text));
                QVERIFY2(r.out.contains(refusal), qPrintable(f.text));
                continue;
            }
            QVERIFY2(bySubject.contains(subject), qPrintable(f.text + " " + r.out));
            // The number from the file, which must not move up when rows before it are skipped.
            QCOMPARE(bySubject[subject].number, qint64(i + 1));
            QCOMPARE(bySubject[subject].fiscalYear, f.fiscalYear);
            QCOMPARE(QString::fromStdString(bySubject[subject].body.dump()),
                     QString::fromStdString(dartaBody(subject, f.documentDate.toStdString(), "",
                                                      std::nullopt, QStringLiteral("dates.csv"))
                                                .dump()));
        }
        // Day or month first is refused with the reason: it reads either way.
        for (const char *text : {"15/04/2081", "7/30/2024"})
            QVERIFY2(
                r.out.contains(QStringLiteral("date \"%1\" has its year last").arg(text).toUtf8()),
                r.out.constData());
    }

    // Preeti columns: the subject converted by the font's map, the number column left as
    // numbers under "all"; a named column converts only that column.
    void preetiColumns_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("receiverConverted");
        QTest::newRow("by header") << QStringList{"--preeti", "विषय"} << false;
        QTest::newRow("all") << QStringList{"--preeti", "all"} << true;
    }
    void preetiColumns()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, receiverConverted);
        const auto &cases = preeticases::cases();
        QList<QStringList> rows;
        // The sender is Preeti typing for "नेपाल" in every row. It tells the two options apart: by
        // header it must stay "g]kfn", under "all" it must be converted. The year column has to
        // survive "all" too, as there is no date to take a year from.
        for (size_t i = 0; i < cases.size(); ++i)
            rows.append(
                {QString::number(i + 1), cases[i].preeti, QStringLiteral("g]kfn"), "2079/80"});
        const auto r = runImport(
            *m_server, csvFile("preeti.csv", {"दर्ता नं", "विषय", "पठाउने", "आ.व."}, rows), options);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(size_t(got.size()), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            QCOMPARE(got[i].number, qint64(i + 1));
            QCOMPARE(QString::fromStdString(got[i].body.value("subject", "")), cases[i].unicode);
            QCOMPARE(QString::fromStdString(got[i].body.value("receiverInfo", "")),
                     receiverConverted ? QStringLiteral("नेपाल") : QStringLiteral("g]kfn"));
        }
    }

    // Headers only --map names, and a column that names nothing: reported, not guessed.
    void mapAndUnknownColumns()
    {
        const QString file = csvFile("mapped.csv", {"क्र.सं.", "Letter No", "Topic", "FY", "Desk"},
                                     {{"1", "15", "पत्र", "2080/81", "3"}});
        // "Topic" is not a header the import knows, and without a subject the file as a whole is
        // refused, so the reason is in the error output and not listed by line.
        auto r = runImport(*m_server, file);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("no column gives the subject"), r.err.constData());
        // "FY" needs no --map, as the stored year shows. "क्र.सं." is given none and is reported
        // as a column with no member; its value 1 must not be taken for the number, which is 15.
        r = runImport(*m_server, file,
                      {"--map", "Letter No=dartaNumber", "--map", "Topic=subject", "--map",
                       "Desk=deskNumber"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.out.contains("\"क्र.सं.\" (no member"), r.out.constData());
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].number, qint64(15));
        QCOMPARE(got[0].fiscalYear, QStringLiteral("2080/81"));
        QCOMPARE(got[0].body.value("deskNumber", ""), "3");
        // A member that --map may not set is refused as a wrong option, though the column itself
        // exists.
        r = runImport(*m_server, file, {"--map", "Topic=createdBy"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("--map"));
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("error");
        // The data starts with a zero byte, so the length is given explicitly; taken as a plain C
        // string it would be empty. The closing zero that the array adds is left out of the count.
        static const char binary[] = "\x00\xFF\xFE\x80\x81garbage\xC0";
        writeFile(path("binary.csv"), QByteArray(binary, sizeof binary - 1));
        {
            // A sound zip archive with no workbook in it: the reader has to look for the parts and
            // cannot go by the extension or by the archive opening.
            QuaZip zip(path("notbook.xlsx"));
            zip.open(QuaZip::mdCreate);
            QuaZipFile f(&zip);
            f.open(QIODevice::WriteOnly, QuaZipNewInfo("readme.txt"));
            f.write("hello");
            f.close();
            zip.close();
        }
        QVERIFY(writeWorkbook(path("book.xlsx")));
        writeFile(path("noheader.csv"), "1,2,3\n4,5,6\n");
        writeFile(path("empty.csv"), "");
        writeFile(path("open.csv"), "विषय\nok\n\"never closed\nmore\n");
        QTest::newRow("not text") << path("binary.csv") << QStringList()
                                  << QByteArray("not a workbook");
        QTest::newRow("zip, not a workbook")
            << path("notbook.xlsx") << QStringList() << QByteArray("not a workbook");
        QTest::newRow("no such sheet")
            << path("book.xlsx") << QStringList{"--sheet", "Nope"}
            << QByteArray("no sheet named \"Nope\" (its sheets: notes, दर्ता)");
        QTest::newRow("no header row")
            << path("noheader.csv") << QStringList() << QByteArray("no header row");
        QTest::newRow("empty") << path("empty.csv") << QStringList() << QByteArray("no header row");
        QTest::newRow("open quote") << path("open.csv") << QStringList()
                                    << QByteArray("line 3: a quoted field is not closed");
        QTest::newRow("missing") << path("missing.csv") << QStringList()
                                 << QByteArray("cannot read");
    }
    void badFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, error);
        const auto r = runImport(*m_server, file, options);
        // Each of these fails as a whole file: the reason goes to the error output and no record
        // is stored.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(error), r.err.constData());
        QCOMPARE(stored(*m_server).size(), 0);
    }

    // Only an administrator who may still sign in brings a register in: anyone else is
    // refused before anything is stored, in a dry run too.
    void onlyAnAdministratorImports_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QByteArray>("error"); // empty: imported
        for (const char *backend : {"sqlite", "postgresql"}) {
            // Gives back the row with its first column already filled, so each use adds just the
            // phone and the expected error, in the order of the columns above.
            const auto row = [backend](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", backend, name) << QString::fromLatin1(backend);
            };
            row("administrator") << kPhone << QByteArray();
            row("not an administrator")
                << kClerkPhone << QByteArray("the user 9800000002 is not an administrator");
            row("disabled administrator")
                << kDisabledPhone << QByteArray("the user 9800000003 is disabled");
            row("no such user") << QStringLiteral("9800000099")
                                << QByteArray("no user with phone number 9800000099");
        }
    }
    void onlyAnAdministratorImports()
    {
        QFETCH(QString, backend);
        QFETCH(QString, phone);
        QFETCH(QByteArray, error);
        if (backend == u"postgresql" && qEnvironmentVariableIsEmpty("DC_TEST_PG_URL"))
            QSKIP("DC_TEST_PG_URL is not set");
        ServerProcess *server = usersServer(backend);
        QVERIFY(server && server->isRunning());
        // init() empties only m_server, and this server is shared by the data rows, so records of
        // an earlier row would otherwise still be here.
        clearRecords(*server);
        const QString file = csvFile("who.csv", {"दर्ता नं", "विषय", "आ.व."},
                                     {{"1", "numbered", "2079/80"}, {"", "unnumbered", "2079/80"}});
        // The order matters for the administrator: if the dry run stored number 1, the real run
        // after it would be refused over a taken number.
        for (const QStringList &options : {QStringList{"--dry-run"}, QStringList{}}) {
            const auto r = importAs(*server, phone, file, options);
            if (error.isEmpty()) {
                QVERIFY2(r.exitCode == 0, r.err.constData());
                continue;
            }
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(error), r.err.constData());
            // No report at all is printed, so the refusal comes before the command says anything
            // about the file's contents.
            QVERIFY2(r.out.isEmpty(), r.out.constData());
        }
        const qsizetype kept = error.isEmpty() ? 2 : 0;
        QCOMPARE(stored(*server).size(), kept);
        // One history row for each record, and none when the import was refused.
        QCOMPARE(historyRows(*server), kept);
    }

    // Each imported record's history opens with an "import" row by the administrator who
    // brought it in; a dry run and a refused import leave none.
    void importHistory()
    {
        const QString file = csvFile("history.csv", {"दर्ता नं", "विषय", "आ.व."},
                                     {{"5", "numbered", "2079/80"}, {"", "unnumbered", "2079/80"}});
        auto r = runImport(*m_server, file, {"--dry-run"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(historyRows(*m_server), 0);
        r = runImport(*m_server, file);
        QVERIFY2(r.exitCode == 0, r.err.constData());

        const auto signedIn = serverapi::signIn(*m_server, kPhone, kPassword);
        const QString token = serverapi::token(signedIn);
        QVERIFY(!token.isEmpty());
        // The id is taken from the sign-in answer, because the server gives it out and the test
        // cannot know it beforehand.
        const json admin = {{"id", signedIn.parsed()["user"]["id"]}, {"name", "Import Admin"}};
        const QList<std::pair<QByteArray, QByteArray>> auth = {
            {"Authorization", serverapi::bearer(token)}};
        const json list =
            serverapi::request("GET", m_server->url(QStringLiteral("/dartas")), {}, auth).parsed();
        QCOMPARE(list.size(), size_t(2));
        for (const json &record : list) {
            const auto history = serverapi::request(
                "GET",
                m_server->url(QStringLiteral("/dartas/%1/history").arg(record["id"].get<qint64>())),
                {}, auth);
            QCOMPARE(history.status, 200);
            const json rows = history.parsed();
            // Exactly one row: the import must not leave a second one for having created the
            // record.
            QVERIFY2(rows.size() == 1, history.body.constData());
            // Comparing the dumped text checks the type along with the value, so an empty object
            // of changes does not pass for null or for a missing member.
            QCOMPARE(rows[0]["action"].dump(), "\"import\"");
            QCOMPARE(rows[0]["user"].dump(), admin.dump());
            QCOMPARE(rows[0]["changes"].dump(), "{}");
            // The history row carries the same moment as the record's creation, down to the same
            // text.
            QCOMPARE(rows[0]["at"].dump(), record["createdAt"].dump());
        }

        // The same file again: its number is taken, so nothing of it is written.
        r = runImport(*m_server, file);
        // The second row has no number and clashes with nothing, but it is held back with the
        // first, so the history still has the two rows of the first import.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(historyRows(*m_server), 2);
    }

    // A workbook's shared strings come back as they were, whatever characters they hold (the
    // table keeps Devanagari and ASCII texts packed, any other text as it is).
    void sharedStringsOfEveryKind()
    {
        const QStringList subjects = {
            QStringLiteral("Budget release, 2079"),
            QStringLiteral("बजेट निकासा २०७९ सम्बन्धमा।"),
            QStringLiteral("%1%2 क").arg(QChar(0x0900)).arg(QChar(0x097F)), // the block's ends
            QStringLiteral("र्%1याली").arg(QChar(0x200D)),                   // a zero-width joiner
            QStringLiteral("कार्यालय — “सूचना”"),        // punctuation outside both
            QStringLiteral("café ñ"),                  // Latin-1
            QStringLiteral("पत्र 📄"),                   // a character beyond 16 bits
            QStringLiteral("क %1").arg(QChar(0x08FF)), // just outside the block, each side
            QStringLiteral("क %1").arg(QChar(0x0980)),
        };
        // The sender texts are plain and numbered. They lie between the subjects in the shared
        // table, so a subject unpacked to a wrong length or index would show in its neighbour as
        // well.
        QList<QStringList> rows;
        for (int i = 0; i < subjects.size(); ++i)
            rows.append({QString::number(i + 1), QStringLiteral("2079/04/15"), subjects[i],
                         QStringLiteral("sender %1").arg(i), QString(), QStringLiteral("2079/80")});
        // writeWorkbook() puts its own title and header above these rows and the register on the
        // second sheet, hence the --sheet below. Dates are not compared here, since it replaces
        // the one in the second row with a fixed serial day.
        QVERIFY(writeWorkbook(path("kinds.xlsx"), rows));
        const auto r = runImport(*m_server, path("kinds.xlsx"), {"--sheet", "दर्ता"});
        QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
        const QList<Stored> got = stored(*m_server);
        QCOMPARE(got.size(), subjects.size());
        for (int i = 0; i < subjects.size(); ++i) {
            QCOMPARE(QString::fromStdString(got[i].body.value("subject", "")), subjects[i]);
            QCOMPARE(QString::fromStdString(got[i].body.value("receiverInfo", "")),
                     QStringLiteral("sender %1").arg(i));
        }
    }

    // A wrong database path is an error, and no database appears there.
    void missingDatabase()
    {
        // The command is called directly because runImport() would pass the server's own database.
        // The CSV file and the user are in order, so the path is what fails. SQLite by default
        // creates a file it is asked to open, so the check has to come before the opening, in a
        // dry run too.
        const QString db = path("nowhere.sqlite");
        const auto r =
            m_server->run({"import", "--database", db, "--kind", "darta", "--input",
                           csvFile("one.csv", {"विषय"}, {{"a"}}), "--user", kPhone, "--dry-run"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("no database at"), r.err.constData());
        QVERIFY(!QFileInfo::exists(db));
    }

    // Both registers of a seeded server, exported by our own export code (Darta as a
    // workbook, Chalani as CSV), come back into an empty database as the same records.
    void exportRoundTrip()
    {
        ServerProcess source({.seedDemo = true});
        QVERIFY2(source.start(), qPrintable(source.errorString()));
        const auto demo = source.demoUsers().first();
        const QString token =
            serverapi::token(serverapi::signIn(source, demo.phone, demo.password));
        QVERIFY(!token.isEmpty());
        // A second, empty server with its own accounts, so reading the records back needs a token
        // from that server and not the one from the source.
        auto target = startServer();
        const QString targetToken = serverapi::token(serverapi::signIn(*target, kPhone, kPassword));
        // The target is not emptied between the two kinds, so the Chalani import has to work
        // beside the Darta records already there.
        for (const QString kind : {QStringLiteral("darta"), QStringLiteral("chalani")}) {
            const QString route = QStringLiteral("/%1s").arg(kind);
            const auto list = serverapi::request("GET", source.url(route), {},
                                                 {{"Authorization", serverapi::bearer(token)}});
            QCOMPARE(list.status, 200);
            const RecordList records = RecordList::fromJson(list.body);
            // Guards against an empty source, for which all the comparisons below would pass
            // without having compared anything.
            QVERIFY(records.size() > 0);
            const auto sheet = documents::ExportSheet::fromList(records);
            std::vector<qsizetype> rows(size_t(records.size()));
            std::iota(rows.begin(), rows.end(), 0);
            const QString file =
                path(kind == u"darta" ? "Darta_Export.xlsx" : "Chalani_Export.csv");
            documents::writeExport(file, sheet, rows);
            const auto r = runImport(*target, file, {}, kind);
            QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
            // Our own export has a column for who created a record. The import must recognise it,
            // say that it belongs to the server and not take the value over.
            QVERIFY2(r.out.contains("\"सिर्जना गर्ने\" (the server's own)"), r.out.constData());

            // Read back through the API and not from the table, so both sides have the same form
            // and can be compared member by member.
            const auto back = serverapi::request(
                "GET", target->url(route), {}, {{"Authorization", serverapi::bearer(targetToken)}});
            const json before = list.parsed(), after = back.parsed();
            QCOMPARE(after.size(), before.size());
            // Gives "dartaNumber" or "chalaniNumber", the member's name in each register.
            const std::string numberKey = kind.toStdString() + "Number";
            for (size_t i = 0; i < before.size(); ++i) {
                const json &b = before[i], &a = after[i];
                QCOMPARE(a[numberKey].dump(), b[numberKey].dump());
                QCOMPARE(a["financialYear"].dump(), b["financialYear"].dump());
                for (const char *key :
                     {"subject", "documentDate", "receiverInfo", "remarks", "attachedFile"})
                    QVERIFY2(
                        a.value(key, json()) == b.value(key, json()),
                        qPrintable(QStringLiteral("%1 %2: %3 became %4")
                                       .arg(i)
                                       .arg(key)
                                       .arg(QString::fromStdString(b.value(key, json()).dump()),
                                            QString::fromStdString(a.value(key, json()).dump()))));
                // The one member compared here that is meant to differ from the source: it names
                // the file the record came from.
                QCOMPARE(a.value("importedFrom", ""), QFileInfo(file).fileName().toStdString());
            }
        }
    }
};

// Runs the tests without a graphical application, so no display is needed. The class is defined in
// this source file, which is why the code moc generates for its slots has to be included below it.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
