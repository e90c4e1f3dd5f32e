// The Word letter generator. The first byte picks what is fuzzed:
// even: the rest is a template (a ZIP file) filled from a fixed record; the
//   generator either throws DocumentError or gives a ZIP file that holds
//   one document part and every other entry of the template;
// odd: the rest is the record's texts (NUL-separated, UTF-8) filled into
//   the packaged template; the letter's document part must stay well-formed
//   XML, whatever the texts hold.

#include "../fuzzcheck.h"
#include "documents/documenterror.h"
#include "documents/wordletter.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

QByteArray packagedTemplate()
{
    static const QByteArray bytes = [] {
        QFile f(QStringLiteral(DC_SOURCE_DIR "/assets/wordfile/model.docx"));
        FUZZ_CHECK(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    return bytes;
}

// Entry names in order, and the document part's text.
QStringList entriesOf(const QByteArray &zip, QByteArray *document)
{
    QBuffer buffer;
    buffer.setData(zip);
    QuaZip z(&buffer);
    FUZZ_CHECK(z.open(QuaZip::mdUnzip));
    QStringList names;
    for (bool more = z.goToFirstFile(); more; more = z.goToNextFile()) {
        names << z.getCurrentFileName();
        if (document && names.last() == QLatin1String(documents::kDocumentPart) &&
            document->isNull()) {
            QuaZipFile f(&z);
            FUZZ_CHECK(f.open(QIODevice::ReadOnly));
            *document = f.readAll();
        }
    }
    return names;
}

void fuzzTemplate(const QByteArray &bytes)
{
    const Record record = {{"dartaNumber", "12"}, {"subject", "R & D <urgent>"}};
    QByteArray letter;
    try {
        letter = documents::generateWordBytesFrom(bytes, RegisterKind::Darta, record);
    } catch (const DocumentError &) {
        return;
    }
    const QStringList names = entriesOf(letter, nullptr);
    FUZZ_CHECK(names.count(QLatin1String(documents::kDocumentPart)) == 1);
}

void fuzzTexts(const QByteArray &bytes)
{
    static constexpr const char *keys[] = {"subject",      "remarks",       "receiverInfo",
                                           "documentType", "dartaNumber",   "documentDate",
                                           "receiverName", "financialYear", "id"};
    const QList<QByteArray> parts = bytes.split('\0');
    Record record = Record::object();
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(keys)); ++i)
        record[keys[i]] = records::jsonString(QString::fromUtf8(parts[i]));
    const QByteArray letter =
        documents::generateWordBytesFrom(packagedTemplate(), RegisterKind::Darta, record);
    QByteArray document;
    entriesOf(letter, &document);
    QXmlStreamReader xml(document);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        std::fprintf(stderr, "XML error: %s at offset %lld: %s\n", qPrintable(xml.errorString()),
                     xml.characterOffset(),
                     document.mid(qMax(0, int(xml.characterOffset()) - 60), 80).constData());
    FUZZ_CHECK(!xml.hasError());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        fuzzTexts(rest);
    else
        fuzzTemplate(rest);
    return 0;
}
