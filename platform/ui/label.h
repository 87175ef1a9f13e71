#pragma once
#include <optional>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/ui/link_detector.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Builds attributed text the way screens describe it: a whole text, then
// attributes over UTF-16 ranges. Converts to the drawing layer's runs.
class AttributedString {
public:
    AttributedString() = default;
    AttributedString(std::string text, Font font = Font::systemFont(17), Color color = Color::black());
    const std::string& string() const { return text_; }
    size_t length() const;  // UTF-16 units
    void setFont(const Font& f, TextRange range);
    void setColor(const Color& c, TextRange range);
    void setUnderline(bool on, TextRange range);
    void append(const std::string& text, const Font& font, const Color& color);
    gfx::AttributedText toText() const;
    TextAlignment alignment = TextAlignment::Left;
    double lineSpacing = 0;

private:
    struct Attr {
        Font font;
        Color color;
        bool underline = false;
    };
    void apply(TextRange r, const std::function<void(Attr&)>& f);
    std::string text_;
    std::vector<Attr> perUnit_;  // one per UTF-16 unit
    Font baseFont_ = Font::systemFont(17);
    Color baseColor_ = Color::black();
};

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string t);
    // Attributed text replaces the plain text (text() then reads its string).
    const std::optional<gfx::AttributedText>& attributedText() const { return attributed_; }
    void setAttributedText(gfx::AttributedText t);
    void setAttributedText(const AttributedString& s) { setAttributedText(s.toText()); }

    Font font = Font::systemFont(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0 = as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    bool highlighted = false;
    Color highlightedTextColor = Color::white();
    bool enabled = true;
    Color shadowColor = Color::clear();
    Size shadowOffset{0, -1};
    double preferredMaxLayoutWidth = 0;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // The text as the renderer should draw it (plain text gets the label's look).
    gfx::AttributedText textToDraw() const;

    // Links: with detector types set, the links found in the text are drawn
    // in linkColor, underlined, and a tap on one runs onLinkTapped (with no
    // handler the system opens its address). Setting types makes the label
    // take touches.
    unsigned dataDetectorTypes() const { return detectors_; }
    void setDataDetectorTypes(unsigned types);
    Color linkColor = Color::rgb(0, 122 / 255.0, 1);
    std::vector<TextLink> links() const;
    std::function<void(Label&, const TextLink&)> onLinkTapped;
    std::optional<TextLink> linkAtPoint(Point p) const;
    // Where a link is drawn, in the label's coordinates.
    std::vector<Rect> rectsForLink(const TextLink& link) const;
    void touchesEnded(const Touches& t) override;

private:
    std::string text_;
    std::optional<gfx::AttributedText> attributed_;
    unsigned detectors_ = DataDetectorNone;
};

}  // namespace platform::ui
