#pragma once
// The rules of what a record keeps of a client's body, free of the server and
// the database so that they can be fuzzed: the shape limits, the members kept
// on creation and the merge of an update.
//
// The limits keep every stored record readable by the client's list reader
// (which refuses deep nesting) and a whole register small: a body nested
// deeper than kMaxDepth (the body object is level 1) or whose kept members
// take more than kMaxMembersBytes of JSON is refused.

#include "protocol/recordmembers.h"
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace recordrules {

using json = nlohmann::ordered_json;

constexpr int kMaxDepth = 32;
constexpr qsizetype kMaxMembersBytes = 64 * 1024;
// How a stored attachment in the files folder is written, whatever the server's address.
inline constexpr std::string_view kFilesMarker = protocol::kFilesMarker;

// The deepest nesting of objects and arrays in a JSON text, counted by bytes
// outside strings (no recursion, no tree): "{}" is 1, "{\"a\":[1]}" is 2.
// Counting stops past `stopAfter`, so a hostile text costs one short pass.
[[nodiscard]] int nestingDepth(std::string_view text, int stopAfter = 1 << 30);

// A top-level member of a JSON object text: its key as written (escapes
// kept), the deepest level it reaches (the object being level 1) and the size
// of its value's text. Meant for a text that parses as an object.
struct MemberShape
{
    std::string rawKey;
    int depth = 1;
    qsizetype bytes = 0;
};
[[nodiscard]] QList<MemberShape> memberShapes(std::string_view objectText);

// Why a record's members text breaks the limits, or nullptr.
[[nodiscard]] const char *limitError(std::string_view membersText);

// An attachment value as stored: an address of the server's own files
// folder (under `baseUrl`/files/) becomes the marker reference.
[[nodiscard]] std::string storedAttachment(const QString &baseUrl, const std::string &value);

// The members a new record keeps of a client's body object: all but the server's own, in the
// order sent.
[[nodiscard]] json keptMembers(const json &body, const QString &baseUrl);
// `current` with the client's members of `body` applied: a replaced member keeps its
// place, new ones come last, the server's own are never taken.
[[nodiscard]] json mergedMembers(json current, const json &body, const QString &baseUrl);

} // namespace recordrules
