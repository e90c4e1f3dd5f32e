// The Word letter generator: the placeholder table and its order, the BS
// dates, escaping, the ZIP rules (raw copy of every template entry, the new
// document part in its old place), failures, the letter's file name, and
// the keep-or-replace decision before a letter file is written.
#include "awaitoutcome.h"
#include "documents/documenterror.h"
#include "documents/filenames.h"
#include "documents/wordletter.h"
#include "documents/writtenletters.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

using namespace documents;

namespace {

Record json(const char *text)
{
    return Record::parse(text);
}

struct ZipEntry
{
    QString name;
    quint16 method = 0;
    quint16 flags = 0;
    quint32 crc = 0;
    QByteArray raw;  // compressed bytes as stored
    QByteArray data; // uncompressed
};

// ok turns true only after the last entry has been read. On an early return it stays false, even
// though entries may already hold the ones read so far.
struct ZipContents
{
    QList<ZipEntry> entries;
    QString comment;
    bool ok = false;
};

// Reads the archive entry by entry in its stored order, keeping each one both as compressed and as
// plain bytes. The compressed form lets a test tell a copied entry from one that was unpacked and
// packed again, which the plain form cannot show.
ZipContents readZip(const QByteArray &bytes)
{
    ZipContents out;
    QBuffer buffer;
    buffer.setData(bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) return out;
    out.comment = zip.getComment();
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        ZipEntry e{info.name, info.method, info.flags, info.crc, {}, {}};
        {
            // The last argument of open() asks for the raw bytes instead of unpacked ones. The
            // braces matter: QuaZip can have one entry open at a time, so this reader has to go
            // out of scope, which closes it, before the next one opens the same entry.
            QuaZipFile raw(&zip);
            int method = 0, level = 0;
            if (!raw.open(QIODevice::ReadOnly, &method, &level, true)) return out;
            e.raw = raw.readAll();
        }
        {
            QuaZipFile plain(&zip);
            if (!plain.open(QIODevice::ReadOnly)) return out;
            e.data = plain.readAll();
            plain.close();
            if (plain.getZipError() != UNZ_OK) return out; // CRC mismatch shows here
        }
        out.entries.append(e);
    }
    out.ok = true;
    return out;
}

struct NewEntry
{
    QString name;
    QByteArray data;
    int method; // 0 stored, 8 deflated
    int level;
};

QByteArray makeZip(const QList<NewEntry> &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.setDataDescriptorWritingEnabled(false);
    if (!zip.open(QuaZip::mdCreate)) return {};
    for (const NewEntry &e : entries) {
        QuaZipFile f(&zip);
        QuaZipNewInfo info(e.name);
        // A fixed old time lets rawCopyOfEveryEntry() tell a newly dated document part from a
        // copied one. ZIP times count in steps of two seconds, so the even 10 is stored exactly.
        info.dateTime = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10));
        if (!f.open(QIODevice::WriteOnly, info, nullptr, 0, e.method, e.level)) return {};
        f.write(e.data);
        f.close();
    }
    zip.close();
    return bytes;
}

// The first nine placeholders of the table, without {{today_bs}}, so a letter made from this text
// does not change with the day. escaping() counts on {{subject}} standing right after an opening
// text tag and before a bar.
const QByteArray kDocumentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document><w:body>"
    "<w:p><w:r><w:t>{{financial_years}}|{{chalani_no}}|{{darta_no}}|{{date}}</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>{{subject}}|{{receiver_name}}|{{receiver_info}}</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>{{document_type}}|{{remarks}}</w:t></w:r></w:p>"
    "</w:body></w:document>";

// The entries differ in method and level, stored or deflated at 9, 6 and 1, so that packing one
// again would show in its bytes or its method. The document part must stay at index 2, where
// templateFailures_data() removes or renames it; with entries on both sides of it, a letter that
// moved it to the end would be noticed.
QList<NewEntry> templateEntries(const QByteArray &documentXml = kDocumentXml)
{
    return {
        {QStringLiteral("[Content_Types].xml"), QByteArray(400, 'c'), Z_DEFLATED, 9},
        {QStringLiteral("_rels/.rels"), "<Relationships/>", 0, 0},
        {QStringLiteral("word/document.xml"), documentXml, Z_DEFLATED, 6},
        {QStringLiteral("word/styles.xml"), QByteArray(1000, 's'), Z_DEFLATED, 1},
        {QStringLiteral("word/media/image1.png"), QByteArray("\x89PNG\r\n\x1a\n", 8), 0, 0},
    };
}

QString documentOf(const QByteArray &docx)
{
    const ZipContents z = readZip(docx);
    for (const ZipEntry &e : z.entries)
        if (e.name == QLatin1String(kDocumentPart)) return QString::fromUtf8(e.data);
    return {};
}

} // namespace

// Qt Test calls the slot with the _data ending first and then runs its namesake once for each row
// of that table, with QFETCH reading the row's values by column name. A column renamed in one slot
// has to be renamed in the other.
class TestWordLetter : public QObject
{
    Q_OBJECT

private slots:
    void placeholderTable_data();
    void placeholderTable();
    void fillOrder_data();
    void fillOrder();
    void escaping_data();
    void escaping();
    void rawCopyOfEveryEntry();
    void packagedTemplate();
    void packagedLetterLines_data();
    void packagedLetterLines();
    void templateFailures_data();
    void templateFailures();
    void fileNames_data();
    void fileNames();
    void todayIsTheDayInNepal();
    void keepOrReplace_data();
    void keepOrReplace();
    void keptBothPaths();
};

void TestWordLetter::placeholderTable_data()
{
    QTest::addColumn<bool>("isDarta");
    QTest::addColumn<QString>("record");
    // financial_years|chalani_no|darta_no|date|subject|receiver_name|receiver_info|document_type|remarks
    // |date_bs|today_bs (today is 2024-04-13, BS 2081-01-01)|number_label|number|addressee
    QTest::addColumn<QString>("values");

    // Fourteen values joined with bars make thirteen bars, and an empty place is a placeholder
    // without a value. The record's number fills {{chalani_no}}, {{darta_no}} and {{number}}
    // alike, whichever the register; only the label tells the registers apart.
    QTest::newRow("full darta")
        << true << R"({"id":9,"dartaNumber":45,"chalaniNumber":"C1","financialYear":"२०८१/८२",
          "documentDate":"2024-06-02","subject":"बजेट","receiverName":"राम","receiverInfo":"कार्यालय",
          "documentType":"पत्र","remarks":"छिटो"})"
        << "२०८१/८२|45|45|2024-06-02|बजेट|राम|कार्यालय|पत्र|छिटो|२०८१-०२-२०|२०८१-०१-०१|दर्ता नं.|45|श्री "
           "राम,";
    QTest::newRow("chalani takes its own number")
        << false << R"({"id":9,"dartaNumber":45,"chalaniNumber":"C1"})"
        << "|C1|C1||||||||२०८१-०१-०१|चलानी नं.|C1|";
    QTest::newRow("number missing: id, a number in its digits")
        << true << R"({"id":12,"chalaniNumber":3})"
        << "|12|12||||||||२०८१-०१-०१|दर्ता नं.|12|";
    QTest::newRow("null number counts as missing") << false << R"({"id":7,"chalaniNumber":null})"
                                                   << "|7|7||||||||२०८१-०१-०१|चलानी नं.|7|";
    // Only an absent or null key sends the lookup on to the id. An empty string counts as the
    // record's number and stays empty, unlike in letterFileName(), where a blank number gives way
    // to the id.
    QTest::newRow("empty number is present: id not consulted")
        << true << R"({"id":12,"dartaNumber":""})"
        << "||||||||||२०८१-०१-०१|दर्ता नं.||";
    QTest::newRow("darta receiver: receiverName first")
        << true << R"({"receiverName":"राम","receiverInfo":"कार्यालय"})"
        << "|||||राम|कार्यालय||||२०८१-०१-०१|दर्ता नं.||श्री राम,";
    QTest::newRow("darta receiver falls back to receiverInfo")
        << true << R"({"receiverInfo":"कार्यालय"})"
        << "|||||कार्यालय|कार्यालय||||२०८१-०१-०१|दर्ता नं.||श्री कार्यालय,";
    // The two registers try the receiver keys in opposite orders, and {{addressee}} is built from
    // the name that won. {{receiver_info}} shows receiverInfo in either case.
    QTest::newRow("chalani receiver: receiverInfo first")
        << false << R"({"receiverName":"राम","receiverInfo":"कार्यालय"})"
        << "|||||कार्यालय|कार्यालय||||२०८१-०१-०१|चलानी नं.||श्री कार्यालय,";
    QTest::newRow("fiscal year: financial_year after a null financialYear")
        << true << R"({"financialYear":null,"financial_year":"2081/82","fiscalYear":"x"})"
        << "2081/82||||||||||२०८१-०१-०१|दर्ता नं.||";
    QTest::newRow("fiscal year: fiscal_year, as every reader takes it")
        << true << R"({"fiscal_year":"2081/82"})"
        << "2081/82||||||||||२०८१-०१-०१|दर्ता नं.||";
    // A documentDate that is already a BS date goes into {{date}} as it stands but leaves
    // {{date_bs}} empty, since it is not read as a date to convert. The boolean and the number
    // appear as JSON writes them.
    QTest::newRow("date unchanged, other kinds as text")
        << true << R"({"documentDate":"२०८१-०२-२०","subject":true,"remarks":1.5})"
        << "|||२०८१-०२-२०|true||||1.5||२०८१-०१-०१|दर्ता नं.||";
    // The BS date of documentDate, read as the registers read dates: a
    // date-time is the day it names in Nepal; anything else is empty.
    QTest::newRow("date_bs of a date-time late in the UTC day: the next day in Nepal")
        << true << R"({"documentDate":"2024-06-01T20:00:00Z"})"
        << "|||2024-06-01T20:00:00Z||||||२०८१-०२-२०|२०८१-०१-०१|दर्ता नं.||";
    QTest::newRow("date_bs of no readable date is empty")
        << true << R"({"documentDate":"2024-02-30"})"
        << "|||2024-02-30|||||||२०८१-०१-०१|दर्ता नं.||";
    QTest::newRow("date_bs of a date outside the calendar is empty")
        << true << R"({"documentDate":"1900-01-01"})"
        << "|||1900-01-01|||||||२०८१-०१-०१|दर्ता नं.||";
    // Two blanks count as a present name, so receiverInfo is not tried and the blanks go into
    // {{receiver_name}}. They name no one, though, so the addressee stays empty.
    QTest::newRow("darta receiver name of blanks: no addressee")
        << true << R"({"receiverName":"  ","receiverInfo":"कार्यालय"})"
        << "|||||  |कार्यालय||||२०८१-०१-०१|दर्ता नं.||";
    QTest::newRow("no keys at all") << true << "{}"
                                    << "||||||||||२०८१-०१-०१|दर्ता नं.||";
}

void TestWordLetter::placeholderTable()
{
    QFETCH(bool, isDarta);
    QFETCH(QString, record);
    QFETCH(QString, values);
    // The day is handed in and not taken from the clock, so {{today_bs}} can be spelt out: 13
    // April 2024 is the first day of BS 2081.
    const auto table = placeholderValues(isDarta ? RegisterKind::Darta : RegisterKind::Chalani,
                                         Record::parse(record.toStdString()), QDate(2024, 4, 13));
    const QStringList names = {
        "{{financial_years}}", "{{chalani_no}}",    "{{darta_no}}",      "{{date}}",
        "{{subject}}",         "{{receiver_name}}", "{{receiver_info}}", "{{document_type}}",
        "{{remarks}}",         "{{date_bs}}",       "{{today_bs}}",      "{{number_label}}",
        "{{number}}",          "{{addressee}}"};
    QStringList got;
    for (size_t i = 0; i < table.size(); ++i) {
        // Position matters, as the values are compared as one joined text. A table with an entry
        // too few would pass this loop but lack a bar in the comparison at the end.
        QCOMPARE(table[i].placeholder, names[qsizetype(i)]);
        got << table[i].value;
    }
    QCOMPARE(got.join(u'|'), values);
}

void TestWordLetter::fillOrder_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every occurrence filled") << "<t>{{subject}}</t><t>{{subject}}</t>"
                                             << R"({"subject":"S"})"
                                             << "<t>S</t><t>S</t>";
    // One pass over the template's text: a value is never searched again.
    QTest::newRow("a later placeholder inside a value stays as typed")
        << "<t>{{subject}}|{{remarks}}</t>"
        << R"({"subject":"a {{remarks}} b","remarks":"R"})"
        << "<t>a {{remarks}} b|R</t>";
    // The row before fails if placeholders are replaced one after another in table order, because
    // the remarks inside the subject would then be filled later. This one fails if they are
    // replaced in the reverse order, so together they hold the filling to a single pass.
    QTest::newRow("an earlier placeholder inside a value stays")
        << "<t>{{remarks}}</t>"
        << R"({"subject":"S","remarks":"x {{subject}}"})"
        << "<t>x {{subject}}</t>";
    // The search runs over the raw XML and not over the text a reader sees, so tags in the middle
    // of a placeholder hide it. Such a placeholder stays in the letter and raises no error.
    QTest::newRow("split over runs: not found, left as is")
        << "<w:t>{{sub</w:t></w:r><w:r><w:t>ject}}</w:t>"
        << R"({"subject":"S"})"
        << "<w:t>{{sub</w:t></w:r><w:r><w:t>ject}}</w:t>";
    QTest::newRow("broken by a proofing mark: left as is")
        << "<w:t>{{</w:t><w:proofErr w:type=\"spellStart\"/><w:t>subject}}</w:t>"
        << R"({"subject":"S"})"
        << "<w:t>{{</w:t><w:proofErr w:type=\"spellStart\"/><w:t>subject}}</w:t>";
    QTest::newRow("matching is case-sensitive") << "<t>{{Subject}}</t>"
                                                << R"({"subject":"S"})"
                                                << "<t>{{Subject}}</t>";
    QTest::newRow("absent placeholders skipped, missing values empty")
        << "<t>{{date}}-{{remarks}}</t>"
        << "{}"
        << "<t>-</t>";
    QTest::newRow("date and date_bs side by side") << "<t>{{date}}/{{date_bs}}/{{today_bs}}</t>"
                                                   << R"({"documentDate":"2024-06-02"})"
                                                   << "<t>2024-06-02/२०८१-०२-२०/२०८१-०१-०१</t>";
    QTest::newRow("both numbers get the record number") << "<t>{{chalani_no}}/{{darta_no}}</t>"
                                                        << R"({"dartaNumber":45})"
                                                        << "<t>45/45</t>";
}

void TestWordLetter::fillOrder()
{
    QFETCH(QString, document);
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(fillPlaceholders(document, RegisterKind::Darta, Record::parse(record.toStdString()),
                              QDate(2024, 4, 13)),
             expected);
}

void TestWordLetter::escaping_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ampersand and angle brackets") << "R & D <urgent>"
                                                  << "R &amp; D &lt;urgent&gt;";
    QTest::newRow("quotes, apostrophes and slashes stay") << "\"x\" 'y' a/b\\c"
                                                          << "\"x\" 'y' a/b\\c";
    // Input is taken as plain text, not as XML: someone who types these five characters must see
    // the same five in Word, so the ampersand is escaped whatever follows it.
    QTest::newRow("an entity is escaped again") << "&amp;"
                                                << "&amp;amp;";
    // The zero-width joiner U+200D decides how the letters around it are shaped, so a filter for
    // unseen characters must not take it out.
    QTest::newRow("Devanagari with joiners stays")
        << QString::fromUtf8("क्\u200dष र्\u200d") << QString::fromUtf8("क्\u200dष र्\u200d");
    QTest::newRow("line break and tab stay") << "a\nb\tc"
                                             << "a\nb\tc";
    // XML 1.0 has no way to write U+0001 or U+001F, not even as a reference, and a document part
    // holding one would not be well-formed. Tab and line feed are permitted, which is why the row
    // above keeps them.
    QTest::newRow("control characters XML cannot hold are dropped")
        << QStringLiteral("a\x01") + QChar(0x1f) + "b"
        << "ab";
}

void TestWordLetter::escaping()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(escapeXmlText(input), expected);
    // Through the whole generator too: the subject lands escaped in the XML.
    const QByteArray tpl = makeZip(templateEntries());
    Record r = Record::object();
    r["subject"] = input.toStdString();
    const QString xml = documentOf(generateWordBytesFrom(tpl, RegisterKind::Darta, r));
    // The bar after the value comes from kDocumentXml, so the match covers the whole value: a
    // character dropped or added at its end would be noticed.
    QVERIFY2(xml.contains(QStringLiteral("<w:t>") + expected + u'|'), qPrintable(xml));
}

void TestWordLetter::rawCopyOfEveryEntry()
{
    const QByteArray tpl = makeZip(templateEntries());
    QVERIFY(!tpl.isEmpty());
    const ZipContents before = readZip(tpl);
    QVERIFY(before.ok);

    const Record record = json(R"({"dartaNumber":45,"subject":"नेपाली विषय","remarks":"R & D"})");
    // ZIP times have steps of two seconds and may fall short of the real time, so the start is set
    // back here and once more in the comparison. The template's entries are dated 2020, far
    // outside that margin.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-2);
    const QByteArray docx = generateWordBytesFrom(tpl, RegisterKind::Darta, record);
    const ZipContents after = readZip(docx);
    QVERIFY2(after.ok, "the letter is not a readable ZIP file, or a CRC does not match");

    QCOMPARE(after.comment, QString());
    QCOMPARE(after.entries.size(), before.entries.size());
    for (qsizetype i = 0; i < before.entries.size(); ++i) {
        const ZipEntry &b = before.entries[i];
        const ZipEntry &a = after.entries[i];
        QCOMPARE(a.name, b.name);
        QVERIFY2(a.flags & 0x0800, qPrintable(a.name + " lacks the UTF-8 name flag"));
        if (a.name == QLatin1String(kDocumentPart)) {
            QCOMPARE(a.method, quint16(Z_DEFLATED));
            // The template's part was packed at level 6, so these two bits also show that the part
            // was packed anew.
            QCOMPARE(a.flags & 0x6, 0x6); // DEFLATE at the fastest level
            const QByteArray expected =
                fillPlaceholders(QString::fromUtf8(kDocumentXml), RegisterKind::Darta, record)
                    .toUtf8();
            QCOMPARE(a.data, expected);
            QCOMPARE(a.crc, quint32(crc32(0, reinterpret_cast<const Bytef *>(expected.constData()),
                                          uInt(expected.size()))));
        } else {
            QCOMPARE(a.method, b.method);
            QCOMPARE(a.crc, b.crc);
            QCOMPARE(a.raw, b.raw); // copied as stored, not compressed again
        }
    }

    // The new part: a file entry with permission bits 0644 and the time of generation.
    QBuffer buffer;
    buffer.setData(docx);
    QuaZip zip(&buffer);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QVERIFY(zip.setCurrentFile(QLatin1String(kDocumentPart)));
    QuaZipFileInfo64 info;
    QVERIFY(zip.getCurrentFileInfo(&info));
    // The upper 16 bits hold the Unix mode. The shift binds tighter than the mask, so this keeps
    // the nine permission bits, rw-r--r--.
    QCOMPARE(info.externalAttr >> 16 & 0777, 0644u);
    QVERIFY2(info.dateTime >= started.addSecs(-2), qPrintable(info.dateTime.toString()));
}

void TestWordLetter::packagedTemplate()
{
    // The asset in the source tree is the one packaged in the program.
    QFile asset(QStringLiteral(DC_SOURCE_DIR "/assets/wordfile/model.docx"));
    QVERIFY(asset.open(QIODevice::ReadOnly));
    const QByteArray assetBytes = asset.readAll();
    QCOMPARE(loadTemplate(), assetBytes);

    // Each placeholder it uses is one contiguous text of its document part;
    // it dates the letter in BS and labels the number by the register,
    // leaving the raw "{{date}}", the two number placeholders and the bare
    // receiver name to offices' own templates.
    const QString tplXml = documentOf(assetBytes);
    const QStringList unused = {"{{date}}", "{{today_bs}}", "{{chalani_no}}", "{{darta_no}}",
                                "{{receiver_name}}"};
    for (const auto &p : placeholderValues(RegisterKind::Darta, Record::object())) {
        const bool used = !unused.contains(p.placeholder);
        // Checked both ways: a placeholder the template uses has to be found whole, since one
        // split over runs would not be filled, and one on the unused list must be absent. A
        // template that starts to use one of those needs the list changed too.
        QVERIFY2(tplXml.contains(p.placeholder) == used, qPrintable(p.placeholder));
    }

    const Record record = json(R"({"id":3,"dartaNumber":"२०८१-४५","financialYear":"२०८१/८२",
        "documentDate":"2024-06-02","subject":"R & D <तत्काल>","receiverName":"सीता श्रेष्ठ",
        "receiverInfo":"जिल्ला प्रशासन कार्यालय","documentType":"परिपत्र","remarks":"कैफियत"})");
    const auto result = awaitOutcome(generateWordBytes(RegisterKind::Darta, record));
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ZipContents before = readZip(assetBytes);
    const ZipContents after = readZip(*result.value);
    QVERIFY(after.ok);
    QCOMPARE(after.entries.size(), before.entries.size());
    for (qsizetype i = 0; i < before.entries.size(); ++i) {
        QCOMPARE(after.entries[i].name, before.entries[i].name);
        if (after.entries[i].name != QLatin1String(kDocumentPart))
            QCOMPARE(after.entries[i].raw, before.entries[i].raw);
    }
    const QString xml = documentOf(*result.value);
    QVERIFY(!xml.contains(u"{{"));
    for (const char *text : {"२०८१-४५", "२०८१/८२", "R &amp; D &lt;तत्काल&gt;", "सीता श्रेष्ठ",
                             "जिल्ला प्रशासन कार्यालय", "परिपत्र", "कैफियत", "२०८१-०२-२०"})
        QVERIFY2(xml.contains(QString::fromUtf8(text)), text);
    // The record's own form of the date must not slip into the letter: the template uses
    // {{date_bs}}, which turns 2024-06-02 into २०८१-०२-२०.
    QVERIFY(!xml.contains(u"2024-06-02"));
}

// The packaged letter's lines as Word shows them: the number under its own
// register's label only, and no "श्री ," for a record that names no one.
void TestWordLetter::packagedLetterLines_data()
{
    QTest::addColumn<bool>("isDarta");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    QTest::newRow("darta") << true << R"({"id":2,"dartaNumber":2,"receiverName":"सीता श्रेष्ठ"})"
                           << QStringList{"दर्ता नं.: 2", "श्री सीता श्रेष्ठ,"}
                           << QStringList{"चलानी नं.: 2"};
    QTest::newRow("chalani") << false
                             << R"({"id":5,"chalaniNumber":"C-3","receiverInfo":"अर्थ मन्त्रालय"})"
                             << QStringList{"चलानी नं.: C-3", "श्री अर्थ मन्त्रालय,"}
                             << QStringList{"दर्ता नं.: C-3"};
    // The empty name counts as present, so there is no addressee, and receiverInfo appears on a
    // line of its own. The bare श्री is listed as well, so that the title may not stay behind
    // alone when name and comma are gone.
    QTest::newRow("empty receiver name")
        << true << R"({"dartaNumber":7,"receiverName":"","receiverInfo":"जिल्ला प्रशासन कार्यालय"})"
        << QStringList{"दर्ता नं.: 7", "जिल्ला प्रशासन कार्यालय"} << QStringList{"श्री ,", "श्री"};
    QTest::newRow("no receiver at all")
        << false << R"({"chalaniNumber":8})" << QStringList{"चलानी नं.: 8"}
        << QStringList{"श्री ,", "श्री"};
}

void TestWordLetter::packagedLetterLines()
{
    QFETCH(bool, isDarta);
    QFETCH(QString, record);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    const QString xml = documentOf(
        generateWordBytesFrom(loadTemplate(), isDarta ? RegisterKind::Darta : RegisterKind::Chalani,
                              Record::parse(record.toStdString())));
    // Each paragraph's text: its runs' texts joined.
    QStringList lines;
    // The character class after w:p keeps this from starting at other elements whose names begin
    // the same way, such as w:pPr, and the lazy match ends at the first closing tag.
    static const QRegularExpression paragraph(QStringLiteral("<w:p[ >].*?</w:p>"));
    static const QRegularExpression text(QStringLiteral("<w:t[^>]*>([^<]*)</w:t>"));
    for (auto p = paragraph.globalMatch(xml); p.hasNext();) {
        QString line;
        const QString par = p.next().captured(0);
        // Word may spread one visible line over several runs, so the pieces are joined before a
        // line is compared. Searching the XML for the whole line could miss it.
        for (auto t = text.globalMatch(par); t.hasNext();)
            line += t.next().captured(1);
        lines << line.trimmed();
    }
    for (const QString &line : shown)
        QVERIFY2(lines.contains(line), qPrintable(lines.join(u'|')));
    for (const QString &line : notShown)
        QVERIFY2(!lines.contains(line), qPrintable(lines.join(u'|')));
}

void TestWordLetter::templateFailures_data()
{
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<QString>("message");

    QList<NewEntry> noDocument = templateEntries();
    noDocument.removeAt(2);
    QTest::newRow("no document part") << makeZip(noDocument) << QString(kDocumentNotFound);
    QList<NewEntry> otherCase = templateEntries();
    otherCase[2].name = QStringLiteral("Word/Document.xml");
    QTest::newRow("name differs in case") << makeZip(otherCase) << QString(kDocumentNotFound);
    QList<NewEntry> nested = templateEntries();
    nested[2].name = QStringLiteral("x/word/document.xml");
    QTest::newRow("name is not the whole name") << makeZip(nested) << QString(kDocumentNotFound);
    QTest::newRow("not a ZIP file") << QByteArray("plain text, not a zip")
                                    << QStringLiteral("The template is not a readable ZIP file");
    // C3 opens a two-byte sequence, but 28, an opening bracket, cannot continue one. The generator
    // must refuse such a part and not put a replacement character into the letter.
    QTest::newRow("malformed UTF-8 in the document part")
        << makeZip(templateEntries("<w:t>\xC3\x28 {{subject}}</w:t>"))
        << QStringLiteral("The document part is not valid UTF-8");
}

void TestWordLetter::templateFailures()
{
    QFETCH(QByteArray, templateBytes);
    QFETCH(QString, message);
    try {
        (void)generateWordBytesFrom(templateBytes, RegisterKind::Darta, json(R"({"subject":"x"})"));
        QFAIL("no error raised");
    } catch (const DocumentError &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestWordLetter::fileNames_data()
{
    QTest::addColumn<bool>("isDarta");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("darta number") << true << R"({"dartaNumber":45,"id":1})"
                                  << "Darta_45.docx";
    QTest::newRow("chalani id when the number is missing") << false << R"({"id":7})"
                                                           << "Chalani_7.docx";
    QTest::newRow("neither: record") << false << "{}"
                                     << "Chalani_record.docx";
    // A number counts as blank when nothing is left after dots and blanks are trimmed from its
    // ends. The choice then goes on to the id, and to the word "record" if that is blank as well,
    // so the name has some text after the register.
    QTest::newRow("blank number: id") << true << R"({"dartaNumber":"","id":5})"
                                      << "Darta_5.docx";
    QTest::newRow("null number: id") << true << R"({"dartaNumber":null,"id":8})"
                                     << "Darta_8.docx";
    QTest::newRow("number of only dots and blanks: id") << true << R"({"dartaNumber":" . ","id":4})"
                                                        << "Darta_4.docx";
    QTest::newRow("blank number, blank id: record") << false << R"({"chalaniNumber":"  ","id":""})"
                                                    << "Chalani_record.docx";
    QTest::newRow("the other register's number is not used")
        << false << R"({"dartaNumber":3,"id":"17"})"
        << "Chalani_17.docx";
    QTest::newRow("Devanagari number kept") << true << R"({"dartaNumber":"२०८१-४५"})"
                                            << "Darta_२०८१-४५.docx";
    // Each slash becomes an underscore and the dots at the start are dropped: ../../etc/passwd
    // turns into .._.._etc_passwd and then into _.._etc_passwd. The two dots left inside no longer
    // stand beside a separator.
    QTest::newRow("path separators cleaned") << true << R"({"dartaNumber":"../../etc/passwd"})"
                                             << "Darta__.._etc_passwd.docx";
    // Once the JSON escapes are undone the number is twelve characters long. The colon, both
    // backslashes and the last six characters each give one underscore, and neighbouring
    // underscores are not merged.
    QTest::newRow("Windows path and reserved characters")
        << true << R"({"dartaNumber":"C:\\x\\y*?\"<>|"})"
        << "Darta_C__x_y______.docx";
    QTest::newRow("control characters") << true << R"({"dartaNumber":"a\tb\nc"})"
                                        << "Darta_a_b_c.docx";
    QTest::newRow("trailing dots and blanks dropped") << false << R"({"chalaniNumber":" 12. "})"
                                                      << "Chalani_12.docx";
    // Numbers restart each fiscal year: the year keeps two years' letters apart.
    QTest::newRow("fiscal year 2081/82")
        << true << R"({"dartaNumber":12,"financialYear":"2081/82"})"
        << "Darta_12_2081-82.docx";
    QTest::newRow("the same number in 2082/83")
        << true << R"({"dartaNumber":12,"financialYear":"2082/83"})"
        << "Darta_12_2082-83.docx";
    QTest::newRow("fiscal year from financial_year after a null financialYear")
        << false << R"({"chalaniNumber":3,"financialYear":null,"financial_year":"2080/81"})"
        << "Chalani_3_2080-81.docx";
    QTest::newRow("blank fiscal year: financial_year")
        << false << R"({"chalaniNumber":3,"financialYear":" ","financial_year":"2080/81"})"
        << "Chalani_3_2080-81.docx";
    // The slash in a year turns into a hyphen, where one in a number turns into an underscore. The
    // Devanagari digits need no change.
    QTest::newRow("Devanagari fiscal year kept")
        << true << R"({"dartaNumber":"४५","financialYear":"२०८१/८२"})"
        << "Darta_४५_२०८१-८२.docx";
    QTest::newRow("id and fiscal year") << false << R"({"id":7,"financialYear":"2081/82"})"
                                        << "Chalani_7_2081-82.docx";
    QTest::newRow("no number, fiscal year") << true << R"({"financialYear":"2081/82"})"
                                            << "Darta_record_2081-82.docx";
    QTest::newRow("blank fiscal year: none") << true << R"({"dartaNumber":5,"financialYear":" . "})"
                                             << "Darta_5.docx";
    // The backslash, the colon and the star each become an underscore and the leading dots go,
    // giving _2081_82_. Joined to the number with the usual underscore, this makes two in a row
    // after the 5.
    QTest::newRow("fiscal year cleaned as the number is")
        << true << R"({"dartaNumber":5,"financialYear":"..\\2081:82*"})"
        << "Darta_5__2081_82_.docx";
}

void TestWordLetter::fileNames()
{
    QFETCH(bool, isDarta);
    QFETCH(QString, record);
    QFETCH(QString, fileName);
    const QString name = letterFileName(isDarta ? RegisterKind::Darta : RegisterKind::Chalani,
                                        Record::parse(record.toStdString()));
    QCOMPARE(name, fileName);
    const QString folder = QDir::tempPath();
    const QString path = pathInFolder(folder, name);
    QCOMPARE(QFileInfo(path).fileName(), fileName);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

void TestWordLetter::todayIsTheDayInNepal()
{
    const QByteArray tpl = makeZip(templateEntries("<w:t>{{today_bs}}</w:t>"));
    auto nepalToday = [] {
        // 20700 seconds are 5 hours 45 minutes, Nepal's lead over UTC, so the date of the shifted
        // UTC time is the day in Nepal whatever the machine's own zone.
        return bs::shownText(
            *bs::BsCalendar::fromGregorian(QDateTime::currentDateTimeUtc().addSecs(20700).date()));
    };
    const QString before = nepalToday();
    const QString xml =
        documentOf(generateWordBytesFrom(tpl, RegisterKind::Darta, Record::object()));
    const QString after = nepalToday(); // the day may turn while it runs
    QVERIFY2(xml == "<w:t>" + before + "</w:t>" || xml == "<w:t>" + after + "</w:t>",
             qPrintable(xml));
}

// What was written at a path is remembered through the preferences' JSON;
// writing there again is asked about unless the file is exactly that.
void TestWordLetter::keepOrReplace_data()
{
    QTest::addColumn<QString>("change"); // what happens to the file after it was written
    QTest::addColumn<bool>("asks");
    QTest::newRow("no file") << "remove" << false;
    QTest::newRow("written, unchanged") << "none" << false;
    QTest::newRow("written, then edited") << "append" << true;
    QTest::newRow("edited in place: same size and time, other bytes") << "same size" << true;
    QTest::newRow("saved again unchanged: a new time") << "touch" << true;
    QTest::newRow("a file this client never wrote") << "never written" << true;
    QTest::newRow("remembered in an unreadable entry") << "garbled" << true;
}

void TestWordLetter::keepOrReplace()
{
    QFETCH(QString, change);
    QFETCH(bool, asks);
    QTemporaryDir dir;
    const QString path = pathInFolder(dir.path(), QStringLiteral("Darta_12_2081-82.docx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK the letter as written");
    file.close();
    const QDateTime written = QFileInfo(path).lastModified();
    WrittenLetters memory;
    // The description is taken before the changes below, so it stands for the file as written.
    // Without this step the same unchanged file must lead to a question.
    if (change != u"never written") memory.remember(path, *describeFile(path));
    QByteArray stored = memory.toJson();
    // Renaming the key spoils the entry but leaves the JSON itself readable. An entry that cannot
    // be understood has to count as no memory at all, which leads to the question and not to a
    // silent overwrite.
    if (change == u"garbled") stored.replace("sha256", "sha-256");

    auto setTime = [&](const QDateTime &t) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(t, QFileDevice::FileModificationTime));
        file.close();
    };
    if (change == u"remove") {
        QVERIFY(QFile::remove(path));
    } else if (change == u"append") {
        QVERIFY(file.open(QIODevice::Append));
        file.write(" and the clerk's edit");
        file.close();
    } else if (change == u"same size") {
        // ReadWrite does not empty the file as WriteOnly would. The 13 new bytes go over the first
        // 13 of 24, so the size is unchanged, and with the old time set back only the contents can
        // give the edit away.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("PK THE LETTER");
        file.close();
        setTime(written);
    } else if (change == u"touch") {
        // The bytes are the same but the time is a minute earlier: a different time is enough to
        // ask, even where the contents would match.
        setTime(written.addSecs(-60));
    }
    QCOMPARE(needsKeepOrReplace(WrittenLetters::fromJson(stored), path), asks);
}

void TestWordLetter::keptBothPaths()
{
    QTemporaryDir dir;
    const QString path = pathInFolder(dir.path(), QStringLiteral("Darta_12_2081-82.docx"));
    const QString second = pathInFolder(dir.path(), QStringLiteral("Darta_12_2081-82 (2).docx"));
    // Nothing exists at either path yet, and still the answer is (2): the path handed in is not
    // given back even when it is free.
    QCOMPARE(keptBothPath(path), second);
    QFile file(second);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(keptBothPath(path),
             pathInFolder(dir.path(), QStringLiteral("Darta_12_2081-82 (3).docx")));

    // Paths whose files are gone are not kept for ever.
    WrittenLetters memory;
    memory.remember(second, *describeFile(second));
    // A made-up description for a path that has no file. forgetMissing() has to drop this entry
    // and keep the one for the second path, whose file was created above.
    memory.remember(path, WrittenFile{1, 2, "ab"});
    memory.forgetMissing();
    QCOMPARE(memory.size(), 1);
    QVERIFY(memory.lastWritten(second));
}

QTEST_GUILESS_MAIN(TestWordLetter)
#include "tst_wordletter.moc"
