/*
 * Stores text by key, in a hash or in the system keyring through asynchronous QtKeychain jobs. A
 * keyring call builds a job, waits for it in runJob and sorts its outcome: an answer, a failure
 * that switches the store to memory, or a ServiceError. Two flags steer later calls: m_fallback
 * sends them straight to m_memory, and m_answered lifts the time limit. Removal differs in that a
 * failing keyring makes it throw, never switch to memory.
 */
#include "platform/securestore.h"

#include "base/serviceerror.h"

#include <QCoro/QCoroSignal>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

namespace {

// Errors after which the session is kept in memory instead: no keyring
// answered, or the keyring stayed locked (its unlock prompt cancelled, access
// refused). Either way the clerk can still sign in for this run.
bool noKeyring(QKeychain::Error e)
{
    // EntryNotFound is not listed: a keyring that holds nothing under the key has still answered.
    return e == QKeychain::NoBackendAvailable || e == QKeychain::OtherError ||
           e == QKeychain::NotImplemented || e == QKeychain::AccessDeniedByUser ||
           e == QKeychain::AccessDenied;
}

template <typename Job> std::unique_ptr<Job> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<Job>(service);
    // The unique_ptr owns the job and its error is read after it finishes, so the job must not
    // delete itself.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain file
    job->setKey(key);
    return job;
}

// Runs the job; false when the keyring gave no answer within `timeoutMs`
// (0: no limit). A Secret Service that hangs holds a call for the bus's
// 25 s otherwise. A job that did not answer deletes itself whenever it ends.
QCoro::Task<bool> runJob(std::unique_ptr<QKeychain::Job> &job, int timeoutMs)
{
    job->start();
    if (timeoutMs <= 0) {
        auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
        co_await finishing;
        co_return true;
    }
    auto waiting =
        qCoro(job.get(), &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    const auto answered = co_await waiting;
    if (answered) co_return true;
    // The call is still pending, so ownership passes to the job itself. `job` is null from here
    // on, and a caller must not touch it after a false result.
    job.release()->setAutoDelete(true);
    co_return false;
}

QString noAnswer(int timeoutMs)
{
    return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
}

} // namespace

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

KeychainSecureStore::KeychainSecureStore(QString service, WarningSink onFallback)
    : m_service(std::move(service)), m_onFallback(std::move(onFallback))
{
}

QString KeychainSecureStore::fallbackWarning()
{
    return QStringLiteral("No system keyring is available: you stay signed in only until the "
                          "program closes.");
}

void KeychainSecureStore::fallBack(const QString &reason)
{
    // Nothing sets m_fallback back to false, so the switch lasts as long as this object and the
    // sink is called at most once.
    if (m_fallback) return;
    m_fallback = true;
    qWarning("secure store: no keyring answered (%s); the session is kept in memory",
             qPrintable(reason));
    if (m_onFallback) m_onFallback(fallbackWarning());
}

bool KeychainSecureStore::probe(int timeoutMs)
{
    if (m_fallback) return false;
    // Only the job's error matters here, not the text read: a missing entry also proves that a
    // keyring answers.
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, QStringLiteral("auth_token"));
    QEventLoop loop;
    bool done = false;
    // With the loop as context, the connection ends when the loop is destroyed. A job finishing
    // after the timeout therefore cannot reach the captured locals, which are gone by then.
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(); quit() would then have come before exec() and be lost, and
    // the loop would run until the timer fired.
    if (!done) loop.exec();
    if (!done) {
        fallBack(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        job.release()->setAutoDelete(true); // it deletes itself when it ends
        return false;
    }
    if (noKeyring(job->error())) {
        fallBack(job->errorString());
        return false;
    }
    m_answered = true;
    return true;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (m_fallback) co_return m_memory.value(key);
    std::unique_ptr<QKeychain::Job> job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    auto running = runJob(job, limit());
    if (!co_await running) {
        fallBack(noAnswer(m_answerTimeoutMs));
        co_return m_memory.value(key);
    }
    // Any answer counts, even a refusal: limit() goes from m_answerTimeoutMs, 5000 by default, to
    // 0, and runJob then waits without a limit.
    m_answered = true;
    switch (job->error()) {
    case QKeychain::NoError:
        co_return static_cast<QKeychain::ReadPasswordJob *>(job.get())->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        break;
    }
    if (noKeyring(job->error())) {
        fallBack(job->errorString());
        co_return m_memory.value(key);
    }
    throw ServiceError(ServiceError::Kind::Store,
                       QStringLiteral("The keyring refused access: %1").arg(job->errorString()));
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    if (m_fallback) {
        m_memory.set(key, value);
        co_return;
    }
    auto writing = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    writing->setTextData(value);
    std::unique_ptr<QKeychain::Job> job = std::move(writing);
    auto running = runJob(job, limit());
    // On no answer, as on the failures noKeyring() lists, the value goes to memory, so the caller
    // sees a successful write and a later read finds it.
    if (!co_await running) {
        fallBack(noAnswer(m_answerTimeoutMs));
        m_memory.set(key, value);
        co_return;
    }
    m_answered = true;
    if (job->error() == QKeychain::NoError) co_return;
    if (noKeyring(job->error())) {
        fallBack(job->errorString());
        m_memory.set(key, value);
        co_return;
    }
    throw ServiceError(ServiceError::Kind::Store,
                       QStringLiteral("The keyring refused access: %1").arg(job->errorString()));
}

bool KeychainSecureStore::removalDone(int keychainError)
{
    return keychainError == QKeychain::NoError || keychainError == QKeychain::EntryNotFound;
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    // The memory copy goes first, so it is gone even when the keyring step below throws.
    m_memory.unset(key);
    if (m_fallback) co_return;
    std::unique_ptr<QKeychain::Job> job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    auto running = runJob(job, limit());
    // No answer may leave the session stored, as a refusal may.
    if (!co_await running)
        throw ServiceError(
            ServiceError::Kind::Store,
            QStringLiteral("The keyring did not answer: %1").arg(noAnswer(m_answerTimeoutMs)));
    if (removalDone(job->error())) co_return;
    throw ServiceError(ServiceError::Kind::Store,
                       QStringLiteral("The keyring refused access: %1").arg(job->errorString()));
}
