/*
 * Turns BS dates into Gregorian ones and back by counting days from a single epoch, and writes and
 * reads BS dates as text. The month-length table is summed once into cumulative day offsets;
 * fromGregorian searches those offsets, while toGregorian looks one up directly. check decides
 * whether a date exists, and toGregorian, format and parse rely on it before they use or hand out
 * a date. The date texts for the forms go through format or toGregorian, so an invalid date comes
 * out as an empty text.
 */
#include "bscalendar.h"

#include "intpadding.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <limits>

namespace bs {
namespace {

struct YearRow
{
    int year;
    std::array<int, 12> months;
    int total;
};

// Rows must be in year order without gaps, because the row of a year is computed as year -
// firstYear() and not searched for.
constexpr YearRow kTable[] = {
#include "bs_month_table.inc"
};
constexpr int kYears = int(std::size(kTable));

// BS 2000-01-01 is AD 1943-04-14.
constexpr qint64 kEpochJd = 2430829; // QDate(1943, 4, 14).toJulianDay()

struct Index
{
    // monthStart[y][m]: days from the epoch to the first of month m (0..11) of year row y;
    // monthStart[y][12] is the first day of the next year.
    std::array<std::array<int, 13>, kYears> monthStart{};
    int totalDays = 0;
    // Each entry is the sum of the month lengths before it, so the offsets rise and can be
    // searched in order; if the first month has 31 days, monthStart[0][1] is 31.
    Index()
    {
        int acc = 0;
        for (int y = 0; y < kYears; ++y) {
            for (int m = 0; m < 12; ++m) {
                monthStart[y][m] = acc;
                acc += kTable[y].months[m];
            }
            monthStart[y][12] = acc;
        }
        totalDays = acc;
    }
};

const Index &index()
{
    static const Index idx;
    return idx;
}

const char16_t *const kMonthsNe[] = {u"बैशाख",   u"जेष्ठ",  u"आषाढ", u"श्रावण", u"भाद्र",  u"आश्विन",
                                     u"कार्तिक", u"मंसिर", u"पौष",  u"माघ",   u"फाल्गुण", u"चैत्र"};
const char *const kMonthsEn[] = {"Baishakh", "Jestha",  "Ashadh", "Shrawan", "Bhadra", "Ashwin",
                                 "Kartik",   "Mangsir", "Poush",  "Magh",    "Falgun", "Chaitra"};
const char16_t *const kWeekdaysNe[] = {u"आइतबार",  u"सोमबार", u"मंगलबार", u"बुधबार",
                                       u"बिहिबार", u"शुक्रबार", u"शनिबार"};
const char *const kWeekdaysEn[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};

void setError(DateError *out, DateError e)
{
    if (out) *out = e;
}

QString pad(int v, int width, Language lang)
{
    QString s = QString::number(v).rightJustified(width, u'0');
    return lang == Language::Nepali ? toDevanagariDigits(s) : s;
}

} // namespace

QString errorText(DateError e)
{
    switch (e) {
    case DateError::None:
        return {};
    case DateError::OutOfRange:
        return QStringLiteral("out of range");
    case DateError::Impossible:
        return QStringLiteral("impossible date");
    case DateError::Malformed:
        return QStringLiteral("malformed");
    }
    return {};
}

int BsCalendar::firstYear()
{
    return kTable[0].year;
}
int BsCalendar::lastYear()
{
    return kTable[kYears - 1].year;
}
QDate BsCalendar::firstGregorian()
{
    return QDate::fromJulianDay(kEpochJd);
}
QDate BsCalendar::lastGregorian()
{
    return QDate::fromJulianDay(kEpochJd + index().totalDays - 1);
}

int BsCalendar::monthLength(int year, int month)
{
    const int y = year - firstYear();
    if (y < 0 || y >= kYears || month < 1 || month > 12) return 0;
    return kTable[y].months[month - 1];
}

DateError BsCalendar::check(const BsDate &d)
{
    // Tested before the table, so month 13 is Impossible in whatever year, while day 32 of a year
    // outside the table gets past here and is OutOfRange.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 32) return DateError::Impossible;
    const int len = monthLength(d.year, d.month);
    if (len == 0) return DateError::OutOfRange;
    if (d.day > len) return DateError::Impossible;
    return DateError::None;
}

std::optional<BsDate> BsCalendar::fromGregorian(const QDate &ad, DateError *error)
{
    if (!ad.isValid()) {
        setError(error, DateError::Impossible);
        return std::nullopt;
    }
    const qint64 offset = ad.toJulianDay() - kEpochJd;
    const Index &idx = index();
    if (offset < 0 || offset >= idx.totalDays) {
        setError(error, DateError::OutOfRange);
        return std::nullopt;
    }
    const int off = int(offset);
    // Years are 365 or 366 days long: the estimate is at most one row off.
    int y = std::min(off / 366, kYears - 1);
    // Dividing by the longest year length can only guess too low, so the search moves forward
    // only. With a first year of 365 days, offset 365 gives row 0 and this loop steps to row 1.
    while (y + 1 < kYears && idx.monthStart[y + 1][0] <= off)
        ++y;
    const auto &row = idx.monthStart[y];
    int m = 0;
    while (m < 11 && row[m + 1] <= off)
        ++m;
    setError(error, DateError::None);
    return BsDate{kTable[y].year, m + 1, off - row[m] + 1};
}

std::optional<QDate> BsCalendar::toGregorian(const BsDate &bs, DateError *error)
{
    const DateError e = check(bs);
    setError(error, e);
    if (e != DateError::None) return std::nullopt;
    const int off = index().monthStart[bs.year - firstYear()][bs.month - 1] + bs.day - 1;
    return QDate::fromJulianDay(kEpochJd + off);
}

QDate BsCalendar::todayInNepal()
{
    // The clock is read in UTC and shifted before the date is taken: 20:00 UTC becomes 01:45 of
    // the next day in Nepal.
    return QDateTime::currentDateTimeUtc().addSecs(kNepalUtcOffsetSecs).date();
}

std::optional<BsDate> BsCalendar::today()
{
    return fromGregorian(todayInNepal());
}

int BsCalendar::weekday(const BsDate &d)
{
    const auto ad = toGregorian(d);
    // Qt numbers the days 1 = Monday to 7 = Sunday; the remainder turns Sunday into 0 and leaves
    // the rest. An invalid date gives -1, for which weekdayName returns an empty text.
    return ad ? ad->dayOfWeek() % 7 : -1;
}

QString BsCalendar::monthName(int month, Language lang)
{
    if (month < 1 || month > 12) return {};
    return lang == Language::Nepali ? QString::fromUtf16(kMonthsNe[month - 1])
                                    : QString::fromLatin1(kMonthsEn[month - 1]);
}

QString BsCalendar::weekdayName(int weekday, Language lang)
{
    if (weekday < 0 || weekday > 6) return {};
    return lang == Language::Nepali ? QString::fromUtf16(kWeekdaysNe[weekday])
                                    : QString::fromLatin1(kWeekdaysEn[weekday]);
}

QString BsCalendar::format(const BsDate &d, QStringView pattern, Language lang)
{
    if (!isValid(d)) return {};
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        // Equal neighbouring characters form one run whose length picks the form: yyyy-MM-dd
        // splits into yyyy, -, MM, - and dd.
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // Only a run of exactly four counts as the year; yy falls through to the last branch and
        // is copied as it stands.
        if (c == u'y' && run == 4) {
            out += pad(d.year, 4, lang);
        } else if (c == u'M' && run >= 3) {
            out += monthName(d.month, lang);
        } else if (c == u'M') {
            out += pad(d.month, run, lang);
        } else if (c == u'd') {
            out += pad(d.day, run, lang);
        } else if (c == u'E') {
            out += weekdayName(weekday(d), lang);
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

std::optional<BsDate> BsCalendar::parse(QStringView text, DateError *error)
{
    // The conversion swaps one UTF-16 unit for one, so the fixed positions below hold for both
    // scripts, even mixed in one text.
    const QString t = toAsciiDigits(text.trimmed());
    auto num = [&](qsizetype from, qsizetype len, int &v) {
        v = 0;
        for (qsizetype k = from; k < from + len; ++k) {
            const QChar ch = t[k];
            if (ch < u'0' || ch > u'9') return false;
            v = v * 10 + (ch.unicode() - u'0');
        }
        return true;
    };
    BsDate d;
    // The length is tested first because the index reads after it need ten characters. 2082-1-5 is
    // Malformed, whereas 2082-13-01 has the right shape and is left to check, which calls it
    // Impossible.
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-' || !num(0, 4, d.year) ||
        !num(5, 2, d.month) || !num(8, 2, d.day)) {
        setError(error, DateError::Malformed);
        return std::nullopt;
    }
    const DateError e = check(d);
    setError(error, e);
    if (e != DateError::None) return std::nullopt;
    return d;
}

QString shownText(const BsDate &d)
{
    return BsCalendar::format(d, u"yyyy-MM-dd", Language::Nepali);
}

QString gregorianText(const BsDate &d)
{
    const auto ad = BsCalendar::toGregorian(d);
    if (!ad) return {};
    return QString::number(ad->year()) + QLatin1Char('-') + IntPadding::pad(ad->month()) +
           QLatin1Char('-') + IntPadding::pad(ad->day());
}

QString monthTitle(int year, int month)
{
    return BsCalendar::format(BsDate{year, month, 1}, u"MMMM yyyy", Language::Nepali);
}

QString longText(const BsDate &d)
{
    return BsCalendar::format(d, u"yyyy MMMM d, EEEE", Language::Nepali);
}

QStringList weekdayHeads()
{
    // The ending is the last three UTF-16 units of the Sunday name; cutting them from आइतबार
    // leaves आइत.
    static const QString suffix = BsCalendar::weekdayName(0, Language::Nepali).right(3);
    QStringList heads;
    for (int w = 0; w < 7; ++w) {
        QString name = BsCalendar::weekdayName(w, Language::Nepali);
        if (name.endsWith(suffix)) name.chop(suffix.size());
        heads.append(name);
    }
    return heads;
}

QString toDevanagariDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c >= u'0' && c <= u'9') c = QChar(char16_t(0x0966 + (c.unicode() - u'0')));
    return out;
}

QString toAsciiDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c.unicode() >= 0x0966 && c.unicode() <= 0x096F)
            c = QChar(char16_t(u'0' + (c.unicode() - 0x0966)));
    return out;
}

std::optional<quint64> leadingNumber(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    bool any = false;
    while (i < s.size()) {
        int d = -1;
        if (s[i] >= '0' && s[i] <= '9') {
            d = s[i] - '0';
            // A Devanagari digit is three bytes in UTF-8: E0, A5, and then A6 to AF for 0 to 9.
            // The casts matter where char is signed, since such bytes would then be negative.
            ++i;
        } else if (i + 2 < s.size() && uchar(s[i]) == 0xE0 && uchar(s[i + 1]) == 0xA5 &&
                   uchar(s[i + 2]) >= 0xA6 && uchar(s[i + 2]) <= 0xAF) {
            d = uchar(s[i + 2]) - 0xA6;
            i += 3;
        } else {
            break;
        }
        any = true;
        // The test runs before the multiplication so that nothing wraps: at 1844674407370955161 a
        // further 5 gives exactly the maximum, a 6 saturates, and from then on later digits leave
        // the value at the maximum.
        value = value > (kMax - quint64(d)) / 10 ? kMax : value * 10 + quint64(d);
    }
    if (!any) return std::nullopt;
    return value;
}

} // namespace bs
