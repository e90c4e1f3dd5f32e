// The export files: the exact CSV bytes of a small register, formula
// neutralisation, the XLSX workbook read back, the cell limit, and the
// choice of format and the atomic write.
#include "documents/documenterror.h"
#include "documents/spreadsheetfile.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <sys/stat.h>
#include <time.h>

using namespace documents;

namespace {

std::vector<qsizetype> allRows(const ExportSheet &sheet)
{
    std::vector<qsizetype> rows;
    for (qsizetype i = 0; i < sheet.rowCount(); ++i)
        rows.push_back(i);
    return rows;
}

// Three records chosen for the fallbacks and choices they force: one filled almost throughout, one
// with no keys at all, and one with values that begin with a sign or an at sign. In the first,
// department.name must win over departmentName; in the last, createdBy is plain text instead of an
// object and attachedFile has blanks to trim. csvBytes() spells out the result, so a change here
// has to be made there too.
ExportSheet smallRegister()
{
    return ExportSheet::fromRecords({
        Record::parse(
            "{\"dartaNumber\":45,\"subject\":\"बजेट \\\"तत्काल\\\", भाग १\\nदोस्रो लाइन\",\n"
            "            "
            "\"documentDate\":\"2024-06-02\",\"receiverInfo\":\"=HYPERLINK(\\\"x\\\")\","
            "\"remarks\":\"-5\",\n"
            "            "
            "\"createdBy\":{\"email\":\"ram@example.np\"},\"department\":{\"name\":\"प्रशासन\"},\n"
            "            \"departmentName\":\"other\",\"financialYear\":\"२०८१/८२\",\n"
            "            \"createdAt\":\"2024-06-01T20:00:00Z\",\"updatedAt\":\"२०८१-०२-२०\"}"),
        Record::object(),
        Record::parse(
            "{\"chalaniNumber\":\"+9779841000000\",\"subject\":\"@sum\",\"remarks\":\"-\",\n"
            "            \"attachedFile\":\" https://x.np/a.pdf \",\"createdBy\":\"सीता\"}"),
    });
}

// A ZIP file that cannot be opened, a name it does not hold and an entry without bytes all give an
// empty array. readSheet() relies on this to tell that a workbook has no shared strings.
QByteArray zipEntry(const QString &path, const QString &name)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name)) return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The cells of the first sheet as text, by row, read from the XML itself
// (inline strings and shared strings both understood). `types` gets every
// cell's type attribute.
QList<QStringList> readSheet(const QString &path, QSet<QString> *types)
{
    QStringList shared;
    const QByteArray sst = zipEntry(path, QStringLiteral("xl/sharedStrings.xml"));
    if (!sst.isEmpty()) {
        QXmlStreamReader x(sst);
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            // One shared string may be split into several text runs, so they are joined into a
            // single entry. Entries keep their file order because cells refer to them by index.
            if (x.isStartElement() && x.name() == u"si")
                inSi = true, current.clear();
            else if (x.isStartElement() && x.name() == u"t" && inSi)
                current += x.readElementText();
            else if (x.isEndElement() && x.name() == u"si")
                inSi = false, shared << current;
        }
    }
    QList<QStringList> rows;
    QXmlStreamReader x(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString type;
    int column = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            rows.append(QStringList());
        } else if (x.isStartElement() && x.name() == u"c") {
            // The type is kept for the v element that follows, whose number is an index into the
            // shared strings only for type "s". A cell without the attribute puts an empty string
            // into types.
            type = x.attributes().value(QLatin1String("t")).toString();
            types->insert(type);
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            // Only the first letter of the reference is read, so "C5" gives 2. That covers the
            // eleven columns A to K, and the export must stay within column Z for this reader to
            // place its cells.
            column = ref.front().unicode() - u'A';
            // A workbook may leave out empty cells, so the gap before this column is filled: with
            // one cell read and D next, two empty strings are added and D's text lands at index 3.
            while (rows.last().size() < column)
                rows.last() << QString();
        } else if (x.isStartElement() && x.name() == u"t") {
            rows.last() << x.readElementText();
        } else if (x.isStartElement() && x.name() == u"v" && type == u"s") {
            rows.last() << shared.value(x.readElementText().toInt());
        }
    }
    // Cells missing at the end of a row have no later cell to set off the filling above.
    for (QStringList &r : rows)
        while (r.size() < kExportColumnCount)
            r << QString();
    return rows;
}

} // namespace

class TestSpreadsheetFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void csvBytes();
    void csvRunsAcrossPieces();
    void formulaGuard_data();
    void formulaGuard();
    void xlsxCellsReadBack();
    void xlsxCellLimit();
    void formatByName_data();
    void formatByName();
    void failedWriteLeavesNothing_data();
    void failedWriteLeavesNothing();
    void writesOnlyOverRegularFiles_data();
    void writesOnlyOverRegularFiles();
};

void TestSpreadsheetFile::initTestCase()
{
    // With the local zone fixed to UTC, results do not depend on the machine. It also makes
    // createdAt in smallRegister() telling: 20:00 UTC on 1 June is 01:45 on 2 June in Nepal, so
    // the expected २०८१-०२-२० can come only from Nepal's day, not from the local one.
    qputenv("TZ", "UTC");
    tzset();
}

void TestSpreadsheetFile::csvBytes()
{
    const ExportSheet sheet = smallRegister();
    // The whole file, byte for byte: a UTF-8 byte-order mark, the header, then the records, with
    // quotes round every field and a bare line feed after each record. The first record covers two
    // lines, since the line break in its subject is kept inside the quotes.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\"दर्ता/चलानी नं\",\"विषय\",\"कागजात मिति\",\"प्राप्तकर्ता / पठाउने\",\"कैफियत\",\"संलग्न "
        "फाइल\",\"सिर्जना गर्ने\",\"विभाग\",\"आर्थिक वर्ष\",\"सिर्जना मिति\",\"अपडेट मिति\""
        "\n"
        "\"45\",\"बजेट \"\"तत्काल\"\", भाग १"
        "\n"
        "दोस्रो "
        "लाइन\",\"२०८१-०२-२०\",\"'=HYPERLINK(\"\"x\"\")\",\"-5\",\"No\",\"ram@example.np\","
        "\"प्रशासन\",\"२०८१/८२\",\"२०८१-०२-२०\",\"२०८१-०२-२०\""
        "\n"
        "\"\",\"\",\"N/A\",\"\",\"\",\"No\",\"-\",\"-\",\"-\",\"N/A\",\"N/A\""
        "\n"
        "\"+9779841000000\",\"'@sum\",\"N/A\",\"\",\"-\",\"https://x.np/"
        "a.pdf\",\"सीता\",\"-\",\"-\",\"N/A\",\"N/A\""
        "\n";
    QCOMPARE(buildCsv(sheet, allRows(sheet)), expected);
    // The rows given, in the order given.
    const QByteArray two = buildCsv(sheet, {2, 1});
    QVERIFY(two.endsWith("\"+9779841000000\",\"'@sum\",\"N/A\",\"\",\"-\",\"https://x.np/a.pdf\","
                         "\"सीता\",\"-\",\"-\",\"N/A\",\"N/A\"\n\"\",\"\",\"N/A\",\"\",\"\",\"No\","
                         "\"-\",\"-\",\"-\",\"N/A\",\"N/A\"\n"));
    QVERIFY(!two.contains('\r'));
}

void TestSpreadsheetFile::csvRunsAcrossPieces()
{
    // Consecutive rows whose lines lie in two pieces of the sheet.
    std::vector<Record> records;
    const qsizetype n = ExportSheet::kPieceRows + 10;
    for (qsizetype i = 0; i < n; ++i) {
        Record r = Record::object();
        r["dartaNumber"] = i;
        records.push_back(std::move(r));
    }
    const ExportSheet sheet = ExportSheet::fromRecords(records);
    const qsizetype edge = ExportSheet::kPieceRows;
    // runEnd() gives the index just past the last row lying in the same piece as the given one. A
    // row three before the boundary therefore stops at the boundary, and the first row after it
    // runs to the end of the sheet.
    QCOMPARE(sheet.runEnd(edge - 3), edge);
    QCOMPARE(sheet.runEnd(edge), n);
    // The second selection crosses the boundary and then jumps back to row 3, so neighbouring rows
    // may be copied in one go only up to the end of a piece or of a consecutive stretch. The
    // expected text is put together line by line from csvLine(), which includes the line feed.
    for (const std::vector<qsizetype> &rows :
         {allRows(sheet), std::vector<qsizetype>{edge - 2, edge - 1, edge, edge + 1, 3}}) {
        const QByteArray csv = buildCsv(sheet, rows);
        QByteArray lines;
        for (const qsizetype r : rows)
            lines += QByteArray(sheet.csvLine(r).data(), qsizetype(sheet.csvLine(r).size()));
        QVERIFY(csv.endsWith(lines));
        QCOMPARE(csv.count('\n'), qsizetype(rows.size()) + 1); // and the header
    }
    // Row n carries the number n, so the first row of the second piece shows whether an index is
    // turned into the right place within its piece.
    QVERIFY(sheet.csvLine(edge).starts_with("\"" + std::to_string(edge) + "\","));
}

void TestSpreadsheetFile::formulaGuard_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("equals") << QByteArray("=1+1") << QByteArray("\"'=1+1\"");
    QTest::newRow("plus text") << QByteArray("+cmd") << QByteArray("\"'+cmd\"");
    QTest::newRow("minus text") << QByteArray("-2+3") << QByteArray("\"'-2+3\"");
    QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("\"'@SUM(A1)\"");
    QTest::newRow("tab") << QByteArray("\t=x") << QByteArray("\"'\t=x\"");
    QTest::newRow("carriage return") << QByteArray("\r=x") << QByteArray("\"'\r=x\"");
    // The guard goes in front of the raw value before the quotes are doubled and added, so the
    // apostrophe ends up inside the field's outer quotes.
    QTest::newRow("guard, then quotes doubled")
        << QByteArray("=\"a\"") << QByteArray("\"'=\"\"a\"\"\"");
    QTest::newRow("negative number stays") << QByteArray("-5") << QByteArray("\"-5\"");
    QTest::newRow("phone number with plus stays")
        << QByteArray("+9779841000000") << QByteArray("\"+9779841000000\"");
    QTest::newRow("signed decimal stays") << QByteArray("-12.50") << QByteArray("\"-12.50\"");
    QTest::newRow("the dash fallback stays") << QByteArray("-") << QByteArray("\"-\"");
    QTest::newRow("sign without digits") << QByteArray("+") << QByteArray("\"'+\"");
    // A signed value stays as it is when it is a whole number or has digits after its decimal
    // point, so -12.50 passes while -5. and a lone + get the apostrophe. The single dash is let
    // through on its own account, as the export uses it for missing values.
    QTest::newRow("decimal point without digits") << QByteArray("-5.") << QByteArray("\"'-5.\"");
    QTest::newRow("two signs") << QByteArray("+-5") << QByteArray("\"'+-5\"");
    QTest::newRow("equals inside is harmless") << QByteArray("a=b") << QByteArray("\"a=b\"");
    QTest::newRow("leading blank then equals") << QByteArray(" =x") << QByteArray("\" =x\"");
    QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
    // A value that starts with an apostrophe is guarded as the rest would be, so that the
    // import, which takes one off exactly then, gives back every value.
    QTest::newRow("apostrophe before a number stays") << QByteArray("'-5") << QByteArray("\"'-5\"");
    // The leading apostrophe is looked past: what remains is =x, which needs a guard, so one more
    // is added and the import takes it off again. In the row above the rest is -5, a plain number,
    // so nothing is added and the import must remove nothing.
    QTest::newRow("apostrophe before a formula") << QByteArray("'=x") << QByteArray("\"''=x\"");
    QTest::newRow("apostrophes only stay") << QByteArray("''") << QByteArray("\"''\"");
}

void TestSpreadsheetFile::formulaGuard()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, field);
    QByteArray out;
    appendCsvField(out, std::string_view(value.constData(), size_t(value.size())));
    QCOMPARE(out, field);
}

void TestSpreadsheetFile::xlsxCellsReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Darta_Export.xlsx"));
    const ExportSheet sheet = smallRegister();
    writeXlsx(path, sheet, allRows(sheet));

    QSet<QString> types;
    const QList<QStringList> rows = readSheet(path, &types);
    QCOMPARE(rows.size(), 4);
    const auto &h = exportHeaders();
    QCOMPARE(rows[0], QStringList(h.begin(), h.end()));
    // Row r of the sheet is row r + 1 of the workbook, after the header. The first record's
    // receiver must read =HYPERLINK("x") here, without the apostrophe it has in csvBytes().
    for (qsizetype r = 0; r < sheet.rowCount(); ++r) {
        QStringList expected;
        for (int c = 0; c < kExportColumnCount; ++c)
            expected << sheet.fileText(r, c); // string cells need no formula guard
        QCOMPARE(rows[r + 1], expected);
    }
    const QSet<QString> stringTypes = {"inlineStr", "s", "str"};
    // The difference holds whatever types are left over, so a single numeric, boolean or untyped
    // cell is enough to fail the test.
    QVERIFY2((types - stringTypes).isEmpty(), "every cell is a string cell");
    // Nothing but the workbook is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Darta_Export.xlsx"});
}

void TestSpreadsheetFile::xlsxCellLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    Record r = Record::object();
    // With the limit of 32767 named in the warning this makes 32766 + 3 = 32769 characters, two
    // too many. The different letters at the end show where the cut falls: ख has to stay as the
    // last character, and ग and घ have to go.
    const QString subject = QString(kXlsxCellLimit - 1, QChar(u'क')) + u'ख' + u'ग' + u'घ';
    r["subject"] = subject.toStdString();
    const ExportSheet sheet = ExportSheet::fromRecords({r});
    // This must be set up before the write, and the test fails if the warning never comes.
    // Positions count from 1 with the header as row 1, so the record's subject is at row 2, column
    // 2.
    QTest::ignoreMessage(QtWarningMsg,
                         "cell at row 2, column 2 cut to 32767 characters (was 32769)");
    writeXlsx(path, sheet, {0});
    QSet<QString> types;
    const QList<QStringList> rows = readSheet(path, &types);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][1].size(), kXlsxCellLimit);
    QCOMPARE(rows[1][1], subject.left(kXlsxCellLimit));
}

void TestSpreadsheetFile::formatByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isXlsx");
    QTest::newRow("csv") << "a.csv" << false;
    QTest::newRow("xlsx") << "a.xlsx" << true;
    QTest::newRow("XLSX in capitals") << "A.XLSX" << true;
    QTest::newRow("another extension is CSV") << "a.txt" << false;
    QTest::newRow("no extension is CSV") << "export" << false;
    QTest::newRow("xlsx not at the end") << "a.xlsx.csv" << false;
}

void TestSpreadsheetFile::formatByName()
{
    QFETCH(QString, name);
    QFETCH(bool, isXlsx);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // A file with other contents already stands at the path, so each row also shows that the
    // export replaces it whole.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    const ExportSheet sheet = smallRegister();
    writeExport(path, sheet, allRows(sheet));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (isXlsx) {
        QVERIFY(bytes.startsWith("PK\x03\x04"));
    } else {
        QCOMPARE(bytes, buildCsv(sheet, allRows(sheet)));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSpreadsheetFile::failedWriteLeavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "out.csv";
    QTest::newRow("xlsx") << "out.xlsx";
}

void TestSpreadsheetFile::failedWriteLeavesNothing()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The folder "missing" does not exist, so the file cannot be created. The writer must not make
    // the folder itself either, which the final listing would show.
    const QString path = dir.filePath(QStringLiteral("missing/") + name);
    const ExportSheet sheet = smallRegister();
    try {
        writeExport(path, sheet, allRows(sheet));
        QFAIL("no error raised");
    } catch (const DocumentError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QDir(dir.path())
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                .isEmpty());
}

void TestSpreadsheetFile::writesOnlyOverRegularFiles_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    // Three writers times three targets give nine rows. The link rows ask that the check look at
    // what the link points to, since the expected message is the one for the pipe.
    for (const char *writer : {"csv", "xlsx", "bytes"}) {
        QTest::addRow("%s over a folder", writer) << writer << "folder"
                                                  << "it is a folder";
        QTest::addRow("%s over a pipe", writer) << writer << "pipe"
                                                << "not a regular file";
        QTest::addRow("%s over a link to a pipe", writer) << writer << "link"
                                                          << "not a regular file";
    }
}

// The rename of an atomic write replaces whatever the name holds: a pipe
// stands here for the devices and other special files it would replace.
void TestSpreadsheetFile::writesOnlyOverRegularFiles()
{
    QFETCH(QString, writer);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QFile::link(pipe, dir.filePath(QStringLiteral("link"))));
    const QString path = dir.filePath(target);
    const QStringList before =
        QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);

    const ExportSheet sheet = smallRegister();
    try {
        if (writer == "csv")
            writeCsv(path, sheet, allRows(sheet));
        else if (writer == "xlsx")
            writeXlsx(path, sheet, allRows(sheet));
        else
            writeFileAtomically(path, QByteArrayLiteral("letter"));
        QFAIL("no error raised");
    } catch (const DocumentError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // QDir lists pipes only when QDir::System is asked for, so the listings before and after
    // cannot vouch for the pipe. It is looked at on its own and must still be neither file nor
    // folder.
    const QFileInfo pipeInfo(pipe);
    QVERIFY(pipeInfo.exists() && !pipeInfo.isFile() && !pipeInfo.isDir());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link"))).isSymLink());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             before);
}

QTEST_GUILESS_MAIN(TestSpreadsheetFile)
#include "tst_spreadsheetfile.moc"
