#pragma once
// Bikram Sambat calendar: conversion to and from the Gregorian calendar,
// today's BS date in Nepal time, pattern formatting with Nepali or English
// month and weekday names, and Devanagari digits.
//
// Conversion is O(1): a cumulative-day index per BS year and month is built
// once from the compiled-in month-length table.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <string_view>

namespace bs {

// Nepal's time: UTC+05:45 all year; every date in the registers is a day there.
inline constexpr int kNepalUtcOffsetSecs = 5 * 3600 + 45 * 60;

struct BsDate
{
    int year = 0;
    int month = 0; // 1 (Baishakh) .. 12 (Chaitra)
    int day = 0;
    friend bool operator==(const BsDate &, const BsDate &) = default;
    friend auto operator<=>(const BsDate &, const BsDate &) = default;
};

enum class DateError { None, OutOfRange, Impossible, Malformed };
[[nodiscard]] QString errorText(DateError e); // "out of range", "impossible date", "malformed"

enum class Language { Nepali, English };

class BsCalendar
{
public:
    [[nodiscard]] static int firstYear();
    [[nodiscard]] static int lastYear();
    // Gregorian day of BS firstYear-01-01 and of the last day of lastYear.
    [[nodiscard]] static QDate firstGregorian();
    [[nodiscard]] static QDate lastGregorian();

    // 0 when the year or month is outside the table.
    [[nodiscard]] static int monthLength(int year, int month);
    [[nodiscard]] static DateError check(const BsDate &d);
    [[nodiscard]] static bool isValid(const BsDate &d) { return check(d) == DateError::None; }

    [[nodiscard]] static std::optional<BsDate> fromGregorian(const QDate &ad,
                                                             DateError *error = nullptr);
    [[nodiscard]] static std::optional<QDate> toGregorian(const BsDate &bs,
                                                          DateError *error = nullptr);

    // Today's date in Nepal (UTC+05:45), whatever the computer's zone.
    [[nodiscard]] static QDate todayInNepal();
    [[nodiscard]] static std::optional<BsDate> today();

    // 0 = Sunday .. 6 = Saturday.
    [[nodiscard]] static int weekday(const BsDate &d);
    [[nodiscard]] static QString monthName(int month, Language lang);
    [[nodiscard]] static QString weekdayName(int weekday, Language lang);

    // Pattern letters: yyyy, MM, M, dd, d, MMMM (month name), EEEE (weekday
    // name). Anything else is copied. Nepali gives Devanagari digits.
    // Empty for an invalid date.
    [[nodiscard]] static QString format(const BsDate &d, QStringView pattern, Language lang);

    // Reads "yyyy-MM-dd" in ASCII or Devanagari digits (exact form).
    [[nodiscard]] static std::optional<BsDate> parse(QStringView text, DateError *error = nullptr);
};

// The texts of the date picker and the entry forms. Empty for a date
// outside the table.
// The date as the forms show it: "२०८२-०१-०५".
[[nodiscard]] QString shownText(const BsDate &d);
// The Gregorian day as the forms send it: "2025-04-18" (ASCII digits,
// two-digit month and day).
[[nodiscard]] QString gregorianText(const BsDate &d);
// A month's title: "बैशाख २०८२".
[[nodiscard]] QString monthTitle(int year, int month);
// A day in full: "२०८२ बैशाख ५, शुक्रबार".
[[nodiscard]] QString longText(const BsDate &d);
// The Nepali weekday names without their common ending "बार", Sunday first:
// the heads of a month grid.
[[nodiscard]] QStringList weekdayHeads();

[[nodiscard]] QString toDevanagariDigits(QStringView text);
[[nodiscard]] QString toAsciiDigits(QStringView text);

// The number at the start of a UTF-8 text (after blanks), its digits ASCII or
// Devanagari: "२०८१/८२" gives 2081, "45" gives 45, "क-3" gives nothing.
// Saturates rather than overflow.
[[nodiscard]] std::optional<quint64> leadingNumber(std::string_view utf8);

} // namespace bs
