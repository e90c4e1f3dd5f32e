#pragma once
// Sign-in throttle: after 5 failed sign-ins within a minute for one phone
// number, or from one client address, further attempts for it are refused
// (429) for a minute. Kept in memory: a restart forgets it.

#include <QHash>
#include <QList>
#include <QString>

class LoginThrottle
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 60 * 1000;
    static constexpr qint64 kBlockMs = 60 * 1000;

    [[nodiscard]] bool isBlocked(const QString &phone, const QString &address, qint64 nowMs);
    void recordFailure(const QString &phone, const QString &address, qint64 nowMs);
    void recordSuccess(const QString &phone);

private:
    struct Entry
    {
        QList<qint64> failures; // times within the window
        qint64 blockedUntil = 0;
    };
    bool blocked(const QString &key, qint64 nowMs);
    void fail(const QString &key, qint64 nowMs);
    void prune(qint64 nowMs);

    QHash<QString, Entry> m_entries;
    qint64 m_lastPrune = 0;
};
