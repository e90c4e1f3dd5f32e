// The fiscal year: its reading and text form, which records belong to a
// chosen year, and that every reader of a record finds the same year
// whichever of its spellings the record carries.
#include "calendar/bscalendar.h"
#include "calendar/fiscalyear.h"
#include "documents/exportcolumns.h"
#include "documents/filenames.h"
#include "records/record.h"
#include "records/recordlist.h"
#include "records/registertraits.h"
#include "views/registerorder.h"
#include "views/tablerow.h"

#include <QTest>

// The first three tests cover the calendar functions alone: reading a written year, placing a date
// in its year, and matching two written years. The last one puts a single record through the list,
// the table, the export and the file name and expects the same year from each.
class TestFiscalYear : public QObject
{
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read"); // empty: refused
        QTest::newRow("plain") << "2081/82"
                               << "2081/82";
        QTest::newRow("dash and blanks") << " 2081 - 82 "
                                         << "2081/82";
        QTest::newRow("devanagari") << "२०८१/८२"
                                    << "2081/82";
        // The missing leading digit is filled in: 081 is read as 2081.
        QTest::newRow("three digits") << "081/82"
                                      << "2081/82";
        QTest::newRow("both years whole") << "2081/2082"
                                          << "2081/82";
        // The second part is the last two digits of the following year, so after 2099 comes 00,
        // for 2100. Comparing 99 + 1 with 00 directly would refuse it.
        QTest::newRow("century turn") << "2099/00"
                                      << "2099/00";
        QTest::newRow("not following") << "2081/83"
                                       << "";
        QTest::newRow("one year") << "2081"
                                  << "";
        // 01 does follow 1900, so the form is right; the refusal comes from the year's range.
        QTest::newRow("outside the table") << "1900/01"
                                           << "";
        QTest::newRow("words") << "this year"
                               << "";
    }
    void reading()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        // A refusal is an empty optional, turned into an empty text here to match the table's
        // empty column.
        QCOMPARE(bs::readFiscalYear(written).value_or(QString()), read);
    }

    // Shrawan 1 opens the year; the day before belongs to the one before.
    void startsOnShrawanFirst()
    {
        // Month 4 is Shrawan. The Gregorian day is taken from the calendar, not written in, and
        // checked before it is used below.
        const std::optional<QDate> shrawan1 = bs::BsCalendar::toGregorian({2081, 4, 1});
        QVERIFY(shrawan1);
        QCOMPARE(bs::fiscalStartYear(*shrawan1), std::optional<int>(2081));
        QCOMPARE(bs::fiscalStartYear(shrawan1->addDays(-1)), std::optional<int>(2080));
        QCOMPARE(bs::fiscalYearText(2081), QStringLiteral("2081/82"));
        // A date the calendar does not cover gives no year at all, not a nearest one.
        QVERIFY(!bs::fiscalStartYear(QDate(1800, 1, 1)));
    }

    void membership_data()
    {
        QTest::addColumn<QString>("recordYear");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("belongs");
        QTest::newRow("same text") << "2081/82"
                                   << "2081/82" << true;
        QTest::newRow("devanagari record") << "२०८१/८२"
                                           << "2081/82" << true;
        // Both sides are read before they are compared, so the chosen year too may come in
        // Devanagari digits, and outer blanks do not matter.
        QTest::newRow("devanagari chosen") << " 2081/82"
                                           << "२०८१/८२" << true;
        QTest::newRow("other year") << "2082/83"
                                    << "2081/82" << false;
        // A record whose year is missing or unreadable belongs to no chosen year; it is left out,
        // not let through.
        QTest::newRow("no year") << ""
                                 << "2081/82" << false;
        QTest::newRow("unreadable") << "चालु"
                                    << "2081/82" << false;
    }
    void membership()
    {
        QFETCH(QString, recordYear);
        QFETCH(QString, chosen);
        QFETCH(bool, belongs);
        QCOMPARE(bs::inFiscalYear(recordYear, chosen), belongs);
    }

    // The list (and so the view's year chooser), the table, the export, the
    // letter's file name and the saved record all read one set of spellings,
    // the first spelling winning whatever the member order.
    void everyReaderTakesEverySpelling_data()
    {
        // Each value is a piece of a JSON object without its braces; the test sets it between a
        // fixed start and end, so it must not end in a comma.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("year");
        QTest::newRow("financialYear") << QByteArray(R"("financialYear":"2081/82")") << "2081/82";
        QTest::newRow("financial_year") << QByteArray(R"("financial_year":"2081/82")") << "2081/82";
        QTest::newRow("fiscalYear") << QByteArray(R"("fiscalYear":"2081/82")") << "2081/82";
        QTest::newRow("fiscal_year") << QByteArray(R"("fiscal_year":"2081/82")") << "2081/82";
        // The two-spelling rows carry different years, so a reader that took the weaker spelling,
        // or simply the first or last member, would return 2079/80 in one of them.
        QTest::newRow("first spelling after")
            << QByteArray(R"("fiscal_year":"2079/80","financialYear":"2081/82")") << "2081/82";
        QTest::newRow("first spelling before")
            << QByteArray(R"("financialYear":"2081/82","fiscalYear":"2079/80")") << "2081/82";
        QTest::newRow("second before fourth")
            << QByteArray(R"("fiscal_year":"2079/80","financial_year":"2081/82")") << "2081/82";
    }
    void everyReaderTakesEverySpelling()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, year);
        // The fixed start ends with a comma and the members complete the object, giving a list of
        // one record, with number 7.
        const RecordList list =
            RecordList::fromJson(R"([{"id":1,"dartaNumber":7,)" + members + "}]");
        QCOMPARE(list.text(0, RecordList::FinancialYear), year);
        const views::RegisterOrder order = views::registerOrder(list, RecordList::DartaNumber);
        // One record must give one year even when it carries two spellings. The size is compared
        // first because front() needs an entry; yearOf then points the record at entry 0 of years.
        QCOMPARE(order.years.size(), size_t(1));
        QCOMPARE(order.years.front().label, year);
        QCOMPARE(order.yearOf.front(), 0);
        const Record record = list.record(0);
        QCOMPARE(views::tableRow(registerTraits(RegisterKind::Darta), list, 0).financialYear, year);
        QCOMPARE(documents::readFinancialYear(record), year);
        QCOMPARE(records::fiscalYearValue(record).value_or(QString()), year);
        // A slash cannot stand in a file name, so 2081/82 must end the name as 2081-82.docx. The
        // replacement works on a copy because replace changes the text in place.
        QVERIFY2(documents::letterFileName(RegisterKind::Darta, record)
                     .endsWith(QString(year).replace(u'/', u'-') + QStringLiteral(".docx")),
                 qPrintable(documents::letterFileName(RegisterKind::Darta, record)));
    }
};

QTEST_GUILESS_MAIN(TestFiscalYear)
#include "tst_fiscalyear.moc"
