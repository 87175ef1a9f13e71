#pragma once
#include <array>
#include <memory>
#include <vector>

namespace platform::gfx {
class Image;
}

// A picture's colour histogram and its drawing, as the platform's area
// histogram and histogram display filters give them. Nothing in the app
// calls them.
struct TTMHistogram {
    // Per bin, the share of the picture's pixels whose red, green, blue and
    // alpha fall in it (each channel sums to 1 over the bins).
    std::vector<std::array<double, 4>> bins;
};

class TTMHistogramHelper {
public:
    TTMHistogramHelper() = delete;
    static constexpr int kMaxCount = 256;
    static constexpr int kDisplayHeight = 100;  // the display filter's default

    // `count` bins over 0..255, limited to 1..256 (0 gives 1).
    static TTMHistogram computeHistogramForImage(const platform::gfx::Image& image, int count);
    // One column per bin, kDisplayHeight rows: each of red, green and blue
    // stands as high as its share (1 fills the column), on black.
    static std::shared_ptr<platform::gfx::Image> generateHistogramImageFromDataImage(const TTMHistogram& histogram);
};
