#pragma once
// Internal to the drawing layer: images as cairo surfaces and back.
#include <cairo.h>

#include "platform/graphics/image.h"

namespace platform::gfx {

struct ImageAccess {
    // A premultiplied ARGB32 surface of the image's pixels (cached); the
    // caller owns one reference.
    static cairo_surface_t* surface(const Image& image);
    // A new image from an ARGB32 or RGB24 surface.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale, bool opaque);
    static auto& pixels(Image& image) { return image.pixels_; }
    static void setSourceOrientation(Image& image, Orientation o) { image.sourceOrientation_ = o; }
};

}  // namespace platform::gfx
