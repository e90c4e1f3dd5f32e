#pragma once
// Text layout with Pango for one thread: Pango's font maps and contexts
// are not shared between threads, so every thread that shapes text makes
// a TextContext of its own. Units are PDF points; hinting is off, as on a
// PDF page, so that a text measured here takes the same room when drawn.

#include <QHashFunctions>
#include <QString>
#include <array>
#include <memory>
#include <pango/pangocairo.h>
#include <string_view>
#include <unordered_map>

namespace print {

struct LayoutDeleter
{
    void operator()(PangoLayout *l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct FontDeleter
{
    void operator()(PangoFontDescription *f) const { pango_font_description_free(f); }
};
using Font = std::unique_ptr<PangoFontDescription, FontDeleter>;

// "Noto Sans Devanagari" with Noto Sans for what it lacks, at `points`.
[[nodiscard]] Font makeFont(double points, bool bold = false);

class TextContext
{
public:
    TextContext();
    ~TextContext();
    TextContext(const TextContext &) = delete;
    TextContext &operator=(const TextContext &) = delete;

    // A paragraph of UTF-8 text wrapped at word (else character)
    // boundaries to `width` points (no wrap when width <= 0).
    [[nodiscard]] Layout layout(std::string_view utf8, const PangoFontDescription *font,
                                double width, PangoAlignment align = PANGO_ALIGN_LEFT) const;
    [[nodiscard]] Layout layout(const QString &text, const PangoFontDescription *font, double width,
                                PangoAlignment align = PANGO_ALIGN_LEFT) const;

private:
    PangoFontMap *m_fontMap = nullptr;
    PangoContext *m_context = nullptr;
};

// Layouts of one thread kept by their text, for the texts that repeat from
// row to row (an office's name, a document type, a date): shaping is most
// of the cost of a page. Each of kSlots slots (a column) keeps at most
// kPerSlot texts.
class LayoutCache
{
public:
    static constexpr size_t kPerSlot = 256;
    static constexpr int kSlots = 8;

    explicit LayoutCache(const TextContext &tc) : m_tc(tc) {}

    // The layout of `text` in `slot`, made with `font` and `width` the first
    // time. A text that will not come again (`keep` false: a subject, a
    // number) is made each time and held only until the slot's next call.
    PangoLayout *get(int slot, const QString &text, const PangoFontDescription *font, double width,
                     bool keep = true);

private:
    struct Hash
    {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    const TextContext &m_tc;
    std::array<std::unordered_map<QString, Layout, Hash>, kSlots> m_slots;
    std::array<Layout, kSlots> m_once;
};

// A layout's logical size in points.
[[nodiscard]] double layoutHeight(PangoLayout *layout);
[[nodiscard]] double layoutWidth(PangoLayout *layout);

// Draws `layout` with its top-left corner at (x, y).
void drawLayout(cairo_t *cr, PangoLayout *layout, double x, double y);

} // namespace print
