/*
 * Keeps a bitmap as straight RGBA bytes and turns it into the premultiplied words cairo draws
 * with, and back. The bytes in pixels_ are the master copy; ImageAccess::surface builds the cairo
 * version on the first draw and caches it in surface_ under surfaceMutex_. Whatever changes the
 * pixels has to drop that cache, as data(), assignment and draw do, or later draws show the old
 * picture. Resizing and drawing go through a Context, which hands back a new Image, while cropping
 * and turning copy whole pixels directly and so lose nothing.
 */
#include "platform/graphics/image.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/graphics/context.h"
#include "platform/graphics/image_surface.h"

namespace platform::gfx {

namespace {

// The callers pass a width or height as hi, not that minus one, because the result also serves as
// the exclusive end of a pixel range.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// One row of cairo's native-endian 0x??RRGGBB words as the bytes R, G, B,
// 255: red and blue swapped on a little-endian machine. Vectorised (a whole
// share picture is two million pixels), which -O2 alone does not do here.
[[gnu::optimize("tree-vectorize")]] void opaqueRowToRgba(const std::uint32_t* src, std::uint32_t* dst, int n) {
    static_assert(std::endian::native == std::endian::little, "the byte swap assumes a little-endian machine");
    for (int x = 0; x < n; ++x) {
        const std::uint32_t v = src[x];
        dst[x] = 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
    }
}

}  // namespace

// Negative sizes give an empty image, and a scale that is not positive becomes 1, so size() can
// divide by it. The explicit 0 fill is needed: the vector's allocator leaves bytes unset when no
// value is given. Widening to size_t comes before the multiplication, so the byte count is not
// computed in int.
Image::Image(int pixelWidth, int pixelHeight, double scale, bool opaque)
    : width_(std::max(0, pixelWidth)), height_(std::max(0, pixelHeight)), stride_(width_ * 4),
      scale_(scale > 0 ? scale : 1), opaque_(opaque), pixels_(static_cast<size_t>(width_) * height_ * 4, 0) {
    if (opaque_)
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

// With no fill value the allocator runs its empty construct and the bytes stay indeterminate. A
// caller must write all of them, clear pixels included, before the image is read.
Image::Image(int pixelWidth, int pixelHeight, double scale, bool opaque, Unfilled)
    : width_(std::max(0, pixelWidth)), height_(std::max(0, pixelHeight)), stride_(width_ * 4),
      scale_(scale > 0 ? scale : 1), opaque_(opaque), pixels_(static_cast<size_t>(width_) * height_ * 4) {}

// Written by hand because the mutex cannot be copied. The cached surface is left behind, so the
// copy makes its own on its first draw. A new field has to be added both here and in operator=.
Image::Image(const Image& o)
    : width_(o.width_), height_(o.height_), stride_(o.stride_), scale_(o.scale_), opaque_(o.opaque_),
      resizable_(o.resizable_), caps_(o.caps_), sourceOrientation_(o.sourceOrientation_), pixels_(o.pixels_) {}

Image& Image::operator=(const Image& o) {
    if (this == &o) return *this;
    width_ = o.width_;
    height_ = o.height_;
    stride_ = o.stride_;
    scale_ = o.scale_;
    opaque_ = o.opaque_;
    resizable_ = o.resizable_;
    caps_ = o.caps_;
    sourceOrientation_ = o.sourceOrientation_;
    pixels_ = o.pixels_;
    std::lock_guard lock(surfaceMutex_);
    // The cached surface still shows the replaced pixels.
    surface_.reset();
    return *this;
}

Image::~Image() = default;

std::uint8_t* Image::data() {
    std::lock_guard lock(surfaceMutex_);
    // This gives up just the image's own reference. A surface already handed out by
    // ImageAccess::surface lives on, with the old pixels, until its holder releases it.
    surface_.reset();
    return pixels_.data();
}

std::shared_ptr<Image> Image::filled(Size size, Color color, double scale) {
    // Repeated here although the constructor does the same, since the pixel size below is computed
    // from the scale first.
    if (scale <= 0) scale = 1;
    // Part pixels round up: 10.2 points at scale 2 are 20.4, so 21 pixels. The small subtraction
    // absorbs floating-point noise: 100 * 1.1 comes out just above 110 and would otherwise give
    // 111.
    auto img = std::make_shared<Image>(static_cast<int>(std::ceil(size.width * scale - 1e-9)),
                                       static_cast<int>(std::ceil(size.height * scale - 1e-9)), scale, color.a >= 1);
    // Clamping first keeps the cast to a byte in range; 0.5 becomes 127.5 and rounds to 128.
    Pixel p{static_cast<std::uint8_t>(std::lround(std::clamp(color.r, 0.0, 1.0) * 255)),
            static_cast<std::uint8_t>(std::lround(std::clamp(color.g, 0.0, 1.0) * 255)),
            static_cast<std::uint8_t>(std::lround(std::clamp(color.b, 0.0, 1.0) * 255)),
            static_cast<std::uint8_t>(std::lround(std::clamp(color.a, 0.0, 1.0) * 255))};
    auto* d = img->data();
    for (size_t i = 0; i + 3 < img->pixels_.size(); i += 4) {
        d[i] = p.r;
        d[i + 1] = p.g;
        d[i + 2] = p.b;
        d[i + 3] = p.a;
    }
    return img;
}

Pixel Image::pixelAt(int x, int y) const {
    // Outside the image the answer is a transparent black pixel, the same as a clear pixel inside.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = pixels_.data() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Pixel px) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Going through data() drops the cached surface and takes the lock on each call, so a loop
    // over many pixels is cheaper with one data() pointer.
    std::uint8_t* p = data() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 4;
    p[0] = px.r;
    p[1] = px.g;
    p[2] = px.b;
    p[3] = px.a;
}

Pixel Image::averageColor(int x, int y, int w, int h) const {
    // Both corners are clamped, so a rectangle partly outside is averaged over its inner part
    // alone.
    int x0 = clampInt(x, 0, width_), y0 = clampInt(y, 0, height_);
    int x1 = clampInt(x + w, 0, width_), y1 = clampInt(y + h, 0, height_);
    double sum[4] = {0, 0, 0, 0};
    long n = 0;
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const std::uint8_t* p = pixels_.data() + static_cast<size_t>(yy) * stride_ + static_cast<size_t>(xx) * 4;
            for (int k = 0; k < 4; ++k) sum[k] += p[k];
            ++n;
        }
    // An empty or fully outside rectangle gives transparent black instead of a division by zero.
    if (n == 0) return {};
    // Colour is not weighted by alpha: opaque red next to a clear black pixel averages to 128, 0,
    // 0, 128.
    auto avg = [&](int k) { return static_cast<std::uint8_t>(std::lround(sum[k] / n)); };
    return {avg(0), avg(1), avg(2), avg(3)};
}

std::shared_ptr<Image> Image::copy() const { return std::make_shared<Image>(*this); }

std::shared_ptr<Image> Image::withScale(double scale) const {
    auto img = copy();
    // The pixels stay and the size in points changes: 200 pixels measure 100 points at scale 2 and
    // 200 points at scale 1.
    img->scale_ = scale > 0 ? scale : 1;
    return img;
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& capInsets) const {
    auto img = copy();
    img->resizable_ = true;
    img->caps_ = capInsets;
    return img;
}

std::shared_ptr<Image> Image::resized(Size size, ContentMode mode) const {
    if (size.width <= 0 || size.height <= 0) return nullptr;
    Context ctx(size, scale_, false);
    // A resizable image would keep its caps unstretched; clearing the flag on a copy makes the
    // whole picture scale evenly.
    Image plain(*this);
    plain.resizable_ = false;
    ctx.drawImage(plain, Rect{{0, 0}, size}, mode);
    auto out = ctx.image();
    // Fit and Center can leave clear borders around the picture, so opacity carries over just for
    // the two modes that cover the whole target.
    out->opaque_ = opaque_ && (mode == ContentMode::ScaleToFill || mode == ContentMode::ScaleAspectFill);
    return out;
}

std::shared_ptr<Image> Image::scaledToMaxPixels(int maxPixels) const {
    int longer = std::max(width_, height_);
    if (maxPixels <= 0 || longer <= maxPixels) return copy();
    double f = static_cast<double>(maxPixels) / longer;
    // Dividing by scale_ gives points, which resized() turns back into pixels. 4000 x 3000 at
    // scale 2 with a limit of 1000 has f = 0.25, so 1000 x 750 pixels or 500 x 375 points. The
    // minimum of 1 keeps a very thin picture from rounding to 0, for which resized() returns
    // nullptr.
    Size target{std::max(1.0, std::round(width_ * f)) / scale_, std::max(1.0, std::round(height_ * f)) / scale_};
    return resized(target, ContentMode::ScaleToFill);
}

std::shared_ptr<Image> Image::cropped(const Rect& rect) const {
    // Edges move outwards to whole pixels: at scale 2, 1.25 to 3.25 points is 2.5 to 6.5, so
    // columns 2 up to but not including 7. The 1e-9 keeps noise around a whole number from adding
    // a row or column.
    int x0 = clampInt(static_cast<int>(std::floor(rect.minX() * scale_ + 1e-9)), 0, width_);
    int y0 = clampInt(static_cast<int>(std::floor(rect.minY() * scale_ + 1e-9)), 0, height_);
    int x1 = clampInt(static_cast<int>(std::ceil(rect.maxX() * scale_ - 1e-9)), 0, width_);
    int y1 = clampInt(static_cast<int>(std::ceil(rect.maxY() * scale_ - 1e-9)), 0, height_);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    // Built afresh, so caps and source orientation return to their defaults.
    auto out = std::make_shared<Image>(x1 - x0, y1 - y0, scale_, opaque_);
    for (int y = y0; y < y1; ++y)
        std::memcpy(out->pixels_.data() + static_cast<size_t>(y - y0) * out->stride_,
                    pixels_.data() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x0) * 4,
                    static_cast<size_t>(x1 - x0) * 4);
    return out;
}

std::shared_ptr<Image> Image::oriented(Orientation o) const {
    // These four exchange rows and columns, so the result's width is the source's height.
    bool swap = o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
                o == Orientation::RightMirrored;
    int w = swap ? height_ : width_, h = swap ? width_ : height_;
    auto out = std::make_shared<Image>(w, h, scale_, opaque_);
    const auto* src = reinterpret_cast<const std::uint32_t*>(pixels_.data());
    auto* dst = reinterpret_cast<std::uint32_t*>(out->pixels_.data());
    // For each destination pixel (x, y), the source pixel it shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Right on a 3 x 2 source makes a 2 x 3 result: (0, 0) reads source (0, 1), bottom
            // left, and (1, 0) reads (0, 0), top left, which is a clockwise quarter turn.
            int sx = x, sy = y;
            switch (o) {
                case Orientation::Up: break;
                case Orientation::UpMirrored: sx = width_ - 1 - x; break;
                case Orientation::Down:
                    sx = width_ - 1 - x;
                    sy = height_ - 1 - y;
                    break;
                case Orientation::DownMirrored: sy = height_ - 1 - y; break;
                case Orientation::LeftMirrored:
                    sx = y;
                    sy = x;
                    break;  // transpose
                case Orientation::Right:
                    sx = y;
                    sy = height_ - 1 - x;
                    break;  // 90 cw
                case Orientation::RightMirrored:
                    sx = width_ - 1 - y;
                    sy = height_ - 1 - x;
                    break;  // transverse
                case Orientation::Left:
                    sx = width_ - 1 - y;
                    sy = x;
                    break;  // 90 ccw
            }
            dst[static_cast<size_t>(y) * w + x] = src[static_cast<size_t>(sy) * width_ + sx];
        }
    return out;
}

void Image::draw(const Image& image, const Rect& rect, double alpha) {
    Context ctx(*this);
    ctx.drawImage(image, rect, alpha);
    auto result = ctx.image();
    std::lock_guard lock(surfaceMutex_);
    surface_.reset();
    // Just the bytes are taken over; width_, height_ and stride_ stay, so the context's picture
    // must have this image's pixel size.
    pixels_ = std::move(result->pixels_);
}

// --- cairo surfaces

cairo_surface_t* ImageAccess::surface(const Image& image) {
    // Held during the whole conversion, so two threads drawing the same image for the first time
    // build one surface between them.
    std::lock_guard lock(image.surfaceMutex_);
    if (!image.surface_) {
        // An empty image gets a 1 x 1 surface that stays clear, as the loops below then copy
        // nothing.
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, image.width_), std::max(1, image.height_));
        cairo_surface_flush(s);
        unsigned char* dst = cairo_image_surface_get_data(s);
        // Cairo chooses its own row length, which need not equal the image's stride_.
        int dstStride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < image.height_; ++y) {
            const std::uint8_t* sp = image.pixels_.data() + static_cast<size_t>(y) * image.stride_;
            auto* dp = reinterpret_cast<std::uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
            for (int x = 0; x < image.width_; ++x, sp += 4) {
                std::uint32_t a = sp[3];
                if (a == 255) {  // most pixels: nothing to multiply
                    dp[x] = 0xff000000u | (std::uint32_t{sp[0]} << 16) | (std::uint32_t{sp[1]} << 8) | sp[2];
                    continue;
                }
                // Adding 127 rounds to nearest: 200 at alpha 128 gives 100. A channel cannot
                // exceed a, which premultiplied data requires.
                std::uint32_t r = (sp[0] * a + 127) / 255, g = (sp[1] * a + 127) / 255, b = (sp[2] * a + 127) / 255;
                dp[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        // Cairo has to be told about pixels written behind its back, as it had to be flushed
        // before they were touched.
        cairo_surface_mark_dirty(s);
        image.surface_ =
            std::shared_ptr<void>(s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    }
    // The extra reference keeps the surface alive for the caller even if the cache is dropped
    // meanwhile; the caller must destroy it.
    return cairo_surface_reference(static_cast<cairo_surface_t*>(image.surface_.get()));
}

std::shared_ptr<Image> ImageAccess::fromSurface(cairo_surface_t* s, double scale, bool opaque) {
    // Finishes pending drawing so the memory read below is current. The surface itself stays the
    // caller's to destroy.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    bool rgb24 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    const unsigned char* src = cairo_image_surface_get_data(s);
    // Plain new, because make_shared cannot reach the private constructor. The loops below fill
    // each pixel, as Unfilled demands.
    auto img = std::shared_ptr<Image>(new Image(w, h, scale, opaque, Image::Unfilled{}));
    std::uint8_t* dst = img->pixels_.data();
    // Cairo's native-endian 0xAARRGGBB to the bytes R, G, B, A: the same
    // word with red and blue swapped on a little-endian machine. Opaque
    // pixels (all of an RGB24 surface, most of a drawing) need no division.
    const auto straight = [](std::uint32_t v, std::uint32_t a) {
        return (a << 24) | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
    };
    for (int y = 0; y < h; ++y) {
        const auto* sp = reinterpret_cast<const std::uint32_t*>(src + static_cast<size_t>(y) * stride);
        std::uint8_t* dp = dst + static_cast<size_t>(y) * img->stride_;
        if (rgb24) {
            opaqueRowToRgba(sp, reinterpret_cast<std::uint32_t*>(dp), w);
            continue;
        }
        for (int x = 0; x < w; ++x, dp += 4) {
            std::uint32_t v = sp[x];
            std::uint32_t a = v >> 24;
            // Stays 0 for a fully clear pixel, which avoids dividing by zero alpha and still
            // writes the unset memory.
            std::uint32_t word = 0;
            if (a == 255) {
                word = straight(v, 255);
            } else if (a != 0) {
                std::uint32_t r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
                // Undoes the premultiplication with rounding: 100 at alpha 128 gives 199, so a 200
                // that went through surface() comes back one lower. The cap handles a channel
                // larger than its alpha.
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
                word = (a << 24) | (b << 16) | (g << 8) | r;
            }
            std::memcpy(dp, &word, 4);
        }
    }
    return img;
}

}  // namespace platform::gfx
