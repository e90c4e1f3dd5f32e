/*
 * Keeps one register in the preferences store as a base entry plus numbered journal entries, and
 * joins them again on reading. writeWhole() starts a generation with a new base; append() adds an
 * entry carrying that generation and hands over to writeWhole() when wantsCompaction() says so.
 * read() checks the base's owner, collects the entries of its generation in number order and
 * merges them through applied(). The state one call returns is the input of the next append(),
 * which takes the generation and the next entry number from it. The coroutines work on a copy of
 * the object, which may go away while they wait.
 */
#include "backend/registers/registercopy.h"

#include "base/offthread.h"
#include "records/registertraits.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcCopy, "dc.copy")

namespace {

struct Part
{
    QJsonObject header;
    QByteArray body;
};

// Splits "<header line>\n<JSON array>"; nothing when the header is not a
// JSON object of this format.
std::optional<Part> splitPart(QByteArray bytes)
{
    const qsizetype nl = bytes.indexOf('\n');
    // Neither a missing newline (-1) nor an empty header line (0) leaves a header to parse.
    if (nl <= 0) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.left(nl));
    // A missing format member reads as 0, which differs from the current format 1 and is refused
    // too.
    if (!doc.isObject() ||
        doc.object().value(QLatin1String("format")).toInt() != RegisterCopy::format)
        return std::nullopt;
    Part part{doc.object(), {}};
    bytes.remove(0, nl + 1); // in place: the body is the register's size
    part.body = std::move(bytes);
    return part;
}

QByteArray joinPart(const QJsonObject &header, const QByteArray &body)
{
    // Compact JSON has no raw line break, as one inside a string is escaped, so splitPart() can
    // take the first newline as the end of the header.
    QByteArray out = QJsonDocument(header).toJson(QJsonDocument::Compact);
    out.reserve(out.size() + 1 + body.size());
    out += '\n';
    out += body;
    return out;
}

QJsonObject headerOf(const QByteArray &generation, const QByteArray &cursor,
                     const QDateTime &savedAt)
{
    QJsonObject h;
    h.insert(QLatin1String("format"), RegisterCopy::format);
    h.insert(QLatin1String("generation"), QString::fromLatin1(generation));
    h.insert(QLatin1String("cursor"), QString::fromUtf8(cursor));
    h.insert(QLatin1String("savedAt"), savedAt.toString(Qt::ISODateWithMs));
    return h;
}

// A missing member, or one that is not a string, gives an empty string, so a base without server
// or user fails the owner check in read().
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// A part's array; throws ServiceError when it is not an array of records.
RecordList parsedArray(QByteArray body)
{
    RecordList list = RecordList::fromJson(std::move(body));
    if (!list.bytesAreBareArray()) throw std::runtime_error("not a bare array");
    return list;
}

} // namespace

RegisterCopy::RegisterCopy(PreferencesStore *store, RegisterKind kind, CopyOwner owner)
    : m_store(store), m_kind(kind), m_owner(std::move(owner))
{
}

QString RegisterCopy::baseKey() const
{
    return QStringLiteral("cached_copy_") + QString::fromLatin1(registerTraits(m_kind).pathSegment);
}

QString RegisterCopy::entryKey(int n) const
{
    return baseKey() + QLatin1Char('.') + QString::number(n);
}

// Indexes the changes by id, walks the base in its order and swaps in the changed records, then
// appends the changes not used yet. With base a, b, c and changes b1, d1, d2 for the ids b, d, d,
// the index holds b at 0 and d at 2. The base pass gives a, b1, c; the last pass skips d1, because
// the index names 2 for its id, and the result is a, b1, c, d2.
RecordList RegisterCopy::applied(const RecordList &base, const RecordList &changes)
{
    if (changes.isEmpty()) return base;
    QHash<QString, qsizetype> changed; // id text -> its last change
    for (qsizetype j = 0; j < changes.size(); ++j)
        if (changes.has(j, RecordList::Id)) changed.insert(changes.text(j, RecordList::Id), j);
    std::vector<bool> used(size_t(changes.size()), false);
    // Two brackets, plus each record with a comma. Replaced records are counted as well, so this
    // is an upper bound, used only to reserve.
    qsizetype total = 2;
    for (qsizetype i = 0; i < base.size(); ++i)
        total += qsizetype(base.rawRecord(i).size()) + 1;
    for (qsizetype j = 0; j < changes.size(); ++j)
        total += qsizetype(changes.rawRecord(j).size()) + 1;
    QByteArray out;
    out.reserve(total + 64);
    out += '[';
    bool first = true;
    const auto add = [&](std::string_view raw) {
        if (!first) out += ',';
        first = false;
        out.append(raw.data(), qsizetype(raw.size()));
    };
    for (qsizetype i = 0; i < base.size(); ++i) {
        const auto it = base.has(i, RecordList::Id)
                            ? changed.constFind(base.text(i, RecordList::Id))
                            : changed.constEnd();
        // A record without an id or without a change is kept as it is. When a changed id stands
        // twice in the base, the change takes the place of the first and the second is left out.
        if (it == changed.constEnd()) {
            add(base.rawRecord(i));
        } else if (!used[size_t(*it)]) {
            used[size_t(*it)] = true;
            add(changes.rawRecord(*it));
        }
    }
    for (qsizetype j = 0; j < changes.size(); ++j) {
        if (used[size_t(j)]) continue;
        const bool hasId = changes.has(j, RecordList::Id);
        // An id changed twice is added once, as its last change.
        if (hasId && changed.value(changes.text(j, RecordList::Id)) != j) continue;
        add(changes.rawRecord(j));
    }
    out += ']';
    return RecordList::fromJson(std::move(out));
}

bool RegisterCopy::wantsCompaction(const RegisterCopyState &state)
{
    // Folds at 64 entries, or once four times the journal exceeds the base plus 65536 bytes. An
    // empty base thus allows 16384 journal bytes and a base of 1000000 bytes allows 266384, so a
    // small register is not rewritten at every change.
    return state.journalEntries >= 64 || state.journalBytes * 4 > state.baseBytes + (1 << 16);
}

QCoro::Task<std::optional<RegisterCopyState>> RegisterCopy::read() const
{
    const RegisterCopy self = *this;
    if (!m_store || !m_owner.valid()) co_return std::nullopt;
    std::optional<RegisterCopyState> state;
    bool drop = false;
    try {
        auto reading = self.m_store->read(self.baseKey());
        std::optional<QByteArray> base = co_await reading;
        if (!base) co_return std::nullopt;
        const qint64 baseBytes = base->size();
        auto splitting =
            offthread::run([b = std::move(*base)]() mutable { return splitPart(std::move(b)); });
        std::optional<Part> part = co_await splitting;
        if (!part || text(part->header, "server") != self.m_owner.server ||
            text(part->header, "user") != self.m_owner.user) {
            // Another format, or a copy of another server or user: never shown.
            drop = true;
        } else {
            RegisterCopyState s;
            s.generation = text(part->header, "generation").toLatin1();
            s.cursor = text(part->header, "cursor").toUtf8();
            s.savedAt = QDateTime::fromString(text(part->header, "savedAt"), Qt::ISODateWithMs);
            s.baseBytes = baseBytes;
            auto parsing = offthread::run(
                [body = std::move(part->body)]() mutable { return parsedArray(std::move(body)); });
            s.list = co_await parsing;
            // Every entry's records in one array, applied in one pass off the UI
            // thread (a later change of one id wins): the register is re-read
            // once, not per entry.
            std::vector<QByteArray> bodies;
            // journalEntries ends as the number of the last accepted entry, so the next append()
            // writes over a left-over that stands right after it.
            for (int n = 1;; ++n) {
                auto entryReading = self.m_store->read(self.entryKey(n));
                std::optional<QByteArray> entry = co_await entryReading;
                if (!entry) break;
                const qint64 size = entry->size();
                std::optional<Part> e = splitPart(std::move(*entry));
                // Skipping an entry would give a list that lacks changes under a newer cursor, so
                // one bad entry gives up the whole copy.
                if (!e) throw std::runtime_error("unreadable journal entry");
                // A left-over of an earlier whole list ends the journal.
                if (text(e->header, "generation").toLatin1() != s.generation) break;
                bodies.push_back(std::move(e->body));
                s.cursor = text(e->header, "cursor").toUtf8();
                s.savedAt = QDateTime::fromString(text(e->header, "savedAt"), Qt::ISODateWithMs);
                s.journalEntries = n;
                s.journalBytes += size;
            }
            if (!bodies.empty()) {
                auto applying =
                    offthread::run([list = s.list, bodies = std::move(bodies)]() mutable {
                        QByteArray joined = "[";
                        for (QByteArray &body : bodies) {
                            const RecordList changes = parsedArray(std::move(body));
                            for (qsizetype i = 0; i < changes.size(); ++i) {
                                if (joined.size() > 1) joined += ',';
                                const std::string_view raw = changes.rawRecord(i);
                                joined.append(raw.data(), qsizetype(raw.size()));
                            }
                        }
                        joined += ']';
                        return applied(list, RecordList::fromJson(std::move(joined)));
                    });
                s.list = co_await applying;
            }
            state = std::move(s);
        }
    } catch (const std::exception &e) {
        qCWarning(lcCopy, "%s cannot be read (%s); dropped", qPrintable(self.baseKey()), e.what());
        drop = true;
        state.reset();
    }
    // Done here because co_await is not allowed inside a catch handler. A failing removal is only
    // logged, so that the caller still gets its answer.
    if (drop) {
        try {
            auto clearing = self.clear();
            co_await clearing;
        } catch (const std::exception &e) {
            qCWarning(lcCopy, "%s could not be removed: %s", qPrintable(self.baseKey()), e.what());
        }
    }
    co_return state;
}

QCoro::Task<RegisterCopyState>
RegisterCopy::writeWhole(RecordList list, QByteArray cursor,
                         std::optional<RegisterCopyState> previous) const
{
    const RegisterCopy self = *this;
    RegisterCopyState s;
    s.list = list;
    s.cursor = cursor;
    s.savedAt = QDateTime::currentDateTimeUtc();
    s.generation = QUuid::createUuid().toByteArray(QUuid::Id128);
    QJsonObject header = headerOf(s.generation, s.cursor, s.savedAt);
    header.insert(QLatin1String("server"), m_owner.server);
    header.insert(QLatin1String("user"), m_owner.user);
    // Joined off the UI thread: the array is the register's size.
    auto joining = offthread::run([list, header] { return joinPart(header, list.toJsonArray()); });
    QByteArray bytes = co_await joining;
    s.baseBytes = bytes.size();
    // The base goes first: if the journal were removed before it and this write then failed, the
    // changes since the old base would be lost.
    auto writing = self.m_store->write(self.baseKey(), std::move(bytes));
    co_await writing;
    // The new generation already hides the old journal; removing it frees the disk.
    if (previous && previous->journalEntries > 0) {
        auto removing = self.removeEntries(1, previous->journalEntries);
        co_await removing;
    }
    co_return s;
}

QCoro::Task<RegisterCopyState> RegisterCopy::append(RegisterCopyState state, RecordList changes,
                                                    QByteArray cursor) const
{
    const RegisterCopy self = *this;
    state.cursor = cursor;
    state.savedAt = QDateTime::currentDateTimeUtc();
    QByteArray bytes =
        joinPart(headerOf(state.generation, state.cursor, state.savedAt), changes.toJsonArray());
    const qint64 size = bytes.size();
    // The counters below move only after this write succeeded. A failed append leaves the caller's
    // own state unchanged, as it was passed by value, and the next try uses the same number.
    auto writing = self.m_store->write(self.entryKey(state.journalEntries + 1), std::move(bytes));
    co_await writing;
    ++state.journalEntries;
    state.journalBytes += size;
    if (wantsCompaction(state)) {
        // state.list already holds the changes, so it becomes the new base. Passing state as the
        // previous copy removes its entries, the one just written included.
        auto folding = self.writeWhole(state.list, state.cursor, state);
        co_return co_await folding;
    }
    co_return state;
}

QCoro::Task<void> RegisterCopy::removeEntries(int from, int count) const
{
    const RegisterCopy self = *this;
    for (int n = from; n < from + count; ++n) {
        auto removing = self.m_store->remove(self.entryKey(n));
        co_await removing;
    }
}

QCoro::Task<void> RegisterCopy::clear() const
{
    const RegisterCopy self = *this;
    if (!m_store) co_return;
    // With the base gone read() returns nothing, so a removal that stops halfway leaves no copy
    // that could be shown.
    auto removing = self.m_store->remove(self.baseKey());
    co_await removing;
    // Entries are numbered from 1 without gaps; the first missing one ends them.
    for (int n = 1;; ++n) {
        // Read only to learn whether the entry exists; its content is not used.
        auto reading = self.m_store->read(self.entryKey(n));
        std::optional<QByteArray> entry;
        try {
            entry = co_await reading;
        } catch (const std::exception &) {
            entry = QByteArray(); // unreadable: removed all the same
        }
        if (!entry) break;
        auto removingEntry = self.m_store->remove(self.entryKey(n));
        co_await removingEntry;
    }
}
