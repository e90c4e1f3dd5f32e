#pragma once
// A QR code (libqrencode) drawn as filled Cairo rectangles, so that it stays
// sharp at any zoom and in print.

#include <QByteArray>
#include <cairo.h>

namespace print {

// Draws the QR code of `text` (error correction level M, byte mode) as a
// square of `size` points at (x, y), its quiet zone of four modules
// included. Throws PrintError when the text cannot be encoded.
void drawQrCode(cairo_t *cr, const QByteArray &text, double x, double y, double size);

} // namespace print
