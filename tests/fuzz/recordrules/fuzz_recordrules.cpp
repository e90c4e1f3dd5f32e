// The server's rules for a record's members on arbitrary bytes: the nesting
// scan agrees with a parser's depth, the member shapes with the parsed
// members, and what creation keeps and an update merges follows the rules
// (the server's own members never taken, the client's kept in order).
// An input with a 0x01 byte is two texts: the stored members, then the update.

#include "../fuzzcheck.h"
#include "common/recordjson.h"
#include "common/recordrules.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

using namespace recordrules;

namespace {

const QString kBase = QStringLiteral("http://127.0.0.1:8080");

// Parses `text` (without recursion) and gives the deepest level a parser reached.
std::optional<json> parseCounting(std::string_view text, int *deepest)
{
    *deepest = 0;
    const json::parser_callback_t cb = [deepest](int depth, json::parse_event_t e, json &) {
        if (e == json::parse_event_t::object_start || e == json::parse_event_t::array_start)
            *deepest = std::max(*deepest, depth + 1);
        return true;
    };
    json j = json::parse(text.begin(), text.end(), cb, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

json expectedValue(const std::string &key, const json &value)
{
    if (key == "attachedFile" && value.is_string())
        return storedAttachment(kBase, value.get<std::string>());
    return value;
}

// The text's members as the parser keeps them, checked against the scan.
std::optional<json> checkedObject(std::string_view text)
{
    const int scanned = nestingDepth(text);
    FUZZ_CHECK(nestingDepth(text, kMaxDepth) == std::min(scanned, kMaxDepth + 1));
    const char *why = limitError(text);
    FUZZ_CHECK((why != nullptr) ==
               (scanned > kMaxDepth || qsizetype(text.size()) > kMaxMembersBytes));
    // The parser takes a NUL byte for the end of the text; the scan reads on (and so may only
    // refuse more).
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    int parsedDepth = 0;
    std::optional<json> j = parseCounting(text, &parsedDepth);
    if (!j) return std::nullopt;
    FUZZ_CHECK(parsedDepth == scanned);
    if (!j->is_object() || scanned > kMaxDepth) return std::nullopt; // refused before use

    // One shape per member as written, in order; a key written twice keeps its last value.
    const QList<MemberShape> shapes = memberShapes(text);
    std::vector<std::string> keys;
    qsizetype bytes = 0;
    for (const MemberShape &m : shapes) {
        const json key = json::parse('"' + m.rawKey + '"', nullptr, false);
        FUZZ_CHECK(key.is_string());
        keys.push_back(key.get<std::string>());
        bytes += m.bytes;
    }
    FUZZ_CHECK(bytes < qsizetype(text.size()));
    std::vector<std::string> firstSeen;
    for (const std::string &k : keys)
        if (std::find(firstSeen.begin(), firstSeen.end(), k) == firstSeen.end())
            firstSeen.push_back(k);
    std::vector<std::string> parsedKeys;
    for (const auto &[k, v] : j->items())
        parsedKeys.push_back(k);
    FUZZ_CHECK(parsedKeys == firstSeen);
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        if (std::count(keys.begin(), keys.end(), keys[size_t(i)]) != 1) continue;
        const json &v = (*j)[keys[size_t(i)]];
        const int own = v.is_structured() ? nestingDepth(v.dump()) : 0;
        FUZZ_CHECK(shapes[i].depth == 1 + own);
    }
    return j;
}

void checkKept(const json &body)
{
    const json kept = keptMembers(body, kBase);
    FUZZ_CHECK(kept.is_object());
    auto it = kept.begin();
    for (const auto &[k, v] : body.items()) {
        if (recordjson::isServerMember(k)) continue;
        FUZZ_CHECK(it != kept.end() && it.key() == k && *it == expectedValue(k, v));
        ++it;
    }
    FUZZ_CHECK(it == kept.end());
    const std::string text = kept.dump();
    FUZZ_CHECK(json::parse(text) == kept);
    FUZZ_CHECK(nestingDepth(text) <= std::max(1, nestingDepth(body.dump())));
}

void checkMerged(const json &current, const json &body)
{
    const json merged = mergedMembers(current, body, kBase);
    FUZZ_CHECK(merged.is_object());
    std::vector<std::string> order;
    for (const auto &[k, v] : current.items())
        order.push_back(k);
    for (const auto &[k, v] : body.items()) {
        if (!recordjson::isServerMember(k) && !current.contains(k)) order.push_back(k);
    }
    std::vector<std::string> got;
    for (const auto &[k, v] : merged.items()) {
        got.push_back(k);
        const bool fromBody = body.contains(k) && !recordjson::isServerMember(k);
        FUZZ_CHECK(v == (fromBody ? expectedValue(k, body[k]) : current[k]));
    }
    FUZZ_CHECK(got == order);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    const size_t split = all.find('\x01');
    if (split == std::string_view::npos) {
        if (const auto body = checkedObject(all)) checkKept(*body);
        return 0;
    }
    const auto current = checkedObject(all.substr(0, split));
    const auto body = checkedObject(all.substr(split + 1));
    if (body) checkKept(*body);
    if (current && body) checkMerged(*current, *body);
    return 0;
}
