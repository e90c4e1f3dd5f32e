// darta-tool print and receipt, read back as a reader of the PDF would:
// Poppler's pdftotext for the text layer (what a viewer searches and
// copies), pdfinfo for the pages, pdftoppm and zbarimg for the QR code.
#include "calendar/isodate.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <set>

namespace {

// What a finished child process left behind. The default value, exit code -1 with no output, also
// stands for a program that could not start or ran out of time.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Blocks until the program ends, for at most 180 seconds. A crash gives -1 as well, since
// QProcess::exitCode() means nothing then; so 0 is success, a positive code is the program's own
// refusal, and -1 satisfies neither kind of check.
Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(180000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// The tool is looked up beside the test's own executable, so the build must put both in one
// directory.
QString tool()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("darta-tool"));
}

// The final "-" sends the text to stdout, and options in extra go before the file name. A failed
// run gives an empty string, which would satisfy a check that something is absent; pair such a
// check with one for text that must be there.
QString pdfText(const QString &pdf, QStringList extra = {})
{
    extra << pdf << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), extra).out);
}

// Takes the count from pdfinfo's "Pages:" line, or -1 if there is none, which no expected count
// can equal.
int pageCount(const QString &pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}).out);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One word and its box in points, with y growing downwards from the top of the page. Pages count
// from 1.
struct Word
{
    double xMin, yMin, xMax, yMax;
    QString text;
    int page;
};

// Every word with its box, from pdftotext -bbox.
std::vector<Word> pdfWords(const QString &pdf)
{
    const QString html = pdfText(pdf, {QStringLiteral("-bbox")});
    std::vector<Word> words;
    int page = 0;
    // One pattern matches either the opening of a page tag or a whole word element. Matches come
    // in document order, so counting page tags on the way tells which page a word is on. The text
    // stays as escaped in the HTML: an ampersand would read as its entity.
    static const QRegularExpression re(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(u"<page")) {
            ++page;
            continue;
        }
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5), page});
    }
    return words;
}

// A failed QVERIFY returns from this helper only; the calling test is marked as failed but runs
// on. The file is flushed and closed when f goes out of scope, before the caller starts the tool
// on it.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray jsonString(const QString &s)
{
    QByteArray out = s.toUtf8();
    // Backslashes must be doubled first; the other way round, the backslash put before a quote
    // would itself be doubled and the quote would end the string. Control characters are not
    // escaped, so s must not hold a line break.
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// The four padded digits and the closing X keep one subject from being part of another: S0001X is
// not found in S0010X, whereas S1 would be found in S10. Counting a subject in the text relies on
// this, for k up to 9999.
QString subjectOf(int k)
{
    return QStringLiteral("बजेट निकासा सम्बन्धमा S%1X").arg(k, 4, 10, QLatin1Char('0'));
}

// Dates run from 2024-01-01 to 2024-10-26 and then repeat: records 0 and 300 share a date, but
// neighbouring records differ.
QString isoDateOf(int k)
{
    return QDate(2024, 1, 1).addDays(k % 300).toString(Qt::ISODate);
}

// A register of n records with distinct subjects and dates, in the given number order.
QByteArray makeRegister(int n, const QString &year = QStringLiteral("2081/82"))
{
    QByteArray out = "[";
    for (int k = 0; k < n; ++k) {
        if (k) out += ',';
        // Numbers start at 1 and subjects at 0, so Darta number 21 carries S0020X. Every third
        // record, from the first on, has a file with a Windows path, whose backslashes are escaped
        // once for C++ and once for JSON; the others lack the field.
        out += "{\"id\":" + QByteArray::number(k + 1) +
               ",\"dartaNumber\":" + QByteArray::number(k + 1) +
               ",\"subject\":" + jsonString(subjectOf(k)) +
               ",\"receiverInfo\":\"अर्थ मन्त्रालय\",\"documentType\":\"पत्र\",\"documentDate\":\"" +
               isoDateOf(k).toUtf8() + "\",\"financialYear\":\"" + year.toUtf8() + "\"" +
               (k % 3 == 0
                    ? ",\"attachedFile\":\"C:\\\\scan\\\\file_" + QByteArray::number(k) + ".pdf\""
                    : QByteArray()) +
               "}";
    }
    return out + "]";
}

} // namespace

// Each test writes its JSON into the shared temporary folder, runs the tool as a separate process
// and inspects the PDF. Some file names, such as long.json, are used by several tests and data
// rows, so each must write its input before reading any result.
class TestDartaToolPrint : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test skips all the tests, so a missing program is not mistaken for a bad
    // PDF.
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(tool()), qPrintable(tool() + " is not built"));
        for (const char *p : {"pdftotext", "pdfinfo", "pdftoppm", "zbarimg"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty(), p);
        QVERIFY(m_dir.isValid());
    }

    // Every record of a 2,000-record register once, in order, with its
    // subject and its BS date on its row; the heading, the header row and
    // the footer on every page.
    void registerBook()
    {
        constexpr int n = 2000;
        write(path("register.json"), makeRegister(n));
        const Run r =
            run(tool(), {"print", "--kind", "darta", path("register.json"), path("book.pdf")});
        QCOMPARE(r.exitCode, 0);

        // With -raw the text keeps the order in which the PDF draws it. The checks below need a
        // record's subject, date and file on one line of that text.
        const QString text = pdfText(path("book.pdf"), {QStringLiteral("-raw")});
        const QStringList lines = text.split(u'\n');
        // The search for a record starts below the row of the one before. If two records were
        // swapped, the later search would run off the end and report the record out of order.
        qsizetype line = 0;
        for (int k = 0; k < n; ++k) {
            const QString subject = subjectOf(k);
            // Counted over the whole book, so a row repeated at a page break fails too.
            QCOMPARE(text.count(subject), 1);
            qsizetype at = line;
            while (at < lines.size() && !lines[at].contains(subject))
                ++at;
            QVERIFY2(at < lines.size(),
                     qPrintable(QStringLiteral("record %1 out of order").arg(k)));
            // The expected date is computed, so this checks that the right date stands on the
            // right row; receipt() compares with a BS date written out.
            const QString bsDate = *bs::isoToBsText(isoDateOf(k));
            QVERIFY2(lines[at].contains(bsDate),
                     qPrintable(QStringLiteral("record %1: %2").arg(k).arg(lines[at])));
            QVERIFY(lines[at].contains(k % 3 == 0 ? QStringLiteral("file_%1.pdf").arg(k)
                                                  : QStringLiteral("फाइल छैन")));
            line = at + 1;
        }

        const int pages = pageCount(path("book.pdf"));
        // Loose bounds, to allow for layout changes: 21 to 199 pages means roughly 95 down to 10
        // records a page.
        QVERIFY2(pages > 20 && pages < 200, qPrintable(QString::number(pages)));
        // pdftotext ends each page with a form feed, and skipping empty parts drops the one after
        // the last page. The size check below must come before the loop, which indexes pageTexts
        // by page number.
        const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
        const QString total = bs::toDevanagariDigits(QString::number(pages));
        for (int p = 0; p < pages; ++p) {
            const QString &page = pageTexts[p];
            QVERIFY(page.contains(u"दर्ता रजिस्टर (Darta Register)"));
            QVERIFY(page.contains(u"आर्थिक वर्ष (Fiscal year): All"));
            // (Poppler puts a word break inside "कैफियत" at the vowel sign's mark
            // offset, so the last heading is not looked for.)
            for (const char *heading : {"दर्ता नं.", "विषय (Subject)", "पठाउने कार्यालय", "दर्ता मिति",
                                        "प्रकार", "आर्थिक वर्ष", "संलग्न फाइल"})
                QVERIFY2(page.contains(QString::fromUtf8(heading)), heading);
            // Footers count from 1 and carry the total in Devanagari digits: the third of 50 pages
            // reads "पृष्ठ ३ / ५०".
            const QString footer = QStringLiteral("पृष्ठ %1 / %2")
                                       .arg(bs::toDevanagariDigits(QString::number(p + 1)), total);
            QVERIFY2(page.contains(footer), qPrintable(footer));
        }
    }

    // Long texts wrap inside their cell: every word there, more than one
    // line, nothing past the column or the page. The second is taller than
    // a page and runs over pages, its words still once each and in order.
    void longTextsWrap_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("spansPages");
        QTest::newRow("long subject") << 60 << false;
        QTest::newRow("taller than a page") << 1500 << true;
    }
    void longTextsWrap()
    {
        QFETCH(int, words);
        QFETCH(bool, spansPages);
        // Numbered words make every position distinct, so a lost, repeated or misplaced word shows
        // up.
        QStringList subject;
        for (int w = 0; w < words; ++w)
            subject << QStringLiteral("शब्द%1").arg(w);
        const QByteArray json = "[{\"dartaNumber\":1,\"subject\":\"पहिलो\"},{\"dartaNumber\":2,"
                                "\"subject\":" +
                                jsonString(subject.join(u' ')) +
                                "},{\"dartaNumber\":3,\"subject\":\"अन्तिम\"}]";
        write(path("long.json"), json);
        QCOMPARE(
            run(tool(), {"print", "--kind", "darta", path("long.json"), path("long.pdf")}).exitCode,
            0);
        const std::vector<Word> all = pdfWords(path("long.pdf"));
        std::vector<Word> found;
        // Anchored at both ends, so only whole words count. A word split between lines would drop
        // out or come back with another number, failing the count or the comparison below.
        static const QRegularExpression wordRe(QStringLiteral("^शब्द(\\d+)$"));
        for (const Word &w : all)
            if (wordRe.match(w.text).hasMatch()) found.push_back(w);
        QCOMPARE(int(found.size()), words);
        std::set<double> lineTops;
        for (int i = 0; i < words; ++i) {
            QCOMPARE(found[size_t(i)].text, subject[i]); // once each, in reading order
            // The subject column ends at 28 + 52 + 176 points; A4 landscape is 595 high.
            QVERIFY2(found[size_t(i)].xMax <= 256.5, qPrintable(found[size_t(i)].text));
            QVERIFY(found[size_t(i)].yMax < 595.28 - 20);
            // Rounded, so that tiny differences in height within a line do not count as separate
            // lines.
            lineTops.insert(std::round(found[size_t(i)].yMin));
        }
        QVERIFY(lineTops.size() > 1);
        // Compared both ways: 60 words must stay on one page and 1500 must not. The loop has
        // proved the order, so front and back are the subject's first and last words.
        QCOMPARE(found.back().page > found.front().page, spansPages);
    }

    // The conjuncts and the reph come back from the text layer as written,
    // the zero-width joiner of र्‍य included.
    void conjunctsSurviveInText()
    {
        const QString subject = QStringLiteral("क्षेत्र त्रिभुवन ज्ञान कार्‍यक्रम कार्यालय "
                                               "व्यवस्थापन "
                                               "दर्ता");
        write(path("conjuncts.json"), "[{\"dartaNumber\":7,\"subject\":" + jsonString(subject) +
                                          ",\"receiverInfo\":\"शिक्षा मन्त्रालय\"}]");
        QCOMPARE(run(tool(),
                     {"print", "--kind", "chalani", path("conjuncts.json"), path("conjuncts.pdf")})
                     .exitCode,
                 0);
        const QString text = pdfText(path("conjuncts.pdf"));
        // Word by word, because the subject may wrap in its cell and then has line breaks where
        // the spaces were.
        for (const QString &word : subject.split(u' '))
            QVERIFY2(text.contains(word), qPrintable(word));
        QVERIFY(text.contains(u"चलानी रजिस्टर (Chalani Register)"));
        QVERIFY(text.contains(u"शिक्षा मन्त्रालय"));
    }

    // The fiscal year and the search narrow the book and are named in its
    // heading; a year written in Devanagari digits is the same year, as in
    // the client's register views.
    void fiscalYearAndSearch()
    {
        QByteArray json = makeRegister(30, QStringLiteral("2081/82"));
        // Joins the lists into one array: dropping the closing bracket of one and the opening
        // bracket of the next turns [a] and [b] into [a,b]. The result has 90 records, with each
        // subject once under each spelling of a year.
        json.chop(1);
        json += ',' + makeRegister(30, QStringLiteral("2082/83")).mid(1);
        json.chop(1);
        json += ',' + makeRegister(30, QStringLiteral("२०८२/८३")).mid(1);
        write(path("years.json"), json);
        QCOMPARE(run(tool(), {"print", "--kind", "darta", "--fiscal-year", "2082/83", "--search",
                              "S002", path("years.json"), path("years.pdf")})
                     .exitCode,
                 0);
        const QString text = pdfText(path("years.pdf"));
        QVERIFY(text.contains(u"आर्थिक वर्ष (Fiscal year): 2082/83"));
        QVERIFY(text.contains(u"खोज (Search): S002"));
        // S0020..S0029 of the second year only, in either digit script: each subject twice.
        for (int k = 0; k < 30; ++k)
            QCOMPARE(text.count(subjectOf(k)), k >= 20 ? 2 : 0);
    }

    void receipt()
    {
        write(path("record.json"),
              "{\"id\": 9, \"dartaNumber\": 45, \"financialYear\": \"2082/83\", "
              "\"subject\": \"कार्यालय व्यवस्थापन सम्बन्धमा\", \"receiverInfo\": \"जिल्ला "
              "प्रशासन कार्यालय\", \"documentType\": \"परिपत्र\", "
              "\"createdAt\": \"2025-12-01T06:30:00.000Z\"}");
        const Run r = run(tool(), {"receipt", path("record.json"), path("receipt.pdf")});
        QCOMPARE(r.exitCode, 0);
        const QString info = QString::fromUtf8(run("pdfinfo", {path("receipt.pdf")}).out);
        // A5 portrait, 148 by 210 mm, is 419.53 by 595.28 points; the pattern leaves the last
        // decimals open.
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+419.5\\d* x 595.2\\d* pts")),
                 qPrintable(info));
        const QString text = pdfText(path("receipt.pdf"));
        // 06:30 UTC is 12:15 in Nepal; 2025-12-01 is BS 2082-08-15.
        for (const char *expected : {"45", "2082/83", "कार्यालय व्यवस्थापन सम्बन्धमा",
                                     "जिल्ला प्रशासन कार्यालय", "परिपत्र", "२०८२-०८-१५", "१२:१५"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // With -singlefile no page number is added to the name, so the image is exactly the
        // receipt.png that zbarimg reads next.
        QCOMPARE(run("pdftoppm",
                     {"-r", "150", "-png", "-singlefile", path("receipt.pdf"), path("receipt")})
                     .exitCode,
                 0);
        // With --raw the output is the bare content without the code type in front; only the line
        // end is left to trim. zbarimg exits with an error when it finds no code.
        const Run scan = run("zbarimg", {"--raw", "-q", path("receipt.png")});
        QCOMPARE(scan.exitCode, 0);
        QCOMPARE(QString::fromUtf8(scan.out).trimmed(), QStringLiteral("DARTA 2082/83 45"));
    }

    // Whatever the record holds, the receipt is one page with every field
    // and its code; long values are cut with "…". The code is ASCII, also for
    // a year and a number written in Devanagari digits.
    void receiptFits_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("cut");
        const QByteArray words = QByteArray("अर्थ मन्त्रालयको निर्देशन बमोजिम ").repeated(20);
        QByteArray lines;
        // Writes a backslash and an n, the JSON escape, which becomes a line break only when
        // parsed. A real line break inside a JSON string would be invalid.
        for (int i = 0; i < 35; ++i)
            lines += "पङ्क्ति " + QByteArray::number(i) + "\\n";
        // The values are pasted in unescaped, so they must already be valid inside a JSON string.
        // Number and year are in Devanagari digits in each row, while the expected code has ASCII
        // ones.
        const auto record = [](const QByteArray &subject, const QByteArray &sender) {
            return "{\"dartaNumber\": \"१४१\", \"financialYear\": \"२०८३/८४\", "
                   "\"subject\": \"" +
                   subject + "\", \"receiverInfo\": \"" + sender +
                   "\", \"documentType\": \"परिपत्र\", "
                   "\"createdAt\": \"2025-12-01T06:30:00.000Z\"}";
        };
        QTest::newRow("short") << record("बजेट", "जिल्ला प्रशासन कार्यालय")
                               << QStringLiteral("DARTA 2083/84 141") << false;
        // left() counts bytes, not characters. 1800 ends on a whole word: 19 phrases of 91 bytes
        // make 1729, and 71 more reach the end of "निर्देशन". If the phrase changes, check this
        // again, as a cut inside a three-byte letter would make the input invalid UTF-8.
        QTest::newRow("600 characters of subject") << record(words.left(1800), "अर्थ मन्त्रालय")
                                                   << QStringLiteral("DARTA 2083/84 141") << true;
        QTest::newRow("35 lines of subject, a long sender")
            << record(lines, words) << QStringLiteral("DARTA 2083/84 141") << true;
    }
    void receiptFits()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, code);
        QFETCH(bool, cut);
        write(path("long.json"), record);
        const Run r = run(tool(), {"receipt", path("long.json"), path("long.pdf")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(pageCount(path("long.pdf")), 1);
        const QString text = pdfText(path("long.pdf"));
        for (const char *label : {"Darta No.", "Fiscal Year", "Registered", "Subject", "Sender",
                                  "Document type", "परिपत्र", "२०८२-०८-१५"})
            QVERIFY2(text.contains(QString::fromUtf8(label)), label);
        // Compared both ways, so a short receipt that shows an ellipsis fails as well.
        QCOMPARE(text.contains(u'…'), cut);
        QVERIFY(text.contains(code));
        QCOMPARE(
            run("pdftoppm", {"-r", "150", "-png", "-singlefile", path("long.pdf"), path("long")})
                .exitCode,
            0);
        const Run scan = run("zbarimg", {"--raw", "-q", path("long.png")});
        QCOMPARE(scan.exitCode, 0);
        QCOMPARE(QString::fromUtf8(scan.out).trimmed(), code);
    }

    // The args leave out the input and output paths, which badInput() appends. Where the input is
    // reg, a valid register, the refusal must come from the arguments or the command; message is a
    // part of the expected error text.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QByteArray reg = "[{\"dartaNumber\":1,\"subject\":\"बैठक\"}]";
        QTest::newRow("not JSON") << QStringList{"print", "--kind", "darta"} << QByteArray("[{")
                                  << "is not a register list";
        QTest::newRow("not a list of records") << QStringList{"print", "--kind", "darta"}
                                               << QByteArray("[1, 2]") << "is not a register list";
        QTest::newRow("no kind") << QStringList{"print"} << reg << "--kind darta|chalani";
        QTest::newRow("unknown kind")
            << QStringList{"print", "--kind", "other"} << reg << "no such kind";
        QTest::newRow("empty fiscal year")
            << QStringList{"print", "--kind", "darta", "--fiscal-year", ""} << reg
            << "--fiscal-year needs a value";
        // A search that leaves no records is an error, not an empty book.
        QTest::newRow("no match") << QStringList{"print", "--kind", "darta", "--search", "zzz"}
                                  << reg << "nothing to print";
        QTest::newRow("receipt without a number")
            << QStringList{"receipt"} << QByteArray("{\"financialYear\":\"2082/83\"}")
            << "no Darta number";
        QTest::newRow("receipt of a Chalani record")
            << QStringList{"receipt"}
            << QByteArray("{\"id\":7,\"chalaniNumber\":3,\"financialYear\":\"2082/83\"}")
            << "no Darta number";
        QTest::newRow("receipt without a fiscal year")
            << QStringList{"receipt"} << QByteArray("{\"dartaNumber\":4}") << "no fiscal year";
        QTest::newRow("receipt of a list") << QStringList{"receipt"} << reg << "not an object";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        write(path("input.json"), input);
        const QString out = path("out.pdf");
        // Removes what an earlier run may have left, so that a file found afterwards can only come
        // from this one.
        QFile::remove(out);
        const Run r = run(tool(), args << path("input.json") << out);
        // Greater than 0 rather than not 0: a crash or a timeout gives -1 and must not pass as a
        // proper refusal.
        QVERIFY(r.exitCode > 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
        // Also looks for partial files with a suffix or a leading dot; without QDir::Hidden the
        // dotted ones would not be listed.
        QVERIFY(QDir(m_dir.path())
                    .entryList({"out.pdf*", ".out.pdf*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// No GUI is needed, as the tool runs in its own process, but tool() needs the QCoreApplication
// this creates for applicationDirPath().
QTEST_GUILESS_MAIN(TestDartaToolPrint)
#include "tst_dartatool_print.moc"
