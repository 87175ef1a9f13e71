/*
 * Ties the class names of the two message screens to their types, so the factory can create either
 * one from its name.
 */
#include "shell/messages/zv_message_screens.h"

#include "platform/ui/screen_factory.h"
#include "shell/messages/zv_me_message_view_controller.h"
#include "shell/messages/zv_send_message_view_controller.h"

void ZVRegisterMessageScreens() {
    platform::ui::ScreenFactory::registerClass<ZVMeMessageViewController>(ZVMeMessageViewController::kClassName);
    platform::ui::ScreenFactory::registerClass<ZVSendMessageViewController>(ZVSendMessageViewController::kClassName);
}
