#include "platform/preferencesstore.h"

#include "base/offthread.h"
#include "base/serviceerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>

namespace {

bool validKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{1,100}$"));
    return re.match(key).hasMatch() && !key.startsWith(QLatin1Char('.'));
}

[[noreturn]] void storeError(const QString &what)
{
    throw ServiceError(ServiceError::Kind::Store, what);
}

} // namespace

FilePreferencesStore::FilePreferencesStore(QString folder) : m_folder(std::move(folder)) {}

QString FilePreferencesStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences");
}

QString FilePreferencesStore::pathFor(const QString &key) const
{
    if (!validKey(key)) return {};
    return m_folder + QLatin1Char('/') + key + QStringLiteral(".json");
}

std::optional<QByteArray> FilePreferencesStore::readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        storeError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        storeError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return data;
}

void FilePreferencesStore::writeFile(const QString &path, const QByteArray &value, bool synced)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) storeError(QStringLiteral("Cannot create the folder %1").arg(dir));
    if (!synced) {
        // A new file beside the old one, then moved into its place: a reader
        // sees the old text, the new one or (for a moment) none, never a
        // mix. The old file goes first: renaming over it would make the
        // file system write the new one out at once (ext4 does, to keep
        // replace-by-rename safe in a power cut), which is the wait for the
        // disk this write leaves out.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        if (!file.open() || file.write(value) != value.size() || !file.flush())
            storeError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        file.close();
        const std::filesystem::path target(path.toStdU16String());
        std::error_code failed;
        std::filesystem::remove(target, failed); // none there is fine
        failed.clear();
        std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()), target,
                                failed);
        if (failed)
            storeError(QStringLiteral("Cannot write %1: %2")
                           .arg(path, QString::fromStdString(failed.message())));
        file.setAutoRemove(false);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        storeError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(value) != value.size()) {
        file.cancelWriting();
        storeError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        storeError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<std::optional<QByteArray>> FilePreferencesStore::read(QString key)
{
    const QString path = pathFor(key);
    if (path.isEmpty()) storeError(QStringLiteral("Invalid preferences key: %1").arg(key));
    auto reading = offthread::run([path] { return readFile(path); });
    std::optional<QByteArray> value = co_await reading;
    co_return value;
}

QCoro::Task<void> FilePreferencesStore::write(QString key, QByteArray value)
{
    const QString path = pathFor(key);
    if (path.isEmpty()) storeError(QStringLiteral("Invalid preferences key: %1").arg(key));
    // Copies of the server's registers are written without waiting for the
    // disk: the server holds the records, and a copy lost in a power cut or
    // a crash (or left unreadable, which is discarded) is fetched again.
    const bool synced = !key.startsWith(QLatin1String(cachePrefix));
    auto writing = offthread::run([path, value, synced] { writeFile(path, value, synced); });
    co_await writing;
}

QCoro::Task<void> FilePreferencesStore::remove(QString key)
{
    const QString path = pathFor(key);
    if (path.isEmpty()) storeError(QStringLiteral("Invalid preferences key: %1").arg(key));
    QFile::remove(path);
    co_return;
}

QCoro::Task<std::optional<QByteArray>> MemoryPreferencesStore::read(QString key)
{
    co_return value(key);
}

QCoro::Task<void> MemoryPreferencesStore::write(QString key, QByteArray value)
{
    setValue(key, value);
    co_return;
}

QCoro::Task<void> MemoryPreferencesStore::remove(QString key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    co_return;
}

std::optional<QByteArray> MemoryPreferencesStore::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void MemoryPreferencesStore::setValue(const QString &key, const QByteArray &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    ++m_writes;
}
