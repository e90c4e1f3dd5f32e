#include "http/serverlog.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstdio>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace serverlog {

bool toJournal()
{
    static const bool journal = [] {
#ifdef Q_OS_UNIX
        // "DEVICE:INODE" of the stream systemd connected; a program started from the
        // service with its standard error elsewhere inherits the variable, not the stream.
        const QByteArrayList parts = qgetenv("JOURNAL_STREAM").split(':');
        struct stat st = {};
        if (parts.size() != 2 || ::fstat(STDERR_FILENO, &st) != 0) return false;
        bool okDev = false, okIno = false;
        const qulonglong dev = parts[0].toULongLong(&okDev), ino = parts[1].toULongLong(&okIno);
        return okDev && okIno && dev == qulonglong(st.st_dev) && ino == qulonglong(st.st_ino);
#else
        return false;
#endif
    }();
    return journal;
}

void write(Priority priority, QByteArrayView line)
{
    QByteArray out;
    out.reserve(line.size() + 5);
    if (toJournal()) out += '<' + QByteArray::number(int(priority)) + '>';
    out += line;
    out += '\n';
    // Lines come from the event loop and from the disk thread: never interleaved.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

} // namespace serverlog
