/*
 * Guards a database with a POSIX record lock on its lock file: a read lock for shared use, a write
 * lock for exclusive use. Acquiring opens the file, tries the lock without waiting and, when
 * refused, asks the kernel who holds it so that the message can name that process. The descriptor
 * carries the lock, so the object must live as long as the database is in use.
 */
#include "storage/databaselock.h"

#include "storage/sqlstorage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// "darta-server import (pid 123)", from the process's command line where it can be read.
QString describeProcess(pid_t pid)
{
    QString what = QStringLiteral("another process");
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.isEmpty() && !args[0].isEmpty()) {
            // Only the program's file name and its first argument are shown, so a long path or
            // later arguments stay out of the message.
            what = QFileInfo(QString::fromLocal8Bit(args[0])).fileName();
            if (args.size() > 1 && !args[1].isEmpty())
                what += QLatin1Char(' ') + QString::fromLocal8Bit(args[1]);
        }
    }
    return QStringLiteral("%1 (pid %2)").arg(what).arg(pid);
}
#endif

} // namespace

DatabaseLock::~DatabaseLock()
{
#ifdef Q_OS_UNIX
    // Closing releases the lock. POSIX drops a process's locks on a file when any descriptor of
    // that file is closed, so nothing else in the process may open and close the lock file
    // meanwhile.
    if (m_fd >= 0) ::close(m_fd);
#endif
}

bool DatabaseLock::acquire(const QString &database, Mode mode, QString *error)
{
    if (SqlStorage::isPostgresUrl(database)) return true;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(lockPath(database));
    // Asked before the open below, which creates the file and would make the answer always yes.
    const bool existed = ::access(path.constData(), F_OK) == 0;
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A read lock needs only a readable descriptor, so shared use works without write access; a
    // write lock does not.
    if (m_fd < 0 && errno == EACCES && mode == Mode::Shared)
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(lockPath(database), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat db = {};
    if (!existed && ::geteuid() == 0 && ::stat(QFile::encodeName(database).constData(), &db) == 0)
        [[maybe_unused]]
        const int rc = ::fchown(m_fd, db.st_uid, db.st_gid); // the service's user
    struct flock fl = {};
    fl.l_type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_SETLK, &fl) == 0) return true;
    // F_GETLK overwrites the struct it is given, with F_UNLCK if the holder has ended since.
    struct flock holder = fl;
    const QString who = ::fcntl(m_fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK
                            ? describeProcess(holder.l_pid)
                            : QStringLiteral("another process");
    ::close(m_fd);
    // Keeps the destructor from closing the same number again, which might by then belong to
    // another file.
    m_fd = -1;
    *error = mode == Mode::Shared
                 ? QStringLiteral("%1 is being restored by %2; try again when that has ended")
                       .arg(database, who)
                 : QStringLiteral("%1 is using %2; stop it first, or wait until it has ended")
                       .arg(who, database);
    return false;
#else
    Q_UNUSED(database);
    Q_UNUSED(mode);
    Q_UNUSED(error);
    return true;
#endif
}
