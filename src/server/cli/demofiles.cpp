// The demo attachments: scanned-letter look-alikes as PNG and JPEG images
// and small PDF notices, drawn here so that no binary file is kept in the tree.

#include "cli/demoseed.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

namespace {

// The look depends on `variant` alone, with no random part, so the same number draws the same
// letter again.
QImage letterImage(int variant)
{
    // 877 / 620 is about 1.414, the proportions of an upright A4 sheet.
    QImage img(620, 877, QImage::Format_RGB32);
    img.fill(QColor(0xFA, 0xF7, 0xEF));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1F, 0x29, 0x37);
    // Letterhead band and emblem.
    p.fillRect(QRect(0, 0, 620, 110),
               variant % 2 ? QColor(0x17, 0x25, 0x54) : QColor(0x06, 0x4E, 0x3B));
    p.setBrush(QColor(0xDC, 0x26, 0x26));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(70, 55), 36, 36);
    p.setBrush(Qt::white);
    // Three bars, 360, 280 and 200 wide, stand for the heading lines.
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRect(140, 25 + i * 24, 360 - i * 80, 12), 4, 4);
    // Lines of text.
    p.setBrush(ink);
    int y = 160;
    // Four to six paragraphs of three to five lines. Any three paragraphs in a row have 12 lines
    // together, so six have 24 and the last line starts at 160 + 23 * 20 + 5 * 22 = 730, just
    // above the signature, whose top is at 740. More paragraphs or wider spacing would run into
    // it.
    for (int para = 0; para < 4 + variant % 3; ++para) {
        const int lines = 3 + (para + variant) % 3;
        for (int l = 0; l < lines; ++l) {
            // The last line of a paragraph is shorter, 220 to 419 wide: variant 1 gives 220 + 53 =
            // 273 in its first paragraph.
            const int w = l == lines - 1 ? 220 + (para * 37 + variant * 53) % 200 : 520;
            p.drawRoundedRect(QRect(50, y, w, 7), 3, 3);
            y += 20;
        }
        y += 22;
    }
    // Signature and round office stamp.
    p.setPen(QPen(ink, 2));
    p.drawLine(400, 760, 560, 740);
    // An alpha of 170 lets text under the stamp show through.
    p.setPen(QPen(QColor(0x7C, 0x3A, 0xED, 170), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(140, 750), 55, 55);
    p.drawEllipse(QPoint(140, 750), 38, 38);
    // The painter must let go of the image before it is handed out.
    p.end();
    return img;
}

// Builds a one-page PDF by hand. Both texts go into PDF strings unescaped, so they must hold no
// backslash or unpaired parenthesis.
QByteArray pdfNotice(const QByteArray &title, const QByteArray &line)
{
    // PDF measures from the bottom left, so on a page 792 high the title at 760 is near the top
    // and the rule at 715 lies under the text.
    const QByteArray stream = "BT /F1 20 Tf 72 760 Td (" + title +
                              ") Tj ET\n"
                              "BT /F1 12 Tf 72 730 Td (" +
                              line +
                              ") Tj ET\n"
                              "0.09 0.15 0.33 RG 3 w 72 715 m 540 715 l S\n";
    // Position decides the object number: the first entry is object 1. References such as "4 0 R"
    // are written out, so reordering the list breaks them.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, as the xref table needs its first
        // byte; object 1 starts at 9, after the header line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count is 6: five objects and the free entry 0. Each entry must be exactly 20 bytes,
    // hence the padding to ten digits and the space before the newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// QSaveFile puts the file in place only at commit, so a short or failed write leaves no partial
// file under the final name.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

// Returns nine names, six images and then three PDFs. A failure returns an empty list, though
// files written before it stay in the folder.
QStringList writeDemoFiles(const QString &dir, QString *error)
{
    QStringList names;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the files folder ") + dir;
        return {};
    }
    const QDir d(dir);
    // 1 to 3 are PNG and 4 to 6 JPEG at quality 85, named patra-01.png to patra-06.jpg; -1 asks
    // for the format's default quality.
    for (int i = 1; i <= 6; ++i) {
        const bool jpeg = i > 3;
        const QString name = QStringLiteral("patra-%1.%2")
                                 .arg(i, 2, 10, QLatin1Char('0'))
                                 .arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
        if (!letterImage(i).save(d.filePath(name), jpeg ? "JPG" : "PNG", jpeg ? 85 : -1)) {
            *error = QStringLiteral("cannot write ") + d.filePath(name);
            return {};
        }
        names.append(name);
    }
    const QList<std::pair<QByteArray, QByteArray>> notices{
        {"Notice: annual programme", "Ward office meeting on the annual budget and programme."},
        {"Circular: office hours", "Office hours from Baishakh: 10:00 to 17:00."},
        {"Public procurement notice", "Sealed bids are invited for road maintenance works."},
    };
    for (qsizetype i = 0; i < notices.size(); ++i) {
        const QString name = QStringLiteral("suchana-%1.pdf").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!writeFile(d.filePath(name), pdfNotice(notices[i].first, notices[i].second))) {
            *error = QStringLiteral("cannot write ") + d.filePath(name);
            return {};
        }
        names.append(name);
    }
    return names;
}
