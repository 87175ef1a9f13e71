/*
 * Sends one statistics request through ZVRideNWDAO and turns whichever callback comes back into
 * the same notification, so observers tell success from failure by the result it carries.
 * ZVRideInstance hands out the one manager the callers share.
 */
#include "api/managers/zv_ride_mgr.h"

#include "api/dao/zv_ride_nwdao.h"
#include "api/kit/zv_api_request.h"

ZVRideMgr::ZVRideMgr() = default;

void ZVRideMgr::getUserSportStatOfUUID(const std::string& uuid, const Json& param) {
    // Both callbacks capture the caller by value, because the uuid reference may be gone by the
    // time an answer arrives.
    const ZVCaller caller = ZVCaller::ofUUID(uuid);
    ZVRideNWDAO::getUserSportStatData(
        param,
        [caller](const Json& answer) {
            ZVApiRequest::postResult(NTF_MGR_GET_USER_SPORT_STAT_DATA,
                                     ZVApiRequest::resultOf(caller, true, nullptr, answer));
        },
        [caller](const std::shared_ptr<MSError>& error) {
            // The failure result has a null answer and the success result a null error, so each
            // carries only its own half.
            ZVApiRequest::postResult(NTF_MGR_GET_USER_SPORT_STAT_DATA,
                                     ZVApiRequest::resultOf(caller, false, error, nullptr));
        });
}

std::shared_ptr<ZVRideMgr> ZVRideInstance::rideMgr() {
    static std::shared_ptr<ZVRideMgr> shared;
    // The plain null test has no lock and relies on the main-thread rule. The static pointer keeps
    // its own reference, so the manager outlives callers that drop theirs.
    if (!shared) shared = std::make_shared<ZVRideMgr>();
    return shared;
}
