// Reading the ".lottie" container: the bundled asset, a manifest naming the
// animation, fallbacks, and broken packages that must give an error, not a crash.
#include "lottiepackage.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Packs name and content pairs, in the order given, into a zip held in memory, so the tests need
// no fixture files. Returns an empty array when the archive or an entry cannot be opened, which
// would make a row expected to succeed fail.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The inner block ends the archive's life before the buffer is read; close() writes the
        // zip's directory, without which the bytes are no complete archive.
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate)) return {};
        for (const auto &[name, data] : entries) {
            QuaZipFile f(&zip);
            if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return {};
            f.write(data);
            f.close();
        }
        zip.close();
    }
    return buffer.data();
}

// A minimal animation with no layers. The extracted bytes are compared with it exactly, so it also
// shows that the JSON is not rewritten on the way.
const QByteArray kAnim = R"({"v":"5.7.4","fr":30,"ip":0,"op":10,"w":10,"h":10,"layers":[]})";

} // namespace

// Calls the static extract functions for the container rules and uses LottiePackage itself for
// what QML sees: a path goes in, and a file URL or an error text comes out.
class TestLottiePackage : public QObject
{
    Q_OBJECT

private slots:
    void bundledAsset();
    void containers_data();
    void containers();
    void missingFileLeavesEmpty();
};

void TestLottiePackage::bundledAsset()
{
    // DC_SOURCE_DIR is a string literal from the build and is joined to the path at compile time.
    const QString path = QStringLiteral(DC_SOURCE_DIR "/assets/lotie animation/login.lottie");
    QString error;
    const QByteArray json = LottiePackage::extractFile(path, &error);
    QVERIFY2(!json.isEmpty(), qPrintable(error));
    const QJsonObject anim = QJsonDocument::fromJson(json).object();
    // An empty composition would still be valid JSON, so layers and a positive running time (out
    // point after in point) are required too.
    QVERIFY(anim.value("layers").toArray().size() >= 4);
    QVERIFY(anim.value("op").toDouble() > anim.value("ip").toDouble());

    // And through the element QML uses: a file Qt Lottie can load.
    LottiePackage pkg;
    pkg.setPath(path);
    QVERIFY(pkg.animationUrl().isLocalFile());
    QFile extracted(pkg.animationUrl().toLocalFile());
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), json);
}

void TestLottiePackage::containers_data()
{
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<bool>("ok");
    const QByteArray manifest = R"({"animations":[{"id":"b"}]})";
    // The other animation comes first and holds "{}", so simply taking the first entry would give
    // the wrong bytes.
    QTest::newRow("manifest picks its animation") << zipOf({{"manifest.json", manifest},
                                                            {"animations/a.json", "{}"},
                                                            {"animations/b.json", kAnim}})
                                                  << true;
    QTest::newRow("no manifest: first animation") << zipOf({{"animations/x.json", kAnim}}) << true;
    // The id "../evil" is not followed; the package still loads, through the animation that does
    // lie in the folder.
    QTest::newRow("manifest id escaping the folder is ignored")
        << zipOf({{"manifest.json", R"({"animations":[{"id":"../evil"}]})"},
                  {"animations/ok.json", kAnim}})
        << true;
    // The named entry exists but does not parse, which is an error and not an empty success.
    QTest::newRow("animation not JSON")
        << zipOf({{"manifest.json", manifest}, {"animations/b.json", "not json"}}) << false;
    QTest::newRow("no animations") << zipOf({{"manifest.json", manifest}}) << false;
    // Starts with the signature of a zip entry, so looking at the first bytes is not enough to
    // accept a container.
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04 broken") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestLottiePackage::containers()
{
    QFETCH(QByteArray, container);
    QFETCH(bool, ok);
    // The buffer works on the local array without owning it, so the array must stay alive until
    // extract is done.
    QBuffer buffer(&container);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QString error;
    const QByteArray json = LottiePackage::extract(&buffer, &error);
    if (ok) {
        QVERIFY2(!json.isEmpty(), qPrintable(error));
        QCOMPARE(json, kAnim);
    } else {
        QVERIFY(json.isEmpty());
        QVERIFY(!error.isEmpty());
    }
}

void TestLottiePackage::missingFileLeavesEmpty()
{
    LottiePackage pkg;
    QSignalSpy loaded(&pkg, &LottiePackage::loaded);
    // Has to be registered before setPath, which logs the warning; the test also fails if no such
    // message comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("login animation .*cannot open"));
    pkg.setPath(QStringLiteral("/nonexistent/login.lottie"));
    // loaded is emitted for a failure as well, and before setPath returns, so a listener learns
    // the outcome either way.
    QCOMPARE(loaded.count(), 1);
    QVERIFY(pkg.animationUrl().isEmpty());
    QVERIFY(!pkg.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestLottiePackage)
#include "tst_lottiepackage.moc"
