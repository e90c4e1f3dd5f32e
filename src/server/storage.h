#pragma once
// What the records server keeps, behind one interface: users and their
// departments, session tokens, the two registers with their numbering and
// each record's history, and the answers remembered for Idempotency-Key.
//
// Every method reports failure by its return value; `lastError()` tells why
// (for the log, never for a client).

#include "protocol/registerkind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The server's name for the register kind the protocol defines.
using Register = RegisterKind;

[[nodiscard]] inline QString registerName(Register r)
{
    const std::string_view name = protocol::wire(r).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

struct UserRow
{
    qint64 id = 0;
    QString phone;
    QString name;
    QByteArray passwordHash;
    QString departmentId; // empty: none
    QString departmentName;
    QString wardNumber; // empty: none
    bool isAdmin = false;
    bool disabled = false; // cannot sign in; no token of theirs works
};

struct Department
{
    QString id;
    QString name;
};

// One entry of a record's history, as written in the change's own transaction.
struct HistoryRow
{
    QString at; // ISO 8601 UTC
    qint64 userId = 0;
    QString userName;   // as it was at that moment
    QString action;     // "create", "update" (an import may add its own)
    QByteArray changes; // a JSON object {"MEMBER": {"from", "to"}}
};

struct StoredRecord
{
    qint64 id = 0;
    qint64 number = 0;
    QString fiscalYear;
    QByteArray body; // the client's members, a JSON object in the order they came
    QString createdAt;
    QString updatedAt;
    qint64 createdById = 0;
    QString createdByName;
    QString departmentId;
    QString departmentName;
    qint64 version = 1;      // goes up with every change
    qint64 changeNumber = 0; // the database's change that wrote it last
};

// Where the database's changes stand: its id (made anew by a restore), the
// render generation, the highest change number, and each register's highest.
struct ChangeState
{
    QString databaseId;
    qint64 epoch = 0;
    qint64 number = 0;
    qint64 darta = 0;
    qint64 chalani = 0;
    [[nodiscard]] qint64 of(Register r) const { return r == Register::Darta ? darta : chalani; }
};

struct NewRecord
{
    Register reg = Register::Darta;
    QByteArray body;
    QString fiscalYear;
    QString createdAt;
    qint64 createdById = 0;
    QString departmentId;
};

// One upload of an attachment: announced, then sent in parts, then complete
// once its bytes are whole (`token` is set then; empty before).
struct UploadRow
{
    QString id;
    qint64 userId = 0;
    QString name; // sanitised
    QString type; // as the client named it
    qint64 size = 0;
    QString sha256; // lower-case hex
    qint64 createdSecs = 0;
    QString token; // the capability in the file's address; empty while unfinished
};

struct SavedAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray requestHash; // of the request first answered; empty for answers kept before it was
};

class Storage
{
public:
    virtual ~Storage() = default;

    // Opens the database and brings its schema to the current version.
    [[nodiscard]] virtual bool open() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual int schemaVersion() = 0;
    [[nodiscard]] virtual QString lastError() const = 0;
    // Reopens the connection when it is closed, or with `probe` when it does
    // not answer (a database server restart), so that requests work again.
    virtual void recover(bool probe) = 0;
    // Whether a database call failed since the last call of this; clears it.
    [[nodiscard]] virtual bool takeFailure() = 0;
    // Whether a failure since the last takeFailure() was the database's storage being full.
    [[nodiscard]] virtual bool storageFull() const = 0;
    // A health check: a query on the records, and whether writes can succeed.
    struct Health
    {
        QString database = QStringLiteral("ok"); // "unavailable", "read-only" or "full"
        QString reason;                          // for an operator, when not "ok"
    };
    [[nodiscard]] virtual Health health() = 0;

    [[nodiscard]] virtual bool begin() = 0;
    [[nodiscard]] virtual bool commit() = 0;
    virtual void rollback() = 0;

    [[nodiscard]] virtual std::optional<UserRow> userByPhone(const QString &phone) = 0;
    [[nodiscard]] virtual std::optional<UserRow> userById(qint64 id) = 0;
    // Creates the department (named `departmentName`, or after its id) when it is missing.
    [[nodiscard]] virtual std::optional<qint64> addUser(const UserRow &user) = 0;
    [[nodiscard]] virtual bool ensureDepartment(const QString &id, const QString &name) = 0;
    // Every user in the order they were added; nullopt on a database failure.
    [[nodiscard]] virtual std::optional<QList<UserRow>> users() = 0;
    // Writes name, department, ward, isAdmin and disabled of the user `user.id`.
    [[nodiscard]] virtual bool updateUser(const UserRow &user) = 0;
    [[nodiscard]] virtual bool setPasswordHash(qint64 userId, const QByteArray &hash) = 0;
    // Inside a transaction that changed users: the administrators who can sign
    // in, with every other process's change committed before it counted (the
    // count and the commit after it run in turn); nullopt on failure.
    [[nodiscard]] virtual std::optional<int> activeAdministrators() = 0;
    [[nodiscard]] virtual std::optional<QList<Department>> departments() = 0;
    // A new department with the next free numeric id; nullopt on failure.
    [[nodiscard]] virtual std::optional<Department> addDepartment(const QString &name) = 0;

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

    // Inside a transaction: takes the next number of the register and fiscal
    // year and inserts the record. nullopt on failure.
    [[nodiscard]] virtual std::optional<StoredRecord> createRecord(const NewRecord &record) = 0;
    [[nodiscard]] virtual std::optional<StoredRecord> record(Register reg, qint64 id) = 0;
    // Imported records keep the numbers written on their paper letters: whether a number of
    // a register's fiscal year is taken (nullopt on failure), the insert under a given number
    // (the counter left alone; the new id), and moving a counter to at least a number.
    [[nodiscard]] virtual std::optional<bool> numberTaken(Register reg, const QString &fiscalYear,
                                                          qint64 number) = 0;
    [[nodiscard]] virtual std::optional<qint64> insertNumberedRecord(const NewRecord &record,
                                                                     qint64 number) = 0;
    [[nodiscard]] virtual bool raiseCounter(Register reg, const QString &fiscalYear,
                                            qint64 number) = 0;
    // All records of a register in creation order; nullopt on a database failure.
    [[nodiscard]] virtual std::optional<QList<StoredRecord>> records(Register reg) = 0;
    // (id, version) of every record of a register, in creation order.
    [[nodiscard]] virtual std::optional<QList<std::pair<qint64, qint64>>>
    recordVersions(Register reg) = 0;
    // The records created after `afterId`, in creation order.
    [[nodiscard]] virtual std::optional<QList<StoredRecord>> recordsAfter(Register reg,
                                                                          qint64 afterId) = 0;
    // With `expectedVersion`, writes only while the record still has it (false otherwise).
    [[nodiscard]] virtual bool updateRecord(Register reg, qint64 id, const QByteArray &body,
                                            const QString &updatedAt,
                                            std::optional<qint64> expectedVersion = {}) = 0;
    // Every create and update takes the next change number of the database (one
    // sequence for both registers) in its own transaction.
    [[nodiscard]] virtual std::optional<ChangeState> changeState() = 0;
    // The records of a register written after change `after`, in change order.
    [[nodiscard]] virtual std::optional<QList<StoredRecord>> recordsChangedAfter(Register reg,
                                                                                 qint64 after) = 0;

    // Appends to a record's history; inside the transaction of the change it tells.
    [[nodiscard]] virtual bool addHistory(Register reg, qint64 recordId, const HistoryRow &row) = 0;
    // A record's history, oldest first; nullopt on a database failure.
    [[nodiscard]] virtual std::optional<QList<HistoryRow>> history(Register reg,
                                                                   qint64 recordId) = 0;
    // Goes up whenever a text that rendered records show from elsewhere (a user's
    // name, their department) changes, so that every process drops what it rendered.
    [[nodiscard]] virtual std::optional<qint64> renderGeneration() = 0;
    [[nodiscard]] virtual bool bumpRenderGeneration() = 0;

    [[nodiscard]] virtual std::optional<SavedAnswer> savedAnswer(qint64 userId, const QString &key,
                                                                 qint64 sinceSecs) = 0;
    // False when the key is already taken (or on failure).
    [[nodiscard]] virtual bool saveAnswer(qint64 userId, const QString &key,
                                          const SavedAnswer &answer, qint64 nowSecs) = 0;
    virtual void deleteAnswersBefore(qint64 secs) = 0;

    [[nodiscard]] virtual bool addUpload(const UploadRow &row) = 0;
    [[nodiscard]] virtual std::optional<UploadRow> uploadById(const QString &id) = 0;
    [[nodiscard]] virtual std::optional<UploadRow> uploadByToken(const QString &token) = 0;
    // Marks the upload complete under `token`; false when it already was or on failure.
    [[nodiscard]] virtual bool finishUpload(const QString &id, const QString &token,
                                            qint64 nowSecs) = 0;
    // Deletes the unfinished uploads announced before `secs`; their ids.
    [[nodiscard]] virtual QStringList deleteUnfinishedUploads(qint64 beforeSecs) = 0;
    // A user's unfinished uploads (how many, their announced bytes) and the bytes
    // of all the uploads they announced since `sinceSecs`.
    struct UploadUsage
    {
        int open = 0;
        qint64 openBytes = 0;
        qint64 bytesSince = 0;
    };
    [[nodiscard]] virtual std::optional<UploadUsage> uploadUsage(qint64 userId,
                                                                 qint64 sinceSecs) = 0;
    // Inside the transaction of a record's change, in turn with reclaiming:
    // whether a completed upload has this token.
    [[nodiscard]] virtual std::optional<bool> uploadKept(const QString &token) = 0;
    // In one transaction, in turn with every record change that names an upload:
    // deletes the completed uploads finished before `beforeSecs` whose token no
    // record (and no record's history) names. The SHA-256 of each deleted one
    // that no remaining upload has: their files may go.
    [[nodiscard]] virtual std::optional<QStringList> reclaimUploads(qint64 beforeSecs) = 0;
};
