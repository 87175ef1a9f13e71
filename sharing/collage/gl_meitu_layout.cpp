/*
 * Turns braced number texts and parsed property lists into collage layouts, refusing anything that
 * doesn't fit completely. The text readers share one number parser and differ only in the brace
 * shape they ask for and the type they fill. Loading runs from picture count and style to a file
 * name, then to a bundle path, a parsed tree and a checked layout, and the first step that fails
 * ends it with a reason. No state is kept between calls, so each load reads the file again.
 */
#include "sharing/collage/gl_meitu_layout.h"

#include <cmath>
#include <cstdlib>

#include "platform/runtime/bundle.h"
#include "platform/runtime/json.h"

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Reads the numbers of a braced text ("{1, 2}", "{{1, 2}, {3, 4}}"): the
// braces must match the expected shape exactly.
std::optional<std::vector<double>> layoutNumbers(const std::string& text, bool nested) {
    // Blanks go first, so the brace tests and the search for "},{" below meet only one spelling of
    // each form.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    const std::string open = nested ? "{{" : "{", close = nested ? "}}" : "}";
    // The length test comes first: it keeps the subtraction below from wrapping on a short text
    // and stops one brace from counting as both opening and closing.
    if (s.size() < open.size() + close.size() || s.compare(0, open.size(), open) != 0 ||
        s.compare(s.size() - close.size(), close.size(), close) != 0)
        return std::nullopt;
    std::string body = s.substr(open.size(), s.size() - open.size() - close.size());
    if (nested) {
        // The inner braces are replaced by a comma: "{{1,2},{3.5,4}}" has the body "1,2},{3.5,4",
        // which becomes "1,2,3.5,4". A second "},{" would stay in the text and fail as a number.
        const auto mid = body.find("},{");
        if (mid == std::string::npos) return std::nullopt;
        body = body.substr(0, mid) + "," + body.substr(mid + 3);
    }
    std::vector<double> out;
    std::size_t at = 0;
    // The bound includes the end of the text, so "{}" and a trailing comma each give one empty
    // part and are refused rather than ignored.
    while (at <= body.size()) {
        std::size_t comma = body.find(',', at);
        if (comma == std::string::npos) comma = body.size();
        const std::string part = body.substr(at, comma - at);
        if (part.empty()) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // strtod stops at the first character it can't use, so "8;8" is caught by the end pointer.
        // It also accepts "inf" and "nan" and overflows to infinity, which isfinite refuses.
        if (end != part.c_str() + part.size() || !std::isfinite(v)) return std::nullopt;
        out.push_back(v);
        at = comma + 1;
    }
    // The callers index the result without a check of their own and rely on exactly two or four
    // numbers here.
    if (out.size() != (nested ? 4u : 2u)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<Point> ZVPointFromString(const std::string& text) {
    auto n = layoutNumbers(text, false);
    if (!n) return std::nullopt;
    return Point{(*n)[0], (*n)[1]};
}

std::optional<Size> ZVSizeFromString(const std::string& text) {
    auto n = layoutNumbers(text, false);
    if (!n) return std::nullopt;
    return Size{(*n)[0], (*n)[1]};
}

std::optional<Rect> ZVRectFromString(const std::string& text) {
    auto n = layoutNumbers(text, true);
    if (!n) return std::nullopt;
    return Rect::make((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::string GLMeituLayout::countWord(int count) {
    static const char* words[] = {"two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // The check keeps the index within 0 to 7; a count of 3 reads words[1], "three". The table
    // must grow with kMaxPictures.
    if (count < kMinPictures || count > kMaxPictures) return {};
    return words[count - kMinPictures];
}

std::string GLMeituLayout::fileName(int count, int style) {
    const std::string word = countWord(count);
    if (word.empty()) return {};
    return "number_" + word + "_style_" + std::to_string(style) + ".plist";
}

std::optional<GLMeituLayout> GLMeituLayout::fromPropertyList(const Json& root, std::string* error) {
    // Ends a failed check in one return; the reason is stored only when the caller passed a place
    // for it.
    auto fail = [error](const std::string& why) -> std::optional<GLMeituLayout> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!root.is_object()) return fail("the layout is no dictionary");
    const auto info = root.find("SuperViewInfo");
    if (info == root.end() || !info->is_object() || !info->contains("size") || !(*info)["size"].is_string())
        return fail("the layout has no canvas size");
    const auto canvas = ZVSizeFromString((*info)["size"].get<std::string>());
    if (!canvas || canvas->width <= 0 || canvas->height <= 0) return fail("the layout's canvas size is unreadable");
    const auto cells = root.find("SubViewArray");
    if (cells == root.end() || !cells->is_array()) return fail("the layout has no cells");
    GLMeituLayout layout;
    layout.canvas = *canvas;
    // A bad entry returns at once and drops the cells read so far, so no caller sees half a
    // layout.
    for (const auto& entry : *cells) {
        if (!entry.is_object()) return fail("a cell of the layout is no dictionary");
        Cell cell;
        // The flag tells a missing list from an empty one: both leave the cell without points, and
        // neither is refused.
        if (const auto pts = entry.find("pointArray"); pts != entry.end()) {
            if (!pts->is_array()) return fail("a cell's points are no list");
            cell.hasPoints = true;
            for (const auto& p : *pts) {
                // The text is taken only from a string; a number or a list becomes "no point" and
                // ends in the same refusal as an unreadable text.
                auto point = p.is_string() ? ZVPointFromString(p.get<std::string>()) : std::nullopt;
                if (!point) return fail("a cell's point is unreadable");
                cell.points.push_back(*point);
            }
        }
        layout.cells.push_back(std::move(cell));
    }
    return layout;
}

// `error` is written only on failure and keeps its old content on success, so callers must judge
// by the returned value.
std::optional<GLMeituLayout> GLMeituLayout::load(int count, int style, std::string* error) {
    const std::string name = fileName(count, style);
    if (name.empty()) {
        if (error) *error = "no layouts for " + std::to_string(count) + " pictures";
        return std::nullopt;
    }
    // The bundle takes the name and the extension apart, so the six characters of ".plist" are cut
    // off. The name isn't empty here and ends in them, so the length can't wrap.
    const auto path = platform::Bundle::main().pathForResource(name.substr(0, name.size() - 6), "plist");
    if (!path) {
        if (error) *error = name + " is not in the bundle";
        return std::nullopt;
    }
    // A local reason is used because `error` may be null and because the file name is put in front
    // of it.
    std::string why;
    const auto root = platform::readPropertyListFile(*path, &why);
    if (!root) {
        if (error) *error = name + " is unreadable: " + why;
        return std::nullopt;
    }
    auto layout = fromPropertyList(*root, &why);
    if (!layout) {
        if (error) *error = name + ": " + why;
        return std::nullopt;
    }
    if (static_cast<int>(layout->cells.size()) != count) {
        // Picture i fills cell i: a layout of another size would leave cells
        // empty or pictures unshown.
        if (error)
            *error = name + " has " + std::to_string(layout->cells.size()) + " cells for " + std::to_string(count) +
                     " pictures";
        return std::nullopt;
    }
    return layout;
}
