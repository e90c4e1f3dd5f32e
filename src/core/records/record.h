#pragma once
// One Darta or Chalani record: an ordered JSON object, so that member order
// and keys the client does not know survive every path.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>
#include <string_view>

using Record = nlohmann::ordered_json;

namespace records {

// Text form of a JSON value: a string unchanged, a number as its digits,
// true/false; null (and, for the keyed forms, an absent key) is missing.
// Objects and arrays are given as their compact JSON text.
[[nodiscard]] std::optional<QString> textForm(const Record &value);

// Text form of `record[key]`; missing when the record is not an object, the
// key is absent or its value is null.
[[nodiscard]] std::optional<QString> textValue(const Record &record, std::string_view key);

// As textValue, with an empty text for missing.
[[nodiscard]] QString textOf(const Record &record, std::string_view key);

// The first of `keys` that gives a value.
[[nodiscard]] std::optional<QString> firstTextValue(const Record &record,
                                                    std::span<const std::string_view> keys);
[[nodiscard]] inline std::optional<QString>
firstTextValue(const Record &record, std::initializer_list<std::string_view> keys)
{
    return firstTextValue(record, std::span<const std::string_view>(keys.begin(), keys.size()));
}

// The record's fiscal year, by the first of its spellings that gives a value.
[[nodiscard]] std::optional<QString> fiscalYearValue(const Record &record);

// Conversions between Qt texts and JSON strings (UTF-8).
[[nodiscard]] inline Record jsonString(const QString &text)
{
    return Record(text.toStdString());
}
[[nodiscard]] inline QString qstring(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Compact JSON text in UTF-8; ill-formed UTF-8 in strings is replaced, never thrown.
[[nodiscard]] QByteArray toJsonBytes(const Record &value);

// Rewrites, in place, every \u escape of an unpaired UTF-16 surrogate
// ("\ud800" without a low half after it, or a low half alone) to "\ufffd",
// which has the same length, so one such text reads as U+FFFD instead of
// making the JSON parsers refuse the whole answer. Returns whether anything
// was rewritten. Meant for JSON text: a backslash is taken to open an escape.
// `escapesValid`, when given, tells whether every escape is one JSON allows
// (so a parser that has checked the rest need not unescape to find out).
bool replaceLoneSurrogateEscapes(QByteArray &utf8, bool *escapesValid = nullptr);

// Parses one JSON text (unpaired surrogate escapes read as U+FFFD); throws
// ServiceError (kind Decode) with the parser's message.
[[nodiscard]] Record parseJson(const QByteArray &utf8);

// A copy of `base` with every member of `overlay` put in: members keep their
// positions in `base`, new members are appended (an ordered_json assignment).
[[nodiscard]] Record mergedRecord(Record base, const Record &overlay);

} // namespace records

using records::textOf;
using records::textValue;
