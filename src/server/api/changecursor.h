#pragma once
// A change cursor, "<database id>.<epoch>.<change number>": where a client's
// copy of a register (or of the whole database) stands. Clients store and
// send it back as they got it. It can be continued from only in the database
// it came from (the id, made anew by a restore), under the same render epoch
// (bumped when every record renders anew), and up to the database's own
// highest change number.

#include "storage/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace changecursor {

struct Cursor
{
    QString databaseId;
    qint64 epoch = 0;
    qint64 number = 0;
};

// nullopt for text that is not a cursor.
[[nodiscard]] std::optional<Cursor> parse(QByteArrayView text);
[[nodiscard]] QByteArray format(const ChangeState &state, qint64 number);
// An entity tag of HTTP: the cursor in double quotes.
[[nodiscard]] QByteArray entityTag(const ChangeState &state, qint64 number);
// The cursor an If-None-Match or If-Match value names (quotes and a weak W/ taken off).
[[nodiscard]] QByteArray untagged(QByteArrayView tag);
// Whether a client can go on from `cursor` in the database as `state` tells.
[[nodiscard]] bool continuable(const Cursor &cursor, const ChangeState &state);

} // namespace changecursor
