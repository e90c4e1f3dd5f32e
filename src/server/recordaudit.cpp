/*
 * Walks the two registers and prints to standard error which member takes a stored record past the
 * shape limits. limitError picks out the records in breach, and memberShapes runs on those alone
 * to find the members to name. Finding such records does not make the result false; a register
 * that cannot be read does, and ends the scan there.
 */
#include "recordaudit.h"

#include "recordrules.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Text from a record for the log: printable ASCII only, the rest as \xNN, at most 100 bytes.
std::string loggable(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text.substr(0, 100)) {
        // A backslash is escaped as well, so each one in the output starts a \xNN: a key written
        // as a\n is logged as a\x5cn.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return text.size() > 100 ? out + "..." : out;
}

} // namespace

bool logRecordsBeyondLimits(Storage &storage)
{
    using namespace recordrules;
    for (const Register reg : {Register::Darta, Register::Chalani}) {
        const auto rows = storage.records(reg);
        if (!rows) return false;
        for (const StoredRecord &r : *rows) {
            const std::string_view text(r.body.constData(), size_t(r.body.size()));
            // The message is dropped because it names the first broken limit only; both are tested
            // again below, so a record breaking both gets both kinds of line.
            if (!limitError(text)) continue;
            const QList<MemberShape> members = memberShapes(text);
            const auto largest = std::max_element(
                members.begin(), members.end(),
                [](const MemberShape &a, const MemberShape &b) { return a.bytes < b.bytes; });
            for (const MemberShape &m : members) {
                if (m.depth > kMaxDepth)
                    std::fprintf(stderr,
                                 "%s record %lld: member \"%s\" is nested %d levels deep (at "
                                 "most %d are kept)\n",
                                 qPrintable(registerName(reg)), static_cast<long long>(r.id),
                                 loggable(m.rawKey).c_str(), m.depth, kMaxDepth);
            }
            // The size covers the whole body, keys and punctuation included, while the largest
            // member is chosen by its value alone. Without members, largest is end() and must not
            // be dereferenced.
            if (r.body.size() > kMaxMembersBytes && largest != members.end())
                std::fprintf(stderr,
                             "%s record %lld: its members take %lld bytes (at most %lld are "
                             "kept); the largest is \"%s\"\n",
                             qPrintable(registerName(reg)), static_cast<long long>(r.id),
                             static_cast<long long>(r.body.size()),
                             static_cast<long long>(kMaxMembersBytes),
                             loggable(largest->rawKey).c_str());
        }
    }
    std::fflush(stderr);
    return true;
}
