// The kit's small views drawn for real, and its two models.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/testing/device_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/uikit/photo_view.h"
#include "shell/uikit/zv_bar_button_item.h"
#include "shell/uikit/zv_bg_view.h"
#include "shell/uikit/zv_circle_view.h"
#include "shell/uikit/zv_kit_models.h"

using platform::Color;
using platform::Rect;
using platform::gfx::Pixel;
namespace ui = platform::ui;

namespace {

// Fixture that renders views to bitmaps and reads single pixels. Rendering at scale 1 makes view
// coordinates and pixel coordinates the same.
class SmallViewsTest : public platform::testing::DeviceTest {
protected:
    static Pixel at(const platform::gfx::Image& img, int x, int y) { return img.pixelAt(x, y); }
    // Allows 6 steps per channel for rounding and for the gradient's change within a pixel, but
    // demands full opacity.
    static void expectNear(Pixel p, int r, int g, int b) {
        EXPECT_NEAR(p.r, r, 6);
        EXPECT_NEAR(p.g, g, 6);
        EXPECT_NEAR(p.b, b, 6);
        EXPECT_EQ(p.a, 255);
    }
};

TEST_F(SmallViewsTest, BackgroundViewFadesDownFromTheTop) {
    auto v = std::make_shared<ZVBgView>(Rect::make(0, 0, 100, 200));
    auto img = platform::render::renderView(*v, 1);
    ASSERT_TRUE(img);
    expectNear(at(*img, 50, 0), 75, 204, 116);
    expectNear(at(*img, 50, 199), 42, 190, 43);
    // Halfway down, the colour is the mean of both ends, about 58, 197, 79; the tolerance absorbs
    // the halves lost in the integer division.
    expectNear(at(*img, 0, 100), (75 + 42) / 2, (204 + 190) / 2, (116 + 43) / 2);
    EXPECT_EQ(at(*img, 10, 50), at(*img, 90, 50)) << "the same colour across a row";

    // The flag is cleared first, as otherwise the check after the setter could pass on a flag left
    // from before.
    v->clearNeedsDisplay();
    // Three colours are spread evenly, so the second one lies at half the height, y = 100.
    v->setGradientColors(std::vector<Color>{Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), Color::white(1)});
    EXPECT_TRUE(v->needsDisplay());
    img = platform::render::renderView(*v, 1);
    expectNear(at(*img, 50, 0), 255, 0, 0);
    expectNear(at(*img, 50, 100), 0, 0, 255);
    expectNear(at(*img, 50, 199), 255, 255, 255);

    // No colours means going back to the built-in gradient, not to an empty background.
    v->setGradientColors(std::nullopt);
    img = platform::render::renderView(*v, 1);
    expectNear(at(*img, 50, 0), 75, 204, 116);
}

TEST_F(SmallViewsTest, CircleViewTakesItsColourAndRadiusWhenDrawn) {
    auto v = std::make_shared<ZVCircleView>(Rect::make(0, 0, 40, 40));
    // A radius of half the side turns the 40 x 40 square into a circle. Pixel (1, 1) is about 26
    // from the centre and so outside it; the limit of 60 leaves room for smoothed edges.
    v->setRadius(20);
    v->setFillColor(Color::rgb(0, 0.5, 1));
    auto img = platform::render::renderView(*v, 1);
    EXPECT_EQ(v->layer().cornerRadius, 20);
    EXPECT_EQ(v->layer().backgroundColor, Color::rgb(0, 0.5, 1));
    expectNear(at(*img, 20, 20), 0, 128, 255);
    EXPECT_LT(at(*img, 1, 1).a, 60) << "the corners stay clear";

    auto lock = ZVLockCircle::initWithFrame(Rect::make(0, 0, 10, 10));
    EXPECT_EQ(lock->frame(), Rect::make(0, 0, 10, 10));
    // No fill colour was given, so even the centre stays clear.
    EXPECT_EQ(at(*platform::render::renderView(*lock, 1), 5, 5).a, 0);
}

TEST_F(SmallViewsTest, BarItemWrapsAButtonWhoseActionCanBeReplaced) {
    auto plain = platform::gfx::Image::filled({30, 30}, Color::rgb(1, 0, 0));
    auto pressed = platform::gfx::Image::filled({30, 30}, Color::rgb(0, 1, 0));
    int first = 0, second = 0;
    auto item = ZVBarButtonItem::barItemWithImage(plain, pressed, [&](ui::Control&) { ++first; });
    ASSERT_TRUE(item->customButton());
    // Both names must lead to the very same button, since the bar shows the custom view while the
    // setters work on the button.
    EXPECT_EQ(item->customView, item->customButton());
    EXPECT_EQ(item->customButton()->frame(), Rect::make(0, 0, 30, 30));
    EXPECT_EQ(item->customButton()->imageForState(ui::ControlStateNormal), plain);
    EXPECT_EQ(item->customButton()->imageForState(ui::ControlStateHighlighted), pressed);
    EXPECT_TRUE(item->tap());
    EXPECT_EQ(first, 1);

    // Adds 100 on a different event, so a handler that survives the replacement would show up
    // clearly in the count. Setting the action has to clear the targets of every event, also those
    // added directly to the button.
    item->customButton()->addTarget([&](ui::Control&) { first += 100; }, ui::ControlEventTouchDown);
    item->setCustomAction([&](ui::Control&) { ++second; });
    EXPECT_EQ(item->customButton()->actionCount(ui::ControlEventAllEvents), 1u);
    EXPECT_TRUE(item->tap());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    item->setCustomImage(pressed);
    EXPECT_EQ(item->customButton()->imageForState(ui::ControlStateNormal), pressed);
}

TEST_F(SmallViewsTest, PhotoPagesToggleFullScreenAndShrinkOnDelete) {
    ui::UiTestDriver driver;
    auto photoView = std::make_shared<PhotoView>(Rect::make(0, 0, 320, 568));
    auto sv = std::make_shared<ui::ScrollView>(Rect::make(0, 64, 320, 504));
    photoView->addSubview(sv);
    // The scroll view, the pictures and the start page are set by hand before awakeFromNib, which
    // builds the pages from them.
    photoView->photoSV = sv;
    // Gives the white levels 0, 0.5 and 1.
    for (int i = 0; i < 3; ++i)
        photoView->photoArr.push_back(platform::gfx::Image::filled({40, 40}, Color::white(i / 2.0)));
    photoView->photoNum = 2;
    driver.window().addSubview(photoView);
    photoView->awakeFromNib();

    ASSERT_EQ(photoView->pages().size(), 3u);
    // Pages lie side by side, each as large as the scroll view: page 1 starts at 1 * 320.
    EXPECT_EQ(photoView->pages()[1]->frame(), Rect::make(320, 0, 320, 504));
    EXPECT_EQ(photoView->currentPage(), 2);
    EXPECT_FALSE(photoView->isFullScreen());

    // A tap on the page shown goes full screen, a second comes back.
    auto page = photoView->pages()[2];
    // The same recognizer is used for both taps, so the page object has to live through the switch
    // to full screen and back.
    auto& tap = *page->gestureRecognizers().at(0);
    ASSERT_TRUE(tap.sendForTesting(ui::GestureState::Ended, {160, 300}));
    EXPECT_TRUE(photoView->isFullScreen());
    // Full screen moves the scroll view from y 64 to the top and lets the page grow from 504 to
    // the whole 568 of the photo view.
    EXPECT_EQ(sv->frame().y(), 0);
    EXPECT_EQ(page->frame().height(), 568);
    ASSERT_TRUE(tap.sendForTesting(ui::GestureState::Ended, {160, 300}));
    EXPECT_FALSE(photoView->isFullScreen());
    EXPECT_EQ(sv->frame(), Rect::make(0, 64, 320, 504));

    // Deleting the last page shows the one before it; deleting page 0 stays at 0.
    photoView->deletePhoto();
    EXPECT_EQ(photoView->photoArr.size(), 2u);
    EXPECT_EQ(photoView->pages().size(), 2u);
    EXPECT_EQ(photoView->currentPage(), 1);
    // Scrolling to the start makes page 0 the current one, so the next delete removes the first of
    // the two pictures left.
    sv->setContentOffset({0, 0});
    photoView->deletePhoto();
    EXPECT_EQ(photoView->photoArr.size(), 1u);
    EXPECT_EQ(photoView->currentPage(), 0);
    // Counts what the scroll view really holds, which would show pages dropped from the list but
    // still on screen.
    EXPECT_EQ(sv->subviews().size(), 1u) << "old pages are gone";

    // Leaving fades out the whole window that holds the view, and the final alpha can be read at
    // once.
    photoView->goBack();
    EXPECT_EQ(driver.window().alpha(), 0);
}

TEST_F(SmallViewsTest, KitModels) {
    auto& tool = ZVRefreshTool::shareRefreshTool();
    // Compares addresses: each call must return the one shared object.
    EXPECT_EQ(&tool, &ZVRefreshTool::shareRefreshTool());
    EXPECT_TRUE(tool.refreshDictionary.is_object());
    EXPECT_TRUE(ZVSiteModel::initWithDic(Json{{"id", 1}}));
}

}  // namespace
