/*
 * Has both red-packet controllers register themselves, which must happen before either is opened
 * by name.
 */
#include "rewards/redpacket/zv_red_packet_screens.h"

#include "rewards/redpacket/zv_reward_view_controller.h"
#include "rewards/redpacket/zv_user_not_reward_view_controller.h"

void ZVRegisterRedPacketScreens() {
    ZVRewardViewController::registerScreen();
    ZVUserNotRewardViewController::registerScreen();
}
