/*
 * Compares rendered pixels with expected colours for drawing tests. One helper judges a single
 * pixel and explains a mismatch through the stream operator, while the other counts pixels that
 * stand out from a background. Both compare channel by channel, alpha included.
 */
#pragma once
// Helpers for checking pixels in drawing tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "platform/graphics/image.h"

namespace platform::gfx {

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    // The casts make the channels print as numbers; a byte-sized channel would otherwise stream as
    // a character.
    return os << "rgba(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

inline ::testing::AssertionResult near(const Pixel& got, const Pixel& want, int tolerance = 2) {
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
        d(got.a, want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not within " << tolerance << " of " << want;
}

inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kGreen{0, 255, 0, 255};
inline constexpr Pixel kBlue{0, 0, 255, 255};
inline constexpr Pixel kWhite{255, 255, 255, 255};
inline constexpr Pixel kBlack{0, 0, 0, 255};
inline constexpr Pixel kClear{0, 0, 0, 0};

// Pixels whose colour differs from `background` inside a pixel rectangle.
inline int countDiffering(const Image& img, Pixel background, int x0, int y0, int x1, int y1, int tolerance = 24) {
    int n = 0;
    // The far edges are exclusive and the rectangle is clipped to the image, so an inverted or
    // fully outside rectangle counts 0.
    for (int y = std::max(0, y0); y < std::min(img.pixelHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.pixelWidth(), x1); ++x) {
            Pixel p = img.pixelAt(x, y);
            // One channel is enough: at tolerance 24, a difference of 24 still matches and 25
            // counts.
            if (std::abs(p.r - background.r) > tolerance || std::abs(p.g - background.g) > tolerance ||
                std::abs(p.b - background.b) > tolerance || std::abs(p.a - background.a) > tolerance)
                ++n;
        }
    return n;
}

}  // namespace platform::gfx
