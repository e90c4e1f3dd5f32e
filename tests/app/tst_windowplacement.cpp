// Where the window opens on screens of every size, task bar included.
#include "windowplacement.h"

#include <QTest>

// Checks the opening geometry and the minimum size worked out from a screen's available area, that
// is, the screen less its task bar. Both functions take only that rectangle, so the rows need no
// real screen and the test runs without an application object. The window wants 1366 x 768,
// centred, and shrinks to the area where that does not fit.
class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        // Centred: (1920 - 1366) / 2 = 277 and (1040 - 768) / 2 = 136.
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QRect(277, 136, 1366, 768)
                                 << QSize(720, 480);
        QTest::newRow("exactly the size")
            << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 768) << QSize(720, 480);
        // 1366 x 768 less a 40 px task bar: never taller than what is left.
        QTest::newRow("laptop with task bar")
            << QRect(0, 0, 1366, 728) << QRect(0, 0, 1366, 728) << QSize(720, 480);
        QTest::newRow("task bar on the left")
            << QRect(60, 0, 1306, 768) << QRect(60, 0, 1306, 768) << QSize(720, 480);
        // The area's own origin is added: 1920 + (1600 - 1366) / 2 = 2037.
        QTest::newRow("second screen")
            << QRect(1920, 0, 1600, 860) << QRect(2037, 46, 1366, 768) << QSize(720, 480);
        QTest::newRow("small screen")
            << QRect(0, 0, 800, 560) << QRect(0, 0, 800, 560) << QSize(720, 480);
        // The usual 720 x 480 minimum would not fit here, so the minimum shrinks with the area.
        QTest::newRow("smaller than the minimum")
            << QRect(0, 0, 640, 440) << QRect(0, 0, 640, 440) << QSize(640, 440);
        // A null rectangle gives the preferred size at the origin, not an empty window.
        QTest::newRow("no screen") << QRect() << QRect(0, 0, 1366, 768) << QSize(720, 480);
    }
    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        QCOMPARE(windowplacement::initialGeometry(available), geometry);
        QCOMPARE(windowplacement::minimumSize(available), minimum);
    }
};

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
