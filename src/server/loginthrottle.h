#pragma once
// Sign-in throttle: after 5 failed sign-ins within a minute for one phone
// number, or from one client address, further attempts for it are refused
// (429) for a minute. Kept in the database, so that every server process on
// it counts the same failures and a restart forgets nothing.

#include "storage.h"

#include <QString>

class LoginThrottle
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 60 * 1000;
    static constexpr qint64 kBlockMs = 60 * 1000;

    explicit LoginThrottle(Storage &storage) : m_storage(storage) {}

    // `address`: the client's, as the server found it.
    [[nodiscard]] bool isBlocked(const QString &phone, const QString &address, qint64 nowMs);
    void recordFailure(const QString &phone, const QString &address, qint64 nowMs);
    void recordSuccess(const QString &phone);

private:
    Storage &m_storage;
    qint64 m_lastPrune = 0;
};
