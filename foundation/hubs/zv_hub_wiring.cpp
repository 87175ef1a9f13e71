/*
 * Finds empty slots in the two hubs' wirings and stops the program when the wiring cannot be used.
 * missing() returns the names in the order checked, and ZVAppInstance::install turns them into one
 * message for ZVHubWiringFailure.
 */
#include "foundation/hubs/zv_hub_wiring.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log/ms_log.h"

namespace {

// Works for any slot type that tests as false when empty, as a std::function does.
template <class F>
void noteIfEmpty(std::vector<std::string>& out, const char* name, const F& slot) {
    if (!slot) out.emplace_back(name);
}

}  // namespace

// The slots are listed by hand, so a new one needs its own line here; otherwise it could stay
// empty without being reported.
std::vector<std::string> ZVAppHubWiring::missing() const {
    std::vector<std::string> out;
    noteIfEmpty(out, "statisticsMgr", statisticsMgr);
    noteIfEmpty(out, "shortCutMgr", shortCutMgr);
    noteIfEmpty(out, "langMgr", langMgr);
    noteIfEmpty(out, "onlineConfig", onlineConfig);
    noteIfEmpty(out, "m7StepSpeed", m7StepSpeed);
    return out;
}

std::vector<std::string> ZVUserHubWiring::missing() const {
    std::vector<std::string> out;
    noteIfEmpty(out, "accountMgr", accountMgr);
    noteIfEmpty(out, "sportMgr", sportMgr);
    noteIfEmpty(out, "payMgr", payMgr);
    noteIfEmpty(out, "circleMgr", circleMgr);
    noteIfEmpty(out, "mallMgr", mallMgr);
    noteIfEmpty(out, "bindMgr", bindMgr);
    noteIfEmpty(out, "shuiyinMgr", shuiyinMgr);
    noteIfEmpty(out, "notifyMgr", notifyMgr);
    noteIfEmpty(out, "inviteMgr", inviteMgr);
    noteIfEmpty(out, "huanxinMgr", huanxinMgr);
    noteIfEmpty(out, "outMgr", outMgr);
    noteIfEmpty(out, "qqMgr", qqMgr);
    noteIfEmpty(out, "wechatMgr", wechatMgr);
    noteIfEmpty(out, "authMgr", authMgr);
    noteIfEmpty(out, "walletMgr", walletMgr);
    noteIfEmpty(out, "runMgr", runMgr);
    noteIfEmpty(out, "shareMgr", shareMgr);
    noteIfEmpty(out, "userMsgMgr", userMsgMgr);
    noteIfEmpty(out, "getUserInfo", getUserInfo);
    noteIfEmpty(out, "clearLogin", clearLogin);
    noteIfEmpty(out, "logout", logout);
    return out;
}

// Callers carry on as if this does not return. The log and stderr are flushed first because
// abort() does not run destructors or exit handlers.
void ZVHubWiringFailure(const std::string& what) {
    MSLOG_ERROR("hub wiring: %@", what);
    MSLog::flush();
    std::fprintf(stderr, "zelvo: hub wiring: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
