// darta-tool letter and export, run as support staff would: the files they
// write, and on bad input a clear error, a non-zero exit and no output file.
#include "documents/exportcolumns.h"
#include "documents/spreadsheetfile.h"
#include "records/recordlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Runs the built darta-tool as a child process on small JSON files and judges it by its exit code,
// its standard error and the files it leaves. initTestCase writes the inputs into one temporary
// folder that the later tests share. Good runs are checked by unzipping the DOCX or XLSX and
// reading the XML inside, or by comparing the CSV with what the documents code builds in this
// process from the same register. Bad runs use output names starting with "x.", which no good run
// writes, so such a file can only come from a failed run.
const QByteArray kRecord = "{\"id\": 12, \"dartaNumber\": 45, \"subject\": \"R & D <बजेट>\", "
                           "\"receiverInfo\": \"जिल्ला प्रशासन कार्यालय\", \"remarks\": \"छिटो\", "
                           "\"documentDate\": \"2024-06-02\"}";
// Records 1 and 3 have बजेट in the subject and record 2 does not. "C-3" is in capitals, so the
// search for "c-3" in exportFiles finds it only if case is ignored.
const QByteArray kRegister =
    "[{\"dartaNumber\": 1, \"subject\": \"बजेट माग\", \"remarks\": \"=1+1\"},"
    " {\"dartaNumber\": 2, \"subject\": \"बैठक\", \"receiverInfo\": \"वडा कार्यालय\"},"
    " {\"chalaniNumber\": \"C-3\", \"subject\": \"अर्को बजेट\"}]";

// The -1 stands for a run that did not start, crashed or timed out, and so differs from the codes
// 0, 1 and 2 that the tests expect.
struct Run
{
    int exitCode = -1;
    QString err;
};

// The tool is looked for beside the test's own executable, so both have to be built into the same
// folder.
QString tool()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("darta-tool"));
}

Run runTool(const QStringList &args)
{
    QProcess p;
    p.start(tool(), args);
    // False on a timeout and also when the program could not be started. Leaving the function
    // destroys p, which kills a tool that is still running.
    if (!p.waitForFinished(60000)) return {};
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is closed, and its buffer written out, when f goes out of scope, so the tool sees
    // the whole content.
    f.write(bytes);
}

// A missing file reads as empty bytes, so the comparison fails and shows the difference.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDartaToolDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(tool()), qPrintable(tool() + " is not built"));
        QVERIFY(m_dir.isValid());
        write(path("record.json"), kRecord);
        write(path("register.json"), kRegister);
        // The same register under a "data" key, for which the export has to give the same result
        // as for the bare array.
        write(path("wrapped.json"), "{\"data\": " + kRegister + "}");
        // Cut off after the key, so it does not parse.
        write(path("bad.json"), "{\"id\": ");
        // Valid JSON of the wrong shape: neither one record for letter nor a list of objects for
        // export.
        write(path("array.json"), "[1, 2]");
    }

    void letter()
    {
        const Run r = runTool({"letter", "--kind", "darta", path("record.json"), path("a.docx")});
        QCOMPARE(r.exitCode, 0);
        QuaZip zip(path("a.docx"));
        QVERIFY(zip.open(QuaZip::mdUnzip));
        // A DOCX is a zip archive, and this part of it holds the body text.
        QVERIFY(zip.setCurrentFile(QStringLiteral("word/document.xml")));
        QuaZipFile part(&zip);
        QVERIFY(part.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(part.readAll());
        // The subject has &, < and > in it; written unescaped they would break the XML.
        QVERIFY(xml.contains(QStringLiteral("R &amp; D &lt;बजेट&gt;")));
        QVERIFY(xml.contains(QStringLiteral("जिल्ला प्रशासन कार्यालय")));
        // With the brackets around it, 45 has to be the whole text of an element, not digits
        // inside a longer number.
        QVERIFY(xml.contains(QStringLiteral(">45<")));
        // 2024-06-02 in the record becomes 2081-02-20, in Devanagari digits.
        QVERIFY(xml.contains(QStringLiteral(">२०८१-०२-२०<"))); // the letter's date in BS

        // The other kind reads its own number: the record has none, so its id.
        QCOMPARE(
            runTool({"letter", "--kind=chalani", path("record.json"), path("c.docx")}).exitCode, 0);
        QuaZip zip2(path("c.docx"));
        QVERIFY(zip2.open(QuaZip::mdUnzip));
        QVERIFY(zip2.setCurrentFile(QStringLiteral("word/document.xml")));
        QuaZipFile part2(&zip2);
        QVERIFY(part2.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(part2.readAll()).contains(QStringLiteral(">12<")));
    }

    // options go to the tool and search goes to exportSearch in the test, so both must carry the
    // same term. The last two rows cover an option's value given as the next argument and after an
    // equals sign.
    void exportFiles_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("search");
        QTest::newRow("all, bare array") << QStringList{} << "register.json"
                                         << "";
        QTest::newRow("all, under data") << QStringList{} << "wrapped.json"
                                         << "";
        QTest::newRow("search") << QStringList{"--search", "बजेट"} << "register.json"
                                << "बजेट";
        QTest::newRow("search=") << QStringList{"--search=c-3"} << "register.json"
                                 << "c-3";
    }
    void exportFiles()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, input);
        QFETCH(QString, search);
        // Built from the bare array even when the tool reads wrapped.json, so both input forms are
        // held to one result.
        const RecordList list = RecordList::fromJson(kRegister);
        const documents::ExportSheet sheet = documents::ExportSheet::fromList(list);
        const std::vector<qsizetype> rows = documents::exportSearch(list, search);

        const Run csv = runTool(QStringList{"export", "--kind", "darta"} + options +
                                QStringList{path(input), path("out.csv")});
        QCOMPARE(csv.exitCode, 0);
        // Compared byte for byte, so encoding, quoting and line ends count too.
        QCOMPARE(read(path("out.csv")), documents::buildCsv(sheet, rows));

        // Only the number of rows is checked for XLSX; the other kind is passed here so that
        // export is run with both.
        const Run xlsx = runTool(QStringList{"export", "--kind", "chalani"} + options +
                                 QStringList{path(input), path("out.xlsx")});
        QCOMPARE(xlsx.exitCode, 0);
        QuaZip zip(path("out.xlsx"));
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QVERIFY(zip.setCurrentFile(QStringLiteral("xl/worksheets/sheet1.xml")));
        QuaZipFile part(&zip);
        QVERIFY(part.open(QIODevice::ReadOnly));
        // The space after "<row" keeps other tags that begin with "row" out of the count. The
        // header adds one: three chosen records give 3 + 1 = 4.
        QCOMPARE(QString::fromUtf8(part.readAll()).count(QStringLiteral("<row ")),
                 int(rows.size()) + 1);
    }

    // Exit code 2 goes with a wrong command line (kind or option), 1 with input or output that
    // fails. message is a fragment to look for in standard error, not the full text.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter: no such kind")
            << QStringList{"letter", "--kind", "incoming", "record.json", "x.docx"} << "x.docx" << 2
            << "no such kind";
        QTest::newRow("letter: no kind")
            << QStringList{"letter", "record.json", "x.docx"} << "x.docx" << 2 << "--kind";
        QTest::newRow("letter: unreadable JSON")
            << QStringList{"letter", "--kind", "darta", "bad.json", "x.docx"} << "x.docx" << 1
            << "not JSON";
        QTest::newRow("letter: not one record")
            << QStringList{"letter", "--kind", "darta", "array.json", "x.docx"} << "x.docx" << 1
            << "one record";
        QTest::newRow("letter: missing input")
            << QStringList{"letter", "--kind", "darta", "none.json", "x.docx"} << "x.docx" << 1
            << "cannot read";
        // The folder "missing" is never created, so the output cannot be opened there.
        QTest::newRow("letter: unwritable path")
            << QStringList{"letter", "--kind", "darta", "record.json", "missing/x.docx"}
            << "missing/x.docx" << 1 << "cannot write";
        QTest::newRow("export: unreadable JSON")
            << QStringList{"export", "--kind", "darta", "bad.json", "x.csv"} << "x.csv" << 1
            << "not a register";
        QTest::newRow("export: elements not objects")
            << QStringList{"export", "--kind", "darta", "array.json", "x.csv"} << "x.csv" << 1
            << "not a register";
        // "zzz" is in none of the records, and an empty result counts as an error here, not as a
        // file with just a header.
        QTest::newRow("export: nothing matches")
            << QStringList{"export", "--kind", "darta", "--search", "zzz", "register.json", "x.csv"}
            << "x.csv" << 1 << "nothing to export";
        QTest::newRow("export: unwritable csv")
            << QStringList{"export", "--kind", "darta", "register.json", "missing/x.csv"}
            << "missing/x.csv" << 1 << "cannot write";
        QTest::newRow("export: unwritable xlsx")
            << QStringList{"export", "--kind", "chalani", "register.json", "missing/x.xlsx"}
            << "missing/x.xlsx" << 1 << "cannot write";
        QTest::newRow("export: unknown option")
            << QStringList{"export", "--kind", "darta", "--sort", "register.json", "x.csv"}
            << "x.csv" << 2 << "unknown option";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The data rows hold bare names, as the table is written without the folder. Arguments
        // with a file extension get the temporary path; words such as "letter" or "--kind" pass
        // unchanged.
        for (QString &a : args)
            if (a.endsWith(u".json") || a.endsWith(u".docx") || a.endsWith(u".csv") ||
                a.endsWith(u".xlsx"))
                a = path(a);
        const Run r = runTool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The folder is shared by all data rows, so a file left by one bad run would also fail the
        // rows after it that use the same name.
        QVERIFY(!QFileInfo::exists(path(output)));
        // Nothing half-written is left beside the inputs either.
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, as a temporary file may start with a dot. The inputs and
        // the good outputs (a.docx, c.docx, out.csv, out.xlsx) match neither pattern.
        for (const QString &name : left)
            QVERIFY2(!name.contains(u".tmp") && !name.startsWith(u"x."), qPrintable(name));
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// No window is needed, but a core application object is: tool() asks it for the folder of the
// executable.
QTEST_GUILESS_MAIN(TestDartaToolDocuments)
#include "tst_dartatool_documents.moc"
