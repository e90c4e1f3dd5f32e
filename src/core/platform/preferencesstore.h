#pragma once
// The plain per-user preferences store (the register caches "cached_dartas"
// and "cached_chalanis"). Values are bytes; each write replaces the value
// whole and atomically. Reads and writes run off the UI thread.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;
    // The stored value, or nothing when the key holds none. Throws
    // ServiceError (kind Store) when the value exists but cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    // Throws ServiceError (kind Store) when the value cannot be written.
    virtual QCoro::Task<void> write(QString key, QByteArray value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// One file per key ("<key>.json") in a folder, by default
// <AppDataLocation>/preferences; written atomically (a reader sees the old
// value or the new one, never a mix): with QSaveFile, synced to the disk,
// except the register copies ("cached_..."), a cache of the server's data.
// Keys are [A-Za-z0-9_.-] only.
class FilePreferencesStore : public PreferencesStore
{
public:
    explicit FilePreferencesStore(QString folder = defaultFolder());

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<void> write(QString key, QByteArray value) override;
    QCoro::Task<void> remove(QString key) override;

    [[nodiscard]] QString folder() const { return m_folder; }
    [[nodiscard]] QString pathFor(const QString &key) const; // empty for a bad key
    [[nodiscard]] static QString defaultFolder();

    // The blocking steps the coroutines run on a worker thread.
    static std::optional<QByteArray> readFile(const QString &path);
    // `synced`: the new text is on the disk before the old one is replaced
    // (QSaveFile). Keys starting with `cachePrefix` are written unsynced.
    static void writeFile(const QString &path, const QByteArray &value, bool synced = true);
    static constexpr char cachePrefix[] = "cached_";

private:
    QString m_folder;
};

// Memory only: tools that load the UI alone, and tests.
class MemoryPreferencesStore : public PreferencesStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<void> write(QString key, QByteArray value) override;
    QCoro::Task<void> remove(QString key) override;

    // Direct access for tests.
    [[nodiscard]] std::optional<QByteArray> value(const QString &key) const;
    void setValue(const QString &key, const QByteArray &value);
    [[nodiscard]] int writeCount() const { return m_writes; }

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_values;
    int m_writes = 0;
};
