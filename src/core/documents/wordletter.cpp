#include "documents/wordletter.h"

#include "calendar/isodate.h"
#include "documents/documenterror.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <vector>

namespace documents {
namespace {

constexpr uint kOsUnix = 3; // "version made by": the permission bits below are Unix bits

std::optional<QString> firstPresent(const Record &record,
                                    std::initializer_list<std::string_view> keys)
{
    return records::firstTextValue(record, keys);
}

QString zipError(const char *what, int code)
{
    return QStringLiteral("%1 (ZIP error %2)").arg(QLatin1String(what)).arg(code);
}

struct Entry
{
    QuaZipFileInfo64 info;
    QByteArray data; // compressed as stored, or the new document part uncompressed
    int method = 0;
    int level = 0;
    bool isNewDocument = false;
};

} // namespace

std::optional<QString> recordNumber(RegisterKind kind, const Record &record)
{
    return firstPresent(record, {registerTraits(kind).numberKey, "id"});
}

QString bsDateText(const std::optional<QString> &value)
{
    return value ? bs::isoToBsText(*value).value_or(QString()) : QString();
}

std::array<PlaceholderValue, kPlaceholderCount>
placeholderValues(RegisterKind kind, const Record &record, const QDate &today)
{
    const QString number = recordNumber(kind, record).value_or(QString());
    const QString receiver =
        (kind == RegisterKind::Darta ? firstPresent(record, {"receiverName", "receiverInfo"})
                                     : firstPresent(record, {"receiverInfo", "receiverName"}))
            .value_or(QString());
    auto text = [&](std::initializer_list<std::string_view> keys) {
        return firstPresent(record, keys).value_or(QString());
    };
    const std::optional<bs::BsDate> todayBs = bs::BsCalendar::fromGregorian(today);
    const QString todayText = todayBs ? bs::shownText(*todayBs) : QString();
    return {{
        {QStringLiteral("{{financial_years}}"),
         records::fiscalYearValue(record).value_or(QString())},
        {QStringLiteral("{{chalani_no}}"), number},
        {QStringLiteral("{{darta_no}}"), number},
        {QStringLiteral("{{date}}"), text({"documentDate"})},
        {QStringLiteral("{{subject}}"), text({"subject"})},
        {QStringLiteral("{{receiver_name}}"), receiver},
        {QStringLiteral("{{receiver_info}}"), text({"receiverInfo"})},
        {QStringLiteral("{{document_type}}"), text({"documentType"})},
        {QStringLiteral("{{remarks}}"), text({"remarks"})},
        // Office letters are dated in BS; "{{date}}" keeps the raw value for
        // templates that want it.
        {QStringLiteral("{{date_bs}}"), bsDateText(firstPresent(record, {"documentDate"}))},
        {QStringLiteral("{{today_bs}}"), todayText},
        // The packaged letter names the number by the record's own register
        // and leaves out the addressee's line when there is no name; the two
        // number placeholders above stay for offices' own templates.
        {QStringLiteral("{{number_label}}"), registerTraits(kind).numberHeading},
        {QStringLiteral("{{number}}"), number},
        {QStringLiteral("{{addressee}}"),
         receiver.trimmed().isEmpty() ? QString() : QStringLiteral("श्री %1,").arg(receiver)},
    }};
}

QString escapeXmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Characters XML 1.0 does not allow would make Word refuse the whole
        // letter: control characters other than tab and line breaks are
        // dropped, unpaired surrogates and the two non-characters become U+FFFD.
        if (ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r') continue;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += ch;
            out += text[++i];
            continue;
        }
        if (ch.isSurrogate() || ch.unicode() == 0xFFFE || ch.unicode() == 0xFFFF) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        switch (ch.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString fillPlaceholders(QString documentXml, RegisterKind kind, const Record &record,
                         const QDate &today)
{
    // One pass over the template's own text: a value is put in as it is and
    // never searched again, so a subject that reads "{{remarks}}" shows
    // exactly that instead of pulling the remarks into the subject line.
    // The placeholders all open with "{{" and close with "}}", so none can
    // overlap another and the order of the table does not change the result
    // ("{{date}}" is no prefix of "{{date_bs}}": its "}}" comes first).
    const auto values = placeholderValues(kind, record, today);
    std::array<QString, kPlaceholderCount> escaped;
    for (size_t k = 0; k < values.size(); ++k)
        escaped[k] = escapeXmlText(values[k].value);
    const QStringView text(documentXml);
    QString out;
    out.reserve(documentXml.size());
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u"{{"); at >= 0; at = text.indexOf(u"{{", at)) {
        size_t k = 0;
        while (k < values.size() && !text.sliced(at).startsWith(values[k].placeholder))
            ++k;
        if (k == values.size()) {
            ++at;
            continue;
        }
        out += text.sliced(copied, at - copied);
        out += escaped[k];
        at += values[k].placeholder.size();
        copied = at;
    }
    out += text.sliced(copied);
    return out;
}

QByteArray generateWordBytesFrom(const QByteArray &templateBytes, RegisterKind kind,
                                 const Record &record, const QDate &today)
{
    QBuffer input;
    input.setData(templateBytes);
    QuaZip in(&input);
    if (!in.open(QuaZip::mdUnzip))
        throw DocumentError(zipError("The template is not a readable ZIP file", in.getZipError()));

    // The entries in central-directory order; the document part is the first
    // entry of exactly that name, and it keeps its place.
    std::vector<Entry> entries;
    bool found = false;
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        Entry e;
        if (!in.getCurrentFileInfo(&e.info))
            throw DocumentError(zipError("Cannot read a template entry", in.getZipError()));
        const bool isDocument = e.info.name == QLatin1String(kDocumentPart);
        if (isDocument && found) continue; // one document part only
        QuaZipFile f(&in);
        if (isDocument) {
            if (!f.open(QIODevice::ReadOnly))
                throw DocumentError(zipError("Cannot read the document part", f.getZipError()));
            const QByteArray xml = f.readAll();
            f.close();
            if (f.getZipError() != UNZ_OK)
                throw DocumentError(zipError("Cannot read the document part", f.getZipError()));
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(xml);
            if (decoder.hasError())
                throw DocumentError(QStringLiteral("The document part is not valid UTF-8"));
            e.data = fillPlaceholders(text, kind, record, today).toUtf8();
            e.isNewDocument = true;
            found = true;
        } else {
            if (!f.open(QIODevice::ReadOnly, &e.method, &e.level, true))
                throw DocumentError(zipError("Cannot read a template entry", f.getZipError()));
            e.data = f.readAll();
            f.close();
        }
        entries.push_back(std::move(e));
    }
    if (in.getZipError() != UNZ_OK)
        throw DocumentError(zipError("Cannot read the template", in.getZipError()));
    in.close();
    if (!found) throw DocumentError(QString::fromLatin1(kDocumentNotFound));

    QByteArray outBytes;
    QBuffer output(&outBytes);
    QuaZip out(&output);
    out.setUtf8Enabled(true);
    out.setOsCode(kOsUnix);
    out.setDataDescriptorWritingEnabled(false); // sizes and CRCs in the local headers
    if (!out.open(QuaZip::mdCreate))
        throw DocumentError(zipError("Cannot write the letter", out.getZipError()));
    for (const Entry &e : entries) {
        QuaZipFile f(&out);
        bool ok;
        if (e.isNewDocument) {
            QuaZipNewInfo info(QString::fromLatin1(kDocumentPart));
            info.dateTime = QDateTime::currentDateTime();
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
            ok = f.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 1);
        } else {
            ok = f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.info), nullptr, e.info.crc, e.method,
                        e.level, true);
        }
        if (!ok || f.write(e.data) != e.data.size())
            throw DocumentError(zipError("Cannot write the letter", f.getZipError()));
        f.close();
        if (f.getZipError() != ZIP_OK)
            throw DocumentError(zipError("Cannot write the letter", f.getZipError()));
    }
    out.close();
    if (out.getZipError() != ZIP_OK)
        throw DocumentError(zipError("Cannot write the letter", out.getZipError()));
    return outBytes;
}

QByteArray loadTemplate()
{
    QFile file(QString::fromLatin1(kTemplateResource));
    if (!file.open(QIODevice::ReadOnly)) throw DocumentError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw DocumentError(file.errorString());
    return bytes;
}

namespace {
struct Outcome
{
    QByteArray bytes;
    std::optional<QString> error;
};
// Runs on a worker thread; the error comes back as a value, not through the future.
Outcome generateFromAsset(RegisterKind kind, const Record &record)
{
    try {
        return {generateWordBytesFrom(loadTemplate(), kind, record), std::nullopt};
    } catch (const std::exception &e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}
} // namespace

QCoro::Task<QByteArray> generateWordBytes(RegisterKind kind, Record record)
{
    QFuture<Outcome> running = QtConcurrent::run(generateFromAsset, kind, std::move(record));
    Outcome result = co_await running;
    if (result.error) throw DocumentError(*result.error);
    co_return std::move(result.bytes);
}

} // namespace documents
