// Search filter and value display of the register views.
#include "calendar/bscalendar.h"
#include "calendar/isodate.h"
#include "records/recordlist.h"
#include "registersearch.h"
#include "views/registerorder.h"
#include "views/registerview.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>

using views::Emptiness;

// Checks how a register view picks, orders and words its records. Searches and orderings work on
// positions: they take a RecordList and give back indexes into it, so each expected value is a
// vector of places in the list the test builds. The register kind chooses which number field is
// searched and when a value counts as empty. Value display is tested on single records, where
// dates depend on a time zone that initTestCase must fix before the other tests run. The macro
// lets position vectors travel in test data columns.
Q_DECLARE_METATYPE(std::vector<qsizetype>)

namespace {

RecordList sampleList()
{
    // Filter rows name these records by position, 0 to 3, so a new record belongs at the end. The
    // words in remarks, dates, fiscal year and attachment are there to be missed by the search.
    return RecordList::fromRecords({
        Record::parse(R"({"dartaNumber": 12, "subject": "Budget Release ABC",
            "receiverInfo": "पठाउने कार्यालय", "documentType": "पत्र", "remarks": "urgent reply",
            "documentDate": "2024-08-28", "financialYear": "2081/82",
            "attachedFile": "C:\\scan\\budget.pdf"})"),
        Record::parse(R"({"dartaNumber": "D-7", "subject": "abc meeting minutes",
            "receiverInfo": "Ministry of Finance", "documentType": "प्रकार custom"})"),
        Record::parse(R"({"chalaniNumber": 555, "subject": null, "receiverInfo": "Ward office",
            "remarks": "Budget"})"),
        Record::parse(R"({"id": 4, "subject": "विषय नभएको दर्ता notice", "dartaNumber": 120})"),
    });
}

// Twelve full runs of 4096 and 851 records more, so the list ends in the middle of a run; it does
// not divide by 7 either.
constexpr qsizetype longListSize = 50003;

// Numbered records: every seventh subject says "seventh", the last record of
// each 4096 comes from the "edge" office.
RecordList longList()
{
    QByteArray json = "[";
    for (qsizetype i = 0; i < longListSize; ++i) {
        if (i) json += ',';
        json += R"({"dartaNumber":)" + QByteArray::number(i) + R"(,"subject":")" +
                (i % 7 == 0 ? "Seventh item" : "item") + R"(","receiverInfo":")" +
                (i % 4096 == 4095 ? "edge office" : "office") + R"("})";
    }
    json += ']';
    return RecordList::fromJson(json);
}

} // namespace

class TestRegisterView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Date-only values are read in the computer's zone; fix it.
        qputenv("TZ", "UTC");
        // The C library may have read the zone already; tzset makes it read the changed TZ.
        tzset();
    }

    void filter_data()
    {
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<qsizetype>>("kept");
        using V = std::vector<qsizetype>;
        QTest::newRow("empty query keeps all") << false << "" << V{0, 1, 2, 3};
        QTest::newRow("blanks only keep all") << false << "   \t " << V{0, 1, 2, 3};
        QTest::newRow("lower finds upper") << false << "abc" << V{0, 1};
        QTest::newRow("upper finds lower") << false << "ABC" << V{0, 1};
        QTest::newRow("blanks around trimmed") << false << "  abc  " << V{0, 1};
        // The query is one phrase, not two words: record 0 also holds "ABC" but no "meeting" after
        // it.
        QTest::newRow("inner blank kept") << false << "abc meeting" << V{1};
        QTest::newRow("devanagari counterparty") << false << "पठाउने कार्यालय" << V{0};
        QTest::newRow("devanagari type") << false << "प्रकार" << V{1};
        QTest::newRow("devanagari subject") << false << "दर्ता" << V{3};
        // A number matches by any part of its digits: "12" is found in 12 and in 120.
        QTest::newRow("number as stored") << false << "12" << V{0, 3};
        QTest::newRow("text number") << false << "d-7" << V{1};
        QTest::newRow("remarks not searched") << false << "urgent" << V{};
        // Record 2 has "Budget" only in its remarks and is left out; record 0 is kept for its
        // subject, not for its file name.
        QTest::newRow("remarks word in subject") << false << "budget" << V{0};
        QTest::newRow("date not searched") << false << "2024" << V{};
        QTest::newRow("fiscal year not searched") << false << "2081" << V{};
        QTest::newRow("attachment not searched") << false << "scan" << V{};
        QTest::newRow("other register's number ignored") << false << "555" << V{};
        QTest::newRow("chalani number searched") << true << "555" << V{2};
        QTest::newRow("darta number ignored on chalani") << true << "12" << V{};
        QTest::newRow("counterparty on chalani") << true << "ward" << V{2};
    }
    void filter()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, query);
        QFETCH(std::vector<qsizetype>, kept);
        const RecordList list = sampleList();
        const auto got =
            keptBySearch(list, chalani ? RegisterKind::Chalani : RegisterKind::Darta, query);
        QCOMPARE(got, kept);
    }

    // A receipt's code as a scanner types it names exactly one record: its
    // number and fiscal year as stored (either digit script), nothing that
    // merely holds the same digits, and no record of the other register.
    void receiptCode_data()
    {
        QTest::addColumn<bool>("chalani");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<qsizetype>>("kept");
        using V = std::vector<qsizetype>;
        // Record 0 alone fits. Record 1 has 1410, which merely begins with 141, and record 4
        // carries the whole code in its subject but has no Darta number.
        QTest::newRow("scanned") << false << "DARTA 2083/84 141" << V{0};
        QTest::newRow("typed in lower case, blanks around")
            << false << "  darta 2083/84 141 " << V{0};
        QTest::newRow("devanagari year and number stored") << false << "DARTA 2082/83 141" << V{3};
        QTest::newRow("devanagari typed") << false << "DARTA २०८२/८३ १४१" << V{3};
        QTest::newRow("blanks around the stored values") << false << "DARTA 2081/82 141" << V{2};
        // 14 is part of both 141 and 1410, but a receipt number must equal the stored one, so
        // nothing is kept.
        QTest::newRow("another number") << false << "DARTA 2083/84 14" << V{};
        // The percent escapes are the UTF-8 bytes of the letter क, so the query means number
        // "क-5", as record 5 stores it.
        QTest::newRow("a number not ASCII, escaped")
            << false << "DARTA 2083/84 %E0%A4%95-5" << V{5};
        // Record 4 even has the number, the year and the code as its subject, yet a Darta code
        // finds nothing among Chalani records: it is not retried as plain text.
        QTest::newRow("chalani register") << true << "DARTA 2083/84 141" << V{};
        // Without a year the text is searched as one phrase. Record 4's subject has the year
        // between the two words, so it does not match.
        QTest::newRow("no fiscal year: a plain search") << false << "darta 141" << V{};
    }
    void receiptCode()
    {
        QFETCH(bool, chalani);
        QFETCH(QString, query);
        QFETCH(std::vector<qsizetype>, kept);
        const RecordList list = RecordList::fromRecords({
            Record::parse(R"({"dartaNumber": 141, "financialYear": "2083/84", "subject": "a"})"),
            Record::parse(R"({"dartaNumber": 1410, "financialYear": "2083/84"})"),
            Record::parse(R"({"dartaNumber": " 141", "financialYear": "2081/82 "})"),
            Record::parse(R"({"dartaNumber": "१४१", "financialYear": "२०८२/८३"})"),
            Record::parse(R"({"chalaniNumber": 141, "financialYear": "2083/84",
                "subject": "DARTA 2083/84 141"})"),
            Record::parse(R"({"dartaNumber": "क-5", "financialYear": "2083/84"})"),
        });
        const auto got =
            keptBySearch(list, chalani ? RegisterKind::Chalani : RegisterKind::Darta, query);
        QCOMPARE(got, kept);
    }

    // A long list is searched in chunks, partly on other threads: the same
    // records as the rules give, in list order, none lost at a chunk's edge;
    // searching among earlier results keeps their order too.
    void filterOfLongList_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<qsizetype>>("kept");
        const qsizetype n = longListSize;
        // Expected positions come from a plain ascending loop over a rule, independent of how the
        // search splits its work.
        const auto where = [n](auto rule) {
            std::vector<qsizetype> v;
            for (qsizetype i = 0; i < n; ++i)
                if (rule(i)) v.push_back(i);
            return v;
        };
        QTest::newRow("every seventh subject")
            << "Seventh" << where([](qsizetype i) { return i % 7 == 0; });
        QTest::newRow("last of each 4096")
            << "edge" << where([](qsizetype i) { return i % 4096 == 4095; });
        QTest::newRow("number part") << "1234" << where([](qsizetype i) {
            return QString::number(i).contains(QLatin1String("1234"));
        });
        QTest::newRow("every record") << "item" << where([](qsizetype) { return true; });
        QTest::newRow("none") << "zzz" << std::vector<qsizetype>{};
    }
    void filterOfLongList()
    {
        QFETCH(QString, query);
        QFETCH(std::vector<qsizetype>, kept);
        // Static, because the slot runs once per data row and building 50003 records each time
        // would be repeated for nothing.
        static const RecordList list = longList();
        QCOMPARE(keptBySearch(list, RegisterKind::Darta, query), kept);

        // Even positions play the earlier result. For "Seventh" 0, 14, 28 and so on remain; for
        // "edge" nothing does, since 4095, 8191 and the rest are odd.
        std::vector<qsizetype> even;
        for (qsizetype i = 0; i < list.size(); i += 2)
            even.push_back(i);
        std::vector<qsizetype> keptEven;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(keptEven),
                     [](qsizetype i) { return i % 2 == 0; });
        QCOMPARE(
            views::keepMatching(list, even, RecordList::DartaNumber, records::SearchQuery(query)),
            keptEven);
    }

    // Newest first by fiscal year, then number, in either digit script;
    // what lacks them comes last in both directions; ties keep server order.
    void order()
    {
        const RecordList list = RecordList::fromJson(R"([
            {"dartaNumber": 9, "financialYear": "2081/82"},
            {"dartaNumber": "10", "financialYear": "2081/82"},
            {"dartaNumber": "१२", "financialYear": "२०८१/८२"},
            {"financialYear": "2082/83"},
            {"dartaNumber": 3, "financialYear": "2082/83"},
            {"dartaNumber": 100},
            {"dartaNumber": "abc", "financialYear": "2081/82"},
            {"dartaNumber": 10, "financialYear": " 2081/082"},
            {"chalaniNumber": 50}
        ])");
        const views::RegisterOrder o = views::registerOrder(list, RecordList::DartaNumber);
        using V = std::vector<qsizetype>;
        // Year 2082/83 leads with record 4, then record 3, which has no number. In 2081/82 come
        // 12, the two tens in list order, 9 and the unreadable "abc". Records without a year close
        // the list, whatever their number: record 5 has 100.
        QCOMPARE(o.newest, (V{4, 3, 2, 1, 7, 0, 6, 5, 8}));
        // Not the mirror of newest: the tens stay as 1, 7, and records lacking a number still end
        // their year.
        QCOMPARE(o.oldest, (V{0, 1, 7, 2, 6, 4, 3, 5, 8}));
        // Three spellings, in Latin digits, in Devanagari digits and as " 2081/082", make one year
        // labelled 2081/82.
        QCOMPARE(o.years.size(), size_t(2));
        QCOMPARE(o.years[0].label, QStringLiteral("2082/83"));
        QCOMPARE(o.years[1].label, QStringLiteral("2081/82"));
        // The index refers to years, so 1 is 2081/82, and the order of the given positions is
        // kept. With -1 no year is chosen and all positions pass, those without a year included.
        QCOMPARE(views::inFiscalYear(o, o.newest, 1), (V{2, 1, 7, 0, 6}));
        QCOMPARE(views::inFiscalYear(o, o.oldest, -1), o.oldest);
        // The Chalani number orders the other register.
        QCOMPARE(views::registerOrder(list, RecordList::ChalaniNumber).newest.back(), 5);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number"); // -1: none
        QTest::newRow("devanagari year") << "२०८१/८२" << qint64(2081);
        QTest::newRow("blanks before") << "  45" << qint64(45);
        QTest::newRow("mixed scripts") << "1२3" << qint64(123);
        QTest::newRow("letters first") << "क-3" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // The number does not wrap on overflow; the row uses -2 as a mark for the largest quint64,
        // which a qint64 column cannot hold.
        QTest::newRow("too long saturates")
            << "99999999999999999999999" << qint64(-2); // the largest value
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        const QByteArray utf8 = text.toUtf8();
        const auto got = bs::leadingNumber(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (number == -1)
            QVERIFY(!got);
        else
            QCOMPARE(*got, number == -2 ? std::numeric_limits<quint64>::max() : quint64(number));
    }

    void filterOfEmptyList()
    {
        QVERIFY(keptBySearch(RecordList(), RegisterKind::Darta, QStringLiteral("  ")).empty());
        QVERIFY(keptBySearch(RecordList(), RegisterKind::Darta, QStringLiteral("x")).empty());
    }

    void formatValue_data()
    {
        QTest::addColumn<QString>("json"); // the record; its "v" is formatted
        QTest::addColumn<QString>("darta");
        QTest::addColumn<QString>("chalani");
        const QString na = QStringLiteral("N/A");
        QTest::newRow("absent") << "{}" << na << na;
        QTest::newRow("null") << R"({"v": null})" << na << na;
        QTest::newRow("empty") << R"({"v": ""})" << na << na;
        // Only this kind of value tells the two rules apart: blanks count as a value when
        // untrimmed and as nothing when trimmed.
        QTest::newRow("blanks") << R"({"v": "   "})"
                                << "   " << na;
        QTest::newRow("newline and tab") << R"({"v": "\n\t"})"
                                         << "\n\t" << na;
        // Trimming decides only whether a value is empty; the text shown keeps its own blanks.
        QTest::newRow("text with blanks kept") << R"({"v": "  note "})"
                                               << "  note "
                                               << "  note ";
        QTest::newRow("true") << R"({"v": true})"
                              << "हो (Yes)"
                              << "हो (Yes)";
        QTest::newRow("false") << R"({"v": false})"
                               << "होइन (No)"
                               << "होइन (No)";
        QTest::newRow("text true is text") << R"({"v": "true"})"
                                           << "true"
                                           << "true";
        QTest::newRow("integer") << R"({"v": 42})"
                                 << "42"
                                 << "42";
        QTest::newRow("fiscal year") << R"({"v": "2081/82"})"
                                     << "2081/82"
                                     << "2081/82";
        QTest::newRow("date") << R"({"v": "2024-08-28"})"
                              << "२०८१-०५-१२"
                              << "२०८१-०५-१२";
        // Midnight UTC is 05:45 on the same day in Nepal, so the date does not move.
        QTest::newRow("utc midnight") << R"({"v": "2024-08-28T00:00:00.000Z"})"
                                      << "२०८१-०५-१२"
                                      << "२०८१-०५-१२";
        // 20:00 UTC is 01:45 the next day in Nepal.
        QTest::newRow("late utc is next nepal day") << R"({"v": "2024-08-27T20:00:00Z"})"
                                                    << "२०८१-०५-१२"
                                                    << "२०८१-०५-१२";
        // The time is already Nepal's own, so 23:30 stays on the 28th.
        QTest::newRow("offset") << R"({"v": "2024-08-28T23:30:00+05:45"})"
                                << "२०८१-०५-१२"
                                << "२०८१-०५-१२";
        // Text that is not wholly a readable date is shown as stored, with no part of it
        // converted.
        QTest::newRow("unreadable tail") << R"({"v": "2024-08-28x"})"
                                         << "2024-08-28x"
                                         << "2024-08-28x";
        QTest::newRow("impossible day") << R"({"v": "2024-02-30"})"
                                        << "2024-02-30"
                                        << "2024-02-30";
        QTest::newRow("not at start") << R"({"v": "on 2024-08-28"})"
                                      << "on 2024-08-28"
                                      << "on 2024-08-28";
    }
    void formatValue()
    {
        QFETCH(QString, json);
        QFETCH(QString, darta);
        QFETCH(QString, chalani);
        const Record record = Record::parse(json.toStdString());
        QCOMPARE(views::formatValue(record, "v", Emptiness::Untrimmed), darta);
        QCOMPARE(views::formatValue(record, "v", Emptiness::Trimmed), chalani);
        // The same two expectations are checked again through the register tables, which ties
        // Untrimmed to Darta and Trimmed to Chalani.
        const auto &dartaTable = registerTraits(RegisterKind::Darta);
        const auto &chalaniTable = registerTraits(RegisterKind::Chalani);
        QCOMPARE(views::formatValue(record, "v", dartaTable.emptiness), darta);
        QCOMPARE(views::formatValue(record, "v", chalaniTable.emptiness), chalani);
    }

    void formatValueOfNonObject()
    {
        // An array has no "v" to look up and a null has no value; both read as not available
        // instead of raising an error.
        QCOMPARE(views::formatValue(Record::array(), "v", Emptiness::Untrimmed),
                 views::notAvailable);
        QCOMPARE(views::formatValue(nullptr, Emptiness::Trimmed), views::notAvailable);
    }

    void tablesDiffer()
    {
        const auto &d = registerTraits(RegisterKind::Darta);
        const auto &c = registerTraits(RegisterKind::Chalani);
        QCOMPARE(d.numberField, RecordList::DartaNumber);
        QCOMPARE(c.numberField, RecordList::ChalaniNumber);
        QVERIFY(d.numberHeading != c.numberHeading);
        QVERIFY(d.colour != c.colour);
    }
};

QTEST_GUILESS_MAIN(TestRegisterView)
#include "tst_registerview.moc"
