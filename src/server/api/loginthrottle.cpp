/*
 * Turns counts of sign-ins, held in storage, into a verdict and a wait. reserve comes first and
 * fills a Place; after the password check the same Place goes to failed or passed, whose atMs
 * identifies the reservation.
 */
#include "api/loginthrottle.h"

#include <algorithm>

// The order is relied on: reserve reads the third count as the phone's, and passed clears the
// first key.
QList<Storage::ThrottleCount> LoginThrottle::counts(const QString &phone, const QString &address)
{
    return {
        {QStringLiteral("pa:") + phone + QLatin1Char('|') + address, kWindowMs, kMaxFailures},
        {QStringLiteral("a:") + address, kWindowMs, kMaxAddressFailures},
        {QStringLiteral("p:") + phone, kPhoneWindowMs, 0},
    };
}

qint64 LoginThrottle::delayFor(int failures)
{
    if (failures < kFreePhoneFailures) return 0;
    // 5 failures give 1 s, 7 give 4 s, 9 give 16 s. Capping the doublings keeps the shift small
    // however many failures there are.
    const int doublings = std::min(failures - kFreePhoneFailures, 8);
    return std::min(kMaxDelayMs, kFirstDelayMs << doublings);
}

LoginThrottle::Outcome LoginThrottle::reserve(const QString &phone, const QString &address,
                                              qint64 nowMs, Place *place)
{
    if (nowMs - m_lastPrune >= kWindowMs) {
        m_lastPrune = nowMs;
        m_storage.throttlePrune(nowMs, kPhoneWindowMs);
    }
    QList<int> before;
    switch (m_storage.throttleReserve(counts(phone, address), nowMs, &before)) {
    case Storage::ThrottleVerdict::Refused:
        return Outcome::Refused;
    case Storage::ThrottleVerdict::Busy:
        return Outcome::Busy;
    case Storage::ThrottleVerdict::Failed:
        return Outcome::Failed;
    case Storage::ThrottleVerdict::Taken:
        break;
    }
    // delayFor needs the third count, so a list of another length is treated as a database
    // failure.
    if (before.size() != 3) return Outcome::Failed;
    place->phone = phone;
    place->address = address;
    place->atMs = nowMs;
    place->delayMs = delayFor(before.at(2));
    return Outcome::Taken;
}

void LoginThrottle::failed(const Place &place, qint64 nowMs)
{
    m_storage.throttleConfirm(counts(place.phone, place.address), place.atMs, nowMs, kBlockMs);
}

void LoginThrottle::passed(const Place &place)
{
    QStringList keys;
    for (const Storage::ThrottleCount &c : counts(place.phone, place.address))
        keys.append(c.key);
    m_storage.throttleRelease(keys, place.atMs);
    // Earlier failures of this number from this address are forgiven; those from
    // elsewhere still slow the guesses made there.
    m_storage.throttleClear(keys.first());
}
