// The BS calendar against its month-length table, the formats and the ISO readings.
#include "calendar/bscalendar.h"
#include "calendar/isodate.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace bs;

// Checks the conversions between BS and Gregorian dates, the parsing and formatting of BS dates,
// and the reading of ISO texts. initTestCase() pins the time zone and loads the month lengths into
// m_rows before the other slots run. The day-by-day walk compares the calendar with those rows in
// both directions, while the remaining tests use fixed examples. ISO texts are read as instants
// and then shown as the BS date in Nepal, which is why the pinned zone matters only for texts
// without one.
class TestBsCalendar : public QObject
{
    Q_OBJECT

    struct Row
    {
        int year;
        // Months are counted from 1 in the calendar but from 0 here, so month m is months[m - 1].
        QList<int> months;
    };
    QList<Row> m_rows;

private slots:
    // Qt Test runs this first and skips the test functions if a check in it fails, so the walk
    // never works on a half-read table.
    void initTestCase()
    {
        // Local time matters for ISO values without a zone: pin it to a zone far from Nepal.
        qputenv("TZ", "Asia/Tokyo");
        QFile f(QStringLiteral(DC_SOURCE_DIR "/data/bs-month-lengths.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            // A line holds the year, twelve month lengths and the year's total, 14 fields in all.
            QCOMPARE(parts.size(), 14);
            Row r{parts[0].toInt(), {}};
            int sum = 0;
            for (int m = 1; m <= 12; ++m) {
                r.months.append(parts[m].toInt());
                sum += parts[m].toInt();
            }
            // The total in the file guards against a mistyped month length before the calendar is
            // compared with it.
            QCOMPARE(sum, parts[13].toInt());
            m_rows.append(r);
        }
        QCOMPARE(m_rows.size(), 100);
    }

    // Walk every day of the table from AD 1943-04-14 and check both directions.
    void everyDayAgreesWithTable()
    {
        // ad moves on one day for each BS day and is never set again, so the rows must be in year
        // order without gaps.
        QDate ad(1943, 4, 14);
        QCOMPARE(BsCalendar::firstGregorian(), ad);
        for (const Row &r : m_rows) {
            for (int m = 1; m <= 12; ++m) {
                QCOMPARE(BsCalendar::monthLength(r.year, m), r.months[m - 1]);
                for (int d = 1; d <= r.months[m - 1]; ++d) {
                    const BsDate expected{r.year, m, d};
                    const auto got = BsCalendar::fromGregorian(ad);
                    // The walk covers 36,525 days, so a failure names the date at fault instead of
                    // only showing that two values differ.
                    if (!got || *got != expected)
                        QFAIL(qPrintable(QStringLiteral("ad2bs %1").arg(ad.toString(Qt::ISODate))));
                    const auto back = BsCalendar::toGregorian(expected);
                    if (!back || *back != ad)
                        QFAIL(
                            qPrintable(QStringLiteral("bs2ad %1-%2-%3").arg(r.year).arg(m).arg(d)));
                    ad = ad.addDays(1);
                }
                // The day after a month's last day does not exist in that month.
                DateError e;
                QVERIFY(!BsCalendar::toGregorian({r.year, m, r.months[m - 1] + 1}, &e));
                // A month of 31 days refuses day 32 as Impossible, even in the last month of the
                // table, where the next day would also be outside it.
                QCOMPARE(e, DateError::Impossible);
            }
        }
        // The loop leaves ad one day past the last table day, at 2043-04-14, hence the step back.
        QCOMPARE(ad.addDays(-1), QDate(2043, 4, 13));
        QCOMPARE(BsCalendar::lastGregorian(), QDate(2043, 4, 13));
    }

    void outsideTheTable_data()
    {
        QTest::addColumn<QDate>("ad");
        // The first two rows lie one day outside each end, so a limit that is off by one shows up
        // here.
        QTest::newRow("day before first") << QDate(1943, 4, 13);
        QTest::newRow("day after last") << QDate(2043, 4, 14);
        QTest::newRow("far past") << QDate(1800, 1, 1);
    }
    void outsideTheTable()
    {
        QFETCH(QDate, ad);
        DateError e;
        QVERIFY(!BsCalendar::fromGregorian(ad, &e));
        QCOMPARE(e, DateError::OutOfRange);
    }

    void parseAndCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("error");
        QTest::newRow("ok") << "2081-01-01" << int(DateError::None);
        QTest::newRow("devanagari") << "२०८१-०१-०१" << int(DateError::None);
        QTest::newRow("day 32 of a 31-day month") << "2081-03-32" << int(DateError::Impossible);
        QTest::newRow("month 13") << "2081-13-01" << int(DateError::Impossible);
        QTest::newRow("day 0") << "2081-01-00" << int(DateError::Impossible);
        // A well-formed date with a year outside the table is OutOfRange, while a bad month or day
        // in a known year is Impossible.
        QTest::newRow("year before table") << "1999-12-30" << int(DateError::OutOfRange);
        QTest::newRow("year after table") << "2100-01-01" << int(DateError::OutOfRange);
        QTest::newRow("garbage") << "2081/01/01" << int(DateError::Malformed);
        // Month and day need two digits; unpadded numbers are Malformed.
        QTest::newRow("short") << "2081-1-1" << int(DateError::Malformed);
    }
    void parseAndCheck()
    {
        QFETCH(QString, text);
        QFETCH(int, error);
        DateError e = DateError::None;
        const auto d = BsCalendar::parse(text, &e);
        QCOMPARE(int(e), error);
        // A date comes back exactly when the error is None, so callers may test either one.
        QCOMPARE(d.has_value(), error == int(DateError::None));
    }

    void knownDates()
    {
        QCOMPARE(BsCalendar::toGregorian({2081, 1, 1}), QDate(2024, 4, 13));
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(BsCalendar::fromGregorian(QDate(2024, 4, 13)), (BsDate{2081, 1, 1}));
    }

    void formatting()
    {
        const BsDate d{2081, 1, 1}; // a Saturday
        QCOMPARE(BsCalendar::format(d, u"yyyy-MM-dd", Language::English),
                 QStringLiteral("2081-01-01"));
        QCOMPARE(BsCalendar::format(d, u"yyyy-MM-dd", Language::Nepali),
                 QStringLiteral("२०८१-०१-०१"));
        // 2081-09-05 is 2024-12-20, a Friday. The language changes digits, month and weekday names
        // together, and dd keeps its leading zero.
        QCOMPARE(BsCalendar::format({2081, 9, 5}, u"yyyy MMMM dd, EEEE", Language::Nepali),
                 QStringLiteral("२०८१ पौष ०५, शुक्रबार"));
        QCOMPARE(BsCalendar::format({2081, 9, 5}, u"yyyy MMMM dd, EEEE", Language::English),
                 QStringLiteral("2081 Poush 05, Friday"));
        // A date that does not exist formats to an empty text, not to its raw numbers.
        QVERIFY(BsCalendar::format({2081, 3, 32}, u"yyyy-MM-dd", Language::English).isEmpty());
        QCOMPARE(toAsciiDigits(u"२०८१-०१"), QStringLiteral("2081-01"));
        // Only digits are replaced; the letter passes through.
        QCOMPARE(toDevanagariDigits(u"a19"), QStringLiteral("a१९"));
    }

    // The texts of the date picker and the entry forms.
    void pickerTexts()
    {
        const BsDate d{2082, 1, 5}; // 2025-04-18, a Friday
        QCOMPARE(shownText(d), QStringLiteral("२०८२-०१-०५"));
        QCOMPARE(gregorianText(d), QStringLiteral("2025-04-18"));
        QCOMPARE(gregorianText({2081, 9, 15}), QStringLiteral("2024-12-30"));
        QVERIFY(gregorianText({2081, 3, 32}).isEmpty());
        QCOMPARE(monthTitle(2082, 1), QStringLiteral("बैशाख २०८२"));
        // The long text shows the day without padding, ५, where shownText gives ०५.
        QCOMPARE(longText(d), QStringLiteral("२०८२ बैशाख ५, शुक्रबार"));
        const QStringList heads = weekdayHeads();
        QCOMPARE(heads.size(), 7);
        // The picker's heads are the Nepali weekday names without their common ending, so adding
        // it must give the full name.
        QCOMPARE(heads[0] + QStringLiteral("बार"), BsCalendar::weekdayName(0, Language::Nepali));
        QCOMPARE(heads[6] + QStringLiteral("बार"), BsCalendar::weekdayName(6, Language::Nepali));
    }

    void isoReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bs"); // empty: unreadable
        // 20:00 UTC on 1 June 2024 is 01:45 on 2 June in Nepal.
        QTest::newRow("Z crosses midnight in Nepal") << "2024-06-01T20:00:00Z"
                                                     << "२०८१-०२-२०";
        QTest::newRow("Z same day") << "2024-06-01T10:00:00.123Z"
                                    << "२०८१-०२-१९";
        // 23:30 at +05:45 is already Nepal time, so the date stays 1 June.
        QTest::newRow("offset") << "2024-06-01T23:30:00+05:45"
                                << "२०८१-०२-१९";
        // 20:00 at -05:00 is 01:00 UTC on 2 June, which is 06:45 that day in Nepal.
        QTest::newRow("offset west") << "2024-06-01T20:00:00-05:00"
                                     << "२०८१-०२-२०";
        // Without a zone: local time (Tokyo, UTC+9). Midnight in Tokyo is 20:45 the day before in
        // Nepal.
        QTest::newRow("date only, local") << "2024-06-01"
                                          << "२०८१-०२-१८";
        // Noon in Tokyo is 03:00 UTC, or 08:45 in Nepal, so the date does not move.
        QTest::newRow("local noon") << "2024-06-01T12:00"
                                    << "२०८१-०२-१९";
        QTest::newRow("space separator") << "2024-06-01 12:00:00"
                                         << "२०८१-०२-१९";
        QTest::newRow("impossible day") << "2024-02-30"
                                        << "";
        QTest::newRow("month 13") << "2024-13-01"
                                  << "";
        // The whole text must be a date; a valid beginning is not enough.
        QTest::newRow("trailing junk") << "2024-06-01xyz"
                                       << "";
        QTest::newRow("bad hour") << "2024-06-01T25:00Z"
                                  << "";
        // A correct ISO date also gives nothing once it lies after the table's last day,
        // 2043-04-13.
        QTest::newRow("out of table") << "2050-01-01"
                                      << "";
        QTest::newRow("not a date") << "2081/82"
                                    << "";
    }
    void isoReading()
    {
        QFETCH(QString, text);
        QFETCH(QString, bs);
        const auto got = isoToBsText(text);
        // value_or turns "no value" into the empty text that marks unreadable rows.
        QCOMPARE(got.value_or(QString()), bs);
    }
};

QTEST_GUILESS_MAIN(TestBsCalendar)
#include "tst_bscalendar.moc"
