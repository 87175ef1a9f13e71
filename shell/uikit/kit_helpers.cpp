/*
 * Stateless helpers for images, text size and a character-range test. Filling, resizing and
 * measuring are handed to the platform, while the proportional scaling and the UTF-8 decoding are
 * worked out here.
 */
#include "shell/uikit/kit_helpers.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/image.h"

using platform::Size;

UIImageHelp::ImagePtr UIImageHelp::imageWithColor(const platform::Color& color, Size size) {
    return platform::gfx::Image::filled(size, color);
}

UIImageHelp::ImagePtr UIImageHelp::imageWithImageSimple(const ImagePtr& image, Size size) {
    return image ? image->resized(size) : nullptr;
}

Size UIImageHelp::scaleImage(Size size, double sideMax) {
    if (size.width <= 0 || size.height <= 0) return {0, 0};
    // A square takes this branch too, and small sizes are scaled up as well as large ones down:
    // 400 x 300 with sideMax 200 gives 200 x 150.
    if (size.width >= size.height) return {sideMax, sideMax * size.height / size.width};
    return {sideMax * size.width / size.height, sideMax};
}

bool NSStringValid::isChinese(const std::string& text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+4E00..U+9FA5 are three-byte sequences starting E4..E9.
        if (c < 0xE4 || c > 0xE9 || i + 3 > text.size()) return false;
        const std::uint32_t cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        // Both trailing bytes must have the form 10xxxxxx. The range test then trims what the lead
        // byte lets through: E4 B7 BF decodes to U+4DFF and is refused.
        if ((static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80 ||
            (static_cast<unsigned char>(text[i + 2]) & 0xC0) != 0x80 || cp < 0x4E00 || cp > 0x9FA5)
            return false;
        i += 3;
    }
    return true;
}

Size Calculator::calculatSize(const std::string& text, double maxWidth, double maxHeight, const platform::Font& font) {
    Size s = platform::measureText(text, font, maxWidth);
    return {std::min(s.width, maxWidth), std::min(s.height, maxHeight)};
}
