/*
 * Sorts a picture's bytes into equal bins per channel, then paints such shares as columns rising
 * from the bottom of an opaque picture; no state is kept between the two steps.
 */
#include "sharing/filter/ttm_histogram_helper.h"

#include <algorithm>

#include "platform/graphics/image.h"

TTMHistogram TTMHistogramHelper::computeHistogramForImage(const platform::gfx::Image& image, int count) {
    count = std::clamp(count, 1, kMaxCount);
    TTMHistogram out;
    out.bins.assign(static_cast<std::size_t>(count), {0, 0, 0, 0});
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // An empty picture leaves the bins at 0, so its channels do not sum to 1.
    if (w <= 0 || h <= 0) return out;
    const std::uint8_t* p = image.data();
    const double share = 1.0 / (static_cast<double>(w) * h);
    // The index stays below count because a byte is at most 255: with 256 bins it is the byte
    // itself.
    for (long i = 0, n = static_cast<long>(w) * h; i < n; ++i, p += 4)
        for (int c = 0; c < 4; ++c) out.bins[static_cast<std::size_t>(p[c] * count / 256)][c] += share;
    return out;
}

std::shared_ptr<platform::gfx::Image> TTMHistogramHelper::generateHistogramImageFromDataImage(
    const TTMHistogram& histogram) {
    // A histogram without bins still gives one column, all black.
    const int w = std::max<int>(1, static_cast<int>(histogram.bins.size()));
    auto picture = std::make_shared<platform::gfx::Image>(w, kDisplayHeight, 1, true);
    std::uint8_t* px = picture->data();
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < kDisplayHeight; ++y) {
            std::uint8_t* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
            const int fromBottom = kDisplayHeight - 1 - y;
            for (int c = 0; c < 3; ++c) {
                const double v = x < static_cast<int>(histogram.bins.size()) ? histogram.bins[x][c] : 0;
                p[c] = fromBottom < v * kDisplayHeight ? 255 : 0;
            }
            p[3] = 255;
        }
    }
    return picture;
}
