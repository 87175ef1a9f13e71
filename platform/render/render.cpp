/*
 * Paints a tree of views and layers into a graphics context and hands the result back as an image
 * or a PNG. Two recursive walks share the helpers here: drawViewTree and drawViewBody go down the
 * subviews, drawLayer and drawSublayers go down the layers, and a view's sublayers are painted
 * below its subviews. Each level saves the context, places itself, masks and clips, draws, then
 * restores, so its siblings start from the parent's state. The image functions run pending layout
 * before they make a context, because the walks do no layout of their own. Apart from the drawing,
 * one static provider function tells which window is the app's current screen.
 */
#include "platform/render/render.h"

#include "platform/render/chrome.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::render {

namespace {

using gfx::Context;
using gfx::Path;

constexpr double kPi = 3.14159265358979323846;

// A layer has a frame but no bounds origin of its own here, so its own space starts at (0, 0).
// Views use their real bounds, whose origin can differ from zero.
Rect boundsOf(const Rect& frame) { return Rect{{0, 0}, frame.size}; }

// Rounded outline of a rectangle (radius clamped by the path).
Path outline(const Rect& r, double radius) { return radius > 0 ? Path::roundedRect(r, radius) : Path::rect(r); }

// The stroke is centred on its path, so the path is moved in by half the width and its radius
// shrinks by the same amount. With width 2 and radius 8 the line runs 1 point inside the bounds at
// radius 7 and covers the ring between the edge and 2 points in.
void drawBorder(Context& ctx, const Rect& b, double radius, double width, Color color) {
    if (width <= 0 || color.isClear()) return;
    // The border lies inside the bounds, as the platform draws it.
    Rect inner = b.insetBy(width / 2, width / 2);
    ctx.save();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(width);
    ctx.stroke(outline(inner, std::max(0.0, radius - width / 2)));
    ctx.restore();
}

// A path cut to the part between `from` and `to` (fractions of its length),
// as a shape layer's strokeStart/strokeEnd show it.
Path trimmed(const Path& path, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    // The whole path goes back untouched, curves included. The cut form below is made of straight
    // pieces.
    if (from <= 0 && to >= 1) return path;
    Path out;
    if (to <= from) return out;
    // Lengths are measured on the flattened outline. A first pass adds up the total, a second
    // walks the same pieces again and keeps those between `a` and `b`. A length of 100 cut from
    // 0.25 to 0.5 keeps the stretch from 25 to 50.
    auto polys = path.polygons(0.25);
    double total = 0;
    for (const auto& poly : polys)
        for (size_t i = 1; i < poly.size(); ++i)
            total += std::hypot(poly[i].x - poly[i - 1].x, poly[i].y - poly[i - 1].y);
    // Without length there is nothing to take a fraction of, so the result is empty.
    if (total <= 0) return out;
    double a = from * total, b = to * total, walked = 0;
    for (const auto& poly : polys) {
        // Becomes true once a subpath has been started in this polygon. It resets for each
        // polygon, so separate outlines are not joined by a line.
        bool open = false;
        for (size_t i = 1; i < poly.size(); ++i) {
            Point p0 = poly[i - 1], p1 = poly[i];
            double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
            double s0 = walked, s1 = walked + len;
            walked = s1;
            // Pieces wholly outside the range are passed over, but `walked` has already moved on,
            // so later pieces keep their right distances. Skipping a zero length also keeps the
            // division in `at` valid.
            if (s1 < a || s0 > b || len == 0) {
                open = false;
                continue;
            }
            // Turns a distance along the whole path into a point on this piece. On a piece from 40
            // to 100, distance 50 gives t = 10 / 60, a sixth of the way from p0 to p1.
            auto at = [&](double s) {
                double t = std::clamp((s - s0) / len, 0.0, 1.0);
                return Point{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t};
            };
            Point start = at(std::max(a, s0)), end = at(std::min(b, s1));
            if (!open) {
                out.moveTo(start);
                open = true;
            }
            out.lineTo(end);
        }
    }
    return out;
}

// Fills first and strokes second, so the line lies over the fill's edge. strokeStart and strokeEnd
// cut the stroke alone; the fill uses the full path.
void drawShapeLayer(const ui::ShapeLayer& s, Context& ctx) {
    if (s.path.isEmpty()) return;
    Path full = s.path;
    if (!s.fillColor.isClear()) {
        ctx.setFillColor(s.fillColor);
        ctx.fill(full, s.evenOddFill ? gfx::FillRule::EvenOdd : gfx::FillRule::Winding);
    }
    if (!s.strokeColor.isClear() && s.lineWidth > 0) {
        ctx.setStrokeColor(s.strokeColor);
        ctx.setLineWidth(s.lineWidth);
        ctx.setLineCap(s.lineCap);
        ctx.setLineJoin(s.lineJoin);
        ctx.setLineDash(s.lineDashPhase, s.lineDashPattern);
        ctx.stroke(trimmed(s.path, s.strokeStart, s.strokeEnd));
        // Puts the line back to undashed, so that a border stroked later in the same state is not
        // dashed.
        ctx.setLineDash(0, {});
    }
}

void drawGradientLayer(const ui::GradientLayer& g, Context& ctx, const Rect& b) {
    if (g.colors.empty()) return;
    auto gradient = gfx::Gradient::make(g.colors, g.locations);
    // startPoint and endPoint are fractions of the bounds. In a 200 by 100 layer at the origin,
    // (0.5, 0) and (0.5, 1) become (100, 0) and (100, 100).
    Point start{b.x() + g.startPoint.x * b.width(), b.y() + g.startPoint.y * b.height()};
    Point end{b.x() + g.endPoint.x * b.width(), b.y() + g.endPoint.y * b.height()};
    ctx.save();
    ctx.clip(outline(b, g.cornerRadius));
    // Equal points give the gradient no direction, so the area takes the last colour.
    if (start == end) ctx.fillAll(g.colors.back());
    else ctx.drawLinearGradient(gradient, start, end, true, true);
    ctx.restore();
}

// Leaves its clip in the context for whatever is drawn next, so the caller must save before
// calling and restore afterwards. Both callers do.
void applyMask(const ui::Layer& mask, Context& ctx) {
    if (auto* shape = dynamic_cast<const ui::ShapeLayer*>(&mask)) {
        // A shape mask clips to its path, placed at the mask layer's frame.
        ctx.translate(mask.frame.x(), mask.frame.y());
        ctx.clip(shape->path, shape->evenOddFill ? gfx::FillRule::EvenOdd : gfx::FillRule::Winding);
        // The move is undone by hand, since a restore would also drop the clip just set.
        ctx.translate(-mask.frame.x(), -mask.frame.y());
        return;
    }
    // Any other mask: its rendered alpha.
    Rect f = mask.frame;
    // A mask without area lets nothing through, so the clip becomes empty. This also avoids making
    // a context of zero size.
    if (f.isEmpty()) {
        ctx.clipToRect({});
        return;
    }
    // The mask is drawn into a non-opaque context of its own, so uncovered parts stay transparent.
    // drawLayer places a layer at its frame, and the shift back by the frame's origin brings a
    // mask at (10, 20) to the corner of this small image.
    Context m(f.size, ctx.scale(), false);
    m.translate(-f.x(), -f.y());
    drawLayer(const_cast<ui::Layer&>(mask), m);
    ctx.clipToMask(*m.image(), f);
}

void drawSublayers(ui::Layer& layer, Context& ctx) {
    // Sorts a copy, so the layer keeps its own order. The sort is stable: sublayers with equal
    // zPosition are painted in the order they were listed.
    auto subs = layer.sublayers();
    std::stable_sort(subs.begin(), subs.end(),
                     [](const auto& a, const auto& b) { return a->zPosition < b->zPosition; });
    for (auto& s : subs) drawLayer(*s, ctx);
}

// The look of the toolkit's stock controls, drawn simply.
void drawControl(ui::View& v, Context& ctx, const Rect& b) {
    if (auto* sw = dynamic_cast<ui::Switch*>(&v)) {
        Rect track = Rect::make(b.x(), b.midY() - 15.5, 51, 31);
        ctx.setFillColor(sw->isOn() ? sw->onTintColor : Color::white(0.9));
        ctx.fill(Path::roundedRect(track, 15.5));
        // The 28-point knob keeps a gap of 1.5 at either end of the 51-point track: from 21.5 to
        // 49.5 when on, from 1.5 to 29.5 when off.
        double knobX = sw->isOn() ? track.maxX() - 29.5 : track.x() + 1.5;
        ctx.setFillColor(sw->thumbTintColor);
        ctx.fillEllipse(Rect::make(knobX, track.y() + 1.5, 28, 28));
    } else if (auto* pv = dynamic_cast<ui::ProgressView*>(&v)) {
        Rect bar = Rect::make(b.x(), b.midY() - 1, b.width(), 2);
        ctx.fillRect(bar, pv->trackTintColor);
        ctx.fillRect(Rect::make(bar.x(), bar.y(), bar.width() * pv->progress(), bar.height()), pv->progressTintColor);
    } else if (auto* sl = dynamic_cast<ui::Slider*>(&v)) {
        double range = sl->maximumValue - sl->minimumValue;
        // An empty or reversed range puts the thumb at the left end instead of dividing by zero.
        double f = range > 0 ? (sl->value() - sl->minimumValue) / range : 0;
        // The thumb's centre travels between points 14 from each side, its own radius, so it stays
        // inside the bounds. At width 228 and half the range, x is 14 + 200 * 0.5 = 114.
        double x = b.x() + 14 + (b.width() - 28) * f;
        ctx.fillRect(Rect::make(b.x() + 2, b.midY() - 1, x - b.x() - 2, 2), sl->minimumTrackTintColor);
        ctx.fillRect(Rect::make(x, b.midY() - 1, b.maxX() - 2 - x, 2), sl->maximumTrackTintColor);
        ctx.setFillColor(sl->thumbTintColor);
        ctx.setShadow({0, 1}, 2, Color::black().withAlpha(0.3));
        ctx.fillEllipse(Rect::make(x - 14, b.midY() - 14, 28, 28));
        ctx.clearShadow();
    } else if (auto* pc = dynamic_cast<ui::PageControl*>(&v)) {
        if (pc->isHiddenForPageCount()) return;
        int n = pc->numberOfPages();
        // Each dot has a 16-point cell and the row is centred. Three pages in a width of 100 start
        // at 50 - 24 = 26, and the middle dot is centred at 50.
        double x0 = b.midX() - n * 16.0 / 2;
        for (int i = 0; i < n; ++i) {
            ctx.setFillColor(i == pc->currentPage() ? pc->currentPageIndicatorTintColor : pc->pageIndicatorTintColor);
            ctx.fillEllipse(Rect::make(x0 + i * 16 + 4.5, b.midY() - 3.5, 7, 7));
        }
    } else if (auto* ai = dynamic_cast<ui::ActivityIndicator*>(&v)) {
        if (!ai->isAnimating() && ai->hidesWhenStopped()) return;
        double r = std::min(b.width(), b.height()) / 2;
        ctx.setLineWidth(std::max(1.5, r / 6));
        ctx.setLineCap(gfx::LineCap::Round);
        // Twelve spokes, 30 degrees apart, run from half to 0.95 of the radius. Their alpha rises
        // from 0.25 on the first to 1 on the last. The picture is a still one: no time enters it.
        for (int i = 0; i < 12; ++i) {
            double a = i * kPi / 6;
            ctx.setStrokeColor(ai->color.withAlpha(0.25 + 0.75 * i / 11.0));
            ctx.stroke(Path::polyline({{b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5},
                                       {b.midX() + std::cos(a) * r * 0.95, b.midY() + std::sin(a) * r * 0.95}}));
        }
    } else if (auto* sc = dynamic_cast<ui::SegmentedControl*>(&v)) {
        Color tint = sc->tintColor;
        ctx.setStrokeColor(tint);
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(b.insetBy(0.5, 0.5), 4));
        for (size_t i = 0; i < sc->numberOfSegments(); ++i) {
            Rect r = sc->rectForSegment(i);
            bool on = static_cast<int>(i) == sc->selectedSegmentIndex();
            if (on) {
                // The segment is a plain rectangle, so it is clipped to the control's rounded
                // outline to keep the first and last segments from filling the corners.
                ctx.save();
                ctx.clip(Path::roundedRect(b, 4));
                ctx.fillRect(r, tint);
                ctx.restore();
            }
            if (i > 0) ctx.fillRect(Rect::make(r.x(), b.y(), 1, b.height()), tint);
            auto attrs = sc->titleTextAttributes(on ? ui::ControlStateSelected : ui::ControlStateNormal);
            gfx::AttributedText t(sc->titleForSegment(i), attrs.font.value_or(Font::systemFont(13)),
                                  attrs.color.value_or(on ? Color::white() : tint));
            t.alignment = gfx::TextAlignment::Center;
            t.maxLines = 1;
            t.lineBreak = gfx::LineBreak::TruncateTail;
            if (auto img = sc->imageForSegment(i)) ctx.drawImage(*img, r, gfx::ContentMode::Center);
            else ctx.drawText(t, r, gfx::VerticalAlignment::Center);
        }
    }
}

// Shrinks the text to fit when the label asks for it, then draws it. Text 200 wide in a label 100
// wide gets the factor 0.5, but a minimumScaleFactor of 0.7 holds it at 0.7. Each run is scaled by
// the same factor, so mixed sizes keep their proportions.
void drawLabel(ui::Label& label, Context& ctx, const Rect& b) {
    gfx::AttributedText t = label.textToDraw();
    if (t.empty()) return;
    if (label.adjustsFontSizeToFitWidth && label.numberOfLines == 1 && b.width() > 0) {
        // Measured on a copy with its line break set to Clip, so the text that is drawn keeps the
        // label's own line break.
        gfx::AttributedText one = t;
        one.lineBreak = gfx::LineBreak::Clip;
        double w = gfx::measure(one).width;
        if (w > b.width()) {
            double k = std::max(label.minimumScaleFactor > 0 ? label.minimumScaleFactor : 0.0, b.width() / w);
            for (auto& run : t.runs) run.font.size *= k;
        }
    }
    bool shadow = !label.shadowColor.isClear();
    if (shadow) {
        ctx.save();
        ctx.setShadow(label.shadowOffset, 0, label.shadowColor);
    }
    // Labels centre their text vertically.
    ctx.drawText(t, b, gfx::VerticalAlignment::Center);
    if (shadow) ctx.restore();
}

void drawImageView(ui::ImageView& iv, Context& ctx) {
    auto img = iv.currentImage();
    if (!img) return;
    Rect r = iv.imageRect();
    ctx.drawImage(*img, r, 1);
}

// Paints the background image and nothing else; a title or picture has to come from the button's
// subviews or layers.
void drawButton(ui::Button& b, Context& ctx, const Rect& bounds) {
    if (auto bg = b.currentBackgroundImage()) ctx.drawImage(*bg, bounds, 1);
}

// Own content of a view, above its background and below its subviews.
void drawContent(ui::View& v, Context& ctx, const Rect& b) {
    if (auto* label = dynamic_cast<ui::Label*>(&v)) drawLabel(*label, ctx, b);
    else if (auto* iv = dynamic_cast<ui::ImageView*>(&v)) drawImageView(*iv, ctx);
    else if (auto* btn = dynamic_cast<ui::Button*>(&v)) drawButton(*btn, ctx, b);
    else if (!detail::drawChromeContent(v, ctx, b)) drawControl(v, ctx, b);
    if (v.drawsContent()) {
        // Whatever colours, clips or transforms the view's own drawing sets end with this restore
        // and do not reach its sublayers and subviews.
        ctx.save();
        v.drawRect(ctx, b);
        ctx.restore();
    }
    v.clearNeedsDisplay();
}

bool wantsShadow(const ui::Layer& l) { return l.shadowOpacity > 0 && !l.shadowColor.isClear(); }

// Opens a group so that alpha and shadow act on the finished picture and not on each part;
// otherwise overlapping subviews of a half-clear view would show through one another. `layered`
// tells endEffects whether there is a group to close, so the two calls must be paired with the
// same flag.
void beginEffects(const ui::Layer& l, double alpha, Context& ctx, bool& layered) {
    layered = alpha < 1 || wantsShadow(l);
    if (!layered) return;
    ctx.save();
    ctx.setAlpha(ctx.alpha() * alpha);
    if (wantsShadow(l))
        ctx.setShadow(l.shadowOffset, l.shadowRadius * 2, l.shadowColor.withAlpha(l.shadowColor.a * l.shadowOpacity));
    ctx.beginTransparencyLayer();
}

void endEffects(Context& ctx, bool layered) {
    if (!layered) return;
    ctx.endTransparencyLayer();
    ctx.restore();
}

// Places user space at a rectangle's own coordinates (centre + transform).
void placeAt(Context& ctx, Point center, const AffineTransform& t, const Rect& ownBounds) {
    // Read from the last step to the first: the bounds' centre moves to zero, the transform turns
    // or scales about it, then it goes to `center`. Bounds of 100 by 40 with centre (60, 50) put
    // their corner at (10, 30). With a bounds origin of (0, 200), the point (0, 200) lands there
    // instead, which is how scrolled content shifts.
    ctx.translate(center.x, center.y);
    if (!t.isIdentity()) ctx.concat(t);
    ctx.translate(-(ownBounds.x() + ownBounds.width() / 2), -(ownBounds.y() + ownBounds.height() / 2));
}

// Declared ahead because drawViewBody and drawViewTree call each other.
void drawViewTree(ui::View& v, Context& ctx);

// Expects the context to be in the view's own coordinates already. Paint order from the bottom:
// background, layer contents, own content, sublayers, subviews, chrome overlay, border.
void drawViewBody(ui::View& v, Context& ctx) {
    ui::Layer& layer = v.layer();
    const Rect& b = v.bounds();
    double radius = layer.cornerRadius;
    bool layered = false;
    beginEffects(layer, v.alpha() * layer.opacity, ctx, layered);
    ctx.save();
    if (layer.mask) applyMask(*layer.mask, ctx);

    // The view's colour wins; the layer's is used when the view's is clear.
    Color bg = v.backgroundColor().isClear() ? layer.backgroundColor : v.backgroundColor();
    if (!bg.isClear()) {
        ctx.setFillColor(bg);
        ctx.fill(outline(b, radius));
    }
    bool clip = layer.masksToBounds;
    if (clip) ctx.clip(outline(b, radius));
    if (layer.contents) ctx.drawImage(*layer.contents, b, gfx::ContentMode::ScaleToFill);
    drawContent(v, ctx, b);
    drawSublayers(layer, ctx);

    auto subs = v.subviews();
    std::stable_sort(subs.begin(), subs.end(),
                     [](const auto& a, const auto& c) { return a->layer().zPosition < c->layer().zPosition; });
    for (auto& s : subs) drawViewTree(*s, ctx);
    detail::drawChromeOverlay(v, ctx, b);

    if (clip) {  // the border stays on top and is not clipped away
        ctx.restore();
        // Keeps the restore after the border matched with a save.
        ctx.save();
    }
    drawBorder(ctx, b, radius, layer.borderWidth, layer.borderColor);
    ctx.restore();
    endEffects(ctx, layered);
}

void drawViewTree(ui::View& v, Context& ctx) {
    // Stops the walk for the whole subtree, since subviews are reached through their parent.
    if (v.isHidden() || v.layer().hidden || v.alpha() <= 0 || v.layer().opacity <= 0) return;
    ctx.save();
    placeAt(ctx, v.center(), v.transform(), v.bounds());
    drawViewBody(v, ctx);
    ctx.restore();
}

double effectiveScale(double scale) { return scale > 0 ? scale : ui::Screen::scale(); }

}  // namespace

// The outer save holds the placement, the inner one the mask and clip. Ending the inner one before
// the border leaves the border whole while it is still drawn in the layer's own space.
void drawLayer(ui::Layer& layer, Context& ctx) {
    if (layer.hidden || layer.opacity <= 0) return;
    const Rect b = boundsOf(layer.frame);
    ctx.save();
    placeAt(ctx, layer.frame.center(), layer.transform, b);
    bool layered = false;
    beginEffects(layer, layer.opacity, ctx, layered);
    ctx.save();
    if (layer.mask) applyMask(*layer.mask, ctx);
    if (!layer.backgroundColor.isClear()) {
        ctx.setFillColor(layer.backgroundColor);
        ctx.fill(outline(b, layer.cornerRadius));
    }
    if (layer.masksToBounds) ctx.clip(outline(b, layer.cornerRadius));
    if (layer.contents) ctx.drawImage(*layer.contents, b, gfx::ContentMode::ScaleToFill);
    if (auto* shape = dynamic_cast<ui::ShapeLayer*>(&layer)) drawShapeLayer(*shape, ctx);
    else if (auto* grad = dynamic_cast<ui::GradientLayer*>(&layer)) drawGradientLayer(*grad, ctx, b);
    drawSublayers(layer, ctx);
    ctx.restore();
    drawBorder(ctx, b, layer.cornerRadius, layer.borderWidth, layer.borderColor);
    endEffects(ctx, layered);
    ctx.restore();
}

// Leaves out the view's centre and transform, which place it in a superview. Subviews go through
// drawViewTree and do get theirs.
void drawView(ui::View& view, Context& ctx) {
    if (view.isHidden() || view.layer().hidden) return;
    ctx.save();
    // The view's own coordinates: its bounds origin at the context's origin.
    ctx.translate(-view.bounds().x(), -view.bounds().y());
    drawViewBody(view, ctx);
    ctx.restore();
}

std::shared_ptr<gfx::Image> renderView(ui::View& view, double scale, bool opaque) {
    view.layoutIfNeeded();
    Context ctx(view.bounds().size, effectiveScale(scale), opaque);
    drawView(view, ctx);
    return ctx.image();
}

std::shared_ptr<gfx::Image> snapshot(ui::View& view, const Rect& rect, double scale, bool opaque) {
    view.layoutIfNeeded();
    Context ctx(rect.size, effectiveScale(scale), opaque);
    const Size vs = view.bounds().size;
    ctx.translate(rect.x(), rect.y());
    // Stretches each axis by itself: a 320 by 480 view in a 160 by 240 rectangle is drawn at half
    // size. A view without area skips this, which avoids dividing by zero.
    if (vs.width > 0 && vs.height > 0) ctx.scaleBy(rect.width() / vs.width, rect.height() / vs.height);
    drawView(view, ctx);
    return ctx.image();
}

std::shared_ptr<gfx::Image> renderWindow(ui::Window& window, double scale) {
    window.layoutIfNeeded();
    Context ctx(window.bounds().size, effectiveScale(scale), true);
    ctx.fillAll(Color::black());
    // Windows above it at a higher level (alerts, overlays) show on its screen.
    for (ui::Window* w : ui::Window::windows()) {
        // Passes over other windows at the same or a lower level. The rest are painted in the
        // order of the window list.
        if (w != &window && (w->windowLevel <= window.windowLevel || w->isHidden())) continue;
        if (w->isHidden() && w != &window) continue;
        ctx.save();
        Rect f = w->frame();
        // Moves to the other window's place relative to this one; for the window itself the shift
        // is zero.
        ctx.translate(f.x() - window.frame().x(), f.y() - window.frame().y());
        drawView(*w, ctx);
        ctx.restore();
    }
    // Alerts and action sheets lie over everything.
    detail::drawModalOverlays(ctx, window.bounds().size);
    return ctx.image();
}

bool writeScreenPng(ui::Window& window, const std::filesystem::path& path, double scale) {
    auto img = renderWindow(window, scale);
    return img && img->writePng(path);
}

bool writeKeyWindowPng(const std::filesystem::path& path, double scale) {
    ui::Window* w = ui::Window::keyWindow();
    return w && writeScreenPng(*w, path, scale);
}

namespace {
ScreenProvider& screenProvider() {
    // Built on the first call, so it exists whichever of the two functions below runs first. It
    // starts empty, and currentScreenWindow then gives null.
    static ScreenProvider provider;
    return provider;
}
}  // namespace

void setCurrentScreenProvider(ScreenProvider provider) { screenProvider() = std::move(provider); }

ui::Window* currentScreenWindow() {
    auto& p = screenProvider();
    return p ? p() : nullptr;
}

}  // namespace platform::render
