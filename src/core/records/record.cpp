/*
 * Reads texts out of JSON records, writes records as bytes and parses bytes back into records. The
 * keyed lookups all end in textForm, which hands numbers, arrays and objects to toJsonBytes. In
 * the other direction, parseJson first runs the surrogate rewrite on its own copy, then parses, so
 * a parser failure leaves as a ServiceError. Nothing here keeps state between calls.
 */
#include "records/record.h"

#include "protocol/recordmembers.h"

#include "base/serviceerror.h"

#include <cstring>
#include <vector>

namespace records {

std::optional<QString> textForm(const Record &value)
{
    switch (value.type()) {
    case Record::value_t::null:
    case Record::value_t::discarded:
        return std::nullopt;
    case Record::value_t::string:
        // Taken directly because the dump in the default branch would add quotes and escapes.
        return qstring(value.get_ref<const std::string &>());
    case Record::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromUtf8(toJsonBytes(value));
    }
}

std::optional<QString> textValue(const Record &record, std::string_view key)
{
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return textForm(*it);
}

QString textOf(const Record &record, std::string_view key)
{
    return textValue(record, key).value_or(QString());
}

std::optional<QString> firstTextValue(const Record &record, std::span<const std::string_view> keys)
{
    // A null under an earlier key does not stop the search, but an empty string does: it counts as
    // a value.
    for (std::string_view key : keys) {
        if (auto v = textValue(record, key)) return v;
    }
    return std::nullopt;
}

std::optional<QString> fiscalYearValue(const Record &record)
{
    return firstTextValue(record, protocol::kFiscalYearKeys);
}

QByteArray toJsonBytes(const Record &value)
{
    const std::string text = value.dump(-1, ' ', false, Record::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// Reads up to four bytes without a bounds check, so the caller must make sure they exist. "00e9"
// gives 14 * 16 + 9 = 233. After a false return `value` may hold a partial result.
bool hex4(const char *p, unsigned &value)
{
    value = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = p[k];
        unsigned v;
        if (c >= '0' && c <= '9')
            v = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = unsigned(c - 'A' + 10);
        else
            return false;
        value = value * 16 + v;
    }
    return true;
}

bool isHigh(unsigned u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(unsigned u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

bool replaceLoneSurrogateEscapes(QByteArray &utf8, bool *escapesValid)
{
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    // Offsets, not pointers, since detaching can move the bytes to another block.
    std::vector<qsizetype> lone; // offsets of the four hex digits to rewrite
    bool valid = true;
    for (const char *p = begin; p < end;) {
        const void *hit = std::memchr(p, '\\', size_t(end - p));
        if (!hit) break;
        p = static_cast<const char *>(hit);
        unsigned unit;
        if (end - p < 6 || p[1] != 'u' || !hex4(p + 2, unit)) {
            // Any other escape: the escaped character is skipped.
            if (end - p < 2 || p[1] == 'u' || !std::memchr("\"\\/bfnrt", p[1], 8)) valid = false;
            p += 2;
            continue;
        }
        if (isHigh(unit)) {
            unsigned next;
            if (end - p >= 12 && p[6] == '\\' && p[7] == 'u' && hex4(p + 8, next) && isLow(next)) {
                p += 12; // a proper pair
                continue;
            }
            lone.push_back(p + 2 - begin);
        } else if (isLow(unit)) {
            lone.push_back(p + 2 - begin);
        }
        p += 6;
    }
    // Unpaired surrogates do not clear this flag; they are well-formed escapes.
    if (escapesValid) *escapesValid = valid;
    if (lone.empty()) return false;
    char *data = utf8.data(); // detaches only now that something changes
    for (const qsizetype at : lone)
        std::memcpy(data + at, "fffd", 4);
    return true;
}

Record parseJson(const QByteArray &utf8)
{
    QByteArray text = utf8;
    replaceLoneSurrogateEscapes(text);
    try {
        return Record::parse(text.constBegin(), text.constEnd());
    } catch (const Record::exception &e) {
        throw ServiceError(ServiceError::Kind::Decode, QString::fromUtf8(e.what()));
    }
}

Record mergedRecord(Record base, const Record &overlay)
{
    // Indexing a string or number by key would throw, so a base that is no object starts empty.
    if (!base.is_object()) base = Record::object();
    // Null members of an overlay object are copied too and replace the base's value; they do not
    // remove the key.
    if (!overlay.is_object()) return base;
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

} // namespace records
