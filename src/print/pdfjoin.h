#pragma once
// Joining PDF documents written by Cairo into one, their pages in order.
// The register book is drawn by several threads at once, each into a
// document of its own (a Cairo PDF surface is written on one thread), and
// the parts are joined as they come. This reads only the form Cairo 1.16
// writes: a classic cross-reference table, one flat page tree, no object
// streams (canJoin() tells); it is not a reader of PDF files in general.

#include <QByteArray>
#include <QIODevice>
#include <vector>

namespace print {

class PdfJoiner
{
public:
    // Writes the joined document to `out` (open for writing, at its start).
    explicit PdfJoiner(QIODevice &out) : m_out(out) {}

    // Whether `pdf` is in the form append() reads.
    [[nodiscard]] static bool canJoin(const QByteArray &pdf);

    // Appends the pages of `pdf` and everything they use. The document
    // information (title, creator) is the first part's. Throws PrintError.
    void append(const QByteArray &pdf);
    // Writes the page tree, the catalogue and the cross-reference table.
    // Throws PrintError.
    void finish();

    [[nodiscard]] int pageCount() const { return int(m_kids.size()); }

private:
    void write(const QByteArray &bytes);

    QIODevice &m_out;
    qint64 m_pos = 0;
    // By object number (from 1): where each object of the joined document
    // starts. 1 and 2 are the page tree and the catalogue, written last.
    std::vector<qint64> m_offsets = {0, 0};
    std::vector<int> m_kids;
    int m_info = 0;
};

} // namespace print
