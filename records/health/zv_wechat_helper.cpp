#include "records/health/zv_wechat_helper.h"

#include "foundation/hubs/zv_user_id.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/wechat_kit.h"

ZVWechatHelper& ZVWechatHelper::shareHelper() {
    static ZVWechatHelper helper;
    return helper;
}

std::string ZVWechatHelper::shownKeyForUser(const std::string& userId) { return kShownKeyPrefix + userId; }

void ZVWechatHelper::wechatRank() {
    platform::signin::WechatKit::shared().registerApp(platform::Settings::shared().text("wechat.app_id"));
    wxJumpToBizProfile();
}

bool ZVWechatHelper::wxJumpToBizProfile() {
    // The flag is keyed by the user id as a whole number only, so no outside
    // text reaches the key; without a signed-in user there is no one to note.
    if (auto uid = ZVUserIdFromJson(UserModel::shareUserModel()->userID)) {
        auto& d = platform::UserDefaults::standard();
        d.setBool(shownKeyForUser(std::to_string(*uid)), true);
        d.synchronize();
    }
    platform::signin::WechatJumpToBizProfileRequest request;
    request.profileType = platform::signin::WechatJumpToBizProfileRequest::Normal;
    request.username = platform::Settings::shared().text(kAccountSetting);
    const bool sent = platform::signin::WechatKit::shared().sendReq(request);
    if (!sent) MSLOG_INFO("the WeChat profile request did not leave the app");
    return sent;
}
