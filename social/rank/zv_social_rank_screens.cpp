/*
 * Leaves the work to each class's own static method, which must run before anything is loaded by
 * name.
 */
#include "social/rank/zv_social_rank_screens.h"

#include "social/rank/zv_challenge_vc.h"
#include "social/rank/zv_rank_vc.h"
#include "social/rank/zv_wechat_rank_view.h"

void ZVRegisterSocialRankScreens() {
    ZVChallengeVC::registerScreen();
    ZVRankVC::registerScreen();
    ZVWechatRankView::registerNib();
}
