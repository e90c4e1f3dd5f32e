// The two app-wide settings: zoom rounding, clamping and notification; language toggling.
#include "languagecontroller.h"
#include "platform/serveraddress.h"
#include "zoomcontroller.h"

#include <QSignalSpy>
#include <QTest>

// Exercises zoom rounding, language switching and server address parsing. Zoom and language live
// in shared instances that outlast a test function, so each test depends on init() putting both
// back first. Signal spies then count real changes, while the address and rounding tests are
// tables of input and expected result that touch no shared state.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. The resets happen before a
    // test creates its QSignalSpy, so the signals they may emit are not counted.
    void init()
    {
        ZoomController::instance()->resetZoom();
        LanguageController::instance()->setLanguage(AppLanguage::Nepali);
    }

    void normalise_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("lower bound kept") << 0.2 << 0.2;
        QTest::newRow("upper bound kept") << 1.5 << 1.5;
        QTest::newRow("above full size") << 1.25 << 1.25;
        QTest::newRow("below") << 0.19 << 0.2;
        QTest::newRow("far below") << 0.1 << 0.2;
        QTest::newRow("above") << 1.51 << 1.5;
        QTest::newRow("far above") << 3.0 << 1.5;
        // 0.05 has no exact binary form, so repeated steps can drift; the sum must still come out
        // as 0.35.
        QTest::newRow("slider steps") << (0.2 + 0.05 + 0.05 + 0.05) << 0.35;
        // 45.6 hundredths goes up to 46, where cutting off the digits would give 0.45.
        QTest::newRow("rounds half hundredth") << 0.456 << 0.46;
    }
    void normalise()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(ZoomController::normalise(in), out);
    }

    void notifiesOnlyOnChange()
    {
        auto *z = ZoomController::instance();
        QSignalSpy spy(z, &ZoomController::zoomChanged);
        // init() has already left the zoom at 0.7, so this sets the value it holds and must stay
        // silent.
        z->setZoom(0.7);
        QCOMPARE(spy.count(), 0);
        z->setZoom(0.704); // rounds to the current value
        QCOMPARE(spy.count(), 0);
        z->setZoom(0.35);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(z->percentage(), 35);
        z->setZoom(1.0);
        QCOMPARE(z->percentage(), 100);
        z->resetZoom();
        QCOMPARE(z->zoom(), 0.7);
        QCOMPARE(z->percentage(), 70);
        // The three changes are 0.7 to 0.35, 0.35 to 1.0 and the reset back to 0.7.
        QCOMPARE(spy.count(), 3);
    }

    void languageToggle()
    {
        auto *l = LanguageController::instance();
        QVERIFY(l->isNepali());
        QSignalSpy spy(l, &LanguageController::languageChanged);
        l->setLanguage(AppLanguage::Nepali);
        QCOMPARE(spy.count(), 0);
        l->toggleLanguage();
        QVERIFY(!l->isNepali());
        l->toggleLanguage();
        QVERIFY(l->isNepali());
        QCOMPARE(spy.count(), 2);
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("origin"); // empty: rejected
        QTest::newRow("https") << "https://records.example.org"
                               << "https://records.example.org";
        QTest::newRow("trailing slash dropped") << "https://records.example.org/"
                                                << "https://records.example.org";
        QTest::newRow("port kept") << "https://10.0.0.5:8443"
                                   << "https://10.0.0.5:8443";
        // Plain http is accepted for this machine, by IPv4 address, name or IPv6 address; the same
        // scheme with a remote host is refused below.
        QTest::newRow("loopback http") << "http://127.0.0.1:8080"
                                       << "http://127.0.0.1:8080";
        QTest::newRow("localhost http") << "http://localhost:8080"
                                        << "http://localhost:8080";
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080"
                                       << "http://[::1]:8080";
        QTest::newRow("remote http refused") << "http://records.example.org"
                                             << "";
        QTest::newRow("path refused") << "https://records.example.org/api"
                                      << "";
        QTest::newRow("other scheme") << "ftp://records.example.org"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("garbage") << "not a url"
                                 << "";
    }
    void serverAddress()
    {
        QFETCH(QString, in);
        QFETCH(QString, origin);
        const ServerAddress a = ServerAddress::parse(in);
        // The origin column also says whether parsing should succeed. A refused address must carry
        // an error text as well as fail.
        QCOMPARE(a.ok(), !origin.isEmpty());
        if (a.ok())
            QCOMPARE(a.text(), origin);
        else
            QVERIFY(!a.error.isEmpty());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
