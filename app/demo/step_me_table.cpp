#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/metable/zv_m_me_view_controller.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

namespace {

void meTableSettle(platform::ui::UiTestDriver& driver) {
    demoSettle(driver);
    platform::RunLoop::main().advance(2);
    driver.settle();
}

}  // namespace

// The deployment that draws the Me tab from the Me cell table: the app puts a
// new tab bar on its window (as after a language change), the user taps the
// Me item, then the header's button to the own home page. The fixed Me tab
// comes back at the end.
bool demoMeTable(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    platform::Settings::shared().set(ZVRootTabBarController::kTableMeSetting, true);
    ZVPushServiceHandler::gotoNewTab();
    ui::UiTestDriver driver(window);
    meTableSettle(driver);
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window->rootViewController());
    if (!tabs || !driver.tap(tabs->item(3))) {
        ctx.out << "  the app shows no tab bar to tap the Me item on\n";
        return false;
    }
    meTableSettle(driver);
    auto me = std::dynamic_pointer_cast<ZVMMeViewController>(tabs->meVC);
    if (!me || !me->isViewAppear()) {
        ctx.out << "  the Me item opened no table-driven Me screen\n";
        return false;
    }
    ctx.out << "  tap " << ui::UiTestDriver::textOf(tabs->itemTitle(3)) << ": " << me->nickLabel->text() << ", "
            << me->idLabel->text() << "; " << me->collectionView->numberOfSections() << " sections of cells\n";
    if (ctx.frame) ctx.frame->writeScreen("me-table", *window);

    if (!driver.tap(me->userInfoButton)) {
        ctx.out << "  the header shows no button to the user's page\n";
        return false;
    }
    meTableSettle(driver);
    auto* page = dynamic_cast<ZVUserInfoViewController*>(driver.topScreen());
    if (!page) {
        ctx.out << "  the button opened no home page\n";
        return false;
    }
    ctx.out << "  tap " << ui::UiTestDriver::textOf(me->userInfoButton.get()) << ": " << page->titleLabel->text()
            << "; " << page->followNumLabel->text() << " follows, " << page->followedNumLabel->text() << " fans, "
            << page->totalCntLabel->text() << " rides, " << page->totalDistanceLabel->text() << " km\n";
    if (ctx.frame) ctx.frame->writeScreen("user-page", *window);

    // The deployment's own Me tab again, for the steps after this one.
    platform::Settings::shared().set(ZVRootTabBarController::kTableMeSetting, false);
    ZVPushServiceHandler::gotoNewTab();
    meTableSettle(driver);
    return true;
}

}  // namespace app
