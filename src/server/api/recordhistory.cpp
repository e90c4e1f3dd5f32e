/*
 * Answers with a record's history as a JSON array, one rendered piece to each stored row. The
 * record is read on every request, because its version decides whether the copy kept in `Rendered`
 * still holds; the rows are read and rendered again only when it does not.
 */
#include "api/recordhistory.h"

#include "common/recordrules.h"
#include "common/serverclock.h"

#include <QUrl>

namespace recordhistory {

HttpReply reply(Storage &storage, Register reg, const QString &idText, const QString &baseUrl,
                Rendered &rendered)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    const std::optional<StoredRecord> record =
        ok && id > 0 ? storage.record(reg, id) : std::nullopt;
    if (!record) return errorReply(404, "no such record");
    // The register is part of the key, so id 5 of one register and id 5 of the other are separate
    // entries.
    const std::pair<int, qint64> key{int(reg), id};
    if (const auto it = rendered.byRecord.constFind(key);
        it != rendered.byRecord.cend() && it->version == record->version) {
        HttpReply r;
        r.joined = it->list;
        return r;
    }
    const auto rows = storage.history(reg, id);
    if (!rows) return errorReply(500, "cannot read the history");
    auto list = std::make_shared<HttpReply::Joined>();
    list->open = "[";
    list->separator = ",";
    list->close = "]";
    list->pieces.reserve(rows->size());
    for (const HistoryRow &row : *rows) {
        json changed = json::parse(row.changes.constData(),
                                   row.changes.constData() + row.changes.size(), nullptr, false);
        // The parser was told not to throw: text it cannot read, like JSON that is no object,
        // shows as an empty set of changes.
        if (!changed.is_object()) changed = json::object();
        if (auto file = changed.find("attachedFile"); file != changed.end() && file->is_object()) {
            for (const char *side : {"from", "to"}) {
                json &v = (*file)[side];
                if (!v.is_string()) continue;
                const QString text = QString::fromStdString(v.get<std::string>());
                // After the marker, the name `a b/c.pdf` becomes `/files/a%20b/c.pdf` under
                // `baseUrl`; slashes stay as they are.
                if (text.startsWith(QLatin1String(recordrules::kFilesMarker)))
                    v = (baseUrl + QStringLiteral("/files/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(
                             text.mid(int(recordrules::kFilesMarker.size())), "/")))
                            .toStdString();
            }
        }
        list->pieces.append(QByteArray::fromStdString(json{
            {"at", row.at.toStdString()},
            {"user",
             {{"id", row.userId > 0 ? json(row.userId) : json()},
              {"name", row.userName.toStdString()}}},
            {"action", row.action.toStdString()},
            {"changes", std::move(changed)}}.dump()));
    }
    // A few at a time: a history is asked for while its record is being edited.
    if (rendered.byRecord.size() >= 16) rendered.byRecord.clear();
    // This replaces the entry of an older version. The reply and the entry share the list, so
    // clearing the map later leaves a reply still being sent intact.
    rendered.byRecord.insert(key, {record->version, list});
    HttpReply r;
    r.joined = std::move(list);
    return r;
}

} // namespace recordhistory
