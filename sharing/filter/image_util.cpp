/*
 * Puts a picture through a colour matrix, one pixel at a time: straight bytes are premultiplied,
 * multiplied, cut to 0..255, then divided by the new alpha. The result is a fresh picture of the
 * same size and scale; the source stays as it was.
 */
#include "sharing/filter/image_util.h"

#include <algorithm>

#include "platform/graphics/image.h"

std::shared_ptr<platform::gfx::Image> ImageUtil::imageWithImage(const platform::gfx::Image& image,
                                                                const std::array<float, 20>& m) {
    auto out = std::make_shared<platform::gfx::Image>(image.pixelWidth(), image.pixelHeight(), image.scale());
    const std::uint8_t* src = image.data();
    std::uint8_t* dst = out->data();
    const long n = static_cast<long>(image.pixelWidth()) * image.pixelHeight();
    for (long i = 0; i < n; ++i, src += 4, dst += 4) {
        // The bitmap holds premultiplied bytes; our pictures keep them straight.
        const int a = src[3];
        const double c[4] = {src[0] * a / 255, src[1] * a / 255, src[2] * a / 255, static_cast<double>(a)};
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const double s =
                m[5 * k + 4] + m[5 * k] * c[0] + m[5 * k + 1] * c[1] + m[5 * k + 2] * c[2] + m[5 * k + 3] * c[3];
            v[k] = std::clamp(static_cast<int>(s), 0, 255);
        }
        // Back to straight bytes by the new alpha: 100 at alpha 128 gives 199. Alpha 0 would
        // divide by zero, and a colour above its alpha would pass 255.
        for (int k = 0; k < 3; ++k)
            dst[k] = v[3] == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, v[k] * 255 / v[3]));
        dst[3] = static_cast<std::uint8_t>(v[3]);
    }
    return out;
}
