// Hostile record texts through the public core paths: the list reader, the
// register views, the Word letter, the CSV and XLSX exports and the file
// names. Each text is put in a record as the server would send it, and each
// path must keep it intact (or neutralised where it is meant to be) and
// produce well-formed, safe output.

#include "attachments/attachment.h"
#include "backend/registers/registryservice.h"
#include "base/serviceerror.h"
#include "documents/exportcolumns.h"
#include "documents/filenames.h"
#include "documents/spreadsheetfile.h"
#include "documents/wordletter.h"
#include "records/record.h"
#include "records/recordlist.h"
#include "registersearch.h"
#include "views/registerview.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

QByteArray zipEntry(const QByteArray &zip, const QString &name)
{
    QBuffer buffer;
    buffer.setData(zip);
    QuaZip z(&buffer);
    if (!z.open(QuaZip::mdUnzip) || !z.setCurrentFile(name)) return {};
    QuaZipFile f(&z);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The character data of an XML text, or an error message.
QString xmlCharacters(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters) text += reader.text();
    }
    if (reader.hasError()) *error = reader.errorString();
    return text;
}

// The fields of a CSV text (RFC 4180 quoting), row by row.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// What XML 1.0 can hold of a text (the letter drops the rest), with line
// ends as an XML reader gives them.
QString xmlSafe(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') out += c;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

const QString kMegabyte = QString(1 << 20, u'क');

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT
private slots:
    void loneSurrogates_data();
    void loneSurrogates();
    void oddNumbers_data();
    void oddNumbers();
    void texts_data();
    void texts();
    void fileNames_data();
    void fileNames();
};

void TestHostile::loneSurrogates_data()
{
    QTest::addColumn<QByteArray>("escaped"); // the subject as JSON string content
    QTest::addColumn<QString>("expected");
    const QString fffd(QChar(QChar::ReplacementCharacter));
    QTest::newRow("high alone") << QByteArray(R"(bad \ud800 here)")
                                << QStringLiteral("bad %1 here").arg(fffd);
    QTest::newRow("low alone") << QByteArray(R"(\udc00)") << fffd;
    QTest::newRow("high at the end") << QByteArray(R"(x\uDBFF)") << QStringLiteral("x") + fffd;
    QTest::newRow("two highs") << QByteArray(R"(\ud800\ud801)") << fffd + fffd;
    QTest::newRow("high then a non-surrogate escape")
        << QByteArray(R"(\ud800\u0041)") << fffd + QStringLiteral("A");
    QTest::newRow("reversed pair") << QByteArray(R"(\ude00\ud83d)") << fffd + fffd;
    QTest::newRow("a proper pair stays")
        << QByteArray(R"(\ud83d\ude00)") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("pair after a lone high")
        << QByteArray(R"(\ud800\ud83d\ude00)") << fffd + QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("escaped backslash before u stays text")
        << QByteArray(R"(\\ud800)") << QStringLiteral("\\ud800");
    QTest::newRow("escaped quote then a lone low")
        << QByteArray(R"(\"\udfff)") << QStringLiteral("\"") + fffd;
}

void TestHostile::loneSurrogates()
{
    QFETCH(QByteArray, escaped);
    QFETCH(QString, expected);
    const QByteArray list = R"([{"id":1,"subject":")" + escaped + R"("},{"id":2,"subject":"ok"}])";

    // One such record leaves the register readable, and the record itself too.
    const RecordList records = RecordList::fromJson(list);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.text(0, RecordList::Subject), expected);
    QCOMPARE(records.text(1, RecordList::Subject), QStringLiteral("ok"));
    QCOMPARE(records::textOf(records.record(0), "subject"), expected);
    // The cache text made from it reads back the same.
    QCOMPARE(RecordList::fromJson(records.toJsonArray()).text(0, RecordList::Subject), expected);
    // Wrapped in {data: [...]} as well.
    const RecordList wrapped = RecordList::fromJson(R"({"data":)" + list + "}");
    QCOMPARE(wrapped.text(0, RecordList::Subject), expected);

    // The single-record readers (created and updated records) agree.
    const QByteArray one = R"({"id":1,"subject":")" + escaped + R"("})";
    QCOMPARE(records::textOf(records::parseJson(one), "subject"), expected);
    QCOMPARE(records::textOf(RegistryService::updatedRecordFromBody(R"({"data":)" + one + "}"),
                             "subject"),
             expected);
}

void TestHostile::oddNumbers_data()
{
    QTest::addColumn<QByteArray>("value"); // a member value of the first record
    QTest::addColumn<bool>("readable");
    QTest::newRow("integer beyond 64 bits") << QByteArray("43333333333333333333333333333") << true;
    QTest::newRow("negative beyond 64 bits") << QByteArray("-99999999999999999999999") << true;
    QTest::newRow("exponent beyond double (no parser reads it)") << QByteArray("1e999") << false;
    QTest::newRow("big integer nested too deep")
        << QByteArray(2000, '[') + "1" + QByteArray(2000, ']') + ",\"n\":99999999999999999999999"
        << false;
    QTest::newRow("leading zero is still refused") << QByteArray("0123") << false;
}

void TestHostile::oddNumbers()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, readable);
    const QByteArray json = R"([{"id":1,"x":)" + value + R"(},{"id":2,"subject":"ok"}])";
    try {
        const RecordList list = RecordList::fromJson(json);
        QVERIFY(readable);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.text(0, RecordList::Id), QStringLiteral("1"));
        QCOMPARE(list.text(1, RecordList::Subject), QStringLiteral("ok"));
        QVERIFY(list.record(0).contains("x"));
        // Its cache text reads back as the same two records.
        QCOMPARE(RecordList::fromJson(list.toJsonArray()).size(), 2);
    } catch (const ServiceError &e) {
        QVERIFY2(!readable, e.what());
        QCOMPARE(e.kind(), ServiceError::Kind::Decode);
    }
}

void TestHostile::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("1 MB subject") << kMegabyte;
    QTest::newRow("control characters") << QStringLiteral("a\x01"
                                                          "b\x08"
                                                          "c\x0b"
                                                          "d\x1f"
                                                          "e\te\nf");
    QTest::newRow("NUL inside") << QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    QTest::newRow("right-to-left marks") << QString::fromUtf8("\u202e"
                                                              "fdp.exe\u202c \u200f\u061c"
                                                              "abc\u2066x\u2069");
    QTest::newRow("placeholder text") << QStringLiteral("see {{remarks}} and {{subject}}");
    QTest::newRow("CSV formula =") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    QTest::newRow("CSV formula +") << QStringLiteral("+cmd|' /C calc'!A0");
    QTest::newRow("CSV formula -") << QStringLiteral("-2+3");
    QTest::newRow("CSV formula @") << QStringLiteral("@SUM(A1:A9)");
    QTest::newRow("CSV formula tab") << QStringLiteral("\t=1+1");
    QTest::newRow("XML-breaking") << QStringLiteral(
        "</w:t></w:r><w:r><w:t>x]]><!--<?xml?>&amp;&#0;\"'");
    QTest::newRow("CSV-breaking") << QStringLiteral("a\",\"b\"\n\"c,d\r\n");
    QTest::newRow("path-like") << QStringLiteral("..\\..\\Windows\\System32:evil/../CON");
    QTest::newRow("non-characters") << QString::fromUtf16(u"x\uFFFE\uFFFFy");
}

void TestHostile::texts()
{
    QFETCH(QString, text);
    const QString remarksValue = QStringLiteral("REMARKS-VALUE");
    Record record = {{"id", 7}, {"dartaNumber", "D-7"}};
    record["subject"] = records::jsonString(text);
    record["receiverInfo"] = records::jsonString(text);
    record["documentType"] = records::jsonString(text);
    record["remarks"] = records::jsonString(remarksValue);
    record["documentDate"] = "2024-01-15";

    // The list reader and the views keep the text as it is.
    const RecordList list = RecordList::fromJson("[" + records::toJsonBytes(record) + "]");
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.text(0, RecordList::Subject), text);
    QCOMPARE(records::textOf(list.record(0), "subject"), text);
    if (!text.trimmed().isEmpty()) {
        QCOMPARE(views::formatValue(list.record(0), "subject", views::Emptiness::Trimmed), text);
        const std::vector<qsizetype> found = keptBySearch(list, RegisterKind::Darta, text);
        QCOMPARE(found, std::vector<qsizetype>{0});
    }

    // The letter: well-formed XML showing the text as typed (less what XML
    // cannot hold), and the remarks only where the template has them.
    const QByteArray docx = documents::generateWordBytesFrom(documents::loadTemplate(),
                                                             RegisterKind::Darta, list.record(0));
    const QByteArray xml = zipEntry(docx, QString::fromLatin1(documents::kDocumentPart));
    QVERIFY(!xml.isEmpty());
    QString xmlError;
    const QString shown = xmlCharacters(xml, &xmlError);
    QVERIFY2(xmlError.isEmpty(), qPrintable(xmlError));
    QString expectedInLetter = xmlSafe(text);
    for (QChar &c : expectedInLetter)
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) c = QChar(QChar::ReplacementCharacter);
    QVERIFY(shown.contains(expectedInLetter));
    QCOMPARE(shown.count(remarksValue), 1);

    // CSV: one row, the text in its columns, formulas neutralised.
    const documents::ExportSheet sheet = documents::ExportSheet::fromList(list);
    const QByteArray csv = documents::buildCsv(sheet, {0});
    const QList<QStringList> rows = parseCsv(csv);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].size(), documents::kExportColumnCount);
    const QByteArray utf8 = text.toUtf8();
    const bool guarded =
        documents::needsFormulaGuard(std::string_view(utf8.constData(), size_t(utf8.size())));
    QCOMPARE(rows[1].count(guarded ? QStringLiteral("'") + text : text) >= 1, true);
    // No field runs as a formula: it carries the guard, or needs none.
    for (const QString &field : rows[1]) {
        const QByteArray f = field.toUtf8();
        QVERIFY2(field.startsWith(u'\'') || !documents::needsFormulaGuard(
                                                std::string_view(f.constData(), size_t(f.size()))),
                 qPrintable(field.left(40)));
    }

    // XLSX: a readable workbook whose sheet is well-formed XML, the text in
    // it (cut to the cell limit), never as a formula.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    documents::writeXlsx(path, sheet, {0});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray workbook = file.readAll();
    const QByteArray sheetXml = zipEntry(workbook, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(!sheetXml.isEmpty());
    xmlError.clear();
    const QString cells = xmlCharacters(sheetXml, &xmlError);
    QVERIFY2(xmlError.isEmpty(), qPrintable(xmlError));
    QVERIFY(!sheetXml.contains("<f>"));
    if (text.size() > documents::kXlsxCellLimit) {
        QVERIFY(cells.contains(text.left(documents::kXlsxCellLimit)));
        QVERIFY(!cells.contains(text.left(documents::kXlsxCellLimit + 1)));
    } else if (xmlSafe(text) == text && !text.contains(QChar(0xFFFE))) {
        // (control characters are written as _xHHHH_ escapes, non-characters as U+FFFD)
        QVERIFY(cells.contains(text));
    }
}

void TestHostile::fileNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("parent folders, backslashes") << QStringLiteral("..\\..\\evil");
    QTest::newRow("parent folders, slashes") << QStringLiteral("../../etc/passwd");
    QTest::newRow("absolute path") << QStringLiteral("/tmp/x");
    QTest::newRow("drive and stream") << QStringLiteral("C:\\x:stream");
    QTest::newRow("CON") << QStringLiteral("CON");
    QTest::newRow("NUL with extension") << QStringLiteral("NUL.txt");
    QTest::newRow("only dots") << QStringLiteral("..");
    QTest::newRow("control characters") << QStringLiteral("a\nb\x01");
    QTest::newRow("wildcards and quotes") << QStringLiteral("*?\"<>|");
    QTest::newRow("very long") << QString(5000, u'न');
    QTest::newRow("right-to-left override") << QString::fromUtf8("\u202excod.exe");
}

void TestHostile::fileNames()
{
    QFETCH(QString, number);
    Record record = Record::object();
    record["dartaNumber"] = records::jsonString(number);
    const QString name = documents::letterFileName(RegisterKind::Darta, record);
    QVERIFY2(name.startsWith(QLatin1String("Darta_")), qPrintable(name));
    QVERIFY(name.endsWith(QLatin1String(".docx")));
    for (const QChar c : name) {
        QVERIFY2(c.unicode() >= 0x20 && !QStringLiteral("/\\:*?\"<>|").contains(c),
                 qPrintable(name));
        // Bidirectional controls would let "Darta_\u202excod.exe.docx" show
        // as a program's name.
        const char16_t u = c.unicode();
        QVERIFY2(u != 0x061C && u != 0x200E && u != 0x200F && !(u >= 0x202A && u <= 0x202E) &&
                     !(u >= 0x2066 && u <= 0x2069),
                 qPrintable(name));
    }
    // The prefix keeps reserved device names (CON, NUL, ...) from being the
    // whole base name, and the name stays within common file-system limits.
    QVERIFY(name.size() <= 255);
    QTemporaryDir dir;
    const QString path = documents::pathInFolder(dir.path(), name);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(QFileInfo(path).fileName(), name);

    // An attachment reference of that text is named by its last piece only.
    const QString shownName = attachments::fileName(number);
    QVERIFY(!shownName.contains(u'/') && !shownName.contains(u'\\'));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
