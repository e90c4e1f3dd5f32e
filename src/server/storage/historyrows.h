#pragma once
// A record's history as the storage keeps it: the members a change changed,
// and the row written in the transaction of the change itself (by the routes,
// the import and the demo data alike).

#include "storage/records.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace historyrows {

using json = nlohmann::ordered_json;

// {"MEMBER": {"from", "to"}} for every member whose value differs between the
// two objects (a missing member counts as null), in the order of `after`, then
// the members only `before` had.
[[nodiscard]] json changes(const json &before, const json &after);

// Writes one history row for the change of a record by `userId` (named `userName` now).
[[nodiscard]] bool write(RecordStore &storage, Register reg, qint64 recordId, const QDateTime &at,
                         qint64 userId, const QString &userName, const QString &action,
                         const json &changes);

} // namespace historyrows
