#pragma once
// The check at start for records stored before the shape limits were kept.

#include "storage/storage.h"

#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Logs every stored record beyond the limits of recordrules (nesting, size)
// to standard error with its register, id and member, for an administrator to
// correct with a PUT that replaces the member. False when the registers
// cannot be read. Stops early (true) once `stop` is set.
bool logRecordsBeyondLimits(Storage &storage, const std::atomic<bool> *stop = nullptr);

// The same check in the background, on its own connection to `database` on
// its own thread, so that the server serves while it runs (a register of
// millions of records takes seconds). Ends the check and waits for its thread
// when destroyed.
class BackgroundRecordCheck
{
public:
    explicit BackgroundRecordCheck(const QString &database);
    ~BackgroundRecordCheck();
    BackgroundRecordCheck(const BackgroundRecordCheck &) = delete;
    BackgroundRecordCheck &operator=(const BackgroundRecordCheck &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
};
