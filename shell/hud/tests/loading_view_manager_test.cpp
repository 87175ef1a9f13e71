// The shared HUD, the tagged loading HUDs and the simple alert.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"
#include "shell/hud/loading_view_manager.h"
#include "shell/hud/simple_alert.h"

using platform::NotificationRecorder;
using platform::widgets::HUDMode;
using platform::widgets::ProgressHUD;
namespace ui = platform::ui;

namespace {

// Gives each test two views in the driver's window and a manager of its own. The instance is
// released before and after a test, so neither a HUD nor a pending removal passes from one test to
// the next.
class LoadingViewManagerTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        LoadingViewManager::releaseInstance();
        a = std::make_shared<ui::View>(platform::Rect::make(0, 0, 320, 568));
        b = std::make_shared<ui::View>(platform::Rect::make(0, 0, 200, 200));
        driver.window().addSubview(a);
        driver.window().addSubview(b);
    }
    void TearDown() override {
        LoadingViewManager::releaseInstance();
        DeviceTest::TearDown();
    }
    LoadingViewManager& mgr() { return LoadingViewManager::sharedInstance(); }
    // Looks at direct subviews only, which is where the manager adds its HUDs. The bare pointers
    // hold only as long as the view keeps those subviews.
    static std::vector<ProgressHUD*> hudsIn(ui::View& v) {
        std::vector<ProgressHUD*> out;
        for (auto& s : v.subviews())
            if (auto h = dynamic_cast<ProgressHUD*>(s.get())) out.push_back(h);
        return out;
    }

    ui::UiTestDriver driver;
    std::shared_ptr<ui::View> a, b;
};

// The first removal is due at 2 s. The second call at 1 s replaces it with one at 3 s, so the HUD
// must still be there at 2.5 s and be gone at 3.1 s.
TEST_F(LoadingViewManagerTest, ALaterTimedMessageReplacesTheEarlierRemoval) {
    NotificationRecorder rec({k_notification_name_removeHUD});
    mgr().showHUDWithText("first", a.get(), 2.0f);
    ASSERT_TRUE(mgr().HUD());
    EXPECT_EQ(mgr().HUD()->mode(), HUDMode::Text);
    advance(1);
    mgr().showHUDWithText("second", a.get(), 2.0f);
    EXPECT_EQ(hudsIn(*a).size(), 1u) << "one shared HUD";
    advance(1.5);  // past the first removal
    ASSERT_TRUE(mgr().HUD());
    EXPECT_EQ(mgr().HUD()->labelText(), "second");
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 0u);
    advance(0.6);  // 3 s after the first call
    EXPECT_FALSE(mgr().HUD());
    EXPECT_TRUE(hudsIn(*a).empty());
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 1u);
}

TEST_F(LoadingViewManagerTest, SpinnerTurnsIntoTheClosingText) {
    NotificationRecorder rec({k_notification_name_removeHUD});
    mgr().showHUDWithText("saving", a.get());
    // This copy keeps the HUD alive after the manager drops it, so its superview can still be
    // checked at the end.
    auto hud = mgr().HUD();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), HUDMode::Indeterminate);
    EXPECT_TRUE(hud->isShowing());
    advance(60);
    EXPECT_EQ(mgr().HUD(), hud) << "a spinner stays until removed";

    mgr().hideHUDWithText("saved", 1.5);
    EXPECT_EQ(hud->mode(), HUDMode::Text);
    EXPECT_EQ(hud->labelText(), "saved");
    // The two steps land at 1.4 s and 1.6 s, on either side of the 1.5 s delay.
    advance(1.4);
    EXPECT_TRUE(mgr().HUD());
    advance(0.2);
    EXPECT_FALSE(mgr().HUD());
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 1u);
}

// The two hides keep their timers in different slots, so both are pending at once. The one due at
// 1 s removes the HUD and cancels the one due at 5 s, whichever was asked for first.
TEST_F(LoadingViewManagerTest, EachHideKeepsItsOwnRemoval) {
    struct Case {
        const char* name;
        bool textFirst;  // hideHUDWithText first, then hideHUDAfterDelay
    };
    for (const Case& c :
         {Case{"after a delay, then with a text", false}, Case{"with a text, then after a delay", true}}) {
        SCOPED_TRACE(c.name);
        NotificationRecorder rec({k_notification_name_removeHUD});
        mgr().showHUDWithText("saving", a.get());
        ASSERT_TRUE(mgr().HUD());
        // The earlier, sooner removal is not pushed back by the later call.
        if (c.textFirst) {
            mgr().hideHUDWithText("saved", 1.0);
            mgr().hideHUDAfterDelay(5.0);
        } else {
            mgr().hideHUDAfterDelay(1.0);
            mgr().hideHUDWithText("saved", 5.0);
        }
        advance(1.1);
        EXPECT_FALSE(mgr().HUD());
        EXPECT_EQ(rec.count(k_notification_name_removeHUD), 1u);
        // Goes on to 6.1 s, past the later delay. If that removal had survived, the notification
        // would be counted twice.
        advance(5);
        EXPECT_EQ(rec.count(k_notification_name_removeHUD), 1u) << "removed once";
    }
}

TEST_F(LoadingViewManagerTest, ShowModesAndMovingBetweenViews) {
    struct Case {
        const char* name;
        // This pointer type also selects the overload: of the two showHUDWithText methods it
        // matches the one without a duration, which shows the spinner.
        void (LoadingViewManager::*show)(const std::string&, ui::View*);
        HUDMode mode;
    };
    const Case cases[] = {
        {"spinner", &LoadingViewManager::showHUDWithText, HUDMode::Indeterminate},
        {"network failed", &LoadingViewManager::showNetworkFailedText, HUDMode::CustomView},
        {"text", &LoadingViewManager::showText, HUDMode::Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (mgr().*c.show)(c.name, a.get());
        auto hud = mgr().HUD();
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->mode(), c.mode);
        EXPECT_EQ(hud->labelText(), c.name);
        EXPECT_EQ(hud->superview(), a.get());
        if (c.mode == HUDMode::CustomView) {
            ASSERT_TRUE(hud->customView());
            EXPECT_EQ(hud->customView()->frame().size, platform::Size(34, 34));
        }
        (mgr().*c.show)("moved", b.get());
        // Showing on b reuses the HUD made for a, so a must end up without one.
        EXPECT_EQ(mgr().HUD(), hud) << "the same HUD";
        EXPECT_EQ(hud->superview(), b.get());
        EXPECT_TRUE(hudsIn(*a).empty());
        // Drops the shared HUD, so that the next case creates its own instead of taking this one
        // over.
        mgr().removeHUDFromSuperView();
    }
}

TEST_F(LoadingViewManagerTest, HidingWithoutAHUDDoesNothing) {
    NotificationRecorder rec({k_notification_name_removeHUD});
    // Both hides return before they schedule anything when there is no HUD, so the wait below
    // brings no notification.
    mgr().hideHUDAfterDelay(0.5);
    mgr().hideHUDWithText("x", 0.5);
    advance(1);
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 0u);
    EXPECT_FALSE(mgr().HUD());

    // A removal scheduled for a HUD that was removed sooner leaves the next HUD alone.
    mgr().showHUDWithText("one", a.get(), 1.0f);
    mgr().removeHUDFromSuperView();
    mgr().showHUDWithText("two", a.get());
    advance(2);
    ASSERT_TRUE(mgr().HUD());
    EXPECT_EQ(mgr().HUD()->labelText(), "two");
    // The one notification comes from the explicit removal. Had the 1 s removal of "one" stayed
    // pending, it would have taken "two" away during the 2 s wait and raised the count to 2.
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 1u);
}

// A second show with the same tag only changes the text, while another tag adds a second HUD to
// the same view. The search stays within the given view, so a and b can both carry the default
// tag.
TEST_F(LoadingViewManagerTest, TaggedLoadingViewsLiveInTheirViews) {
    mgr().showLoadingViewInView(a.get(), "first");
    mgr().showLoadingViewInView(a.get(), "second");
    ASSERT_EQ(hudsIn(*a).size(), 1u);
    EXPECT_EQ(hudsIn(*a)[0]->tag, LoadingViewManager::kLoadingViewTag);
    EXPECT_EQ(hudsIn(*a)[0]->labelText(), "second");
    EXPECT_EQ(hudsIn(*a)[0]->mode(), HUDMode::Indeterminate);

    mgr().showLoadingViewInView(a.get(), "other", 42);
    mgr().showLoadingViewInView(b.get(), "b");
    EXPECT_EQ(hudsIn(*a).size(), 2u);
    EXPECT_EQ(hudsIn(*b).size(), 1u);
    EXPECT_FALSE(mgr().HUD()) << "independent of the shared HUD";

    mgr().removeLoadingView(a.get(), 7);  // not carried: nothing
    // Without a tag argument this removes the default-tag HUD and leaves the one tagged 42.
    mgr().removeLoadingView(a.get());
    ASSERT_EQ(hudsIn(*a).size(), 1u);
    EXPECT_EQ(hudsIn(*a)[0]->tag, 42);
    mgr().removeLoadingView(a.get(), 42);
    EXPECT_TRUE(hudsIn(*a).empty());
    EXPECT_EQ(hudsIn(*b).size(), 1u);
}

TEST_F(LoadingViewManagerTest, ClassOperationsUseTheDefaultTagAndIgnoreNoView) {
    LoadingViewManager::showLoadViewInView(nullptr);
    LoadingViewManager::hideLoadViewInView(nullptr);
    LoadingViewManager::showLoadViewWithText("x", false, false, nullptr);

    LoadingViewManager::showLoadViewInView(a.get());
    ASSERT_EQ(hudsIn(*a).size(), 1u);
    EXPECT_EQ(hudsIn(*a)[0]->labelText(), MSLocalizedString("LoadingViewManager.loading.text"));
    // The literal checks the lookup too: the comparison above would also pass if both sides got
    // the bare key back.
    EXPECT_EQ(hudsIn(*a)[0]->labelText(), "加载中……");
    LoadingViewManager::showLoadViewWithText("again", false, true, a.get());
    EXPECT_EQ(hudsIn(*a)[0]->labelText(), "again");
    LoadingViewManager::hideLoadViewInView(a.get());
    EXPECT_TRUE(hudsIn(*a).empty());
}

// The address is compared only before the release, because a new manager may be placed at the same
// one.
TEST_F(LoadingViewManagerTest, SharedInstanceCanBeReleased) {
    auto* first = &mgr();
    EXPECT_EQ(&mgr(), first);
    mgr().showHUDWithText("t", a.get(), 1.0f);
    NotificationRecorder rec({k_notification_name_removeHUD});
    // Destroys the manager with its 1 s removal still pending. The destructor has to cancel it, or
    // the callback would run on a dead object during the 2 s wait.
    LoadingViewManager::releaseInstance();
    advance(2);
    EXPECT_EQ(rec.count(k_notification_name_removeHUD), 0u) << "the released manager's removal does not run";
    EXPECT_FALSE(mgr().HUD()) << "a new manager starts without a HUD";
}

TEST_F(LoadingViewManagerTest, SimpleAlertHasOneButtonAndNoDelegate) {
    auto alert = showSimpleAlert("Binding failed");
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, "Binding failed");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), MSLocalizedString("common.ok"));
    EXPECT_TRUE(alert->delegate.expired());
    EXPECT_TRUE(driver.answerAlert(0));
    // Answering the button must also take the alert off the list of shown alerts.
    EXPECT_TRUE(ui::AlertView::shown().empty());
}

}  // namespace
