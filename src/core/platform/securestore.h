#pragma once
// The encrypted per-user key-value store that holds the session
// ("auth_token", "user_data"). The product uses the OS keyring through
// QtKeychain; where no keyring answers it keeps the session in memory for
// this run and reports that once (never a plain file).

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // The stored text, or nothing when the key holds none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that holds nothing is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Memory only: the keyring fallback, and the store of tests.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    [[nodiscard]] const QHash<QString, QString> &entries() const { return m_entries; }
    [[nodiscard]] std::optional<QString> value(const QString &key) const
    {
        const auto it = m_entries.constFind(key);
        return it == m_entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void set(const QString &key, const QString &value) { m_entries.insert(key, value); }
    void unset(const QString &key) { m_entries.remove(key); }

private:
    QHash<QString, QString> m_entries;
};

// The OS keyring (Secret Service on Linux, Credential Manager on Windows).
// Entries live under the service name given (the application name).
class KeychainSecureStore : public SecureStore
{
public:
    using WarningSink = std::function<void(const QString &)>;

    explicit KeychainSecureStore(QString service, WarningSink onFallback = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // True once no keyring answered and the session lives in memory.
    [[nodiscard]] bool usingMemory() const { return m_fallback; }

    // How long a keyring call may go unanswered until the keyring has answered
    // once; then the session lives in memory for this run. The first read,
    // behind the sign-in gate's progress indicator, is where a hanging keyring
    // shows. Once it has answered, a call may wait as long as it needs (an
    // unlock prompt waits for the clerk).
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }
    static constexpr int kDefaultAnswerTimeoutMs = 5000;

    // Asks the keyring once, waiting up to `timeoutMs` in a local event loop.
    // Returns false and falls back when no keyring answers (tests use it to
    // tell whether this machine has a keyring).
    bool probe(int timeoutMs = kDefaultAnswerTimeoutMs);

    // The one warning shown when the session cannot be kept in the keyring.
    static QString fallbackWarning();

    // Whether the keyring's answer (a QKeychain::Error) to removing a key
    // leaves nothing stored: removed, or there was nothing. Any other answer
    // (access refused, the unlock prompt cancelled, no keyring) may leave the
    // session in the keyring, where the next start would open it without a
    // password, so the removal fails instead of falling back to memory.
    [[nodiscard]] static bool removalDone(int keychainError);

private:
    void fallBack(const QString &reason);

    QString m_service;
    WarningSink m_onFallback;
    bool m_fallback = false;
    int m_answerTimeoutMs = kDefaultAnswerTimeoutMs;
    bool m_answered = false;
    [[nodiscard]] int limit() const { return m_answered ? 0 : m_answerTimeoutMs; }
    MemorySecureStore m_memory;
};
