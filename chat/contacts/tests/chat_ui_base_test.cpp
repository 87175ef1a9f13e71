/*
 * Drives the HUD, hint and keyboard helpers of the chat screens through a test window and a clock
 * the tests move by hand. A HUD belongs to a screen, so that test asks for it through the screen
 * after each show or hide. A hint takes no screen, so its test makes its own window the main one
 * before asking for it. The keyboard helper is set up once on a screen and is then judged by where
 * the taps end up.
 */
#include "chat/contacts/chat_ui_base.h"

#include <gtest/gtest.h>

#include "foundation/tools/zv_tools.h"
#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"

namespace ui = platform::ui;
using platform::widgets::ProgressHUD;

namespace {

class ChatUiBaseTest : public platform::testing::DeviceTest {
protected:
    // A failed ASSERT leaves a test before it clears the main window itself, so it is cleared here
    // too, ahead of the base fixture's own teardown.
    void TearDown() override {
        ZVTools::setMainWindow(nullptr);
        DeviceTest::TearDown();
    }
};

TEST_F(ChatUiBaseTest, ANewHudReplacesTheOneOnScreen) {
    ui::UiTestDriver driver;
    auto screen = std::make_shared<ui::ViewController>();
    driver.open(screen);
    ZVChatHud::hideHud(*screen);  // none yet: nothing happens
    EXPECT_FALSE(ZVChatHud::HUD(*screen));

    ZVChatHud::showHudInView(*screen, screen->view().get(), "Loading");
    auto first = ZVChatHud::HUD(*screen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->labelText(), "Loading");
    ZVChatHud::showHudInView(*screen, screen->view().get(), "Sending");
    auto second = ZVChatHud::HUD(*screen);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->superview());  // the first one left the screen
    EXPECT_EQ(ProgressHUD::HUDForView(screen->view().get()), second.get());
    ZVChatHud::hideHud(*screen);
    advance(1);
    EXPECT_FALSE(second->isShowing());
    // Hiding takes the HUD off the display but does not drop it from the screen, so a non-null
    // HUD() does not mean one is showing.
    EXPECT_EQ(ZVChatHud::HUD(*screen), second);  // still the screen's
}

TEST_F(ChatUiBaseTest, HintsSitBelowTheMiddleLetTouchesThroughAndGo) {
    // The expected y is a base for the screen height plus the caller's offset: 200 on 568 points
    // and 150 on 480, so 480 with offset 20 gives 170.
    struct Case {
        double screenHeight;
        float offset;
        double y;
    } cases[] = {{568, 0, 200}, {568, 20, 220}, {480, 0, 150}, {480, 20, 170}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenHeight + c.offset);
        platform::Device::current().screenBounds = platform::Rect::make(0, 0, 320, c.screenHeight);
        auto window = std::make_shared<ui::Window>(platform::Rect::make(0, 0, 320, c.screenHeight));
        ui::UiTestDriver driver(window);
        ZVTools::setMainWindow(window);
        auto screen = std::make_shared<ui::ViewController>();
        driver.open(screen);
        int taps = 0;
        auto button = std::make_shared<ui::Button>();
        button->setFrame(platform::Rect::make(0, 0, 320, c.screenHeight));
        button->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
        screen->view()->addSubview(button);

        auto hint = ZVChatHud::showHint("Saved", c.offset);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->yOffset, c.y);
        EXPECT_EQ(hint->labelText(), "Saved");
        EXPECT_TRUE(driver.tapAt({160, c.screenHeight / 2}));
        EXPECT_EQ(taps, 1);  // the hint let it through
        // Counted from the tap, the hint is still there at 1.9 seconds and gone by 2.4, which
        // leaves half a second for it to go.
        advance(1.9);
        EXPECT_TRUE(hint->superview());
        advance(0.5);
        EXPECT_FALSE(hint->superview());
        ZVTools::setMainWindow(nullptr);
    }
}

TEST_F(ChatUiBaseTest, ATapClosesTheKeyboardOnlyWhileItShows) {
    ui::UiTestDriver driver;
    auto screen = std::make_shared<ui::ViewController>();
    driver.open(screen);
    auto field = std::make_shared<ui::TextField>(platform::Rect::make(10, 100, 200, 30));
    screen->view()->addSubview(field);
    int taps = 0;
    auto button = std::make_shared<ui::Button>();
    button->setFrame(platform::Rect::make(10, 300, 200, 44));
    button->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
    screen->view()->addSubview(button);
    ZVChatKeyboard::setupForDismissKeyboard(*screen);

    EXPECT_TRUE(driver.tap(button));  // no keyboard: the button takes it
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.settle();
    // Misses the field (y 100 to 130) and the button (y 300 to 344), so only the dismissal set up
    // above can take the focus away.
    driver.tapAt({160, 450});
    driver.settle();
    EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
