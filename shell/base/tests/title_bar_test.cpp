#include <gtest/gtest.h>

#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "shell/base/zv_title_bar.h"

namespace {

class TitleBarTest : public platform::testing::DeviceTest {};

TEST_F(TitleBarTest, SpansTheScreenWithTheBackButtonLeftAndTheTitleBetween) {
    for (double width : {320.0, 414.0}) {
        auto root = platform::ui::make<platform::ui::View>(platform::Rect::make(0, 0, width, 568));
        const auto green = platform::Color::rgb255(28, 192, 25);
        auto bar = ZVTitleBar::make(*root, green);
        ASSERT_EQ(bar.view->superview(), root.get());
        EXPECT_EQ(bar.view->frame(), platform::Rect::make(0, 0, width, ZVTitleBar::kHeight));
        EXPECT_EQ(bar.view->backgroundColor(), green);
        EXPECT_EQ(bar.back->currentTitle(), "<");
        EXPECT_EQ(bar.back->frame(), platform::Rect::make(0, 20, 60, 44));
        // The title is centred between the back button and an equal margin at the right.
        EXPECT_EQ(bar.title->frame(), platform::Rect::make(60, 20, width - 120, 44));
        EXPECT_EQ(bar.title->textAlignment, platform::ui::TextAlignment::Center);
        EXPECT_EQ(bar.title->textColor, platform::Color::white());
    }
}

}  // namespace
