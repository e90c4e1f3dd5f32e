#pragma once
// Each record's history: who created or changed it, when, and for a change
// the members that changed with their old and new values. Rows are written
// in the transaction of the change itself and never edited through the API.

#include "http/httpreply.h"
#include "storage/storage.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace recordhistory {

using json = nlohmann::ordered_json;

// Rendered histories by record, kept with the record's version (every change
// of a record adds to its history and raises its version): requests for one
// long history share one rendered copy, sent as each socket drains.
struct Rendered
{
    struct Entry
    {
        qint64 version = 0;
        std::shared_ptr<const HttpReply::Joined> list;
    };
    QHash<std::pair<int, qint64>, Entry> byRecord;
};

// GET of a record's history: 200 with the rows oldest first, 404 for an unknown record. An
// attachment in the files folder shows as its address under `baseUrl`, as in the record.
[[nodiscard]] HttpReply reply(Storage &storage, Register reg, const QString &idText,
                              const QString &baseUrl, Rendered &rendered);

} // namespace recordhistory
