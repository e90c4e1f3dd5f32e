#pragma once
// The client of the two registers: lists, creates and updates records, adds
// the bearer token, and keeps the last fetched list of each register in the
// PreferencesStore ("cached_dartas", "cached_chalanis"), patched after each
// update. Keeps nothing in memory; cheap to make per use. A create or an
// update tells the context's registerChanged, whatever its outcome. Every operation
// copies its context and arguments, so the service object may be dropped
// while it runs.

#include "backend/httpclient.h"
#include "backend/servicecontext.h"
#include "base/serviceerror.h"
#include "records/record.h"
#include "records/recordlist.h"
#include "records/registertraits.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

// The register table of each kind (paths, cache key, number key, texts): registerTraits.

// The inputs of a creation, by name; see RegistryService::createRecord.
struct NewRecordInput
{
    QString subject;                       // trimmed
    QString documentDate;                  // as given (empty when no date)
    QString receiverInfo;                  // trimmed
    QString documentType;                  // trimmed
    bool isConfidential = false;           // a JSON boolean
    QString remarks;                       // only when not empty; not trimmed
    std::optional<QString> attachedFile;   // only when given and not empty; not trimmed
    Record extraFields = Record::object(); // added last, overwriting members of the same key
    // The Idempotency-Key of this save; empty sends a new one. A form sends a
    // retry of the same record with the key of the try that failed, so that a
    // record the server stored before its answer was lost is not stored twice.
    QByteArray idempotencyKey;
};

// A whole list with the register cursor it was answered with (from its
// ETag; empty when the server sent none).
struct CursoredList
{
    RecordList list;
    QByteArray cursor;
};

// The records created or changed after a cursor, and the cursor after them.
// `gone`: the server cannot continue from that cursor (410); fetch the whole list.
struct ChangeSet
{
    RecordList changes;
    QByteArray cursor;
    bool gone = false;
};

// An update that carried the version it started from (If-Match) and met a
// record changed since (412): the record as the server now stores it.
class UpdateConflict : public ServiceError
{
public:
    explicit UpdateConflict(Record stored)
        : ServiceError(Kind::Status, QString::fromUtf8(ServiceMessages::updateFailed), 412),
          m_stored(std::move(stored))
    {
    }
    [[nodiscard]] const Record &stored() const { return m_stored; }

private:
    Record m_stored;
};

class RegistryService
{
public:
    explicit RegistryService(const ServiceContext &context) : m_context(context) {}

    // Fetches the register (GET, status 200 only; a bare array or
    // {data: [...]}, other shapes are empty), stores it in the cache and
    // returns it. A failed fetch leaves the cache as it was; a failed cache
    // write is logged only. Every call is a transfer of its own: the pages
    // share lists through the app's RegisterLists.
    [[nodiscard]] QCoro::Task<RecordList> getRecords(RegisterKind kind) const;

    // For a server offering change cursors: the whole list and its cursor,
    // without the plain cache ("cached_..." of getRecords; the register copy
    // takes its place and the plain cache is removed).
    [[nodiscard]] QCoro::Task<CursoredList> getWholeList(RegisterKind kind) const;
    // GET <path>?since=<cursor>: the changes after `cursor` (200), or gone (410).
    [[nodiscard]] QCoro::Task<ChangeSet> getChanges(RegisterKind kind, QByteArray cursor) const;
    // The cursor in an ETag value (quotes and a weak mark taken off).
    [[nodiscard]] static QByteArray cursorOfEtag(const QByteArray &etag);

    // The creation body in its fixed member order; POST, status 200 or 201;
    // returns the created record (a JSON object). The cache is not touched.
    [[nodiscard]] QCoro::Task<Record> createRecord(RegisterKind kind,
                                                   const NewRecordInput &input) const;
    // The body createRecord sends.
    [[nodiscard]] static Record creationBody(const NewRecordInput &input);

    // PUT <path>/<id> with `fields` (a non-empty object); status 200..299.
    // `id` is any JSON value; a number and its digits as text address the
    // same record. Returns the updated record (possibly empty) and merges it
    // into the cache; a cache failure is logged, never reported.
    // `startedFrom`: the record's `version` as the editor loaded it; when not
    // empty it is sent as If-Match, and a 412 throws UpdateConflict.
    [[nodiscard]] QCoro::Task<Record> updateRecord(RegisterKind kind, const Record &id,
                                                   const Record &fields,
                                                   const QString &startedFrom = {}) const;

    // The update answer rule: empty body is {}, undecodable is nothing,
    // {data: {...}} is its member, a non-object is {}.
    [[nodiscard]] static Record updatedRecordFromBody(const QByteArray &utf8);

private:
    // The coroutines behind the public calls; they own copies of everything.
    QCoro::Task<RecordList> fetch(RegisterKind kind) const;
    QCoro::Task<CursoredList> fetchCursored(RegisterKind kind, QString path, bool acceptGone) const;
    QCoro::Task<void> writeCache(RegisterKind kind, RecordList list) const;
    QCoro::Task<Record> postRecord(RegisterKind kind, NewRecordInput input) const;
    QCoro::Task<Record> putRecord(RegisterKind kind, Record fields, Record id,
                                  QString startedFrom) const;
    QCoro::Task<void> mergeCache(QString cacheKey, QString idText, Record returned,
                                 Record sent) const;
    ServiceContext m_context;
};
