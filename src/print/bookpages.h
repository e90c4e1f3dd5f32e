#pragma once
// Pagination of the register book: rows in order, each on one page, a new
// page when the next row does not fit; a row taller than a page's body
// starts a page of its own and runs over as many pages as it needs, in
// slices of `sliceHeight`.

#include <QtGlobal>
#include <vector>

namespace print {

struct BookPage
{
    qsizetype begin = 0; // positions in the row order, [begin, end)
    qsizetype end = 0;
    int slice = -1; // for a row taller than a page: which slice of it (0, 1, ...); else -1
};

[[nodiscard]] std::vector<BookPage> paginate(const std::vector<float> &rowHeights,
                                             double bodyHeight, double sliceHeight);

} // namespace print
