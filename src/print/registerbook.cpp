#include "registerbook.h"

#include "attachments/attachment.h"
#include "bookpages.h"
#include "calendar/bscalendar.h"
#include "pdfparts.h"
#include "printerror.h"
#include "textcontext.h"
#include "views/tablerow.h"

#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace print {

namespace {

// A4 landscape, in points.
constexpr double kPageW = 841.89, kPageH = 595.28;
constexpr double kMargin = 28;
constexpr double kPadX = 4, kPadY = 3;
constexpr double kBodyPt = 8, kTitlePt = 13, kSubPt = 9;
// Column widths; they fill the width between the margins.
constexpr std::array<double, views::kTableColumnCount> kColumns = {52, 176, 130, 62,
                                                                   56, 54,  118, 138};
// Kept free between the body and the bottom margin, for the footer.
constexpr double kFooterRoom = 18;
// A row taller than a page is drawn in slices a few lines shorter than the
// body, so that a line that starts near a slice's end still ends on the page.
constexpr double kSliceLoss = 3 * kBodyPt;

using Cells = std::array<QString, views::kTableColumnCount>;
// Texts longer than this are not kept for the rows that follow.
constexpr qsizetype kKeptLength = 300;

// A cell of a row taller than a page: per slice of the row, the text of its
// lines there and where the first of them begins on that page.
struct TallCell
{
    std::vector<QByteArray> text;
    std::vector<double> top;
};
using TallRow = std::array<TallCell, views::kTableColumnCount>;
// A cell of more paragraphs than this is laid out in parts of this many.
constexpr int kPartParagraphs = 200;

// A cell's text as one layout, or as parts (CellParts below) with where each
// begins in the UTF-8 text.
struct CellParts
{
    QByteArray utf8; // the whole text, when in parts
    std::vector<Layout> owned;
    std::vector<PangoLayout *> layouts;
    std::vector<int> offsets;
};
// cellLayout() uses the column number as the cache slot, so each column needs one.
static_assert(LayoutCache::kSlots >= views::kTableColumnCount);

struct Fonts
{
    Font body = makeFont(kBodyPt);
    Font bold = makeFont(kBodyPt, true);
    Font title = makeFont(kTitlePt, true);
    Font sub = makeFont(kSubPt);
};

Cells cellsOf(const RegisterTraits &table, const RecordList &list, qsizetype i)
{
    views::TableRow r = views::tableRow(table, list, i);
    QString attachment = r.attachment.isEmpty() ? QStringLiteral("फाइल छैन")
                                                : attachments::shownFileName(r.attachment);
    return {std::move(r.number),   std::move(r.subject),      std::move(r.receiver),
            std::move(r.date),     std::move(r.documentType), std::move(r.financialYear),
            std::move(attachment), std::move(r.remarks)};
}

// The width text may take, without the padding on both sides: column 0 is 52 wide and leaves 44.
double cellWidth(int c)
{
    return kColumns[size_t(c)] - 2 * kPadX;
}

// The top byte of `argb` is ignored; opacity comes from `alpha` alone. 0xFF172554 gives about
// 0.09, 0.145 and 0.329.
void setColour(cairo_t *cr, quint32 argb, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, alpha);
}

// Everything a page needs that is the same on every page.
struct Book
{
    const RecordList &list;
    const std::vector<qsizetype> &rows;
    const RegisterTraits &table;
    Fonts fonts;
    QString title, subline;
    Cells headings;
    std::vector<float> heights;
    std::vector<BookPage> pages;
    double headingH = 0, headerRowH = 0, bodyTop = 0, bodyH = 0;
    const std::atomic<bool> *cancel;
    // Rows taller than a page, by position, filled in while measuring.
    std::unordered_map<qsizetype, TallRow> tall{};
    std::mutex tallMutex{};
    // The first baseline of a line of Devanagari and Latin letters (two
    // fonts, of different ascents) in the body and bold fonts: a cell of one
    // script alone is moved down to it, so that a row's cells share one
    // baseline.
    double bodyBaseline = 0, boldBaseline = 0;

    [[nodiscard]] bool cancelled() const
    {
        // Relaxed order is enough, as no other data is handed over through the flag.
        return cancel && cancel->load(std::memory_order_relaxed);
    }

    [[nodiscard]] Cells cellsAt(qsizetype r) const { return cellsOf(table, list, rows[size_t(r)]); }

    [[nodiscard]] const Font &cellFont(int column) const
    {
        return column == 1 ? fonts.bold : fonts.body; // the subject is bold, as in the table
    }

    [[nodiscard]] PangoLayout *cellLayout(LayoutCache &cache, const Cells &cells, int c) const
    {
        // Numbers and subjects differ from row to row, and a long text rarely
        // comes again: not worth keeping.
        const QString &text = cells[size_t(c)];
        return cache.get(c, text, cellFont(c).get(), cellWidth(c),
                         c > 1 && text.size() <= kKeptLength);
    }

    // How far down a cell moves so that its first baseline meets the reference: with a reference
    // of 11 points and a baseline at 8 it is 3. A cell whose baseline is already lower stays where
    // it is, since a negative shift would lift it into the padding.
    [[nodiscard]] double shiftOf(PangoLayout *l, int column) const
    {
        const double reference = column == 1 ? boldBaseline : bodyBaseline;
        return std::max(0.0, reference - double(pango_layout_get_baseline(l)) / PANGO_SCALE);
    }

    // The height of row r; a row taller than a page also leaves its slices
    // in `tall`, from the same layouts.
    [[nodiscard]] float measure(const TextContext &tc, LayoutCache &cache, const Cells &cells,
                                qsizetype r)
    {
        std::array<CellParts, views::kTableColumnCount> parts;
        double h = 0;
        for (int c = 0; c < views::kTableColumnCount; ++c) {
            CellParts &p = parts[size_t(c)];
            const QString &text = cells[size_t(c)];
            if (text.count(u'\n') > kPartParagraphs) {
                p = partsOf(tc, text, c);
            } else {
                p.layouts.push_back(cellLayout(cache, cells, c));
                p.offsets.push_back(0);
            }
            double textH = 0;
            for (PangoLayout *l : p.layouts)
                textH += layoutHeight(l);
            h = std::max(h, shiftOf(p.layouts.front(), c) + textH);
        }
        const float height = float(h + 2 * kPadY);
        if (height > bodyH) {
            TallRow row = sliced(parts, height);
            const std::lock_guard lock(tallMutex);
            tall.emplace(r, std::move(row));
        }
        return height;
    }

    // A cell's text of many paragraphs in parts of kPartParagraphs paragraphs
    // each: Pango lays out one text of n paragraphs in time that grows as n²,
    // and parts stacked take the room of the whole.
    [[nodiscard]] CellParts partsOf(const TextContext &tc, const QString &text, int c) const
    {
        CellParts p;
        p.utf8 = text.toUtf8();
        const std::string_view all(p.utf8.constData(), size_t(p.utf8.size()));
        size_t from = 0;
        while (from <= all.size()) {
            size_t to = from;
            for (int k = 0; k < kPartParagraphs && to != all.npos; ++k)
                to = all.find('\n', to == from && k == 0 ? from : to + 1);
            const size_t end = to == all.npos ? all.size() : to;
            // The line break between two parts is neither's: a part that
            // ended on one would end on an empty line.
            size_t cut = end;
            if (to != all.npos && cut > from && all[cut - 1] == '\r') --cut;
            p.owned.push_back(
                tc.layout(all.substr(from, cut - from), cellFont(c).get(), cellWidth(c)));
            p.layouts.push_back(p.owned.back().get());
            p.offsets.push_back(int(from));
            if (to == all.npos) break;
            from = to + 1;
        }
        return p;
    }

    // Each cell's lines by the slice (page) they fall on, as the text of those
    // lines and where the first of them begins on its page.
    [[nodiscard]] TallRow sliced(const std::array<CellParts, views::kTableColumnCount> &parts,
                                 double height) const
    {
        const double sliceH = bodyH - kSliceLoss;
        const int slices = std::max(1, int(std::ceil(height / sliceH)));
        TallRow row;
        for (int c = 0; c < views::kTableColumnCount; ++c) {
            const CellParts &p = parts[size_t(c)];
            TallCell &cell = row[size_t(c)];
            const double shift = shiftOf(p.layouts.front(), c); // once: each call walks the layout
            std::vector<int> begin, end;
            double partTop = kPadY + shift;
            for (size_t k = 0; k < p.layouts.size(); ++k) {
                PangoLayout *l = p.layouts[k];
                PangoLayoutIter *it = pango_layout_get_iter(l);
                do {
                    PangoRectangle logical;
                    pango_layout_iter_get_line_extents(it, nullptr, &logical);
                    const double lineTop = partTop + double(logical.y) / PANGO_SCALE;
                    const int s = std::clamp(int(lineTop / sliceH), 0, slices - 1);
                    const PangoLayoutLine *line = pango_layout_iter_get_line_readonly(it);
                    if (size_t(s) >= cell.text.size()) {
                        cell.text.resize(size_t(s) + 1);
                        cell.top.resize(size_t(s) + 1);
                        begin.resize(size_t(s) + 1, -1);
                        end.resize(size_t(s) + 1, -1);
                    }
                    if (begin[size_t(s)] < 0) {
                        begin[size_t(s)] = p.offsets[k] + line->start_index;
                        cell.top[size_t(s)] = lineTop - s * sliceH;
                    }
                    end[size_t(s)] = p.offsets[k] + line->start_index + line->length;
                } while (pango_layout_iter_next_line(it));
                pango_layout_iter_free(it);
                partTop += layoutHeight(l);
            }
            const char *text =
                p.utf8.isNull() ? pango_layout_get_text(p.layouts.front()) : p.utf8.constData();
            for (size_t s = 0; s < begin.size(); ++s)
                if (begin[s] >= 0) cell.text[s] = QByteArray(text + begin[s], end[s] - begin[s]);
        }
        return row;
    }

    // Draws the left edge, the right edge of each column and the bottom line. There is no top
    // line: the bottom of the row above, or of the header row, serves as one.
    void drawGrid(cairo_t *cr, double top, double height) const
    {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_set_line_width(cr, 0.5);
        double x = kMargin;
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, top + height);
        for (double w : kColumns) {
            x += w;
            cairo_move_to(cr, x, top);
            cairo_line_to(cr, x, top + height);
        }
        cairo_move_to(cr, kMargin, top + height);
        cairo_line_to(cr, x, top + height);
        cairo_stroke(cr);
    }

    // The cells of one row at `top`.
    void drawRow(cairo_t *cr, LayoutCache &cache, const Cells &cells, double top) const
    {
        double x = kMargin;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        for (int c = 0; c < views::kTableColumnCount; ++c) {
            PangoLayout *l = cellLayout(cache, cells, c);
            drawLayout(cr, l, x + kPadX, top + kPadY + shiftOf(l, c));
            x += kColumns[size_t(c)];
        }
    }

    // Slice `slice` of row r, taller than a page, at the top of the body: only
    // the lines of that slice are laid out (a text wraps the same from the
    // start of any of its lines), so the row's pages take time in proportion
    // to their own lines.
    void drawSlice(cairo_t *cr, const TextContext &tc, qsizetype r, int slice, double top) const
    {
        const TallRow &row = tall.at(r);
        double x = kMargin;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        for (int c = 0; c < views::kTableColumnCount; ++c) {
            const TallCell &cell = row[size_t(c)];
            if (size_t(slice) < cell.text.size() && !cell.text[size_t(slice)].isEmpty()) {
                const QByteArray &text = cell.text[size_t(slice)];
                const Layout l = tc.layout(std::string_view(text.constData(), size_t(text.size())),
                                           cellFont(c).get(), cellWidth(c));
                drawLayout(cr, l.get(), x + kPadX, top + cell.top[size_t(slice)]);
            }
            x += kColumns[size_t(c)];
        }
    }

    // The layouts that are the same on every page, made once per thread.
    struct Frame
    {
        Layout title, subline;
        std::array<Layout, views::kTableColumnCount> headings;
    };

    // Lays out the title, the subline and the headings with the caller's own context; the result
    // is to be used on that thread.
    [[nodiscard]] Frame frame(const TextContext &tc) const
    {
        const double width = kPageW - 2 * kMargin;
        Frame f{tc.layout(title, fonts.title.get(), width),
                tc.layout(subline, fonts.sub.get(), width),
                {}};
        for (int c = 0; c < views::kTableColumnCount; ++c)
            f.headings[size_t(c)] = tc.layout(headings[size_t(c)], fonts.bold.get(), cellWidth(c));
        return f;
    }

    void drawPage(cairo_t *cr, const TextContext &tc, LayoutCache &cache, const Frame &frame,
                  int index) const
    {
        const BookPage &page = pages[size_t(index)];
        const double width = kPageW - 2 * kMargin;
        // The heading.
        setColour(cr, table.colour);
        drawLayout(cr, frame.title.get(), kMargin, kMargin);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        drawLayout(cr, frame.subline.get(), kMargin, kMargin + layoutHeight(frame.title.get()) + 2);
        // The header row, tinted with the register's colour.
        const double headerTop = bodyTop - headerRowH;
        setColour(cr, table.colour, 0.08);
        cairo_rectangle(cr, kMargin, headerTop, width, headerRowH);
        cairo_fill(cr);
        double x = kMargin;
        setColour(cr, table.colour);
        for (int c = 0; c < views::kTableColumnCount; ++c) {
            drawLayout(cr, frame.headings[size_t(c)].get(), x + kPadX, headerTop + kPadY);
            x += kColumns[size_t(c)];
        }
        drawGrid(cr, headerTop, headerRowH);
        // The rows.
        double y = bodyTop;
        for (qsizetype r = page.begin; r < page.end; ++r) {
            const double h = page.slice < 0
                                 ? double(heights[size_t(r)])
                                 : std::min(bodyH, double(heights[size_t(r)]) -
                                                       page.slice * (bodyH - kSliceLoss));
            if (page.slice < 0)
                drawRow(cr, cache, cellsAt(r), y);
            else
                drawSlice(cr, tc, r, page.slice, y);
            drawGrid(cr, y, std::max(0.0, h));
            y += h;
        }
        // The footer.
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        const Layout footer = tc.layout(pageFooter(index + 1, int(pages.size())), fonts.body.get(),
                                        width, PANGO_ALIGN_CENTER);
        drawLayout(cr, footer.get(), kMargin, kPageH - kMargin - layoutHeight(footer.get()) + 6);
    }
};

// A count given in the options is taken as it is. Otherwise the hardware decides, within 1 to 8;
// hardware_concurrency() may answer 0 when it does not know.
int threadCount(const BookOptions &options)
{
    if (options.threads > 0) return options.threads;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

QString subline(const BookOptions &options, qsizetype rows)
{
    const QString year =
        options.fiscalYear.trimmed().isEmpty() ? QStringLiteral("All") : options.fiscalYear;
    QString printedOn = options.printedOn;
    if (printedOn.isEmpty()) {
        if (const auto today = bs::BsCalendar::today())
            printedOn = bs::BsCalendar::format(*today, u"yyyy-MM-dd", bs::Language::Nepali);
    }
    // Each piece gets its argument before it is appended, so a "%1" typed into the search is
    // printed as it is and not filled in by a later arg().
    QString text = QStringLiteral("आर्थिक वर्ष (Fiscal year): %1").arg(year);
    if (!options.search.trimmed().isEmpty())
        text += QStringLiteral("    खोज (Search): %1").arg(options.search.trimmed());
    text += QStringLiteral("    अभिलेख (Records): %1")
                .arg(bs::toDevanagariDigits(QString::number(rows)));
    text += QStringLiteral("    छापिएको मिति (Printed on): %1").arg(printedOn);
    return text;
}

void measureAll(Book &book, int threads, const BookProgress &progress)
{
    const qsizetype n = qsizetype(book.rows.size());
    book.heights.assign(size_t(n), 0.f);
    std::atomic<qsizetype> next{0}, done{0};
    constexpr qsizetype kChunk = 256;
    // The calling thread measures too, and reports the progress of all.
    auto work = [&](bool reports) {
        const TextContext tc;
        LayoutCache cache(tc);
        for (;;) {
            const qsizetype begin = next.fetch_add(kChunk);
            if (begin >= n || book.cancelled()) return;
            const qsizetype end = std::min(n, begin + kChunk);
            for (qsizetype r = begin; r < end; ++r)
                book.heights[size_t(r)] = book.measure(tc, cache, book.cellsAt(r), r);
            done.fetch_add(end - begin);
            if (reports && progress) progress(done.load(), 2 * n);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, false);
    work(true);
    for (std::thread &t : pool)
        t.join();
    if (progress) progress(done.load(), 2 * n);
}

} // namespace

// Returns the numbers of pages and rows. A cancel is answered with PrintCancelled, and the target
// is replaced only by the commit at the end.
BookResult writeRegisterBook(const QString &path, const RecordList &list,
                             const std::vector<qsizetype> &rows, const BookOptions &options,
                             const BookProgress &progress, const std::atomic<bool> *cancel)
{
    // The values go by position, so they must follow the order of Book's members. The baselines
    // are not listed and start at 0 until they are measured below.
    Book book{list,
              rows,
              registerTraits(options.kind),
              {},
              bookTitle(options.kind),
              subline(options, qsizetype(rows.size())),
              {},
              {},
              {},
              0,
              0,
              0,
              0,
              cancel};
    const auto headings = views::tableHeadings(book.table);
    std::copy(headings.begin(), headings.end(), book.headings.begin());
    {
        const TextContext tc;
        const double width = kPageW - 2 * kMargin;
        book.headingH = layoutHeight(tc.layout(book.title, book.fonts.title.get(), width).get()) +
                        2 +
                        layoutHeight(tc.layout(book.subline, book.fonts.sub.get(), width).get());
        // The sample has letters of both scripts, so its baseline is the one a mixed line gets.
        const auto baseline = [&](const Font &font) {
            const Layout l = tc.layout(QStringLiteral("कख Ab"), font.get(), 0);
            return double(pango_layout_get_baseline(l.get())) / PANGO_SCALE;
        };
        book.bodyBaseline = baseline(book.fonts.body);
        book.boldBaseline = baseline(book.fonts.bold);
        book.headerRowH = 0;
        for (int c = 0; c < views::kTableColumnCount; ++c)
            book.headerRowH = std::max(book.headerRowH,
                                       layoutHeight(tc.layout(book.headings[size_t(c)],
                                                              book.fonts.bold.get(), cellWidth(c))
                                                        .get()) +
                                           2 * kPadY);
    }
    // With a heading of 35 and a header row of 20 points, the body starts at 28 + 35 + 8 + 20 = 91
    // and is 595.28 - 28 - 18 - 91 = 458.28 high.
    book.bodyTop = kMargin + book.headingH + 8 + book.headerRowH;
    book.bodyH = kPageH - kMargin - kFooterRoom - book.bodyTop;
    const int threads = threadCount(options);
    measureAll(book, threads, progress);
    // Has to come before paginate(): after a cancel some heights may still be zero, and the pages
    // made from them would be wrong.
    if (book.cancelled()) throw PrintCancelled();
    book.pages = paginate(book.heights, book.bodyH, book.bodyH - kSliceLoss);
    // Written beside the target and moved into place; an error or a cancel
    // leaves whatever was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const qsizetype n = qsizetype(rows.size());
    PartPages pages;
    pages.count = qsizetype(book.pages.size());
    pages.width = kPageW;
    pages.height = kPageH;
    pages.title = book.title;
    pages.threads = threads;
    // Each drawing thread shapes with a context of its own.
    struct Drawing
    {
        // Declared before the cache, which is built on it, and so destroyed after it.
        TextContext tc;
        LayoutCache cache{tc};
        Book::Frame frame;
    };
    pages.drawer = [&book]() -> PageDrawer {
        // Held by a shared pointer because a std::function must be copyable; copies of the drawer
        // then use the same context, cache and frame.
        auto d = std::make_shared<Drawing>();
        d->frame = book.frame(d->tc);
        return [&book, d](cairo_t *cr, int page) {
            book.drawPage(cr, d->tc, d->cache, d->frame, page);
        };
    };
    pages.cancelled = [&book] { return book.cancelled(); };
    // Scales pages to rows for the second half: for 1000 rows on 50 pages, 25 pages drawn report
    // 1000 + 1000 * 25 / 50 = 1500 of 2000.
    if (progress)
        pages.progress = [&](qsizetype drawn) { progress(n + n * drawn / pages.count, 2 * n); };
    writePages(file, pages);
    // The flag may be set after writePages() last looked at it. Leaving without commit() makes
    // QSaveFile drop what it wrote.
    if (book.cancelled()) throw PrintCancelled();
    if (!file.commit())
        throw PrintError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {int(book.pages.size()), qsizetype(rows.size())};
}

// Used for the heading on each page and as the title of the PDF document.
QString bookTitle(RegisterKind kind)
{
    return kind == RegisterKind::Chalani ? QStringLiteral("चलानी रजिस्टर (Chalani Register)")
                                         : QStringLiteral("दर्ता रजिस्टर (Darta Register)");
}

// The digits are converted after both numbers are in place: page 3 of 12 ends in "३ / १२".
QString pageFooter(int page, int pages)
{
    return QStringLiteral("पृष्ठ ") +
           bs::toDevanagariDigits(QStringLiteral("%1 / %2").arg(page).arg(pages));
}

} // namespace print
