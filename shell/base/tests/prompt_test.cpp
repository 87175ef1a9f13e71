/*
 * Drives the prompt helpers through a simulated user and checks which action runs for the button
 * tapped. Actions made by the fixture append a word to a shared list when run, so comparing that
 * list shows what ran, in which order and how often. Alerts, text input and sheets are covered,
 * then the wrapper that calls a method on an object that may be gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view.h"
#include "shell/base/zv_prompt.h"

namespace {

namespace ui = platform::ui;

class PromptTest : public platform::testing::DeviceTest {
protected:
    std::vector<std::string> ran;
    // The word is copied into the closure because the action runs long after this call has
    // returned.
    std::function<void()> note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
};

std::vector<std::string> buttonTitles(const ui::AlertView& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.numberOfButtons(); ++i) out.push_back(a.buttonTitleAtIndex(i));
    return out;
}

TEST_F(PromptTest, EachAlertButtonRunsItsOwnActionOnceAndTheAlertCloses) {
    struct Case {
        std::string tapped;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{"取消", {"cancel"}}, Case{"确定", {"confirm"}}, Case{"稍后", {}}}) {
        // The list belongs to the fixture and lasts for the whole test, so each case starts by
        // emptying it.
        ran.clear();
        ui::UiTestDriver driver;
        // The cancel button takes index 0 and the others follow in the order given. The last has a
        // null action: tapping it must close the alert and run nothing.
        auto alert = ZVPrompt::alert("提示", "确定要退出登录吗？", {"取消", note("cancel")},
                                     {{"确定", note("confirm")}, {"稍后", nullptr}});
        ASSERT_EQ(driver.topAlert(), alert);
        EXPECT_EQ(alert->title, "提示");
        EXPECT_EQ(alert->message, "确定要退出登录吗？");
        EXPECT_EQ(buttonTitles(*alert), (std::vector<std::string>{"取消", "确定", "稍后"}));
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        ASSERT_TRUE(driver.answerAlert(c.tapped)) << c.tapped;
        EXPECT_EQ(ran, c.expected) << c.tapped;
        EXPECT_FALSE(alert->isVisible());
        EXPECT_FALSE(driver.topAlert());
        // A second tap on the closed alert runs nothing more.
        alert->tapButton(1);
        EXPECT_EQ(ran, c.expected) << c.tapped;
    }
}

TEST_F(PromptTest, AnAlertWithoutCancelAndADismissalByCodeRunNothingElse) {
    ui::UiTestDriver driver;
    // An empty cancel entry adds no button, so the cancel index is -1 and the first action moves
    // up to index 0.
    auto alert = ZVPrompt::alert("", "已保存", {}, {{"好", note("ok")}});
    EXPECT_EQ(buttonTitles(*alert), std::vector<std::string>{"好"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    // Index 0 belongs to a button with an action, yet closing by code must not run it; only a tap
    // does.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(driver.topAlert());
    EXPECT_TRUE(ran.empty());
    // Shown a second time, the alert still has its action, so the dismissal did not use it up.
    alert->show();
    ASSERT_TRUE(driver.answerAlert("好"));
    EXPECT_EQ(ran, std::vector<std::string>{"ok"});
}

TEST_F(PromptTest, TheInputAlertHandsOverWhatWasTypedOnlyOnConfirm) {
    ui::UiTestDriver driver;
    std::vector<std::string> typed;
    auto confirm = [&](const std::string& text) { typed.push_back(text); };
    auto alert = ZVPrompt::input("", "说点什么", "取消", "确定", confirm);
    ASSERT_EQ(alert->alertViewStyle(), ui::AlertViewStyle::PlainTextInput);
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    alert->textFieldAtIndex(0)->typeText("一起跑步吧");
    ASSERT_TRUE(driver.answerAlert("确定"));
    EXPECT_EQ(typed, std::vector<std::string>{"一起跑步吧"});

    auto cancelled = ZVPrompt::input("", "说点什么", "取消", "确定", confirm);
    cancelled->textFieldAtIndex(0)->typeText("不发了");
    ASSERT_TRUE(driver.answerAlert("取消"));
    // The list still holds only the first text: cancelling neither hands over what was typed nor
    // adds an empty entry.
    EXPECT_EQ(typed, std::vector<std::string>{"一起跑步吧"});
}

TEST_F(PromptTest, ASheetOrdersDestructiveOthersAndCancelAndRunsTheChosenOnce) {
    for (const std::string& tapped : {"拉黑", "拍照", "从相册选择", "取消"}) {
        ran.clear();
        ui::UiTestDriver driver;
        auto host = ui::make<ui::View>(platform::Rect::make(0, 0, 320, 568));
        // The order of the arguments is not the order on screen. The destructive button comes last
        // in the call but is shown first, at index 0, and cancel ends the sheet at index 3, after
        // the two others.
        auto sheet =
            ZVPrompt::sheet(host.get(), "", {"取消", note("取消")},
                            {{"拍照", note("拍照")}, {"从相册选择", note("从相册选择")}}, {"拉黑", note("拉黑")});
        ASSERT_EQ(driver.topSheet(), sheet);
        EXPECT_EQ(sheet->shownInView(), host.get());
        std::vector<std::string> titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, (std::vector<std::string>{"拉黑", "拍照", "从相册选择", "取消"}));
        EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
        EXPECT_EQ(sheet->cancelButtonIndex(), 3);
        ASSERT_TRUE(driver.answerSheet(tapped));
        EXPECT_EQ(ran, std::vector<std::string>{tapped});
        // Index 0 is the destructive button. If the closed sheet still reacted, the list would
        // grow in every case, whichever button was tapped before.
        sheet->tapButton(0);
        EXPECT_EQ(ran, std::vector<std::string>{tapped});
        EXPECT_FALSE(driver.topSheet());
    }
}

TEST_F(PromptTest, CallReachesTheObjectOnlyWhileItLives) {
    struct Screen {
        int calls = 0;
        void act() { ++calls; }
    };
    auto screen = std::make_shared<Screen>();
    // The action keeps only a weak reference, so storing it in a prompt does not prolong the
    // object's life.
    auto action = ZVPrompt::call(std::weak_ptr<Screen>(screen), &Screen::act);
    action();
    EXPECT_EQ(screen->calls, 1);
    // Watches the object from outside. Its expiry at the end shows that the action, which still
    // exists, did not keep it alive.
    std::weak_ptr<Screen> gone = screen;
    screen.reset();
    action();  // nothing to call, nothing fails
    EXPECT_TRUE(gone.expired());
}

}  // namespace
