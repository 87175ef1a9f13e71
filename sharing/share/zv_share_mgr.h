#pragma once

// The share manager. One instance per process, made by the user-state hub
// (ZVUserInstance::shareMgr) with the plain constructor, which sets nothing.
class ZVShareMgr {
public:
    ZVShareMgr();
    ZVShareMgr(const ZVShareMgr&) = delete;
    ZVShareMgr& operator=(const ZVShareMgr&) = delete;
};
