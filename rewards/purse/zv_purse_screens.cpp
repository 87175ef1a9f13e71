/*
 * Registers the four wallet and withdrawal screens, each through its own registerScreen; this has
 * to happen before one is opened by class name.
 */
#include "rewards/purse/zv_purse_screens.h"

#include "rewards/purse/zv_draw_reward_view_controller.h"
#include "rewards/purse/zv_draw_style_view_controller.h"
#include "rewards/purse/zv_purse_view_controller.h"
#include "rewards/purse/zv_wallet_view_controller.h"

void ZVRegisterPurseScreens() {
    ZVPurseViewController::registerScreen();
    ZVWalletViewController::registerScreen();
    ZVDrawStyleViewController::registerScreen();
    ZVDrawRewardViewController::registerScreen();
}
