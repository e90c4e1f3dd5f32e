// Part of every test program: DARTA_TEST_POOL_THREADS=N limits the global
// thread pool to N threads before the test starts. The one-thread runs of
// the core and app tests use it: work that waited for the pool from inside
// the pool would hang there, as it does on a computer with few cores.
#include <QThreadPool>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

const bool limited = [] {
    const QByteArray value = qgetenv("DARTA_TEST_POOL_THREADS");
    if (value.isEmpty()) return false;
    bool ok = false;
    const int threads = value.toInt(&ok);
    if (!ok || threads < 1) {
        std::fprintf(stderr, "DARTA_TEST_POOL_THREADS must be a positive number, not %s\n",
                     value.constData());
        std::exit(2);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    return true;
}();

} // namespace
