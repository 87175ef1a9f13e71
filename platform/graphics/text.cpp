/*
 * Turns attributed text into Pango layouts and reads sizes, hit positions and character boxes from
 * them. A font name is split into family and style, then resolved to a family list that ends in
 * the system fonts. Measuring and hit testing build the layout the same way on a context owned by
 * the thread, then let visibleLines decide how many of its lines count, so both agree on what is
 * shown. Text positions are UTF-8 byte offsets into the joined runs, and lengths are converted
 * between points and Pango units with PANGO_SCALE.
 */
#include "platform/graphics/text.h"

#include <cmath>
#include <mutex>
#include <set>

#include "platform/graphics/pango_layout.h"

namespace platform::gfx {
namespace {

// Pango tries the families in order, so a character without a glyph in the first can come from the
// second.
constexpr const char* kSystemFamily = "WenQuanYi Micro Hei,DejaVu Sans";

// Holds the family names in lower case, so lookups must use lower() too. The set is filled once,
// even if several threads ask at the same time, and is only read afterwards, which is why the
// reference can be handed out without a lock. Families installed later are not seen.
const std::set<std::string>& installedFamilies() {
    static std::set<std::string> families;
    static std::once_flag once;
    std::call_once(once, [] {
        PangoFontFamily** list = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &n);
        for (int i = 0; i < n; ++i) {
            std::string name = pango_font_family_get_name(list[i]);
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            families.insert(name);
        }
        // Only the array belongs to the caller; the families in it stay with the font map.
        g_free(list);
    });
    return families;
}

std::string lower(std::string s) {
    // The cast matters for non-ASCII bytes: std::tolower is undefined for negative values other
    // than EOF.
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

struct ParsedName {
    std::string family;
    PangoWeight weight = PANGO_WEIGHT_NORMAL;
    bool italic = false;
};

// Platform font names look like "HelveticaNeue-Bold" or "PingFangSC-Medium".
ParsedName parseName(const Font& font) {
    ParsedName p;
    std::string name = font.name;
    std::string style;
    // The last dash divides family and style: "HelveticaNeue-Bold" gives "HelveticaNeue" and
    // "bold". Without a dash the style stays empty and the weight stays normal.
    if (auto dash = name.rfind('-'); dash != std::string::npos) {
        style = lower(name.substr(dash + 1));
        name = name.substr(0, dash);
    }
    auto has = [&](const char* w) { return style.find(w) != std::string::npos; };
    // The order counts because these are substring tests: "semibold" contains "bold" and
    // "ultralight" contains "light", so the longer words must be tried first.
    if (has("heavy") || has("black")) p.weight = PANGO_WEIGHT_HEAVY;
    else if (has("semibold") || has("demibold")) p.weight = PANGO_WEIGHT_SEMIBOLD;
    else if (has("bold")) p.weight = PANGO_WEIGHT_BOLD;
    else if (has("medium")) p.weight = PANGO_WEIGHT_MEDIUM;
    else if (has("ultralight") || has("thin")) p.weight = PANGO_WEIGHT_ULTRALIGHT;
    else if (has("light")) p.weight = PANGO_WEIGHT_LIGHT;
    p.italic = has("italic") || has("oblique");
    p.family = name;
    return p;
}

}  // namespace

std::string resolvedFamily(const Font& font) {
    std::string name = parseName(font).family;
    if (name.empty() || lower(name) == "system") return kSystemFamily;
    // The system list follows the installed family, so characters that family lacks still find a
    // glyph. The weight and italic parts of the name are not needed here.
    if (installedFamilies().count(lower(name))) return name + "," + kSystemFamily;
    return kSystemFamily;
}

std::string AttributedText::string() const {
    std::string s;
    for (const auto& r : runs) s += r.text;
    return s;
}

// Runs may be present and still hold no text, so checking the vector alone would not do.
bool AttributedText::empty() const {
    for (const auto& r : runs)
        if (!r.text.empty()) return false;
    return true;
}

namespace detail {

// Turns off hinting and rounding so that advances stay fractional and grow evenly with the font
// size. A context used for drawing needs the same settings, or its line breaks could differ from
// the measured ones.
void configureContext(PangoContext* ctx) {
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_cairo_context_set_resolution(ctx, 72);
    pango_context_set_round_glyph_positions(ctx, FALSE);
}

PangoContext* measuringContext() {
    // One context per thread, because Pango objects must not be used by two threads at once. The
    // pointer returned is borrowed and ends with its thread.
    thread_local std::unique_ptr<PangoContext, GObjectUnref> ctx([] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        configureContext(c);
        return c;
    }());
    return ctx.get();
}

// The caller owns the result and has to free it with pango_font_description_free.
PangoFontDescription* newFontDescription(const Font& font) {
    ParsedName p = parseName(font);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, resolvedFamily(font).c_str());
    // The bold flag only raises the weight: a "-Medium" font becomes bold, while a "-Heavy" one
    // stays heavy.
    PangoWeight w = font.bold && p.weight < PANGO_WEIGHT_BOLD ? PANGO_WEIGHT_BOLD : p.weight;
    pango_font_description_set_weight(d, w);
    pango_font_description_set_style(d, font.italic || p.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // A size of zero or below falls back to 17.
    double size = font.size > 0 ? font.size : 17;
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

namespace {
// Maps 0..1 to Pango's 16-bit range. Values outside are clamped first, so 1.2 gives 65535 instead
// of wrapping around; 0.5 gives 32768.
guint16 channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }
}  // namespace

// Builds the layout for the whole text. Apart from ellipsizing, maxHeight has no effect here:
// lines beyond the height or maxLines remain in the layout, and callers must leave them out with
// visibleLines.
LayoutPtr makeLayout(PangoContext* ctx, const AttributedText& text, double maxWidth, double maxHeight) {
    LayoutPtr layout(pango_layout_new(ctx));
    std::string all = text.string();
    pango_layout_set_text(layout.get(), all.data(), static_cast<int>(all.size()));

    // The first run's font also serves as the base font, which gives a layout its line height when
    // there is no text to carry attributes.
    Font base = text.runs.empty() ? Font{} : text.runs.front().font;
    PangoFontDescription* baseDesc = newFontDescription(base);
    pango_layout_set_font_description(layout.get(), baseDesc);
    pango_font_description_free(baseDesc);

    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken at the edge stays as written: no hyphen that is not in the text.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    // Runs are laid end to end by byte length: "红色" and "蓝色" take 6 bytes each and cover 0 to 6
    // and 6 to 12.
    guint start = 0;
    for (const auto& run : text.runs) {
        guint end = start + static_cast<guint>(run.text.size());
        if (end > start) {
            auto add = [&](PangoAttribute* a) {
                // A new attribute covers the entire text, so its range is narrowed before
                // insertion. The list owns it from then on.
                a->start_index = start;
                a->end_index = end;
                pango_attr_list_insert(attrs, a);
            };
            PangoFontDescription* d = newFontDescription(run.font);
            add(pango_attr_font_desc_new(d));
            // The attribute holds its own copy of the description, so this one can go at once.
            pango_font_description_free(d);
            add(pango_attr_foreground_new(channel(run.color.r), channel(run.color.g), channel(run.color.b)));
            add(pango_attr_foreground_alpha_new(channel(run.color.a)));
            if (run.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (run.strikethrough) add(pango_attr_strikethrough_new(TRUE));
        }
        start = end;
    }
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);

    switch (text.alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout.get(), TRUE); break;
    }
    if (text.lineSpacing > 0) pango_layout_set_spacing(layout.get(), static_cast<int>(text.lineSpacing * PANGO_SCALE));

    bool finiteWidth = std::isfinite(maxWidth) && maxWidth > 0;
    // Rounded down so that lines never get more room than the box has. Without a finite positive
    // width the layout stays unwrapped.
    if (finiteWidth) pango_layout_set_width(layout.get(), static_cast<int>(std::floor(maxWidth * PANGO_SCALE)));
    // WORD_CHAR breaks inside a word only when the word does not fit on a line by itself.
    pango_layout_set_wrap(layout.get(), text.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);

    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (text.lineBreak == LineBreak::TruncateTail) ellipsize = PANGO_ELLIPSIZE_END;
    else if (text.lineBreak == LineBreak::TruncateHead) ellipsize = PANGO_ELLIPSIZE_START;
    else if (text.lineBreak == LineBreak::TruncateMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    // Pango ellipsizes only against a set width, so truncation does nothing for unlimited text.
    if (ellipsize != PANGO_ELLIPSIZE_NONE && finiteWidth) {
        pango_layout_set_ellipsize(layout.get(), ellipsize);
        if (text.maxLines > 0) {
            // A negative height is a number of lines per paragraph, a positive one a height in
            // Pango units. With maxLines 2 this passes -2.
            pango_layout_set_height(layout.get(), -text.maxLines);
        } else if (std::isfinite(maxHeight) && maxHeight > 0) {
            pango_layout_set_height(layout.get(), static_cast<int>(maxHeight * PANGO_SCALE));
        } else {
            // No limit was given, but the default of -1 would ellipsize each paragraph after its
            // first line. The huge count lets the text wrap freely.
            pango_layout_set_height(layout.get(), -1000000);
        }
    }
    return layout;
}

// Walks the lines from the top and stops at the first one over either limit, returning the number
// kept, the widest of them and the bottom of the last.
Visible visibleLines(PangoLayout* layout, int maxLines, double maxHeight) {
    Visible v;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        if (maxLines > 0 && v.lines >= maxLines) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
        if (v.lines > 0 && std::isfinite(maxHeight) && bottom > maxHeight + 0.5) break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        v.width = std::max(v.width, static_cast<double>(lineLogical.width) / PANGO_SCALE);
        v.height = bottom;
        ++v.lines;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return v;
}

}  // namespace detail

Size measure(const AttributedText& text, double maxWidth) {
    // Pango gives even an empty layout the height of one line, so this case must not reach it.
    if (text.empty()) return {0, 0};
    auto layout =
        detail::makeLayout(detail::measuringContext(), text, maxWidth, std::numeric_limits<double>::infinity());
    auto v = detail::visibleLines(layout.get(), text.maxLines, std::numeric_limits<double>::infinity());
    // Rounds up to whole points. The small subtraction keeps floating-point noise from adding a
    // point: 40.0000001 stays 40.
    double w = std::ceil(v.width - 1e-6);
    // Caps the width at the rounded-up limit, so 99.5 allows at most 100.
    if (std::isfinite(maxWidth) && maxWidth > 0) w = std::min(w, std::ceil(maxWidth));
    return {w, std::ceil(v.height - 1e-6)};
}

namespace {
struct PlacedLayout {
    detail::LayoutPtr layout;
    double dx = 0, dy = 0;
    int lines = 0;
};
// Lays the text out in its box and records the offset from layout to box coordinates. A width or
// height of zero or less counts as unlimited.
PlacedLayout placeText(const AttributedText& text, const Rect& box, bool centred) {
    double maxW = box.width() > 0 ? box.width() : std::numeric_limits<double>::infinity();
    double maxH = box.height() > 0 ? box.height() : std::numeric_limits<double>::infinity();
    PlacedLayout p;
    p.layout = detail::makeLayout(detail::measuringContext(), text, maxW, maxH);
    auto vis = detail::visibleLines(p.layout.get(), text.maxLines, maxH);
    p.lines = vis.lines;
    p.dx = box.x();
    // Splits the spare height evenly: text 20 high in a box 100 high moves down by 40. Text taller
    // than the box gets a negative offset and sticks out equally above and below.
    p.dy = box.y() + (centred && std::isfinite(maxH) ? (box.height() - vis.height) / 2 : 0);
    return p;
}
}  // namespace

long characterIndexAtPoint(const AttributedText& text, const Rect& box, Point p, bool centred) {
    if (text.empty()) return -1;
    auto placed = placeText(text, box, centred);
    int index = 0, trailing = 0;
    const int x = static_cast<int>((p.x - placed.dx) * PANGO_SCALE);
    const int y = static_cast<int>((p.y - placed.dy) * PANGO_SCALE);
    // Pango reports false for a point outside the text, although it still fills in the nearest
    // index.
    if (!pango_layout_xy_to_index(placed.layout.get(), x, y, &index, &trailing)) return -1;
    int line = 0, xpos = 0;
    pango_layout_index_to_line_x(placed.layout.get(), index, 0, &line, &xpos);
    // The layout also holds the lines that visibleLines left out; a point on one of them hits
    // nothing.
    if (line >= placed.lines) return -1;
    return index;
}

std::vector<Rect> rectsForByteRange(const AttributedText& text, const Rect& box, size_t begin, size_t end,
                                    bool centred) {
    std::vector<Rect> out;
    if (text.empty() || end <= begin) return out;
    auto placed = placeText(text, box, centred);
    const std::string all = text.string();
    // A range reaching past the text is cut to it, and one that starts past the end gives no
    // boxes.
    end = std::min(end, all.size());
    size_t i = begin;
    // Each round handles one character. Continuation bytes carry the top bits 10 and are skipped,
    // so the three bytes of "步" make one step. The range should therefore begin at the start of a
    // character.
    while (i < end) {
        PangoRectangle pos;
        pango_layout_index_to_pos(placed.layout.get(), static_cast<int>(i), &pos);
        // Pango gives right-to-left characters a negative width measured from their leading edge.
        // With x 50 and width -8, the box starts at 42 and is 8 wide.
        Rect r = Rect::make(placed.dx + double(std::min(pos.x, pos.x + pos.width)) / PANGO_SCALE,
                            placed.dy + double(pos.y) / PANGO_SCALE, double(std::abs(pos.width)) / PANGO_SCALE,
                            double(pos.height) / PANGO_SCALE);
        // Characters on one line join into one box.
        if (!out.empty() && std::abs(out.back().y() - r.y()) < 0.5) {
            // Tops less than half a point apart count as the same line. Only the last box is
            // extended, and the union also covers a gap between the two.
            double x0 = std::min(out.back().x(), r.x()), x1 = std::max(out.back().maxX(), r.maxX());
            out.back() = Rect::make(x0, r.y(), x1 - x0, std::max(out.back().height(), r.height()));
        } else {
            out.push_back(r);
        }
        // Next character (UTF-8 lead byte).
        ++i;
        while (i < end && (static_cast<unsigned char>(all[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

int missingGlyphCount(const AttributedText& text) {
    // No width or height limit, so truncation cannot hide characters from the count.
    auto layout = detail::makeLayout(detail::measuringContext(), text, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::infinity());
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

double lineHeight(const Font& font) {
    // One letter makes a single line, and its logical height is the line height of the resolved
    // font.
    AttributedText t("X", font);
    auto layout = detail::makeLayout(detail::measuringContext(), t, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::infinity());
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE;
}

}  // namespace platform::gfx

namespace platform {

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines) {
    gfx::AttributedText t(utf8, font);
    // Lines past the limit are dropped from the measured size; 0 means no limit.
    t.maxLines = maxLines;
    return gfx::measure(t, maxWidth);
}

}  // namespace platform
