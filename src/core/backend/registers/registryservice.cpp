/*
 * Loads, creates and updates register records on the server and keeps the plain cached list in
 * step. Reads go through fetchCursored(), which gets the token, sends, checks the status and
 * parses off the UI thread; getRecords() then writes the cache, getWholeList() removes it, and
 * getChanges() asks for what came after a cursor. Creates and updates go through sentChange(), so
 * the context hears of the change before the status is judged, and putRecord() patches the cache
 * last. Context or service are copied where they are needed after a wait, as the object may be
 * gone by then.
 */
#include "backend/registers/registryservice.h"

#include "backend/auth/authservice.h"
#include "base/offthread.h"
#include "base/serviceerror.h"
#include "platform/preferencesstore.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRegistry, "dc.registry")

namespace {

PreferencesStore &preferencesOf(const ServiceContext &context)
{
    if (!context.preferences)
        throw ServiceError(ServiceError::Kind::Store,
                           QStringLiteral("No preferences store is set up."));
    return *context.preferences;
}

[[noreturn]] void fail(ServiceError::Kind kind, const char *message)
{
    throw ServiceError(kind, QString::fromUtf8(message));
}

// The merge step of an update on the cached array text, off the UI thread.
// Returns the new text, or nothing when there is nothing to write.
std::optional<QByteArray> mergeIntoCache(QByteArray cached, const QString &idText,
                                         const Record &returned, const Record &sent, bool *discard)
{
    // discard tells the two empty results apart: when set, the cached text is unusable and the
    // caller removes it; when left false, the record is simply not in the list and the text stays.
    RecordList list;
    try {
        list = RecordList::fromJson(std::move(cached));
    } catch (const ServiceError &) {
        *discard = true;
        return std::nullopt;
    }
    if (!list.bytesAreBareArray()) {
        *discard = true;
        return std::nullopt;
    }
    const qsizetype i = list.indexOfId(idText);
    if (i < 0) return std::nullopt;
    // The sent fields are merged into the cached record before the server's answer, so an answer
    // with an empty body still leaves the sent fields in the cache.
    const Record merged =
        records::mergedRecord(records::mergedRecord(list.record(i), sent), returned);
    return list.toJsonArrayReplacing(i, records::toJsonBytes(merged));
}

// The answer of a create or update, after which the context hears of the
// change, also when the request failed (the server may have stored it).
QCoro::Task<HttpResponse> sentChange(ServiceContext context, RegisterKind kind,
                                     QCoro::Task<HttpResponse> sending)
{
    std::exception_ptr failure;
    HttpResponse response;
    try {
        response = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs for any status, refusals included, since the caller checks the status only afterwards.
    // A caught exception waits until this notice is out.
    if (context.registerChanged) context.registerChanged(kind);
    if (failure) std::rethrow_exception(failure);
    co_return response;
}

} // namespace

QCoro::Task<RecordList> RegistryService::getRecords(RegisterKind kind) const
{
    const RegistryService self(m_context); // a copy: this object may be gone after a co_await
    auto fetching = self.fetch(kind);
    RecordList list = co_await fetching;
    try {
        auto caching = self.writeCache(kind, list);
        co_await caching;
    } catch (const std::exception &e) {
        // The fetch succeeded; a cache that could not be written is not the page's failure.
        qCWarning(lcRegistry, "cache write failed for %s: %s", registerTraits(kind).cacheKey,
                  e.what());
    }
    co_return list;
}

QCoro::Task<RecordList> RegistryService::fetch(RegisterKind kind) const
{
    auto fetching = fetchCursored(kind, QString::fromLatin1(registerTraits(kind).listPath), false);
    CursoredList got = co_await fetching;
    co_return got.list;
}

QCoro::Task<CursoredList> RegistryService::fetchCursored(RegisterKind kind, QString path,
                                                         bool acceptGone) const
{
    const ServiceContext context = m_context;
    const RegisterTraits &traits = registerTraits(kind);
    HttpRequest request;
    request.path = std::move(path);
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    HttpResponse response = co_await sending;
    // An empty result without a cursor stands for the 410; callers that did not ask for it get the
    // status error below.
    if (acceptGone && response.status == 410) co_return CursoredList{};
    if (response.status != 200) fail(ServiceError::Kind::Status, traits.loadFailed);
    const QByteArray cursor = cursorOfEtag(response.etag);
    QByteArray bytes = HttpClient::decodeToUtf8(response.body, response.contentType);
    response.body = QByteArray(); // the parse below then owns the only copy
    auto parsing = offthread::run(
        [bytes = std::move(bytes)]() mutable { return RecordList::fromJson(std::move(bytes)); });
    RecordList list = co_await parsing;
    co_return CursoredList{std::move(list), cursor.isEmpty() ? QByteArray() : cursor};
}

// Drops the weak mark and then one pair of quotes: W/"42" becomes "42" and then 42. A lone quote
// stays, because the size check keeps one byte from counting as both ends.
QByteArray RegistryService::cursorOfEtag(const QByteArray &etag)
{
    QByteArray v = etag.trimmed();
    if (v.startsWith("W/")) v = v.mid(2);
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
    return v;
}

QCoro::Task<CursoredList> RegistryService::getWholeList(RegisterKind kind) const
{
    const RegistryService self(m_context);
    auto fetching =
        self.fetchCursored(kind, QString::fromLatin1(registerTraits(kind).listPath), false);
    CursoredList got = co_await fetching;
    if (self.m_context.preferences) {
        try {
            // A plain cache beside the copy would only go stale.
            auto removing = self.m_context.preferences->remove(
                QString::fromLatin1(registerTraits(kind).cacheKey));
            co_await removing;
        } catch (const std::exception &e) {
            qCWarning(lcRegistry, "plain cache not removed: %s", e.what());
        }
    }
    co_return got;
}

QCoro::Task<ChangeSet> RegistryService::getChanges(RegisterKind kind, QByteArray cursor) const
{
    const RegistryService self(m_context);
    // The cursor is encoded because it becomes part of a query: a+b is sent as a%2Bb, where a bare
    // plus could be read as a space.
    const QString path = QString::fromLatin1(registerTraits(kind).listPath) +
                         QStringLiteral("?since=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(cursor)));
    auto fetching = self.fetchCursored(kind, path, true);
    CursoredList got = co_await fetching;
    // gone is derived from the missing cursor and must be set before the cursor is moved out
    // below. A 200 without an ETag would count as gone too.
    ChangeSet set;
    // A 410 has no ETag; a 200 always has one under the protocol.
    set.gone = got.cursor.isEmpty();
    set.changes = std::move(got.list);
    set.cursor = std::move(got.cursor);
    co_return set;
}

QCoro::Task<void> RegistryService::writeCache(RegisterKind kind, RecordList list) const
{
    const ServiceContext context = m_context;
    PreferencesStore &store = preferencesOf(context);
    // The received bytes when they were the bare array, otherwise the
    // records' slices joined into one (a copy of the whole register: made
    // off the UI thread). No re-serialising either way.
    QByteArray text;
    if (list.bytesAreBareArray()) {
        text = list.toJsonArray();
    } else {
        auto joining = offthread::run([list] { return list.toJsonArray(); });
        text = co_await joining;
    }
    auto writing = store.write(QString::fromLatin1(registerTraits(kind).cacheKey), text);
    co_await writing;
}

Record RegistryService::creationBody(const NewRecordInput &input)
{
    // Subject, receiver and type lose their outer spaces, while date and remarks go out as given.
    // Empty remarks and a missing or empty file are left out rather than sent as empty strings.
    // The extra fields are merged last, into the finished body.
    Record body = Record::object();
    body["subject"] = records::jsonString(input.subject.trimmed());
    body["documentDate"] = records::jsonString(input.documentDate);
    body["receiverInfo"] = records::jsonString(input.receiverInfo.trimmed());
    body["documentType"] = records::jsonString(input.documentType.trimmed());
    body["isConfidential"] = input.isConfidential;
    if (!input.remarks.isEmpty()) body["remarks"] = records::jsonString(input.remarks);
    if (input.attachedFile && !input.attachedFile->isEmpty())
        body["attachedFile"] = records::jsonString(*input.attachedFile);
    return records::mergedRecord(std::move(body), input.extraFields);
}

QCoro::Task<Record> RegistryService::createRecord(RegisterKind kind,
                                                  const NewRecordInput &input) const
{
    // postRecord() takes the input by value, so its coroutine owns it; a reference to the caller's
    // object could dangle after the first wait.
    return postRecord(kind, input);
}

QCoro::Task<Record> RegistryService::postRecord(RegisterKind kind, NewRecordInput input) const
{
    const ServiceContext context = m_context;
    const RegisterTraits &traits = registerTraits(kind);
    HttpRequest request;
    request.method = "POST";
    request.path = QString::fromLatin1(traits.listPath);
    request.body = records::toJsonBytes(creationBody(input));
    // A caller that repeats an attempt can pass the key of the first one again; with a new key the
    // server could not tell the repeat from a second record.
    request.idempotencyKey =
        input.idempotencyKey.isEmpty() ? HttpClient::newIdempotencyKey() : input.idempotencyKey;
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    auto answering = sentChange(context, kind, std::move(sending));
    const HttpResponse response = co_await answering;
    if (response.status != 200 && response.status != 201)
        fail(ServiceError::Kind::Status, traits.createFailed);
    Record created = records::parseJson(response.utf8());
    if (!created.is_object()) fail(ServiceError::Kind::Decode, ServiceMessages::createdNotObject);
    // The id text is empty for a new record, where putRecord() passes the id it updated. This runs
    // only once the answer has proved to be an object.
    if (context.recordSaved) context.recordSaved(kind, QString(), creationBody(input), created);
    co_return created;
}

QCoro::Task<Record> RegistryService::updateRecord(RegisterKind kind, const Record &id,
                                                  const Record &fields,
                                                  const QString &startedFrom) const
{
    // putRecord() takes the fields before the id; both are Records, so swapped arguments would
    // still compile. It takes them by value, so they outlive the caller's references.
    return putRecord(kind, fields, id, startedFrom);
}

Record RegistryService::updatedRecordFromBody(const QByteArray &utf8)
{
    // An empty body leaves this empty object. The answer {"data":{"a":1}} gives {"a":1}, a plain
    // {"a":1} gives itself, and an array, a number or broken JSON gives an empty object, so
    // callers can search the result without checking its type.
    Record body = Record::object();
    if (!utf8.isEmpty()) {
        try {
            body = records::parseJson(utf8);
        } catch (const ServiceError &) {
            body = nullptr; // an undecodable answer counts as nothing
        }
    }
    if (body.is_object()) {
        const auto data = body.find("data");
        if (data != body.end() && data->is_object()) return *data;
        return body;
    }
    return Record::object();
}

QCoro::Task<Record> RegistryService::putRecord(RegisterKind kind, Record fields, Record id,
                                               QString startedFrom) const
{
    const RegistryService self(m_context);
    const ServiceContext context = m_context;
    const QString cacheKey = QString::fromLatin1(registerTraits(kind).cacheKey);
    const QString pathSegment = QString::fromLatin1(registerTraits(kind).pathSegment);
    // An id without a text form, or of spaces only, ends empty here and is refused before any
    // request is sent, since the path would name no record.
    const QString idText = records::textForm(id).value_or(QString()).trimmed();
    if (idText.isEmpty()) fail(ServiceError::Kind::InvalidArgument, ServiceMessages::idRequired);
    if (!fields.is_object() || fields.empty())
        fail(ServiceError::Kind::InvalidArgument, ServiceMessages::fieldsRequired);

    HttpRequest request;
    request.method = "PUT";
    request.path = QLatin1Char('/') + pathSegment + QLatin1Char('/') +
                   QString::fromLatin1(QUrl::toPercentEncoding(idText));
    request.body = records::toJsonBytes(fields);
    request.idempotencyKey = HttpClient::newIdempotencyKey();
    // An entity tag stands in quotes: a startedFrom of 5 becomes "5". When it is empty, ifMatch
    // stays unset and a 412 is not treated as a conflict below.
    if (!startedFrom.isEmpty()) request.ifMatch = '"' + startedFrom.toUtf8() + '"';
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    auto answering = sentChange(context, kind, std::move(sending));
    const HttpResponse response = co_await answering;
    // Only an update that named its starting point can end as a conflict; any other 412 falls
    // through to the status error below. The exception carries the object in the answer's "record"
    // member, or an empty one when there is none.
    if (response.status == 412 && !startedFrom.isEmpty()) {
        Record stored = updatedRecordFromBody(response.utf8());
        const auto member = stored.find("record");
        throw UpdateConflict(member != stored.end() && member->is_object() ? Record(*member)
                                                                           : Record::object());
    }
    if (response.status < 200 || response.status > 299)
        fail(ServiceError::Kind::Status, ServiceMessages::updateFailed);
    Record returned = updatedRecordFromBody(response.utf8());
    // Told before the cache is touched, so that a slow or failing merge does not hold the notice
    // back.
    if (context.recordSaved) context.recordSaved(kind, idText, fields, returned);

    try {
        auto merging = self.mergeCache(cacheKey, idText, returned, fields);
        co_await merging;
    } catch (const std::exception &e) {
        // The server accepted the update: a cache that could not be patched
        // is replaced by the next fetch, and the update is still a success.
        qCWarning(lcRegistry, "cache merge failed for %s: %s", qPrintable(cacheKey), e.what());
    }
    co_return returned;
}

QCoro::Task<void> RegistryService::mergeCache(QString cacheKey, QString idText, Record returned,
                                              Record sent) const
{
    const ServiceContext context = m_context;
    PreferencesStore &store = preferencesOf(context);
    auto reading = store.read(cacheKey);
    std::optional<QByteArray> cached = co_await reading;
    // With nothing cached there is nothing to patch; a new list of just this record would pass for
    // the whole register.
    if (!cached) co_return;
    struct Outcome
    {
        std::optional<QByteArray> text;
        bool discard = false;
    };
    auto merging = offthread::run([cached = std::move(*cached), idText, returned, sent]() mutable {
        Outcome o;
        o.text = mergeIntoCache(std::move(cached), idText, returned, sent, &o.discard);
        return o;
    });
    const Outcome outcome = co_await merging;
    if (outcome.discard) {
        qCWarning(lcRegistry, "%s is not a JSON array of records; discarded", qPrintable(cacheKey));
        // Removed so that later readers do not meet the unusable text; the next getRecords()
        // writes the list afresh.
        auto removing = store.remove(cacheKey);
        co_await removing;
        co_return;
    }
    if (outcome.text) {
        auto writing = store.write(cacheKey, *outcome.text);
        co_await writing;
    }
}
