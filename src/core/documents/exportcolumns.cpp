/*
 * Turns a record into eleven text cells and packs the cells of a whole register into ready CSV
 * text. exportRow() picks each column's value through the read and date helpers, append() encodes
 * the row into the current Piece with offsets and bit masks, and rawCell() uses those to get a
 * value back. fromRecords() appends in one thread, while fromList() builds one Piece per block of
 * rows in parallel and joins them in order. Row lookup divides by kPieceRows, so each Piece except
 * the last must be full.
 */
#include "documents/exportcolumns.h"

#include "base/inparts.h"
#include "protocol/recordmembers.h"

#include "calendar/isodate.h"
#include "documents/spreadsheetfile.h"
#include "records/searchquery.h"

#include <cstring>
#include <functional>
#include <vector>

namespace documents {
namespace {

using records::textForm;

// The pointer aims into `object`, so it holds only while that object lives unchanged. A null value
// counts as absent, which lets the readers go on to their next key.
const Record *member(const Record &object, std::string_view key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Also the readers' sign for nothing found: readDepartment() compares with it to decide whether to
// try the next source, so a unit's department whose own text is "-" is passed over too.
const QString kDash = QStringLiteral("-");

} // namespace

const std::array<QString, kExportColumnCount> &exportHeaders()
{
    // The position here must match the column index that exportRow() fills and tableText()
    // switches on.
    static const std::array<QString, kExportColumnCount> headers = {
        QStringLiteral("दर्ता/चलानी नं"), QStringLiteral("विषय"),
        QStringLiteral("कागजात मिति"),  QStringLiteral("प्राप्तकर्ता / पठाउने"),
        QStringLiteral("कैफियत"),        QStringLiteral("संलग्न फाइल"),
        QStringLiteral("सिर्जना गर्ने"),   QStringLiteral("विभाग"),
        QStringLiteral("आर्थिक वर्ष"),    QStringLiteral("सिर्जना मिति"),
        QStringLiteral("अपडेट मिति"),
    };
    return headers;
}

QString readString(const Record &object, std::span<const std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Record *value = member(object, key);
        if (!value) continue;
        const std::optional<QString> text = textForm(*value);
        // A blank value does not end the search: for the keys name and title, {"name": " ",
        // "title": "Accounts"} gives "Accounts". Inside a nested object the first present inner
        // key decides even when its text is blank, so the result may be empty rather than "-".
        if (blank(text)) continue;
        if (value->is_object()) {
            for (std::string_view inner :
                 {"name", "fullName", "title", "departmentName", "department", "id"}) {
                if (const Record *v = member(*value, inner))
                    return textForm(*v).value_or(QString());
            }
        }
        return *text;
    }
    return kDash;
}

QString readCreatedBy(const Record &record)
{
    if (const Record *by = member(record, "createdBy")) {
        // An object settles the answer: when it has none of these keys the result is "-", and the
        // flat keys below are not tried. A blank text does fall through to them.
        if (by->is_object())
            return readString(*by, {"name", "fullName", "username", "email", "id"});
        if (const auto text = textForm(*by); !blank(text)) return *text;
    }
    return readString(record, {"created_by", "creator", "userName", "addedBy"});
}

QString readDepartment(const Record &record)
{
    // The order is the registering unit's department, the unit's, the record's own, then a flat
    // name and last the bare id. The first two fall through on "-", but a `department` object ends
    // the search whatever it yields.
    if (const Record *unit = member(record, "registrationUnit"); unit && unit->is_object()) {
        if (const Record *dept = member(*unit, "department"); dept && dept->is_object()) {
            const QString r = readString(*dept, {"name", "departmentName", "title"});
            if (r != kDash) return r;
        }
    }
    if (const Record *unit = member(record, "unit"); unit && unit->is_object()) {
        const QString r = readString(*unit, {"department", "departmentName"});
        if (r != kDash) return r;
    }
    if (const Record *dept = member(record, "department")) {
        if (dept->is_object()) return readString(*dept, {"name", "departmentName", "title", "id"});
        if (const auto text = textForm(*dept); !blank(text)) return *text;
    }
    const QString byName = readString(record, {"departmentName", "department_name"});
    if (byName != kDash) return byName;
    if (const Record *id = member(record, "departmentId")) {
        if (const auto text = textForm(*id); !blank(text)) return text->trimmed();
    }
    return kDash;
}

QString readAttachedValue(const Record &record)
{
    const QString text = records::textOf(record, "attachedFile").trimmed();
    return text.isEmpty() ? QStringLiteral("No") : text;
}

QString readFinancialYear(const Record &record)
{
    return readString(record, protocol::kFiscalYearKeys);
}

QString formatDate(const Record *value)
{
    const std::optional<QString> text = value ? textForm(*value) : std::nullopt;
    if (!text || text->isEmpty()) return QStringLiteral("N/A");
    if (bs::looksLikeIsoDate(*text)) {
        if (std::optional<QString> bsText = bs::isoToBsText(*text)) return *bsText;
    }
    return *text;
}

QString formatDate(const Record &record, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        // The first present key decides even when its text is empty: an empty createdAt gives
        // "N/A" although created_at holds a date.
        if (const Record *v = member(record, key)) return formatDate(v);
    }
    return formatDate(nullptr);
}

ExportRow exportRow(const Record &record)
{
    ExportRow row;
    auto plain = [&](int column, std::initializer_list<std::string_view> keys) {
        const std::optional<QString> v = records::firstTextValue(record, keys);
        row.file[column] = v.value_or(QString());
        // Only the plain columns set the flag; the others already carry a fallback such as "N/A"
        // or "-" in the file value, so their flag stays false.
        row.missing[column] = !v;
    };
    plain(0, {"dartaNumber", "chalaniNumber"});
    plain(1, {"subject"});
    row.file[2] = formatDate(member(record, "documentDate"));
    plain(3, {"receiverInfo"});
    plain(4, {"remarks"});
    row.file[5] = readAttachedValue(record);
    row.file[6] = readCreatedBy(record);
    row.file[7] = readDepartment(record);
    row.file[8] = readFinancialYear(record);
    row.file[9] = formatDate(record, {"createdAt", "created_at"});
    row.file[10] = formatDate(record, {"updatedAt", "updated_at"});
    return row;
}

QString tableText(int column, const QString &fileValue, bool missing)
{
    if (!missing) return fileValue;
    switch (column) {
    case 0:
    case 3:
    case 4:
        return kDash;
    case 1:
        return QStringLiteral("विषय नभएको");
    default:
        return fileValue;
    }
}

void ExportSheet::append(const ExportRow &row)
{
    // A Piece is full at exactly kPieceRows rows. The count is taken from `missing`, which gains
    // one entry a row, whereas lineStart has one more.
    if (m_pieces.empty() || qsizetype(m_pieces.back().missing.size()) == kPieceRows)
        m_pieces.emplace_back();
    Piece &p = m_pieces.back();
    quint16 missingMask = 0, guardMask = 0;
    const qsizetype lineStart = p.text.size();
    for (int c = 0; c < kExportColumnCount; ++c) {
        const QByteArray v = row.file[size_t(c)].toUtf8();
        const std::string_view value(v.constData(), size_t(v.size()));
        // `at` is where the opening quote goes, past the comma that divides it from the field
        // before. The room asked for is the worst case: each byte a doubled quote, two enclosing
        // quotes and a guard. The 3 bytes of a"b get 9, fill 6 as "a""b", and the truncate gives
        // back the rest.
        const qsizetype at = p.text.size() + (c ? 1 : 0);
        p.text.resize(at + v.size() * 2 + 3);
        if (c) p.text[at - 1] = ',';
        char *end = putCsvField(p.text.data() + at, value);
        p.text.truncate(qsizetype(end - p.text.constData()));
        p.fieldStart.push_back(quint32(at - lineStart));
        if (row.missing[size_t(c)]) missingMask |= quint16(1u << c);
        // rawCell() relies on this bit to drop the guard, so needsFormulaGuard() must agree with
        // what putCsvField() wrote.
        if (needsFormulaGuard(value)) guardMask |= quint16(1u << c);
    }
    p.text += '\n';
    p.lineStart.push_back(p.text.size());
    p.missing.push_back(missingMask);
    p.guarded.push_back(guardMask);
    ++m_rows;
    m_bytes += p.text.size() - lineStart;
}

void ExportSheet::rawCell(qsizetype row, int column, std::string &out) const
{
    const Piece &p = m_pieces[size_t(row / kPieceRows)];
    const size_t r = size_t(row % kPieceRows);
    const size_t k = r * kExportColumnCount + size_t(column);
    const qsizetype line = p.lineStart[r];
    // For a line that starts "ab","c" the offsets are 0 and 5: `to` becomes 4, the comma, the
    // closing quote is at 3, and the value is read from 1 up to 3. Row and column are not checked
    // here.
    const qsizetype from = line + p.fieldStart[k];
    // The field ends before the next field's comma, or before the line feed.
    const qsizetype to =
        column + 1 < kExportColumnCount ? line + p.fieldStart[k + 1] - 1 : p.lineStart[r + 1] - 1;
    const bool guarded = (p.guarded[r] >> column) & 1u;
    const char *s = p.text.constData() + from + 1 + (guarded ? 1 : 0); // opening quote, guard
    const char *e = p.text.constData() + to - 1;                       // closing quote
    out.clear();
    out.reserve(size_t(e - s));
    while (s < e) {
        const char *q = static_cast<const char *>(std::memchr(s, '"', size_t(e - s)));
        if (!q) {
            out.append(s, size_t(e - s));
            break;
        }
        out.append(s, size_t(q - s) + 1); // one quote of the doubled pair
        s = q + 2;
    }
}

ExportSheet ExportSheet::fromRecords(const std::vector<Record> &records)
{
    ExportSheet sheet;
    for (const Record &r : records)
        sheet.append(exportRow(r));
    for (Piece &p : sheet.m_pieces)
        p.text.squeeze();
    return sheet;
}

ExportSheet ExportSheet::fromList(const RecordList &list)
{
    // One piece of rows on each worker thread at a time, kept in order.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    for (qsizetype from = 0; from < list.size(); from += kPieceRows)
        pieces.emplace_back(from, std::min(list.size(), from + kPieceRows));
    const std::function<ExportSheet(const std::pair<qsizetype, qsizetype> &)> build =
        [&list](const std::pair<qsizetype, qsizetype> &piece) {
            ExportSheet part;
            // The Piece is made before the appends so that the reservations land in the one
            // append() fills. With at most kPieceRows rows no second one is started, and the join
            // below takes front() alone.
            part.m_pieces.emplace_back();
            Piece &p = part.m_pieces.back();
            const size_t rows = size_t(piece.second - piece.first);
            p.lineStart.reserve(rows + 1);
            p.fieldStart.reserve(rows * kExportColumnCount);
            p.missing.reserve(rows);
            p.guarded.reserve(rows);
            for (qsizetype i = piece.first; i < piece.second; ++i)
                part.append(exportRow(list.record(i)));
            p.text.squeeze();
            return part;
        };
    // Often called from a task on the pool: the pieces run in this thread
    // and on idle pool threads, never waiting for a queued one.
    std::vector<ExportSheet> parts(pieces.size());
    // Each call writes its own slot of `parts`, which was sized beforehand, so no lock is needed
    // and the order follows the index, not the finishing time.
    inparts::run(qsizetype(pieces.size()),
                 [&](qsizetype i) { parts[size_t(i)] = build(pieces[size_t(i)]); });
    ExportSheet sheet;
    sheet.m_pieces.reserve(size_t(parts.size()));
    for (ExportSheet &part : parts) {
        sheet.m_rows += part.m_rows;
        sheet.m_bytes += part.m_bytes;
        sheet.m_pieces.push_back(std::move(part.m_pieces.front()));
    }
    return sheet;
}

QString ExportSheet::fileText(qsizetype row, int column) const
{
    std::string v;
    rawCell(row, column, v);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QString ExportSheet::tableText(qsizetype row, int column) const
{
    // Qualified, because the member of the same name hides the free function.
    return documents::tableText(column, fileText(row, column), missing(row, column));
}

std::vector<qsizetype> exportSearch(const RecordList &list, const QString &query)
{
    const records::SearchQuery q(query);
    std::vector<qsizetype> out;
    out.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (q.isEmpty() || q.matches(list, i,
                                     {RecordList::Subject, RecordList::DartaNumber,
                                      RecordList::ChalaniNumber, RecordList::ReceiverInfo}))
            out.push_back(i);
    }
    return out;
}

} // namespace documents
