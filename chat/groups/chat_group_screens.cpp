/*
 * Gathers the registration of the group screens in one call, which has to run before the screen
 * factory is asked for one of them by name. A group screen added later needs its own line here to
 * be found that way.
 */
#include "chat/groups/chat_group_screens.h"

#include "chat/groups/chat_group_detail_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/create_group_view_controller.h"
#include "chat/groups/em_choose_view_controller.h"
#include "chat/groups/group_bans_view_controller.h"
#include "chat/groups/group_list_view_controller.h"
#include "chat/groups/group_setting_view_controller.h"
#include "chat/groups/group_subject_changing_view_controller.h"
#include "chat/groups/public_group_detail_view_controller.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "platform/ui/screen_factory.h"

void ZVRegisterChatGroupScreens() {
    GroupListViewController::registerScreen();
    CreateGroupViewController::registerScreen();
    PublicGroupListViewController::registerScreen();
    PublicGroupDetailViewController::registerScreen();
    // Registered with the factory directly under its kClassName, which is what registerScreen does
    // inside the contact chooser and the group form.
    platform::ui::ScreenFactory::registerClass<EMChooseViewController>(EMChooseViewController::kClassName);
    ContactSelectionViewController::registerScreen();
    ChatGroupDetailViewController::registerScreen();
    GroupSettingViewController::registerScreen();
    GroupSubjectChangingViewController::registerScreen();
    GroupBansViewController::registerScreen();
}
