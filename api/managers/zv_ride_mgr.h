#pragma once
// The sport statistics of a user, over ZVRideNWDAO. Its callers take the one
// manager from ZVRideInstance and a fresh UUID text per request. Main thread.
#include <memory>
#include <string>

#include "platform/runtime/json.h"

inline constexpr const char* NTF_MGR_GET_USER_SPORT_STAT_DATA = "NTF_MGR_GET_USER_SPORT_STAT_DATA";

class ZVRideMgr {
public:
    ZVRideMgr();
    // Announces the outcome as NTF_MGR_GET_USER_SPORT_STAT_DATA with a
    // std::shared_ptr<MSBaseResult> carrying the caller's uuid (mid 0).
    void getUserSportStatOfUUID(const std::string& uuid, const Json& param);
};

class ZVRideInstance {
public:
    // The shared manager, made on the first call.
    static std::shared_ptr<ZVRideMgr> rideMgr();
};
