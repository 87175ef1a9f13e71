/*
 * Small scenes are drawn through Context and checked by reading chosen pixels from the image it
 * returns. Shapes are given in points with y running down, while pixelAt counts pixels, so at
 * scale 2 a point coordinate is doubled before it is looked up. Colour, line style, clip,
 * transform, alpha and shadow are context state and must be set before the drawing call they
 * should affect; save and restore bracket temporary changes. The image context functions work on a
 * shared stack instead, so their begin and end calls must pair up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pixels.h"
#include "platform/graphics/context.h"
#include "platform/testing/device_test.h"

namespace platform::gfx {
namespace {

constexpr double kPi = 3.14159265358979323846;

class ContextTest : public platform::testing::DeviceTest {};

TEST_F(ContextTest, SizeScaleAndOpacity) {
    Context ctx({100, 50}, 2, false);
    auto img = ctx.image();
    EXPECT_EQ(img->pixelWidth(), 200);
    EXPECT_EQ(img->pixelHeight(), 100);
    EXPECT_EQ(img->size(), (Size{100, 50}));
    EXPECT_EQ(img->pixelAt(10, 10), kClear);

    Context opaque({10, 10}, 1, true);
    auto o = opaque.image();
    EXPECT_TRUE(o->isOpaque());
    // The check covers alpha alone, so it does not pin down the colour an opaque context starts
    // with.
    EXPECT_EQ(o->pixelAt(5, 5).a, 255);
}

TEST_F(ContextTest, FilledAndStrokedShapesHaveTheirColours) {
    Context ctx({100, 100}, 2);
    // The fill colour is read when a shape is filled, so later colour changes leave earlier shapes
    // as they are.
    ctx.setFillColor(Color::rgb(1, 0, 0));
    ctx.fillRect(Rect::make(10, 10, 30, 30));
    ctx.setFillColor(Color::rgb(0, 0, 1));
    ctx.fill(Path::ellipse(Rect::make(50, 10, 40, 40)));
    // A triangle built on the context's own path.
    ctx.beginPath();
    ctx.moveTo({10, 60});
    ctx.lineTo({40, 60});
    ctx.lineTo({10, 90});
    ctx.closePath();
    ctx.setFillColor(Color::rgb(0, 1, 0));
    ctx.fillPath();
    ctx.setStrokeColor(Color::white());
    // A stroke is centred on its path: 4 points around x 60 cover 58 to 62, which is pixels 116 to
    // 124 and includes the sample at 120.
    ctx.setLineWidth(4);
    ctx.stroke(Path::rect(Rect::make(60, 60, 30, 30)));
    auto img = ctx.image();
    EXPECT_EQ(img->pixelAt(50, 50), kRed);      // inside the square (points 25,25)
    EXPECT_EQ(img->pixelAt(10, 10), kClear);    // before it
    EXPECT_EQ(img->pixelAt(140, 60), kBlue);    // ellipse centre
    // Pixel (102, 22) is point (51, 11), about 27 points from the centre (70, 30) and so beyond
    // the radius of 20.
    EXPECT_EQ(img->pixelAt(102, 22), kClear);   // ellipse's bounding corner
    EXPECT_EQ(img->pixelAt(30, 130), kGreen);   // inside the triangle
    // Point (35, 85) is 25 right of and 25 below the right-angled corner at (10, 60). The two add
    // up to 50, past the 30 that the diagonal allows.
    EXPECT_EQ(img->pixelAt(70, 170), kClear);   // other side of its diagonal
    EXPECT_EQ(img->pixelAt(120, 150), kWhite);  // on the stroke (x 60)
    EXPECT_EQ(img->pixelAt(150, 150), kClear);  // inside the stroked square
}

TEST_F(ContextTest, LineCapsJoinsAndDashes) {
    Context ctx({100, 40}, 1);
    ctx.setStrokeColor(Color::black());
    ctx.setLineWidth(10);
    ctx.setLineCap(LineCap::Butt);
    ctx.stroke(Path::polyline({{20, 10}, {80, 10}}));
    ctx.setLineCap(LineCap::Square);
    // At width 10 the two lines cover y 5 to 15 and y 25 to 35, so neither can colour the other's
    // samples.
    ctx.stroke(Path::polyline({{20, 30}, {80, 30}}));
    auto img = ctx.image();
    EXPECT_EQ(img->pixelAt(17, 10).a, 0);    // butt ends at the end point
    // Half the width is 5, so the square caps stretch the line from 20 to 80 out to 15 to 85,
    // taking in both 17 and 84.
    EXPECT_EQ(img->pixelAt(17, 30).a, 255);  // square runs on half the width
    EXPECT_EQ(img->pixelAt(84, 30).a, 255);

    Context dashed({100, 10}, 1);
    dashed.setLineWidth(4);
    // Ten on, ten off: x 0 to 10 is drawn, 10 to 20 is a gap, and 20 to 30 is drawn again.
    dashed.setLineDash(0, {10, 10});
    dashed.stroke(Path::polyline({{0, 5}, {100, 5}}));
    auto d = dashed.image();
    EXPECT_EQ(d->pixelAt(5, 5).a, 255);
    EXPECT_EQ(d->pixelAt(15, 5).a, 0);
    EXPECT_EQ(d->pixelAt(25, 5).a, 255);
    // A phase shifts the pattern along the line.
    Context shifted({100, 10}, 1);
    shifted.setLineWidth(4);
    // A phase of 10 starts the pattern at its gap, so x 0 to 10 is now empty.
    shifted.setLineDash(10, {10, 10});
    shifted.stroke(Path::polyline({{0, 5}, {100, 5}}));
    EXPECT_EQ(shifted.image()->pixelAt(5, 5).a, 0);

    // Round joins fill the outer corner less than miters.
    auto corner = [](LineJoin join) {
        Context c({60, 60}, 1);
        c.setLineWidth(16);
        c.setLineJoin(join);
        c.stroke(Path::polyline({{10, 50}, {30, 20}, {50, 50}}));
        return c.image()->pixelAt(30, 11).a;
    };
    EXPECT_GT(corner(LineJoin::Miter), 200);
    EXPECT_LT(corner(LineJoin::Bevel), 50);
}

TEST_F(ContextTest, ArcsRunInTheirDirection) {
    // A quarter from 0 to pi/2: clockwise covers the lower right (y down),
    // counter-clockwise the other three quarters.
    for (bool clockwise : {true, false}) {
        Context ctx({40, 40}, 1);
        ctx.beginPath();
        // Starting at the centre makes the arc a pie slice: a line joins the centre to the arc's
        // start, and closing the path leads back.
        ctx.moveTo({20, 20});
        ctx.addArc({20, 20}, 15, 0, kPi / 2, clockwise);
        ctx.closePath();
        ctx.fillPath();
        auto img = ctx.image();
        // One expectation serves both directions: (27, 27) lies at 45 degrees inside the quarter,
        // and (13, 13) lies opposite it in the remaining three quarters.
        EXPECT_EQ(img->pixelAt(27, 27).a == 255, clockwise);
        EXPECT_EQ(img->pixelAt(13, 13).a == 255, !clockwise);
        // The same through a path object.
        Path p;
        p.moveTo({20, 20});
        p.addArc({20, 20}, 15, 0, kPi / 2, clockwise);
        p.close();
        // The hit test has to agree with the filled pixels, though no context is involved.
        EXPECT_EQ(p.contains({27, 27}), clockwise);
        EXPECT_EQ(p.contains({13, 13}), !clockwise);
    }
    // Arc-to-point rounds a corner: the corner point itself stays outside.
    Path r;
    r.moveTo({0, 0});
    r.lineTo({30, 0});
    // With radius 10 the arc touches the top edge at (30, 0) and the right edge at (40, 10) around
    // the centre (30, 10). The point (39.5, 0.5) is 13.4 away from that centre and falls outside,
    // while (35, 5) is 7.1 away and inside.
    r.addArcToPoint({40, 0}, {40, 10}, 10);
    r.lineTo({40, 40});
    r.lineTo({0, 40});
    r.close();
    EXPECT_FALSE(r.contains({39.5, 0.5}));
    EXPECT_TRUE(r.contains({35, 5}));
    EXPECT_NEAR(r.bounds().maxX(), 40, 1e-9);
}

TEST_F(ContextTest, ClipToRoundedRectLeavesCornersClear) {
    Context ctx({100, 100}, 2);
    // The clip is part of the saved state, so save must come before clip for restore to remove it.
    ctx.save();
    ctx.clip(Path::roundedRect(Rect::make(0, 0, 100, 100), 20));
    ctx.fillAll(Color::rgb(1, 0, 0));
    ctx.restore();
    // After restore the clip is gone.
    ctx.setFillColor(Color::rgb(0, 0, 1));
    // This strip covers the bottom-left corner that the clip had cut off. The later sample at (2,
    // 197) would stay clear if the clip were still active.
    ctx.fillRect(Rect::make(0, 90, 5, 10));
    auto img = ctx.image();
    EXPECT_EQ(img->pixelAt(2, 2), kClear);    // top-left corner, cut off
    EXPECT_EQ(img->pixelAt(197, 2), kClear);  // top-right
    EXPECT_EQ(img->pixelAt(100, 100), kRed);
    EXPECT_EQ(img->pixelAt(100, 1), kRed);   // edge middle
    EXPECT_EQ(img->pixelAt(2, 197), kBlue);  // drawn after restore
}

TEST_F(ContextTest, LinearGradientWithSeveralStopsAndExtension) {
    auto g = Gradient::evenly({Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1)});
    ASSERT_EQ(g.stops.size(), 3u);
    EXPECT_DOUBLE_EQ(g.stops[1].location, 0.5);

    struct Case {
        bool before, after;
    };
    // The mixed case catches swapped flags, which the two equal cases would let pass.
    for (Case c : {Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.before << c.after);
        Context ctx({200, 10}, 1);
        // The axis runs from x 50 to 150, which puts green at 100 and an even red-green mix at 75.
        // Pixel 149 is the last one on the axis; beyond it the colour depends on the after flag.
        ctx.drawLinearGradient(g, {50, 0}, {150, 0}, c.before, c.after);
        auto img = ctx.image();
        EXPECT_TRUE(near(img->pixelAt(50, 5), kRed, 8));
        EXPECT_TRUE(near(img->pixelAt(100, 5), kGreen, 8));
        EXPECT_TRUE(near(img->pixelAt(149, 5), kBlue, 8));
        EXPECT_TRUE(near(img->pixelAt(75, 5), {128, 128, 0, 255}, 8));
        EXPECT_EQ(img->pixelAt(10, 5), c.before ? kRed : kClear);
        EXPECT_EQ(img->pixelAt(190, 5), c.after ? kBlue : kClear);
    }
}

TEST_F(ContextTest, RadialGradientAndGradientStroke) {
    Context ctx({100, 100}, 1);
    ctx.drawRadialGradient(Gradient::evenly({Color::white(), Color::black()}), {50, 50}, 0, {50, 50}, 40);
    auto img = ctx.image();
    EXPECT_TRUE(near(img->pixelAt(50, 50), kWhite, 8));
    // About 20 points out of a radius of 40 is halfway from white to black.
    EXPECT_TRUE(near(img->pixelAt(70, 50), {128, 128, 128, 255}, 10));
    EXPECT_EQ(img->pixelAt(2, 2), kClear);  // beyond the end circle, not extended

    Context s({100, 20}, 1);
    s.setLineWidth(6);
    // The axis lies at y 0 and the line at y 10, which is fine because colour depends on the
    // position along the axis, here x. Width 6 limits the paint to y 7 to 13.
    s.strokeWithLinearGradient(Path::polyline({{0, 10}, {100, 10}}),
                               Gradient::evenly({Color::rgb(1, 0, 0), Color::rgb(0, 0, 1)}), {0, 0}, {100, 0});
    auto si = s.image();
    EXPECT_TRUE(near(si->pixelAt(2, 10), kRed, 10));
    EXPECT_TRUE(near(si->pixelAt(97, 10), kBlue, 10));
    EXPECT_EQ(si->pixelAt(50, 2), kClear);  // off the stroke
}

TEST_F(ContextTest, TiledPatternRepeatsTheTile) {
    // 2 x 2 point tile at scale 2: red left column, green right.
    auto tile = std::make_shared<Image>(4, 4, 2, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tile->setPixel(x, y, x < 2 ? kRed : kGreen);
    Context ctx({10, 4}, 1);
    ctx.drawTiledImage(*tile, Rect::make(0, 0, 10, 4));
    auto img = ctx.image();
    // Four tile pixels at scale 2 span 2 points, so in this scale 1 context the tile covers two
    // pixels, one red and one green, and repeats five times across.
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(near(img->pixelAt(x, 1), x % 2 == 0 ? kRed : kGreen, 2)) << x;
}

TEST_F(ContextTest, MaskAlphaTransformsAndBlend) {
    // Mask: left half opaque, right half transparent.
    auto mask = std::make_shared<Image>(10, 10, 1, false);
    // Columns 5 to 9 are left unwritten, which relies on a new image starting out transparent.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) mask->setPixel(x, y, kWhite);
    {
        Context ctx({20, 20}, 1);
        ctx.save();
        // The 10 x 10 mask is stretched over 20 x 20, moving its edge from column 5 to x 10.
        ctx.clipToMask(*mask, Rect::make(0, 0, 20, 20));
        ctx.fillAll(Color::rgb(1, 0, 0));
        ctx.restore();
        auto img = ctx.image();
        EXPECT_EQ(img->pixelAt(4, 10), kRed);
        EXPECT_EQ(img->pixelAt(16, 10), kClear);
    }
    {
        Context ctx({20, 20}, 1);
        ctx.setAlpha(0.5);
        ctx.fillRect(Rect::make(0, 0, 10, 10), Color::rgb(0, 0, 1));
        // A single colour is the edge case for evenly and must give a flat fill. The gradient has
        // no limit across its axis, so it also covers y 15.
        ctx.drawLinearGradient(Gradient::evenly({Color::rgb(0, 1, 0)}), {10, 0}, {20, 0});
        auto img = ctx.image();
        EXPECT_TRUE(near(img->pixelAt(5, 5), {0, 0, 255, 128}, 2));
        EXPECT_TRUE(near(img->pixelAt(15, 15), {0, 255, 0, 128}, 2));
    }
    {
        Context ctx({40, 40}, 1);
        ctx.save();
        // Translating first makes the rotation turn around (20, 20); the other order would rotate
        // the shift as well.
        ctx.translate(20, 20);
        ctx.rotate(kPi / 4);
        ctx.fillRect(Rect::make(-5, -5, 10, 10), Color::rgb(1, 0, 0));
        ctx.restore();
        ctx.fillRect(Rect::make(0, 0, 2, 2), Color::rgb(0, 1, 0));  // transform restored
        auto img = ctx.image();
        EXPECT_EQ(img->pixelAt(20, 15), kRed);    // the rotated square reaches up to y 12.9
        EXPECT_EQ(img->pixelAt(14, 14), kClear);  // where the unrotated corner would be
        EXPECT_EQ(img->pixelAt(0, 0), kGreen);
        EXPECT_TRUE(ctx.transform().isIdentity());
    }
    {
        Context ctx({10, 10}, 1, true);
        ctx.fillAll(Color::rgb(1, 1, 0));
        // Set after the yellow base is down, so that just the second fill multiplies: (1, 1, 0)
        // times (0, 1, 1) leaves (0, 1, 0), green.
        ctx.setBlendMode(BlendMode::Multiply);
        ctx.fillRect(Rect::make(0, 0, 10, 10), Color::rgb(0, 1, 1));
        EXPECT_EQ(ctx.image()->pixelAt(5, 5), kGreen);
    }
}

TEST_F(ContextTest, ClipToStrokeAndShadow) {
    Context ctx({40, 40}, 1);
    ctx.setLineWidth(4);
    ctx.beginPath();
    ctx.addPath(Path::ellipse(Rect::make(5, 5, 30, 30)));
    // Turns the outline into an area using the current line width, so the width must be set
    // beforehand. Radius 15 and width 4 give a ring from 13 to 17, and clip then uses it as the
    // current path.
    ctx.replacePathWithStrokedPath();
    ctx.clip();
    ctx.fillAll(Color::rgb(1, 0, 0));
    auto img = ctx.image();
    EXPECT_EQ(img->pixelAt(20, 20), kClear);  // inside the ring
    EXPECT_EQ(img->pixelAt(20, 5), kRed);     // on it

    Context sh({40, 40}, 1);
    // With blur 0 the shadow is a hard-edged copy of the square moved to 14 to 24, so (22, 22)
    // shows shadow alone and (30, 30) nothing.
    sh.setShadow({4, 4}, 0, Color::black().withAlpha(0.5));
    sh.fillRect(Rect::make(10, 10, 10, 10), Color::rgb(1, 0, 0));
    auto s = sh.image();
    EXPECT_EQ(s->pixelAt(15, 15), kRed);
    EXPECT_TRUE(near(s->pixelAt(22, 22), {0, 0, 0, 128}, 2));  // shadow only
    EXPECT_EQ(s->pixelAt(30, 30), kClear);
}

TEST_F(ContextTest, ImageContextStack) {
    // The stack has to be empty on entry, so a context left open by earlier code in the same
    // process would fail this.
    EXPECT_EQ(currentContext(), nullptr);
    beginImageContext({10, 10}, false, 1);
    currentContext()->fillAll(Color::rgb(1, 0, 0));
    // The inner context becomes the current one until it is ended; the outer one keeps its red
    // fill underneath.
    beginImageContext({4, 4}, true, 0);  // main screen scale
    EXPECT_EQ(imageFromCurrentContext()->pixelWidth(), static_cast<int>(4 * mainScreenScale()));
    endImageContext();
    // The image must be fetched before the matching end call, which takes its context off the
    // stack.
    auto img = imageFromCurrentContext();
    endImageContext();
    EXPECT_EQ(currentContext(), nullptr);
    EXPECT_EQ(img->pixelAt(3, 3), kRed);
}

}  // namespace
}  // namespace platform::gfx

namespace platform::gfx {
namespace {

TEST_F(ContextTest, TransparencyLayerCompositesOverlapsOnce) {
    // The rectangles overlap from x 10 to 20. Painted separately at half alpha, they add up to 0.5
    // + 0.5 * 0.5 = 0.75 there, about 191. In a layer they are merged first and the alpha set
    // beforehand is applied once, giving 128.
    auto draw = [](bool layer) {
        Context ctx({30, 10}, 1);
        ctx.setAlpha(0.5);
        if (layer) ctx.beginTransparencyLayer();
        ctx.fillRect(Rect::make(0, 0, 20, 10), Color::rgb(1, 0, 0));
        ctx.fillRect(Rect::make(10, 0, 20, 10), Color::rgb(1, 0, 0));
        if (layer) ctx.endTransparencyLayer();
        return ctx.image();
    };
    // Plain alpha: the overlap is darker; in a layer it is one flat colour.
    EXPECT_GT(draw(false)->pixelAt(15, 5).a, 180);
    auto layered = draw(true);
    EXPECT_TRUE(near(layered->pixelAt(15, 5), {255, 0, 0, 128}, 2));
    EXPECT_TRUE(near(layered->pixelAt(5, 5), {255, 0, 0, 128}, 2));

    // A shadow set before the layer falls from the layer's whole content.
    Context ctx({40, 40}, 1);
    ctx.setShadow({5, 5}, 0, Color::black());
    ctx.beginTransparencyLayer();
    ctx.fillRect(Rect::make(5, 5, 10, 10), Color::rgb(0, 0, 1));
    ctx.save();  // left open: the layer's end unwinds it
    ctx.fillRect(Rect::make(10, 10, 10, 10), Color::rgb(0, 0, 1));
    ctx.endTransparencyLayer();
    ctx.fillRect(Rect::make(30, 0, 5, 5), Color::rgb(0, 1, 0));
    auto img = ctx.image();
    EXPECT_EQ(img->pixelAt(12, 12), kBlue);
    // The second square covers 10 to 20, so its shadow reaches 15 to 25 and (23, 23) sees shadow
    // alone.
    EXPECT_EQ(img->pixelAt(23, 23), kBlack);
    // The last rectangle casts its shadow on x 35 to 40 and y 5 to 10, which holds (37, 7).
    EXPECT_EQ(img->pixelAt(37, 7), kBlack);  // the state before the layer still has its shadow
}

}  // namespace
}  // namespace platform::gfx
