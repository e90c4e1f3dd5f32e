#pragma once
// Reading of ISO 8601 dates and date-times as shown in the registers: a value
// with "Z" or an offset is that instant, a value without a zone is an instant
// in the computer's local time; the day shown is the calendar day of that
// instant in Nepal time (UTC+05:45).
//
// These readings run once per shown value (100,000 rows in an export), so the
// parser is hand-written and the local-zone offset is memoised per local hour
// instead of asking the time-zone database for every value.

#include "bscalendar.h"

#include <QDate>
#include <QStringView>
#include <optional>

namespace bs {

// True when the text starts with four ASCII digits, '-', two digits, '-', two digits.
[[nodiscard]] bool looksLikeIsoDate(QStringView text);

// Seconds since the epoch of an ISO 8601 date or date-time; nullopt when the
// text is not one (impossible days included, never rolled over).
[[nodiscard]] std::optional<qint64> parseIsoInstant(QStringView text);

// The Gregorian calendar day in Nepal time of the instant the text names.
[[nodiscard]] std::optional<QDate> nepalDayOfIso(QStringView text);

// The BS date "yyyy-MM-dd" in Devanagari digits of an ISO text, or nullopt
// when it cannot be read or lies outside the calendar table.
[[nodiscard]] std::optional<QString> isoToBsText(QStringView text);

} // namespace bs
