// Preeti to Unicode: the converter itself, and darta-tool preeti run on the
// same words as support staff would (one line in, one line out).
#include "preeticases.h"
#include "text/preeti.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

class TestPreeti : public QObject
{
    Q_OBJECT
private slots:
    void converts_data()
    {
        QTest::addColumn<QString>("preeti");
        QTest::addColumn<QString>("unicode");
        for (const auto &c : preeticases::cases())
            QTest::newRow(c.name) << c.preeti << c.unicode;
    }
    void converts()
    {
        QFETCH(QString, preeti);
        QFETCH(QString, unicode);
        QCOMPARE(preeti::toUnicode(preeti), unicode);
    }

    // The code page's 0x80-0x9F row as an .xls's compressed strings hand it over (U+0080 to
    // U+009F, the bytes as they are) converts as the characters the code page gives them.
    void takesTheCodePageRowAsBytes()
    {
        const QString bytesAsChars =
            QStringLiteral("%1'j %2Jo c%3f").arg(QChar(0x84)).arg(QChar(0x9B)).arg(QChar(0x95));
        QCOMPARE(preeti::toUnicode(bytesAsChars), QStringLiteral("ध्रुव द्रव्य अड्डा"));
        QCOMPARE(preeti::toUnicode(QStringLiteral("%1f").arg(QChar(0x89))),
                 preeti::toUnicode(QStringLiteral("‰f")));
    }

    // An old "ANSI" Preeti file, Windows-1252 bytes, through the tool: read as that code
    // page, not as broken UTF-8.
    void dartaToolReadsWindows1252()
    {
        QProcess p;
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("darta-tool")),
                {QStringLiteral("preeti")});
        QVERIFY(p.waitForStarted());
        p.write("\x84'j \x9b"
                "Jo c\x95"
                "f\r\n\xb4"
                "f]nf \x89"
                "ofn\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QStringLiteral("ध्रुव द्रव्य अड्डा\nझोला झ्याल\n"));
    }

    // Line by line through the tool: every line answered in order, UTF-8 out.
    void dartaToolConvertsLines()
    {
        QStringList in, expected;
        for (const auto &c : preeticases::cases()) {
            in << c.preeti;
            expected << c.unicode;
        }
        QProcess p;
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("darta-tool")),
                {QStringLiteral("preeti")});
        QVERIFY(p.waitForStarted());
        p.write((in.join(u'\n') + u'\n').toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList got =
            QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestPreeti)
#include "tst_preeti.moc"
