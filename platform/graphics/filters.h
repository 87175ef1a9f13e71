#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/image.h"

namespace platform::gfx {

// CPU photo filters over straight RGBA pixels. Each returns a new image.

// out_k = m[5k] r + m[5k+1] g + m[5k+2] b + m[5k+3] a + m[5k+4] (0..255 units).
// Rows of the matrix give R', G', B', A'.
using ColorMatrix = std::array<float, 20>;
std::shared_ptr<Image> applyColorMatrix(const Image& image, const ColorMatrix& m);

// A 256-entry lookup per channel.
struct ToneCurve {
    std::array<std::uint8_t, 256> r, g, b;
    static ToneCurve identity();
    // A smooth (monotone cubic) curve through control points in 0..1 for all
    // three channels, or per channel.
    static ToneCurve fromPoints(const std::vector<std::pair<double, double>>& rgb);
    static ToneCurve fromPoints(const std::vector<std::pair<double, double>>& red,
                                const std::vector<std::pair<double, double>>& green,
                                const std::vector<std::pair<double, double>>& blue);
    // This curve, then `after`.
    ToneCurve then(const ToneCurve& after) const;
};
std::shared_ptr<Image> applyToneCurve(const Image& image, const ToneCurve& curve);

enum class Blend { Normal, Multiply, Screen, Overlay, SoftLight, Darken, Lighten };
// A flat colour blended over every pixel with `opacity`; alpha kept.
std::shared_ptr<Image> blendColor(const Image& image, Color color, Blend mode, double opacity = 1);
// Radial vignette darkening the corners by `strength` (0..1).
std::shared_ptr<Image> vignette(const Image& image, double strength, double radius = 0.75);

// Named colour matrices.
ColorMatrix saturationMatrix(double s);  // 0 = grey, 1 = unchanged
ColorMatrix brightnessMatrix(double b);  // add b (-1..1) to every channel
ColorMatrix contrastMatrix(double c);    // 1 = unchanged
ColorMatrix sepiaMatrix(double amount);  // 0..1
ColorMatrix multiply(const ColorMatrix& first, const ColorMatrix& then);

// Grey copy by a luma sum (0.299, 0.587, 0.114); alpha kept.
std::shared_ptr<Image> grayscale(const Image& image);

// Box blur approximating a gaussian of `radius` points.
std::shared_ptr<Image> blur(const Image& image, double radius);
// In place on an 8-bit plane (used for shadows).
void boxBlurAlpha(std::uint8_t* plane, int width, int height, int radius, int passes);

// One step of a photo look: a table per channel (tone curves and flat
// colour blends), a colour matrix, a vignette or a grey copy.
struct LookStage {
    enum class Kind { Table, Matrix, Vignette, Gray };
    Kind kind = Kind::Table;
    ToneCurve table = ToneCurve::identity();
    ColorMatrix m{};
    Color color;
    Blend mode = Blend::Normal;
    double amount = 0, radius = 0.75;  // blend opacity or vignette strength
    static LookStage curve(const ToneCurve& c);
    static LookStage blend(Color color, Blend mode, double opacity);
    static LookStage matrix(const ColorMatrix& m);
    static LookStage vignette(double strength, double radius = 0.75);
    static LookStage gray();
};
// The stages of a look, in order (none for look 0 and unknown numbers).
std::vector<LookStage> lookStages(int look);
// One stage alone, through the filters above.
std::shared_ptr<Image> applyStage(const Image& image, const LookStage& stage);

// Photo looks by number: 0 none, 1 Amaro, 2 Rise, 3 Hudson, 4 X-Pro II,
// 5 Sierra, 6 Lo-Fi, 7 Earlybird, 8 Sutro, 9 Toaster, 10 Brannan,
// 11 Inkwell, 12 Walden, 13 Hefe, 14 Valencia, 15 Nashville, 16 1977,
// 17 Lord Kelvin. Unknown numbers give an unchanged copy. The stages run in
// one pass over the pixels (the same pixels as stage after stage), large
// pictures on several threads: a 12-megapixel photo within a second.
std::shared_ptr<Image> applyLook(const Image& image, int look);
const char* lookName(int look);

}  // namespace platform::gfx
