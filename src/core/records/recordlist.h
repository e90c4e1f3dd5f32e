#pragma once
// A register list as received: immutable and implicitly shared (copies are
// cheap and share one read). Holds the response bytes (UTF-8), per record
// the raw JSON slice, and where the few fields the views show have their
// text: most are taken from the bytes as they came, the rest (escaped
// texts, numbers, lower-cased search texts) are kept beside them. A full
// Record is made on demand from its slice.

#include "records/record.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class RecordList
{
public:
    // The view fields, in their text forms (records::textForm).
    enum Field : int {
        Id,
        DartaNumber,
        ChalaniNumber,
        Subject,
        DocumentDate,
        ReceiverInfo,
        DocumentType,
        Remarks,
        AttachedFile,
        FinancialYear,
        FieldCount
    };

    RecordList(); // empty

    // Parses a list answer (UTF-8 JSON): a bare array of objects, or an
    // object whose `data` member is such an array. Any other valid shape is
    // an empty list. Throws ServiceError (kind Decode) when the text is not
    // JSON or an element of the list is not an object. Heavy: call it off the
    // UI thread (QtConcurrent::run).
    [[nodiscard]] static RecordList fromJson(QByteArray utf8);

    // A list from records in memory (tests, and callers that build one).
    [[nodiscard]] static RecordList fromRecords(const std::vector<Record> &records);

    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool isEmpty() const { return size() == 0; }

    // Record i as an ordered JSON object, parsed from its slice.
    [[nodiscard]] Record record(qsizetype i) const;
    // The raw JSON text of record i, as received (unpaired surrogate escapes
    // rewritten to \ufffd, see records::replaceLoneSurrogateEscapes).
    [[nodiscard]] std::string_view rawRecord(qsizetype i) const;

    // Text form of a view field; `has` is false when it is missing (absent or null).
    [[nodiscard]] bool has(qsizetype i, Field f) const;
    [[nodiscard]] QString text(qsizetype i, Field f) const; // empty when missing
    // The same text in UTF-8.
    [[nodiscard]] std::string_view utf8(qsizetype i, Field f) const;
    // Lower-cased text (UTF-8) of a searched field (DartaNumber,
    // ChalaniNumber, Subject, ReceiverInfo, DocumentType); for other fields
    // the text as is.
    [[nodiscard]] std::string_view lower(qsizetype i, Field f) const;

    // The romanised key (records::appendRomanised) of a searched field's
    // lower-cased text; empty for other fields.
    [[nodiscard]] std::string_view searchKey(qsizetype i, Field f) const;
    // The keys of Subject, ReceiverInfo and DocumentType in one run, with a
    // separator between them that no romanised query holds (one scan
    // instead of three).
    [[nodiscard]] std::string_view textSearchKeys(qsizetype i) const;
    // Whether the lower-cased text of searched field f of record i holds a
    // Latin letter.
    [[nodiscard]] bool hasLatin(qsizetype i, Field f) const;

    // Index of the first record whose id text equals `id`, or -1.
    [[nodiscard]] qsizetype indexOfId(const QString &id) const;

    // The list as one JSON array text (UTF-8): the received bytes when they
    // were a bare array, otherwise the slices joined into an array.
    [[nodiscard]] QByteArray toJsonArray() const;
    // The array text with record i replaced by `json` (one JSON object).
    [[nodiscard]] QByteArray toJsonArrayReplacing(qsizetype i, const QByteArray &json) const;
    // True when the received bytes are themselves the bare array (or, for an
    // answer only the record parser could read, its text written again).
    [[nodiscard]] bool bytesAreBareArray() const;

    // Frees the reader kept for the next list (see fromJson), if any. It is
    // made again by the next list read.
    static void releaseSpareReader();

    // Whether two lists share one parse (copies of one another).
    [[nodiscard]] bool sharesDataWith(const RecordList &other) const { return d == other.d; }

    struct Data;

private:
    explicit RecordList(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> d;
};

Q_DECLARE_METATYPE(RecordList)

namespace records {

// A search query as every search of a register uses it: trimmed and
// lower-cased, in UTF-8, as the list keeps its search texts (empty: no
// filter). A UTF-8 text holds another exactly when its characters do.
[[nodiscard]] inline QByteArray preparedQuery(const QString &query)
{
    return query.trimmed().toLower().toUtf8();
}

// Whether UTF-8 `text` holds `part` (valid UTF-8 both): byte for byte,
// which for UTF-8 is the same as character for character. Looks for the
// part's last byte first, since in Devanagari text every character starts
// with the same byte.
inline bool textHolds(std::string_view text, std::string_view part)
{
    const size_t n = part.size();
    if (n == 0) return true;
    if (text.size() < n) return false;
    const char last = part[n - 1];
    const char *p = text.data() + (n - 1);
    const char *const end = text.data() + text.size();
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, last, size_t(end - p)));
        if (!p) return false;
        if (std::memcmp(p - (n - 1), part.data(), n - 1) == 0) return true;
        ++p;
    }
    return false;
}

} // namespace records
