#pragma once
// What the storage keeps of the two registers: the records with their
// numbering, each record's history, and the render generation.

#include "protocol/registerkind.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The server's name for the register kind the protocol defines.
using Register = RegisterKind;

[[nodiscard]] inline QString registerName(Register r)
{
    const std::string_view name = protocol::wire(r).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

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

// The registers (SqlStorage: sqlstorage.cpp; the history and the render generation in
// sqlusers.cpp, beside the names they show).
class RecordStore
{
public:
    virtual ~RecordStore() = default;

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
    // sequence for both registers) in its own transaction (SqlStorage: sqlchanges.cpp).
    [[nodiscard]] virtual std::optional<ChangeState> changeState() = 0;
    // The records of a register written after change `after`, in change order; at most `limit`.
    [[nodiscard]] virtual std::optional<QList<StoredRecord>>
    recordsChangedAfter(Register reg, qint64 after, int limit) = 0;

    // Appends to a record's history; inside the transaction of the change it tells.
    [[nodiscard]] virtual bool addHistory(Register reg, qint64 recordId, const HistoryRow &row) = 0;
    // A record's history, oldest first; nullopt on a database failure.
    [[nodiscard]] virtual std::optional<QList<HistoryRow>> history(Register reg,
                                                                   qint64 recordId) = 0;
    // Goes up whenever a text that rendered records show from elsewhere (a user's
    // name, their department) changes, so that every process drops what it rendered.
    [[nodiscard]] virtual std::optional<qint64> renderGeneration() = 0;
    [[nodiscard]] virtual bool bumpRenderGeneration() = 0;
};
