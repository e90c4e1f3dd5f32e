// The change cursors of the registers: a list's entity tag, the records
// changed since a cursor, the waiting request for the next change, and the
// answer to a save that started from an older version.

#include "api/changecursor.h"
#include "api/recordsserver.h"

#include <QUrlQuery>

namespace {

constexpr qsizetype kMaxChangesSince = 10000;

HttpReply gone()
{
    return errorReply(410, "this cursor cannot be continued from; fetch the whole list");
}

// Whether an If-None-Match value (one tag or a list of them) names `tag`.
bool matchesAny(const QByteArray &ifNoneMatch, const QByteArray &tag)
{
    const QByteArray bare = changecursor::untagged(tag);
    for (const QByteArray &one : ifNoneMatch.split(','))
        if (changecursor::untagged(one) == bare) return true;
    return false;
}

} // namespace

std::optional<ChangeState> RecordsServer::readChangeState()
{
    std::optional<ChangeState> state;
    (void)guarded([&] {
        state = m_storage.changeState();
        return Reply();
    });
    return state;
}

bool RecordsServer::sessionLives(const secrets::TokenHash &token)
{
    m_storage.recover(false);
    (void)m_storage.takeFailure();
    const bool lives = signedIn(token).has_value();
    // A database that did not answer ended no session.
    return m_storage.takeFailure() || lives;
}

RecordsServer::Reply RecordsServer::listRegister(Storage &storage, const HttpRequest &request,
                                                 Register reg)
{
    const QUrlQuery query(request.url());
    if (query.hasQueryItem(QStringLiteral("since")))
        return changedRecords(storage, reg, query.queryItemValue(QStringLiteral("since")).toUtf8());
    // Read before the list: the list holds at least every change up to the cursor.
    const std::optional<ChangeState> state = storage.changeState();
    if (!state) return errorReply(500, "cannot read the register");
    const QByteArray tag = changecursor::entityTag(*state, state->of(reg));
    const QByteArray ifNoneMatch = request.header("If-None-Match");
    Reply r;
    if (!ifNoneMatch.isEmpty() && matchesAny(ifNoneMatch, tag)) {
        r.status = 304;
    } else {
        r = listRecords(storage, reg);
        if (r.status != 200) return r;
    }
    r.headers.append(std::pair<QByteArray, QByteArray>{"ETag", tag});
    return r;
}

RecordsServer::Reply RecordsServer::changedRecords(Storage &storage, Register reg,
                                                   const QByteArray &since)
{
    const std::optional<changecursor::Cursor> cursor = changecursor::parse(since);
    if (!cursor) return gone();
    const std::optional<ChangeState> state = storage.changeState();
    if (!state) return errorReply(500, "cannot read the register");
    if (!changecursor::continuable(*cursor, *state)) return gone();
    const auto rows = storage.recordsChangedAfter(reg, cursor->number, kMaxChangesSince + 1);
    if (!rows) return errorReply(500, "cannot read the register");
    // So far behind that the whole list (rendered once for every client) costs less.
    if (rows->size() > kMaxChangesSince) return gone();
    // The new cursor: the last change this answer holds (writes commit in change order).
    qint64 last = cursor->number;
    Reply r;
    r.body.reserve(2 + rows->size() * 700);
    r.body += '[';
    for (const StoredRecord &rec : *rows) {
        if (r.body.size() > 1) r.body += ',';
        r.body += renderRecord(reg, rec);
        last = std::max(last, rec.changeNumber);
    }
    r.body += ']';
    r.headers.append(
        std::pair<QByteArray, QByteArray>{"ETag", changecursor::entityTag(*state, last)});
    return r;
}

RecordsServer::Reply RecordsServer::staleRecord(Register reg, const StoredRecord &stored) const
{
    Reply r;
    r.status = 412;
    r.body = "{\"error\":\"the record was changed since it was loaded\",\"record\":" +
             renderRecord(reg, stored) + '}';
    return r;
}

void RecordsServer::waitForChanges(const HttpRequest &request, const SignedIn &me,
                                   gate::Answer answer)
{
    std::optional<changecursor::Cursor> held;
    const Reply now = guarded([&]() -> Reply {
        const QUrlQuery query(request.url());
        const bool hasAfter = query.hasQueryItem(QStringLiteral("after"));
        std::optional<changecursor::Cursor> after;
        if (hasAfter) {
            after = changecursor::parse(query.queryItemValue(QStringLiteral("after")).toUtf8());
            if (!after) return gone();
        }
        const std::optional<ChangeState> state = m_storage.changeState();
        if (!state) return errorReply(500, "cannot read the changes");
        if (after && !changecursor::continuable(*after, *state)) return gone();
        if (!after || after->number < state->number) return ChangeFeed::answerFor(*state);
        held = after;
        return Reply();
    });
    if (held && now.status < 300) {
        m_changes.hold(*held, me.token, std::move(answer));
        return;
    }
    answer(now);
}
