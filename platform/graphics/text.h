#pragma once
#include <limits>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

namespace platform::gfx {

enum class TextAlignment { Left, Center, Right, Justified };

// How a text that does not fit its box ends.
enum class LineBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A run of text with one font and colour.
struct TextRun {
    std::string text;
    Font font;
    Color color = Color::black();
    bool underline = false;
    bool strikethrough = false;
};

// Attributed text: runs with their own font and colour, plus paragraph style.
struct AttributedText {
    std::vector<TextRun> runs;
    TextAlignment alignment = TextAlignment::Left;
    LineBreak lineBreak = LineBreak::WordWrap;
    int maxLines = 0;        // 0 = unlimited
    double lineSpacing = 0;  // extra points between lines

    AttributedText() = default;
    AttributedText(std::string text, Font font, Color color = Color::black()) {
        runs.push_back(TextRun{std::move(text), std::move(font), color});
    }
    AttributedText& append(std::string text, Font font, Color color = Color::black()) {
        runs.push_back(TextRun{std::move(text), std::move(font), color});
        return *this;
    }
    std::string string() const;
    bool empty() const;
};

// The size the text needs, wrapped within maxWidth, in points (rounded up).
Size measure(const AttributedText& text, double maxWidth = std::numeric_limits<double>::infinity());

// Where the characters of a text drawn into `box` lie (as Context::drawText
// lays it out, centred vertically when `centred`): the byte offset of the
// character under a point (-1 off the text), and the boxes of a byte range.
long characterIndexAtPoint(const AttributedText& text, const Rect& box, Point p, bool centred);
std::vector<Rect> rectsForByteRange(const AttributedText& text, const Rect& box, size_t begin, size_t end,
                                    bool centred);

// Characters the resolved fonts have no glyph for (drawn as boxes).
int missingGlyphCount(const AttributedText& text);

// Line height (ascent + descent + leading) of a font, in points.
double lineHeight(const Font& font);

// The Pango family list a font name resolves to ("system" = the CJK-capable sans).
std::string resolvedFamily(const Font& font);

}  // namespace platform::gfx
