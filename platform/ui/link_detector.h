#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/text.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// What labels and text views turn into tappable links.
enum DataDetectorTypes : unsigned {
    DataDetectorNone = 0,
    DataDetectorPhoneNumber = 1u << 0,
    DataDetectorLink = 1u << 1,  // web addresses and e-mail addresses
    DataDetectorAll = ~0u,
};

struct TextLink {
    TextRange range;   // UTF-16 units of the text
    std::string text;  // as written
    std::string url;   // what opening it opens: http(s)://, mailto:, tel:
    unsigned type = DataDetectorLink;
    bool operator==(const TextLink&) const = default;
};

// Links in a text, in order: "http://", "https://" and "www." addresses,
// e-mail addresses and phone numbers (7 or more digits, "+", "-" and spaces
// inside). Trailing punctuation ("。", ",", ")") is not part of a link.
std::vector<TextLink> detectLinks(const std::string& utf8, unsigned types = DataDetectorLink | DataDetectorPhoneNumber);

// The text with each link in its colour and underlined (runs are split).
gfx::AttributedText styleLinks(const gfx::AttributedText& text, const std::vector<TextLink>& links, Color color);

// The link whose characters lie under a point of a text drawn into `box`.
std::optional<TextLink> linkAtPoint(const gfx::AttributedText& text, const std::vector<TextLink>& links,
                                    const Rect& box, Point p, bool centred);
// Where a link is drawn (one box per line).
std::vector<Rect> linkRects(const gfx::AttributedText& text, const TextLink& link, const Rect& box, bool centred);

}  // namespace platform::ui
