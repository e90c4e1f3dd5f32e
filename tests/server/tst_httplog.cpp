// The HTTP layer's log lines in-process: the path segment after each secret
// prefix the routes name is hidden, wherever it stands and however it is
// written, and nothing else of the path is.
#include "http/gatedserver.h"

#include <QTest>

class TestHttpLog : public QObject
{
    Q_OBJECT

private slots:
    void redaction_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("logged");
        const QByteArray hidden = "\xe2\x80\xa6";
        QTest::newRow("no secret") << QByteArray("/dartas/5") << QByteArray("/dartas/5");
        QTest::newRow("token and name")
            << QByteArray("/attachments/abc123/scan.png") << "/attachments/" + hidden + "/scan.png";
        QTest::newRow("token last")
            << QByteArray("/attachments/abc123") << "/attachments/" + hidden;
        QTest::newRow("prefix alone") << QByteArray("/attachments/") << QByteArray("/attachments/");
        QTest::newRow("other case")
            << QByteArray("/ATTACHMENTS/abc/x") << "/ATTACHMENTS/" + hidden + "/x";
        QTest::newRow("deeper and twice")
            << QByteArray("/files/attachments/abc/attachments/def")
            << "/files/attachments/" + hidden + "/attachments/" + hidden;
        QTest::newRow("second prefix") << QByteArray("/share/tok/x") << "/share/" + hidden + "/x";
        QTest::newRow("a prefix's look-alike")
            << QByteArray("/myattachments-list/abc") << QByteArray("/myattachments-list/abc");
    }
    void redaction()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, logged);
        QCOMPARE(gate::redactForLog(path, {"/attachments/", "/share/"}), logged);
    }

    // Without prefixes (a server that serves no secret addresses) the path is kept whole.
    void noPrefixes()
    {
        QCOMPARE(gate::redactForLog("/attachments/abc/x", {}), QByteArray("/attachments/abc/x"));
    }
};

QTEST_GUILESS_MAIN(TestHttpLog)
#include "tst_httplog.moc"
