/*
 * Measures JSON text against the shape limits and builds the members a record keeps. The measuring
 * side scans bytes with a small string and escape state and never builds a tree, so deep nesting
 * cannot exhaust the stack. The building side works on parsed JSON: creation and update share one
 * routine, which skips the server's members and rewrites attachment addresses.
 */
#include "common/recordrules.h"

#include "common/recordjson.h"

#include <QUrl>

#include <algorithm>

namespace recordrules {

int nestingDepth(std::string_view text, int stopAfter)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escaped quote must not end the string; otherwise the brackets in text such as
            // "a\"[" would be counted as nesting.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            deepest = std::max(deepest, ++depth);
            // The result is then stopAfter + 1, enough to show that the limit is passed but not
            // the true depth.
            if (deepest > stopAfter) return deepest;
            break;
        case '}':
        case ']':
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

// One pass that opens an entry at each top-level key and fills in its depth and size as the value
// goes by. For {"a":[1,2],"b":3} it gives a with depth 2 and 5 bytes, and b with depth 1 and 1
// byte. The comma inside the array is ignored because it is met at level 2.
QList<MemberShape> memberShapes(std::string_view text)
{
    QList<MemberShape> out;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool expectKey = false;  // at level 1, the next string is a key
    qsizetype keyStart = -1; // of the string being read as a key
    qsizetype valueStart = -1;
    // Resetting valueStart makes a second call harmless, and in "{}" the closing brace finds no
    // value to measure.
    const auto endValue = [&](qsizetype at) {
        if (!out.isEmpty() && valueStart >= 0) out.last().bytes = at - valueStart;
        valueStart = -1;
    };
    for (qsizetype i = 0; i < qsizetype(text.size()); ++i) {
        const char c = text[size_t(i)];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                if (keyStart >= 0) {
                    out.append(
                        {std::string(text.substr(size_t(keyStart), size_t(i - keyStart))), 1, 0});
                    keyStart = -1;
                }
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            // expectKey is cleared at once, so a string that follows as the value is not taken for
            // another key.
            if (depth == 1 && expectKey) {
                keyStart = i + 1;
                expectKey = false;
            }
            break;
        case ':':
            if (depth == 1) valueStart = i + 1;
            break;
        case '{':
        case '[':
            ++depth;
            if (depth == 1 && c == '{') expectKey = true;
            if (depth > 1 && !out.isEmpty()) out.last().depth = std::max(out.last().depth, depth);
            break;
        case '}':
        case ']':
            // Must come before the decrement: the brace that closes the whole object is met at
            // level 1, and no comma follows the last value to end it.
            if (depth == 1) endValue(i);
            if (depth > 0) --depth;
            break;
        case ',':
            if (depth == 1) {
                endValue(i);
                expectKey = true;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

const char *limitError(std::string_view membersText)
{
    // Passing the limit as stopAfter ends the scan at level 33. A text of exactly kMaxMembersBytes
    // still passes the size test below.
    if (nestingDepth(membersText, kMaxDepth) > kMaxDepth)
        return "the record is nested deeper than 32 levels";
    if (qsizetype(membersText.size()) > kMaxMembersBytes)
        return "the record's members are larger than 64 KB of JSON";
    return nullptr;
}

std::string storedAttachment(const QString &baseUrl, const std::string &value)
{
    const QString prefix = baseUrl + QStringLiteral("/files/");
    const QString v = QString::fromStdString(value);
    // Without the test for an empty baseUrl the prefix would be just "/files/", and a plain path
    // starting that way would be rewritten. Only the part after the prefix is percent-decoded:
    // "a%20b.pdf" is stored as the marker followed by "a b.pdf".
    if (baseUrl.isEmpty() || !v.startsWith(prefix)) return value;
    return std::string(kFilesMarker) +
           QUrl::fromPercentEncoding(v.mid(prefix.size()).toUtf8()).toStdString();
}

namespace {
// Changes `into` in place. A null from the client is stored as null; it does not remove the
// member.
void apply(json &into, const json &body, const QString &baseUrl)
{
    for (const auto &[key, value] : body.items()) {
        if (recordjson::isServerMember(key)) continue;
        // ordered_json keeps a replaced member in its place and appends new ones.
        if (key == "attachedFile" && value.is_string())
            into[key] = storedAttachment(baseUrl, value.get<std::string>());
        else
            into[key] = value;
    }
}
} // namespace

json keptMembers(const json &body, const QString &baseUrl)
{
    json kept = json::object();
    apply(kept, body, baseUrl);
    return kept;
}

json mergedMembers(json current, const json &body, const QString &baseUrl)
{
    // Assigning by key throws on a JSON array, string or number, so a stored value of such a kind
    // is replaced by an empty object first.
    if (!current.is_object()) current = json::object();
    apply(current, body, baseUrl);
    return current;
}

} // namespace recordrules
