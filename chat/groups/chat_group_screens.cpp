#include "chat/groups/chat_group_screens.h"

#include "chat/groups/chat_group_detail_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/em_choose_view_controller.h"
#include "chat/groups/group_bans_view_controller.h"
#include "chat/groups/group_setting_view_controller.h"
#include "chat/groups/group_subject_changing_view_controller.h"
#include "platform/ui/screen_factory.h"

void ZVRegisterChatGroupScreens() {
    platform::ui::ScreenFactory::registerClass<EMChooseViewController>(EMChooseViewController::kClassName);
    ContactSelectionViewController::registerScreen();
    ChatGroupDetailViewController::registerScreen();
    GroupSettingViewController::registerScreen();
    GroupSubjectChangingViewController::registerScreen();
    GroupBansViewController::registerScreen();
}
