/*
 * Sends a file to the server in parts and returns the address it answers with. The upload takes
 * the hash that prepare began, or computes one, and builds from it the key of the session's entry.
 * Depending on that entry it returns a known address, asks which parts are still missing, or
 * announces the file anew. It then sends the missing parts, a few at a time, and completes the
 * upload.
 */
#include "uploadservice.h"

#include "backend/auth/authservice.h"
#include "backend/httpclient.h"
#include "backend/partsender.h"
#include "base/filehash.h"
#include "base/offthread.h"
#include "base/serviceerror.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const char *why)
{
    throw ServiceError(ServiceError::Kind::Status, QString::fromLatin1(why));
}

// The false argument turns exceptions off: a body that is not JSON gives a discarded value, which
// fails the callers' is_object() test.
json parsed(const HttpResponse &r)
{
    return json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
}

QByteArray readPart(const QString &path, qint64 offset, qint64 length)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) return {};
    return f.read(length);
}

} // namespace

std::pair<QByteArray, qint64> UploadService::hashFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return {filehash::sha256Hex(f), f.size()};
}

// Size and modification time are noted before hashing begins, so a later change to either makes
// upload ignore this result. Picking the same path again replaces the entry.
void UploadService::prepare(const QString &path, UploadSession &session)
{
    const QFileInfo info(path);
    if (!info.isFile()) return;
    UploadSession::Hash &h = session.hashes[path];
    h.size = info.size();
    h.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    h.result = QtConcurrent::run([path] { return hashFile(path); });
}

QCoro::Task<QString> UploadService::upload(QString path, std::shared_ptr<UploadSession> session,
                                           UploadControl control) const
{
    // Copied before the first co_await, since the service object may be gone when the coroutine
    // resumes.
    const ServiceContext context = m_context;
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    std::pair<QByteArray, qint64> hashed;
    const UploadSession::Hash picked = session->hashes.value(path);
    // A path that was never prepared gives the default size -1, which no file has, so it is hashed
    // below.
    if (picked.result.isValid() && picked.size == info.size() &&
        picked.modifiedMs == modified.toMSecsSinceEpoch()) {
        QFuture<std::pair<QByteArray, qint64>> waiting = picked.result;
        hashed = co_await waiting;
    }
    if (hashed.first.isEmpty() || hashed.second != info.size()) {
        auto hashing = offthread::run([path] { return hashFile(path); });
        hashed = co_await hashing;
    }
    const auto [hash, size] = hashed;
    if (hash.isEmpty()) fail("the file cannot be read");
    // The server's address is part of the key, so the same file sent to another server is a
    // separate upload.
    const QString key = context.server.text() + QLatin1Char('\n') + path + QLatin1Char('\n') +
                        QString::number(size) + QLatin1Char('\n') +
                        QString::number(modified.toMSecsSinceEpoch()) + QLatin1Char('\n') +
                        QString::fromLatin1(hash);
    // A copy: the session's table may change while this upload waits.
    UploadSession::Entry known = session->entries.value(key);
    if (!known.url.isEmpty()) co_return known.url;

    const AuthService auth(context);
    auto reading = auth.getToken();
    const std::optional<QString> token = co_await reading;
    const auto send = [&](QByteArray method, QString target, QByteArray body) {
        HttpRequest r;
        r.method = std::move(method);
        r.path = std::move(target);
        r.body = std::move(body);
        r.bearerToken = token;
        return HttpClient(context).send(std::move(r));
    };

    qint64 partBytes = known.partBytes;
    QList<qint64> missing;
    if (!known.id.isEmpty()) {
        // Resumed: the server says which parts it still lacks.
        auto asking = send("POST", QStringLiteral("/attachments/%1/complete").arg(known.id), {});
        const HttpResponse r = co_await asking;
        const json b = parsed(r);
        // The parts had all arrived earlier, for instance when the answer to a completion was
        // lost. is_object() comes first because value() throws on other types; the null default
        // makes an absent member fail the type test.
        if (r.status == 201 && b.is_object() && b.value("url", json()).is_string()) {
            known.url = QString::fromStdString(b["url"].get<std::string>());
            session->entries.insert(key, known);
            co_return known.url;
        }
        if (r.status == 409 && b.is_object() && b.value("missing", json()).is_array() &&
            !b["missing"].empty()) {
            for (const json &i : b["missing"])
                if (i.is_number_integer()) missing.append(i.get<qint64>());
        } else {
            known.id.clear(); // gone (expired): announced afresh
        }
    }
    if (known.id.isEmpty()) {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        const json announcement{{"name", info.fileName().toStdString()},
                                {"type", type.toStdString()},
                                {"size", size},
                                {"sha256", hash.toStdString()}};
        auto announcing = send("POST", QStringLiteral("/attachments"),
                               QByteArray::fromStdString(announcement.dump()));
        const HttpResponse r = co_await announcing;
        const json b = parsed(r);
        if (r.status != 201 || !b.is_object() || !b.value("id", json()).is_string() ||
            !b.value("partBytes", json()).is_number_integer())
            fail("the server refused the upload");
        known.id = QString::fromStdString(b["id"].get<std::string>());
        partBytes = b["partBytes"].get<qint64>();
        // Zero would keep the loop below running forever and divide by zero after it.
        if (partBytes <= 0) fail("the server refused the upload");
        // With 10 bytes and parts of 4, the offsets 0, 4 and 8 give parts 0, 1 and 2; an empty
        // file has none and goes straight to completion.
        for (qint64 i = 0; i * partBytes < size; ++i)
            missing.append(i);
        known.partBytes = partBytes;
        // Stored before any part travels, so a failed or cancelled upload can be resumed under
        // this id.
        session->entries.insert(key, known);
    }
    const qint64 parts = (size + partBytes - 1) / partBytes;
    // Counts parts the server holds as full ones: 10 bytes in parts of 4 make 3 parts, and with
    // one missing this starts at 8. Adding a missing part of 4 gives 12, which qMin caps at 10.
    qint64 sent = (parts - missing.size()) * partBytes;
    if (control.progress) control.progress(qMin(sent, size), size);
    const QString id = known.id;
    // A few parts travel at once, each on its own connection, so that the
    // line stays busy while the server stores the one before.
    constexpr qsizetype kInFlight = 3;
    PartSender sender(context, token);
    struct Sending
    {
        qint64 length;
        QCoro::Task<HttpResponse> task;
    };
    std::deque<Sending> inFlight;
    // The next part is read while the ones before it travel.
    const auto readingPart = [path, partBytes](qint64 i) {
        return offthread::run(
            [path, i, partBytes] { return readPart(path, i * partBytes, partBytes); });
    };
    // While parts remain to be started, this holds the read of missing[next]; the loop must refill
    // it whenever next advances.
    std::optional<QCoro::Task<QByteArray>> nextPart;
    if (!missing.isEmpty()) nextPart.emplace(readingPart(missing.first()));
    qsizetype next = 0;
    // Fills up to kInFlight sends, then awaits the oldest to free a place. With five missing
    // parts, three start, the fourth starts after the first is answered and the fifth after the
    // second; then the rest drain.
    while (next < missing.size() || !inFlight.empty()) {
        if (next < missing.size() && qsizetype(inFlight.size()) < kInFlight) {
            if (control.cancelled && control.cancelled->load())
                throw ServiceError(ServiceError::Kind::InvalidArgument,
                                   QStringLiteral("upload cancelled"));
            const qint64 i = missing.at(next++);
            QByteArray bytes = co_await *nextPart;
            nextPart.reset();
            if (next < missing.size()) nextPart.emplace(readingPart(missing.at(next)));
            const qint64 length = bytes.size();
            // No bytes from a file that is not empty means that opening, seeking or reading
            // failed, or that the file now ends before this part.
            if (length == 0 && size > 0) fail("the file cannot be read");
            inFlight.push_back(
                {length, sender.send(QStringLiteral("/attachments/%1/parts/%2").arg(id).arg(i),
                                     std::move(bytes))});
            continue;
        }
        Sending done = std::move(inFlight.front());
        inFlight.pop_front();
        const HttpResponse r = co_await done.task;
        if (r.status != 204) fail("the server refused a part");
        sent += done.length;
        if (control.progress) control.progress(qMin(sent, size), size);
    }
    // Catches a cancel set after the last part was started; the session's entry stays for a later
    // resume.
    if (control.cancelled && control.cancelled->load())
        throw ServiceError(ServiceError::Kind::InvalidArgument, QStringLiteral("upload cancelled"));
    auto completing = send("POST", QStringLiteral("/attachments/%1/complete").arg(id), {});
    const HttpResponse r = co_await completing;
    const json b = parsed(r);
    if (r.status != 201 || !b.is_object() || !b.value("url", json()).is_string()) {
        // Other failures keep the entry, so the next try asks again under the same id.
        if (r.status == 409) { // a wrong hash: start over, hashing the file again
            session->entries.remove(key);
            session->hashes.remove(path);
        }
        fail("the server did not complete the upload");
    }
    known.url = QString::fromStdString(b["url"].get<std::string>());
    session->entries.insert(key, known);
    co_return known.url;
}
