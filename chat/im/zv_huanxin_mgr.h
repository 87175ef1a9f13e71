#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/kit/ms_af_http_kit.h"
#include "platform/runtime/json_fwd.h"

namespace platform::im {
class ImClient;
}

// The instant-messaging account manager: signs the app's user in to the IM
// service as a chain of steps, any of which can end it:
//   A/B  the server's IM flag (ask it, or report that chat is in use),
//   C    the IM password (stored per user, else fetched with the profile),
//   D    the sign-in to the IM client (user name = the app's user id),
//   E    the preparation: the local store, the push nickname, the signed-in
//        flag "hx_login_status", the chatters' profiles and the user's groups
//        into the display cache, the push display style.
// The outcome reaches the caller through the completion (YES/NO, exactly
// once per call) and through "hx_login_status".
//
// Beyond the plain chain: one chain runs at a time (a caller that comes
// while one runs gets that chain's outcome); a stored IM password the IM
// server refuses is dropped and fetched once more; an answer without
// "hx_pwd" is a failure; profiles are fetched in batches of at most 100 ids,
// one request at a time, without the IM password; the push display style is
// set only while no choice is stored ("INIT_HX_OPTION"); every sign-off sets
// "hx_login_status" to NO.
//
// One instance per process, made by the user-state hub
// (ZVUserInstance::huanxinMgr). Main thread.
class ZVHuanxinMgr : public std::enable_shared_from_this<ZVHuanxinMgr> {
public:
    using LoginOver = std::function<void(bool)>;

    static constexpr const char* kInitOptionKey = "INIT_HX_OPTION";
    static constexpr std::size_t kProfileBatch = 100;

    ZVHuanxinMgr();
    ZVHuanxinMgr(const ZVHuanxinMgr&) = delete;
    ZVHuanxinMgr& operator=(const ZVHuanxinMgr&) = delete;

    // Chain A: asks "/huanxing/get_hx_flag"; "need_login" 1 goes on with C.
    void getHuanxinFlagShouldLogin(bool shouldLogin, LoginOver loginOver);
    // Chain B: reports "/huanxing/report_hx_flag", then C.
    void setHuanxinFlagShouldLogin(bool shouldLogin, LoginOver loginOver);
    // Step C, then D and E.
    void getUserInfoShouldLogin(bool shouldLogin, LoginOver loginOver);
    // Step D, then E (the completion runs before the preparation).
    void huanxinLoginLoginOver(LoginOver loginOver);
    // Step E.
    void initEaseInfo();
    // F: these users' profiles into the display cache.
    void getGroupUserInfo(const std::vector<std::string>& userIds);
    // G: the user's group ids; the groups the cache lacks are fetched from
    // the IM client and stored.
    void getGroupIds(const Json& userId);
    // H: the group-id request announced as "NTF_HTTP_GET_GROUP_IDS".
    MSHttpOperation getGroupIdsOfMid(std::int64_t mid, const Json& param);
    // Signs the IM client off (the device token stays bound) and sets
    // "hx_login_status" to NO.
    void logout();

    // Whether a chain is running (tests, the callers' HUDs).
    bool isSigningIn() const { return running_; }

private:
    using Step = std::function<void(LoginOver)>;
    void runChain(Step step, LoginOver loginOver);
    void chainA(bool shouldLogin, LoginOver done);
    void chainB(bool shouldLogin, LoginOver done);
    void chainC(bool shouldLogin, LoginOver done, bool retried);
    void chainD(LoginOver done, bool passwordJustFetched);
    void sendNextProfileBatch();
    std::shared_ptr<platform::im::ImClient> client() const;

    bool running_ = false;
    std::vector<LoginOver> waiting_;
    std::deque<std::string> profileQueue_;
    bool profileInFlight_ = false;
};

class UserModel;
// The nickname pushes show for the account: its nick, masked where it is
// still the phone number.
std::string ZVHuanxinPushNickname(const UserModel& account);
