#include "receipt.h"

#include "calendar/bscalendar.h"
#include "calendar/isodate.h"
#include "documents/exportcolumns.h"
#include "documents/wordletter.h"
#include "pdffile.h"
#include "printerror.h"
#include "qrcode.h"
#include "records/searchquery.h"
#include "textcontext.h"
#include "views/registerview.h"

#include <QDateTime>
#include <QTextBoundaryFinder>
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
    const QDateTime nepal =
        QDateTime::fromSecsSinceEpoch(*instant, QTimeZone(bs::kNepalUtcOffsetSecs));
    const auto day = bs::BsCalendar::fromGregorian(nepal.date());
    if (!day) return {*text, QString()};
    return {bs::BsCalendar::format(*day, u"yyyy-MM-dd", bs::Language::Nepali),
            bs::toDevanagariDigits(nepal.time().toString(QStringLiteral("HH:mm")))};
}

// A field's value on one paragraph (line breaks and tabs read as blanks), so
// that its cut to a few lines holds for the whole text.
QString oneParagraph(QString text)
{
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85))
            c = u' ';
    return text;
}

// At most `lines` lines of `width` points: a longer text is cut at a
// character boundary and ends with "…" (in the text itself, so that the
// PDF's text layer holds what the page shows).
Layout cutLayout(const TextContext &tc, const QString &text, const PangoFontDescription *font,
                 double width, int lines)
{
    const QString paragraph = oneParagraph(text);
    Layout l = tc.layout(paragraph, font, width);
    if (pango_layout_get_line_count(l.get()) <= lines) return l;
    // The text of the first `lines` lines, then whole characters off its end
    // until it fits with the ellipsis.
    const QByteArray utf8 = paragraph.toUtf8();
    const int end = pango_layout_get_line_readonly(l.get(), lines)->start_index;
    QString kept = QString::fromUtf8(utf8.left(end));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    graphemes.toEnd();
    for (;;) {
        const QString shown = kept.left(graphemes.position()).trimmed() + u'…';
        l = tc.layout(shown, font, width);
        if (pango_layout_get_line_count(l.get()) <= lines || graphemes.toPreviousBoundary() <= 0)
            return l;
    }
}

// The code's text: ASCII only, as a scanner types it back. Devanagari
// digits become ASCII; any other byte outside ASCII, and "%", are %-escaped.
QByteArray asciiCode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string ascii =
        records::codeForm(std::string_view(utf8.constData(), size_t(utf8.size())));
    QByteArray out;
    for (const char c : ascii) {
        if (uchar(c) < 0x80 && c != '%' && uchar(c) >= 0x20) {
            out += c;
        } else {
            out += '%';
            out += QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        }
    }
    return out;
}

} // namespace

ReceiptFields receiptFields(const Record &record)
{
    if (!record.is_object()) throw PrintError(QStringLiteral("the record is not an object"));
    ReceiptFields f;
    // Only a Darta record has a receipt: its `id` is no Darta number.
    const std::optional<QString> number =
        records::firstTextValue(record, {"dartaNumber", "darta_number"});
    if (!number || number->trimmed().isEmpty())
        throw PrintError(QStringLiteral("the record has no Darta number (dartaNumber)"));
    f.number = number->trimmed();
    f.fiscalYear = documents::readFinancialYear(record).trimmed();
    if (f.fiscalYear == u"-") throw PrintError(QStringLiteral("the record has no fiscal year"));
    std::tie(f.registeredDate, f.registeredTime) = registered(record);
    const Record *subject = member(record, "subject");
    f.subject =
        subject ? records::textForm(*subject).value_or(QString()) : QStringLiteral("विषय नभएको");
    f.sender = views::formatValue(record, "receiverInfo", views::Emptiness::Untrimmed);
    const Record *type = member(record, "documentType");
    f.documentType = type ? records::textForm(*type).value_or(QString()) : QStringLiteral("पत्र");
    return f;
}

QByteArray receiptCode(const ReceiptFields &fields)
{
    return "DARTA " + asciiCode(fields.fiscalYear) + ' ' + asciiCode(fields.number);
}

void writeReceipt(const QString &path, const Record &record)
{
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
    // Every field keeps its place on the one page: the subject is cut after
    // four lines, the others after two.
    struct Line
    {
        QString label, value;
        int most;
    };
    const Line lines[] = {
        {QStringLiteral("दर्ता नं. (Darta No.)"), f.number, 2},
        {QStringLiteral("आर्थिक वर्ष (Fiscal Year)"), f.fiscalYear, 2},
        {QStringLiteral("दर्ता मिति र समय (Registered)"), when, 2},
        {QStringLiteral("विषय (Subject)"), f.subject, 4},
        {QStringLiteral("पठाउने (Sender)"), f.sender, 2},
        {QStringLiteral("प्रकार (Document type)"), f.documentType, 2},
    };
    for (const auto &[label, value, most] : lines) {
        const Layout l = tc.layout(label, labelFont.get(), kLabelW - 8);
        const Layout v = cutLayout(tc, value, valueFont.get(), width - kLabelW, most);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        drawLayout(cr, l.get(), kMargin, y);
        cairo_set_source_rgb(cr, 0, 0, 0);
        drawLayout(cr, v.get(), kMargin + kLabelW, y);
        y += std::max(layoutHeight(l.get()), layoutHeight(v.get())) + 8;
    }

    // The code sits below the fields, lower on the page when there is room.
    const QByteArray code = receiptCode(f);
    const double qrY = std::max(y + 12, kPageH - kMargin - kQrSize - 24);
    drawQrCode(cr, code, (kPageW - kQrSize) / 2, qrY, kQrSize);
    Layout caption = cutLayout(tc, QString::fromLatin1(code), valueFont.get(), width, 1);
    pango_layout_set_alignment(caption.get(), PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    drawLayout(cr, caption.get(), kMargin, qrY + kQrSize + 2);
    pdf.showPage();
    pdf.commit();
}

} // namespace print
