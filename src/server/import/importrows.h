#pragma once
// The rules that turn a spreadsheet row into a record: which header names
// which member, and how a cell's text becomes a register number, a fiscal
// year, a Gregorian document date or a confidentiality flag.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace importrows {

// What a column holds. Extra: a member named with --map, kept as text.
// ServerOwn: a column our own export writes that the server fills itself
// (created by, department, creation and change dates): read, not imported.
enum class Field {
    None,
    Number,
    FiscalYear,
    Subject,
    DocumentDate,
    ReceiverInfo,
    ReceiverName,
    DocumentType,
    IsConfidential,
    Remarks,
    AttachedFile,
    Extra,
    ServerOwn,
};

struct Column
{
    Field field = Field::None;
    QString member; // the record member (Extra: the name given)
};

// The header as compared: lower case, without spaces, dots, colons,
// slashes, hyphens, underscores and brackets ("दर्ता नं." and "दर्ता नं" match).
[[nodiscard]] QString headerKey(QStringView header);

// The column a header names; Field::None for an unknown one.
[[nodiscard]] Column columnOf(const QString &header);

// The column a --map member name gives: a record member the import knows,
// "dartaNumber"/"chalaniNumber"/"number", or any other member name (Extra).
// nullopt for a name that cannot be a member (the server's own, not an identifier).
[[nodiscard]] std::optional<Column> mappedColumn(const QString &member);

// Whether the column's text may be typed in Preeti under "--preeti all".
[[nodiscard]] bool isTextField(Field f);

// A register number: a whole number from 1, in ASCII or Devanagari digits
// ("12", "१२", "12.0" as a spreadsheet stores it).
[[nodiscard]] std::optional<qint64> number(const QString &text);

// A fiscal year as the server writes it ("2079/80") from "2079/80",
// "२०७९/८०", "2079-80", "2079/2080" or "079/80"; nullopt for anything else.
[[nodiscard]] std::optional<QString> fiscalYear(const QString &text);

// The BS year a fiscal year starts in (2079 for "2079/80").
[[nodiscard]] int fiscalStartYear(const QString &fiscalYear);

struct DocumentDate
{
    QString text;     // as stored: "yyyy-MM-dd"
    QDate day;        // the Gregorian day
    int bsFiscal = 0; // the BS year its fiscal year starts in; 0 outside the calendar
};

// A cell of the date column as a Gregorian documentDate, the date alone. Read as BS: a date
// in Devanagari or ASCII digits from the year 2040 ("2079/04/15", "२०७९-०४-१५", "2079.4.15"),
// with the danda, a dash or spaces between its parts ("२०८१।४।१५", "2081 / 04 / 15"), with the
// year's thousands left out ("081/04/15", "81/4/15": always BS), with "गते" or "BS" after it,
// or with a month's name ("२०८१ साउन १५", "२०८१ श्रावण १५"). Read as Gregorian: a date with an
// ASCII year before 2040 ("2023-07-31", "2022/07/31"), also with a time (with a zone or an
// offset: the day in Nepal then), and an Excel serial day number. nullopt with `why` set when
// it is none of them, or when its year comes last ("15/04/2081", "7/30/2024": ambiguous).
[[nodiscard]] std::optional<DocumentDate> documentDate(const QString &text, QString *why);

// A workbook's date cell ("yyyy-MM-dd", maybe with "THH:mm:ss"): a Gregorian year later than
// `nextYear` is a BS date the spreadsheet took for a Gregorian one when it was typed (no
// letter is dated in the future, and BS years from 2040 all fall there), read as that BS date
// with `readAsBs` set; any other is the Gregorian day.
[[nodiscard]] std::optional<DocumentDate> dateCellDate(const QString &cell, int nextYear,
                                                       bool *readAsBs, QString *why);

// "yes" for true, "हो", "गोप्य", "1", "yes", "y"; "no" for false, "होइन", "0", "no", "n",
// and blank. nullopt otherwise.
[[nodiscard]] std::optional<bool> confidential(const QString &text);

} // namespace importrows
