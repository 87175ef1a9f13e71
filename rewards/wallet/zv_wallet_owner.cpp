/*
 * Decides whose wallet counts: the stored account's id, given only while the app is logged in and
 * its own user id is the same.
 */
#include "rewards/wallet/zv_wallet_owner.h"

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/user/user_model.h"

std::optional<std::int64_t> ZVWalletOwner::signedInUser() {
    if (!ZVAppInstance::hasLogin()) return std::nullopt;
    auto account = ZVUserInstance::getAccount();
    if (!account) return std::nullopt;
    auto id = ZVUserIdFromJson(account->userID);
    if (!id || *id != ZVAppInstance::userId()) return std::nullopt;
    return id;
}
