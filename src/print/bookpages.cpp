/*
 * Splits the rows of a book into pages in one pass, holding one open page and the height used on
 * it, and storing that page when the next row would overflow it or the rows end.
 */
#include "bookpages.h"

#include <cmath>

namespace print {

std::vector<BookPage> paginate(const std::vector<float> &rowHeights, double bodyHeight,
                               double sliceHeight)
{
    std::vector<BookPage> pages;
    const qsizetype n = qsizetype(rowHeights.size());
    BookPage page;
    double used = 0;
    for (qsizetype r = 0; r < n; ++r) {
        const double h = rowHeights[size_t(r)];
        if (h > bodyHeight) {
            if (page.end > page.begin) pages.push_back(page);
            // A row of 1000 in slices of 400 takes 3 pages, slices 0 to 2; the row after it starts
            // a new page.
            const int slices = std::max(1, int(std::ceil(h / sliceHeight)));
            for (int s = 0; s < slices; ++s)
                pages.push_back({r, r + 1, s});
            page = {r + 1, r + 1, -1};
            used = 0;
            continue;
        }
        if (used + h > bodyHeight && page.end > page.begin) {
            pages.push_back(page);
            page = {r, r, -1};
            used = 0;
        }
        page.end = r + 1;
        used += h;
    }
    // An empty book still has its one page, with the heading and the header row.
    if (page.end > page.begin || pages.empty()) pages.push_back(page);
    return pages;
}

} // namespace print
