/*
 * Recognises spreadsheet headers by a table of known spellings and reads cell texts as register
 * numbers, fiscal years, dates and flags. Headers and table entries are reduced by the same
 * function before they are compared. A date is read as an Excel serial, a BS date or a Gregorian
 * date, and each path yields the Gregorian day with the start of its BS fiscal year. Unreadable
 * values return an empty optional, with the reason written through `why` for dates, so that
 * pointer must be valid. The functions keep nothing between calls except tables and patterns that
 * are constant once built.
 */
#include "importrows.h"

#include "calendar/bscalendar.h"
#include "calendar/fiscalyear.h"
#include "recordjson.h"

#include <QRegularExpression>

#include <cmath>

namespace importrows {

namespace {

// A row of the header table: many spellings may share one field and member.
struct Header
{
    // Read up to its null terminator, as no length is stored.
    const char16_t *text;
    Field field;
    // Empty, not null, where the table gives no member name, since mappedColumn looks at the first
    // character.
    const char *member;
};

// Every header our own export writes, and the variants offices use.
constexpr Header kHeaders[] = {
    {u"दर्ता/चलानी नं", Field::Number, ""},
    {u"दर्ता नं", Field::Number, ""},
    {u"दर्ता नम्बर", Field::Number, ""},
    {u"दर्ता संख्या", Field::Number, ""},
    {u"चलानी नं", Field::Number, ""},
    {u"चलानी नम्बर", Field::Number, ""},
    {u"चलानी संख्या", Field::Number, ""},
    {u"Darta No", Field::Number, ""},
    {u"Darta Number", Field::Number, ""},
    {u"Chalani No", Field::Number, ""},
    {u"Chalani Number", Field::Number, ""},
    {u"Dispatch No", Field::Number, ""},
    {u"Registration No", Field::Number, ""},
    {u"Number", Field::Number, ""},
    {u"dartaNumber", Field::Number, ""},
    {u"chalaniNumber", Field::Number, ""},
    {u"आर्थिक वर्ष", Field::FiscalYear, ""},
    {u"आ.व.", Field::FiscalYear, ""},
    {u"Fiscal Year", Field::FiscalYear, ""},
    {u"Financial Year", Field::FiscalYear, ""},
    {u"FY", Field::FiscalYear, ""},
    {u"financialYear", Field::FiscalYear, ""},
    {u"विषय", Field::Subject, "subject"},
    {u"पत्रको विषय", Field::Subject, "subject"},
    {u"Subject", Field::Subject, "subject"},
    {u"कागजात मिति", Field::DocumentDate, "documentDate"},
    {u"मिति", Field::DocumentDate, "documentDate"},
    {u"पत्रको मिति", Field::DocumentDate, "documentDate"},
    {u"पत्र मिति", Field::DocumentDate, "documentDate"},
    {u"Date", Field::DocumentDate, "documentDate"},
    {u"Letter Date", Field::DocumentDate, "documentDate"},
    {u"Document Date", Field::DocumentDate, "documentDate"},
    {u"documentDate", Field::DocumentDate, "documentDate"},
    {u"प्राप्तकर्ता / पठाउने", Field::ReceiverInfo, "receiverInfo"},
    {u"पठाउने", Field::ReceiverInfo, "receiverInfo"},
    {u"पत्र पठाउने", Field::ReceiverInfo, "receiverInfo"},
    {u"पठाउने कार्यालय", Field::ReceiverInfo, "receiverInfo"},
    {u"प्राप्तकर्ता", Field::ReceiverInfo, "receiverInfo"},
    {u"पाउने", Field::ReceiverInfo, "receiverInfo"},
    {u"पाउने कार्यालय", Field::ReceiverInfo, "receiverInfo"},
    {u"Sender", Field::ReceiverInfo, "receiverInfo"},
    {u"Receiver", Field::ReceiverInfo, "receiverInfo"},
    {u"Addressee", Field::ReceiverInfo, "receiverInfo"},
    {u"From", Field::ReceiverInfo, "receiverInfo"},
    {u"To", Field::ReceiverInfo, "receiverInfo"},
    {u"receiverInfo", Field::ReceiverInfo, "receiverInfo"},
    {u"बुझ्ने", Field::ReceiverName, "receiverName"},
    {u"बुझिलिने", Field::ReceiverName, "receiverName"},
    {u"Received By", Field::ReceiverName, "receiverName"},
    {u"Receiver Name", Field::ReceiverName, "receiverName"},
    {u"receiverName", Field::ReceiverName, "receiverName"},
    {u"कागजातको प्रकार", Field::DocumentType, "documentType"},
    {u"पत्रको किसिम", Field::DocumentType, "documentType"},
    {u"किसिम", Field::DocumentType, "documentType"},
    {u"प्रकार", Field::DocumentType, "documentType"},
    {u"Document Type", Field::DocumentType, "documentType"},
    {u"Type", Field::DocumentType, "documentType"},
    {u"documentType", Field::DocumentType, "documentType"},
    {u"गोप्य", Field::IsConfidential, "isConfidential"},
    {u"Confidential", Field::IsConfidential, "isConfidential"},
    {u"isConfidential", Field::IsConfidential, "isConfidential"},
    {u"कैफियत", Field::Remarks, "remarks"},
    {u"Remarks", Field::Remarks, "remarks"},
    {u"Remark", Field::Remarks, "remarks"},
    {u"Notes", Field::Remarks, "remarks"},
    {u"remarks", Field::Remarks, "remarks"},
    {u"संलग्न फाइल", Field::AttachedFile, "attachedFile"},
    {u"Attachment", Field::AttachedFile, "attachedFile"},
    {u"Attached File", Field::AttachedFile, "attachedFile"},
    {u"attachedFile", Field::AttachedFile, "attachedFile"},
    // The export's columns that the server fills itself for an imported record.
    {u"सिर्जना गर्ने", Field::ServerOwn, ""},
    {u"विभाग", Field::ServerOwn, ""},
    {u"सिर्जना मिति", Field::ServerOwn, ""},
    {u"अपडेट मिति", Field::ServerOwn, ""},
    {u"Created By", Field::ServerOwn, ""},
    {u"Department", Field::ServerOwn, ""},
    {u"Created At", Field::ServerOwn, ""},
    {u"Updated At", Field::ServerOwn, ""},
};

// The first BS year read as BS in an ASCII date: earlier years are Gregorian.
constexpr int kFirstBsYear = 2040;

} // namespace

// Works on single characters, so separators inside a header vanish too: "Fiscal Year" and
// "fiscal-year" both give "fiscalyear".
QString headerKey(QStringView header)
{
    QString key;
    key.reserve(header.size());
    for (QChar c : header) {
        if (c.isSpace() || QStringView(u"./:-_()[]").contains(c)) continue;
        key += c.toLower();
    }
    return key;
}

Column columnOf(const QString &header)
{
    static const QHash<QString, Column> byKey = [] {
        QHash<QString, Column> h;
        // Spellings such as "Document Date" and "documentDate" reduce to one key and the last
        // insert stays, so rows with equal keys have to agree on field and member.
        for (const Header &e : kHeaders)
            h.insert(headerKey(QStringView(e.text)), {e.field, QString::fromLatin1(e.member)});
        return h;
    }();
    // An unknown or empty key gives a default Column, whose field is Field::None.
    return byKey.value(headerKey(header));
}

// Known names are tried first and only the rest can become Extra, so a member with rules of its
// own, such as "documentDate", is not kept as plain text. The comparison is case-sensitive.
std::optional<Column> mappedColumn(const QString &member)
{
    if (member == u"number" || member == u"dartaNumber" || member == u"chalaniNumber")
        return Column{Field::Number, {}};
    if (member == u"financialYear") return Column{Field::FiscalYear, {}};
    // Rows with an empty member are skipped; otherwise an empty `member` would match the first of
    // them and be taken for a number column.
    for (const Header &e : kHeaders)
        if (e.member[0] && member == QLatin1String(e.member)) return Column{e.field, member};
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    // Refuses names that are not 1 to 64 ASCII letters, digits or underscores starting with a
    // letter, then those the server claims, then "importedFrom".
    if (!identifier.match(member).hasMatch() || recordjson::isServerMember(member.toStdString()) ||
        member == u"importedFrom")
        return std::nullopt;
    return Column{Field::Extra, member};
}

// Dates, numbers, flags and attached files fall to the default, as does any Field added later
// without a case here.
bool isTextField(Field f)
{
    switch (f) {
    case Field::Subject:
    case Field::ReceiverInfo:
    case Field::ReceiverName:
    case Field::DocumentType:
    case Field::Remarks:
    case Field::Extra:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> number(const QString &text)
{
    QString t = bs::toAsciiDigits(text.trimmed());
    // A whole number stored as "12.0" loses its ending; "12.5" is left alone and then fails to
    // parse.
    if (t.endsWith(QLatin1String(".0"))) t.chop(2);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Testing `ok` first keeps at(0) from being called on an empty text. A leading "+" parses but
    // is refused by the digit test, and numbers beyond nine digits are refused too.
    if (!ok || n < 1 || n > 999999999 || !t.at(0).isDigit()) return std::nullopt;
    return n;
}

std::optional<QString> fiscalYear(const QString &text)
{
    return bs::readFiscalYear(text);
}

// Expects a year with all four digits in front, as in "2079/80"; if the first four characters are
// not a number the result is 0.
int fiscalStartYear(const QString &fiscalYear)
{
    return fiscalYear.left(4).toInt();
}

// The serial form is tried first because it has no separators; the rest must have year, month and
// day in that order. The day is the one written: a time or zone after it is carried as text and
// does not move it.
std::optional<DocumentDate> documentDate(const QString &input, QString *why)
{
    const QString text = input.trimmed();
    // Adds only the fiscal year, leaving text and day as given. When the calendar cannot convert
    // the day, bsFiscal stays 0 and the date is still accepted.
    const auto withFiscal = [](DocumentDate d) {
        if (const auto b = bs::BsCalendar::fromGregorian(d.day))
            d.bsFiscal = bs::fiscalStartYear(*b);
        return d;
    };
    // An Excel serial day: 1 is 1900-01-01, counted with Excel's leap day of 1900.
    static const QRegularExpression serial(QStringLiteral("^\\d{1,6}(\\.\\d+)?$"));
    if (serial.match(text).hasMatch()) {
        const int days = int(std::floor(text.toDouble()));
        // Serial 60 is Excel's invented 1900-02-29, so days counted from 1899-12-30 agree with
        // Excel only from 61, which is 1900-03-01. Smaller serials would come out one day early
        // and are refused.
        if (days >= 61 && days < 2958466) {
            const QDate day = QDate(1899, 12, 30).addDays(days);
            return withFiscal({day.toString(u"yyyy-MM-dd"), day});
        }
        *why = QStringLiteral("date %1 is not a day").arg(text);
        return std::nullopt;
    }
    static const QRegularExpression ymd(
        QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})([T ][0-9:.]+(Z|[+-][0-9:]+)?)?$"));
    const QString ascii = bs::toAsciiDigits(text);
    // Group 2 is the separator and must occur twice, so "2079/04-15" fails. Groups 1, 3 and 4 are
    // year, month and day; group 5 is the whole time with its zone.
    const auto m = ymd.match(ascii);
    if (!m.hasMatch()) {
        *why = QStringLiteral("date \"%1\" is neither a BS nor a Gregorian date").arg(text);
        return std::nullopt;
    }
    const int y = m.captured(1).toInt(), mo = m.captured(3).toInt(), d = m.captured(4).toInt();
    const bool devanagari = ascii != text;
    // Devanagari digits make the date BS whatever the year; in ASCII digits the year decides, so
    // 2039 is Gregorian and 2040 is BS.
    if (devanagari || y >= kFirstBsYear) {
        if (!m.captured(5).isEmpty()) {
            *why = QStringLiteral("date \"%1\": a BS date has no time").arg(text);
            return std::nullopt;
        }
        bs::DateError e = bs::DateError::None;
        const auto ad = bs::BsCalendar::toGregorian({y, mo, d}, &e);
        if (!ad) {
            *why = QStringLiteral("BS date \"%1\": %2").arg(text, bs::errorText(e));
            return std::nullopt;
        }
        DocumentDate out{ad->toString(u"yyyy-MM-dd"), *ad};
        // The fiscal year begins with the fourth BS month: 2081/04/15 gives 2081, while 2081/03/30
        // still belongs to the year begun in 2080.
        out.bsFiscal = mo >= 4 ? y : y - 1;
        return out;
    }
    // QDate accepts impossible parts and only reports them as invalid, so 2023-02-30 has to be
    // caught by the check that follows.
    const QDate day(y, mo, d);
    if (!day.isValid()) {
        *why = QStringLiteral("date \"%1\" is not a day").arg(text);
        return std::nullopt;
    }
    // An ISO text is kept as it came (a time included; an .xls date-time's space becomes the
    // 'T'); other separators are written as ISO.
    const bool iso =
        m.captured(2) == u"-" && m.captured(3).size() == 2 && m.captured(4).size() == 2;
    QString kept = ascii;
    // Index 10 is the character right after "yyyy-MM-dd", so "2023-07-31 10:20" is stored as
    // "2023-07-31T10:20".
    if (kept.size() > 10 && kept.at(10) == u' ') kept[10] = u'T';
    // The stored text may therefore be longer than the date. "2023/7/31 10:20" is not in ISO form
    // and is written as "2023-07-31", without its time.
    return withFiscal({iso ? kept : day.toString(u"yyyy-MM-dd"), day});
}

// Three outcomes: blank and the words for no give false, the words for yes give true, and anything
// else gives nullopt instead of a guess.
std::optional<bool> confidential(const QString &input)
{
    const QString t = input.trimmed().toLower();
    if (t.isEmpty() || t == u"false" || t == u"no" || t == u"n" || t == u"0" || t == u"होइन" ||
        t == u"छैन")
        return false;
    if (t == u"true" || t == u"yes" || t == u"y" || t == u"1" || t == u"हो" || t == u"गोप्य")
        return true;
    return std::nullopt;
}

} // namespace importrows
