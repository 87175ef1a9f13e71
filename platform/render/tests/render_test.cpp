/*
 * Builds view trees in code, draws them off screen at a chosen scale and checks the pixels that
 * come out. The larger screen from makeTree feeds two tests: one compares the whole picture with a
 * stored reference through compare, the other probes single pixels through near. The remaining
 * tests build small trees of their own, each aimed at a few features. Views are laid out in points
 * while pixels are looked up after scaling, so at scale 2 pixel (150, 95) is point (75, 47.5).
 * Moving a view in makeTree therefore affects both the reference picture and the hard-coded probe
 * positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"

namespace platform::render {
namespace {

using gfx::Image;
using gfx::Pixel;

// Built during static initialisation, so testSourceDir() has to work before the first test starts.
const std::filesystem::path kData = std::filesystem::path(platform::testing::testSourceDir()) / "tests" / "data";
constexpr double kPi = 3.14159265358979323846;

// Adds nothing to the base fixture but a suite name; the tests write their output files under the
// inherited deviceRoot_.
class RenderTest : public platform::testing::DeviceTest {};

::testing::AssertionResult near(Pixel got, Pixel want, int tol = 3) {
    // Each channel, alpha included, must be within tol by itself; the differences are not summed.
    // With the default of 3, a red of 252 passes for 255 and 251 does not.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol &&
        std::abs(got.a - want.a) <= tol)
        return ::testing::AssertionSuccess();
    // The int casts make the channels print as numbers rather than as characters.
    return ::testing::AssertionFailure() << "rgba(" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                         << int(got.a) << ") vs rgba(" << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b) << "," << int(want.a) << ")";
}

// A view with a draw hook: a filled green circle in its bounds.
class Dot : public ui::View {
public:
    using View::View;
    bool drawsContent() const override { return true; }
    // The inset of 2 leaves a 20 point circle in the 24 point view makeTree gives it, so the
    // view's edges stay unpainted.
    void drawRect(gfx::Context& ctx, const Rect& r) override {
        ctx.setFillColor(Color::rgb(0, 0.8, 0));
        ctx.fillEllipse(r.insetBy(2, 2));
        ++draws;
    }
    // Counts drawRect calls, which lets a test prove that one render runs the hook exactly once.
    int draws = 0;
};

std::shared_ptr<Image> checkerboard() {
    auto img = std::make_shared<Image>(8, 8, 2, true);
    // Integer division groups the pixels into 2 by 2 cells, and the parity of the cell sum picks
    // the colour: (0, 0) gives 0 and is dark, (2, 0) gives 1 and is amber, (2, 2) gives 2 and is
    // dark again.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img->setPixel(x, y, ((x / 2 + y / 2) % 2) ? Pixel{255, 200, 0, 255} : Pixel{40, 40, 40, 255});
    return img;
}

// Handles to views a test may want to change or inspect after the build. The label, image,
// overflow view and button are not kept here, so after makeTree returns they are reached through
// root's hierarchy.
struct Tree {
    std::shared_ptr<ui::View> root, card, hidden, faded, rotated;
    std::shared_ptr<Dot> dot;
};

// A small share-card screen: rounded clipped card with a label and an
// image, a button, a faded and a rotated view, a hidden one, a draw hook,
// a gradient and a shape layer.
Tree makeTree() {
    Tree t;
    t.root = ui::make<ui::View>(Rect::make(0, 0, 160, 120));
    t.root->setBackgroundColor(Color::white());

    t.card = ui::make<ui::View>(Rect::make(10, 10, 140, 56));
    t.card->setBackgroundColor(Color::rgb255(28, 192, 25));
    t.card->layer().cornerRadius = 12;
    t.card->layer().borderWidth = 2;
    t.card->layer().borderColor = Color::rgb255(10, 60, 10);
    // Without clipping, the overflow view added below would paint over the white strip between the
    // card and the button.
    t.card->setClipsToBounds(true);
    t.root->addSubview(t.card);

    auto label = ui::make<ui::Label>(Rect::make(10, 8, 90, 20));
    label->setText("配速 5'30\"");
    label->font = Font::boldSystemFont(14);
    label->textColor = Color::white();
    t.card->addSubview(label);

    auto image = ui::make<ui::ImageView>(Rect::make(108, 8, 24, 40));
    image->image = checkerboard();
    image->contentMode = ui::ContentMode::ScaleAspectFit;
    t.card->addSubview(image);

    // Runs past the card's bottom edge: the card clips it.
    auto overflow = ui::make<ui::View>(Rect::make(10, 40, 40, 40));
    overflow->setBackgroundColor(Color::rgb(0, 0, 1));
    t.card->addSubview(overflow);

    auto button = ui::make<ui::Button>(Rect::make(10, 76, 70, 30));
    button->setTitle("分享");
    button->setTitleColor(Color::white());
    button->setBackgroundColor(Color::rgb255(240, 80, 40));
    button->layer().cornerRadius = 6;
    t.root->addSubview(button);

    t.faded = ui::make<ui::View>(Rect::make(90, 76, 30, 30));
    t.faded->setBackgroundColor(Color::rgb(1, 0, 0));
    t.faded->setAlpha(0.5);
    t.root->addSubview(t.faded);

    t.rotated = ui::make<ui::View>(Rect::make(128, 80, 20, 20));
    t.rotated->setBackgroundColor(Color::rgb(0, 0, 0.6));
    // The turn is expected to be about the view's centre, (138, 90). The 20 point square becomes a
    // diamond reaching about 14.1 points from there, which empties its old corners.
    t.rotated->setTransform(AffineTransform::rotation(kPi / 4));
    t.root->addSubview(t.rotated);

    t.hidden = ui::make<ui::View>(Rect::make(0, 108, 160, 12));
    t.hidden->setBackgroundColor(Color::rgb(1, 0, 1));
    t.hidden->setHidden(true);
    t.root->addSubview(t.hidden);

    // Overlaps the right end of the button, x 60 to 80, and is added after it so that the circle
    // lies on top. The draw hook probe at point (72.5, 85) falls inside that overlap.
    t.dot = ui::make<Dot>(Rect::make(60, 72, 24, 24));
    t.root->addSubview(t.dot);

    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->frame = Rect::make(0, 110, 160, 10);
    gradient->colors = {Color::rgb255(255, 200, 0), Color::rgb255(0, 150, 255)};
    // Start and end points are fractions of the layer's frame, so this runs left to right at mid
    // height.
    gradient->startPoint = {0, 0.5};
    gradient->endPoint = {1, 0.5};
    t.root->layer().addSublayer(gradient);

    auto ring = std::make_shared<ui::ShapeLayer>();
    ring->frame = Rect::make(0, 0, 160, 120);
    // The circle is centred on (155, 32) with radius 4. At scale 2 its bottom is near pixel (310,
    // 72) and its top near (310, 56), which is where the half stroke is probed.
    ring->path = gfx::Path::ellipse(Rect::make(151, 28, 8, 8));
    ring->fillColor = Color::clear();
    ring->strokeColor = Color::rgb(1, 0, 0);
    ring->lineWidth = 2;
    ring->strokeEnd = 0.5;
    t.root->layer().addSublayer(ring);
    return t;
}

struct Diff {
    double mean = 0;
    double bad = 0;  // fraction of pixels off by more than 48 in a channel
};
// Walks a's dimensions and reads b at the same positions, so b must be at least as large and a
// must not be empty, or the divisions by n have no meaning. Callers check the sizes first.
Diff compare(const Image& a, const Image& b) {
    Diff d;
    long n = static_cast<long>(a.pixelWidth()) * a.pixelHeight();
    double sum = 0;
    long bad = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            Pixel p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            // A pixel's error is its worst channel, not a sum: differences of 10, 0, 50 and 0
            // count as 50, which also makes the pixel bad.
            int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            sum += m;
            if (m > 48) ++bad;
        }
    d.mean = sum / n;
    d.bad = static_cast<double>(bad) / n;
    return d;
}

TEST_F(RenderTest, ViewTreeMatchesTheReferencePicture) {
    Tree t = makeTree();
    auto img = renderView(*t.root, 2);
    ASSERT_EQ(img->pixelWidth(), 320);
    ASSERT_EQ(img->pixelHeight(), 240);
    auto out = deviceRoot_ / "view_tree.png";
    ASSERT_TRUE(img->writePng(out));
    // With this variable set, the reference is overwritten before it is loaded, so that run
    // compares the picture with its own copy and says nothing about regressions.
    if (std::getenv("ZELVO_UPDATE_REFERENCE")) { ASSERT_TRUE(img->writePng(kData / "view_tree.png")); }
    auto reference = Image::fromFile(kData / "view_tree.png", 1);
    ASSERT_TRUE(reference) << "missing reference picture";
    ASSERT_EQ(reference->pixelWidth(), 320);
    ASSERT_EQ(reference->pixelHeight(), 240);
    // Reads the file back instead of using img, so both sides of the comparison have been through
    // PNG writing and loading.
    auto written = Image::fromFile(out, 1);
    Diff d = compare(*written, *reference);
    // The mean catches a slight shift across the whole picture, the bad share a small area that is
    // badly wrong. With 320 by 240 = 76800 pixels, 384 bad ones are already too many.
    EXPECT_LT(d.mean, 1.5);
    EXPECT_LT(d.bad, 0.005);
}

TEST_F(RenderTest, ViewPropertiesShowInThePixels) {
    Tree t = makeTree();
    auto img = renderView(*t.root, 2);
    const Pixel white{255, 255, 255, 255}, green{28, 192, 25, 255};
    EXPECT_TRUE(near(img->pixelAt(21, 21), white));                   // card's rounded corner stays clear
    EXPECT_TRUE(near(img->pixelAt(150, 95), green));                  // card body
    EXPECT_TRUE(near(img->pixelAt(21, 70), {10, 60, 10, 255}));       // border at the left edge
    EXPECT_TRUE(near(img->pixelAt(60, 120), {0, 0, 255, 255}));       // overflow inside the card
    EXPECT_TRUE(near(img->pixelAt(60, 150), white));                  // ... clipped below it
    EXPECT_TRUE(near(img->pixelAt(210, 182), {255, 128, 128, 255}));  // half alpha red on white
    EXPECT_TRUE(near(img->pixelAt(145, 170), {0, 204, 0, 255}));      // draw hook's circle
    // Has to come before the second render further down, which may run the hook again.
    EXPECT_EQ(t.dot->draws, 1);
    EXPECT_TRUE(near(img->pixelAt(257, 161), white));  // the unrotated square's corner stays empty
    EXPECT_TRUE(near(img->pixelAt(276, 180), {0, 0, 153, 255}));
    EXPECT_TRUE(near(img->pixelAt(2, 225), {255, 200, 0, 255}, 12));  // gradient start, not hidden magenta
    EXPECT_TRUE(near(img->pixelAt(317, 225), {0, 150, 255, 255}, 12));
    // The ring's stroke ends half way: from its right point down round to its left.
    EXPECT_TRUE(near(img->pixelAt(310, 72), {255, 0, 0, 255}, 40));  // bottom
    EXPECT_TRUE(near(img->pixelAt(310, 57), white));                 // top, not drawn
    // Text leaves glyph pixels inside the label.
    int ink = 0;
    // These bounds cover most of the label at scale 2: points x 20 to 100 and y 18 to 38.
    // Requiring high red and high blue leaves out the card's green (28, 192, 25), so what is
    // counted is white text.
    for (int y = 36; y < 76; ++y)
        for (int x = 40; x < 200; ++x)
            if (img->pixelAt(x, y).r > 200 && img->pixelAt(x, y).b > 200) ++ink;
    EXPECT_GT(ink, 100);
    // The button shows its background colour and a white title.
    EXPECT_TRUE(near(img->pixelAt(24, 160), {240, 80, 40, 255}));

    // Hiding and alpha 0 remove a view; opaque output has no alpha.
    t.card->setAlpha(0);
    auto again = renderView(*t.root, 1, true);
    EXPECT_TRUE(again->isOpaque());
    EXPECT_TRUE(near(again->pixelAt(40, 30), white));
}

// Where a label's text sits follows its alignment, plain or styled; styled
// text that names an alignment of its own keeps it.
TEST_F(RenderTest, LabelsPlaceStyledTextByTheirAlignment) {
    // Returns the first and last columns holding a pixel more than half opaque. A picture without
    // ink keeps lo at the width and hi at -1, which the later ASSERT_GT(hi, lo) turns into a
    // failure. It works on alpha because the label is given no background.
    auto inkSpan = [](const Image& img) {
        int lo = img.pixelWidth(), hi = -1;
        for (int y = 0; y < img.pixelHeight(); ++y)
            for (int x = 0; x < img.pixelWidth(); ++x)
                if (img.pixelAt(x, y).a > 128) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::pair{lo, hi};
    };
    // One row per label setup. own is read only for styled rows, and where names the side the ink
    // is expected on.
    struct Case {
        const char* name;
        ui::TextAlignment alignment;
        bool styled;
        std::optional<gfx::TextAlignment> own;
        char where;  // l, c or r
    } cases[] = {
        {"plain centred", ui::TextAlignment::Center, false, std::nullopt, 'c'},
        {"styled centred", ui::TextAlignment::Center, true, std::nullopt, 'c'},
        {"styled right", ui::TextAlignment::Right, true, std::nullopt, 'r'},
        {"styled left", ui::TextAlignment::Left, true, std::nullopt, 'l'},
        {"styled, centred by itself", ui::TextAlignment::Left, true, gfx::TextAlignment::Center, 'c'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = ui::make<ui::Label>(Rect::make(0, 0, 200, 40));
        label->textAlignment = c.alignment;
        label->textColor = Color::black();
        if (c.styled) {
            gfx::AttributedText t("12.3", Font::boldSystemFont(28), Color::black());
            t.append(" km", Font::systemFont(12), Color::black());
            // Left unset unless the row asks for it, since a set alignment is meant to win over
            // the label's: the last row has a left aligned label but expects centred ink.
            if (c.own) t.alignment = *c.own;
            label->setAttributedText(t);
        } else {
            label->setText("12.3 km");
        }
        auto img = renderView(*label, 1);
        const auto [lo, hi] = inkSpan(*img);
        ASSERT_GT(hi, lo);
        // Empty columns on either side of the ink. The label is 200 pixels wide at scale 1, so its
        // last column is 199; ink from 60 to 139 gives 60 and 60, which is centred.
        const int left = lo, right = 199 - hi;
        if (c.where == 'c') {
            EXPECT_LE(std::abs(left - right), 3) << left << " " << right;
        } else if (c.where == 'r') {
            EXPECT_LE(right, 3);
        } else {
            EXPECT_LE(left, 3);
        }
    }
}

TEST_F(RenderTest, SnapshotAndScrollOffset) {
    auto root = ui::make<ui::View>(Rect::make(0, 0, 100, 100));
    auto content = ui::make<ui::View>(Rect::make(0, 0, 100, 100));
    content->setBackgroundColor(Color::rgb(1, 0, 0));
    auto lower = ui::make<ui::View>(Rect::make(0, 50, 100, 50));
    lower->setBackgroundColor(Color::rgb(0, 0, 1));
    content->addSubview(lower);
    root->addSubview(content);
    // Shifting the bounds origin scrolls the content up.
    content->setBounds(Rect::make(0, 50, 100, 100));
    auto img = renderView(*root, 1);
    EXPECT_TRUE(near(img->pixelAt(50, 10), {0, 0, 255, 255}));
    EXPECT_TRUE(near(img->pixelAt(50, 60), {255, 0, 0, 255}));

    // The screenshot form draws the hierarchy into a rectangle of the size asked.
    auto shot = snapshot(*root, Rect::make(0, 0, 50, 50), 2);
    EXPECT_EQ(shot->pixelWidth(), 100);
    EXPECT_EQ(shot->pixelHeight(), 100);
    EXPECT_TRUE(near(shot->pixelAt(50, 10), {0, 0, 255, 255}));
    // Leaving out the scale must fall back to the screen's.
    EXPECT_EQ(renderView(*root)->scale(), ui::Screen::scale());
}

TEST_F(RenderTest, MaskLayerAndShadowAndStretchedButtonImage) {
    auto root = ui::make<ui::View>(Rect::make(0, 0, 60, 60));
    auto masked = ui::make<ui::View>(Rect::make(0, 0, 60, 60));
    masked->setBackgroundColor(Color::rgb(1, 0, 0));
    auto mask = std::make_shared<ui::ShapeLayer>();
    mask->frame = Rect::make(0, 0, 60, 60);
    mask->path = gfx::Path::ellipse(Rect::make(0, 0, 60, 60));
    masked->layer().mask = mask;
    root->addSubview(masked);
    auto img = renderView(*root, 1);
    // Point (2, 2) is about 39 from the centre of a circle of radius 30, so the mask removes it.
    // Root has no background, hence alpha 0 rather than a colour.
    EXPECT_EQ(img->pixelAt(2, 2).a, 0);
    EXPECT_TRUE(near(img->pixelAt(30, 30), {255, 0, 0, 255}));

    auto shadowed = ui::make<ui::View>(Rect::make(0, 0, 40, 40));
    auto box = ui::make<ui::View>(Rect::make(5, 5, 20, 20));
    box->setBackgroundColor(Color::white());
    box->layer().shadowColor = Color::black();
    box->layer().shadowOpacity = 1;
    // The box covers 5 to 25 and its shadow 11 to 31. Pixel (28, 28) is in the shadow alone, while
    // (15, 15) is in both and must show the box. Radius 0 keeps the edge hard, so the shadow is
    // plain black.
    box->layer().shadowOffset = {6, 6};
    box->layer().shadowRadius = 0;
    shadowed->addSubview(box);
    auto s = renderView(*shadowed, 1);
    EXPECT_TRUE(near(s->pixelAt(15, 15), {255, 255, 255, 255}));
    EXPECT_TRUE(near(s->pixelAt(28, 28), {0, 0, 0, 255}));

    // A button's background image stretches by its caps.
    auto cap = std::make_shared<Image>(9, 9, 1, true);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            cap->setPixel(x, y, (x < 3 || x > 5) ? Pixel{0, 0, 0, 255} : Pixel{255, 255, 0, 255});
    auto button = ui::make<ui::Button>(Rect::make(0, 0, 60, 20));
    // Keeps three columns at each side unstretched. Pixel 5 tells this apart from plain scaling:
    // stretching 9 columns evenly over 60 would put source column 0, black, there, whereas with
    // caps the yellow middle starts at 3.
    button->setBackgroundImage(cap->resizable({0, 3, 0, 3}));
    auto b = renderView(*button, 1);
    EXPECT_TRUE(near(b->pixelAt(1, 10), {0, 0, 0, 255}));
    EXPECT_TRUE(near(b->pixelAt(5, 10), {255, 255, 0, 255}));
    EXPECT_TRUE(near(b->pixelAt(58, 10), {0, 0, 0, 255}));
}

TEST_F(RenderTest, WindowScreenToPngFile) {
    auto window = std::make_shared<ui::Window>(Rect::make(0, 0, 320, 568));
    window->setBackgroundColor(Color::white());
    auto bar = ui::make<ui::View>(Rect::make(0, 0, 320, 64));
    bar->setBackgroundColor(Color::rgb255(28, 192, 25));
    window->addSubview(bar);
    // writeKeyWindowPng takes no window argument, so the window must be made key before the call.
    window->makeKeyAndVisible();
    auto path = deviceRoot_ / "screen.png";
    ASSERT_TRUE(writeKeyWindowPng(path, 2));
    auto img = Image::fromFile(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 640);
    EXPECT_EQ(img->pixelHeight(), 1136);
    EXPECT_TRUE(near(img->pixelAt(10, 10), {28, 192, 25, 255}));
    // Row 600 is point 300 at scale 2, well below the bar, which ends at pixel row 128.
    EXPECT_TRUE(near(img->pixelAt(10, 600), {255, 255, 255, 255}));
    // The test never creates the "missing" directory; the writer is expected to report the failure
    // by returning false.
    EXPECT_FALSE(writeScreenPng(*window, deviceRoot_ / "missing" / "screen.png"));
}

}  // namespace
}  // namespace platform::render
