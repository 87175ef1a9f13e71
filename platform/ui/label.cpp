/*
 * Keeps text with one attribute record per UTF-16 unit and turns it into drawing runs, and builds
 * what a label draws from plain or styled text. Drawing text, link hit-testing and link rectangles
 * go through textToDraw(), so they agree on font, wrapping and alignment. Links are detected
 * afresh from text_ on each request, which is why both setters keep text_ current.
 */
#include "platform/ui/label.h"

#include "platform/runtime/application.h"

#include <cmath>

namespace platform::ui {

namespace {
gfx::TextAlignment toGfx(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return gfx::TextAlignment::Center;
        case TextAlignment::Right: return gfx::TextAlignment::Right;
        case TextAlignment::Justified: return gfx::TextAlignment::Justified;
        default: return gfx::TextAlignment::Left;
    }
}
gfx::LineBreak toGfx(LineBreakMode m) {
    switch (m) {
        case LineBreakMode::WordWrap: return gfx::LineBreak::WordWrap;
        case LineBreakMode::CharWrap: return gfx::LineBreak::CharWrap;
        case LineBreakMode::Clip: return gfx::LineBreak::Clip;
        case LineBreakMode::TruncateHead: return gfx::LineBreak::TruncateHead;
        case LineBreakMode::TruncateMiddle: return gfx::LineBreak::TruncateMiddle;
        default: return gfx::LineBreak::TruncateTail;
    }
}
}  // namespace

// ---- attributed string ----

AttributedString::AttributedString(std::string text, Font font, Color color)
    : text_(std::move(text)), baseFont_(std::move(font)), baseColor_(color) {
    // Ranges index this vector directly, so its size must stay equal to the UTF-16 length of
    // text_; append() grows both together.
    perUnit_.assign(utf16Length(text_), Attr{baseFont_, baseColor_, false});
}

size_t AttributedString::length() const { return perUnit_.size(); }

void AttributedString::apply(TextRange r, const std::function<void(Attr&)>& f) {
    // A range running past the end is cut: with 5 units, location 3 and length 10 touch units 3
    // and 4. A location at or beyond the end touches nothing.
    size_t end = std::min(perUnit_.size(), r.location + r.length);
    for (size_t i = r.location; i < end; ++i) f(perUnit_[i]);
}

void AttributedString::setFont(const Font& font, TextRange r) {
    apply(r, [&](Attr& a) { a.font = font; });
}
void AttributedString::setColor(const Color& c, TextRange r) {
    apply(r, [&](Attr& a) { a.color = c; });
}
void AttributedString::setUnderline(bool on, TextRange r) {
    apply(r, [&](Attr& a) { a.underline = on; });
}

void AttributedString::append(const std::string& text, const Font& font, const Color& color) {
    text_ += text;
    perUnit_.insert(perUnit_.end(), utf16Length(text), Attr{font, color, false});
}

// Walks the bytes and the UTF-16 units in step and opens a new run only where font, colour or
// underline differ from the run before.
gfx::AttributedText AttributedString::toText() const {
    gfx::AttributedText out;
    out.alignment = toGfx(alignment);
    out.lineSpacing = lineSpacing;
    const Attr* current = nullptr;
    size_t unit = 0;
    for (size_t byte = 0; byte < text_.size() && unit < perUnit_.size();) {
        // Byte length of the next character; four bytes are enough to hold any UTF-8 character. A
        // zero must end the loop, since nothing would advance.
        size_t n = utf8Offset(text_.substr(byte, 4), 1);
        if (n == 0) break;
        const Attr& a = perUnit_[unit];
        if (!current || !(current->font == a.font) || !(current->color == a.color) ||
            current->underline != a.underline) {
            gfx::TextRun run{"", a.font, a.color};
            run.underline = a.underline;
            out.runs.push_back(std::move(run));
            current = &a;
        }
        out.runs.back().text += text_.substr(byte, n);
        // A four-byte character takes two UTF-16 units, and the first of them decides its look. An
        // "a", an emoji and a "b" start at bytes 0, 1 and 5 but at units 0, 1 and 3.
        unit += n == 4 ? 2 : 1;
        byte += n;
    }
    return out;
}

// ---- label ----

Label::Label() {
    userInteractionEnabled = false;
    opaque = false;
}
Label::Label(const Rect& frame) : View(frame) {
    userInteractionEnabled = false;
    opaque = false;
}

void Label::setText(std::string t) {
    text_ = std::move(t);
    // Styled text takes precedence in textToDraw(), so leaving it set would keep the old words on
    // screen.
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(gfx::AttributedText t) {
    // Has to come before the move on the next line, which gives the runs away.
    text_ = t.string();
    attributed_ = std::move(t);
    setNeedsDisplay();
}

gfx::AttributedText Label::textToDraw() const {
    gfx::AttributedText t;
    if (attributed_) {
        t = *attributed_;
        // Styled text without an alignment of its own (left, the default)
        // follows the label's, as plain text does.
        if (t.alignment == gfx::TextAlignment::Left) t.alignment = toGfx(textAlignment);
    } else {
        // Being disabled outranks being highlighted: the normal colour is used at half its alpha,
        // so 0.8 becomes 0.4.
        t = gfx::AttributedText(
            text_, font,
            enabled ? (highlighted ? highlightedTextColor : textColor) : textColor.withAlpha(textColor.a * 0.5));
        t.alignment = toGfx(textAlignment);
    }
    t.lineBreak = toGfx(lineBreakMode);
    t.maxLines = numberOfLines;
    // Done last so that linkColor replaces whatever colour the runs already had.
    if (detectors_ != DataDetectorNone) t = styleLinks(t, links(), linkColor);
    return t;
}

void Label::setDataDetectorTypes(unsigned types) {
    detectors_ = types;
    // Going back to DataDetectorNone leaves this flag as it is.
    if (types != DataDetectorNone) userInteractionEnabled = true;
    setNeedsDisplay();
}

std::vector<TextLink> Label::links() const {
    if (detectors_ == DataDetectorNone) return {};
    return detectLinks(text_, detectors_);
}

std::optional<TextLink> Label::linkAtPoint(Point p) const {
    return ui::linkAtPoint(textToDraw(), links(), bounds(), p, true);
}

std::vector<Rect> Label::rectsForLink(const TextLink& link) const {
    return linkRects(textToDraw(), link, bounds(), true);
}

void Label::touchesEnded(const Touches& t) {
    if (detectors_ != DataDetectorNone && !t.empty()) {
        if (auto link = linkAtPoint(t[0].locationInView(this))) {
            if (onLinkTapped) onLinkTapped(*this, *link);
            else Application::shared().openURL(link->url);
            // A tap on a link is used up here; other touches go on to View.
            return;
        }
    }
    View::touchesEnded(t);
}

// A width of zero or less means no limit. A one-line label also ignores the offered width and
// reports its full length, so the result may be wider than the size passed in. Empty text measures
// zero in both directions, without a line's height.
Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double maxWidth = size.width > 0 ? size.width : INFINITY;
    if (numberOfLines == 1) maxWidth = INFINITY;
    if (attributed_) {
        gfx::AttributedText t = textToDraw();
        return gfx::measure(t, maxWidth);
    }
    return measureText(text_, font, maxWidth, numberOfLines);
}

Size Label::intrinsicContentSize() const {
    return sizeThatFits({preferredMaxLayoutWidth > 0 ? preferredMaxLayoutWidth : 0, 0});
}

}  // namespace platform::ui
