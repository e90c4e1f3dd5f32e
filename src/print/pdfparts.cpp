/*
 * Draws the pages in parts on worker threads while the calling thread writes them to `out` in page
 * order. Workers take part numbers from `next`, draw into a PdfBuffer and leave the bytes in
 * `made`; the calling thread waits for each part in turn, appends it and advances `joined`, which
 * lets the workers go further. The mutex guards these as well as `stop` and `failure`; the count
 * of drawn pages is atomic.
 */
#include "pdfparts.h"

#include "pdffile.h"
#include "pdfjoin.h"
#include "printerror.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace print {

namespace {

// Whether this Cairo writes documents that PdfJoiner can join.
bool partsJoin()
{
    static const bool joins = [] {
        PdfBuffer probe(100, 100, QString());
        probe.showPage();
        return PdfJoiner::canJoin(probe.finish());
    }();
    return joins;
}

} // namespace

void writePages(QIODevice &out, const PartPages &pages)
{
    const qsizetype pageCount = pages.count;
    const int threads = std::max(1, pages.threads);
    // With 4 threads, 1000 pages make parts of 1000 / 8 = 125 pages; 100 pages give 12, raised to
    // 16, so 7 parts, the last of 4 pages. Where parts cannot be joined, one part holds every
    // page.
    const qsizetype perPart =
        partsJoin() ? std::clamp<qsizetype>(pageCount / (2 * threads), 16, 256) : pageCount;
    const qsizetype parts = (pageCount + perPart - 1) / perPart;
    // How far drawing may run ahead of joining, which bounds the memory held: with 4 threads, at
    // most 8 parts are taken but not yet joined.
    const qsizetype window = 2 * threads;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::optional<QByteArray>> made(static_cast<size_t>(parts));
    qsizetype next = 0, joined = 0;
    std::atomic<qsizetype> drawn{0};
    bool stop = false;
    QString failure;
    auto work = [&] {
        const PageDrawer draw = pages.drawer();
        for (;;) {
            qsizetype part;
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stop || next >= parts || next < joined + window; });
                if (stop || next >= parts) return;
                part = next++;
            }
            std::optional<QByteArray> bytes;
            QString error;
            try {
                PdfBuffer pdf(pages.width, pages.height, pages.title);
                const qsizetype end = std::min(pageCount, (part + 1) * perPart);
                // A cancel leaves a short part here; the calling thread asks `cancelled` again
                // before using the bytes, so the answer must stay true.
                for (qsizetype p = part * perPart; p < end && !pages.cancelled(); ++p) {
                    draw(pdf.cr(), int(p));
                    pdf.showPage();
                    drawn.fetch_add(1, std::memory_order_relaxed);
                }
                bytes = pdf.finish();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            std::lock_guard lock(m);
            if (bytes)
                made[size_t(part)] = std::move(bytes);
            else {
                failure = error;
                stop = true;
            }
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    // Needed on both ways out of the loop below: destroying a std::thread that is still joinable
    // ends the program, and the workers use this function's locals.
    const auto finish = [&] {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        cv.notify_all();
        for (std::thread &t : pool)
            t.join();
    };
    const auto report = [&] {
        if (pages.progress) pages.progress(drawn.load(std::memory_order_relaxed));
    };
    PdfJoiner joiner(out);
    try {
        for (qsizetype part = 0; part < parts; ++part) {
            std::optional<QByteArray> bytes;
            QString failed;
            {
                std::unique_lock lock(m);
                // Waits at most 50 ms at a time to keep progress moving, and reports with the
                // mutex released so that the callback does not hold up the workers. The condition
                // is tested again under the lock, so a part finished meanwhile is not missed.
                while (!made[size_t(part)] && !stop) {
                    cv.wait_for(lock, std::chrono::milliseconds(50));
                    lock.unlock();
                    report();
                    lock.lock();
                }
                bytes.swap(made[size_t(part)]);
                failed = failure;
            }
            if (pages.cancelled()) throw PrintCancelled();
            if (!bytes)
                throw PrintError(QStringLiteral("cannot lay out the pages: %1").arg(failed));
            if (parts == 1) {
                if (out.write(*bytes) != bytes->size())
                    throw PrintError(
                        QStringLiteral("cannot write the book: %1").arg(out.errorString()));
            } else {
                joiner.append(*bytes);
            }
            {
                std::lock_guard lock(m);
                joined = part + 1;
            }
            cv.notify_all();
        }
        if (parts > 1) joiner.finish();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    report();
}

} // namespace print
