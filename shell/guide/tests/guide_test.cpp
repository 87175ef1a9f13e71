// The guides as the user meets them: the first-launch guide's pictures for
// the screen, its permission prompts while swiping, the first fix, the
// start button and a device user issued meanwhile; the how-to page and the
// map guide.
#include <gtest/gtest.h>

#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/location/location_manager.h"
#include "platform/maps/baidu_map.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/guide/zv_guide_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace {

using platform::UserDefaults;
using platform::location::AuthorizationStatus;
using platform::location::LocationServices;
namespace ui = platform::ui;

class GuideTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        LocationServices::shared().reset();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        ZVGuideViewController::resetPromptsForTesting();
        ZVGuideViewController::setLocationSink([this](double lat, double lng) { fixes_.push_back({lat, lng}); });
        ZVRootTabBarController::registerScreen();
    }
    void TearDown() override {
        guide_.reset();
        window_.reset();
        driver_.reset();
        ZVWireHubs();  // the app's own sink back
        ZVTools::resetForTesting();
        ZVResetAppForTesting();
        ui::ScreenFactory::unregisterClass(ZVRootTabBarController::kClassName);
        DeviceTest::TearDown();
    }
    // The guide as the launch shows it: in a navigation screen, the window's root.
    void openGuide(double height = 568) {
        platform::Device::current().screenBounds = platform::Rect::make(0, 0, 320, height);
        driver_ = std::make_unique<ui::UiTestDriver>();
        window_ = std::static_pointer_cast<ui::Window>(driver_->window().sharedView());
        ZVTools::setMainWindow(window_);
        guide_ = std::make_shared<ZVGuideViewController>();
        driver_->openInNavigation(guide_);
        driver_->settle();
    }
    void restOnPage(int page) {
        guide_->scrollView.lock()->simulateDrag(platform::Point{320.0 * page, 0});
        runUntilIdle();
    }
    std::string rootClass() const {
        auto& root = window_->rootViewController();
        return root ? root->className() : "";
    }
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ZVGuideViewController> guide_;
    std::vector<std::pair<double, double>> fixes_;
};

TEST_F(GuideTest, PicturesFollowTheScreenHeight) {
    struct Case {
        double height;
        std::array<std::string, 3> names;
    } cases[] = {
        {480, {"ios_guide_640_960_1.png", "ios_guide_640_960_2.png", "ios_guide_640_960_3.png"}},
        {568, {"ios_guide_640x1136_1.png", "ios_guide_640x1136_2.png", "ios_guide_640x1136_3.png"}},
        {667, {"ios_guide_750_1334_1.png", "ios_guide_750_1334_2.png", "ios_guide_750_1334_3.png"}},
        {736, {"ios_guide_1242_2208_1.png", "ios_guide_1242_2208_2.png", "ios_guide_1242_2208_3.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        openGuide(c.height);
        EXPECT_EQ(guide_->pictureNames, c.names);
        for (auto* iv : {&guide_->firstIV, &guide_->secondIV, &guide_->thirdIV}) {
            auto view = iv->lock();
            ASSERT_TRUE(view && view->image);
            EXPECT_EQ(view->frame().height(), c.height);
        }
        EXPECT_EQ(guide_->scrollView.lock()->contentSize().width, 960);
        EXPECT_EQ(guide_->startBtn.lock()->layer().cornerRadius, 4);
    }
    EXPECT_EQ(ZVGuideViewController::pictureNamesForScreenHeight(566.9)[0], "ios_guide_640_960_1.png");
    EXPECT_EQ(ZVGuideViewController::pictureNamesForScreenHeight(735)[2], "ios_guide_1242_2208_3.jpg");
}

TEST_F(GuideTest, PromptsStartOnceWhenThePicturesRestOnTheFirstTwoPages) {
    openGuide();
    auto& app = platform::Application::shared();
    auto& services = LocationServices::shared();
    // Coming to rest on the last page asks for nothing.
    restOnPage(2);
    EXPECT_EQ(guide_->pageControl.lock()->currentPage(), 2);
    EXPECT_FALSE(ZVGuideViewController::promptsStarted());
    EXPECT_EQ(services.promptsShown(), 0);
    EXPECT_FALSE(app.remoteRegistrationRequested());
    // Back on page 1: both prompts.
    restOnPage(1);
    EXPECT_EQ(guide_->pageControl.lock()->currentPage(), 1);
    EXPECT_TRUE(ZVGuideViewController::promptsStarted());
    runUntilIdle();
    EXPECT_EQ(services.promptsShown(), 1);
    EXPECT_TRUE(app.remoteRegistrationRequested());
    EXPECT_TRUE(app.userNotificationSettings().alert);
    EXPECT_TRUE(guide_->locationManager->isUpdatingLocation());
    // The first fix is kept and the updates stop.
    platform::location::Location fix;
    fix.coordinate = {31.23, 121.47};
    fix.horizontalAccuracy = 10;
    services.deliver(fix);
    runUntilIdle();
    ASSERT_EQ(fixes_.size(), 1u);
    EXPECT_DOUBLE_EQ(fixes_[0].first, 31.23);
    EXPECT_DOUBLE_EQ(fixes_[0].second, 121.47);
    EXPECT_FALSE(guide_->locationManager->isUpdatingLocation());
    // Later swipes, even by a new guide in the same process, ask again for nothing.
    restOnPage(0);
    guide_ = std::make_shared<ZVGuideViewController>();
    driver_->openInNavigation(guide_);
    restOnPage(1);
    runUntilIdle();
    EXPECT_EQ(services.promptsShown(), 1);
    EXPECT_FALSE(guide_->locationManager->isUpdatingLocation());
}

TEST_F(GuideTest, TheLastPictureRendersWithItsStartButton) {
    openGuide();
    restOnPage(2);
    driver_->settle();
    const std::string out = std::string(platform::testing::testOutputDir()) + "/guide_last_page.png";
    ASSERT_TRUE(platform::render::writeScreenPng(*window_, out));
    auto image = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(image);
    // The button's blue at its centre.
    const double s = image->pixelWidth() / 320.0;
    auto button = image->pixelAt(int(160 * s), int((568 - 110 + 5) * s));
    EXPECT_NEAR(button.r, 64, 3);
    EXPECT_NEAR(button.g, 187, 3);
    EXPECT_NEAR(button.b, 255, 3);
}

TEST_F(GuideTest, RefusedLocationOnlyStopsTheUpdates) {
    openGuide();
    LocationServices::shared().setPromptAnswer(AuthorizationStatus::Denied);
    restOnPage(1);
    runUntilIdle();
    EXPECT_FALSE(guide_->locationManager->isUpdatingLocation());
    EXPECT_TRUE(fixes_.empty());
}

TEST_F(GuideTest, StartLeadsToTheTabBarAsAGuest) {
    struct Case {
        const char* name;
        Json stored;  // "mydeviceuserid"
        Json before;  // the model's id before
        Json after;
    } cases[] = {{"issued guest id", 5001, nullptr, 5001}, {"none stored keeps the model", nullptr, 77, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = UserDefaults::standard();
        d.remove("first_guid");
        d.setString("islogin", "yes");
        if (c.stored.is_null()) d.remove("mydeviceuserid");
        else d.setInteger("mydeviceuserid", c.stored.get<long long>());
        UserModel::shareUserModel()->userID = c.before;
        openGuide();
        restOnPage(2);
        ASSERT_TRUE(driver_->tapButton(MSLocalizedString("ZVGuideViewController.startBtn.title")));
        EXPECT_EQ(rootClass(), ZVRootTabBarController::kClassName);
        EXPECT_EQ(d.integerForKey("first_guid"), 1);
        EXPECT_EQ(d.stringForKey("islogin"), "no");
        EXPECT_EQ(UserModel::shareUserModel()->userID, c.after);
    }
}

TEST_F(GuideTest, DeviceUserIssuedWhileTheGuideShowsLeadsOn) {
    openGuide();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto& d = UserDefaults::standard();
    // Another request's number is not the guide's.
    center.post("NTF_HTTP_GET_USER_ID_BY_DEVICE", MSBaseResult::instanceWith(true, nullptr, Json{{"user_id", 9}}, 1));
    EXPECT_EQ(rootClass(), "NavigationController");
    EXPECT_FALSE(d.contains("mydeviceuserid"));
    // A failure only closes the overlay.
    guide_->startLoadingAnimation();
    auto error = std::make_shared<MSError>();
    error->httpError = 9899;
    center.post("NTF_HTTP_GET_USER_ID_BY_DEVICE", MSBaseResult::instanceWith(false, error, nullptr, 2));
    EXPECT_TRUE(!guide_->pLoadingBg || guide_->pLoadingBg->isHidden() || !guide_->pLoadingBg->superview());
    EXPECT_EQ(rootClass(), "NavigationController");
    center.post("NTF_HTTP_GET_USER_ID_BY_DEVICE",
                MSBaseResult::instanceWith(true, nullptr, Json{{"code", 0}, {"user_id", "5002"}}, 2));
    EXPECT_EQ(rootClass(), ZVRootTabBarController::kClassName);
    EXPECT_EQ(d.integerForKey("mydeviceuserid"), 5002);
    EXPECT_EQ(d.integerForKey("first_guid"), 1);
    EXPECT_EQ(UserModel::shareUserModel()->userID, 5002);
}

TEST_F(GuideTest, StartTitleFollowsTheLanguage) {
    openGuide();
    EXPECT_EQ(guide_->startBtn.lock()->currentTitle(), "立即体验");
    MSLocalizable::shared().setLanguage("en");
    EXPECT_EQ(guide_->startBtn.lock()->currentTitle(), "Start");
    MSLocalizable::shared().setLanguage("zh-Hans");
}

TEST_F(GuideTest, HowToPageScrollsVerticallyAndGoesBack) {
    driver_ = std::make_unique<ui::UiTestDriver>();
    auto home = std::make_shared<ZVBaseViewController>();
    auto nav = driver_->openInNavigation(home);
    auto page = std::make_shared<ZVOperateGuideViewController>();
    nav->pushViewController(page, false);
    driver_->settle();
    EXPECT_EQ(page->mTitleLabel.lock()->text(), "使用说明");
    auto scroll = page->operateSV.lock();
    EXPECT_EQ(scroll->contentSize().width, 1);
    EXPECT_EQ(scroll->contentSize().height, page->operateIV.lock()->frame().height());
    EXPECT_TRUE(page->operateIV.lock()->image);
    page->goback();
    driver_->settle();
    EXPECT_EQ(nav->topViewController().get(), home.get());
}

TEST_F(GuideTest, MapGuideShowsTheUserAndReturnsToTheRoot) {
    driver_ = std::make_unique<ui::UiTestDriver>();
    auto home = std::make_shared<ZVBaseViewController>();
    auto nav = driver_->openInNavigation(home);
    auto map = std::make_shared<ZVGuidMapAuthenticationViewController>();
    nav->pushViewController(std::make_shared<ZVBaseViewController>(), false);
    nav->pushViewController(map, false);
    driver_->settle();
    ASSERT_TRUE(map->baiduMapView);
    EXPECT_TRUE(map->baiduMapView->showsUserLocation());
    map->backGuidClick();
    driver_->settle();
    EXPECT_EQ(nav->topViewController().get(), home.get());
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

}  // namespace
