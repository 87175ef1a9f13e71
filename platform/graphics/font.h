#pragma once
#include <limits>
#include <string>

#include "platform/graphics/geometry.h"

namespace platform {

// A font by family name and point size. "system" is the platform's UI font
// (a CJK-capable sans face here, so Chinese texts get real glyphs).
struct Font {
    std::string name = "system";
    double size = 17;
    bool bold = false;
    bool italic = false;

    static Font systemFont(double size) { return Font{"system", size, false, false}; }
    static Font boldSystemFont(double size) { return Font{"system", size, true, false}; }
    static Font named(std::string name, double size) { return Font{std::move(name), size, false, false}; }
    bool operator==(const Font&) const = default;
};

// The size a text needs, wrapped within maxWidth (maxLines 0 = unlimited),
// in points. Implemented by the drawing layer (pango).
Size measureText(const std::string& utf8, const Font& font, double maxWidth = std::numeric_limits<double>::infinity(),
                 int maxLines = 0);

}  // namespace platform
