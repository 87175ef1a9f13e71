/*
 * Makes new pictures out of existing ones by drawing into an off-screen context, by cropping, or
 * by filtering pixel values. No state is kept between calls, and a null source image gives null
 * (or a pair of nulls) before any work starts. Where a context is used, its scale sets the pixel
 * density: the screen's for shrinking and splitting, a fixed 2 for centring, the source's own for
 * the fitted pictures. The blur unpacks the pixels into a float buffer, runs kitBoxPass over it in
 * both directions, and packs the result into a copy.
 */
#include "shell/uikit/kit_image_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/render/render.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/ui/window.h"
#include "shell/uikit/kit_helpers.h"

using platform::Rect;
using platform::Size;
using platform::gfx::Context;
using platform::gfx::Image;

namespace {

double kitScreenScale() { return platform::ui::Screen::scale(); }

// One pass of a box filter of odd width along rows (horizontal) or columns,
// the edge pixels repeated beyond the border.
void kitBoxPass(std::vector<float>& px, int w, int h, int box, bool horizontal) {
    // The window holds 2r + 1 samples, which equals box only when box is odd; an even box would
    // divide the sum by one too few.
    const int r = box / 2;
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    // Results collect here and are copied back when the line is done, because the sliding sum
    // still has to subtract unfiltered values behind the current pixel.
    std::vector<float> line(static_cast<size_t>(n) * 4);
    for (int l = 0; l < lines; ++l) {
        // Maps a position along the current line to its pixel, so that one loop serves rows and
        // columns alike.
        auto at = [&](int i) -> float* {
            int x = horizontal ? i : l, y = horizontal ? l : i;
            return &px[(static_cast<size_t>(y) * w + x) * 4];
        };
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // Fills the window centred on pixel 0. With box 3 the samples are 0, 0 and 1, as
            // position -1 is clamped to the edge.
            for (int k = -r; k <= r; ++k) sum += at(std::clamp(k, 0, n - 1))[c];
            for (int i = 0; i < n; ++i) {
                line[static_cast<size_t>(i) * 4 + c] = sum / static_cast<float>(box);
                // Slides the window one pixel on by adding the sample that enters and dropping the
                // one that leaves, so the cost per pixel does not grow with box. With r = 1 and i
                // = 0, sample 2 enters and one copy of sample 0 leaves, which turns 0, 0, 1 into
                // 0, 1, 2.
                sum += at(std::min(i + r + 1, n - 1))[c] - at(std::max(i - r, 0))[c];
            }
        }
        for (int i = 0; i < n; ++i) std::copy_n(&line[static_cast<size_t>(i) * 4], 4, at(i));
    }
}

}  // namespace

UIImageHelp::ImagePtr UIImageHelp::updateImageOrientation(const ImagePtr& image,
                                                          platform::gfx::Orientation orientation) {
    if (!image || orientation == platform::gfx::Orientation::Up) return image;
    return image->oriented(orientation);
}

UIImageHelp::ImagePtr UIImageHelp::shrinkImage(const ImagePtr& image, Size size) {
    if (!image) return nullptr;
    Context ctx(size, kitScreenScale());
    ctx.drawImage(*image, Rect{0, 0, size.width, size.height});
    return ctx.image();
}

UIImageHelp::ImagePtr UIImageHelp::imageNoCache(const std::string& name) {
    // No separator is inserted, so the folder path has to end in one or the name has to begin with
    // one.
    return Image::fromFile(platform::Bundle::main().path() + name);
}

UIImageHelp::ImagePtr UIImageHelp::stretchableImage(const ImagePtr& image, const platform::EdgeInsets& edgeInsets) {
    if (!image) return nullptr;
    // Only the left and top insets are read; right and bottom follow from the image size so that
    // one point is left to stretch. A width of 40 with a left cap of 12 gives a right cap of 27,
    // and an image too small for that gets 0.
    const double left = edgeInsets.left < 1 ? 12 : edgeInsets.left;
    const double top = edgeInsets.top < 1 ? 12 : edgeInsets.top;
    const Size s = image->size();
    // A left and a top cap; the point after each stretches.
    return image->resizable({top, left, std::max(0.0, s.height - top - 1), std::max(0.0, s.width - left - 1)});
}

UIImageHelp::ImagePtr UIImageHelp::imageFromBundle(const std::string& bundle, const std::string& path,
                                                   const std::string& imageName) {
    std::string file =
        platform::files::join(platform::files::join(platform::Bundle::main().path() + bundle, path), imageName);
    MSLOG_INFO("xxxxxx %@", file);
    return Image::fromFile(file);
}

UIImageHelp::ImagePtr UIImageHelp::imageWithView(platform::ui::View& view, const Rect& rect) {
    (void)rect;  // the snapshot takes the view's own frame size
    return platform::render::renderView(view);
}

UIImageHelp::ImagePtr UIImageHelp::imageWithWindowRect(const Rect& rect) {
    platform::ui::Window* window = platform::ui::Window::keyWindow();
    if (!window) return nullptr;
    auto whole = platform::render::renderWindow(*window);
    return whole ? whole->cropped(Rect{0, 0, rect.size.width, rect.size.height}) : nullptr;
}

UIImageHelp::ImagePtr UIImageHelp::imageWithImageCenterSimple(const ImagePtr& image, Size size) {
    if (!image) return nullptr;
    const Size s = image->size();
    Context ctx(size, 2);
    // The origin is half the size difference, negative where the image is larger: a 100-point-wide
    // image on a 60-point canvas starts at x -20 and loses 20 points on both sides.
    ctx.drawImage(*image, Rect{-(s.width - size.width) / 2, -(s.height - size.height) / 2, s.width, s.height});
    return ctx.image();
}

UIImageHelp::ImagePtr UIImageHelp::croppedImageCenterSimple(const ImagePtr& image, Size size) {
    // Sizes of zero or less are turned away here because the aspect ratio divides by the height,
    // and the cut below divides by the ratio.
    if (!image || size.width <= 0 || size.height <= 0) return nullptr;
    const Size s = image->size();
    const double aspect = size.width / size.height;
    // An image wider than the target ratio keeps its full height, otherwise its full width. 400 x
    // 300 cut to a square gives 300 x 300 taken from x 50.
    Size cut = s.width / s.height > aspect ? Size{s.height * aspect, s.height} : Size{s.width, s.width / aspect};
    auto result = image->cropped(Rect{(s.width - cut.width) / 2, (s.height - cut.height) / 2, cut.width, cut.height});
    MSLOG_INFO("------- result.size: %@",
               std::to_string(result->size().width) + "x" + std::to_string(result->size().height));
    return result;
}

KitImagePtr UIImageCut::clipImageWithScaleWithsize(const KitImagePtr& image, Size size) {
    if (!image) return nullptr;
    Context ctx(size, image->scale());
    ctx.drawImage(*image, Rect{0, 0, size.width, size.height}, platform::gfx::ContentMode::ScaleAspectFit);
    return ctx.image();
}

KitImagePtr UIImageCut::clipImageWithScaleWithsize(const KitImagePtr& image, Size size, double roundedCornerImage,
                                                   double borderSize) {
    if (!image) return nullptr;
    Context ctx(size, image->scale());
    const Rect all{0, 0, size.width, size.height};
    // The rounded clip is confined to the picture; restoring it lets the border be stroked
    // unclipped.
    ctx.save();
    ctx.clip(platform::gfx::Path::roundedRect(all, roundedCornerImage));
    ctx.drawImage(*image, all, platform::gfx::ContentMode::ScaleAspectFit);
    ctx.restore();
    if (borderSize > 0) {
        ctx.setStrokeColor(platform::Color::white());
        ctx.setLineWidth(borderSize);
        // A stroke lies half on either side of its path, so the path moves in by half the line
        // width to keep the border within the canvas. Border 4 with radius 10 gives an inset of 2
        // and a path radius of 8.
        const double in = borderSize / 2;
        ctx.stroke(platform::gfx::Path::roundedRect(Rect{in, in, size.width - borderSize, size.height - borderSize},
                                                    std::max(0.0, roundedCornerImage - in)));
    }
    return ctx.image();
}

std::pair<KitImagePtr, KitImagePtr> UIImageSplitImageIntoTwoParts::splitImageIntoTwoParts(const KitImagePtr& image) {
    if (!image) return {nullptr, nullptr};
    const Size s = image->size();
    std::vector<platform::Point> zigzag;
    for (int i = 0; i <= 10; ++i) {
        // Even points lie left of the centre line and odd ones right, so a 200-point width
        // alternates between x 90 and x 110, starting and ending at 90.
        double dx = (i % 2 == 0 ? -1 : 1) * s.width / 20;
        zigzag.push_back({s.width / 2 + dx, s.height * i / 10});
    }
    // Outlines the area between one side edge and the zig-zag: sideX 0 keeps the left part, the
    // full width the right. Both pieces use the same points, so their cut edges match. The clip
    // has to be set before the image is drawn.
    auto piece = [&](double sideX) {
        Context ctx(s, kitScreenScale());
        ctx.beginPath();
        ctx.moveTo({sideX, 0});
        for (const auto& p : zigzag) ctx.lineTo(p);
        ctx.lineTo({sideX, s.height});
        ctx.closePath();
        ctx.clip();
        ctx.drawImage(*image, Rect{0, 0, s.width, s.height});
        return ctx.image();
    };
    return {piece(0), piece(s.width)};
}

int UIImageViewDim::boxWidthForBlurLevel(double blurLevel) {
    // The subtraction makes the width odd, as kitBoxPass needs: level 0.5 gives 50 and then 49,
    // level 0.25 gives 25 and then 23. NaN fails the comparisons and also falls back to 50.
    int c = blurLevel >= 0.1 && blurLevel <= 2 ? static_cast<int>(blurLevel * 100) : 50;
    return c - 1 - c % 2;
}

KitImagePtr UIImageViewDim::blurryImage(const KitImagePtr& image, double blurLevel) {
    if (!image) return nullptr;
    const int box = boxWidthForBlurLevel(blurLevel);
    const int w = image->pixelWidth(), h = image->pixelHeight();
    auto out = image->copy();
    if (w == 0 || h == 0 || box < 2) return out;
    std::vector<float> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = image->pixelAt(x, y);
            float* d = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Premultiplied while blurring, so clear pixels add no colour.
            float a = p.a / 255.0f;
            // Alpha itself stays on the 0 to 255 scale and is blurred as a fourth channel, so the
            // colours can be divided by the blurred alpha afterwards.
            d[0] = p.r * a, d[1] = p.g * a, d[2] = p.b * a, d[3] = p.a;
        }
    // A horizontal and a vertical run together act as a square box, and three rounds of it come
    // close to a Gaussian blur.
    for (int pass = 0; pass < 3; ++pass) {
        kitBoxPass(px, w, h, box, true);
        kitBoxPass(px, w, h, box, false);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* d = &px[(static_cast<size_t>(y) * w + x) * 4];
            float a = d[3] / 255.0f;
            // Undoes the premultiplication: red 200 at alpha 128 was stored as about 100.4 and
            // returns as 200. Zero alpha gives 0 instead of a division by zero.
            auto ch = [&](float v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(a > 0 ? v / a : 0.0f), 0L, 255L));
            };
            out->setPixel(
                x, y,
                {ch(d[0]), ch(d[1]), ch(d[2]), static_cast<std::uint8_t>(std::clamp(std::lround(d[3]), 0L, 255L))});
        }
    return out;
}
