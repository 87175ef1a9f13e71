/*
 * Draws shapes, gradients, images and text with cairo onto an in-memory page measured in points,
 * and hands the result out as an Image. Colours, alpha and shadow sit in a stack of State records
 * moved in step with cairo's own save and restore, while line style, matrix and clip live in cairo
 * alone. Drawing calls other than clearRect pass their commands to paint(), which runs them on a
 * scratch surface first if there is a shadow, then on the page. Masks and transparency layers
 * redirect drawing into cairo groups, which must close in reverse order. A per-thread stack of
 * contexts serves code that draws into a current one.
 */
#include "platform/graphics/context.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>

#include "platform/graphics/filters.h"
#include "platform/graphics/image_surface.h"
#include "platform/graphics/pango_layout.h"

namespace platform::gfx {

// The part of the graphics state cairo does not hold in this form. Colours are kept here and
// become cairo's source only at the moment of drawing, because fill and stroke share that one
// source.
struct Context::State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1;
    BlendMode blend = BlendMode::Normal;
    Size shadowOffset;
    double shadowBlur = 0;
    Color shadowColor = Color::clear();
    // How many masks were open when this state was saved; restore() closes those above it.
    size_t maskDepth = 0;
};

// Owns one reference to the pattern, released by popMasksAbove once the mask has been applied.
struct Context::MaskEntry {
    cairo_pattern_t* pattern = nullptr;
};

namespace {

// Cairo does not bound IN, OUT, DEST_IN and DEST_ATOP by the drawn shape, so SourceIn, SourceOut,
// DestinationIn and DestinationAtop also change the rest of the clip area.
cairo_operator_t toCairo(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::Xor: return CAIRO_OPERATOR_XOR;
        case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// The colour's own alpha and the given one multiply: 0.5 and 0.5 paint at 0.25.
void setColor(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0),
                          std::clamp(c.a * alpha, 0.0, 1.0));
}

// The caller owns the returned pattern and chooses how it extends past its ends. The radii matter
// only for the radial kind.
cairo_pattern_t* gradientPattern(const Gradient& g, bool radial, Point p0, double r0, Point p1, double r1) {
    cairo_pattern_t* pat = radial ? cairo_pattern_create_radial(p0.x, p0.y, r0, p1.x, p1.y, r1)
                                  : cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
    for (const auto& s : g.stops)
        cairo_pattern_add_color_stop_rgba(pat, std::clamp(s.location, 0.0, 1.0), s.color.r, s.color.g, s.color.b,
                                          s.color.a);
    return pat;
}

// Adds to the path already in cr without clearing it, under cr's current matrix; callers that want
// only this path call cairo_new_path first.
void appendPath(cairo_t* cr, const Path& path) {
    for (const auto& e : path.elements()) {
        switch (e.op) {
            case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
            case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

// Prepares a scratch context so that a drawing repeated there covers the same pixels as on the
// page. The clip is not carried over.
void copyLineStyle(cairo_t* from, cairo_t* to) {
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    int n = cairo_get_dash_count(from);
    // A new context already draws solid lines, so no dash needs no call.
    if (n > 0) {
        std::vector<double> dashes(static_cast<size_t>(n));
        double offset = 0;
        cairo_get_dash(from, dashes.data(), &offset);
        cairo_set_dash(to, dashes.data(), n, offset);
    }
    // The matrix is copied as well: line widths and paths are in user units and would otherwise
    // come out at the wrong size and place.
    cairo_matrix_t m;
    cairo_get_matrix(from, &m);
    cairo_set_matrix(to, &m);
}

// A luminance (opaque image) or alpha mask as an A8 surface.
cairo_surface_t* maskSurface(const Image& mask) {
    // An image with alpha serves as it is, since cairo masks by alpha. The caller must destroy the
    // returned surface in both cases.
    if (!mask.isOpaque()) return ImageAccess::surface(mask);
    int w = std::max(1, mask.pixelWidth()), h = std::max(1, mask.pixelHeight());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < mask.pixelHeight(); ++y)
        for (int x = 0; x < mask.pixelWidth(); ++x) {
            Pixel p = mask.pixelAt(x, y);
            // The weights add up to 256, so the shift by 8 divides by their sum: white gives 255,
            // black 0, pure red 77.
            d[static_cast<size_t>(y) * stride + x] =
                static_cast<unsigned char>((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// Stands for infinity in the shapes that bound gradients; it has to reach beyond the page in user
// units.
constexpr double kFar = 1e6;
// Cairo's own curve tolerance (device pixels), and the one of strokes.
constexpr double kDefaultTolerance = 0.1;
constexpr double kStrokeTolerance = 0.25;

}  // namespace

// --- gradients

Gradient Gradient::evenly(const std::vector<Color>& colors) { return make(colors, {}); }

// Colours without a location of their own are placed evenly: three colours and no locations give
// 0, 0.5 and 1. No colours give no stops, which the gradient drawing calls treat as nothing to
// draw.
Gradient Gradient::make(const std::vector<Color>& colors, const std::vector<double>& locations) {
    Gradient g;
    if (colors.empty()) return g;
    // Handled apart because the even spacing below would divide zero by zero for a single colour.
    if (colors.size() == 1) {
        g.stops = {{0, colors[0]}, {1, colors[0]}};
        return g;
    }
    for (size_t i = 0; i < colors.size(); ++i) {
        double loc = i < locations.size() ? locations[i] : static_cast<double>(i) / (colors.size() - 1);
        g.stops.push_back({loc, colors[i]});
    }
    return g;
}

// --- lifetime

Context::Context(Size size, double scale, bool opaque) : size_(size), scale_(scale > 0 ? scale : 1), opaque_(opaque) {
    init(false, nullptr);
}

Context::Context(const Image& start) : size_(start.size()), scale_(start.scale()), opaque_(start.isOpaque()) {
    init(true, &start);
}

void Context::init(bool fromImage, const Image* start) {
    if (fromImage) {
        pixelWidth_ = start->pixelWidth();
        pixelHeight_ = start->pixelHeight();
    } else {
        // The small subtraction absorbs rounding noise: 30.0000000001 stays 30 pixels, while 30.2
        // still becomes 31. Negative sizes become 0.
        pixelWidth_ = std::max(0, static_cast<int>(std::ceil(size_.width * scale_ - 1e-9)));
        pixelHeight_ = std::max(0, static_cast<int>(std::ceil(size_.height * scale_ - 1e-9)));
    }
    // Cairo gets at least one pixel even for an empty page, so drawing calls need no special case;
    // image() returns the true empty size.
    auto* surface = cairo_image_surface_create(opaque_ ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                               std::max(1, pixelWidth_), std::max(1, pixelHeight_));
    surface_ = surface;
    cr_ = cairo_create(surface);
    if (fromImage) {
        cairo_surface_t* src = ImageAccess::surface(*start);
        // Replaces the pixels instead of blending, so the start image's alpha arrives unchanged.
        // It happens before cairo_scale, so one image pixel lands on one page pixel.
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr_, src, 0, 0);
        cairo_paint(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_surface_destroy(src);
    } else if (opaque_) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
    }
    // The bottom of the matrix stack: callers work in points from here on, and transform() divides
    // this factor out again.
    cairo_scale(cr_, scale_, scale_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    states_.push_back(State{});
}

Context::~Context() {
    while (!layers_.empty()) endTransparencyLayer();
    popMasksAbove(0);
    for (auto& m : masks_) cairo_pattern_destroy(m.pattern);
    if (pango_) g_object_unref(pango_);
    // Last, since ending layers and masks above still draws through cr_ onto surface_.
    cairo_destroy(cr_);
    cairo_surface_destroy(static_cast<cairo_surface_t*>(surface_));
}

// Not a plain read: open layers are ended and open masks applied first, because their drawing sits
// in groups and has not reached the page yet.
std::shared_ptr<Image> Context::image() {
    while (!layers_.empty()) endTransparencyLayer();
    popMasksAbove(0);
    auto* s = static_cast<cairo_surface_t*>(surface_);
    cairo_surface_flush(s);
    auto img = ImageAccess::fromSurface(s, scale_, opaque_);
    if (pixelWidth_ == 0 || pixelHeight_ == 0)
        return std::make_shared<Image>(pixelWidth_, pixelHeight_, scale_, opaque_);
    return img;
}

// --- state

void Context::save() {
    State s = states_.back();
    // Records the masks open now, so the matching restore() closes only those added later.
    s.maskDepth = masks_.size();
    states_.push_back(s);
    cairo_save(cr_);
}

// Calls beyond the first state do nothing, and neither does one that would remove the state a
// layer opened: a layer begun at depth 1 runs at depth 2, and a restore there is ignored until the
// layer ends.
void Context::restore() {
    if (states_.size() <= 1) return;                                                  // unbalanced restore: ignored
    if (!layers_.empty() && states_.size() <= layers_.back().stateDepth + 1) return;  // ends with its layer
    // Masks come first: their groups were pushed after the matching cairo_save and must be popped
    // before cairo_restore.
    popMasksAbove(states_.back().maskDepth);
    states_.pop_back();
    cairo_restore(cr_);
}

// Applies open masks from the innermost outwards. What was drawn since a mask was set is in its
// group, and only here does it reach the surface below, through the mask.
void Context::popMasksAbove(size_t depth) {
    while (masks_.size() > depth) {
        MaskEntry m = masks_.back();
        masks_.pop_back();
        // Popping also brings back the matrix in force when the mask was set, which the mask
        // pattern's own matrix was computed for.
        cairo_pop_group_to_source(cr_);
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_mask(cr_, m.pattern);
        cairo_restore(cr_);
        cairo_pattern_destroy(m.pattern);
    }
}

void Context::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Context::scaleBy(double sx, double sy) {
    if (sx == 0 || sy == 0) return;  // a singular matrix would put cairo in error for good
    cairo_scale(cr_, sx, sy);
}
void Context::rotate(double radians) { cairo_rotate(cr_, radians); }

void Context::concat(const AffineTransform& t) {
    // A matrix with no inverse would put cairo into a lasting error, so it is skipped as in
    // scaleBy.
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12) return;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
}

// Gives the matrix in points: on a page of scale 2, after translate(10, 0) cairo holds an offset
// of 20 and this returns 10.
AffineTransform Context::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx / scale_, m.yx / scale_, m.xy / scale_, m.yy / scale_, m.x0 / scale_, m.y0 / scale_};
}

void Context::setAlpha(double a) { states_.back().alpha = std::clamp(a, 0.0, 1.0); }
double Context::alpha() const { return states_.back().alpha; }
void Context::setBlendMode(BlendMode m) {
    states_.back().blend = m;
    cairo_set_operator(cr_, toCairo(m));
}
void Context::setFillColor(Color c) { states_.back().fill = c; }
void Context::setStrokeColor(Color c) { states_.back().stroke = c; }
void Context::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }
void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, std::max(1.0, limit)); }
// An empty list, a negative length or a total of zero selects a solid line; cairo would go into an
// error state on the last two.
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    bool valid = !lengths.empty();
    double total = 0;
    for (double l : lengths) {
        if (l < 0) valid = false;
        total += l;
    }
    if (!valid || total <= 0) {
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}
void Context::setShadow(Size offset, double blur, Color color) {
    auto& s = states_.back();
    s.shadowOffset = offset;
    s.shadowBlur = std::max(0.0, blur);
    s.shadowColor = color;
}

// --- painting with shadow and alpha

template <class F>
void Context::drawShadow(F&& draw) {
    // Draws the shape on a transparent scratch surface of page size, blurs its alpha, then lays
    // the shadow colour through it.
    const State& st = states_.back();
    int w = std::max(1, pixelWidth_), h = std::max(1, pixelHeight_);
    cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* tc = cairo_create(tmp);
    copyLineStyle(cr_, tc);
    draw(tc);
    cairo_destroy(tc);
    cairo_surface_flush(tmp);
    // Half the blur, in page pixels: a blur of 10 at scale 2 gives a radius of 10. A radius of 0
    // uses the shape's alpha unblurred.
    int radius = static_cast<int>(std::lround(st.shadowBlur * scale_ / 2));
    if (radius > 0) {
        // Alpha only matters for the shadow's shape.
        unsigned char* d = cairo_image_surface_get_data(tmp);
        int stride = cairo_image_surface_get_stride(tmp);
        std::vector<std::uint8_t> alpha(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(
                    reinterpret_cast<std::uint32_t*>(d + static_cast<size_t>(y) * stride)[x] >> 24);
        boxBlurAlpha(alpha.data(), w, h, radius, 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t a = alpha[static_cast<size_t>(y) * w + x];
                // Black with alpha a in cairo's premultiplied format; the visible colour comes
                // from the source set below.
                reinterpret_cast<std::uint32_t*>(d + static_cast<size_t>(y) * stride)[x] = a << 24;
            }
        cairo_surface_mark_dirty(tmp);
    }
    cairo_save(cr_);
    // With the identity matrix the offset counts page pixels, so turning or scaling the drawing
    // does not move the shadow's direction or distance. The page's clip still applies.
    cairo_identity_matrix(cr_);
    setColor(cr_, st.shadowColor, st.alpha);
    cairo_mask_surface(cr_, tmp, st.shadowOffset.width * scale_, st.shadowOffset.height * scale_);
    cairo_restore(cr_);
    cairo_surface_destroy(tmp);
}

template <class F>
void Context::paint(F&& draw, bool appliesAlpha) {
    // The common route of the drawing calls. draw can run twice, on a scratch context and on cr_,
    // so it must use the context it is given and set up its own path and source. It must not push
    // or pop states either, as st refers to the top one.
    const State& st = states_.back();
    if (st.alpha <= 0) return;
    if (!st.shadowColor.isClear()) drawShadow(draw);
    // appliesAlpha says that draw already multiplies the state's alpha into what it paints, so no
    // group is needed.
    if (appliesAlpha || st.alpha >= 1) {
        draw(cr_);
        return;
    }
    // Drawings that ignore alpha are collected at full strength and faded as one. The group
    // composes with OVER; the blend mode returns when it is popped and acts once, on the finished
    // result.
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    draw(cr_);
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, st.alpha);
}

// --- transparency layers

void Context::beginTransparencyLayer() {
    State& st = states_.back();
    // Stored before save(), so stateDepth is the depth outside the layer and the layer itself runs
    // at stateDepth + 1.
    layers_.push_back({states_.size(), st.alpha, st.shadowOffset, st.shadowBlur, st.shadowColor});
    save();
    // Content is drawn at full strength and without shadow; both apply once to the whole layer
    // when it ends, so overlapping shapes do not show through each other.
    states_.back().alpha = 1;
    states_.back().shadowColor = Color::clear();
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Context::endTransparencyLayer() {
    if (layers_.empty()) return;
    LayerEntry entry = layers_.back();
    layers_.pop_back();
    // Unwind saves made inside the layer (and masks pushed there).
    while (states_.size() > entry.stateDepth + 1) restore();
    // Masks set directly in the layer's own state, which the loop above does not close.
    popMasksAbove(states_.back().maskDepth);
    // Mirrors beginTransparencyLayer: the group was pushed after the save, so it is popped before
    // cairo_restore.
    cairo_pattern_t* pat = cairo_pop_group(cr_);
    states_.pop_back();
    cairo_restore(cr_);
    State& st = states_.back();
    // The outer state borrows the layer's alpha and shadow for one paint() and gets its own values
    // back afterwards.
    State saved = st;
    st.alpha = entry.alpha;
    st.shadowOffset = entry.shadowOffset;
    st.shadowBlur = entry.shadowBlur;
    st.shadowColor = entry.shadowColor;
    double a = entry.alpha;
    paint(
        [&](cairo_t* cr) {
            // The finished layer is painted like a single shape, so its shadow follows its
            // combined outline. The scratch pass uses alpha 1 because drawShadow applies the
            // state's alpha to the shadow itself.
            cairo_set_source(cr, pat);
            cairo_paint_with_alpha(cr, cr == cr_ ? a : 1);
        },
        true);
    st = saved;
    cairo_pattern_destroy(pat);
}

// --- current path

void Context::beginPath() {
    strokedPath_ = false;
    cairo_new_path(cr_);
}
void Context::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void Context::lineTo(Point p) {
    if (cairo_has_current_point(cr_)) cairo_line_to(cr_, p.x, p.y);
    else cairo_move_to(cr_, p.x, p.y);
}
void Context::curveTo(Point c1, Point c2, Point end) {
    // Without a current point the curve starts at its first control point.
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1.x, c1.y);
    cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}
void Context::quadCurveTo(Point c, Point end) {
    double x = c.x, y = c.y;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    else cairo_move_to(cr_, x, y);
    // Cairo has only cubic curves; their control points lie two thirds of the way from each end to
    // the quadratic one. From 0 through 30 to 60 they are at 20 and 40.
    cairo_curve_to(cr_, x + 2.0 / 3 * (c.x - x), y + 2.0 / 3 * (c.y - y), end.x + 2.0 / 3 * (c.x - end.x),
                   end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
}
void Context::addArc(Point center, double radius, double a0, double a1, bool clockwise) {
    if (radius < 0) return;
    // With y pointing down, growing angles run clockwise on the screen, which is cairo_arc. Cairo
    // also joins a current point to the start of the arc with a line.
    if (clockwise) cairo_arc(cr_, center.x, center.y, radius, a0, a1);
    else cairo_arc_negative(cr_, center.x, center.y, radius, a0, a1);
}
void Context::addArcToPoint(Point p1, Point p2, double radius) {
    // The geometry is left to Path, seeded with the current point, and the resulting elements are
    // copied over.
    Path p;
    Point cur;
    if (currentPoint(cur)) p.moveTo(cur);
    p.addArcToPoint(p1, p2, radius);
    // Skip the leading move: it only restates the current point.
    const auto& els = p.elements();
    for (size_t i = 0; i < els.size(); ++i) {
        const auto& e = els[i];
        if (i == 0 && e.op == Path::Op::Move && currentPoint(cur)) continue;
        if (e.op == Path::Op::Move) cairo_move_to(cr_, e.p[0].x, e.p[0].y);
        else if (e.op == Path::Op::Line) cairo_line_to(cr_, e.p[0].x, e.p[0].y);
        else if (e.op == Path::Op::Curve)
            cairo_curve_to(cr_, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
    }
}
void Context::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }
void Context::addEllipse(const Rect& r) { appendPath(cr_, Path::ellipse(r)); }
void Context::addPath(const Path& path) { appendPath(cr_, path); }
void Context::closePath() { cairo_close_path(cr_); }
// Leaves out untouched when it returns false.
bool Context::currentPoint(Point& out) const {
    if (!cairo_has_current_point(cr_)) return false;
    cairo_get_current_point(cr_, &out.x, &out.y);
    return true;
}

void Context::fillPath(FillRule rule) {
    // After replacePathWithStrokedPath the fill is done as a stroke, with the fill colour lent to
    // the stroke colour for that one call.
    if (strokedPath_) {  // the area of the stroke, in the fill colour
        strokedPath_ = false;
        Color old = states_.back().stroke;
        states_.back().stroke = states_.back().fill;
        strokePath();
        states_.back().stroke = old;
        return;
    }
    // paint() may need the path twice and drawing consumes it, so a copy is taken and appended
    // anew for each pass. Its points are in user units, which fit the scratch context because that
    // shares the matrix.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    Color c = states_.back().fill;
    double a = states_.back().alpha;
    paint(
        [&](cairo_t* cr) {
            cairo_new_path(cr);
            cairo_append_path(cr, path);
            cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            setColor(cr, c, a);
            cairo_fill(cr);
        },
        true);
    cairo_path_destroy(path);
}

void Context::strokePath() {
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    Color c = states_.back().stroke;
    double a = states_.back().alpha;
    paint(
        [&](cairo_t* cr) {
            cairo_new_path(cr);
            cairo_append_path(cr, path);
            setColor(cr, c, a);
            // A route is thousands of short strokes, each costing cairo's set-up
            // more than its pixels: the coarser edge grid (17 coverage levels)
            // and a quarter-pixel curve tolerance draw them in about half the
            // time, with edges no eye tells apart at two or three pixels a point.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
            cairo_set_tolerance(cr, kStrokeTolerance);
            cairo_stroke(cr);
            // cr is the page's own context in the last pass, so the settings go back to the
            // defaults for the fills and clips that follow.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
            cairo_set_tolerance(cr, kDefaultTolerance);
        },
        true);
    cairo_path_destroy(path);
}

void Context::fillAndStrokePath() {
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    Color f = states_.back().fill, s = states_.back().stroke;
    double a = states_.back().alpha;
    // Fill and stroke share one paint(), so they cast one shadow together; as two calls, the
    // stroke's shadow would fall on the fill. The stroke comes second and covers the edge.
    paint(
        [&](cairo_t* cr) {
            cairo_new_path(cr);
            cairo_append_path(cr, path);
            setColor(cr, f, a);
            // Keeps the path for the stroke below.
            cairo_fill_preserve(cr);
            setColor(cr, s, a);
            cairo_stroke(cr);
        },
        true);
    cairo_path_destroy(path);
}

void Context::clip(FillRule rule) {
    if (strokedPath_) {
        strokedPath_ = false;
        clipToStrokeOfCurrentPath();
        return;
    }
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Intersects with the clip in force and uses up the path. A clip only ever shrinks, until
    // restore() brings back the wider one.
    cairo_clip(cr_);
}

// Only sets a flag: the next fillPath or clip acts on the stroke's area, and beginPath cancels it.
// The path and the line style are not converted, so a width changed in between still counts.
void Context::replacePathWithStrokedPath() { strokedPath_ = true; }

void Context::clipToStrokeOfCurrentPath() {
    // Cairo cannot turn a stroke into a path: the stroke becomes a mask.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    int w = std::max(1, pixelWidth_), h = std::max(1, pixelHeight_);
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mc = cairo_create(m);
    copyLineStyle(cr_, mc);
    cairo_append_path(mc, path);
    cairo_stroke(mc);
    cairo_destroy(mc);
    cairo_path_destroy(path);
    // The pattern holds its own reference, so the surface can be released at once.
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(m);
    cairo_surface_destroy(m);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    // The mask has the page's pixel grid, so the matrix from user space to mask pixels is the
    // current matrix itself.
    cairo_pattern_set_matrix(pat, &ctm);
    // Later drawing goes into this group and reaches the page only when popMasksAbove applies the
    // mask, at restore(), at the end of a layer or in image().
    cairo_push_group(cr_);
    masks_.push_back(MaskEntry{pat});
}

// --- conveniences

void Context::fill(const Path& path, FillRule rule) {
    cairo_new_path(cr_);
    appendPath(cr_, path);
    fillPath(rule);
}

void Context::stroke(const Path& path) {
    cairo_new_path(cr_);
    appendPath(cr_, path);
    strokePath();
}

void Context::clip(const Path& path, FillRule rule) {
    cairo_new_path(cr_);
    appendPath(cr_, path);
    clip(rule);
}

void Context::fillRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}

void Context::fillRect(const Rect& r, Color c) {
    // The colour is lent to the state for this one call, so the caller's fill colour is unchanged
    // afterwards.
    Color old = states_.back().fill;
    states_.back().fill = c;
    fillRect(r);
    states_.back().fill = old;
}

void Context::strokeRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}

void Context::fillEllipse(const Rect& r) { fill(Path::ellipse(r)); }
void Context::strokeEllipse(const Rect& r) { stroke(Path::ellipse(r)); }

void Context::clearRect(const Rect& r) {
    // Works on cairo directly and not through paint(), so the state's alpha, shadow and blend mode
    // play no part; clip and matrix do. An opaque page has no alpha to clear and turns black
    // instead.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    if (opaque_) {
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr_, 0, 0, 0);
    } else {
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Context::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
}

void Context::fillAll(Color c) {
    Color col = c;
    double a = states_.back().alpha;
    // Covers the whole clip area, whatever the matrix.
    paint(
        [&](cairo_t* cr) {
            setColor(cr, col, a);
            cairo_paint(cr);
        },
        true);
}

Rect Context::clipBounds() const {
    double x0, y0, x1, y1;
    // In user units under the current matrix; with a rotation this is the box around the clip,
    // larger than the clip itself.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return Rect::make(x0, y0, x1 - x0, y1 - y0);
}

// --- gradients and patterns

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, bool extendBefore, bool extendAfter) {
    if (g.stops.empty()) return;
    double dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
    // Equal points give no direction, and the division below would fail.
    if (len <= 0) return;
    // A unit vector along the gradient and one across it. From (0, 0) to (0, 1920) they are (0, 1)
    // and (-1, 0).
    double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    paint(
        [&](cairo_t* cr) {
            cairo_save(cr);
            // Without an extension, nothing is painted before the start or after the end.
            double before = extendBefore ? kFar : 0, after = extendAfter ? kFar : len;
            cairo_new_path(cr);
            auto pt = [&](double t, double n) { return Point{start.x + ux * t + nx * n, start.y + uy * t + ny * n}; };
            // Corners of a band across the gradient, practically endless sideways. In the example
            // above without extensions, it covers y from 0 to 1920 only.
            Point a = pt(-before, -kFar), b = pt(after, -kFar), c = pt(after, kFar), d = pt(-before, kFar);
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
            cairo_line_to(cr, c.x, c.y);
            cairo_line_to(cr, d.x, d.y);
            cairo_close_path(cr);
            cairo_clip(cr);
            cairo_pattern_t* pat = gradientPattern(g, false, start, 0, end, 0);
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            cairo_set_source(cr, pat);
            cairo_paint(cr);
            cairo_pattern_destroy(pat);
            cairo_restore(cr);
        },
        false);
}

void Context::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1, bool extendBefore,
                                 bool extendAfter) {
    if (g.stops.empty()) return;
    paint(
        [&](cairo_t* cr) {
            cairo_save(cr);
            cairo_pattern_t* pat = gradientPattern(g, true, c0, std::max(0.0, r0), c1, std::max(0.0, r1));
            // Cairo extends a radial pattern at both ends or at neither. For one end alone, the
            // pattern extends at both and a clip cuts off the unwanted side.
            if (extendBefore && extendAfter) {
                cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            } else if (!extendBefore && !extendAfter) {
                cairo_pattern_set_extend(pat, CAIRO_EXTEND_NONE);
            } else {
                cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
                cairo_new_path(cr);
                if (!extendAfter) {
                    // Nothing past the end circle: the clip keeps its inside.
                    cairo_arc(cr, c1.x, c1.y, std::max(0.0, r1), 0, 2 * M_PI);
                    cairo_clip(cr);
                } else {
                    // Nothing inside the start circle: a huge rectangle with the circle in it
                    // leaves, under the even-odd rule, everything but the circle.
                    cairo_rectangle(cr, -kFar, -kFar, 2 * kFar, 2 * kFar);
                    // Without this, cairo would join the rectangle's corner to the arc with a line
                    // and spoil the hole.
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, c0.x, c0.y, std::max(0.0, r0), 0, 2 * M_PI);
                    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                    cairo_clip(cr);
                }
            }
            cairo_set_source(cr, pat);
            cairo_paint(cr);
            cairo_pattern_destroy(pat);
            cairo_restore(cr);
        },
        false);
}

void Context::fillWithLinearGradient(const Path& path, const Gradient& g, Point start, Point end) {
    // Saved because the clip to the path can be undone only by restore().
    save();
    clip(path);
    drawLinearGradient(g, start, end, true, true);
    restore();
}

void Context::strokeWithLinearGradient(const Path& path, const Gradient& g, Point start, Point end) {
    if (g.stops.empty()) return;
    paint(
        [&](cairo_t* cr) {
            cairo_new_path(cr);
            // The path is built inside the drawing, so the scratch pass for a shadow gets its own.
            appendPath(cr, path);
            cairo_pattern_t* pat = gradientPattern(g, false, start, 0, end, 0);
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            cairo_set_source(cr, pat);
            cairo_stroke(cr);
            cairo_pattern_destroy(pat);
        },
        false);
}

void Context::fillWithPattern(const Path& path, const Image& tile, Point phase) {
    if (tile.pixelWidth() <= 0 || tile.pixelHeight() <= 0) return;
    cairo_surface_t* s = ImageAccess::surface(tile);
    double ts = tile.scale();
    paint(
        [&](cairo_t* cr) {
            cairo_new_path(cr);
            appendPath(cr, path);
            cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m;
            // Maps user space to tile pixels so that a tile corner falls on phase: at tile scale 2
            // and phase x 10, the user x of 15 reads tile pixel 10.
            cairo_matrix_init(&m, ts, 0, 0, ts, -phase.x * ts, -phase.y * ts);
            cairo_pattern_set_matrix(pat, &m);
            cairo_set_source(cr, pat);
            cairo_fill(cr);
            cairo_pattern_destroy(pat);
        },
        false);
    cairo_surface_destroy(s);
}

// The phase is the rectangle's origin, so the first tile starts in its corner.
void Context::drawTiledImage(const Image& tile, const Rect& r) { fillWithPattern(Path::rect(r), tile, r.origin); }

// --- masks

void Context::clipToMask(const Image& mask, const Rect& r) {
    if (r.isEmpty() || mask.pixelWidth() <= 0 || mask.pixelHeight() <= 0) {
        // An empty clip: with no mask to show through, the drawing that follows stays invisible
        // until restore().
        clipToRect({});
        return;
    }
    cairo_surface_t* s = maskSurface(mask);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    // User space -> mask pixels.
    double sx = mask.pixelWidth() / r.width(), sy = mask.pixelHeight() / r.height();
    cairo_matrix_t m;
    // A mask 200 pixels wide on a rectangle 100 wide at x 20 has sx 2, so the user x of 70 reads
    // pixel 70 * 2 - 40 = 100, its middle.
    cairo_matrix_init(&m, sx, 0, 0, sy, -r.x() * sx, -r.y() * sy);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    // Nothing outside the mask's rectangle shows.
    clipToRect(r);
    // Opened after the clip, so the clip is in force again when the group is popped and painted
    // through the mask.
    cairo_push_group(cr_);
    masks_.push_back(MaskEntry{pat});
}

// --- images

namespace {

// Stretches a surface of sw x sh pixels over dst. Cairo pattern matrices run from user space to
// the pattern, hence pixels per unit and not the reverse.
void paintSurfaceInto(cairo_t* cr, cairo_surface_t* s, int sw, int sh, const Rect& dst, double alpha) {
    if (dst.width() == 0 || dst.height() == 0 || sw <= 0 || sh <= 0) return;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    // Repeats the border pixels outwards, so a filtered copy does not fade to transparent along
    // its edges; the clip keeps the surplus out of sight.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    double sx = sw / dst.width(), sy = sh / dst.height();
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, sy, -dst.x() * sx, -dst.y() * sy);
    cairo_pattern_set_matrix(pat, &m);
    // Exact pixel copies stay sharp; scaled copies are filtered.
    double ux = 1, uy = 1;
    cairo_user_to_device_distance(cr, &ux, &uy);
    // Compares page pixels per unit with image pixels per unit: 200 pixels over 100 points at page
    // scale 2 give 2 and 2, an exact copy.
    bool exact = std::fabs(ux / sx - 1) < 1e-6 && std::fabs(uy / sy - 1) < 1e-6;
    cairo_pattern_set_filter(pat, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pat);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(pat);
    cairo_restore(cr);
}

}  // namespace

void Context::drawImage(const Image& image, const Rect& r, double alpha) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || r.width() == 0 || r.height() == 0) return;
    // The argument and the state's alpha are combined here, which is why the paint() calls below
    // pass true.
    double a = std::clamp(alpha, 0.0, 1.0) * states_.back().alpha;
    if (a <= 0) return;
    cairo_surface_t* s = ImageAccess::surface(image);
    int pw = image.pixelWidth(), ph = image.pixelHeight();
    if (!image.isResizable()) {
        paint([&](cairo_t* cr) { paintSurfaceInto(cr, s, pw, ph, r, a); }, true);
        cairo_surface_destroy(s);
        return;
    }
    // Nine-patch: caps keep their size (shrunk in proportion when the
    // rectangle is smaller than both caps), the middle stretches.
    EdgeInsets c = image.capInsets();
    Size is = image.size();
    // Limits the caps to the image, right after left and bottom after top, so opposite caps never
    // overlap in the source.
    c.left = std::clamp(c.left, 0.0, is.width);
    c.right = std::clamp(c.right, 0.0, is.width - c.left);
    c.top = std::clamp(c.top, 0.0, is.height);
    c.bottom = std::clamp(c.bottom, 0.0, is.height - c.top);
    // Caps of 20 and 20 in a rectangle 30 wide shrink by 0.75 to 15 each, which leaves no middle.
    double fx = (c.left + c.right) > r.width() ? r.width() / (c.left + c.right) : 1;
    double fy = (c.top + c.bottom) > r.height() ? r.height() / (c.top + c.bottom) : 1;
    double sc = image.scale();
    // The cuts in source pixels, then in the target. An image 50 points wide at scale 2 with caps
    // of 20 is cut at 0, 40, 60 and 100.
    double sxs[4] = {0, c.left * sc, pw - c.right * sc, static_cast<double>(pw)};
    double sys[4] = {0, c.top * sc, ph - c.bottom * sc, static_cast<double>(ph)};
    double dxs[4] = {r.x(), r.x() + c.left * fx, r.maxX() - c.right * fx, r.maxX()};
    double dys[4] = {r.y(), r.y() + c.top * fy, r.maxY() - c.bottom * fy, r.maxY()};
    paint(
        [&](cairo_t* cr) {
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    // Neighbouring pieces round the same cut value, so no source column is lost or
                    // used twice.
                    int x0 = static_cast<int>(std::lround(sxs[i])), x1 = static_cast<int>(std::lround(sxs[i + 1]));
                    int y0 = static_cast<int>(std::lround(sys[j])), y1 = static_cast<int>(std::lround(sys[j + 1]));
                    // Missing caps and a middle squeezed to nothing give empty pieces, which are
                    // skipped.
                    if (x1 <= x0 || y1 <= y0) continue;
                    Rect dst = Rect::make(dxs[i], dys[j], dxs[i + 1] - dxs[i], dys[j + 1] - dys[j]);
                    if (dst.width() <= 0 || dst.height() <= 0) continue;
                    cairo_surface_t* piece = cairo_surface_create_for_rectangle(s, x0, y0, x1 - x0, y1 - y0);
                    paintSurfaceInto(cr, piece, x1 - x0, y1 - y0, dst, a);
                    cairo_surface_destroy(piece);
                }
        },
        true);
    cairo_surface_destroy(s);
}

void Context::drawImage(const Image& image, Point at, double alpha) { drawImage(image, Rect{at, image.size()}, alpha); }

void Context::drawImage(const Image& image, const Rect& r, ContentMode mode, double alpha) {
    Size is = image.size();
    if (is.width <= 0 || is.height <= 0) return;
    Rect target = r;
    bool clipIt = false;
    switch (mode) {
        case ContentMode::ScaleToFill: break;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // The smaller ratio fits the whole image, the larger covers the rectangle. 200 x 100
            // into 100 x 100 gives 100 x 50 with Fit and 200 x 100 with Fill, centred, with 50 cut
            // off at each side.
            double f = mode == ContentMode::ScaleAspectFit ? std::min(r.width() / is.width, r.height() / is.height)
                                                           : std::max(r.width() / is.width, r.height() / is.height);
            Size s{is.width * f, is.height * f};
            target = Rect::make(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height);
            clipIt = mode == ContentMode::ScaleAspectFill;
            break;
        }
        case ContentMode::Center:
            target = Rect::make(r.midX() - is.width / 2, r.midY() - is.height / 2, is.width, is.height);
            clipIt = true;
            break;
    }
    if (clipIt) {
        // The clip must not outlast this image, hence save() and restore() around it.
        save();
        clipToRect(r);
        drawImage(image, target, alpha);
        restore();
    } else {
        drawImage(image, target, alpha);
    }
}

// --- text

Size Context::drawText(const AttributedText& text, const Rect& r, VerticalAlignment v) {
    if (text.empty()) return {};
    // Made on first use and kept for the life of this Context, so pages without text never pay for
    // it.
    if (!pango_) {
        pango_ = pango_cairo_create_context(cr_);
        detail::configureContext(static_cast<PangoContext*>(pango_));
    }
    auto* pc = static_cast<PangoContext*>(pango_);
    // The matrix may have changed since the last text, and Pango has to measure for the current
    // one.
    pango_cairo_update_context(cr_, pc);
    // A width or height of zero or less means no limit.
    double maxW = r.width() > 0 ? r.width() : std::numeric_limits<double>::infinity();
    double maxH = r.height() > 0 ? r.height() : std::numeric_limits<double>::infinity();
    auto layout = detail::makeLayout(pc, text, maxW, maxH);
    auto vis = detail::visibleLines(layout.get(), text.maxLines, maxH);
    double dy = 0;
    // Without a height there is nothing to align to, so the text starts at the top of r.
    if (std::isfinite(maxH)) {
        if (v == VerticalAlignment::Center) dy = (r.height() - vis.height) / 2;
        else if (v == VerticalAlignment::Bottom) dy = r.height() - vis.height;
    }
    double ox = r.x(), oy = r.y() + dy;
    paint(
        [&](cairo_t* cr) {
            PangoLayoutIter* it = pango_layout_get_iter(layout.get());
            int shown = 0;
            // Lines are shown one at a time, not as a whole layout, so that drawing can stop after
            // the lines visibleLines allows.
            do {
                if (shown >= vis.lines) break;
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
                PangoRectangle inLayout, own;
                pango_layout_iter_get_line_extents(it, nullptr, &inLayout);
                pango_layout_line_get_extents(line, nullptr, &own);
                // The line's place in the layout less its own left offset gives the point its
                // glyphs start from. Pango counts in 1/1024 units, so 2048 is 2 points; y is the
                // baseline, not the top.
                double x = ox + static_cast<double>(inLayout.x - own.x) / PANGO_SCALE;
                double y = oy + static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
                // The shadow's scratch context has a target of its own, to which Pango must be
                // matched first.
                if (cr != cr_) pango_cairo_update_context(cr, pc);
                cairo_move_to(cr, x, y);
                pango_cairo_show_layout_line(cr, line);
                ++shown;
            } while (pango_layout_iter_next_line(it));
            pango_layout_iter_free(it);
            // Showing a line leaves a current point behind, which the next path would start from.
            // A path the caller was still building is dropped too.
            cairo_new_path(cr);
        },
        false);
    // Rounded up to whole points, with a little slack for rounding noise: 20.0000001 gives 20,
    // 20.2 gives 21.
    return {std::ceil(vis.width - 1e-6), std::ceil(vis.height - 1e-6)};
}

Size Context::drawText(const std::string& text, const Rect& r, const Font& font, Color color, TextAlignment align) {
    AttributedText t(text, font, color);
    t.alignment = align;
    return drawText(t, r);
}

Size Context::drawText(const std::string& text, Point at, const Font& font, Color color) {
    AttributedText t(text, font, color);
    // The empty size means no limits, so lines break only where the text itself breaks.
    return drawText(t, Rect{at, {0, 0}});
}

// --- image contexts

namespace {
// One stack per thread, so image contexts nest, and drawing on one thread does not disturb the
// current context of another.
thread_local std::vector<std::unique_ptr<Context>> imageContexts;
double gMainScreenScale = 2;
}  // namespace

double mainScreenScale() { return gMainScreenScale; }
void setMainScreenScale(double scale) {
    // Zero and negative values are ignored, so the fallback in beginImageContext is always
    // positive.
    if (scale > 0) gMainScreenScale = scale;
}

// Each call needs a matching endImageContext, or the context stays current on this thread.
void beginImageContext(Size size, bool opaque, double scale) {
    imageContexts.push_back(std::make_unique<Context>(size, scale > 0 ? scale : mainScreenScale(), opaque));
}

// The stack keeps ownership: the pointer is valid only until endImageContext removes that context.
Context* currentContext() { return imageContexts.empty() ? nullptr : imageContexts.back().get(); }

std::shared_ptr<Image> imageFromCurrentContext() {
    Context* c = currentContext();
    // Runs Context::image(), which closes open layers and masks, so it belongs after the drawing
    // is complete.
    return c ? c->image() : nullptr;
}

void endImageContext() {
    // Destroys the context and its page; take the image first. An unmatched call does nothing.
    if (!imageContexts.empty()) imageContexts.pop_back();
}

}  // namespace platform::gfx
