#pragma once
// What the records server keeps, behind one interface: users and their
// departments, session tokens, the two registers with their numbering and
// each record's history, and the answers remembered for Idempotency-Key.
//
// Every method reports failure by its return value; `lastError()` tells why
// (for the log, never for a client).

#include "storage/records.h"
#include "storage/sessions.h"
#include "storage/uploads.h"
#include "storage/users.h"

#include <QString>

// The whole interface, one area per base: a connection with its transactions
// here (SqlStorage: sqlstorage.cpp, sqlhealth.cpp), and each area's methods in
// its own header.
class Storage : public UserStore, public SessionStore, public RecordStore, public UploadStore
{
public:
    ~Storage() override = default;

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
};
