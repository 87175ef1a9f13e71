// The picture, button and alert helpers of the kit that no screen uses, on
// real bitmaps, views and controls.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/image.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "shell/uikit/kit_helpers.h"
#include "shell/uikit/kit_image_helpers.h"

using platform::Color;
using platform::Rect;
using platform::Size;
using platform::gfx::Image;
using platform::gfx::Pixel;

namespace {

// Fixture for the picture, button and alert helpers. Most tests feed in pictures whose colours
// differ by side, so that reading one pixel shows which part of the source ended up there, and
// compare it exactly with the constants below.
class KitImageHelpersTest : public platform::testing::DeviceTest {
protected:
    // Left half red, right half blue, `w` x `h` pixels at scale 1.
    static std::shared_ptr<Image> halves(int w, int h) {
        auto img = std::make_shared<Image>(w, h);
        // The integer division puts the middle column of an odd width on the blue side: with w = 3
        // only x = 0 is red.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img->setPixel(x, y, x < w / 2 ? kRed : kBlue);
        return img;
    }
    static constexpr Pixel kRed{255, 0, 0, 255};
    static constexpr Pixel kBlue{0, 0, 255, 255};
    static constexpr Pixel kClear{0, 0, 0, 0};
};

TEST_F(KitImageHelpersTest, OrientationIsTurnedUpright) {
    // One red and one blue pixel are enough to see a turn: red at x = 0, blue at x = 1.
    auto img = halves(2, 1);
    // Compares the pointers, so an upright picture has to come back as the same object and not as
    // an equal copy.
    EXPECT_EQ(UIImageHelp::updateImageOrientation(img, platform::gfx::Orientation::Up), img);
    auto down = UIImageHelp::updateImageOrientation(img, platform::gfx::Orientation::Down);
    EXPECT_EQ(down->pixelAt(0, 0), kBlue);
    EXPECT_EQ(down->pixelAt(1, 0), kRed);
    // On a single row a left-right mirror swaps the two pixels just as the half turn does.
    auto mirrored = UIImageHelp::updateImageOrientation(img, platform::gfx::Orientation::UpMirrored);
    EXPECT_EQ(mirrored->pixelAt(0, 0), kBlue);
    // A quarter turn exchanges the sides, so 2 x 1 becomes 1 x 2.
    auto right = UIImageHelp::updateImageOrientation(img, platform::gfx::Orientation::Right);
    EXPECT_EQ(right->pixelWidth(), 1);
    EXPECT_EQ(right->pixelHeight(), 2);
    EXPECT_EQ(UIImageHelp::updateImageOrientation(nullptr, platform::gfx::Orientation::Down), nullptr);
}

TEST_F(KitImageHelpersTest, ShrinkStretchAndCentre) {
    auto img = halves(40, 20);
    auto shrunk = UIImageHelp::shrinkImage(img, {20, 10});
    // The size is in points and the scale is the screen's, so the bitmap has 20 times that scale
    // pixels across.
    EXPECT_EQ(shrunk->size().width, 20);
    EXPECT_EQ(shrunk->scale(), platform::ui::Screen::scale());

    struct Case {
        platform::EdgeInsets in;
        platform::EdgeInsets caps;
    };
    // Insets run top, left, bottom, right. A top or left of 0 or 0.5 is replaced by 12, and the
    // far caps leave one point to stretch: for the 40 x 20 picture, 20 - 12 - 1 = 7 at the bottom
    // and 40 - 12 - 1 = 27 at the right. In the second case 5 and 8 are kept, which gives 14 and
    // 31.
    for (const Case& c : {Case{{0, 0, 0, 0}, {12, 12, 7, 27}}, Case{{5, 8, 0, 0}, {5, 8, 14, 31}},
                          Case{{0.5, 3, 0, 0}, {12, 3, 7, 36}}}) {
        auto s = UIImageHelp::stretchableImage(img, c.in);
        EXPECT_TRUE(s->isResizable());
        EXPECT_EQ(s->capInsets(), c.caps) << c.in.top << "," << c.in.left;
    }

    // A 40 x 40 picture centred on a 20 x 20 canvas of scale 2: its middle.
    auto centred = UIImageHelp::imageWithImageCenterSimple(halves(40, 40), {20, 20});
    // The canvas shows source points 10 to 30 at two pixels a point. Pixel 5 is therefore source x
    // 12.5, left of the colour border at 20, and pixel 35 is source x 27.5, right of it.
    EXPECT_EQ(centred->scale(), 2);
    EXPECT_EQ(centred->pixelWidth(), 40);
    EXPECT_EQ(centred->pixelAt(5, 20), kRed);
    EXPECT_EQ(centred->pixelAt(35, 20), kBlue);

    // Asking for 10 x 10 yields 20 x 20, twice each side. The cut starts at (40 - 20) / 2 = 10, so
    // its last column is source x 29.
    auto cut = UIImageHelp::croppedImageCenterSimple(halves(40, 20), {10, 10});
    EXPECT_EQ(cut->size().width, 20);
    EXPECT_EQ(cut->size().height, 20);
    EXPECT_EQ(cut->pixelAt(0, 0), kRed);  // x 10..30 of the original
    EXPECT_EQ(cut->pixelAt(19, 0), kBlue);
}

TEST_F(KitImageHelpersTest, BundleFilesAreReadFromTheirFolders) {
    // The closing slash matters, since the file names below are simply appended to this string.
    const std::string bundle = (deviceRoot_ / "bundle").string() + "/";
    ASSERT_TRUE(platform::files::makeDirectories(bundle + "My.bundle/icons"));
    // Every picture written in this test has its own width (4, 6, then 8), so the width alone
    // tells which file was read.
    ASSERT_TRUE(halves(4, 2)->writePng(bundle + "My.bundle/icons/a.png"));
    ASSERT_TRUE(halves(6, 2)->writePng(bundle + "top.png"));
    // The path is set before the main bundle is reset, and both precede the first read, so that
    // the lookups go to the test's folder.
    platform::Sandbox::shared().setBundlePath(bundle);
    platform::Bundle::resetMain();
    auto a = UIImageHelp::imageFromBundle("My.bundle", "icons", "a.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pixelWidth(), 4);
    EXPECT_EQ(UIImageHelp::imageNoCache("top.png")->pixelWidth(), 6);
    // Read afresh: a new file under the name is seen at once.
    ASSERT_TRUE(halves(8, 2)->writePng(bundle + "top.png"));
    EXPECT_EQ(UIImageHelp::imageNoCache("top.png")->pixelWidth(), 8);
    EXPECT_EQ(UIImageHelp::imageNoCache("none.png"), nullptr);
    // The sandbox and the main bundle are shared by the whole process, so both are put back for
    // the tests that run afterwards.
    platform::Sandbox::shared().setBundlePath(platform::Sandbox::bundleSearchPath());
    platform::Bundle::resetMain();
}

TEST_F(KitImageHelpersTest, SnapshotsOfAViewAndOfTheWindow) {
    // The view is in no window: a snapshot of a view doesn't need one, while the window snapshot
    // below does.
    auto view = std::make_shared<platform::ui::View>(Rect{0, 0, 30, 10});
    view->setBackgroundColor(Color::rgb255(255, 0, 0));
    auto shot = UIImageHelp::imageWithView(*view, Rect{0, 0, 30, 10});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size().width, 30);
    EXPECT_EQ(shot->pixelAt(2, 2), kRed);

    EXPECT_EQ(UIImageHelp::imageWithWindowRect(Rect{0, 0, 50, 40}), nullptr);  // no window yet
    auto window = std::make_shared<platform::ui::Window>();
    auto root = std::make_shared<platform::ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Coloured after the window is shown, and the snapshot taken right away must already have the
    // new colour.
    root->view()->setBackgroundColor(Color::rgb255(0, 0, 255));
    auto part = UIImageHelp::imageWithWindowRect(Rect{0, 0, 50, 40});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size().width, 50);
    EXPECT_EQ(part->size().height, 40);
    EXPECT_EQ(part->pixelAt(3, 3), kBlue);
}

TEST_F(KitImageHelpersTest, FittedClipsAndTheZigZagSplit) {
    auto red = Image::filled({40, 20}, Color::rgb255(255, 0, 0));
    // The 2:1 picture fills the width of 40 and keeps its shape, so it covers y 10 to 30 and
    // leaves clear bands of 10 above and below.
    auto fitted = UIImageCut::clipImageWithScaleWithsize(red, {40, 40});
    EXPECT_EQ(fitted->pixelAt(20, 5), kClear);  // above the fitted picture
    EXPECT_EQ(fitted->pixelAt(20, 20), kRed);
    // Picture and target have the same size here, so there are no bands and a clear corner can
    // only come from the rounding by 10.
    auto rounded =
        UIImageCut::clipImageWithScaleWithsize(Image::filled({40, 40}, Color::rgb255(255, 0, 0)), {40, 40}, 10, 0);
    EXPECT_EQ(rounded->pixelAt(0, 0).a, 0);  // the corner is cut
    EXPECT_EQ(rounded->pixelAt(20, 20), kRed);

    auto [left, right] =
        UIImageSplitImageIntoTwoParts::splitImageIntoTwoParts(Image::filled({100, 100}, Color::rgb255(255, 0, 0)));
    // Both parts must exist before they are dereferenced below.
    ASSERT_TRUE(left && right);
    // Each part keeps the full width of the source and is clear where the other part lies, so the
    // same coordinates work for both.
    EXPECT_EQ(left->size().width, 100);
    const double s = left->scale();
    // Takes a position in points and reads the pixel there; the scale of the left part serves for
    // both.
    auto at = [s](const std::shared_ptr<Image>& img, double x, double y) {
        return img->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    EXPECT_EQ(at(left, 10, 50), kRed);
    EXPECT_EQ(at(left, 90, 50).a, 0);
    EXPECT_EQ(at(right, 90, 50), kRed);
    EXPECT_EQ(at(right, 10, 50).a, 0);
    // The cut swings: at the top it is left of the middle, a tenth lower right of it.
    EXPECT_EQ(at(right, 48, 1), kRed);
    // Like (48, 1) above, this point lies across the middle line x = 50 from the side its part is
    // on, so a straight cut would fail both checks.
    EXPECT_EQ(at(left, 52, 10).a, 255);
    // A null picture gives a pair with a null first part instead of failing.
    EXPECT_EQ(UIImageSplitImageIntoTwoParts::splitImageIntoTwoParts(nullptr).first, nullptr);
}

TEST_F(KitImageHelpersTest, BlurWidthsAndTheBlurItself) {
    struct Case {
        double level;
        int box;
    };
    // Levels 0.05, 2.5 and -1 get the same 49 as 0.5. The other widths fit level times 100,
    // lowered to an even number, less 1: 0.15 gives 15, then 14, then 13. The results are odd, so
    // a box has a middle pixel.
    for (const Case& c : {Case{0.05, 49}, Case{0.1, 9}, Case{0.15, 13}, Case{0.5, 49}, Case{1, 99}, Case{2, 199},
                          Case{2.5, 49}, Case{-1, 49}})
        EXPECT_EQ(UIImageViewDim::boxWidthForBlurLevel(c.level), c.box) << c.level;

    // A uniform picture stays exactly itself, edges included.
    auto red = Image::filled({30, 30}, Color::rgb255(255, 0, 0));
    // Both pixels read below lie on the border, where mixing in clear pixels from outside would
    // change the colour.
    auto blurredRed = UIImageViewDim::blurryImage(red, 0.1);
    EXPECT_EQ(blurredRed->pixelAt(0, 0), kRed);
    EXPECT_EQ(blurredRed->pixelAt(29, 15), kRed);
    // One white dot on black spreads and fades; the total light is kept.
    auto dot = Image::filled({41, 41}, Color::rgb255(0, 0, 0));
    dot->setPixel(20, 20, {255, 255, 255, 255});
    // Level 0.1 means a box of 9, which reaches 4 pixels to each side: (24, 20) is just within
    // reach of the dot, while the corner, 20 away in both directions, stays black.
    auto blurred = UIImageViewDim::blurryImage(dot, 0.1);
    EXPECT_LT(blurred->pixelAt(20, 20).r, 255);
    EXPECT_GT(blurred->pixelAt(20, 20).r, 0);
    EXPECT_GT(blurred->pixelAt(24, 20).r, 0);
    EXPECT_EQ(blurred->pixelAt(0, 0).r, 0);
    EXPECT_EQ(dot->pixelAt(20, 20).r, 255);  // the original is left as it was
}

TEST_F(KitImageHelpersTest, ButtonMakersAndAlertFonts) {
    namespace ui = platform::ui;
    ui::Button b;
    UIButtonHelp::setBackgroundColorNormal(b, Color::rgb255(255, 0, 0), Color::rgb255(0, 0, 255));
    // The colours are set as background pictures, one per state, so they are read back as pixels.
    EXPECT_EQ(b.backgroundImageForState(ui::ControlStateNormal)->pixelAt(1, 1), kRed);
    EXPECT_EQ(b.backgroundImageForState(ui::ControlStateHighlighted)->pixelAt(1, 1), kBlue);

    // Shared by two buttons: the first brings it to 1, the half-width one further down to 2.
    int taps = 0;
    auto titled =
        UIButtonHelp::buttonWithTitle("Go", Color::white(), Color::rgb255(0, 0, 255), [&](ui::Control&) { ++taps; });
    EXPECT_EQ(titled->titleForState(ui::ControlStateNormal), "Go");
    titled->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Touch down must not run the action, which is tied to touch up inside only.
    titled->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_EQ(taps, 1);

    auto colours = UIButtonHelp::buttonWithNormalTitleColor(Color::white(), Color::rgb255(255, 0, 0));
    EXPECT_EQ(colours->titleColorForState(ui::ControlStateHighlighted), Color::rgb255(255, 0, 0));

    // A null action is accepted; only the looks of this button are checked.
    auto imaged = UIButtonHelp::buttonWithNormalImageName("faceDelete", "faceDelete", {2, 2, 2, 2}, "", "Del",
                                                          platform::Font::systemFont(13), nullptr);
    ASSERT_TRUE(imaged->backgroundImageForState(ui::ControlStateNormal));
    EXPECT_TRUE(imaged->backgroundImageForState(ui::ControlStateNormal)->isResizable());
    EXPECT_EQ(imaged->titleLabel()->font.size, 13);

    auto parent = std::make_shared<ui::View>();
    auto half = UIButtonZVButton::halfBtnWithTitle(
        "Half", 15, [&](ui::Control&) { ++taps; }, 0.5, parent.get());
    auto full = UIButtonZVButton::fullBtnWithTitle("Full", 16, 0.8, parent.get());
    // The makers add the button to the given parent themselves; the test never calls addSubview
    // for them.
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(half->alpha(), 0.5);
    EXPECT_EQ(full->titleLabel()->font.size, 16);
    half->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(taps, 2);

    // A small tree shaped like an alert: the title is a direct child, the message sits one level
    // deeper, so the helpers have to search below the first level. The two font sizes differ to
    // show whether each label keeps its own.
    auto alertView = std::make_shared<ui::View>();
    auto title = std::make_shared<ui::Label>();
    title->font = platform::Font::systemFont(17);
    auto inner = std::make_shared<ui::View>();
    auto message = std::make_shared<ui::Label>();
    message->font = platform::Font::systemFont(13);
    alertView->addSubview(title);
    alertView->addSubview(inner);
    inner->addSubview(message);
    // Changes the font name only: the sizes 17 and 13 must survive.
    UIAlertControllerTTMAppearance::changeTitleFontWithName(*alertView, "PingFangSC-Medium");
    EXPECT_EQ(title->font.name, "PingFangSC-Medium");
    EXPECT_EQ(title->font.size, 17);
    EXPECT_EQ(message->font.name, "PingFangSC-Medium");
    EXPECT_EQ(message->font.size, 13);
    // Replaces the whole font, so here the size changes as well.
    UIAlertControllerTTMAppearance::changeTitleFont(*alertView, platform::Font::systemFont(20));
    EXPECT_EQ(message->font.size, 20);
}

}  // namespace
