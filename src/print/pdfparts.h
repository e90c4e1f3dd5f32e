#pragma once
// Many pages written into one PDF file by several threads: each thread
// draws a part of consecutive pages into a PDF document of its own (a Cairo
// PDF surface is written by one thread, and writing is most of the cost of
// a long document), a few parts ahead of the calling thread, which joins
// them into the file in page order (PdfJoiner). With a Cairo whose
// documents cannot be joined, one thread draws all the pages.

#include <QIODevice>
#include <QString>
#include <cairo.h>
#include <functional>

namespace print {

// Draws page `page` (from 0) on `cr`; one per thread, used by that thread only.
using PageDrawer = std::function<void(cairo_t *cr, int page)>;

struct PartPages
{
    qsizetype count = 0;          // at least 1
    double width = 0, height = 0; // points
    QString title;
    int threads = 1;
    // Called once on each drawing thread, for the drawer of that thread.
    std::function<PageDrawer()> drawer;
    // Polled between pages; once true, nothing more is written.
    std::function<bool()> cancelled = [] { return false; };
    // Called now and then from the calling thread: pages drawn so far.
    std::function<void(qsizetype drawn)> progress;
};

// Writes the document to `out`. Throws PrintError, or PrintCancelled once
// `cancelled` answers true.
void writePages(QIODevice &out, const PartPages &pages);

} // namespace print
