#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform::gfx {

// EXIF orientation of stored pixels (how to turn them to show them upright).
enum class Orientation {
    Up = 1,
    UpMirrored = 2,
    Down = 3,
    DownMirrored = 4,
    LeftMirrored = 5,
    Right = 6,
    RightMirrored = 7,
    Left = 8
};

// One pixel, straight (not premultiplied) 8-bit RGBA.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

// A bitmap: pixelWidth x pixelHeight pixels shown at `scale` pixels per point.
// Pixels are straight (not premultiplied) RGBA, 8 bits each, rows
// `bytesPerRow()` apart. Drawing keeps a converted copy; writing through the
// non-const data() drops it, so take data() again after the image was drawn.
class Image {
public:
    // A transparent (or, when opaque, black) bitmap.
    Image(int pixelWidth, int pixelHeight, double scale = 1, bool opaque = false);
    Image(const Image& other);
    Image& operator=(const Image& other);
    ~Image();

    // PNG or JPEG from bytes or a file; nullptr when the data is not a picture.
    // JPEG pixels are turned upright from their EXIF orientation. A file
    // named "x@2x.png" gets scale 2 unless a scale is given.
    static std::shared_ptr<Image> decode(const void* data, size_t size, double scale = 1);
    static std::shared_ptr<Image> decode(std::string_view bytes, double scale = 1);
    static std::shared_ptr<Image> decode(const std::vector<std::uint8_t>& bytes, double scale = 1);
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path, double scale = 0);
    // A width x height (points) image filled with one colour.
    static std::shared_ptr<Image> filled(Size size, Color color, double scale = 1);

    // Encoded bytes; empty on failure. Quality 0..1.
    std::vector<std::uint8_t> pngData() const;
    std::vector<std::uint8_t> jpegData(double quality = 0.9) const;
    bool writePng(const std::filesystem::path& path) const;
    bool writeJpeg(const std::filesystem::path& path, double quality = 0.9) const;

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    Size size() const { return {width_ / scale_, height_ / scale_}; }
    bool isOpaque() const { return opaque_; }
    // The EXIF orientation the source file carried (pixels are already upright).
    Orientation sourceOrientation() const { return sourceOrientation_; }

    int bytesPerRow() const { return stride_; }
    std::uint8_t* data();
    const std::uint8_t* data() const { return pixels_.data(); }

    Pixel pixelAt(int x, int y) const;
    void setPixel(int x, int y, Pixel p);
    // Mean colour of a rectangle in pixels (tests and colour picking).
    Pixel averageColor(int x, int y, int w, int h) const;

    // New images; `this` is left as it is.
    std::shared_ptr<Image> copy() const;
    // To a size in points (at this image's scale); aspect-kept modes fit or fill.
    std::shared_ptr<Image> resized(Size size, ContentMode mode = ContentMode::ScaleToFill) const;
    // To at most maxPixels on the longer side, aspect kept (never enlarged).
    std::shared_ptr<Image> scaledToMaxPixels(int maxPixels) const;
    // A rectangle in points, clamped to the image.
    std::shared_ptr<Image> cropped(const Rect& rect) const;
    // Applies an orientation to the pixels (Right = 90 degrees clockwise).
    std::shared_ptr<Image> oriented(Orientation o) const;
    std::shared_ptr<Image> withScale(double scale) const;
    // Marks an image as opaque (no alpha) or not; JPEG decodes are opaque.
    void setOpaque(bool opaque) { opaque_ = opaque; }

    // Stretchable caps: drawn into a larger rectangle, the insets (points)
    // keep their size and the middle stretches (a nine-patch).
    std::shared_ptr<Image> resizable(const EdgeInsets& capInsets) const;
    bool isResizable() const { return resizable_; }
    const EdgeInsets& capInsets() const { return caps_; }

    // Draws `image` into this bitmap at a rectangle in this image's points.
    void draw(const Image& image, const Rect& rect, double alpha = 1);

private:
    int width_ = 0, height_ = 0, stride_ = 0;
    double scale_ = 1;
    bool opaque_ = false;
    bool resizable_ = false;
    EdgeInsets caps_;
    Orientation sourceOrientation_ = Orientation::Up;
    // Bytes a constructor leaves to be filled are not zeroed first: a
    // drawing's picture (8 MB for a share picture) is written over whole.
    template <class T>
    struct UninitializedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UninitializedAllocator<U>;
        };
        using std::allocator<T>::allocator;
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    struct Unfilled {};
    // Pixels left unset, for a caller that writes every one of them.
    Image(int pixelWidth, int pixelHeight, double scale, bool opaque, Unfilled);
    std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> pixels_;
    // Premultiplied copy for cairo, made on first draw (see drawing.cpp).
    mutable std::shared_ptr<void> surface_;
    mutable std::mutex surfaceMutex_;
    friend struct ImageAccess;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace platform::gfx
