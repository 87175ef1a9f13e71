/*
 * Recolours, darkens and blurs 8-bit RGBA pixels on the CPU; the image filters leave their source
 * alone and hand back a changed copy. Tone curves and flat colour blends are worked out once as
 * 256-entry tables and then applied by lookup, while matrices, vignettes and grey are computed per
 * pixel. A numbered look is a list of stages, which applyStage runs one at a time and applyLook
 * runs together, row by row. Those two paths hold separate copies of the same arithmetic, so a
 * change to a formula, clamp or rounding in one has to be repeated in the other to keep their
 * pixels equal.
 */
#include "platform/graphics/filters.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/queued_task.h"

namespace platform::gfx {

namespace {

// Cuts the fraction off, so 127.9 gives 127. Both matrix paths use this one, so swapping in round8
// would shift their results.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }
// Rounds to nearest before clamping, so 127.5 gives 128. The bounds are long because lround
// returns long.
std::uint8_t round8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Copies the image, then calls f with a pointer to the four bytes of each pixel for it to edit in
// place. A filter built on this can look at one pixel at a time, not at its neighbours.
template <class F>
std::shared_ptr<Image> mapPixels(const Image& image, F&& f) {
    auto out = image.copy();
    std::uint8_t* d = out->data();
    for (int y = 0; y < out->pixelHeight(); ++y) {
        // Rows are found through bytesPerRow, not width times 4, so padding at the end of a row is
        // stepped over. The cast makes the product size_t, which keeps large images from
        // overflowing int.
        std::uint8_t* p = d + static_cast<size_t>(y) * out->bytesPerRow();
        for (int x = 0; x < out->pixelWidth(); ++x, p += 4) f(p);
    }
    return out;
}

// Monotone cubic (Fritsch-Carlson) through sorted points, sampled at 256 steps.
std::array<std::uint8_t, 256> curveTable(std::vector<std::pair<double, double>> pts) {
    std::array<std::uint8_t, 256> t{};
    // No points means the straight line y = x, which leaves every level as it is.
    if (pts.empty()) pts = {{0, 0}, {1, 1}};
    std::sort(pts.begin(), pts.end());
    // One point gives a constant table. It must return here, since the slopes below need at least
    // one segment.
    if (pts.size() == 1) {
        for (int i = 0; i < 256; ++i) t[i] = round8(pts[0].second * 255);
        return t;
    }
    size_t n = pts.size();
    std::vector<double> dx(n - 1), slope(n - 1), m(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        // Two points with the same x would divide by zero; the tiny floor turns them into a very
        // steep step instead.
        dx[i] = std::max(1e-9, pts[i + 1].first - pts[i].first);
        slope[i] = (pts[i + 1].second - pts[i].second) / dx[i];
    }
    m[0] = slope[0];
    m[n - 1] = slope[n - 2];
    // A point where the slope changes sign, or where one side is flat, gets a level tangent, so
    // the curve does not overshoot its peaks and dips. Elsewhere the tangent is the mean of both
    // slopes.
    for (size_t i = 1; i + 1 < n; ++i) m[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
        // A flat segment needs level tangents at both ends to stay flat, and its zero slope must
        // not reach the divisions below.
        if (slope[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        double a = m[i] / slope[i], b = m[i + 1] / slope[i], h = a * a + b * b;
        // Tangents too steep for their segment are scaled back until a and b lie within a circle
        // of radius 3, which keeps the segment monotone. With slopes 0.2 and 1.8 the first segment
        // has tangents 0.2 and 1.0, so a = 1, b = 5, h = 26, tau is about 0.588, and the tangents
        // shrink to about 0.118 and 0.588.
        if (h > 9) {
            double tau = 3 / std::sqrt(h);
            m[i] = tau * a * slope[i];
            m[i + 1] = tau * b * slope[i];
        }
    }
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0, y;
        // Levels outside the points hold the nearest end value; the curve is not extended past
        // them.
        if (x <= pts.front().first) y = pts.front().second;
        else if (x >= pts.back().first) y = pts.back().second;
        else {
            size_t k = 0;
            while (k + 2 < n && x > pts[k + 1].first) ++k;
            double h = dx[k], s = (x - pts[k].first) / h;
            // Cubic Hermite weights for position s (0..1) in segment k. Tangents are per unit of
            // x, hence the factor h on them. At s = 0.5 the weights are 0.5, 0.125, 0.5 and
            // -0.125.
            double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
            double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
            y = h00 * pts[k].second + h10 * h * m[k] + h01 * pts[k + 1].second + h11 * h * m[k + 1];
        }
        t[i] = round8(y * 255);
    }
    return t;
}

// Works on one channel with both values in 0..1 and knows nothing of opacity; callers mix the
// result with the base themselves. Overlay doubles a product on the dark half and mirrors it on
// the light half: with top 0.8, base 0.25 gives 0.4 and base 0.75 gives 0.9.
double blendChannel(double base, double top, Blend mode) {
    switch (mode) {
        case Blend::Normal: return top;
        case Blend::Multiply: return base * top;
        case Blend::Screen: return 1 - (1 - base) * (1 - top);
        case Blend::Overlay: return base < 0.5 ? 2 * base * top : 1 - 2 * (1 - base) * (1 - top);
        case Blend::SoftLight:
            // A top of 0.5 leaves the base unchanged; below it the base darkens, above it the base
            // brightens.
            return top < 0.5
                       ? base - (1 - 2 * top) * base * (1 - base)
                       : base + (2 * top - 1) *
                                    ((base <= 0.25 ? ((16 * base - 12) * base + 4) * base : std::sqrt(base)) - base);
        case Blend::Darken: return std::min(base, top);
        case Blend::Lighten: return std::max(base, top);
    }
    return top;
}

}  // namespace

std::shared_ptr<Image> applyColorMatrix(const Image& image, const ColorMatrix& m) {
    return mapPixels(image, [&](std::uint8_t* p) {
        // All four inputs are read before any byte is written, because every output channel may
        // depend on each of them.
        double c[4] = {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                       static_cast<double>(p[3])};
        // Alpha goes through the fourth row like a colour, so a matrix that should keep alpha
        // needs 0, 0, 0, 1, 0 there.
        for (int k = 0; k < 4; ++k)
            p[k] = clamp8(m[5 * k + 4] + m[5 * k] * c[0] + m[5 * k + 1] * c[1] + m[5 * k + 2] * c[2] +
                          m[5 * k + 3] * c[3]);
    });
}

ToneCurve ToneCurve::identity() {
    ToneCurve t;
    for (int i = 0; i < 256; ++i) t.r[i] = t.g[i] = t.b[i] = static_cast<std::uint8_t>(i);
    return t;
}

ToneCurve ToneCurve::fromPoints(const std::vector<std::pair<double, double>>& rgb) { return fromPoints(rgb, rgb, rgb); }

ToneCurve ToneCurve::fromPoints(const std::vector<std::pair<double, double>>& red,
                                const std::vector<std::pair<double, double>>& green,
                                const std::vector<std::pair<double, double>>& blue) {
    return ToneCurve{curveTable(red), curveTable(green), curveTable(blue)};
}

// Looks up this table first and feeds the result to the other: if this maps 10 to 20 and after
// maps 20 to 35, the joined table maps 10 to 35. Entries are whole 8-bit levels, so one lookup
// gives exactly what two in a row would.
ToneCurve ToneCurve::then(const ToneCurve& after) const {
    ToneCurve t;
    for (int i = 0; i < 256; ++i) {
        t.r[i] = after.r[r[i]];
        t.g[i] = after.g[g[i]];
        t.b[i] = after.b[b[i]];
    }
    return t;
}

std::shared_ptr<Image> applyToneCurve(const Image& image, const ToneCurve& c) {
    return mapPixels(image, [&](std::uint8_t* p) {
        p[0] = c.r[p[0]];
        p[1] = c.g[p[1]];
        p[2] = c.b[p[2]];
    });
}

std::shared_ptr<Image> blendColor(const Image& image, Color color, Blend mode, double opacity) {
    // Per-channel tables: the blend depends only on the base value.
    std::array<std::uint8_t, 256> t[3];
    double top[3] = {std::clamp(color.r, 0.0, 1.0), std::clamp(color.g, 0.0, 1.0), std::clamp(color.b, 0.0, 1.0)};
    // The colour's own alpha scales the opacity, so a clear colour changes nothing in any mode.
    double o = std::clamp(opacity * color.a, 0.0, 1.0);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) {
            double base = i / 255.0;
            // Moves from the base towards the blended value by o. Multiply with top 0.5 and o 0.5
            // takes level 200 to 150: the full blend would give 100, and half the way is taken.
            t[k][i] = round8((base + (blendChannel(base, top[k], mode) - base) * o) * 255);
        }
    return mapPixels(image, [&](std::uint8_t* p) {
        p[0] = t[0][p[0]];
        p[1] = t[1][p[1]];
        p[2] = t[2][p[2]];
    });
}

std::shared_ptr<Image> vignette(const Image& image, double strength, double radius) {
    auto out = image.copy();
    int w = out->pixelWidth(), h = out->pixelHeight();
    // maxD is the distance from the centre to a corner, so dist below runs from about 0 to just
    // under 1 whatever the image's shape.
    double cx = w / 2.0, cy = h / 2.0, maxD = std::hypot(cx, cy);
    // With radius at most 1.5 the divisor below stays at 0.25 or more.
    radius = std::clamp(radius, 0.05, 1.5);
    strength = std::clamp(strength, 0.0, 1.0);
    std::uint8_t* d = out->data();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = d + static_cast<size_t>(y) * out->bytesPerRow();
        for (int x = 0; x < w; ++x, p += 4) {
            // The added 0.5 measures from the middle of the pixel, which keeps the darkening
            // symmetric about the image centre.
            double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / maxD;
            // Darkening starts at half of radius and is complete at the corner distance. With
            // radius 0.75, t is 0 up to dist 0.375 and 0.5 at 0.6875; there the smooth step also
            // gives 0.5, so strength 0.4 multiplies the colours by 0.8.
            double t = std::clamp((dist - radius * 0.5) / (1.0 - radius * 0.5 + 1e-9), 0.0, 1.0);
            double f = 1 - strength * t * t * (3 - 2 * t);
            for (int k = 0; k < 3; ++k) p[k] = round8(p[k] * f);
        }
    }
    return out;
}

// Each colour row mixes the pixel's luma, weighted 1 - s, with its own channel, weighted s. The
// luma weights add up to 1, so greys keep their level apart from rounding. Values of s above 1
// push channels away from the luma.
ColorMatrix saturationMatrix(double s) {
    const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
    auto f = [](double v) { return static_cast<float>(v); };
    return {f(lr * (1 - s) + s),
            f(lg * (1 - s)),
            f(lb * (1 - s)),
            0,
            0,
            f(lr * (1 - s)),
            f(lg * (1 - s) + s),
            f(lb * (1 - s)),
            0,
            0,
            f(lr * (1 - s)),
            f(lg * (1 - s)),
            f(lb * (1 - s) + s),
            0,
            0,
            0,
            0,
            0,
            1,
            0};
}

ColorMatrix brightnessMatrix(double b) {
    // Matrix offsets are in 0..255 units, so b = 0.1 adds 25.5.
    float o = static_cast<float>(b * 255);
    return {1, 0, 0, 0, o, 0, 1, 0, 0, o, 0, 0, 1, 0, o, 0, 0, 0, 1, 0};
}

ColorMatrix contrastMatrix(double c) {
    // The offset makes 128 the fixed point: 128c + 128(1 - c) = 128. With c = 1.2, level 200
    // becomes 214.4, stored as 214.
    float k = static_cast<float>(c), o = static_cast<float>(128 * (1 - c));
    return {k, 0, 0, 0, o, 0, k, 0, 0, o, 0, 0, k, 0, o, 0, 0, 0, 1, 0};
}

ColorMatrix sepiaMatrix(double a) {
    a = std::clamp(a, 0.0, 1.0);
    // Slides each coefficient from its identity value to its sepia value, so a = 0 is the
    // identity. The full red row adds up to more than 1, so bright pixels run into the 255 clamp.
    auto mix = [&](double id, double sep) { return static_cast<float>(id + (sep - id) * a); };
    return {mix(1, 0.393),
            mix(0, 0.769),
            mix(0, 0.189),
            0,
            0,
            mix(0, 0.349),
            mix(1, 0.686),
            mix(0, 0.168),
            0,
            0,
            mix(0, 0.272),
            mix(0, 0.534),
            mix(1, 0.131),
            0,
            0,
            0,
            0,
            0,
            1,
            0};
}

// Order matters: a acts on the pixel first. The combined matrix neither clamps nor rounds between
// the two steps, so it can differ from running two matrix filters in turn.
ColorMatrix multiply(const ColorMatrix& a, const ColorMatrix& b) {
    // b after a, on the 5x5 affine form.
    ColorMatrix r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += b[5 * i + k] * a[5 * k + j];
            // The offset column is b's linear part applied to a's offset plus b's own offset, as
            // if a had a fifth row 0, 0, 0, 0, 1.
            if (j == 4) v += b[5 * i + 4];
            r[5 * i + j] = static_cast<float>(v);
        }
    }
    return r;
}

std::shared_ptr<Image> grayscale(const Image& image) {
    return mapPixels(image, [](std::uint8_t* p) {
        // The weights add up to 256, so the shift by 8 divides by their sum, and 128 rounds to
        // nearest. White stays 255 and pure red gives 77.
        std::uint8_t v = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8);
        p[0] = p[1] = p[2] = v;
    });
}

// Each pass averages along rows and then along columns, which together make a square box. The
// plane must be tightly packed, w bytes per row with no padding.
void boxBlurAlpha(std::uint8_t* plane, int w, int h, int radius, int passes) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    // One line buffer serves both directions, so it takes the longer side. Results wait there
    // because the running sum still reads old values behind the current pixel.
    std::vector<std::uint8_t> tmp(static_cast<size_t>(std::max(w, h)));
    int win = 2 * radius + 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = plane + static_cast<size_t>(y) * w;
            long sum = 0;
            // Positions beyond an edge repeat the edge pixel, so the window has 2 * radius + 1
            // samples even when it is wider than the image.
            for (int i = -radius; i <= radius; ++i) sum += row[std::clamp(i, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[x] = static_cast<std::uint8_t>(sum / win);
                // Slides the window by adding the entering sample and dropping the leaving one, so
                // the cost per pixel does not grow with radius. With radius 1 the row 0, 0, 90, 0
                // has sums 0, 90, 90, 90 and becomes 0, 30, 30, 30.
                sum += row[std::min(x + radius + 1, w - 1)] - row[std::max(x - radius, 0)];
            }
            std::copy(tmp.begin(), tmp.begin() + w, row);
        }
        // Columns read what the row step just wrote, so this loop has to come second.
        for (int x = 0; x < w; ++x) {
            long sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += plane[static_cast<size_t>(std::clamp(i, 0, h - 1)) * w + x];
            for (int y = 0; y < h; ++y) {
                tmp[y] = static_cast<std::uint8_t>(sum / win);
                sum += plane[static_cast<size_t>(std::min(y + radius + 1, h - 1)) * w + x] -
                       plane[static_cast<size_t>(std::max(y - radius, 0)) * w + x];
            }
            for (int y = 0; y < h; ++y) plane[static_cast<size_t>(y) * w + x] = tmp[y];
        }
    }
}

std::shared_ptr<Image> blur(const Image& image, double radius) {
    // Scale turns points into pixels, and half of that is the box radius: 4 points at scale 2 give
    // r = 4. A result that rounds to 0 returns the plain copy.
    int r = static_cast<int>(std::lround(radius * image.scale() / 2));
    auto out = image.copy();
    if (r <= 0) return out;
    int w = out->pixelWidth(), h = out->pixelHeight();
    // Blur premultiplied channels so transparent pixels do not bleed colour.
    std::vector<std::uint8_t> planes[4];
    for (auto& p : planes) p.resize(static_cast<size_t>(w) * h);
    const std::uint8_t* s = out->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = s + static_cast<size_t>(y) * out->bytesPerRow() + x * 4;
            size_t i = static_cast<size_t>(y) * w + x;
            planes[3][i] = p[3];
            // Weights colour by alpha with rounding: 200 at alpha 128 is stored as 100.
            for (int k = 0; k < 3; ++k) planes[k][i] = static_cast<std::uint8_t>((p[k] * p[3] + 127) / 255);
        }
    for (auto& p : planes) boxBlurAlpha(p.data(), w, h, r, 3);
    std::uint8_t* d = out->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = d + static_cast<size_t>(y) * out->bytesPerRow() + x * 4;
            size_t i = static_cast<size_t>(y) * w + x;
            unsigned a = planes[3][i];
            p[3] = static_cast<std::uint8_t>(a);
            // Undoes the weighting with the blurred alpha; 100 at alpha 128 comes back as 199, so
            // the round trip can lose a level. Zero alpha gives black instead of dividing by zero,
            // and the cap keeps rounding from wrapping past 255.
            for (int k = 0; k < 3; ++k)
                p[k] = a ? static_cast<std::uint8_t>(std::min(255u, (planes[k][i] * 255u + a / 2) / a)) : 0;
        }
    return out;
}

// The order of the names must follow the case numbers in lookStages. The returned text is static,
// so callers must not free it.
const char* lookName(int look) {
    static const char* names[] = {"Normal", "Amaro",     "Rise",     "Hudson",    "X-Pro II", "Sierra",
                                  "Lo-Fi",  "Earlybird", "Sutro",    "Toaster",   "Brannan",  "Inkwell",
                                  "Walden", "Hefe",      "Valencia", "Nashville", "1977",     "Lord Kelvin"};
    if (look < 0 || look >= static_cast<int>(sizeof names / sizeof names[0])) return "Normal";
    return names[look];
}

namespace {

// Despite its name, base255Top is in 0..1, already clamped by the caller. The formula matches
// blendColor, so a blend stage rounds the same way.
std::array<std::uint8_t, 256> blendTable(double base255Top, Blend mode, double o) {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        double base = i / 255.0;
        t[i] = round8((base + (blendChannel(base, base255Top, mode) - base) * o) * 255);
    }
    return t;
}

}  // namespace

LookStage LookStage::curve(const ToneCurve& c) {
    LookStage s;
    s.kind = Kind::Table;
    s.table = c;
    return s;
}

// The blend is baked into the table here. Applying the stage reads just that table, so changing
// color, mode or amount afterwards has no effect on the pixels.
LookStage LookStage::blend(Color color, Blend mode, double opacity) {
    LookStage s;
    s.kind = Kind::Table;
    const double o = std::clamp(opacity * color.a, 0.0, 1.0);
    s.table.r = blendTable(std::clamp(color.r, 0.0, 1.0), mode, o);
    s.table.g = blendTable(std::clamp(color.g, 0.0, 1.0), mode, o);
    s.table.b = blendTable(std::clamp(color.b, 0.0, 1.0), mode, o);
    s.color = color;
    s.mode = mode;
    s.amount = opacity;
    return s;
}

LookStage LookStage::matrix(const ColorMatrix& m) {
    LookStage s;
    s.kind = Kind::Matrix;
    s.m = m;
    return s;
}

LookStage LookStage::vignette(double strength, double radius) {
    LookStage s;
    s.kind = Kind::Vignette;
    // Strength and radius are stored as given and clamped when the stage is applied.
    s.amount = strength;
    s.radius = radius;
    return s;
}

LookStage LookStage::gray() {
    LookStage s;
    s.kind = Kind::Gray;
    return s;
}

// The order within a list is part of the look, since values are rounded and clamped to 8 bits
// between stages. In the three-list curves the lists are red, green and blue.
std::vector<LookStage> lookStages(int look) {
    using P = std::vector<std::pair<double, double>>;
    using S = LookStage;
    switch (look) {
        case 1:  // Amaro: brighter, lifted shadows, warm centre, light vignette
            return {S::curve(ToneCurve::fromPoints({{0, 0.08}, {0.5, 0.6}, {1, 1}})), S::matrix(saturationMatrix(1.1)),
                    S::blend(Color::rgb255(255, 236, 200), Blend::SoftLight, 0.35), S::vignette(0.25)};
        case 2:  // Rise: soft warm glow
            return {S::curve(ToneCurve::fromPoints({{0, 0.1}, {0.5, 0.58}, {1, 1}})),
                    S::blend(Color::rgb255(255, 220, 170), Blend::SoftLight, 0.4)};
        case 3:  // Hudson: cool, contrasty, vignette
            return {S::curve(ToneCurve::fromPoints(P{{0, 0}, {0.5, 0.45}, {1, 0.92}}, P{{0, 0.02}, {0.5, 0.52}, {1, 1}},
                                                   P{{0, 0.12}, {0.5, 0.6}, {1, 1}})),
                    S::matrix(contrastMatrix(1.12)), S::vignette(0.35)};
        case 4:  // X-Pro II: strong contrast, warm highlights, vignette
            return {S::curve(ToneCurve::fromPoints({{0, 0}, {0.25, 0.15}, {0.75, 0.88}, {1, 1}})),
                    S::blend(Color::rgb255(255, 230, 160), Blend::Overlay, 0.3), S::vignette(0.45)};
        case 5:  // Sierra: faded, soft
            return {S::curve(ToneCurve::fromPoints({{0, 0.15}, {0.5, 0.52}, {1, 0.92}})),
                    S::matrix(saturationMatrix(0.8))};
        case 6:  // Lo-Fi: saturated, deep shadows
            return {S::matrix(saturationMatrix(1.35)),
                    S::curve(ToneCurve::fromPoints({{0, 0}, {0.3, 0.2}, {0.7, 0.82}, {1, 1}})), S::vignette(0.3)};
        case 7:  // Earlybird: sepia-warm, faded, vignette
            return {S::matrix(sepiaMatrix(0.35)), S::curve(ToneCurve::fromPoints({{0, 0.1}, {0.5, 0.55}, {1, 0.95}})),
                    S::vignette(0.4)};
        case 8:  // Sutro: dark, desaturated purple-brown, heavy vignette
            return {S::matrix(saturationMatrix(0.65)),
                    S::curve(ToneCurve::fromPoints(P{{0, 0}, {0.5, 0.42}, {1, 0.9}}, P{{0, 0}, {0.5, 0.38}, {1, 0.85}},
                                                   P{{0, 0.03}, {0.5, 0.42}, {1, 0.88}})),
                    S::vignette(0.55)};
        case 9:  // Toaster: burnt orange centre
            return {S::blend(Color::rgb255(255, 150, 80), Blend::Overlay, 0.35), S::vignette(0.45)};
        case 10:  // Brannan: high contrast, low saturation, metallic yellow tint
            // Saturation acts before contrast, and as a single matrix nothing is clamped between
            // them.
            return {S::matrix(multiply(saturationMatrix(0.7), contrastMatrix(1.3))),
                    S::blend(Color::rgb255(230, 215, 160), Blend::Overlay, 0.35)};
        case 11:  // Inkwell: black and white with a contrast curve
            // Grey comes first, so the shared curve then moves three equal channels and the
            // picture stays neutral.
            return {S::gray(), S::curve(ToneCurve::fromPoints({{0, 0}, {0.25, 0.18}, {0.75, 0.85}, {1, 1}}))};
        case 12:  // Walden: brighter, yellow tint, low contrast
            return {S::curve(ToneCurve::fromPoints({{0, 0.12}, {0.5, 0.6}, {1, 1}})),
                    S::blend(Color::rgb255(255, 245, 150), Blend::Multiply, 0.2)};
        case 13:  // Hefe: saturated, contrasty, warm, vignette
            return {S::matrix(multiply(saturationMatrix(1.3), contrastMatrix(1.2))),
                    S::blend(Color::rgb255(255, 210, 150), Blend::SoftLight, 0.3), S::vignette(0.35)};
        case 14:  // Valencia: faded warm
            return {
                S::curve(ToneCurve::fromPoints(P{{0, 0.08}, {0.5, 0.58}, {1, 1}}, P{{0, 0.05}, {0.5, 0.52}, {1, 0.97}},
                                               P{{0, 0.05}, {0.5, 0.45}, {1, 0.88}})),
                S::matrix(saturationMatrix(0.9))};
        case 15:  // Nashville: peach-pink tint, lifted blue shadows
            return {
                S::curve(ToneCurve::fromPoints(P{{0, 0.05}, {0.5, 0.6}, {1, 1}}, P{{0, 0.02}, {0.5, 0.5}, {1, 0.95}},
                                               P{{0, 0.22}, {0.5, 0.45}, {1, 0.8}})),
                S::blend(Color::rgb255(247, 176, 153), Blend::Multiply, 0.15)};
        case 16:  // 1977: pink, faded
            // Two points make a straight line, here squeezing the range: level 128 becomes 134.
            return {S::curve(ToneCurve::fromPoints({{0, 0.1}, {1, 0.95}})),
                    S::blend(Color::rgb255(243, 106, 188), Blend::Screen, 0.12)};
        case 17:  // Lord Kelvin: strong warm
            return {
                S::curve(ToneCurve::fromPoints(P{{0, 0.15}, {0.5, 0.7}, {1, 1}}, P{{0, 0.05}, {0.5, 0.5}, {1, 0.95}},
                                               P{{0, 0.1}, {0.5, 0.35}, {1, 0.7}})),
                S::vignette(0.3)};
        default: return {};
    }
}

// Makes a new image for each call, so running a whole look this way copies the picture once per
// stage.
std::shared_ptr<Image> applyStage(const Image& image, const LookStage& stage) {
    switch (stage.kind) {
        case LookStage::Kind::Table: return applyToneCurve(image, stage.table);
        case LookStage::Kind::Matrix: return applyColorMatrix(image, stage.m);
        case LookStage::Kind::Vignette: return vignette(image, stage.amount, stage.radius);
        case LookStage::Kind::Gray: return grayscale(image);
    }
    return image.copy();
}

namespace {

// The stages of a look in one walk over the pixels: neighbouring tables are
// joined, each row goes through every stage with 8-bit values between them
// (as the stages one by one give), and bands of rows are shared out to the
// pool's threads.
struct FusedLook {
    // Filled before any band starts and read by all of them at once, so it must not change while
    // they run.
    std::vector<LookStage> stages;
    int width = 0, height = 0;
    // Centre and corner distance of the whole image, not of a band; row therefore needs y counted
    // from the top of the image.
    double cx = 0, cy = 0, maxD = 1;

    // One stage over one row: the row stays in the cache from stage to stage.
    void row(const LookStage& s, std::uint8_t* p, int y) const {
        const int w = width;
        switch (s.kind) {
            case LookStage::Kind::Table:
                for (int x = 0; x < w; ++x, p += 4) {
                    p[0] = s.table.r[p[0]];
                    p[1] = s.table.g[p[1]];
                    p[2] = s.table.b[p[2]];
                }
                break;
            case LookStage::Kind::Matrix: {
                const auto& m = s.m;
                for (int x = 0; x < w; ++x, p += 4) {
                    const double c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
                    std::uint8_t out[4];
                    for (int k = 0; k < 4; ++k)
                        out[k] = clamp8(m[5 * k + 4] + m[5 * k] * c0 + m[5 * k + 1] * c1 + m[5 * k + 2] * c2 +
                                        m[5 * k + 3] * c3);
                    p[0] = out[0], p[1] = out[1], p[2] = out[2], p[3] = out[3];
                }
                break;
            }
            case LookStage::Kind::Vignette: {
                const double radius = std::clamp(s.radius, 0.05, 1.5), strength = std::clamp(s.amount, 0.0, 1.0);
                // The inner radius is in pixels here, so squared distances can be compared without
                // a root. An 800 x 600 image has maxD 500, and radius 0.75 gives an inner radius
                // of 187.5.
                const double dy = y + 0.5 - cy, inner = radius * 0.5 * maxD;
                for (int x = 0; x < w; ++x, p += 4) {
                    const double dx = x + 0.5 - cx;
                    // Inside the inner radius nothing darkens: no root to take.
                    if (dx * dx + dy * dy <= inner * inner) continue;
                    const double dist = std::sqrt(dx * dx + dy * dy) / maxD;
                    const double t = std::clamp((dist - radius * 0.5) / (1.0 - radius * 0.5 + 1e-9), 0.0, 1.0);
                    if (t <= 0) continue;
                    const double f = 1 - strength * t * t * (3 - 2 * t);
                    for (int k = 0; k < 3; ++k) p[k] = round8(p[k] * f);
                }
                break;
            }
            case LookStage::Kind::Gray:
                for (int x = 0; x < w; ++x, p += 4) {
                    const auto v = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8);
                    p[0] = p[1] = p[2] = v;
                }
                break;
        }
    }
};

}  // namespace

std::shared_ptr<Image> applyLook(const Image& image, int look) {
    auto stages = lookStages(look);
    auto out = image.copy();
    if (stages.empty()) return out;
    FusedLook fused;
    for (auto& s : stages) {
        // Joins a table to the one before it, so a curve followed by a blend, as in look 2, costs
        // one lookup per channel. A matrix, vignette or grey between two tables keeps them apart.
        if (s.kind == LookStage::Kind::Table && !fused.stages.empty() &&
            fused.stages.back().kind == LookStage::Kind::Table)
            fused.stages.back().table = fused.stages.back().table.then(s.table);
        else fused.stages.push_back(std::move(s));
    }
    fused.width = out->pixelWidth();
    fused.height = out->pixelHeight();
    fused.cx = fused.width / 2.0;
    fused.cy = fused.height / 2.0;
    fused.maxD = std::hypot(fused.cx, fused.cy);
    std::uint8_t* d = out->data();
    const std::size_t stride = out->bytesPerRow();
    // Copies of this lambda still refer to the local fused and to the pixels owned by out, so both
    // must outlive every band.
    auto rows = [&fused, d, stride](int from, int to) {
        for (int y = from; y < to; ++y) {
            std::uint8_t* p = d + static_cast<std::size_t>(y) * stride;
            for (const auto& s : fused.stages) fused.row(s, p, y);
        }
    };
    const long pixels = static_cast<long>(fused.width) * fused.height;
    const int parts = pixels < 1'000'000 ? 1 : 4;
    // Rounds up so the bands cover all rows: height 3001 in 4 parts gives bands of 751, 751, 751
    // and 748 rows.
    const int band = (fused.height + parts - 1) / parts;
    std::vector<platform::QueuedTask<bool>> tasks;
    for (int i = 1; i < parts; ++i) {
        // Clamping both ends lets late bands be empty: with height 5 the band is 2 rows, and the
        // last one runs from 5 to 5.
        const int from = std::min(fused.height, i * band), to = std::min(fused.height, (i + 1) * band);
        // Bands write separate rows and share nothing else that changes, so they need no lock.
        tasks.emplace_back(platform::GlobalQueue::high(), [rows, from, to] {
            rows(from, to);
            return true;
        });
    }
    // The calling thread does the first band itself; for small images that is the whole picture.
    rows(0, std::min(fused.height, band));
    // Collects every band before returning, since the bands use fused on this stack frame and the
    // image must be complete.
    for (auto& t : tasks) t.get();
    return out;
}

}  // namespace platform::gfx
