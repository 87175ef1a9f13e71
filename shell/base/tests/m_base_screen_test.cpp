// The newer base screen: set-up order, modes, prompts, layout and log steps.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/base/tests/probe_screens.h"

using platform::NotificationCenter;
namespace ui = platform::ui;

namespace {

// Records the template steps and subscribes in msBind as the newer screens do.
class ProbeMScreen : public ZVMBaseViewController {
public:
    // The step list is borrowed, not owned, so it must outlive the screen; null turns recording
    // off. The class name set here is the one the log test looks for in its banners.
    explicit ProbeMScreen(std::vector<std::string>* steps = nullptr) : steps_(steps) { setClassName("ProbeMScreen"); }
    void msFrameworkInit() override { note("frame"); }
    // The step is noted before the base version runs, so the list shows the order in which the
    // hooks are entered.
    void msComInit() override {
        note("com");
        ZVMBaseViewController::msComInit();
    }
    void msDataInit() override { note("data"); }
    void msBind() override {
        note("bind");
        // The base version goes first because it drops the subscriptions already held under this
        // owner. An observer added before this call would be lost.
        ZVMBaseViewController::msBind();
        // The callback holds a bare pointer to the screen, so the subscription must not outlast
        // it; it is filed under the screen's observer owner for that reason.
        NotificationCenter::defaultCenter().addObserver(observerOwner(), kProbeMgrNtf,
                                                        [this](const platform::Notification&) { ++seen; });
    }
    void msStyleInit() override {
        note("style");
        ZVMBaseViewController::msStyleInit();
    }
    void msLangInit() override { note("lang"); }
    // Counts only, so the number equals how often the base class called the hook.
    void msReLayout() override { ++relayouts; }

    int seen = 0, relayouts = 0;

private:
    void note(const char* step) {
        if (steps_) steps_->push_back(step);
    }
    std::vector<std::string>* steps_;
};

class MBaseScreenTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
    }
    void TearDown() override { DeviceTest::TearDown(); }
};

TEST_F(MBaseScreenTest, LoadRunsTheTemplateInOrderOnce) {
    // Declared before the screen, which keeps a pointer to it, so it is destroyed after the
    // screen. The language change below still writes to it.
    std::vector<std::string> steps;
    auto s = std::make_shared<ProbeMScreen>(&steps);
    // A subscription made before load is dropped by msBind.
    NotificationCenter::defaultCenter().addObserver(s->observerOwner(), kProbeHttpNtf,
                                                    [](const platform::Notification&) { FAIL(); });
    ui::UiTestDriver driver;
    auto nav = driver.openInNavigation(s);
    EXPECT_EQ(steps, (std::vector<std::string>{"frame", "com", "data", "bind", "style", "lang"}));
    EXPECT_TRUE(s->loginAlert());
    EXPECT_TRUE(s->expiresAlert());
    EXPECT_FALSE(s->automaticallyAdjustsScrollViewInsets);
    // The handler added before loading would fail the test if it were still subscribed. This post
    // is what proves it is gone.
    NotificationCenter::defaultCenter().post(kProbeHttpNtf);

    // Appearing again does not run it again; a language change re-applies texts.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewController(false);
    EXPECT_EQ(steps.size(), 6u);
    // The count goes from 6 to 7 and the last entry is "lang", so a language change runs the text
    // step alone and not the whole template.
    MSLocalizable::shared().setLanguage("en", true);
    EXPECT_EQ(steps.back(), "lang");
    EXPECT_EQ(steps.size(), 7u);
    MSLocalizable::shared().setLanguage("zh-Hans", false);
}

TEST_F(MBaseScreenTest, ModeIsAppliedOnAppearingOnly) {
    // Modes 0 and 2 hide the navigation bar, 1 and 3 show it; 0 and 1 post "YES", 2 and 3 post
    // "NO". Each of these starts from the opposite bar state, so a mode that did nothing would be
    // noticed. The unknown mode 7 is tried from both states and must change neither the bar nor
    // post anything.
    struct Case {
        std::int64_t mode;
        bool barHiddenBefore, barHiddenAfter;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {0, false, true, {"YES"}}, {1, true, false, {"YES"}}, {2, false, true, {"NO"}},
        {3, true, false, {"NO"}},  {7, false, false, {}},     {7, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ui::UiTestDriver driver;
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        nav->setNavigationBarHidden(c.barHiddenBefore);
        auto s = std::make_shared<ProbeMScreen>();
        // The mode is read when the screen appears, so it has to be set before the push.
        s->showMode = c.mode;
        // Created after the first screen has opened, so it hears only what this push causes.
        platform::NotificationRecorder rec({kHiddenTabBarViewNotification});
        nav->pushViewController(s, false);
        EXPECT_EQ(nav->isNavigationBarHidden(), c.barHiddenAfter);
        std::vector<std::string> posted;
        for (auto& n : rec.named(kHiddenTabBarViewNotification)) posted.push_back(*n.valueAs<std::string>());
        EXPECT_EQ(posted, c.posted);
        // Disappearing changes no bar.
        rec.clear();
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        EXPECT_EQ(rec.count(kHiddenTabBarViewNotification), 0u);
    }
}

TEST_F(MBaseScreenTest, CoveredScreenKeepsItsSubscriptionsButIsNotShown) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeMScreen>();
    auto nav = driver.openInNavigation(s);
    EXPECT_TRUE(s->isViewAppear());
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    // The push is animated, so the appearance flag is checked only after the transition has
    // settled.
    driver.settle();
    EXPECT_FALSE(s->isViewAppear());
    // The covered screen still hears the notification. After the return the total must be 2; a
    // screen that subscribed again on each appearance would reach 3.
    NotificationCenter::defaultCenter().post(kProbeMgrNtf);
    EXPECT_EQ(s->seen, 1);
    nav->popViewController(true);
    driver.settle();
    EXPECT_TRUE(s->isViewAppear());
    NotificationCenter::defaultCenter().post(kProbeMgrNtf);
    EXPECT_EQ(s->seen, 2) << "subscribed once for the screen's life";
}

TEST_F(MBaseScreenTest, ReLayoutFollowsEveryLayoutPass) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeMScreen>();
    driver.openInNavigation(s);
    // Opening may take more than one layout pass, so the test measures from whatever count it left
    // behind.
    const int afterOpen = s->relayouts;
    EXPECT_GE(afterOpen, 1);
    for (int i = 1; i <= 3; ++i) {
        s->view()->setFrame(platform::Rect::make(0, 0, 320, 500 - i * 10));  // keyboard, rotation, ...
        // The heights are 490, 480 and 470, so every round is a real change. The new frame and the
        // explicit request together must lead to one pass and not two, since the count may grow by
        // exactly 1 per round.
        s->view()->setNeedsLayout();
        driver.settle();
        EXPECT_EQ(s->relayouts, afterOpen + i);
    }
}

TEST_F(MBaseScreenTest, OnlyTheSecondButtonOfEitherPromptOpensSignIn) {
    for (bool expired : {false, true}) {
        for (int index : {0, 1}) {
            SCOPED_TRACE(std::string(expired ? "expired" : "login") + " button " + std::to_string(index));
            ui::UiTestDriver driver;
            auto s = std::make_shared<ProbeMScreen>();
            auto nav = driver.openInNavigation(s);
            auto alert = expired ? s->expiresAlert() : s->loginAlert();
            EXPECT_EQ(alert->message,
                      MSLocalizedString(expired ? "common.loginTimeout.text" : "ZVBaseViewController.shouldLogin.msg"));
            alert->show();
            driver.answerAlert(index);
            driver.settle();
            // Button 1 leaves the probe and the sign-in screen on the stack, button 0 only the
            // probe. The assertion guards the look at the top controller that follows.
            ASSERT_EQ(nav->viewControllers().size(), index == 1 ? 2u : 1u);
            if (index == 1) { EXPECT_EQ(nav->topViewController()->className(), "ZVLoginViewController"); }
        }
    }
    // Another alert of the screen opens nothing.
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeMScreen>();
    auto nav = driver.openInNavigation(s);
    // This alert has the same delegate, and its "b" sits at index 1, the index that opens sign-in
    // for the two prompts. The screen must therefore compare the alert itself and not just the
    // index.
    auto other = ui::AlertView::make("", "x", s->weakAs<ui::AlertViewDelegate>(), "a", {"b"});
    other->show();
    driver.answerAlert(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(MBaseScreenTest, EveryLifecycleStepIsLoggedWithItsNumber) {
    MSLog::resetForTesting();
    MSLog::logIntial();
    std::mutex m;
    std::string log;
    // Lines may arrive from another thread while the test runs, so appending is guarded by the
    // mutex.
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        log += line;
    });
    {
        // The inner block ends the lives of the driver, the navigation and the screen, so the
        // dealloc line is written before the log is flushed and read.
        ui::UiTestDriver driver;
        auto s = std::make_shared<ProbeMScreen>();
        auto nav = driver.openInNavigation(s);
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        nav->popViewController(false);
    }
    // Flushing delivers the pending lines first. The observer is then removed, because it refers
    // to the local string and mutex; from there on the string can be read without the lock.
    MSLog::flush();
    MSLog::setLineObserver({});
    MSLog::resetForTesting();

    const std::string rule = ZVMBaseViewController::kLogRule;
    EXPECT_EQ(rule.size(), 31u);
    // The load step has number 0 and a longer lead-in than the others: the "Des: " label and six
    // line breaks.
    EXPECT_NE(log.find("Des: \n\n\n\n\n\n0" + rule + "\n-[ProbeMScreen viewDidLoad]\n" + rule + "\n\n"),
              std::string::npos);
    // Each search begins where the last banner was found, so the steps must appear in this order.
    // When one is missing the position stays put, and the remaining steps are still checked.
    size_t at = 0;
    for (auto [n, op] : {std::pair{1, "viewWillAppear:"},
                         {2, "viewWillLayoutSubviews"},
                         {3, "viewDidLayoutSubviews"},
                         {4, "viewDidAppear:"},
                         {5, "viewWillDisappear:"},
                         {6, "viewDidDisappear:"}}) {
        const std::string banner = "\n\n" + std::to_string(n) + rule + "\n-[ProbeMScreen " + op + "]\n" + rule;
        size_t found = log.find(banner, at);
        EXPECT_NE(found, std::string::npos) << op;
        if (found != std::string::npos) at = found;
    }
    // The dealloc banner carries no number, so it is checked apart from the numbered steps.
    EXPECT_NE(log.find("\n\n" + rule + "\n-[ProbeMScreen dealloc]\n"), std::string::npos);
}

}  // namespace
