#pragma once
// Making a write survive a power cut: a file's bytes, or a folder's entries (a
// new or renamed file's name lasts only once its folder is synced).

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

// Syncs the file (or, with `folder`, the folder) at `path`; false when it
// cannot be opened or synced. Where there is no fsync, true.
inline bool syncPath(const QString &path, bool folder = false)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    Q_UNUSED(folder);
    return true;
#endif
}
