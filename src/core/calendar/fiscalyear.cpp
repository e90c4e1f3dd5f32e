/*
 * Places days in fiscal years and matches records to them: a day goes through the calendar to its
 * starting year, while a text is either read strictly by readFiscalYear or reduced to its leading
 * number for comparison.
 */
#include "calendar/fiscalyear.h"

#include <QRegularExpression>

namespace bs {
namespace {
constexpr int kShrawan = 4;
} // namespace

int fiscalStartYear(const BsDate &day)
{
    // Months 1 to 3 close the fiscal year begun before: 2082-03-01 gives 2081, 2082-04-01 gives
    // 2082.
    return day.month >= kShrawan ? day.year : day.year - 1;
}

std::optional<int> fiscalStartYear(const QDate &gregorianDay)
{
    const std::optional<BsDate> day = BsCalendar::fromGregorian(gregorianDay);
    if (!day) return std::nullopt;
    return fiscalStartYear(*day);
}

QString fiscalYearText(int startYear)
{
    return QStringLiteral("%1/%2").arg(startYear).arg((startYear + 1) % 100, 2, 10,
                                                      QLatin1Char('0'));
}

std::optional<QString> readFiscalYear(const QString &written)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{3,4})\\s*[/\\-]\\s*(\\d{2}|\\d{4})$"));
    // \d matches ASCII digits alone here, so Devanagari ones are converted before matching.
    const auto m = re.match(toAsciiDigits(written.trimmed()));
    if (!m.hasMatch()) return std::nullopt;
    int start = m.captured(1).toInt();
    if (start < 1000) start += 2000; // "079/80"
    const int end = m.captured(2).toInt();
    // For 2099/00, (2099 + 1) % 100 is 0, so the years follow; 2081/83 is refused.
    const bool follows = m.captured(2).size() == 2 ? end == (start + 1) % 100 : end == start + 1;
    if (!follows || start < BsCalendar::firstYear() || start > BsCalendar::lastYear())
        return std::nullopt;
    return fiscalYearText(start);
}

std::optional<quint64> fiscalYearKey(std::string_view utf8)
{
    return leadingNumber(utf8);
}

std::optional<quint64> fiscalYearKey(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return fiscalYearKey(std::string_view(utf8.constData(), size_t(utf8.size())));
}

bool inFiscalYear(const QString &recordYear, const QString &chosen)
{
    const std::optional<quint64> key = fiscalYearKey(recordYear);
    // Two empty optionals compare equal, so without the first test two unreadable years would
    // match.
    return key && key == fiscalYearKey(chosen);
}

} // namespace bs
