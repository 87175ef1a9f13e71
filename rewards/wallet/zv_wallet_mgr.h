#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/subscription.h"
#include "rewards/wallet/zv_purse_model.h"

class MSBaseResult;
class ZVNotRewardModel;

// The wallet manager: the signed-in user's wallet. Its two totals (fen), the
// deal list paged 20 at a time and grouped by day, and the red packets not
// drawn yet. One instance per process, made by the user-state hub
// (ZVUserInstance::walletMgr); everything it holds belongs to the user who
// asked, and is forgotten at sign-out (NTF_HTTP_LOGOUT) and dropped when an
// answer comes for a user no longer signed in. Main thread.
class ZVWalletMgr {
public:
    using Block = std::function<void(const std::shared_ptr<MSBaseResult>&)>;
    using NotRewardList = std::vector<std::shared_ptr<ZVNotRewardModel>>;

    static constexpr const char* kTotalsStored = "NTF_MGR_WALLET_GET_REWARD_DETAIL";
    static constexpr const char* kDaysRebuilt = "NTF_MGR_WALLET_GET_REWAED";

    ZVWalletMgr();
    ZVWalletMgr(const ZVWalletMgr&) = delete;
    ZVWalletMgr& operator=(const ZVWalletMgr&) = delete;

    // Loads what is missing: the totals first (then the first page), and
    // once they are held, the next deal page.
    void getWalletInfo();
    // Forgets totals, deals, paging and the not-drawn list.
    void clearWalletInfo();
    // The totals; the answer reaches `block`, then, unless `mid` is -1,
    // "NTF_HTTP_GET_USER_REWARD". A success stores them first.
    void userReward(Block block, std::int64_t mid);
    // The next deal page; the answer reaches `block`, then, unless `mid` is
    // -1, "NTF_HTTP_GET_USER_REWARD_DETAIL". Nothing is sent once every deal
    // is held or while a page is awaited.
    void userRewardDetail(Block block, std::int64_t mid);
    // The next page, applied to the list (kDaysRebuilt when it brought deals).
    void getRewardDetail();

    // The red packets not drawn yet: "check" counts them (the answer's
    // "cnt"), "get" lists them into notRewardArray. Without a stored account
    // nothing is sent. The result goes to `block`, then, unless `mid` is -1,
    // to "NTF_HTTP_GET_USER_NOT_REWARD"; a stored list is announced first on
    // the same notification without an object.
    void getUserNotRewardWithType(const std::string& type, Block block, std::int64_t mid);
    // The last list fetched for the signed-in user; empty for anyone else
    // (a list never outlives its user's session).
    const NotRewardList& notRewardArray();

    // ---- state
    const std::vector<ZVPurseDay>& rewardDetailDayArray() const { return deals_.days(); }
    const std::vector<std::shared_ptr<ZVPurseModel>>& rewardDetailArray() const { return deals_.deals(); }
    const std::optional<std::int64_t>& totalDetailCnt() const { return deals_.totalCnt(); }
    bool isGetTotal = false;
    bool isGetDetail = false;
    // Fen; empty until loaded. A withdrawal lowers its own total.
    std::optional<std::int64_t> totalRewardNum;
    std::optional<std::int64_t> totalCash;
    std::optional<std::int64_t> beginCnt, endCnt;

private:
    void handleRewardInfo(const MSBaseResult& result);
    void handleRewardDetailInfo(const MSBaseResult& result, const ZVPurseDealList::Page& page);
    void handleNotRewardInfo(const MSBaseResult& result, std::int64_t userId);

    ZVPurseDealList deals_;
    // Answers to requests sent before the last clear are dropped.
    std::uint64_t generation_ = 0;
    bool pageAwaited_ = false;
    NotRewardList notRewardArray_;
    std::optional<std::int64_t> notRewardOwner_;
    platform::Subscription signOut_;
    // Answers that arrive after the manager is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
