#include "loginthrottle.h"

namespace {
QString phoneKey(const QString &phone)
{
    return QStringLiteral("p:") + phone;
}
QString addressKey(const QString &address)
{
    return QStringLiteral("a:") + address;
}
} // namespace

bool LoginThrottle::blocked(const QString &key, qint64 nowMs)
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.cend() && it->blockedUntil > nowMs;
}

bool LoginThrottle::isBlocked(const QString &phone, const QString &address, qint64 nowMs)
{
    prune(nowMs);
    return blocked(phoneKey(phone), nowMs) || blocked(addressKey(address), nowMs);
}

void LoginThrottle::fail(const QString &key, qint64 nowMs)
{
    Entry &e = m_entries[key];
    e.failures.removeIf([nowMs](qint64 t) { return t <= nowMs - kWindowMs; });
    e.failures.append(nowMs);
    if (e.failures.size() >= kMaxFailures) {
        e.blockedUntil = nowMs + kBlockMs;
        e.failures.clear();
    }
}

void LoginThrottle::recordFailure(const QString &phone, const QString &address, qint64 nowMs)
{
    fail(phoneKey(phone), nowMs);
    fail(addressKey(address), nowMs);
}

void LoginThrottle::recordSuccess(const QString &phone)
{
    m_entries.remove(phoneKey(phone));
}

void LoginThrottle::prune(qint64 nowMs)
{
    if (nowMs - m_lastPrune < kWindowMs) return;
    m_lastPrune = nowMs;
    m_entries.removeIf([nowMs](const QHash<QString, Entry>::iterator &it) {
        return it->blockedUntil <= nowMs &&
               (it->failures.isEmpty() || it->failures.last() <= nowMs - kWindowMs);
    });
}
