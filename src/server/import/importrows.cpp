/*
 * Matches spreadsheet headers against a table of known spellings and converts cell texts into
 * numbers, fiscal years, dates and flags. Table entries and sheet headers pass through the same
 * key function, so they are compared in one reduced form. Both date readers end in one of two
 * private helpers, one starting from a Gregorian day and one from BS parts, which fill the same
 * DocumentDate. A text that cannot be read gives an empty optional, and the date readers then
 * write the reason through `why` without testing the pointer. No call depends on an earlier one:
 * the lookup tables and patterns are built on first use and stay constant.
 */
#include "import/importrows.h"

#include "calendar/bscalendar.h"
#include "calendar/fiscalyear.h"
#include "common/recordjson.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace importrows {

namespace {

// One spelling of a header with the column it stands for; several rows may lead to the same
// column.
struct Header
{
    // Needs its null terminator, because QStringView measures the length from the bare pointer.
    const char16_t *text;
    Field field;
    // Must not be null: mappedColumn reads its first character. An empty string marks a column
    // that cannot be found by member name in the table.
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

// Dropped characters go from inside the text as well as its ends, so "Darta No." and "darta_no"
// both become "dartano". A header made only of such characters gives an empty key, which matches
// no table entry.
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
        // Different spellings can fall on one key, as "Darta Number" and "dartaNumber" do, and the
        // later insert replaces the earlier. Rows that share a key must therefore name the same
        // column.
        for (const Header &e : kHeaders)
            h.insert(headerKey(QStringView(e.text)), {e.field, QString::fromLatin1(e.member)});
        return h;
    }();
    // A missing key yields a default Column, which is how an unknown header comes out as
    // Field::None.
    return byKey.value(headerKey(header));
}

// Compares names exactly, case included, unlike the header lookup: "remarks" gives Field::Remarks,
// while "Remarks" is not found in the table and goes on to the checks for an Extra member.
std::optional<Column> mappedColumn(const QString &member)
{
    // Number and fiscal year rows have an empty member in the table, so the loop below cannot find
    // them and their names are handled first.
    if (member == u"number" || member == u"dartaNumber" || member == u"chalaniNumber")
        return Column{Field::Number, {}};
    if (member == u"financialYear") return Column{Field::FiscalYear, {}};
    // Without the test of the first character, an empty `member` would equal the first row's empty
    // one and come out as a number column. The first match is enough, since rows with the same
    // member share their field.
    for (const Header &e : kHeaders)
        if (e.member[0] && member == QLatin1String(e.member)) return Column{e.field, member};
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    // The pattern is tested before the server's list, so only a short ASCII identifier is
    // converted and looked up there. "importedFrom" is refused here by name.
    if (!identifier.match(member).hasMatch() || recordjson::isServerMember(member.toStdString()) ||
        member == u"importedFrom")
        return std::nullopt;
    return Column{Field::Extra, member};
}

// A new Field value falls to the default and counts as non-text until it is listed here.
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
    // Removes exactly one ".0": "12.0" becomes "12", while "12.5" and "12.00" keep their point and
    // fail to parse.
    if (t.endsWith(QLatin1String(".0"))) t.chop(2);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // The order matters: `ok` is false for an empty text, so at(0) is reached only when there is a
    // character. The digit test refuses "+5", which toLongLong accepts.
    if (!ok || n < 1 || n > 999999999 || !t.at(0).isDigit()) return std::nullopt;
    return n;
}

std::optional<QString> fiscalYear(const QString &text)
{
    return bs::readFiscalYear(text);
}

// Relies on the four-digit form that fiscalYear returns. For "2079/80" it reads "2079"; a text
// like "079/80" would give "079/", which is no number, and so 0.
int fiscalStartYear(const QString &fiscalYear)
{
    return fiscalYear.left(4).toInt();
}

namespace {

// The months by the names clerks write, in either common spelling.
int monthOfName(QStringView name)
{
    // Names are matched exactly as listed. An unlisted one gives 0, which documentDate takes as no
    // month.
    static const QHash<QString, int> months = [] {
        QHash<QString, int> h;
        const std::initializer_list<std::pair<const char16_t *, int>> names = {
            {u"बैशाख", 1},   {u"वैशाख", 1},  {u"जेठ", 2},     {u"जेष्ठ", 2},    {u"असार", 3},
            {u"आषाढ", 3},   {u"साउन", 4},  {u"श्रावण", 4},  {u"भदौ", 5},    {u"भाद्र", 5},
            {u"असोज", 6},   {u"आश्विन", 6}, {u"कात्तिक", 7}, {u"कार्तिक", 7}, {u"मंसिर", 8},
            {u"मार्ग", 8},   {u"पुस", 9},    {u"पौष", 9},    {u"माघ", 10},   {u"फागुन", 11},
            {u"फाल्गुन", 11}, {u"चैत", 12},   {u"चैत्र", 12}};
        for (const auto &[n, m] : names)
            h.insert(QString::fromUtf16(n), m);
        return h;
    }();
    return months.value(name.toString());
}

DocumentDate withFiscal(const QDate &day)
{
    DocumentDate d{day.toString(u"yyyy-MM-dd"), day};
    // A day the BS calendar cannot convert is still returned, with bsFiscal left at 0.
    if (const auto b = bs::BsCalendar::fromGregorian(day)) d.bsFiscal = bs::fiscalStartYear(*b);
    return d;
}

// Lets the calendar decide whether the BS day exists. `text` serves only the error message, so
// callers pass the cell as the user would recognise it.
std::optional<DocumentDate> bsDate(int y, int mo, int d, const QString &text, QString *why)
{
    bs::DateError e = bs::DateError::None;
    const auto ad = bs::BsCalendar::toGregorian({y, mo, d}, &e);
    if (!ad) {
        *why = QStringLiteral("BS date \"%1\": %2").arg(text, bs::errorText(e));
        return std::nullopt;
    }
    DocumentDate out{ad->toString(u"yyyy-MM-dd"), *ad};
    // Taken from the BS parts directly, which are already at hand, so no conversion back from the
    // Gregorian day is needed.
    out.bsFiscal = bs::fiscalStartYear(bs::BsDate{y, mo, d});
    return out;
}

// Nepal's offset from UTC: 5 h 45 min.

} // namespace

// Tries a serial number first, then removes a trailing BS word, then looks for a month's name and
// last for three numeric parts. A text that looks like a serial is settled there, even when it is
// refused.
std::optional<DocumentDate> documentDate(const QString &input, QString *why)
{
    const QString text = input.trimmed();
    // An Excel serial day: 1 is 1900-01-01, counted with Excel's leap day of 1900.
    static const QRegularExpression serial(QStringLiteral("^\\d{1,6}(\\.\\d+)?$"));
    // Tested before the digits are converted, and \d matches ASCII digits only, so a number in
    // Devanagari digits is not taken for a serial.
    if (serial.match(text).hasMatch()) {
        const int days = int(std::floor(text.toDouble()));
        // Excel counts a 1900-02-29 that never existed as day 60, so the 1899-12-30 base is right
        // only from 61, which is 1900-03-01. The fraction is the time of day and is floored away:
        // 45000.75 gives 2023-03-15.
        if (days >= 61 && days < 2958466) return withFiscal(QDate(1899, 12, 30).addDays(days));
        *why = QStringLiteral("date %1 is not a day").arg(text);
        return std::nullopt;
    }
    QString ascii = bs::toAsciiDigits(text);
    // One converted digit is enough to make the date BS below, whatever its year.
    const bool devanagari = ascii != text;
    // A word after the date says it is BS ("2081/04/15 गते", "2081/04/15 BS").
    static const QRegularExpression bsWord(
        QStringLiteral("\\s*(गते|B\\.?\\s?S\\.?|बि\\.?\\s?सं\\.?|वि\\.?\\s?सं\\.?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto word = bsWord.match(ascii);
    // Something must stand before the word; a cell holding the word alone is not cut down to an
    // empty text.
    const bool saysBs = word.hasMatch() && word.capturedStart() > 0;
    if (saysBs) ascii.truncate(word.capturedStart());

    // "२०८१ साउन १५": a year, a month's name, a day.
    static const QRegularExpression named(QStringLiteral("^(\\d{2,4})\\s+(\\S+)\\s+(\\d{1,2})$"));
    // An unknown name falls through instead of failing, because "2081 /4/ 15" fits this pattern
    // too, with "/4/" as the name, and is read by the numeric one below.
    if (const auto m = named.match(ascii); m.hasMatch()) {
        const int month = monthOfName(m.capturedView(2));
        if (month > 0) {
            int y = m.captured(1).toInt();
            // Two or three digits lack the thousands: both "81" and "081" parse as 81 and become
            // 2081.
            if (m.capturedLength(1) < 4) y += 2000;
            return bsDate(y, month, m.captured(3).toInt(), text, why);
        }
    }
    // Year, month and day with one separator ('-', '/', '.', the danda or a dash), spaces
    // around it allowed; a Gregorian one may carry a time and a zone.
    static const QRegularExpression ymd(QStringLiteral(
        "^(\\d{2,4})\\s*([-/.।–—])\\s*(\\d{1,2})\\s*\\2\\s*(\\d{1,2})"
        "(?:[T ](\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)(Z|[+-]\\d{2}:?\\d{2})?)?$"));
    // Groups are 1 year, 2 separator, 3 month, 4 day, 5 time and 6 zone. The separator must
    // repeat, so "2081/04-15" does not match.
    const auto m = ymd.match(ascii);
    if (!m.hasMatch()) {
        // Chooses the message only; the date is refused either way.
        static const QRegularExpression yearLast(
            QStringLiteral("^\\d{1,2}\\s*([-/.।–—])\\s*\\d{1,2}\\s*\\1\\s*\\d{4}$"));
        if (yearLast.match(ascii).hasMatch())
            *why = QStringLiteral("date \"%1\" has its year last, so its day and month can be "
                                  "read either way: write the year first (2081/04/15)")
                       .arg(text);
        else
            *why = QStringLiteral("date \"%1\" is neither a BS nor a Gregorian date").arg(text);
        return std::nullopt;
    }
    int y = m.captured(1).toInt();
    const int mo = m.captured(3).toInt(), d = m.captured(4).toInt();
    const bool shortYear = m.capturedLength(1) < 4; // "081/04/15": always BS
    if (shortYear) y += 2000;
    const bool hasTime = m.capturedLength(5) > 0;
    // Any one sign is enough for BS. "2039/12/01" is Gregorian, but becomes BS with "BS" after it
    // or in Devanagari digits; "2040/01/01" is BS by its year alone.
    if (devanagari || shortYear || saysBs || y >= kFirstBsYear) {
        if (hasTime) {
            *why = QStringLiteral("date \"%1\": a BS date has no time").arg(text);
            return std::nullopt;
        }
        return bsDate(y, mo, d, text, why);
    }
    QDate day(y, mo, d);
    if (!day.isValid()) {
        *why = QStringLiteral("date \"%1\" is not a day").arg(text);
        return std::nullopt;
    }
    // A time with a zone or an offset is a moment: its day is the day in Nepal then. Without
    // one, the day as written.
    if (m.capturedLength(6) > 0) {
        QString zone = m.captured(6);
        int offset = 0;
        if (zone != u"Z") {
            // Without the colon both spellings have the same positions: "+05:30" becomes "+0530",
            // giving 5 * 3600 + 30 * 60 = 19800 seconds. "Z" keeps the offset 0.
            zone.remove(u':');
            offset = (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60) *
                     (zone.front() == u'-' ? -1 : 1);
        }
        const QStringList hms = m.captured(5).split(u':');
        // A time without seconds has no third part, and the empty default converts to 0. Fractions
        // of a second are cut off.
        const QTime time(hms.value(0).toInt(), hms.value(1).toInt(), int(hms.value(2).toDouble()));
        if (!time.isValid()) {
            *why = QStringLiteral("date \"%1\" has no such time of day").arg(text);
            return std::nullopt;
        }
        const QDateTime moment(day, time, Qt::OffsetFromUTC, offset);
        // The day can move: 2023-07-31T20:00Z is 01:45 on 2023-08-01 in Nepal, so 2023-08-01 is
        // stored.
        day = moment.toOffsetFromUtc(bs::kNepalUtcOffsetSecs).date();
    }
    return withFiscal(day);
}

std::optional<DocumentDate> dateCellDate(const QString &cell, int nextYear, bool *readAsBs,
                                         QString *why)
{
    *readAsBs = false;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(T.*)?$"));
    const auto m = iso.match(cell.trimmed());
    // Any other shape gets the general rules. `readAsBs` then stays false even if those rules read
    // the text as BS, since it reports only the reinterpretation below.
    if (!m.hasMatch()) return documentDate(cell, why);
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    // With a `nextYear` of 2026, "2081-04-15" is read as BS and "2026-01-10" stays Gregorian,
    // because the comparison is strict. The flag is set before the conversion, so it is true even
    // when that fails.
    if (y > nextYear) {
        *readAsBs = true;
        // Cuts a time part off the message; here a time does not cause a refusal, as it does for a
        // BS date in documentDate.
        return bsDate(y, mo, d, cell.trimmed().left(10), why);
    }
    const QDate day(y, mo, d);
    if (!day.isValid()) {
        *why = QStringLiteral("date \"%1\" is not a day").arg(cell);
        return std::nullopt;
    }
    // The day is taken as written in the cell, with no shift for a time or zone after it.
    return withFiscal(day);
}

// A blank cell means not confidential, but an unknown word gives nullopt, so the caller can tell
// it from a plain "no".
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
