// The base screen's overlay, short message, prompts and alerts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/analytics/analytics.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/base/tests/probe_screens.h"

namespace ui = platform::ui;

namespace {

// Each test gets a fresh device from the base fixture and then wires the app. Time moves only
// where a test calls advance, so the spans below are exact sums and not waits on a real clock.
class BaseScreenServicesTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
    }
    void TearDown() override { DeviceTest::TearDown(); }
    // Both signs must agree for the overlay to count as shown. A false result only proves that one
    // of them is off, which is why the twenty-second test also checks the hidden flag by itself.
    bool overlayShown(ProbeScreen& s) { return !s.pLoadingBg->isHidden() && s.pAactivityIndicator->isAnimating(); }

    // The events the analytics kit received, by name.
    static std::vector<std::string> events() {
        // Repeated names are kept, so a caller can count them and notice an event that was sent
        // twice.
        std::vector<std::string> names;
        for (const auto& e : platform::analytics::Analytics::shared().events()) names.push_back(e.name);
        return names;
    }
};

// The clock runs 0, 12, 19.9 and 20.1 seconds from the first start. Had the second start at 12
// renewed the cap, the overlay would stay until 32 and the last checks would fail.
TEST_F(BaseScreenServicesTest, OverlayClosesTwentySecondsAfterItsFirstStart) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    ASSERT_FALSE(overlayShown(*s));

    s->startLoadingAnimation();
    EXPECT_TRUE(overlayShown(*s));
    // The last subview is drawn in front, so a start must leave the overlay above whatever the
    // screen already holds.
    EXPECT_EQ(s->view()->subviews().back(), s->pLoadingBg);
    advance(12);
    s->startLoadingAnimation();  // neither restarts nor extends the cap
    advance(7.9);
    EXPECT_TRUE(overlayShown(*s));
    advance(0.2);
    EXPECT_FALSE(overlayShown(*s));
    EXPECT_TRUE(s->pLoadingBg->isHidden());
    // The timer is let go once it has fired. A null timer is how the tests here recognise that no
    // cap is pending.
    EXPECT_EQ(s->loadingTimer(), nullptr);
}

TEST_F(BaseScreenServicesTest, EndingEarlyDropsTheCapAndAStartWithoutOneArmsANewCap) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);

    // Ending without a start must be harmless, since a caller may end the overlay on a path that
    // never began it.
    s->endLoadingAnimation();  // nothing to end
    EXPECT_FALSE(overlayShown(*s));

    s->startLoadingAnimation();
    advance(5);
    s->endLoadingAnimation();
    EXPECT_FALSE(overlayShown(*s));
    EXPECT_EQ(s->loadingTimer(), nullptr);

    // This start comes at 5 seconds, so its own cap falls at 25. The first cap would have fired at
    // 20, which is inside the 19.9 second wait. The overlay still showing at 24.9 proves the old
    // timer was cancelled, and 25.1 proves the new one works.
    s->startLoadingAnimation();
    advance(19.9);
    EXPECT_TRUE(overlayShown(*s)) << "the earlier cap must not close the new overlay";
    advance(0.2);
    EXPECT_FALSE(overlayShown(*s));
}

TEST_F(BaseScreenServicesTest, OverlayNeverOutlivesItsCapWhenTheScreenIsCovered) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(s);
    s->startLoadingAnimation();
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    // No time has passed since the push, so it is the covering itself that drops the timer, not
    // the cap running out.
    EXPECT_EQ(s->loadingTimer(), nullptr);
    nav->popViewController(false);
    // Back on screen without a stuck overlay; a new start works and is capped.
    EXPECT_FALSE(overlayShown(*s));
    // The second start shows that being covered leaves no state behind that would block the
    // overlay or leave it without a cap.
    s->startLoadingAnimation();
    EXPECT_TRUE(overlayShown(*s));
    advance(20.1);
    EXPECT_FALSE(overlayShown(*s));
}

TEST_F(BaseScreenServicesTest, OverlayTakesTouchesBelowTheTopBar) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    // The lower button adds 1 and the upper one adds 10, so one total tells who was reached. The
    // expected 11 is one tap each; a tap leaking through the overlay would make it 12.
    int taps = 0;
    auto below = std::make_shared<ui::Button>(platform::Rect::make(100, 300, 100, 44));
    below->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
    s->view()->addSubview(below);
    auto top = std::make_shared<ui::Button>(platform::Rect::make(200, 20, 60, 40));
    top->addTarget([&](ui::Control&) { taps += 10; }, ui::ControlEventTouchUpInside);
    // Both buttons are in place before the start, so the overlay goes in front of both. The upper
    // one, from y 20 to 60, can still be tapped only because the overlay leaves the bar's area
    // free.
    s->view()->addSubview(top);

    s->startLoadingAnimation();
    EXPECT_FALSE(driver.tap(below));
    EXPECT_TRUE(driver.tap(top));
    s->endLoadingAnimation();
    EXPECT_TRUE(driver.tap(below));
    EXPECT_EQ(taps, 11);
}

TEST_F(BaseScreenServicesTest, ShortMessageShowsEachTextForItsFullSecond) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    const double w = s->screenWidth, h = s->screenHeight;

    s->showShortMsg("Saved");
    auto label = s->shortMsgLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Saved");
    // A short text keeps the smallest box, 100 x 40, in the middle of the screen. On a screen of
    // 320 x 568, for example, its origin would be (110, 264).
    EXPECT_EQ(label->frame(), platform::Rect::make((w - 100) / 2, (h - 40) / 2, 100, 40));
    EXPECT_DOUBLE_EQ(label->alpha(), 0.9);
    EXPECT_EQ(label->layer().cornerRadius, 6);

    advance(0.5);
    s->showShortMsg("A much longer message than the label can hold in one line");
    // Since the same object is reused, the pointer taken after the first message can be used for
    // all the later checks.
    EXPECT_EQ(s->shortMsgLabel(), label) << "the label is reused";
    advance(0.9);  // 1.4 s after the first message: the second is still up
    EXPECT_DOUBLE_EQ(label->alpha(), 0.9);
    advance(0.2);
    EXPECT_DOUBLE_EQ(label->alpha(), 0);
    EXPECT_EQ(label->superview(), s->view().get()) << "kept, invisible, for the next message";
}

// Every text is read whole: the box grows from 100 x 40 to fit it, up to the
// screen's width less a margin, then wraps; it stays centred.
TEST_F(BaseScreenServicesTest, ShortMessagesOfAnyLengthAreShownWhole) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    const double w = s->screenWidth, h = s->screenHeight;
    const char* texts[] = {"好", "分享成功", "操作失败，请稍后再试", "服务器返回的内容无法读取，已显示的内容保持不变",
                           "A much longer message than the label can hold in one line, and longer still than "
                           "the screen is wide, so that it must take several lines to be read"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        s->showShortMsg(text);
        auto label = s->shortMsgLabel();
        const auto f = label->frame();
        EXPECT_GE(f.size.width, 100);
        EXPECT_GE(f.size.height, 40);
        // The box is centred, so the 40 points held back leave at least 20 free on each side. A
        // 320 point screen would allow a box of at most 280.
        EXPECT_LE(f.size.width, w - 40);
        EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, w / 2);
        EXPECT_DOUBLE_EQ(f.origin.y + f.size.height / 2, h / 2);
        // What the text needs at the label's width fits inside it: nothing is cut.
        const auto needed = label->sizeThatFits({f.size.width, 0});
        EXPECT_LE(needed.width, f.size.width);
        EXPECT_LE(needed.height, f.size.height);
        // A label limited to one line cannot wrap, so its unwrapped width has to fit as well. The
        // checks above measure at the label's own width and could miss a line that is cut off.
        if (label->numberOfLines == 1) EXPECT_LE(label->sizeThatFits({}).width, f.size.width);
        // Longer than a message's one second, so each text starts from a label that has already
        // faded.
        advance(1.5);
    }
    s->showShortMsg("服务器返回的内容无法读取，已显示的内容保持不变");
    // Rendered before any time passes, while the message is still visible. The test only demands
    // that the picture can be made and written; how it looks is left to whoever opens the file.
    auto image = platform::render::renderView(*s->view(), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::filesystem::path(platform::testing::testOutputDir()) / "short-message.png"));
}

TEST_F(BaseScreenServicesTest, PromptsOpenTheirScreensOnTheirConfirmingButton) {
    // The alerts belong to a screen that is created anew for each case, so the table holds a
    // pointer to the member and not an alert. The session-expired prompt is reached through a
    // method, hence the null field.
    struct Case {
        const char* name;
        std::shared_ptr<ui::AlertView> ProbeScreen::*field;  // null: the session-expired prompt
        int index;
        const char* opened;  // class name pushed, or nullptr
        int openType;
        bool event;
    };
    const Case cases[] = {
        {"sign-in, sign in now", &ProbeScreen::loginAlertView, 1, "ZVLoginViewController", 0, true},
        {"sign-in, cancel", &ProbeScreen::loginAlertView, 0, nullptr, 0, true},
        {"phone check, confirm", &ProbeScreen::phoneCheckAlert, 1, "ZVRegisterViewController", 1, false},
        {"phone check, cancel", &ProbeScreen::phoneCheckAlert, 0, nullptr, 0, false},
        {"session expired, sign in again", nullptr, 1, "ZVLoginViewController", 0, false},
        {"session expired, cancel", nullptr, 0, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The analytics object is shared by all cases. Without the reset, the second sign-in case
        // would count two events where one is expected.
        platform::analytics::Analytics::shared().reset();
        ui::UiTestDriver driver;
        auto s = std::make_shared<ProbeScreen>();
        auto nav = driver.openInNavigation(s);
        auto alert = c.field ? (*s).*(c.field) : s->expiresAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), MSLocalizedString("common.cancel"));
        alert->show();
        ASSERT_TRUE(driver.answerAlert(c.index));
        driver.settle();
        if (c.opened) {
            // Two controllers are the probe screen and the one it pushed. This must hold before
            // the top one is inspected, or the probe itself would be examined.
            ASSERT_EQ(nav->viewControllers().size(), 2u);
            auto top = nav->topViewController();
            ASSERT_TRUE(top);
            EXPECT_EQ(top->className(), c.opened);
            // Some of the opened screens may have no such property; for them the table must expect
            // 0. The cast needs exactly a 64-bit integer, since any_cast throws when the stored
            // type differs.
            if (top->hasProperty("openType"))
                EXPECT_EQ(std::any_cast<std::int64_t>(top->value("openType")), c.openType);
            else EXPECT_EQ(c.openType, 0);
        } else {
            EXPECT_EQ(nav->viewControllers().size(), 1u);
        }
        // The prompt's own event (the sign-in screen it opens sends its "login").
        const auto sent = events();
        // The sign-in prompt reports its event for either button, cancel included, and exactly
        // once. The other two prompts must not report it at all.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "dialogLogin"), c.event ? 1 : 0);
    }
}

TEST_F(BaseScreenServicesTest, PromptTextsAndTheSignInScreenFollowTheLanguage) {
    for (const char* language : {"zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        // Set before the screen is created, so its prompts are built with this language's texts
        // and need no later update.
        MSLocalizable::shared().setLanguage(language, false);
        ui::UiTestDriver driver;
        auto s = std::make_shared<ProbeScreen>();
        auto nav = driver.openInNavigation(s);
        EXPECT_EQ(s->loginAlertView->message, MSLocalizedString("ZVBaseViewController.shouldLogin.msg"));
        // A lookup that hands back the key for a missing entry would make both sides of the
        // previous check equal. This one fails in that case.
        EXPECT_NE(s->loginAlertView->message, "ZVBaseViewController.shouldLogin.msg") << "a text, not the key";
        EXPECT_EQ(s->loginAlertView->buttonTitleAtIndex(1),
                  MSLocalizedString("ZVBaseViewController.loginImmediately.title"));
        EXPECT_EQ(s->phoneCheckAlert->message, MSLocalizedString("ZVBaseViewController.shouldCheckPhone.msg"));
        EXPECT_EQ(s->expiresAlert()->message, MSLocalizedString("common.loginTimeout.text"));
        s->loginAlertView->show();
        driver.answerAlert(1);
        driver.settle();
        // The expected class name is itself read from the language table, so the sign-in screen
        // that opens may differ between languages.
        EXPECT_EQ(nav->topViewController()->className(), MSLocalizedString("vc.login"));
    }
    // The language is shared state, so it is put back for the tests that follow.
    MSLocalizable::shared().setLanguage("zh-Hans", false);
}

TEST_F(BaseScreenServicesTest, ExpiredSessionAnswersShowTheirAlertEachTime) {
    // Codes 4004 and 4005 count both as numbers and as strings. The value must match whole, so
    // "40041" is ignored, and so are a null code, a missing one and an answer that is not an
    // object.
    struct Case {
        Json answer;
        bool shows;
    };
    const Case cases[] = {
        {{{"code", 4004}}, true}, {{{"code", "4004"}}, true},   {{{"code", "4005"}}, true},
        {{{"code", 4005}}, true}, {{{"code", 0}}, false},       {{{"code", "40041"}}, false},
        {Json::object(), false},  {{{"code", nullptr}}, false}, {Json::array(), false},
    };
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        // A case that shows alerts leaves one of its two open, so the shared list is emptied
        // before the next case counts.
        ui::AlertView::resetShown();
        s->handleRequestDic(c.answer);
        // The same answer is given twice on purpose: an alert already on screen must not swallow
        // the next one.
        s->handleRequestDic(c.answer);
        if (!c.shows) {
            EXPECT_TRUE(ui::AlertView::shown().empty());
            continue;
        }
        ASSERT_EQ(ui::AlertView::shown().size(), 2u);
        auto alert = driver.topAlert();
        EXPECT_EQ(alert->title, MSLocalizedString("TOKEN_TIMEOUT"));
        EXPECT_EQ(alert->message, MSLocalizedString("TOKEN_TIMEOUT_TIP"));
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), MSLocalizedString("common.confirm"));
        driver.answerAlert(0);
        EXPECT_EQ(ui::AlertView::shown().size(), 1u);
    }
}

TEST_F(BaseScreenServicesTest, OneButtonMessageFallsBackToOk) {
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);
    auto plain = s->popSingleBtnMsg("Body", "Head");
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->title, "Head");
    EXPECT_EQ(plain->message, "Body");
    ASSERT_EQ(plain->numberOfButtons(), 1);
    EXPECT_EQ(plain->buttonTitleAtIndex(0), MSLocalizedString("common.ok"));
    // The alert holds its delegate weakly, so it does not keep the screen alive. The cast turns
    // the screen into its delegate base, because the two pointers may hold different addresses
    // when a class has several bases.
    EXPECT_EQ(plain->delegate.lock().get(), static_cast<ui::AlertViewDelegate*>(s.get()));
    auto custom = s->popSingleBtnMsg("Body", "", std::string("Got it"));
    EXPECT_EQ(custom->buttonTitleAtIndex(0), "Got it");
    // Tapping a plain message changes nothing on the screen.
    driver.answerAlert(0);
    // Two alerts are open, the custom one above the plain one, so two answers are needed to close
    // both.
    driver.answerAlert(0);
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
}

}  // namespace
