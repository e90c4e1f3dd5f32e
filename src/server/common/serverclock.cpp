/*
 * Supplies the current time in UTC and derives the Nepali fiscal year from an instant. A valid
 * time in the environment variable replaces the system clock as the starting point, and time runs
 * on from there.
 */
#include "common/serverclock.h"

#include "calendar/fiscalyear.h"

#include <QTimeZone>

namespace {
} // namespace

ServerClock::ServerClock()
{
    const QString fixed = qEnvironmentVariable("DARTA_SERVER_TEST_NOW");
    if (!fixed.isEmpty()) {
        m_start = QDateTime::fromString(fixed, Qt::ISODateWithMs);
        if (!m_start.isValid()) m_start = QDateTime::fromString(fixed, Qt::ISODate);
        // The timer starts only with a valid time; now() uses the same test to choose its source.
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
    // The day is Nepal's, not UTC's: at 5:45 ahead, 18:15 UTC is already midnight of the next day
    // there, which can begin a new fiscal year.
    const QDate nepalDay = instant.toTimeZone(QTimeZone(bs::kNepalUtcOffsetSecs)).date();
    return bs::fiscalStartYear(nepalDay).value_or(0);
}

QString ServerClock::fiscalYearText(int startYear)
{
    return bs::fiscalYearText(startYear);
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
