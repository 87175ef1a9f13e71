#pragma once
#include <array>
#include <memory>

namespace platform::gfx {
class Image;
}

// A colour matrix over a picture's 8-bit premultiplied RGBA bytes. Nothing
// in the app calls it (the editor's looks go through the photo-filter engine).
class ImageUtil {
public:
    ImageUtil() = delete;
    // Each pixel's bytes c0..c3 become n_k = m[5k+4] + m[5k]*c0 + m[5k+1]*c1
    // + m[5k+2]*c2 + m[5k+3]*c3, cut to whole numbers within 0..255.
    static std::shared_ptr<platform::gfx::Image> imageWithImage(const platform::gfx::Image& image,
                                                                const std::array<float, 20>& matrix);
};
