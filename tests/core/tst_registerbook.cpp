// The register book's pagination, its writing as a whole (progress,
// cancel, a failed or cancelled write leaves the old file alone), and the
// joining of the parts that threads write, read back with Poppler's tools.
#include "print/bookpages.h"
#include "print/pdffile.h"
#include "print/pdfjoin.h"
#include "print/printerror.h"
#include "print/registerbook.h"
#include "records/recordlist.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using print::BookPage;

Q_DECLARE_METATYPE(std::vector<float>)
Q_DECLARE_METATYPE(std::vector<BookPage>)

namespace {

QByteArray registerOf(int n)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + QByteArray("{\"dartaNumber\":") + QByteArray::number(i + 1) +
               ",\"subject\":\"बैठकको निर्णय कार्यान्वयन " + QByteArray::number(i) +
               "\",\"documentDate\":\"2024-05-01\"}";
    return out + "]";
}

// A record whose attachment is an upload named "आगमन.pdf".
const QByteArray kUploaded = "[{\"dartaNumber\":1,\"subject\":\"upload\",\"attachedFile\":"
                             "\"https://example.org/attachments/7/"
                             "%E0%A4%86%E0%A4%97%E0%A4%AE%E0%A4%A8.pdf\"}]";

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A part as a thread writes it: `pages` pages, each showing "part P page K".
QByteArray partOf(int part, int pages)
{
    print::PdfBuffer pdf(300, 200, QStringLiteral("part %1").arg(part));
    for (int k = 0; k < pages; ++k) {
        cairo_move_to(pdf.cr(), 20, 100);
        cairo_set_font_size(pdf.cr(), 14);
        cairo_show_text(pdf.cr(), QByteArray("part " + QByteArray::number(part) + " page " +
                                             QByteArray::number(k))
                                      .constData());
        pdf.showPage();
    }
    return pdf.finish();
}

struct Run
{
    QByteArray out, err;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

class TestRegisterBook : public QObject
{
    Q_OBJECT

private slots:
    // Rows stay whole on a page; a row taller than a page gets pages of its
    // own, one per slice.
    void paginate_data()
    {
        QTest::addColumn<std::vector<float>>("heights");
        QTest::addColumn<std::vector<BookPage>>("pages");
        QTest::newRow("no rows") << std::vector<float>{} << std::vector<BookPage>{{0, 0, -1}};
        QTest::newRow("one page") << std::vector<float>{30, 30, 30}
                                  << std::vector<BookPage>{{0, 3, -1}};
        QTest::newRow("a page filled exactly")
            << std::vector<float>{50, 50, 50} << std::vector<BookPage>{{0, 2, -1}, {2, 3, -1}};
        QTest::newRow("a row that does not fit moves whole")
            << std::vector<float>{40, 40, 30} << std::vector<BookPage>{{0, 2, -1}, {2, 3, -1}};
        QTest::newRow("taller than a page, between others")
            << std::vector<float>{30, 250, 30}
            << std::vector<BookPage>{{0, 1, -1}, {1, 2, 0}, {1, 2, 1},
                                     {1, 2, 2},  {1, 2, 3}, {2, 3, -1}};
        QTest::newRow("taller than a page, first")
            << std::vector<float>{150, 20}
            << std::vector<BookPage>{{0, 1, 0}, {0, 1, 1}, {1, 2, -1}};
    }
    void paginate()
    {
        QFETCH(std::vector<float>, heights);
        QFETCH(std::vector<BookPage>, pages);
        const std::vector<BookPage> got = print::paginate(heights, 100, 80);
        QCOMPARE(got.size(), pages.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].begin, pages[i].begin);
            QCOMPARE(got[i].end, pages[i].end);
            QCOMPARE(got[i].slice, pages[i].slice);
        }
    }

    // Progress runs up to its total; the same book on one thread and on four.
    void progressAndThreads()
    {
        const RecordList list = RecordList::fromJson(registerOf(300));
        std::vector<qsizetype> rows(300);
        for (qsizetype i = 0; i < 300; ++i)
            rows[size_t(i)] = i;
        int pages = 0;
        for (int threads : {1, 4}) {
            print::BookOptions options;
            options.threads = threads;
            qsizetype last = -1, total = 0;
            bool monotonic = true;
            const auto result = print::writeRegisterBook(m_dir.filePath("book.pdf"), list, rows,
                                                         options, [&](qsizetype done, qsizetype t) {
                                                             monotonic = monotonic && done >= last;
                                                             last = done;
                                                             total = t;
                                                         });
            QVERIFY(monotonic);
            QVERIFY(total > 0);
            QCOMPARE(last, total);
            QCOMPARE(result.rows, 300);
            QVERIFY(result.pages > 3);
            if (pages) QCOMPARE(result.pages, pages);
            pages = result.pages;
            QVERIFY(read(m_dir.filePath("book.pdf")).startsWith("%PDF-"));
        }
    }

    // A record the server accepts, 21,000 short lines of subject (63 KB of
    // JSON), between two short ones: its row runs over hundreds of pages of
    // its own, every line drawn once and in order, none lost where a page
    // ends; the row after it starts a page of its own. (Laying the row out
    // again for each of its pages took Pango many minutes.)
    void tallRowRunsOverPages()
    {
        QByteArray subject;
        QByteArray expected;
        for (int k = 0; k < 21000; ++k) {
            subject += char('a' + k % 26) + QByteArray("\\n");
            expected += char('a' + k % 26);
        }
        const QByteArray json = "[{\"dartaNumber\":1,\"subject\":\"पहिलो\"},"
                                "{\"dartaNumber\":2,\"subject\":\"" +
                                subject +
                                "\",\"remarks\":\"कैफियत\"},"
                                "{\"dartaNumber\":3,\"subject\":\"अन्तिम\"}]";
        QVERIFY(json.size() > 63000 && json.size() < 64 * 1024);
        const RecordList list = RecordList::fromJson(json);
        print::BookOptions options;
        options.threads = 4;
        const QString path = m_dir.filePath("tall.pdf");
        const auto result = print::writeRegisterBook(path, list, {0, 1, 2}, options);
        QVERIFY2(result.pages > 300, qPrintable(QString::number(result.pages)));
        const QString text = QString::fromUtf8(run("pdftotext", {path, "-"}).out);
        QStringList pages = text.split(u'\f');
        if (pages.last().trimmed().isEmpty()) pages.removeLast();
        QCOMPARE(pages.size(), result.pages);
        QByteArray drawn;
        for (const QString &line : text.split(u'\n')) {
            const QString t = line.trimmed();
            if (t.size() == 1 && t[0] >= u'a' && t[0] <= u'z') drawn += char(t[0].unicode());
        }
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn, expected);
        QVERIFY(pages.first().contains(u"पहिलो"));
        QVERIFY(!pages.first().contains(u"अन्तिम"));
        QVERIFY(pages.last().contains(u"अन्तिम"));
        QVERIFY(pages.at(1).contains(u"कैफियत") || pages.first().contains(u"कैफियत"));
    }

    // A cancel, seen at the first progress call, stops the book: the file
    // that was there stays as it was and no temporary file is left.
    void cancelLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const RecordList list = RecordList::fromJson(registerOf(2000));
        std::vector<qsizetype> rows(2000);
        for (qsizetype i = 0; i < 2000; ++i)
            rows[size_t(i)] = i;
        std::atomic<bool> cancel{false};
        print::BookOptions options;
        QVERIFY_THROWS_EXCEPTION(
            print::PrintCancelled,
            print::writeRegisterBook(
                path, list, rows, options, [&](qsizetype, qsizetype) { cancel = true; }, &cancel));
        QCOMPARE(read(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.pdf"});
    }

    // The attachment column names an uploaded file as it was uploaded: the
    // address's last piece decoded, never its percent-encoding.
    void attachmentNamedDecoded()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        const RecordList list = RecordList::fromJson(kUploaded);
        print::writeRegisterBook(path, list, {0}, print::BookOptions{});
        const QString text =
            QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).out);
        QVERIFY2(text.contains(QStringLiteral("आगमन.pdf")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("%E0")), qPrintable(text));
    }

    // Parts of different lengths join into one document with every page in
    // order, the first part's title, and nothing a reader complains of; the
    // joined document is of the form that joins again.
    void joinsParts()
    {
        for (const char *tool : {"pdfinfo", "pdftotext"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        const QList<int> lengths = {3, 1, 5};
        const QString path = m_dir.filePath("joined.pdf");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            print::PdfJoiner joiner(out);
            for (int part = 0; part < lengths.size(); ++part)
                joiner.append(partOf(part, lengths[part]));
            joiner.finish();
            QCOMPARE(joiner.pageCount(), 9);
        }
        const Run info = run("pdfinfo", {path});
        QVERIFY2(info.out.contains("Pages:           9"), info.out.constData());
        QVERIFY2(info.out.contains("Title:           part 0"), info.out.constData());
        const Run text = run("pdftotext", {"-layout", path, "-"});
        QCOMPARE(info.err + text.err, QByteArray());
        QStringList pages = QString::fromUtf8(text.out).split(u'\f');
        pages.removeAll(QString());
        QStringList expected;
        for (int part = 0; part < lengths.size(); ++part)
            for (int k = 0; k < lengths[part]; ++k)
                expected << QStringLiteral("part %1 page %2").arg(part).arg(k);
        QCOMPARE(pages.size(), expected.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(pages[i].trimmed(), expected[i]);
        QVERIFY(print::PdfJoiner::canJoin(read(path)));
    }

    // What is not a whole document in the form Cairo writes is refused, not
    // copied into a broken book.
    void refusesOtherForms_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        const QByteArray whole = partOf(0, 2);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a PDF") << QByteArray("hello startxref 12");
        QTest::newRow("cut before the end") << whole.first(whole.size() * 2 / 3);
        QByteArray badOffset = whole;
        const qsizetype at = badOffset.lastIndexOf("startxref") + 10;
        badOffset.replace(at, 1, "9");
        QTest::newRow("cross-reference not where it says") << badOffset;
        QByteArray streams = whole;
        streams.replace("xref\n0 ", "xrel\n0 ");
        QTest::newRow("no cross-reference table") << streams;
    }
    void refusesOtherForms()
    {
        QFETCH(QByteArray, pdf);
        QVERIFY(!print::PdfJoiner::canJoin(pdf));
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        print::PdfJoiner joiner(out);
        QVERIFY_THROWS_EXCEPTION(print::PrintError, joiner.append(pdf));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestRegisterBook)
#include "tst_registerbook.moc"
