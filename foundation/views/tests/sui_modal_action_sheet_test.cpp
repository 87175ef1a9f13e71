/*
 * Checks that the blocking show calls hand back the right index, whether the sheet ends by a tap
 * or by a dismissal. The user's action has to be posted to the main loop before the show call,
 * because that call returns only after the action has run inside its wait.
 */
#include "foundation/views/sui_modal_action_sheet.h"

#include <gtest/gtest.h>

#include "platform/runtime/run_loop.h"
#include "platform/testing/device_test.h"
#include "platform/ui/view.h"

namespace {

using SUIModalActionSheetTest = platform::testing::DeviceTest;

TEST_F(SUIModalActionSheetTest, ShowReturnsTheButtonTheUserChose) {
    struct Case {
        const char* tapped;
        int index;
    };
    // Destructive first, others, cancel last.
    for (const Case& c : {Case{"Delete", 0}, Case{"Share", 1}, Case{"Save", 2}, Case{"Cancel", 3}}) {
        auto sheet = SUIModalActionSheet::make("Photo", "Cancel", "Delete", {"Share", "Save"});
        auto view = std::make_shared<platform::ui::View>();
        bool visibleWhileWaiting = false;
        // Runs while showInView() is waiting, so the locals it captures by reference are still
        // alive.
        platform::RunLoop::main().post([&, title = std::string(c.tapped)] {
            visibleWhileWaiting = sheet->sheet()->isVisible();
            sheet->sheet()->tapButton(title);
        });
        EXPECT_EQ(sheet->showInView(view.get()), c.index) << c.tapped;
        EXPECT_TRUE(visibleWhileWaiting);
        EXPECT_FALSE(sheet->sheet()->isVisible());
        EXPECT_EQ(sheet->buttonIndex(), c.index);
        EXPECT_EQ(sheet->sheet()->shownInView(), view.get());
    }
}

TEST_F(SUIModalActionSheetTest, ADismissedSheetEndsTheWaitToo) {
    auto sheet = SUIModalActionSheet::make("Photo", "Cancel", "", {"Share"});
    auto bar = std::make_shared<platform::ui::View>();
    platform::RunLoop::main().post([&] { sheet->sheet()->dismissWithClickedButtonIndex(1, false); });
    EXPECT_EQ(sheet->showFromTabBar(bar.get()), 1);
    // The same sheet is shown a second time; it waits again only because runModal() clears the
    // first result.
    platform::RunLoop::main().post([&] { sheet->sheet()->tapButton(0); });
    EXPECT_EQ(sheet->showFromToolbar(bar.get()), 0);
}

}  // namespace
