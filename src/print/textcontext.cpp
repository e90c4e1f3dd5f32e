/*
 * Turns text into Pango layouts that can be measured and drawn in points. A TextContext owns one
 * font map and the context made from it, and its layouts are created in that context; LayoutCache
 * sits on top and hands back layouts already shaped. The helpers at the end turn Pango's integer
 * units, PANGO_SCALE to a point, back into points.
 */
#include "textcontext.h"

namespace print {

Font makeFont(double points, bool bold)
{
    Font font(pango_font_description_from_string("Noto Sans Devanagari, Noto Sans"));
    pango_font_description_set_size(font.get(), int(points * PANGO_SCALE));
    if (bold) pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
    return font;
}

TextContext::TextContext()
{
    m_fontMap = pango_cairo_font_map_new();
    m_context = pango_font_map_create_context(m_fontMap);
    // At 72 dots per inch one point is one unit, so a 10-point font is 10 units in size; at 96 it
    // would be about 13.3.
    pango_cairo_context_set_resolution(m_context, 72.0);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
}

TextContext::~TextContext()
{
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

Layout TextContext::layout(std::string_view utf8, const PangoFontDescription *font, double width,
                           PangoAlignment align) const
{
    Layout l(pango_layout_new(m_context));
    pango_layout_set_font_description(l.get(), font);
    if (width > 0) {
        pango_layout_set_width(l.get(), int(width * PANGO_SCALE));
        pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(l.get(), align);
    pango_layout_set_text(l.get(), utf8.data(), int(utf8.size()));
    return l;
}

Layout TextContext::layout(const QString &text, const PangoFontDescription *font, double width,
                           PangoAlignment align) const
{
    const QByteArray utf8 = text.toUtf8();
    return layout(std::string_view(utf8.constData(), size_t(utf8.size())), font, width, align);
}

// The text alone is the key: on a hit `font` and `width` are ignored, so a slot must be used with
// one font and one width. The cache keeps ownership of the layout.
PangoLayout *LayoutCache::get(int slot, const QString &text, const PangoFontDescription *font,
                              double width, bool keep)
{
    if (!keep) {
        m_once[size_t(slot)] = m_tc.layout(text, font, width);
        return m_once[size_t(slot)].get();
    }
    auto &map = m_slots[size_t(slot)];
    if (const auto it = map.find(text); it != map.end()) return it->second.get();
    // The 257th different text empties the whole slot and frees its layouts, so a pointer from a
    // slot must not be held across a later call on it.
    if (map.size() >= kPerSlot) map.clear();
    return map.emplace(text, m_tc.layout(text, font, width)).first->second.get();
}

double layoutHeight(PangoLayout *layout)
{
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return double(h) / PANGO_SCALE;
}

double layoutWidth(PangoLayout *layout)
{
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return double(w) / PANGO_SCALE;
}

void drawLayout(cairo_t *cr, PangoLayout *layout, double x, double y)
{
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

} // namespace print
