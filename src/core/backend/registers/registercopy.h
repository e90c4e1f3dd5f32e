#pragma once
// The local copy of one register, kept for a server that offers change
// cursors: the last whole list ("cached_copy_<register>") and beside it a
// journal of the change sets received since ("cached_copy_<register>.1",
// ".2", ...), so that a change costs a write the size of the change. Every
// part begins with one header line (JSON) naming the copy's format, its
// generation (a new one with each whole list: journal entries of another
// generation are left-overs and ignored), and, in the whole list, the server
// and the user the copy belongs to. A copy of another server or user is
// never returned, and one that cannot be read (cut, corrupt, another format)
// is removed. Now and then the journal is folded into a new whole list.

#include "platform/preferencesstore.h"
#include "records/recordlist.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

enum class RegisterKind;

// Who a copy belongs to: the server's address and the signed-in user's id.
struct CopyOwner
{
    QString server;
    QString user;
    [[nodiscard]] bool valid() const { return !server.isEmpty() && !user.isEmpty(); }
    bool operator==(const CopyOwner &) const = default;
};

// A copy as read or last written.
struct RegisterCopyState
{
    RecordList list;       // the whole list with the journal applied
    QByteArray cursor;     // the register cursor of the newest part
    QDateTime savedAt;     // when the newest part was received (UTC)
    QByteArray generation; // of the whole list
    int journalEntries = 0;
    qint64 journalBytes = 0;
    qint64 baseBytes = 0;
};

class RegisterCopy
{
public:
    static constexpr int format = 1;

    RegisterCopy(PreferencesStore *store, RegisterKind kind, CopyOwner owner);

    // The copy, or nothing when there is none, it is another owner's or it
    // cannot be read (both of the latter are removed). Never throws.
    [[nodiscard]] QCoro::Task<std::optional<RegisterCopyState>> read() const;
    // Writes `list` as the new whole list and removes the journal of `previous`.
    [[nodiscard]] QCoro::Task<RegisterCopyState>
    writeWhole(RecordList list, QByteArray cursor,
               std::optional<RegisterCopyState> previous = std::nullopt) const;
    // Adds one change set after `state` (whose list already holds it, see
    // applied()); folds the journal into a new whole list when it has grown.
    [[nodiscard]] QCoro::Task<RegisterCopyState> append(RegisterCopyState state, RecordList changes,
                                                        QByteArray cursor) const;
    // Removes the whole list and every journal entry.
    [[nodiscard]] QCoro::Task<void> clear() const;

    // `base` with each record of `changes` in place of the record of the same
    // id, and the others added at the end (a later change of one id wins).
    // Heavy for a large register: call it off the UI thread.
    [[nodiscard]] static RecordList applied(const RecordList &base, const RecordList &changes);
    // Whether a journal of this size is folded into a whole list.
    [[nodiscard]] static bool wantsCompaction(const RegisterCopyState &state);

    // The keys of the parts.
    [[nodiscard]] QString baseKey() const;
    [[nodiscard]] QString entryKey(int n) const;

private:
    QCoro::Task<void> removeEntries(int from, int count) const;

    PreferencesStore *m_store;
    RegisterKind m_kind;
    CopyOwner m_owner;
};
