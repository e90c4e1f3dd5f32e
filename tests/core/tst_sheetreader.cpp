// The spreadsheet reader: what the export writes (CSV and XLSX) reads back
// cell for cell, formula guards taken off; the CSV encodings an office's
// files come in; and the cell texts of a workbook's numbers and dates.
#include "documents/sheetreader.h"
#include "documents/spreadsheetfile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace documents;

namespace {

// Every row the reader gives, and its error (empty at a clean end).
QList<SheetRow> readAll(const QString &path, QString *error)
{
    QList<SheetRow> rows;
    const std::unique_ptr<SheetReader> reader = openSheet(path, {}, error);
    if (!reader) return rows;
    for (SheetRow row; reader->next(&row);)
        rows.append(row);
    *error = reader->error();
    return rows;
}

} // namespace

class TestSheetReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheExportWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << QStringLiteral("out.csv");
        QTest::newRow("xlsx") << QStringLiteral("out.xlsx");
    }
    void readsWhatTheExportWrites()
    {
        QFETCH(QString, name);
        // Values a spreadsheet would run as a formula, one already guarded, a plain
        // negative number, quotes, a line break, Devanagari and a workbook escape.
        const std::array<QString, kExportColumnCount> values{
            QStringLiteral("=SUM(A1:A3)"),
            QStringLiteral("'=already"),
            QStringLiteral("-5"),
            QStringLiteral("+९७७९८४१०००००"),
            QStringLiteral("बजेट \"तत्काल\", भाग १\nदोस्रो लाइन"),
            QStringLiteral("@sum"),
            QStringLiteral("_x0041_"),
            QStringLiteral("२०८१/८२"),
            QStringLiteral("-"),
            QStringLiteral("plain text"),
            QStringLiteral("'quoted"),
        };
        ExportRow row;
        row.file = values;
        ExportSheet sheet;
        sheet.append(row);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        writeExport(path, sheet, {0});

        QString error;
        const QList<SheetRow> rows = readAll(path, &error);
        QCOMPARE(error, QString());
        QCOMPARE(rows.size(), 2);
        QStringList header;
        for (const QString &h : exportHeaders())
            header << h;
        QCOMPARE(rows.at(0).cells, header);
        QStringList expected;
        for (const QString &v : values)
            expected << v;
        QCOMPARE(rows.at(1).cells, expected);
        QCOMPARE(rows.at(1).refusal, QString());
    }

    void readsCsvEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("cells");
        QTest::addColumn<QList<int>>("lines");
        const QString subject = QStringLiteral("बजेट");
        const QList<QStringList> two{{QStringLiteral("क्र.सं."), QStringLiteral("विषय")},
                                     {QStringLiteral("१"), subject}};
        const QByteArray utf8 = QStringLiteral("क्र.सं.,विषय\r\n१,बजेट\r\n").toUtf8();
        QTest::newRow("utf-8") << utf8 << two << QList<int>{1, 2};
        QTest::newRow("utf-8 with byte-order mark")
            << QByteArray("\xef\xbb\xbf") + utf8 << two << QList<int>{1, 2};
        // Excel's "Unicode text": UTF-16 little-endian, tab separated.
        auto toUtf16 = QStringEncoder(QStringEncoder::Utf16LE);
        const QByteArray utf16 =
            QByteArray("\xff\xfe") + QByteArray(toUtf16(QStringLiteral("क्र.सं.\tविषय\n१\tबजेट\n")));
        QTest::newRow("utf-16 tab separated") << utf16 << two << QList<int>{1, 2};
        // A quoted line break stays in its cell; the next row starts on the line after it.
        QTest::newRow("quoted line break")
            << QByteArray("a,b\n\"x\ny\",z\nlast,row\n")
            << QList<QStringList>{{"a", "b"}, {"x\ny", "z"}, {"last", "row"}}
            << QList<int>{1, 2, 4};
    }
    void readsCsvEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, cells);
        QFETCH(QList<int>, lines);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("in.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();

        QString error;
        const QList<SheetRow> rows = readAll(f.fileName(), &error);
        QCOMPARE(error, QString());
        QCOMPARE(rows.size(), cells.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).cells, cells.at(i));
            QCOMPARE(rows.at(i).line, lines.at(i));
        }
    }

    void cellTexts()
    {
        QCOMPARE(sheetcells::numberText(45123.0), QStringLiteral("45123"));
        QCOMPARE(sheetcells::numberText(0.25), QStringLiteral("0.25"));
        QCOMPARE(sheetcells::numberText(-3.0), QStringLiteral("-3"));
        // 44927 is 1 January 2023 in the 1900 date system; the 1904 system counts
        // 1462 days fewer.
        QCOMPARE(sheetcells::serialDateText(44927, false), QStringLiteral("2023-01-01"));
        QCOMPARE(sheetcells::serialDateText(44927 - 1462, true), QStringLiteral("2023-01-01"));
        QCOMPARE(sheetcells::serialDateText(44927.75, false),
                 QStringLiteral("2023-01-01T18:00:00"));
        QVERIFY(sheetcells::isDateFormat(14, {}));
        QVERIFY(sheetcells::isDateFormat(200, u"yyyy-mm-dd"));
        QVERIFY(!sheetcells::isDateFormat(200, u"0.00"));
        QCOMPARE(sheetcells::columnName(0), QStringLiteral("A"));
        QCOMPARE(sheetcells::columnName(25), QStringLiteral("Z"));
        QCOMPARE(sheetcells::columnName(26), QStringLiteral("AA"));
        QCOMPARE(sheetcells::columnName(702), QStringLiteral("AAA"));
    }
};

QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheetreader.moc"
