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
