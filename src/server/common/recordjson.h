#pragma once
// JSON rules of the record bodies: which members are the server's own, which
// value kinds the client's known members must have, and small writers.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace recordjson {

using json = nlohmann::ordered_json;

// Members the server owns: never taken from a client.
[[nodiscard]] bool isServerMember(const std::string &key);
// An identifier as JSON: a number when it is all digits, otherwise text.
[[nodiscard]] json idValue(const QString &id);
// Why the value kinds of the client's known members are wrong, or nullptr.
// Creating also needs a non-empty subject.
[[nodiscard]] const char *kindError(const json &body, bool creating);
// Appends `text` as a JSON string.
void appendJsonString(QByteArray &out, const QString &text);

} // namespace recordjson
