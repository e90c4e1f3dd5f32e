/*
 * Compares two JSON states of a record into a map of changed members, then stores such a map,
 * dumped to text, as one history row through the caller's RecordStore.
 */
#include "storage/historyrows.h"

#include "common/serverclock.h"

namespace historyrows {

json changes(const json &before, const json &after)
{
    json out = json::object();
    const json none;
    const auto valueIn = [&none](const json &object, const std::string &key) -> const json & {
        if (!object.is_object()) return none;
        const auto it = object.find(key);
        return it == object.end() ? none : *it;
    };
    if (after.is_object()) {
        for (const auto &[key, to] : after.items()) {
            const json &from = valueIn(before, key);
            if (from != to) out[key] = {{"from", from}, {"to", to}};
        }
    }
    if (before.is_object()) {
        for (const auto &[key, from] : before.items()) {
            // Catches members that are gone from `after`: {"a":1,"b":2} becoming {"a":1} gives b
            // from 2 to null. A null member that disappears is no change, since missing and null
            // count the same.
            if (!from.is_null() && valueIn(after, key).is_null() && !out.contains(key))
                out[key] = {{"from", from}, {"to", nullptr}};
        }
    }
    return out;
}

bool write(RecordStore &storage, Register reg, qint64 recordId, const QDateTime &at, qint64 userId,
           const QString &userName, const QString &action, const json &changes)
{
    HistoryRow row;
    row.at = ServerClock::isoText(at);
    row.userId = userId;
    row.userName = userName;
    row.action = action;
    row.changes = QByteArray::fromStdString(changes.dump());
    return storage.addHistory(reg, recordId, row);
}

} // namespace historyrows
