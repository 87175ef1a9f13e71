#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MSBaseResult;
class ZVNotRewardModel;

// The wallet manager: the user's wallet data. One instance per process, made
// by the user-state hub (ZVUserInstance::walletMgr) with the plain
// constructor, which sets nothing. Main thread.
class ZVWalletMgr {
public:
    using Block = std::function<void(const std::shared_ptr<MSBaseResult>&)>;
    using NotRewardList = std::vector<std::shared_ptr<ZVNotRewardModel>>;

    ZVWalletMgr();
    ZVWalletMgr(const ZVWalletMgr&) = delete;
    ZVWalletMgr& operator=(const ZVWalletMgr&) = delete;

    // The red packets not drawn yet: "check" counts them (the answer's
    // "cnt"), "get" lists them into notRewardArray. Without a stored account
    // nothing is sent. The result goes to `block`, then, unless `mid` is -1,
    // to "NTF_HTTP_GET_USER_NOT_REWARD"; a stored list is announced first on
    // the same notification without an object.
    void getUserNotRewardWithType(const std::string& type, Block block, std::int64_t mid);
    // The last list fetched for the signed-in user; empty for anyone else
    // (a list never outlives its user's session).
    const NotRewardList& notRewardArray();

private:
    void handleNotRewardInfo(const MSBaseResult& result, std::int64_t userId);

    NotRewardList notRewardArray_;
    std::optional<std::int64_t> notRewardOwner_;
    // Answers that arrive after the manager is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
