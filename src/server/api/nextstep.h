#pragma once
// A route handler's next step: its answer, or work to run off the server's
// thread first. A handler takes its request and an answer callback, and hands
// its step to `Answering::proceed`, which answers at once or once the work is
// done: a password checked or hashed on the hashing pool, or a piece of the
// uploads folder's work on that folder's one thread. Each work's continuation
// runs back on the server's thread, where the database is, and makes the answer.

#include "http/gatedserver.h"
#include "http/httpreply.h"

#include <QByteArray>

#include <functional>
#include <variant>

// Work for the hashing pool: a check of `password` against `storedHash` (when
// that is set), then a hash of `newPassword` (when that is set and the check,
// if any, matched). `then` runs on the server's thread with the outcome; the
// new hash is empty when none was made.
struct PasswordJob
{
    QByteArray storedHash;
    QByteArray password;
    QByteArray newPassword;
    std::function<HttpReply(bool matched, const QByteArray &newHash)> then;
};

// Work on the uploads folder alone (storing a part; checking, syncing and
// renaming a completed file), one piece at a time. What it gives back makes
// the answer on the server's thread.
using DiskWork = std::function<std::function<HttpReply()>()>;

using NextStep = std::variant<HttpReply, PasswordJob, DiskWork>;

class Answering
{
public:
    virtual ~Answering() = default;
    // Takes `step` now (a database failure or an exception in it answers 503 or
    // 500) and answers with its reply, or with its work's once that is done.
    virtual void proceed(gate::Answer answer, const std::function<NextStep()> &step) = 0;
};
