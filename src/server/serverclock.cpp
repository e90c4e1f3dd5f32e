/*
 * Turns moments into UTC times, ISO text and Nepali fiscal years. The constructor decides once,
 * for the object's life, whether now() follows the system clock or runs on from a fixed start.
 */
#include "serverclock.h"

#include "calendar/bscalendar.h"

#include <QTimeZone>

namespace {
constexpr int kNepalOffsetSecs = 5 * 3600 + 45 * 60;
constexpr int kShrawan = 4;
} // namespace

ServerClock::ServerClock()
{
    const QString fixed = qEnvironmentVariable("DARTA_SERVER_TEST_NOW");
    if (!fixed.isEmpty()) {
        m_start = QDateTime::fromString(fixed, Qt::ISODateWithMs);
        if (!m_start.isValid()) m_start = QDateTime::fromString(fixed, Qt::ISODate);
        if (m_start.isValid()) m_elapsed.start();
    }
}

QDateTime ServerClock::now() const
{
    if (m_start.isValid()) return m_start.addMSecs(m_elapsed.elapsed()).toUTC();
    return QDateTime::currentDateTimeUtc();
}

int ServerClock::fiscalStartYear(const QDateTime &instant)
{
    // The day is taken in Nepal, not in UTC: 18:15 UTC plus 5:45 is already 00:00 of the next day
    // there.
    const QDate nepalDay = instant.toTimeZone(QTimeZone(kNepalOffsetSecs)).date();
    const auto bsDay = bs::BsCalendar::fromGregorian(nepalDay);
    if (!bsDay) return 0;
    // Months 1 to 3 still belong to the fiscal year before: month 3 of 2082 gives 2081, month 4
    // gives 2082.
    return bsDay->month >= kShrawan ? bsDay->year : bsDay->year - 1;
}

QString ServerClock::fiscalYearText(int startYear)
{
    return QStringLiteral("%1/%2").arg(startYear).arg((startYear + 1) % 100, 2, 10,
                                                      QLatin1Char('0'));
}

QString ServerClock::fiscalYearOf(const QDateTime &instant)
{
    const int start = fiscalStartYear(instant);
    return start > 0 ? fiscalYearText(start) : QString();
}

QString ServerClock::isoText(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs);
}
