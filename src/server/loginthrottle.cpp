/*
 * Keeps failures under two keys, one for the phone and one for the address, told apart by prefix,
 * while the storage does the counting and blocking. A success clears the phone's key only, so
 * failures from the address still count.
 */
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

bool LoginThrottle::isBlocked(const QString &phone, const QString &address, qint64 nowMs)
{
    // Pruning runs once a window at most, not at every check.
    if (nowMs - m_lastPrune >= kWindowMs) {
        m_lastPrune = nowMs;
        m_storage.throttlePrune(nowMs, kWindowMs);
    }
    return m_storage.throttleBlocked({phoneKey(phone), addressKey(address)}, nowMs);
}

void LoginThrottle::recordFailure(const QString &phone, const QString &address, qint64 nowMs)
{
    for (const QString &key : {phoneKey(phone), addressKey(address)})
        m_storage.throttleFailure(key, nowMs, kWindowMs, kMaxFailures, kBlockMs);
}

void LoginThrottle::recordSuccess(const QString &phone)
{
    m_storage.throttleClear(phoneKey(phone));
}
