#pragma once
// The hubs' typed slots. The hubs sit in the foundation and know the
// managers of the layers above only by their class names (forward
// declarations); the program's top layer, which knows every manager class,
// fills the slots once at launch:
//
//   ZVWireHubs();                       // app/wiring: the one function
//   ZVUserInstance::sportMgr()->...     // made on first use, kept for good
//
// Installing a wiring with an empty slot, or asking a hub for a manager
// before the wiring is installed, stops the program with a message naming
// the slot: a missing manager shows at launch, not at its first use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"

class ZVLangMgr;
class ZVShortCutMgr;
class ZVStatisticsMgr;
class ZVUMConfig;

class ZVAccountMgr;
class ZVAuthMgr;
class ZVBindMgr;
class ZVCircleMgr;
class ZVHuanxinMgr;
class ZVInviteMgr;
class ZVMallMgr;
class ZVNotifyMgr;
class ZVOutMgr;
class ZVPayMgr;
class ZVQQMgr;
class ZVRunMgr;
class ZVShareMgr;
class ZVShuiyinMgr;
class ZVSportMgr;
class ZVUserMsgMgr;
class ZVWalletMgr;
class ZVWechatMgr;

template <class T>
using ZVHubMaker = std::function<std::shared_ptr<T>()>;

// What ZVAppInstance asks of the layers above.
struct ZVAppHubWiring {
    ZVHubMaker<ZVStatisticsMgr> statisticsMgr;
    ZVHubMaker<ZVShortCutMgr> shortCutMgr;
    ZVHubMaker<ZVLangMgr> langMgr;
    // The online configuration over the cached online parameters (null:
    // none), and the step-speed filter it sets.
    std::function<std::shared_ptr<ZVUMConfig>(const Json& params)> onlineConfig;
    std::function<std::int64_t(const ZVUMConfig&)> m7StepSpeed;

    // The names of the empty slots ("statisticsMgr", ...).
    std::vector<std::string> missing() const;
};

// What ZVUserInstance asks of the layers above: one maker per manager
// accessor, and the two things the hubs do with the account manager.
struct ZVUserHubWiring {
    ZVHubMaker<ZVAccountMgr> accountMgr;
    ZVHubMaker<ZVSportMgr> sportMgr;
    ZVHubMaker<ZVPayMgr> payMgr;
    ZVHubMaker<ZVCircleMgr> circleMgr;
    ZVHubMaker<ZVMallMgr> mallMgr;
    ZVHubMaker<ZVBindMgr> bindMgr;
    ZVHubMaker<ZVShuiyinMgr> shuiyinMgr;
    ZVHubMaker<ZVNotifyMgr> notifyMgr;
    ZVHubMaker<ZVInviteMgr> inviteMgr;
    ZVHubMaker<ZVHuanxinMgr> huanxinMgr;
    ZVHubMaker<ZVOutMgr> outMgr;
    ZVHubMaker<ZVQQMgr> qqMgr;
    ZVHubMaker<ZVWechatMgr> wechatMgr;
    ZVHubMaker<ZVAuthMgr> authMgr;
    ZVHubMaker<ZVWalletMgr> walletMgr;
    ZVHubMaker<ZVRunMgr> runMgr;
    ZVHubMaker<ZVShareMgr> shareMgr;
    ZVHubMaker<ZVUserMsgMgr> userMsgMgr;
    // After a sign-in: fetch the profile. At sign-out: clear the mark that
    // it was fetched.
    std::function<void(ZVAccountMgr&)> getUserInfo;
    std::function<void(ZVAccountMgr&)> clearLogin;
    // The account manager's sign-out: ZVSignOut with the international settings cause, in
    // the session library, which links above the manager.
    std::function<void()> logout;

    std::vector<std::string> missing() const;
};

// Stops the program: prints and logs "<what>" and aborts. The hubs call it
// for an empty slot; exposed so the wiring reports the same way.
[[noreturn]] void ZVHubWiringFailure(const std::string& what);

// Fills both hubs' slots with the app's managers and checks that none is
// empty. Defined at the top of the program (app/wiring, the only part that
// knows every manager class); the device calls it at launch, and test
// fixtures that need managers call the same function. Safe to call again.
void ZVWireHubs();

// The app's whole wiring: ZVWireHubs, every hook the lower layers call
// (foundation/hooks) and every screen opened by class name; then checks
// that no hook is empty (ZVHooks::check stops the program naming them).
// The launch runs it first; test fixtures start from it and replace only
// the outside world. Safe to call again.
void ZVWireApp();

// Between tests: forgets what the app's shared instances hold (both hubs and
// their managers, the sport tool, the shared database, the shared user
// model, the alerts and sheets shown, the main window and the tools' open
// dictionary), keeping every slot and hook the wiring set, so the next
// test's ZVWireApp() (or first use) makes them fresh. The one reset every
// app-level fixture calls in its TearDown, after its own screens are gone.
void ZVResetAppForTesting();
