// The one reset between tests of the app's shared instances; the wiring's
// slots and hooks stay set.
#include "chat/call/call_session_view_controller.h"
#include "chat/contacts/apply_view_controller.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/feedback/um_feedback.h"
#include "platform/ui/alert.h"

void ZVResetAppForTesting() {
    platform::ui::AlertView::resetShown();
    platform::ui::ActionSheet::resetShown();
    ZVTools::setMainWindow(nullptr);
    ZVTools::shareTool().setOpenDic(nullptr);
    // The managers go before the database they may still write to.
    ZVUserInstance::resetForTesting();
    ZVAppInstance::resetForTesting();
    ZVSportTool::resetSharedForTesting();
    ZVDB::resetShared();
    UserModel::shareUserModel()->clear();
    // The feedback service's client with its screens and its thread.
    UMFeedback::resetShared();
    // The chat's applications screen and what it hears.
    ApplyViewController::resetForTesting();
    // The presenter of incoming calls.
    CallSessionViewController::resetForTesting();
}
