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
    QString text;     // as stored: "yyyy-MM-dd", or a Gregorian text kept as it came
    QDate day;        // the Gregorian day
    int bsFiscal = 0; // the BS year its fiscal year starts in; 0 outside the calendar
};

// A cell of the date column as a Gregorian documentDate: a BS date
// ("2079/04/15", "२०७९-०४-१५", "2079.4.15"; year from 2040), a Gregorian date
// ("2023-07-31", also with a time, or with '/' or '.'; year before 2040) or an
// Excel serial day number. nullopt with `why` set when it is none of them.
[[nodiscard]] std::optional<DocumentDate> documentDate(const QString &text, QString *why);

// "yes" for true, "हो", "गोप्य", "1", "yes", "y"; "no" for false, "होइन", "0", "no", "n",
// and blank. nullopt otherwise.
[[nodiscard]] std::optional<bool> confidential(const QString &text);

} // namespace importrows
