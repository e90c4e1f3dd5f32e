#pragma once
// Sign-in throttle, kept in the database so that every server process on it
// counts the same sign-ins and a restart forgets nothing.
//
// A sign-in takes its place in the counts before its password is checked, and
// gives it back when the password was right: a burst of simultaneous guesses
// is counted in full, on every process. Counted are
//  - the phone number and the address together: 5 failures within a minute
//    refuse that number from that address (429) for a minute;
//  - the address alone: 20 failures within a minute refuse it for a minute (an
//    office's clerks behind one NAT address mistype too);
//  - the phone number alone, from every address: beyond 5 failures within
//    15 minutes each further sign-in waits, 1 s and doubling up to 16 s, before
//    its password is checked. Nobody is refused for it, so that guesses from
//    elsewhere never keep the owner of the number out.

#include "storage/storage.h"

#include <QString>

class LoginThrottle
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr int kMaxAddressFailures = 20;
    static constexpr qint64 kWindowMs = 60 * 1000;
    static constexpr qint64 kBlockMs = 60 * 1000;
    static constexpr int kFreePhoneFailures = 5;
    static constexpr qint64 kPhoneWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 16 * 1000;

    explicit LoginThrottle(Storage &storage) : m_storage(storage) {}

    // A sign-in's place in the counts.
    struct Place
    {
        QString phone;
        QString address; // the client's, as the server found it
        qint64 atMs = 0;
        qint64 delayMs = 0; // to wait before the password is checked
    };
    // Refused: 429 for a minute. Busy: as many sign-ins as the limit allows are
    // being checked; 503 for a moment.
    enum class Outcome { Taken, Refused, Busy, Failed /* the database */ };
    Outcome reserve(const QString &phone, const QString &address, qint64 nowMs, Place *place);
    // The password was wrong.
    void failed(const Place &place, qint64 nowMs);
    // The password was right (or the check did not happen).
    void passed(const Place &place);
    // The wait before the check for a number with `failures` failures already counted.
    [[nodiscard]] static qint64 delayFor(int failures);

private:
    [[nodiscard]] static QList<Storage::ThrottleCount> counts(const QString &phone,
                                                              const QString &address);
    Storage &m_storage;
    qint64 m_lastPrune = 0;
};
