/*
 * Takes a file in over several requests and later serves it by address. announceUpload checks the
 * announcement and stores a row, putPart takes the parts, complete has them joined and checked,
 * and finish gives the row its token; a row with an empty token is unfinished, and the later steps
 * branch on that. The handlers run their checks as a step handed to m_answering, while writing and
 * assembling parts are returned as DiskWork, whose result is a function that builds the reply.
 * Records hold a marker instead of an address: storeForm makes it, expand turns it back.
 */
#include "api/attachmentroutes.h"

#include "api/requestbody.h"
#include "api/staticfiles.h"
#include "attachments/programtypes.h"
#include "base/filehash.h"
#include "common/recordjson.h"
#include "protocol/recordmembers.h"

#include <QUrl>

using json = nlohmann::ordered_json;

namespace {

// The length is passed explicitly, so the conversion does not rely on a terminating null.
const QString kMarker = QString::fromLatin1(protocol::kAttachmentsMarker.data(),
                                            qsizetype(protocol::kAttachmentsMarker.size()));

HttpReply jsonAnswer(int status, const json &body)
{
    HttpReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

using Header = std::pair<QByteArray, QByteArray>;

HttpReply notFound()
{
    return errorReply(404, "not found");
}

// With no separator both searches give -1 and mid(0) returns the whole name. With both kinds the
// later one wins: "docs\old/a.pdf" gives "a.pdf".
QString lastPiece(const QString &name)
{
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

} // namespace

AttachmentRoutes::AttachmentRoutes(Storage &storage, const ServerClock &clock, Answering &answering)
    : m_storage(storage), m_clock(clock), m_answering(answering)
{
}

bool AttachmentRoutes::setFolder(const QString &dir, QString *error)
{
    return m_store.setRoot(dir, error);
}

QString AttachmentRoutes::sanitisedName(const QString &name)
{
    static const QString reserved = QStringLiteral("<>:\"|?*");
    QString out;
    // Format characters go because some, such as direction overrides, make a name display with
    // another ending than it has. Dropping surrogates removes characters beyond the 16-bit range
    // and also means the cut to 150 below cannot split a pair.
    for (const QChar c : lastPiece(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && !reserved.contains(c) &&
            c.category() != QChar::Other_Format && !c.isSurrogate())
            out += c;
    // Trims both ends by index: " ..plan.pdf. " becomes "plan.pdf". A name of dots alone ends with
    // b == e, so the result is empty and "file" is returned.
    qsizetype b = 0, e = out.size();
    const auto trimmed = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (b < e && trimmed(out.at(b)))
        ++b;
    while (e > b && trimmed(out.at(e - 1)))
        --e;
    out = out.mid(b, e - b);
    if (out.size() > 150) out = out.right(150); // keeps the extension
    return out.isEmpty() ? QStringLiteral("file") : out;
}

std::optional<UploadRow> AttachmentRoutes::ownUpload(const QString &id, const UserRow &user) const
{
    // Another user's upload is answered as a missing one.
    if (!AttachmentStore::isId(id)) return std::nullopt;
    std::optional<UploadRow> upload = m_storage.uploadById(id);
    if (!upload || upload->userId != user.id) return std::nullopt;
    return upload;
}

void AttachmentRoutes::announce(const HttpRequest &request, const UserRow &user,
                                gate::Answer answer)
{
    // The step holds `request` and `user` by reference, so it has to run while the caller's
    // objects still exist. The same holds for the steps in sendPart, completeUpload and read.
    m_answering.proceed(std::move(answer),
                        [&]() -> NextStep { return announceUpload(request, user); });
}

void AttachmentRoutes::sendPart(const HttpRequest &request, const QString &id, const QString &index,
                                const UserRow &user, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        // Ownership is looked up inside the step, so nothing is read from storage until the step
        // runs. The row is local to it; putPart therefore copies what its disk work needs.
        const std::optional<UploadRow> upload = ownUpload(id, user);
        if (!upload) return notFound();
        return putPart(request, *upload, index);
    });
}

void AttachmentRoutes::completeUpload(const QString &id, const UserRow &user, gate::Answer answer)
{
    m_answering.proceed(std::move(answer), [&]() -> NextStep {
        const std::optional<UploadRow> upload = ownUpload(id, user);
        if (!upload) return notFound();
        return complete(*upload);
    });
}

void AttachmentRoutes::read(const QString &token, const QString &encodedName, bool headOnly,
                            gate::Answer answer)
{
    m_answering.proceed(std::move(answer),
                        [&]() -> NextStep { return readFile(token, encodedName, headOnly); });
}

HttpReply AttachmentRoutes::announceUpload(const HttpRequest &request, const UserRow &user)
{
    HttpReply failure;
    const std::optional<json> body =
        requestbody::parseObject(request.header("Content-Type"), request.body(), &failure);
    if (!body) return failure;
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = body->find(key);
        if (it == body->end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto name = text("name");
    const auto type = text("type");
    const auto sha = text("sha256");
    const auto size = body->find("size");
    // The order protects the reads: presence and integer type are tested before get. An unsigned
    // number beyond qint64 turns negative in the conversion and is refused with the other
    // negatives. A size of 0 passes; putPart then accepts no index for it.
    if (!name || name->isEmpty() || !type || !sha || size == body->end() ||
        !size->is_number_integer() || size->get<qint64>() < 0 ||
        !filehash::isSha256Hex(sha->toLower()) || type->size() > 200)
        return errorReply(400, "name, type, size and sha256 are required");
    if (size->get<qint64>() > m_maxBytes) return errorReply(413, "the file is larger than allowed");
    const QString clean = sanitisedName(*name);
    // Cleaning can produce an ending the sent name did not have: "a.ex?e" becomes "a.exe". So the
    // cleaned name is checked as well as the sent one.
    if (!attachments::programExtensionOf(lastPiece(*name)).isEmpty() ||
        !attachments::programExtensionOf(clean).isEmpty())
        return errorReply(415, "programs and scripts are not accepted");

    const qint64 now = m_clock.nowSecs();
    // The day is a sliding one, the 24 hours before now, not a calendar day.
    const std::optional<Storage::UploadUsage> usage =
        m_storage.uploadUsage(user.id, now - 24 * 3600);
    if (!usage) return errorReply(500, "cannot read the uploads");
    const auto refused = [](const char *why, const char *retryAfter) {
        HttpReply r = errorReply(429, why);
        r.headers.append(Header{"Retry-After", retryAfter});
        return r;
    };
    // The new file's announced size is added before comparing, so a limit may be reached but not
    // passed: with 240 MiB open, 16 MiB more is accepted and 17 MiB refused. The count is compared
    // with >= because this upload would be one more.
    if (usage->open >= kMaxOpenPerUser ||
        usage->openBytes + size->get<qint64>() > kMaxOpenBytesPerUser)
        return refused("too many unfinished uploads; complete them first", "60");
    if (usage->bytesSince + size->get<qint64>() > m_maxBytesPerDay)
        return refused("more uploads than a day allows; try again later", "3600");

    // The token is left unset, which marks the row as unfinished for putPart and complete. The
    // cleaned name is stored, and both address and readFile work from it, so the name in the
    // address can differ from the one the client sent.
    UploadRow row;
    row.id = AttachmentStore::randomId();
    row.userId = user.id;
    row.name = clean;
    row.type = *type;
    row.size = size->get<qint64>();
    // One spelling of the hash is kept, since assemble and open are later given this value.
    row.sha256 = sha->toLower();
    row.createdSecs = now;
    if (!m_storage.addUpload(row)) return errorReply(500, "cannot store the upload");
    return jsonAnswer(201, json{{"id", row.id.toStdString()}, {"partBytes", kPartBytes}});
}

NextStep AttachmentRoutes::putPart(const HttpRequest &request, const UploadRow &upload,
                                   const QString &indexText)
{
    // finish removes the parts once the token is stored, and complete answers at once for such a
    // row, so a part written now would never be used.
    if (!upload.token.isEmpty()) return errorReply(409, "the upload is complete");
    bool ok = false;
    const qint64 index = indexText.toLongLong(&ok);
    // Rounds up. For 2.5 MiB the count is 3: parts 0 and 1 must be exactly 1 MiB and part 2 the
    // remaining 0.5 MiB. For exactly 2 MiB the count is 2 and the last part is a full one.
    const qint64 count = (upload.size + kPartBytes - 1) / kPartBytes;
    // Comparing with the number written back refuses other spellings of an index, such as "07" or
    // "+7", that toLongLong accepts.
    if (!ok || index < 0 || index >= count || indexText != QString::number(index))
        return errorReply(409, "no such part");
    const qint64 want = index + 1 < count ? kPartBytes : upload.size - index * kPartBytes;
    if (request.body().size() != want) return errorReply(409, "the part has the wrong length");
    const auto stored = [] {
        HttpReply r;
        r.status = 204;
        r.contentType.clear();
        return r;
    };
    // Everything is captured by value, because the request and the row may be gone when the work
    // runs. `this` is a plain pointer, so the object has to outlive the work.
    return DiskWork([this, id = upload.id, index, bytes = request.body(),
                     stored]() -> std::function<HttpReply()> {
        if (m_store.writePart(id, index, kPartBytes, bytes)) return stored;
        return [] { return errorReply(507, "cannot store the part"); };
    });
}

NextStep AttachmentRoutes::complete(const UploadRow &upload)
{
    // Repeating a completion is harmless: the stored token gives the same address again.
    if (!upload.token.isEmpty())
        return jsonAnswer(201, json{{"url", address(upload).toStdString()}});
    // A completion repeated while the first was on its way (its parts are gone
    // by then) answers with the address the first one gave.
    const auto unlessDone = [this, id = upload.id](std::function<HttpReply()> otherwise) {
        // The row is read anew when the reply is built, since `upload` is a copy from before the
        // disk work and cannot show a token set meanwhile.
        return [this, id, otherwise]() {
            const std::optional<UploadRow> now = m_storage.uploadById(id);
            if (now && !now->token.isEmpty())
                return jsonAnswer(201, json{{"url", address(*now).toStdString()}});
            return otherwise();
        };
    };
    return DiskWork([this, upload, unlessDone]() -> std::function<HttpReply()> {
        // The indexes go back to the client, so it can send just those parts and complete again.
        const QList<qint64> missing = m_store.missingParts(upload.id, upload.size, kPartBytes);
        if (!missing.isEmpty()) {
            json list = json::array();
            for (const qint64 i : missing)
                list.push_back(i);
            return unlessDone([list] {
                return jsonAnswer(409, json{{"error", "parts are missing"}, {"missing", list}});
            });
        }
        switch (m_store.assemble(upload.id, upload.size, upload.sha256)) {
        case AttachmentStore::Assembled::WrongHash:
            // The parts are not the announced file: they are dropped, to be sent again.
            m_store.removeParts(upload.id);
            // The list is empty although all parts were just dropped. The row still has no token,
            // so putPart accepts them anew.
            return [] {
                return jsonAnswer(409, json{{"error", "the file does not match its sha256"},
                                            {"missing", json::array()}});
            };
        case AttachmentStore::Assembled::Failed:
            return unlessDone([] { return errorReply(507, "cannot store the file"); });
        case AttachmentStore::Assembled::Ok:
            break;
        }
        // The token is stored by the reply function, after the disk work has succeeded, so no
        // address is given out for a file that was not assembled.
        return [this, upload] { return finish(upload); };
    });
}

// The completed file is in place: the upload gets its address.
HttpReply AttachmentRoutes::finish(const UploadRow &upload)
{
    UploadRow done = upload;
    done.token = AttachmentStore::randomId();
    if (!m_storage.finishUpload(upload.id, done.token, m_clock.nowSecs())) {
        // Completed meanwhile by another server process: its address stands.
        const std::optional<UploadRow> again = m_storage.uploadById(upload.id);
        if (!again || again->token.isEmpty()) return errorReply(500, "cannot store the upload");
        // The token made above is discarded here, so the answer carries the one that storage
        // holds.
        done = *again;
    }
    // Reached only when a token is stored; the error return above leaves the parts alone.
    m_store.removeParts(upload.id);
    return jsonAnswer(201, json{{"url", address(done).toStdString()}});
}

HttpReply AttachmentRoutes::readFile(const QString &token, const QString &encodedName,
                                     bool headOnly)
{
    // A wrong token and a missing file look the same.
    if (!AttachmentStore::isId(token)) return notFound();
    const std::optional<UploadRow> upload = m_storage.uploadByToken(token);
    // The name must match as well as the token. It is compared decoded, so different
    // percent-encodings of one name are all accepted.
    if (!upload || upload->name != QUrl::fromPercentEncoding(encodedName.toUtf8()))
        return notFound();
    // Content is found by its hash, not by upload, so rows with the same sha256 read the same
    // file.
    std::shared_ptr<QFile> file = m_store.open(upload->sha256);
    if (!file) return notFound();
    HttpReply r;
    r.file = std::move(file);
    r.headOnly = headOnly;
    // The type comes from the stored name, not from the one the client announced. Only images and
    // PDF open in the browser; the rest, HTML included, is sent as a plain download.
    const QByteArray type = StaticFiles::contentTypeOf(upload->name);
    const bool shown = type.startsWith("image/") || type == "application/pdf";
    r.contentType = shown ? type : QByteArray("application/octet-stream");
    // The filename* form carries names outside ASCII, and percent-encoding keeps quotes and line
    // breaks out of the header.
    r.headers.append(Header{"Content-Disposition", (shown ? "inline" : "attachment") +
                                                       QByteArray("; filename*=UTF-8''") +
                                                       QUrl::toPercentEncoding(upload->name)});
    // An image can be an SVG, which may hold scripts; the sandbox keeps a browser from running
    // them when the address is opened directly.
    r.headers.append(Header{"Content-Security-Policy", "sandbox"});
    // Shared caches may not keep a copy; the reader's own browser may.
    r.headers.append(Header{"Cache-Control", "private"});
    return r;
}

QString AttachmentRoutes::address(const UploadRow &upload) const
{
    return m_publicUrl + QStringLiteral("/attachments/") + upload.token + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(upload.name));
}

void AttachmentRoutes::storeForm(json &body) const
{
    const auto it = body.find("attachedFile");
    // With an empty public address the prefix would be just "/attachments/" and would match
    // relative paths.
    if (m_publicUrl.isEmpty() || it == body.end() || !it->is_string()) return;
    const QString prefix = m_publicUrl + QStringLiteral("/attachments/");
    const QString v = QString::fromStdString(it->get<std::string>());
    if (!v.startsWith(prefix)) return;
    const QStringList parts = v.mid(prefix.size()).split(QLatin1Char('/'));
    // Exactly a token and a name are accepted; a slash inside a name arrives as %2F and does not
    // split it. Only the token's form is checked here, its existence in namesKeptUpload.
    // "TOKEN/a%20b.pdf" is stored as "TOKEN/a b.pdf" after the marker.
    if (parts.size() != 2 || !AttachmentStore::isId(parts.at(0))) return;
    *it =
        (kMarker + parts.at(0) + QLatin1Char('/') + QUrl::fromPercentEncoding(parts.at(1).toUtf8()))
            .toStdString();
}

std::optional<QString> AttachmentRoutes::expand(const QString &stored) const
{
    if (!stored.startsWith(kMarker)) return std::nullopt;
    const QString rest = stored.mid(kMarker.size());
    // The first slash ends the token; later ones belong to the name, which is stored decoded, and
    // are encoded again below.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) return std::nullopt;
    return m_publicUrl + QStringLiteral("/attachments/") + rest.left(slash) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(rest.mid(slash + 1)));
}

void AttachmentRoutes::removeStale(qint64 nowSecs)
{
    if (!enabled()) return;
    // The rows are deleted first and storage returns their ids, which name the parts to remove.
    for (const QString &id : m_storage.deleteUnfinishedUploads(nowSecs - kUnfinishedLifetimeSecs))
        m_store.removeParts(id);
}

void AttachmentRoutes::reclaimUnnamed(qint64 nowSecs)
{
    if (!enabled()) return;
    const std::optional<QStringList> gone =
        m_storage.reclaimUploads(nowSecs - kUnnamedLifetimeSecs);
    // Without an answer from storage no file is touched; an empty list simply removes nothing.
    if (!gone) return;
    for (const QString &sha : *gone)
        m_store.removeContent(sha);
}

std::optional<bool> AttachmentRoutes::namesKeptUpload(const QString &stored) const
{
    // True also covers values that name no upload here, such as plain text or a marker with a
    // malformed token, so a caller need not tell them apart. For a real token storage's answer is
    // passed on, nullopt included.
    if (!stored.startsWith(kMarker)) return true; // not an upload
    const QString token = stored.mid(kMarker.size()).section(QLatin1Char('/'), 0, 0);
    if (!AttachmentStore::isId(token)) return true;
    return m_storage.uploadKept(token);
}
