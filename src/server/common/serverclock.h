#pragma once
// The server's clock and the fiscal year of a moment.
//
// The clock is the system clock, except when the environment variable
// DARTA_SERVER_TEST_NOW holds an ISO 8601 instant: the clock then starts at
// that instant and runs on from there. Only the server tests set it (to cross
// a fiscal-year boundary, to let a token expire); it is not a setting.

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

class ServerClock
{
public:
    ServerClock();

    [[nodiscard]] QDateTime now() const; // UTC
    [[nodiscard]] qint64 nowSecs() const { return now().toSecsSinceEpoch(); }
    [[nodiscard]] bool isTestClock() const { return m_start.isValid(); }

    // "2081/82": the BS fiscal year (Shrawan 1 to the end of Ashadh) of the
    // day that the instant falls on in Nepal time. Empty outside the calendar table.
    [[nodiscard]] static QString fiscalYearOf(const QDateTime &instant);
    // The BS year the fiscal year of that instant starts in (2081 for 2081/82); 0 outside the
    // table.
    [[nodiscard]] static int fiscalStartYear(const QDateTime &instant);
    [[nodiscard]] static QString fiscalYearText(int startYear);
    // ISO 8601 UTC with milliseconds: "2024-08-28T04:15:00.000Z".
    [[nodiscard]] static QString isoText(const QDateTime &instant);

private:
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};
