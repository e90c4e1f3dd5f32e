// A job in parts on the calling thread and idle pool threads.
#include "base/inparts.h"
#include "onepooltask.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Parts that take a little while, so that helpers have something to take.
void busy()
{
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

class TestInParts : public QObject
{
    Q_OBJECT

private slots:
    void everyPartOnce_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("inPoolTask");
        QTest::newRow("one part") << 1 << false;
        QTest::newRow("many parts") << 500 << false;
        // The job itself fills the pool's one thread here, so no helper can come free. The calling
        // thread has to work through all 500 parts alone, and a run that waited for a helper would
        // not finish.
        QTest::newRow("many parts, in a task on a one-thread pool") << 500 << true;
    }
    void everyPartOnce()
    {
        QFETCH(int, parts);
        QFETCH(bool, inPoolTask);
        const auto job = [parts] {
            // Parts may run on several threads at once, so the counters are atomic; they start at
            // zero.
            auto runs = std::make_shared<std::vector<std::atomic<int>>>(size_t(parts));
            inparts::run(parts, [&](qsizetype i) {
                busy();
                (*runs)[size_t(i)].fetch_add(1);
            });
            // Atomics cannot be copied, so their values are read into a plain vector that can be
            // returned and compared.
            std::vector<int> seen;
            for (const auto &r : *runs)
                seen.push_back(r.load());
            return seen;
        };
        const std::optional<std::vector<int>> seen = inPoolTask ? inOnePoolTask(job) : job();
        QVERIFY2(seen, "the job did not finish");
        // Exactly 1 at each index rules out a skipped part as well as one run twice.
        QCOMPARE(*seen, std::vector<int>(size_t(parts), 1));
    }

    // A part's failure reaches the caller once no part runs any more.
    void failureReachesTheCaller()
    {
        std::atomic<int> running{0};
        QString caught;
        try {
            inparts::run(200, [&](qsizetype i) {
                running.fetch_add(1);
                busy();
                // The count goes down before the throw, so part 50 leaves it balanced. A value
                // above zero after the catch would mean that run() let the failure out while
                // another part was still busy.
                running.fetch_sub(1);
                if (i == 50) throw std::runtime_error("part 50 failed");
            });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        QCOMPARE(caught, QStringLiteral("part 50 failed"));
        QCOMPARE(running.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInParts)
#include "tst_inparts.moc"
