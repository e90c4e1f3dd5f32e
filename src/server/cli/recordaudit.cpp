#include "cli/recordaudit.h"

#include "common/recordrules.h"
#include "http/serverlog.h"
#include "storage/sqlstorage.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Text from a record for the log: printable ASCII only, the rest as \xNN, at most 100 bytes.
std::string loggable(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text.substr(0, 100)) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return text.size() > 100 ? out + "..." : out;
}

} // namespace

bool logRecordsBeyondLimits(Storage &storage, const std::atomic<bool> *stop)
{
    using namespace recordrules;
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    for (const Register reg : {Register::Darta, Register::Chalani}) {
        if (stopped()) return true;
        const auto rows = storage.records(reg);
        if (!rows) return false;
        for (const StoredRecord &r : *rows) {
            if (stopped()) return true;
            const std::string_view text(r.body.constData(), size_t(r.body.size()));
            if (!limitError(text)) continue;
            const QList<MemberShape> members = memberShapes(text);
            const auto largest = std::max_element(
                members.begin(), members.end(),
                [](const MemberShape &a, const MemberShape &b) { return a.bytes < b.bytes; });
            for (const MemberShape &m : members) {
                if (m.depth > kMaxDepth)
                    serverlog::write(serverlog::Warning,
                                     QStringLiteral("%1 record %2: member \"%3\" is nested %4 "
                                                    "levels deep (at most %5 are kept)")
                                         .arg(registerName(reg))
                                         .arg(r.id)
                                         .arg(QString::fromStdString(loggable(m.rawKey)))
                                         .arg(m.depth)
                                         .arg(kMaxDepth)
                                         .toUtf8());
            }
            if (r.body.size() > kMaxMembersBytes && largest != members.end())
                serverlog::write(serverlog::Warning,
                                 QStringLiteral("%1 record %2: its members take %3 bytes (at most "
                                                "%4 are kept); the largest is \"%5\"")
                                     .arg(registerName(reg))
                                     .arg(r.id)
                                     .arg(r.body.size())
                                     .arg(kMaxMembersBytes)
                                     .arg(QString::fromStdString(loggable(largest->rawKey)))
                                     .toUtf8());
        }
    }
    return true;
}

BackgroundRecordCheck::BackgroundRecordCheck(const QString &database)
{
    // Tests only: the check waits until this file exists, so that a test can see the
    // server answer while the check has not yet run.
    const QString hold = qEnvironmentVariable("DARTA_SERVER_TEST_HOLD_RECORD_CHECK");
    // A thread's event dispatcher takes a descriptor, and without one the process
    // aborts: the thread is running before the server takes connections that may
    // use every descriptor left.
    QSemaphore running;
    m_thread.reset(QThread::create([this, database, hold, &running] {
        running.release();
        while (!hold.isEmpty() && !QFileInfo::exists(hold)) {
            if (m_stop.load()) return;
            QThread::msleep(10);
        }
        // A Qt SQL connection is used only by the thread that opened it.
        SqlStorage storage(database);
        if (!storage.open() || !logRecordsBeyondLimits(storage, &m_stop))
            serverlog::write(serverlog::Error,
                             QByteArray("darta-server: cannot read the registers: ") +
                                 storage.lastError().toLocal8Bit());
        storage.close();
    }));
    m_thread->setObjectName(QStringLiteral("record check"));
    m_thread->start(QThread::LowPriority);
    running.acquire();
}

BackgroundRecordCheck::~BackgroundRecordCheck()
{
    m_stop.store(true);
    m_thread->wait();
}
