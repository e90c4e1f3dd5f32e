#pragma once
// The Word letter ("model") of one record: the packaged DOCX template with
// its placeholders filled from the record. Only "word/document.xml" is
// opened; every other entry of the template is copied as stored.

#include "records/record.h"
#include "records/registertraits.h"

#include "calendar/bscalendar.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <array>

namespace documents {

// The resource path of the packaged template (assets/wordfile/model.docx).
inline constexpr char kTemplateResource[] = ":/assets/wordfile/model.docx";
inline constexpr char kDocumentPart[] = "word/document.xml";
inline constexpr char kDocumentNotFound[] = "Word document not found";

struct PlaceholderValue
{
    QString placeholder; // e.g. "{{subject}}"
    QString value;       // the record's text for it, not yet escaped
};

inline constexpr size_t kPlaceholderCount = 14;

// The placeholders with the record's values (a missing value is the empty
// text). `today` is the Gregorian day in Nepal that "{{today_bs}}" shows.
[[nodiscard]] std::array<PlaceholderValue, kPlaceholderCount>
placeholderValues(RegisterKind kind, const Record &record,
                  const QDate &today = bs::BsCalendar::todayInNepal());

// A date-like value as the BS date "२०८१-०१-०१" (Devanagari digits), read
// as the registers read it; empty when it is not a readable date.
[[nodiscard]] QString bsDateText(const std::optional<QString> &value);

// The letter's record number: `dartaNumber` (Darta) or `chalaniNumber`
// (Chalani), then `id`; missing when both are.
[[nodiscard]] std::optional<QString> recordNumber(RegisterKind kind, const Record &record);

// Escapes &, < and > for XML element content; characters XML cannot hold
// (control characters other than tab, LF and CR) are dropped, unpaired
// surrogates and U+FFFE/U+FFFF become U+FFFD.
[[nodiscard]] QString escapeXmlText(const QString &text);

// Fills every placeholder of the template's text with its escaped value, in
// one pass: text put in by a value is not searched for placeholders again.
[[nodiscard]] QString fillPlaceholders(QString documentXml, RegisterKind kind, const Record &record,
                                       const QDate &today = bs::BsCalendar::todayInNepal());

// The whole generation from given template bytes; throws DocumentError.
[[nodiscard]] QByteArray generateWordBytesFrom(const QByteArray &templateBytes, RegisterKind kind,
                                               const Record &record,
                                               const QDate &today = bs::BsCalendar::todayInNepal());

// Reads the packaged template; throws DocumentError with the file's error text.
[[nodiscard]] QByteArray loadTemplate();

// Loads the template and generates the letter off the calling thread.
// Completes with the DOCX bytes or throws DocumentError.
[[nodiscard]] QCoro::Task<QByteArray> generateWordBytes(RegisterKind kind, Record record);

} // namespace documents

using documents::generateWordBytes;
