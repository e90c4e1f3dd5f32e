/*
 * Writes change cursors as text, reads them back and decides whether a client may continue from
 * one. A value from a request header goes through untagged, then parse, then continuable against
 * the current state. The functions keep no state of their own.
 */
#include "api/changecursor.h"

#include <QList>

namespace changecursor {

namespace {

// Digits only, no sign, at most 18 of them (fits a qint64).
std::optional<qint64> count(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Upper-case digits are refused, so an id has one spelling and continuable can compare plain
// strings.
bool isHexId(QByteArrayView text)
{
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

std::optional<Cursor> parse(QByteArrayView text)
{
    const qsizetype first = text.indexOf('.');
    if (first < 0) return std::nullopt;
    const qsizetype second = text.sliced(first + 1).indexOf('.');
    if (second < 0) return std::nullopt;
    const QByteArrayView id = text.first(first);
    // `second` counts from after the first dot. With a shortened id, "ab.3.17" gives first 2 and
    // second 1, so the epoch is "3" and the number starts at 5. A third dot would fall into the
    // number, and count refuses it.
    const QByteArrayView epochText = text.sliced(first + 1, second);
    const QByteArrayView numberText = text.sliced(first + 2 + second);
    const std::optional<qint64> epoch = count(epochText);
    const std::optional<qint64> number = count(numberText);
    if (!isHexId(id) || !epoch || !number) return std::nullopt;
    return Cursor{QString::fromLatin1(id), *epoch, *number};
}

QByteArray format(const ChangeState &state, qint64 number)
{
    return state.databaseId.toLatin1() + '.' + QByteArray::number(state.epoch) + '.' +
           QByteArray::number(number);
}

QByteArray entityTag(const ChangeState &state, qint64 number)
{
    return '"' + format(state, number) + '"';
}

QByteArray untagged(QByteArrayView tag)
{
    QByteArrayView t = tag.trimmed();
    if (t.startsWith("W/")) t = t.sliced(2);
    // A lone quote both starts and ends with a quote; the size test keeps the slice length from
    // becoming -1.
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.sliced(1, t.size() - 2);
    return t.toByteArray();
}

bool continuable(const Cursor &cursor, const ChangeState &state)
{
    return cursor.databaseId == state.databaseId && cursor.epoch == state.epoch &&
           cursor.number <= state.number;
}

} // namespace changecursor
