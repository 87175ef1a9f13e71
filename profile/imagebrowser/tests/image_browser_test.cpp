// The image browser over real HTTP: pictures served on 127.0.0.1, only the
// page in view and its neighbours loaded, paged by the user's swipes.
#include <gtest/gtest.h>

#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/graphics/image.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "profile/imagebrowser/zv_image_browser_view_controller.h"

namespace {

namespace ui = platform::ui;
using platform::testing::Answer;

// Five addresses answer with one and the same small picture, so a test tells pages apart by their
// index and by the requests served, not by what they show.
class ImageBrowserTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireApp();
        auto picture = platform::gfx::Image::filled({40, 30}, platform::Color::rgb255(64, 187, 255));
        const auto png = picture->pngData();
        for (int i = 0; i < 5; ++i)
            server().answer("/pic/" + std::to_string(i),
                            Answer::text(std::string(png.begin(), png.end()), "image/png"));
    }
    // At most five: SetUp() gives answers for pictures 0 to 4 only.
    std::vector<std::string> urls(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(url("/pic/" + std::to_string(i)));
        return out;
    }
    // Presents the browser over a screen of the window, as a user page does.
    std::shared_ptr<ZVImageBrowserViewController> present(std::vector<std::string> list, long long index) {
        // Made by class name, so the list and the start index arrive through the bound properties
        // and not through the constructor.
        auto browser = std::dynamic_pointer_cast<ZVImageBrowserViewController>(ui::ScreenFactory::create(
            ZVImageBrowserViewController::kClassName, {{"imageUrlArray", list}, {"showIndex", index}}));
        EXPECT_TRUE(browser);
        browser->modalTransitionStyle = ui::TransitionStyle::CrossDissolve;
        base_->presentViewController(browser, true);
        driver_.settle();
        return browser;
    }
    // One flag for each page, in page order. The answers must be in before the images are looked
    // at, or a page still loading would count as one not asked for.
    std::vector<bool> loaded(const ZVImageBrowserViewController& b) {
        EXPECT_TRUE(runUntilAnswered());
        driver_.settle();
        std::vector<bool> out;
        for (const auto& v : b.imageViews) out.push_back(v->image != nullptr);
        return out;
    }
    ui::UiTestDriver driver_;
    // Opened through driver_, which therefore has to be declared before it.
    std::shared_ptr<ui::ViewController> base_ = driver_.open(std::make_shared<ui::ViewController>());
};

TEST_F(ImageBrowserTest, OnlyThePageInViewAndItsNeighboursLoad) {
    auto browser = present(urls(5), 2);
    ASSERT_EQ(browser->imageViews.size(), 5u);
    EXPECT_EQ(browser->imageScrollView->contentSize(), (platform::Size{320 * 5, 1}));
    // Page 2 starts at 2 * 320 = 640, the pages being 320 wide.
    EXPECT_EQ(browser->imageScrollView->contentOffset().x, 640);
    EXPECT_EQ(browser->imageViews[3]->frame(), platform::Rect::make(960, 0, 320, 568));
    // The page in view is asked for first, then the one before it, then the one after.
    EXPECT_EQ(browser->loadsAsked(), (std::vector<long long>{2, 1, 3}));
    EXPECT_EQ(loaded(*browser), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ(server().requestsTo("/pic/0").size() + server().requestsTo("/pic/4").size(), 0u);

    // Two page drags to the last page: it and the one before load; it has no next.
    for (double page : {3, 4}) {
        // The drags end at 960 and 1280, which are pages 3 and 4. Page 3 asks for 3, 2 and 4; page
        // 4 asks for 4 and 3 only.
        browser->imageScrollView->simulateDrag({page * 320, 0});
        driver_.settle();
    }
    EXPECT_EQ(browser->showIndex, 4);
    // Page 1 keeps its image although it is no longer a neighbour, and page 0 was not near any
    // page shown.
    EXPECT_EQ(loaded(*browser), (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(std::vector<long long>(browser->loadsAsked().end() - 2, browser->loadsAsked().end()),
              (std::vector<long long>{4, 3}));

    // A tap anywhere closes it.
    ASSERT_TRUE(driver_.tap(browser->view()));
    driver_.settle();
    EXPECT_EQ(driver_.topScreen(), base_.get());
}

TEST_F(ImageBrowserTest, EdgesOfTheList) {
    // With a single picture the neighbours -1 and 1 fall outside the list. Index 7 of two pictures
    // asks for 7, 6 and 8, so nothing loads, yet the offset still becomes 7 * 320 = 2240.
    struct Case {
        const char* name;
        int count;
        long long index;
        std::vector<long long> loads;
        double width, offset;
    } cases[] = {
        {"one picture", 1, 0, {0}, 320, 0},
        {"no pictures", 0, 0, {}, 0, 0},
        {"an index past the list", 2, 7, {}, 640, 7 * 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = present(urls(c.count), c.index);
        EXPECT_EQ(browser->loadsAsked(), c.loads);
        EXPECT_EQ(browser->imageScrollView->contentSize().width, c.width);
        EXPECT_EQ(browser->imageScrollView->contentOffset().x, c.offset);
        // Closing the browser puts base_ back on top, where the next case presents its own.
        ASSERT_TRUE(driver_.tap(browser->view()));
        driver_.settle();
        EXPECT_EQ(driver_.topScreen(), base_.get());
    }
}

}  // namespace
