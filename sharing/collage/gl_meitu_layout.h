#pragma once
// A collage layout as the app ships it: "number_<count>_style_<n>.plist" in
// the main bundle (count "two" ... "nine"). The canvas ("SuperViewInfo" /
// "size", "{W, H}") and one cell per picture ("SubViewArray", in picture
// order), each a list of "{x, y}" points: two give the bounding rectangle,
// three or more a polygon. A file is taken only whole: a canvas of positive
// size and every point readable; anything else is refused with the reason.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/runtime/json_fwd.h"

// "{x, y}", "{W, H}" and "{{x, y}, {w, h}}" (blanks optional, fractions
// allowed); none for any other text.
std::optional<platform::Point> ZVPointFromString(const std::string& text);
std::optional<platform::Size> ZVSizeFromString(const std::string& text);
std::optional<platform::Rect> ZVRectFromString(const std::string& text);

struct GLMeituLayout {
    struct Cell {
        // Empty when the entry has no "pointArray": a cell of no size and no shape.
        std::vector<platform::Point> points;
        bool hasPoints = false;
    };
    platform::Size canvas;
    std::vector<Cell> cells;

    static constexpr int kMinPictures = 2;
    static constexpr int kMaxPictures = 9;
    // "two" ... "nine"; empty outside 2 to 9.
    static std::string countWord(int count);
    // "number_<word>_style_<n>.plist"; empty for a count without a word.
    static std::string fileName(int count, int style);

    // The parsed layout, or none with `error` set.
    static std::optional<GLMeituLayout> fromPropertyList(const Json& root, std::string* error = nullptr);
    // The bundle's file for `count` pictures in `style`, checked to hold
    // exactly `count` cells.
    static std::optional<GLMeituLayout> load(int count, int style, std::string* error = nullptr);
};
