/*
 * Turns a request's bytes into a JSON object or fills in the refusal to send. The overload with a
 * Content-Type checks that first, then hands the body to the other, where the first failing test
 * picks the answer.
 */
#include "api/requestbody.h"

#include "common/recordrules.h"

#include <string_view>

namespace requestbody {

std::optional<json> parseObject(const QByteArray &body, HttpReply *failure)
{
    // Before any tree is built: copying, comparing and writing one recurse.
    const std::string_view text(body.constData(), size_t(body.size()));
    if (recordrules::nestingDepth(text, recordrules::kMaxDepth) > recordrules::kMaxDepth) {
        *failure = errorReply(400, "the body is nested deeper than 32 levels");
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value; an empty body ends here
    // too.
    json j = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (j.is_discarded()) {
        *failure = errorReply(400, "the body is not valid JSON");
        return std::nullopt;
    }
    if (!j.is_object()) {
        *failure = errorReply(400, "the body must be a JSON object");
        return std::nullopt;
    }
    return j;
}

std::optional<json> parseObject(const QByteArray &type, const QByteArray &body, HttpReply *failure)
{
    // Parameters are cut off first: `application/json; charset=utf-8` passes, while an empty type
    // gets 415.
    const qsizetype semicolon = type.indexOf(';');
    if ((semicolon < 0 ? type : type.left(semicolon))
            .trimmed()
            .compare("application/json", Qt::CaseInsensitive) != 0) {
        *failure = errorReply(415, "the body must be sent as application/json");
        return std::nullopt;
    }
    return parseObject(body, failure);
}

} // namespace requestbody
