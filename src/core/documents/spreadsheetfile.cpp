#include "documents/spreadsheetfile.h"

#include "documents/documenterror.h"
#include "documents/xlsxwriterapi.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUuid>
#include <cstring>
#include <filesystem>

Q_LOGGING_CATEGORY(lcExport, "dc.export")

namespace documents {
namespace {

// An optional sign, digits, and optionally a point with more digits. "-12.5" passes; "5.", "1e5"
// and "-1+2" do not.
bool isPlainNumber(std::string_view v)
{
    size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    const size_t intStart = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    if (i == intStart) return false;
    if (i < v.size() && v[i] == '.') {
        const size_t fracStart = ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        if (i == fracStart) return false;
    }
    return i == v.size();
}

// The byte length of the first `chars` code points of a UTF-8 text.
size_t utf8Prefix(std::string_view v, qsizetype chars)
{
    size_t i = 0;
    for (qsizetype n = 0; n < chars && i < v.size(); ++n) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character, so a cut made here does not split one.
        while (i < v.size() && (static_cast<unsigned char>(v[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

qsizetype utf8Length(std::string_view v)
{
    qsizetype n = 0;
    for (const char c : v)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A fresh name in the target's folder for writing before the rename.
QString temporaryBeside(const QString &path)
{
    // Refuses a folder or device before any data is written, rather than after a long export.
    requireRegularTarget(path);
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw DocumentError(QStringLiteral("The folder %1 does not exist")
                                .arg(QDir::toNativeSeparators(target.absolutePath())));
    // Staying in the same folder keeps the final rename within one file system, and the random
    // part keeps two exports to one target apart.
    return target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
}

// Replaces `path` by `temp` in one step (also over an existing file on Windows).
void renameOver(const QString &temp, const QString &path)
{
    try {
        requireRegularTarget(path); // the name may have changed while writing
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    std::error_code ec;
    // The error-code form does not throw, which leaves the chance to remove the temporary file
    // first. The UTF-16 path keeps Devanagari names intact.
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        QFile::remove(temp);
        throw DocumentError(QString::fromStdString(ec.message()));
    }
}

QString xlsxError(const XlsxApi &api, lxw_error e)
{
    return QStringLiteral("Cannot write the workbook: %1").arg(QString::fromUtf8(api.strerror(e)));
}

} // namespace

bool needsFormulaGuard(std::string_view v)
{
    // A value that already starts with apostrophes is guarded as the value after them would
    // be: the import takes one apostrophe off exactly when this adds one, so every value comes
    // back as it was ("'-5" stays, "'=x" is written "''=x").
    const size_t quotes = v.find_first_not_of('\'');
    if (quotes == std::string_view::npos) return false;
    v.remove_prefix(quotes);
    switch (v.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        return v != "-" && !isPlainNumber(v);
    default:
        return false;
    }
}

std::string escapedForXlsx(std::string_view v)
{
    // A workbook reads "_xHHHH_" as the character of that number: a literal one is written
    // with its underscore escaped ("_x005F_").
    std::string out;
    out.reserve(v.size());
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '_' && i + 6 < v.size() && v[i + 1] == 'x' && hex(v[i + 2]) && hex(v[i + 3]) &&
            hex(v[i + 4]) && hex(v[i + 5]) && v[i + 6] == '_')
            out += "_x005F";
        out += v[i];
    }
    return out;
}

// The caller must provide 2 * v.size() + 3 bytes at `p`; the return value is the end of what was
// written, with no terminating zero. The value =a"b becomes "'=a""b".
char *putCsvField(char *p, std::string_view v)
{
    *p++ = '"';
    if (needsFormulaGuard(v)) *p++ = '\'';
    const char *s = v.data();
    size_t n = v.size();
    while (const char *q = static_cast<const char *>(std::memchr(s, '"', n))) {
        // Copies up to and including the quote; the line after the copy adds its twin.
        const size_t k = size_t(q - s) + 1;
        std::memcpy(p, s, k);
        p += k;
        *p++ = '"';
        s += k;
        n -= k;
    }
    std::memcpy(p, s, n);
    p += n;
    *p++ = '"';
    return p;
}

namespace {

QByteArray csvHeader()
{
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // Devanagari text.
    QByteArray out = "\xEF\xBB\xBF";
    const auto &headers = exportHeaders();
    for (int c = 0; c < kExportColumnCount; ++c) {
        if (c) out += ',';
        const QByteArray h = headers[size_t(c)].toUtf8();
        appendCsvField(out, std::string_view(h.constData(), size_t(h.size())));
    }
    out += '\n';
    return out;
}

// The CSV text of the rows: the header, then each row's prepared line; runs
// of consecutive rows (within one piece of the sheet) go to `sink` as one
// piece.
template <typename Sink>
void emitCsv(const ExportSheet &sheet, const std::vector<qsizetype> &rows, Sink &&sink)
{
    const QByteArray header = csvHeader();
    sink(std::string_view(header.constData(), size_t(header.size())));
    for (size_t i = 0; i < rows.size();) {
        const qsizetype runEnd = sheet.runEnd(rows[i]);
        size_t j = i + 1;
        // Extends the run while row numbers follow one another within one piece. Rows 5, 6, 7, 9
        // give two blocks, and 4095, 4096 are split because they lie in different pieces. Unsorted
        // rows still come out in the given order, in shorter blocks.
        while (j < rows.size() && rows[j] == rows[j - 1] + 1 && rows[j] < runEnd)
            ++j;
        sink(sheet.csvLines(rows[i], rows[j - 1] + 1));
        i = j;
    }
}

} // namespace

void appendCsvField(QByteArray &out, std::string_view v)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(v.size()) * 2 + 3);
    char *end = putCsvField(out.data() + at, v);
    out.truncate(qsizetype(end - out.constData()));
}

QByteArray buildCsv(const ExportSheet &sheet, const std::vector<qsizetype> &rows)
{
    // The 512 bytes are an allowance for the header; with the exact line sizes added, the rows can
    // be appended without regrowing the buffer.
    qsizetype size = 512;
    for (qsizetype r : rows)
        size += qsizetype(sheet.csvLine(r).size());
    QByteArray out;
    out.reserve(size);
    emitCsv(sheet, rows,
            [&](std::string_view piece) { out.append(piece.data(), qsizetype(piece.size())); });
    return out;
}

void writeCsv(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows)
{
    // Written beside the target and renamed over it: the name never holds a
    // half-written file. Unlike a letter, an export is not forced to the disk
    // before the rename (the user can write it again; the sync would double
    // the time of a large export).
    const QString temp = temporaryBeside(path);
    QFile file(temp);
    // NewOnly makes the open fail if the name already exists, so no other file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DocumentError(file.errorString());
    bool ok = true;
    emitCsv(sheet, rows, [&](std::string_view piece) {
        // emitCsv cannot be stopped midway, so after a failed write the remaining pieces are
        // passed over.
        if (ok && file.write(piece.data(), qsizetype(piece.size())) != qsizetype(piece.size()))
            ok = false;
    });
    ok = ok && file.flush();
    // Taken before close(), which can replace the error text.
    const QString error = file.errorString();
    file.close();
    // Closing can fail as well, so the file's error state is checked again before the rename.
    if (!ok || file.error() != QFileDevice::NoError) {
        QFile::remove(temp);
        throw DocumentError(ok ? file.errorString() : error);
    }
    renameOver(temp, path);
}

void requireRegularTarget(const QString &path)
{
    const QFileInfo target(path);
    // A free name is acceptable. A broken link does not count as existing, hence the separate
    // test; it goes on to be rejected below as not a regular file.
    if (!target.exists() && !target.isSymLink()) return;
    const QString shown = QDir::toNativeSeparators(target.absoluteFilePath());
    if (target.isDir())
        throw DocumentError(QStringLiteral("Cannot write %1: it is a folder").arg(shown));
    if (!target.isFile())
        throw DocumentError(
            QStringLiteral("Cannot write %1: it is not a regular file (a device, a pipe or a "
                           "broken link)")
                .arg(shown));
}

// QSaveFile collects the bytes in a temporary file and puts it in place at commit(). Leaving by an
// exception before that discards it, and an existing target keeps its old content.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    requireRegularTarget(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw DocumentError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw DocumentError(error);
    }
    // Checked again because the name may have come to mean something else during the write.
    requireRegularTarget(path);
    if (!file.commit()) throw DocumentError(file.errorString());
}

void writeXlsx(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows)
{
    // Written beside the target, then renamed over it, so a failure never
    // leaves a half-written workbook under the chosen name.
    const QString temp = temporaryBeside(path);
    const QByteArray tempName = QFile::encodeName(temp);
    auto removeTemp = [&] { QFile::remove(temp); };

    const XlsxApi &api = xlsxApi();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = api.workbookNewOpt(tempName.constData(), &options);
    if (!workbook) throw DocumentError(QStringLiteral("Cannot create the workbook"));
    lxw_worksheet *worksheet = api.addWorksheet(workbook, nullptr);
    lxw_error failure = LXW_NO_ERROR;
    auto put = [&](lxw_row_t row, lxw_col_t col, std::string_view value, const char *cString) {
        if (failure != LXW_NO_ERROR) return;
        lxw_error e;
        // U+FFFE and U+FFFF cannot stand in XML (the workbook would need
        // repairing); the writer escapes the control characters itself.
        std::string replaced;
        if (value.find("_x") != std::string_view::npos) {
            replaced = escapedForXlsx(value);
            value = replaced;
            cString = replaced.c_str();
        }
        if (value.find("\xEF\xBF") != std::string_view::npos) {
            if (replaced.empty()) replaced.assign(value);
            for (size_t at = replaced.find("\xEF\xBF"); at != std::string::npos;
                 at = replaced.find("\xEF\xBF", at + 3)) {
                if (at + 2 < replaced.size() &&
                    (replaced[at + 2] == '\xBE' || replaced[at + 2] == '\xBF'))
                    replaced[at + 2] = '\xBD';
            }
            value = replaced;
            cString = replaced.c_str();
        }
        if (value.size() > size_t(kXlsxCellLimit) && utf8Length(value) > kXlsxCellLimit) {
            const std::string cut(value.substr(0, utf8Prefix(value, kXlsxCellLimit)));
            qCWarning(lcExport, "cell at row %u, column %u cut to %lld characters (was %lld)",
                      unsigned(row) + 1, unsigned(col) + 1, qlonglong(kXlsxCellLimit),
                      qlonglong(utf8Length(value)));
            e = api.writeString(worksheet, row, col, cut.c_str(), nullptr);
        } else {
            e = api.writeString(worksheet, row, col, cString, nullptr);
        }
        if (e != LXW_NO_ERROR) failure = e;
    };
    const auto &headers = exportHeaders();
    for (int c = 0; c < kExportColumnCount; ++c) {
        const QByteArray h = headers[c].toUtf8();
        put(0, lxw_col_t(c), std::string_view(h.constData(), size_t(h.size())), h.constData());
    }
    lxw_row_t rowNumber = 1;
    std::string value;
    for (qsizetype r : rows) {
        for (int c = 0; c < kExportColumnCount; ++c) {
            sheet.rawCell(r, c, value);
            put(rowNumber, lxw_col_t(c), value, value.c_str());
        }
        ++rowNumber;
    }
    const lxw_error closed = api.workbookClose(workbook);
    if (failure != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        removeTemp();
        throw DocumentError(xlsxError(api, failure != LXW_NO_ERROR ? failure : closed));
    }
    renameOver(temp, path);
}

// Anything without this ending, including a name with no extension, is written as CSV by
// writeExport.
bool isXlsxPath(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

void writeExport(const QString &path, const ExportSheet &sheet, const std::vector<qsizetype> &rows)
{
    if (isXlsxPath(path))
        writeXlsx(path, sheet, rows);
    else
        writeCsv(path, sheet, rows);
}

} // namespace documents
