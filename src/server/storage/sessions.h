#pragma once
// What the storage keeps of sessions: bearer tokens, the sign-in throttle and
// the answers remembered for Idempotency-Key.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct SavedAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray requestHash; // of the request first answered; empty for answers kept before it was
};

// Tokens, the sign-in throttle and remembered answers (SqlStorage: sqlsessions.cpp).
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    [[nodiscard]] virtual bool storeToken(const QString &lookup, const QByteArray &hash,
                                          qint64 userId, qint64 createdSecs,
                                          qint64 expiresSecs) = 0;
    // The token rows under a lookup key, with their user's department; the caller compares the
    // hashes and checks the expiry.
    struct TokenRow
    {
        QByteArray hash;
        qint64 userId = 0;
        qint64 expiresSecs = 0;
        QString departmentId; // the user's, read in the same query
        QString userName;
        bool isAdmin = false;
        bool disabled = false;
    };
    [[nodiscard]] virtual QList<TokenRow> tokensByLookup(const QString &lookup) = 0;
    virtual void deleteExpiredTokens(qint64 nowSecs) = 0;
    // Ends the user's oldest live tokens beyond the newest `keep`, and their expired ones.
    virtual void keepNewestTokens(qint64 userId, int keep, qint64 nowSecs) = 0;
    // Ends one token (a logout).
    [[nodiscard]] virtual bool deleteToken(const QString &lookup, const QByteArray &hash) = 0;
    // Ends every token of the user but the one given (none when `exceptLookup` is empty).
    [[nodiscard]] virtual bool deleteUserTokens(qint64 userId, const QString &exceptLookup = {},
                                                const QByteArray &exceptHash = {}) = 0;

    // The sign-in throttle, shared by every server process on the database: per
    // key (a phone number, an address, the two together), the failed sign-ins
    // and the places taken by sign-ins whose password is still being checked.
    struct ThrottleCount
    {
        QString key;
        qint64 windowMs = 0;
        int limit = 0; // at this many the key is refused for a while; 0: counted only
    };
    enum class ThrottleVerdict {
        Taken,   // a place taken under every key
        Refused, // a key is blocked, or its failures reached its limit
        Busy,    // failures and places still being checked together reached a limit
        Failed,  // the database
    };
    // In one transaction, in turn with every other process: a place taken at
    // `nowMs` under every key unless refused; `before` gets each key's failures
    // and places taken before it, added up.
    [[nodiscard]] virtual ThrottleVerdict throttleReserve(const QList<ThrottleCount> &counts,
                                                          qint64 nowMs, QList<int> *before) = 0;
    // The password was wrong: the places taken at `atMs` become failures, and a
    // key whose failures reached its limit is blocked for `blockMs`.
    virtual void throttleConfirm(const QList<ThrottleCount> &counts, qint64 atMs, qint64 nowMs,
                                 qint64 blockMs) = 0;
    // The password was right (or never checked): gives back the places taken at `atMs`.
    virtual void throttleRelease(const QStringList &keys, qint64 atMs) = 0;
    virtual void throttleClear(const QString &key) = 0;
    // Forgets failures older than the window and blocks that ended.
    virtual void throttlePrune(qint64 nowMs, qint64 windowMs) = 0;

    [[nodiscard]] virtual std::optional<SavedAnswer> savedAnswer(qint64 userId, const QString &key,
                                                                 qint64 sinceSecs) = 0;
    // False when the key is already taken (or on failure).
    [[nodiscard]] virtual bool saveAnswer(qint64 userId, const QString &key,
                                          const SavedAnswer &answer, qint64 nowSecs) = 0;
    virtual void deleteAnswersBefore(qint64 secs) = 0;
};
