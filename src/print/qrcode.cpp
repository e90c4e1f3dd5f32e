/*
 * Encodes the text with libqrencode and paints the symbol as a white square with its dark modules
 * filled over it in black.
 */
#include "qrcode.h"

#include "printerror.h"

#include <memory>
#include <qrencode.h>

namespace print {

void drawQrCode(cairo_t *cr, const QByteArray &text, double x, double y, double size)
{
    // Version 0 lets the library take the smallest symbol that fits; the text is read up to its
    // first zero byte.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) throw PrintError(QStringLiteral("cannot make the QR code"));
    constexpr int kQuiet = 4;
    const int n = code->width;
    // The quiet zone counts on both sides: a symbol 21 modules wide takes 29, so at `size` 150 a
    // module is about 5.17 points.
    const double module = size / (n + 2 * kQuiet);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x, y, size, size);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // One rectangle per run of dark modules in a row (bit 0 of a module is dark).
    for (int r = 0; r < n; ++r) {
        const unsigned char *row = code->data + r * n;
        for (int c = 0; c < n;) {
            if (!(row[c] & 1)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < n && (row[c] & 1))
                ++c;
            cairo_rectangle(cr, x + (kQuiet + start) * module, y + (kQuiet + r) * module,
                            (c - start) * module, module);
        }
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace print
