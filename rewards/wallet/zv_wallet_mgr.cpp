// The wallet manager's totals and deal pages.
#include "rewards/wallet/zv_wallet_mgr.h"
#include "foundation/util/zv_money.h"

#include "api/dao/zv_wallet_nwdao.h"
#include "api/kit/ms_base_result.h"
#include "api/solver/zv_data_solver.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "rewards/wallet/zv_wallet_owner.h"

namespace {

constexpr const char* kTotalsNotification = "NTF_HTTP_GET_USER_REWARD";
constexpr const char* kDealsNotification = "NTF_HTTP_GET_USER_REWARD_DETAIL";
constexpr const char* kSignedOutNotification = "NTF_HTTP_LOGOUT";

std::optional<std::int64_t> walletFen(const Json& answer, const char* key) {
    return ZVMoney::field(answer, key, ZVMoney::Form::Fen, "wallet totals");
}

}  // namespace

ZVWalletMgr::ZVWalletMgr() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer captures a raw `this`, so it takes a weak `alive_` along: once the manager is
    // gone the lock fails and a sign-out clears nothing.
    std::weak_ptr<bool> alive = alive_;
    signOut_ = platform::Subscription(
        center, center.addObserver(this, kSignedOutNotification, [this, alive](const platform::Notification&) {
            if (alive.lock()) clearWalletInfo();
        }));
}

void ZVWalletMgr::getWalletInfo() {
    // `isGetTotal` alone picks the branch. While it is false the totals are asked for with no
    // block and no notification, and their answer starts the first page.
    if (isGetTotal) {
        getRewardDetail();
        return;
    }
    userReward(nullptr, -1);
}

void ZVWalletMgr::clearWalletInfo() {
    // Requests under way captured the old number, so their answers no longer touch this object's
    // state, though their blocks and notifications still run. That is also why `pageAwaited_` is
    // reset here: an old answer will not do it.
    ++generation_;
    pageAwaited_ = false;
    deals_.clear();
    isGetTotal = isGetDetail = false;
    totalRewardNum.reset();
    totalCash.reset();
    beginCnt.reset();
    endCnt.reset();
    notRewardArray_.clear();
    notRewardOwner_.reset();
}

void ZVWalletMgr::userReward(Block block, std::int64_t mid) {
    const auto userId = ZVWalletOwner::signedInUser();
    if (!userId) return;
    auto finish = [block, mid](const std::shared_ptr<MSBaseResult>& result) {
        if (block) block(result);
        if (mid != -1) platform::NotificationCenter::defaultCenter().post(kTotalsNotification, result);
    };
    std::weak_ptr<bool> alive = alive_;
    ZVWalletNWDAO::getUserReward(
        ZVDataSolver::getUserRewardWithUserID(*userId),
        [this, alive, finish, mid, user = *userId, generation = generation_](const Json& answer) {
            auto result = MSBaseResult::instanceWith(true, nullptr, answer, mid);
            // Storing comes before `finish`, so the block and the observers already see the new
            // totals. A stale generation or another user skips only the storing.
            if (alive.lock() && generation == generation_ && ZVWalletOwner::signedInUser() == user)
                handleRewardInfo(*result);
            finish(result);
        },
        [finish, mid](const std::shared_ptr<MSError>& error) {
            finish(MSBaseResult::instanceWith(false, error, error ? error->data : Json(), mid));
        });
}

void ZVWalletMgr::handleRewardInfo(const MSBaseResult& result) {
    if (!result.success) return;
    // Success alone sets the flag, whatever the two fields yield; from then on getWalletInfo asks
    // for deal pages.
    isGetTotal = true;
    totalRewardNum = walletFen(result.data, "total_reward");
    totalCash = walletFen(result.data, "total_cash");
    platform::NotificationCenter::defaultCenter().post(kTotalsStored);
    if (!isGetDetail) {
        // Set when the first page is requested, not when it arrives, so refreshing the totals does
        // not fetch a further page each time.
        isGetDetail = true;
        getRewardDetail();
    }
}

void ZVWalletMgr::userRewardDetail(Block block, std::int64_t mid) {
    const auto userId = ZVWalletOwner::signedInUser();
    const auto page = deals_.nextPage();
    // When nothing is sent, neither the block nor the notification runs.
    if (!userId || !page || pageAwaited_) return;
    beginCnt = page->beginCnt;
    endCnt = page->endCnt;
    pageAwaited_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, block, mid, generation = generation_](const std::shared_ptr<MSBaseResult>& result) {
        // Cleared before the block runs, so whoever hears of the answer can request the next page
        // at once. The generation test keeps an old answer from clearing the flag of a newer
        // request.
        if (alive.lock() && generation == generation_) pageAwaited_ = false;
        if (block) block(result);
        if (mid != -1) platform::NotificationCenter::defaultCenter().post(kDealsNotification, result);
    };
    ZVWalletNWDAO::getUserRewardDetail(
        ZVPurseDealList::pageParams(*userId, *page),
        [done, mid](const Json& answer) { done(MSBaseResult::instanceWith(true, nullptr, answer, mid)); },
        [done, mid](const std::shared_ptr<MSError>& error) {
            done(MSBaseResult::instanceWith(false, error, error ? error->data : Json(), mid));
        });
}

void ZVWalletMgr::getRewardDetail() {
    // The page is captured here because userRewardDetail only delivers an answer; the block below
    // is what adds it to `deals_`. Nothing changes `deals_` in between, so both calls see the same
    // page.
    const auto page = deals_.nextPage();
    if (!page) return;
    std::weak_ptr<bool> alive = alive_;
    const auto user = ZVWalletOwner::signedInUser();
    userRewardDetail(
        [this, alive, page = *page, user, generation = generation_](const std::shared_ptr<MSBaseResult>& result) {
            if (!alive.lock() || generation != generation_ || ZVWalletOwner::signedInUser() != user) return;
            if (result) handleRewardDetailInfo(*result, page);
        },
        -1);
}

void ZVWalletMgr::handleRewardDetailInfo(const MSBaseResult& result, const ZVPurseDealList::Page& page) {
    if (!result.success) return;
    const bool wasEmpty = deals_.days().empty() && deals_.deals().empty();
    // A first page announces the (maybe empty) day list; later ones only
    // when they brought deals.
    if (deals_.appendPage(result.data, page) || wasEmpty)
        platform::NotificationCenter::defaultCenter().post(kDaysRebuilt);
}
