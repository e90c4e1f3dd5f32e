// How a typed query matches a record's text: digits in either script, and
// Latin queries against the romanised keys of Devanagari texts.
#include "onepooltask.h"
#include "records/recordlist.h"
#include "records/searchquery.h"

#include <QTest>

using records::SearchQuery;

namespace {

// Whether `query` finds `text` as a search of one field does.
bool finds(const QString &query, const QString &text)
{
    const QByteArray lower = text.toLower().toUtf8();
    const std::string_view l(lower.constData(), size_t(lower.size()));
    const SearchQuery q(query);
    return q.inText(l) || q.inKey(records::romanised(l));
}

void row(const char *name, const char *query, const char *text, bool found)
{
    QTest::newRow(name) << QString::fromUtf8(query) << QString::fromUtf8(text) << found;
}

} // namespace

class TestSearchQuery : public QObject
{
    Q_OBJECT
private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        // Romanised spellings.
        row("karyalaya", "karyalaya", "जिल्ला कार्यालय", true);
        row("long vowels typed", "kaaryaalaya", "कार्यालय", true);
        row("capitals", "Karyalaya", "कार्यालय", true);
        row("final inherent vowel left off", "karyalay", "कार्यालय", true);
        row("darta", "darta", "दर्ता किताब", true);
        row("shiksha", "shiksha", "शिक्षा मन्त्रालय", true);
        row("siksha", "siksha", "शिक्षा", true);
        row("mantralaya", "mantralaya", "शिक्षा मन्त्रालय", true);
        row("chh", "chhatra", "छात्रवृत्ति", true);
        row("ch for chh", "chatra", "छात्रवृत्ति", true);
        row("w", "wada", "वडा कार्यालय", true);
        row("v", "vada", "वडा कार्यालय", true);
        row("ri for ऋ", "krishi", "कृषि विकास", true);
        row("ru for ऋ", "krushi", "कृषि विकास", true);
        row("gy for ज्ञ", "gyan", "ज्ञान", true);
        row("two words", "darta kitab", "दर्ता किताब", true);
        row("Latin text keeps matching", "budget", "Budget 2081", true);
        // Near misses.
        row("another office word", "karyalaya", "कार्यक्रम", false);
        row("another register", "darta", "चलानी", false);
        row("darbar is not darta", "darta", "दरबार", false);
        row("sikka is not shiksha", "shiksha", "सिक्का", false);
        row("shikar is not shiksha", "siksha", "शिकार", false);
        row("e is not i", "likha", "लेखा", false);
        row("an open n keeps a short key whole", "plan", "reply", false);
        row("one Latin letter is no romanised query", "k", "कार्यालय", false);
        row("a query of only a has no key", "aa", "कार्यालय", false);
        // A Devanagari query matches as typed, never by its romanised form.
        row("devanagari exact", "कार्यालय", "कार्यालय", true);
        row("devanagari not loosened", "कार्यालय", "करयालय", false);
        row("devanagari short vowel", "दिप", "दीपक", false);
        // Digits in either script.
        row("devanagari digits find ascii", "१४१", "141", true);
        row("ascii digits find devanagari", "2081", "२०८१/८२", true);
        row("devanagari year finds ascii", "२०८१", "2081/82", true);
        row("part of a number", "१४", "Letter 141", true);
        row("digits with words", "दर्ता १२", "दर्ता 12", true);
        row("other digits", "१४१", "142", false);
    }
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(finds(query, text), found);
    }

    // Office and place words, each with the spellings clerks type for it
    // and near misses that must stay apart.
    void spellings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("notFound");
        const auto word = [](const char *text, const char *found, const char *notFound) {
            QTest::newRow(text) << QString::fromUtf8(text)
                                << QString::fromUtf8(found).split(u',', Qt::SkipEmptyParts)
                                << QString::fromUtf8(notFound).split(u',', Qt::SkipEmptyParts);
        };
        // A nasal typed where the script has none, the inherent a typed or
        // not, ौ as o, au or u, a query that stops on an open n.
        word("काठमाडौं", "kathmandu,kthmndu,kathmadau,kathmandau,kathmando,Kathmandu,ktm,kathman",
             "kathmandi,kantipur,lalitpur");
        // Doubled letters alike on both sides: the inherent a between them.
        word("ललितपुर", "lalitpur,lalit,lalitapur,litpur", "lalitpuri,bhaktapur,patan");
        // A loose h after a consonant only, as written or typed.
        word("महालेखा", "mahalekha,maha,mahaalekhaa,mahalekh", "mhalekha,malekha,mahalekhapal");
        word("सहयोग", "sahayog,sahyog,sahayoga,sahaayog", "shayog,sayog,sahayogi");
        // ै typed a, ai or e; ं before a consonant as n, m or nothing.
        word("बैंक", "bank,baink,benk,bainka", "bunk,bink,banki");
        word("सम्बन्धमा", "sambandhama,sambandha,sanbandha,sambandh", "sambidhan,sammat");
        word("संवत् २०८२", "samvat,sanvat,sambat,sanwat,samvat 2082", "sammat,savit");
        word("गाउँपालिका", "gaunpalika,gaupalika,gaonpalika", "nagarpalika,gaupaliko");
        word("नगरपालिका", "nagarpalika,nagar,palika", "gaunpalika,nagarik");
        // श, ष and स as s or sh; a blank or a hyphen between words alike.
        word("जिल्ला प्रशासन कार्यालय",
             "jilla,jila,prashasan,prasasan,karyalaya,jilla prashasan,jilla-prashasan",
             "prashasak,jilla prashasak,jillaprashasan");
        word("मन्त्रालय", "mantralaya,mantralay,mantralya", "mantri,mantrayala");
        word("शिक्षा", "shiksha,siksha,sikshaa,shikshaa", "shikshak,sakshi");
        // व as v, w or b.
        word("स्वास्थ्य", "swasthya,swastha,swasthy,svasthya", "sasthya,swasti");
        word("प्रदेश", "pradesh,pradesa,pradesha", "pradip,pradesi");
        word("विद्यालय", "vidyalaya,bidyalaya,widyalaya,vidyaalaya", "vidyarthi,vidhi");
        // Long and short vowels alike.
        word("निर्देशन", "nirdeshan,nirdesan,nirdesh,nirdeshana", "nirdeshak,nirdosh");
        word("सूचना", "suchana,soochana,suchna", "sachana,sachina");
        word("आर्थिक वर्ष", "arthik,aarthik,barsa,varsha,arthik barsa", "arthak");
        word("कैलाली", "kailali,kelali,kalali,kailaalee", "kailash,kulali");
        word("चौकी", "chauki,choki,chouki,chaukee", "chaki,chiki");
        word("संघ", "sangh,sangha,samgha,sagh", "singh,sagar");
    }
    void spellings()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QFETCH(QStringList, notFound);
        for (const QString &q : found)
            QVERIFY2(finds(q, text), qPrintable(q));
        for (const QString &q : notFound)
            QVERIFY2(!finds(q, text), qPrintable(q));
    }

    // A Latin query typed on from another keeps that one's key as its start
    // (but for an n or m that the next letter leaves out: narrows() below),
    // so searching the previous results stays valid.
    void typingOnExtendsTheKey()
    {
        // All plain ASCII, so cutting after any byte still leaves valid text. The words are rich
        // in letter groups and repeated vowels, where one more letter could change how the earlier
        // ones are romanised.
        const char *words[] = {"kaaryaalaya", "shiksha",     "chhatrabritti", "krushi",
                               "whh",         "darta 2081a", "shree ganesh",  "aaa-bb cc"};
        for (const char *word : words) {
            const std::string w(word);
            const std::string whole = records::romanised(w);
            for (size_t n = 0; n <= w.size(); ++n) {
                const std::string part = records::romanised(w.substr(0, n));
                // Compares the start of the whole word's key with the key of its first n letters,
                // for each n from zero up. A failure prints the prefix at fault.
                QVERIFY2(whole.compare(0, part.size(), part) == 0,
                         qPrintable(QString::fromStdString(w.substr(0, n))));
            }
        }
    }

    void narrows_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typed on") << "kar"
                                  << "kary" << true;
        QTest::newRow("typed at the start") << "hi"
                                            << "shi" << false;
        QTest::newRow("becomes romanised") << "k"
                                           << "ka" << false;
        QTest::newRow("devanagari typed on") << "दर्ता"
                                             << "दर्ता किताब" << true;
        QTest::newRow("digits typed on") << "१"
                                         << "१२" << true;
        QTest::newRow("from nothing") << ""
                                      << "ab" << false;
        QTest::newRow("deleted") << "kary"
                                 << "kar" << false;
        QTest::newRow("open n left off, then left out") << "kathman"
                                                        << "kathmand" << true;
        QTest::newRow("a nasal the next letter leaves out") << "sam"
                                                            << "samb" << false;
    }
    void narrows()
    {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(bool, narrows);
        QCOMPARE(SearchQuery(next).narrows(SearchQuery(previous)), narrows);
    }

    void listKeys_data()
    {
        QTest::addColumn<bool>("inPoolTask");
        QTest::newRow("in the caller") << false;
        // As a fetched list is read: its parts must not wait for the pool.
        QTest::newRow("in a task on a one-thread pool") << true;
    }
    // The list keeps each searched field's key, also when a large list is
    // folded in parts.
    void listKeys()
    {
        QFETCH(bool, inPoolTask);
        QByteArray json = "[";
        for (int i = 0; i < 20000; ++i) {
            if (i) json += ',';
            json += "{\"dartaNumber\":\"" + QByteArray::number(i) + "\",\"subject\":\"" +
                    (i % 3 ? "शिक्षा" : "Budget") + "\",\"documentType\":null}";
        }
        json += ']';
        const auto read = [json] { return RecordList::fromJson(json); };
        const std::optional<RecordList> built = inPoolTask ? inOnePoolTask(read) : read();
        QVERIFY2(built, "the list was not read");
        const RecordList &list = *built;
        for (const qsizetype i :
             {qsizetype(0), qsizetype(8191), qsizetype(8192), qsizetype(19999)}) {
            QCOMPARE(list.searchKey(i, RecordList::Subject),
                     records::romanised(list.lower(i, RecordList::Subject)));
            QCOMPARE(list.searchKey(i, RecordList::DartaNumber), std::to_string(i));
            QVERIFY(list.searchKey(i, RecordList::DocumentType).empty());
        }
        QVERIFY(list.searchKey(0, RecordList::Remarks).empty());
    }
};

QTEST_GUILESS_MAIN(TestSearchQuery)
#include "tst_searchquery.moc"
