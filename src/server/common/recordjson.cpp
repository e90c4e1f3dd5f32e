/*
 * Holds the checks and conversions for the JSON of a record: which member names belong to the
 * server, whether the client's values have the right kinds, and how identifiers and strings are
 * written. The functions keep no state and can be called in any order.
 */
#include "common/recordjson.h"

#include "common/recordrules.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace recordjson {

bool isServerMember(const std::string &key)
{
    static const std::array<std::string_view, 10> own{
        "id",        "dartaNumber", "chalaniNumber", "financialYear", "createdAt",
        "updatedAt", "version",     "createdBy",     "department",    "registrationUnit"};
    return std::find(own.begin(), own.end(), key) != own.end();
}

json idValue(const QString &id)
{
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    // Only text that survives the round trip becomes a number: "42" does, but "007" would come
    // back as "7" and stays text. The digit test keeps "-5" as text, and a value too large for 64
    // bits fails the conversion and stays text too.
    if (ok && !id.isEmpty() && id.at(0).isDigit() && QString::number(n) == id) return n;
    return id.toStdString();
}

const char *kindError(const json &body, bool creating)
{
    static const std::array<const char *, 7> texts{"subject",      "documentDate", "receiverInfo",
                                                   "receiverName", "documentType", "remarks",
                                                   "attachedFile"};
    for (const char *key : texts) {
        const auto it = body.find(key);
        if (it == body.end()) continue;
        // Null is allowed for each of these members except subject. Refusing a subject that is not
        // a string here is also what lets the get<std::string>() below run without throwing.
        if (!it->is_string() && !(it->is_null() && std::string_view(key) != "subject"))
            return "a text member has a value of another kind";
    }
    const auto conf = body.find("isConfidential");
    if (conf != body.end() && !conf->is_boolean()) return "isConfidential must be true or false";
    const auto subject = body.find("subject");
    if (creating && subject == body.end()) return "subject is required";
    // Trimmed before the test, so a subject of spaces alone counts as empty; an update may leave
    // the subject out.
    if (subject != body.end() &&
        QString::fromStdString(subject->get<std::string>()).trimmed().isEmpty())
        return "subject must not be empty";
    return nullptr;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace recordjson
