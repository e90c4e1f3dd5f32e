/*
 * Loads the two register lists from the server, creates and updates records there, and keeps a
 * copy of each list in the preferences store. Both registers share one code path and differ only
 * in their traits. A load runs from getRecords, which joins a fetch under way when it can, through
 * fetchAndCache to fetch and writeCache. An update runs through putRecord, which then has
 * mergeCache patch the one record in the cached text; a creation leaves the cache alone. The
 * coroutines work on copies of the context and their arguments, because the service object may be
 * gone when they resume.
 */
#include "backend/darta_chalani/registryservice.h"

#include "backend/auth/authservice.h"
#include "backend/darta_chalani/listfetches.h"
#include "base/offthread.h"
#include "base/serviceerror.h"
#include "platform/preferencesstore.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPromise>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRegistry, "dc.registry")

namespace {

// Throws rather than returning null, so callers can use the reference unchecked.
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
    // Text that does not parse, or parses but is not a bare array, sets `*discard`, and the caller
    // then removes the cache entry. An id that is not in the list returns nothing without setting
    // it, so the cache stays as it was.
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
    // The order matters: the sent fields go into the cached record first, and the server's answer
    // is applied last. When the server answers with nothing usable, `returned` is an empty object
    // and the sent fields still reach the cache.
    const Record merged =
        records::mergedRecord(records::mergedRecord(list.record(i), sent), returned);
    return list.toJsonArrayReplacing(i, records::toJsonBytes(merged));
}

} // namespace

// The rows are function-local statics, so the returned reference stays valid for the rest of the
// program and coroutines may hold it across a co_await.
const RegisterTraits &registerTraits(RegisterKind kind)
{
    static const RegisterTraits darta{"dartas",
                                      "/dartas",
                                      "cached_dartas",
                                      "dartaNumber",
                                      ServiceMessages::loadDartas,
                                      ServiceMessages::createDarta,
                                      RecordList::DartaNumber};
    static const RegisterTraits chalani{"chalanis",
                                        "/chalanis",
                                        "cached_chalanis",
                                        "chalaniNumber",
                                        ServiceMessages::loadChalanis,
                                        ServiceMessages::createChalani,
                                        RecordList::ChalaniNumber};
    return kind == RegisterKind::Chalani ? chalani : darta;
}

QCoro::Task<RecordList> RegistryService::getRecords(RegisterKind kind) const
{
    const ServiceContext context = m_context; // a copy: this object may be gone after a co_await
    ListFetches *sharing = context.listFetches;
    if (!sharing) {
        // The temporary service dies at the end of this statement. That is fine because the task
        // starts at once and fetchAndCache copies the context before it first suspends.
        auto alone = RegistryService(context).fetchAndCache(kind);
        co_return co_await alone;
    }
    // Shared by requests for the same list from the same session only.
    auto reading = AuthService(context).getToken();
    const std::optional<QString> token = co_await reading;
    // Server, register and session, one per line, ending in "\ndartas\n-" when nobody is signed
    // in. A token enters only as its 64-digit hex hash, so the key does not hold the token itself,
    // and "-" can never equal such a hash.
    const QByteArray key =
        context.server.text().toUtf8() + '\n' + registerTraits(kind).pathSegment + '\n' +
        (token ? QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex()
               : QByteArray("-"));
    // There must be no co_await between this lookup and started() below. A suspension there would
    // let a second request for the same key find nothing and send its own transfer.
    if (QFuture<RecordList> under = sharing->running(key); under.isValid()) {
        co_return co_await under; // its list, or its error rethrown
    }
    auto promise = std::make_shared<QPromise<RecordList>>();
    // Registered before the fetch begins, so requests arriving while it runs find this future.
    sharing->started(key, promise->future());
    promise->start();
    try {
        auto fetching = RegistryService(context).fetchAndCache(kind);
        RecordList list = co_await fetching;
        // Called before the promise finishes: a waiting page that asks again as soon as it wakes
        // then starts a new fetch, unless a hold keeps this one joinable.
        sharing->ended(key); // a later request fetches anew
        promise->addResult(list);
        promise->finish();
        co_return list;
    } catch (...) {
        // Removes the entry even during a hold. The joined pages get the same exception through
        // the promise, and the rethrow gives it to the caller that started the fetch.
        sharing->failed(key);
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
}

QCoro::Task<RecordList> RegistryService::fetchAndCache(RegisterKind kind) const
{
    const RegistryService self(m_context); // a copy: this object may be gone after a co_await
    // Tasks are made first and awaited by name: GCC 12 mishandles
    // temporaries inside a co_await expression.
    auto fetching = self.fetch(kind);
    // Awaited outside the try block, so a failed fetch reaches the caller and the old cache is
    // left untouched.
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
    const ServiceContext context = m_context;
    const RegisterTraits &traits = registerTraits(kind);
    HttpRequest request;
    request.path = QString::fromLatin1(traits.listPath);
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    HttpResponse response = co_await sending;
    // Only 200 counts as a list; a 204 or a redirect fails with the register's own message too.
    if (response.status != 200) fail(ServiceError::Kind::Status, traits.loadFailed);
    // For a UTF-8 answer this shares the buffer of `response.body` instead of copying it, which is
    // why that reference is dropped next.
    QByteArray bytes = HttpClient::decodeToUtf8(response.body, response.contentType);
    response.body = QByteArray(); // the parse below then owns the only copy
    // `mutable` is needed for the move: in a const lambda std::move would quietly copy the whole
    // text.
    auto parsing = offthread::run(
        [bytes = std::move(bytes)]() mutable { return RecordList::fromJson(std::move(bytes)); });
    RecordList list = co_await parsing;
    co_return list;
}

QCoro::Task<void> RegistryService::cacheDartas(const RecordList &list) const
{
    // Not a coroutine itself, it just hands on the task. writeCache takes the list by value, so
    // the caller's reference need not outlive this call.
    return writeCache(RegisterKind::Darta, list);
}

QCoro::Task<void> RegistryService::cacheChalanis(const RecordList &list) const
{
    return writeCache(RegisterKind::Chalani, list);
}

QCoro::Task<void> RegistryService::cacheRecords(RegisterKind kind, const RecordList &list) const
{
    return writeCache(kind, list);
}

// Replaces the whole cache entry of the register. The list comes by value because the joining and
// the store's write may finish after the caller's own list is gone.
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

// Subject, receiver and type are trimmed, so " Road " is sent as "Road"; date, remarks and
// attachment go as given. Empty remarks or a missing or empty attachment leave their key out,
// while `isConfidential` is sent even when false. The extra fields are merged in last.
Record RegistryService::creationBody(const NewRecordInput &input)
{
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

QCoro::Task<Record> RegistryService::createDarta(const NewRecordInput &input) const
{
    return postRecord(RegisterKind::Darta, input);
}

QCoro::Task<Record> RegistryService::createChalani(const NewRecordInput &input) const
{
    return postRecord(RegisterKind::Chalani, input);
}

QCoro::Task<Record> RegistryService::createRecord(RegisterKind kind,
                                                  const NewRecordInput &input) const
{
    return postRecord(kind, input);
}

// Takes the input by value, since the callers only hold a reference that may end while the request
// is under way. The new record is not added to the cached list; it gets there with the next fetch.
QCoro::Task<Record> RegistryService::postRecord(RegisterKind kind, NewRecordInput input) const
{
    const ServiceContext context = m_context;
    const RegisterTraits &traits = registerTraits(kind);
    HttpRequest request;
    request.method = "POST";
    request.path = QString::fromLatin1(traits.listPath);
    request.body = records::toJsonBytes(creationBody(input));
    // A key given by the caller is kept, so that repeating the same user action sends the same key
    // and a server that honours it can answer with the first result.
    request.idempotencyKey =
        input.idempotencyKey.isEmpty() ? HttpClient::newIdempotencyKey() : input.idempotencyKey;
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    const HttpResponse response = co_await sending;
    if (response.status != 200 && response.status != 201)
        fail(ServiceError::Kind::Status, traits.createFailed);
    Record created = records::parseJson(response.utf8());
    // Valid JSON such as an array or a string is still refused, so callers can rely on getting an
    // object.
    if (!created.is_object()) fail(ServiceError::Kind::Decode, ServiceMessages::createdNotObject);
    co_return created;
}

QCoro::Task<Record> RegistryService::updateDarta(const Record &id, const Record &fields) const
{
    return updateRecord(RegisterKind::Darta, id, fields);
}

QCoro::Task<Record> RegistryService::updateChalani(const Record &id, const Record &fields) const
{
    return updateRecord(RegisterKind::Chalani, id, fields);
}

QCoro::Task<Record> RegistryService::updateRecord(RegisterKind kind, const Record &id,
                                                  const Record &fields) const
{
    const RegisterTraits &traits = registerTraits(kind);
    // putRecord takes the fields before the id, the reverse of this method. Both are Records, so a
    // swap would compile without a warning.
    return putRecord(QString::fromLatin1(traits.cacheKey), QString::fromLatin1(traits.pathSegment),
                     fields, id);
}

QCoro::Task<Record> RegistryService::_updateRecord(const QString &cacheKey,
                                                   const QString &pathSegment, const Record &fields,
                                                   const Record &id) const
{
    return putRecord(cacheKey, pathSegment, fields, id);
}

QCoro::Task<void> RegistryService::_updateCachedRecord(const QString &cacheKey,
                                                       const QString &idText,
                                                       const Record &returned,
                                                       const Record &sent) const
{
    // Patches the cache without sending a request. Errors reach the caller here, whereas putRecord
    // logs them and goes on.
    return mergeCache(cacheKey, idText, returned, sent);
}

QCoro::Task<QHash<QByteArray, QByteArray>> RegistryService::_authHeader() const
{
    const ServiceContext context = m_context;
    QHash<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
    const AuthService auth(context);
    auto reading = auth.getToken();
    const std::optional<QString> token = co_await reading;
    // Without a stored token the header is left out rather than sent empty.
    if (token) headers.insert("Authorization", "Bearer " + token->toUtf8());
    co_return headers;
}

// Finds the record in an update's answer: {"data":{"id":7}} gives {"id":7}, and {"id":7} is
// returned as it is. If "data" is not an object the whole body is returned. An empty body, bad
// JSON or a non-object gives {}, so the result is always an object.
Record RegistryService::updatedRecordFromBody(const QByteArray &utf8)
{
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

QCoro::Task<Record> RegistryService::putRecord(QString cacheKey, QString pathSegment, Record fields,
                                               Record id) const
{
    // Needed for the mergeCache call after the awaits, when `this` may no longer exist.
    const RegistryService self(m_context);
    const ServiceContext context = m_context;
    // The same trimmed text names the record in the path and finds it in the cached list. A
    // missing or blank id fails here, before anything is sent.
    const QString idText = records::textForm(id).value_or(QString()).trimmed();
    if (idText.isEmpty()) fail(ServiceError::Kind::InvalidArgument, ServiceMessages::idRequired);
    if (!fields.is_object() || fields.empty())
        fail(ServiceError::Kind::InvalidArgument, ServiceMessages::fieldsRequired);

    HttpRequest request;
    request.method = "PUT";
    // Encoding keeps the id within one path segment: "12/80" becomes "12%2F80" instead of adding a
    // level.
    request.path = QLatin1Char('/') + pathSegment + QLatin1Char('/') +
                   QString::fromLatin1(QUrl::toPercentEncoding(idText));
    request.body = records::toJsonBytes(fields);
    // Made anew on each call, so calling again counts as a new update and not as a repeat of this
    // one.
    request.idempotencyKey = HttpClient::newIdempotencyKey();
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    const HttpResponse response = co_await sending;
    // Any 2xx is a success, including a 204 without a body, which yields an empty record below.
    if (response.status < 200 || response.status > 299)
        fail(ServiceError::Kind::Status, ServiceMessages::updateFailed);
    Record returned = updatedRecordFromBody(response.utf8());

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
    // With nothing cached there is nothing to patch; a single record must not be stored as if it
    // were the whole list.
    if (!cached) co_return;
    // Three results are possible: new text to write, an unusable cache to remove, or neither when
    // the record is not in the cached list.
    struct Outcome
    {
        std::optional<QByteArray> text;
        bool discard = false;
    };
    // The worker gets its own copies of the records, and the cached text is moved in, so the parse
    // can take it over without copying.
    auto merging = offthread::run([cached = std::move(*cached), idText, returned, sent]() mutable {
        Outcome o;
        o.text = mergeIntoCache(std::move(cached), idText, returned, sent, &o.discard);
        return o;
    });
    const Outcome outcome = co_await merging;
    if (outcome.discard) {
        qCWarning(lcRegistry, "%s is not a JSON array of records; discarded", qPrintable(cacheKey));
        auto removing = store.remove(cacheKey);
        co_await removing;
        co_return;
    }
    if (outcome.text) {
        auto writing = store.write(cacheKey, *outcome.text);
        co_await writing;
    }
}
