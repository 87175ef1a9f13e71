#pragma once
// Small value types and forward declarations shared by the toolkit headers.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"

namespace platform {
class Timer;
}

namespace platform::gfx {
class Image;
class Context;  // the drawing context views draw into
}  // namespace platform::gfx

namespace platform::ui {

using ImagePtr = std::shared_ptr<gfx::Image>;

class Responder;
class View;
class Window;
class ViewController;

// A range of a text in UTF-16 units, as the platform counts text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// UTF-16 length of a UTF-8 text (a code point above U+FFFF counts two).
size_t utf16Length(const std::string& utf8);
// Byte offset of the UTF-16 position `units` (clamped to the text's end).
size_t utf8Offset(const std::string& utf8, size_t units);
// Replaces a UTF-16 range of a UTF-8 text (clamped to the text).
std::string replaceUtf16Range(const std::string& utf8, TextRange range, const std::string& with);

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// The inverse of an affine transform (identity when it has none).
AffineTransform invert(const AffineTransform& t);

}  // namespace platform::ui
