// The wallet manager's list of red packets not drawn yet.
#include "api/dao/zv_wallet_nwdao.h"
#include "api/kit/ms_base_result.h"
#include "platform/runtime/notification_center.h"
#include "rewards/wallet/zv_not_reward_model.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "rewards/wallet/zv_wallet_owner.h"

namespace {

constexpr const char* kNotRewardNotification = "NTF_HTTP_GET_USER_NOT_REWARD";

}  // namespace

void ZVWalletMgr::getUserNotRewardWithType(const std::string& type, Block block, std::int64_t mid) {
    const auto userId = ZVWalletOwner::signedInUser();
    if (!userId) return;
    // The block hears the result before the notification goes out; a `mid` of -1 keeps it to the
    // block.
    auto finish = [block, mid](const std::shared_ptr<MSBaseResult>& result) {
        if (block) block(result);
        if (mid != -1) platform::NotificationCenter::defaultCenter().post(kNotRewardNotification, result);
    };
    // Only "get" replaces the stored list. For another type the answer is passed on and the list
    // stays as it was.
    const bool get = type == "get";
    std::weak_ptr<bool> alive = alive_;
    ZVWalletNWDAO::getUserNotReward(
        Json{{"user_id", *userId}, {"type", type}},
        [this, alive, finish, get, mid, user = *userId](const Json& answer) {
            auto result = MSBaseResult::instanceWith(true, nullptr, answer, mid);
            if (get && alive.lock()) handleNotRewardInfo(*result, user);
            finish(result);
        },
        [finish, mid](const std::shared_ptr<MSError>& error) {
            finish(MSBaseResult::instanceWith(false, error, error ? error->data : Json(), mid));
        });
}

void ZVWalletMgr::handleNotRewardInfo(const MSBaseResult& result, std::int64_t userId) {
    if (!result.success) return;
    // An answer for a user who is no longer signed in is dropped.
    if (ZVWalletOwner::signedInUser() != userId) return;
    // The whole list is replaced, so a successful answer without entries leaves an empty list that
    // still has an owner.
    notRewardArray_.clear();
    notRewardOwner_ = userId;
    // Data that is not an object counts as an empty list, and entries that are not objects are
    // skipped: an "info" of one object and one number gives one model.
    const Json info = result.data.is_object() ? result.data.value("info", Json::array()) : Json::array();
    if (info.is_array())
        for (const Json& entry : info)
            if (entry.is_object()) notRewardArray_.push_back(ZVNotRewardModel::initWithRewardDic(entry));
    platform::NotificationCenter::defaultCenter().post(kNotRewardNotification);
}

const ZVWalletMgr::NotRewardList& ZVWalletMgr::notRewardArray() {
    // With nobody signed in the left side is empty and differs from a held owner, so a sign-out
    // also empties the list. The returned reference is to the member itself, so its contents
    // change with the next fetch.
    if (notRewardOwner_ && ZVWalletOwner::signedInUser() != notRewardOwner_) {
        notRewardArray_.clear();
        notRewardOwner_.reset();
    }
    return notRewardArray_;
}
