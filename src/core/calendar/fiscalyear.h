#pragma once
// The BS fiscal year (Shrawan 1 to the end of Ashadh): which year a day falls
// in, its text form ("2081/82"), the reading of the forms offices write, and
// which records belong to a chosen year. The server's numbering, the importer,
// the register views and the register book all ask here.

#include "calendar/bscalendar.h"

#include <QDate>
#include <QString>
#include <optional>
#include <string_view>

namespace bs {

// The BS year the fiscal year of `day` starts in (2081 for any day of 2081/82).
[[nodiscard]] int fiscalStartYear(const BsDate &day);
// The same for a Gregorian day; nothing outside the calendar table.
[[nodiscard]] std::optional<int> fiscalStartYear(const QDate &gregorianDay);

// "2081/82" for 2081; "2099/00" for 2099.
[[nodiscard]] QString fiscalYearText(int startYear);

// A fiscal year as written: "2081/82", "2081-82", "२०८१/८२", "081/82" (three
// digits mean 2000 + that), "2081/2082", blanks around the separator. The
// second year must follow the first and the first be within the calendar
// table. Gives the text form.
[[nodiscard]] std::optional<QString> readFiscalYear(const QString &written);

// The key that decides which fiscal year a record belongs to: the number at
// the start of its text, in either digit script ("२०८१/८२" and "2081/82" are
// both 2081). Nothing for a text that does not start with a number.
[[nodiscard]] std::optional<quint64> fiscalYearKey(std::string_view utf8);
[[nodiscard]] std::optional<quint64> fiscalYearKey(const QString &text);

// Whether a record whose fiscal year reads `recordYear` belongs to the chosen
// year `chosen` (both as written). A record without a readable year belongs to none.
[[nodiscard]] bool inFiscalYear(const QString &recordYear, const QString &chosen);

} // namespace bs
