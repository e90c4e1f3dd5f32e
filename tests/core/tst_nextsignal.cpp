// Waiting for a signal that comes several times before the waiter runs.
#include "base/nextsignal.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTest>

#include <memory>

class Ticker : public QObject
{
    Q_OBJECT
signals:
    void ticked();
};

namespace {

// Waits for `waits` emissions, one wait after another, counting each resumption.
QCoro::Task<> waitTicks(Ticker *ticker, int waits, std::shared_ptr<int> resumed)
{
    for (int i = 0; i < waits; ++i) {
        auto waiting = base::nextSignal(ticker, &Ticker::ticked);
        co_await waiting;
        ++*resumed;
    }
}

} // namespace

class TestNextSignal : public QObject
{
    Q_OBJECT

private slots:
    // Emissions that come before the waiter runs wake it once; a wait that has
    // ended is never resumed again (the frame is gone by then).
    void burstsWakeOnce_data()
    {
        QTest::addColumn<int>("waits");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<int>("expected");
        QTest::newRow("one wait, two at once") << 1 << 2 << 1;
        QTest::newRow("one wait, five at once") << 1 << 5 << 1;
        QTest::newRow("two waits, three at once") << 2 << 3 << 1;
    }
    void burstsWakeOnce()
    {
        QFETCH(int, waits);
        QFETCH(int, emissions);
        QFETCH(int, expected);
        Ticker ticker;
        auto resumed = std::make_shared<int>(0);
        waitTicks(&ticker, waits, resumed);
        for (int i = 0; i < emissions; ++i)
            emit ticker.ticked();
        QCOMPARE(*resumed, 0); // the resumption comes from the event loop
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(*resumed, expected);
        if (waits > expected) { // the second wait takes the next emission
            emit ticker.ticked();
            QTRY_COMPARE(*resumed, waits);
        }
    }
};

QTEST_GUILESS_MAIN(TestNextSignal)
#include "tst_nextsignal.moc"
