/*
 * Turns one record into a printed receipt. receiptFields() reads and checks the record and settles
 * the text of each field, receiptCode() builds the look-up string from two of them, and
 * writeReceipt() lays everything out from the top down. A running `y` carries the position from
 * the heading through the field lines to the QR code, whose place depends on how tall the fields
 * came out.
 */
#include "receipt.h"

#include "calendar/bscalendar.h"
#include "calendar/isodate.h"
#include "documents/exportcolumns.h"
#include "documents/wordletter.h"
#include "pdffile.h"
#include "printerror.h"
#include "qrcode.h"
#include "textcontext.h"
#include "views/registerview.h"

#include <QDateTime>
#include <QTimeZone>

namespace print {

namespace {

// A5 portrait, in points.
constexpr double kPageW = 419.53, kPageH = 595.28;
constexpr double kMargin = 36;
constexpr double kLabelW = 130;
constexpr double kQrSize = 150;

// Treats a JSON null like a missing key, so callers have one case to handle. The pointer leads
// into `record` and is good only while that is alive and unchanged.
const Record *member(const Record &record, std::string_view key)
{
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

// The BS date and the Nepal time of day of the registration instant.
std::pair<QString, QString> registered(const Record &record)
{
    const Record *value = member(record, "createdAt");
    if (!value) value = member(record, "created_at");
    const std::optional<QString> text = value ? records::textForm(*value) : std::nullopt;
    const std::optional<qint64> instant = text ? bs::parseIsoInstant(*text) : std::nullopt;
    if (!instant) return {views::notAvailable, views::notAvailable};
    // The offset is 5 h 45 min (5 * 3600 + 45 * 60 = 20700 s), so the day can differ from the UTC
    // one: 18:30 UTC is 00:15 of the next day in Nepal. The BS date must therefore come from this
    // local date.
    const QDateTime nepal = QDateTime::fromSecsSinceEpoch(*instant, QTimeZone(20700));
    const auto day = bs::BsCalendar::fromGregorian(nepal.date());
    // A day the BS calendar cannot convert is shown as the record's own text, with an empty time
    // that writeReceipt() leaves out.
    if (!day) return {*text, QString()};
    return {bs::BsCalendar::format(*day, u"yyyy-MM-dd", bs::Language::Nepali),
            bs::toDevanagariDigits(nepal.time().toString(QStringLiteral("HH:mm")))};
}

} // namespace

ReceiptFields receiptFields(const Record &record)
{
    if (!record.is_object()) throw PrintError(QStringLiteral("the record is not an object"));
    ReceiptFields f;
    const std::optional<QString> number = documents::recordNumber(RegisterKind::Darta, record);
    if (!number || number->trimmed().isEmpty())
        throw PrintError(QStringLiteral("the record has no Darta number"));
    f.number = number->trimmed();
    f.fiscalYear = documents::_readFinancialYear(record).trimmed();
    // A lone dash from _readFinancialYear() counts as no year; it must not get into the code.
    if (f.fiscalYear == u"-") throw PrintError(QStringLiteral("the record has no fiscal year"));
    std::tie(f.registeredDate, f.registeredTime) = registered(record);
    const Record *subject = member(record, "subject");
    // The fallback text stands for an absent or null subject; a value without a text form gives an
    // empty string instead. The document type below follows the same rule.
    f.subject =
        subject ? records::textForm(*subject).value_or(QString()) : QStringLiteral("विषय नभएको");
    f.sender = views::_formatValue(record, "receiverInfo", views::Emptiness::Untrimmed);
    const Record *type = member(record, "documentType");
    f.documentType = type ? records::textForm(*type).value_or(QString()) : QStringLiteral("पत्र");
    return f;
}

QByteArray receiptCode(const ReceiptFields &fields)
{
    // Both arguments go in with one arg() call, so a "%2" inside the fiscal year would stay as it
    // is. Two chained calls would replace it.
    return QStringLiteral("DARTA %1 %2").arg(fields.fiscalYear, fields.number).toUtf8();
}

void writeReceipt(const QString &path, const Record &record)
{
    // Comes before the PdfFile is made, so a record that is refused throws before any output is
    // begun.
    const ReceiptFields f = receiptFields(record);
    const QString title = QStringLiteral("दर्ता रसिद (Darta Receipt)");
    PdfFile pdf(path, kPageW, kPageH, title);
    cairo_t *cr = pdf.cr();
    const TextContext tc;
    const Font titleFont = makeFont(16, true);
    const Font labelFont = makeFont(10, true);
    const Font valueFont = makeFont(10);
    const double width = kPageW - 2 * kMargin;

    double y = kMargin;
    const Layout heading = tc.layout(title, titleFont.get(), width, PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr, 0x17 / 255.0, 0x25 / 255.0, 0x54 / 255.0);
    drawLayout(cr, heading.get(), kMargin, y);
    y += layoutHeight(heading.get()) + 10;
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, kMargin, y);
    cairo_line_to(cr, kPageW - kMargin, y);
    cairo_stroke(cr);
    y += 12;

    QString when = f.registeredDate;
    if (!f.registeredTime.isEmpty() && f.registeredTime != views::notAvailable)
        when += QStringLiteral("  ") + f.registeredTime;
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("दर्ता नं. (Darta No.)"), f.number},
        {QStringLiteral("आर्थिक वर्ष (Fiscal Year)"), f.fiscalYear},
        {QStringLiteral("दर्ता मिति र समय (Registered)"), when},
        {QStringLiteral("विषय (Subject)"), f.subject},
        {QStringLiteral("पठाउने (Sender)"), f.sender},
        {QStringLiteral("प्रकार (Document type)"), f.documentType},
    };
    for (const auto &[label, value] : lines) {
        const Layout l = tc.layout(label, labelFont.get(), kLabelW - 8);
        const Layout v = tc.layout(value, valueFont.get(), width - kLabelW);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        drawLayout(cr, l.get(), kMargin, y);
        cairo_set_source_rgb(cr, 0, 0, 0);
        drawLayout(cr, v.get(), kMargin + kLabelW, y);
        // The taller of label and value sets the step, so a value that wraps pushes the next line
        // down instead of running into it.
        y += std::max(layoutHeight(l.get()), layoutHeight(v.get())) + 8;
    }

    // The code sits below the fields, lower on the page when there is room.
    const QByteArray code = receiptCode(f);
    // The lowest place is 595.28 - 36 - 150 - 24 = 385.28, the 24 points being for the caption.
    // Fields that end at y = 300 leave the code there; from y above 373.28 on, y + 12 passes it
    // and the test below starts a new page.
    double qrY = std::max(y + 12, kPageH - kMargin - kQrSize - 24);
    if (qrY + kQrSize + 24 >
        kPageH - kMargin) { // a subject of many lines: the code on a page of its own
        pdf.showPage();
        qrY = kMargin;
    }
    drawQrCode(cr, code, (kPageW - kQrSize) / 2, qrY, kQrSize);
    const Layout caption = tc.layout(std::string_view(code.constData(), size_t(code.size())),
                                     valueFont.get(), width, PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    drawLayout(cr, caption.get(), kMargin, qrY + kQrSize + 2);
    pdf.showPage();
    pdf.commit();
}

} // namespace print
