#pragma once

// The instant-messaging manager: the user's messaging account over the
// EaseMob service. One instance per process, made by the user-state hub
// (ZVUserInstance::huanxinMgr) with the plain constructor, which sets nothing.
class ZVHuanxinMgr {
public:
    ZVHuanxinMgr();
    ZVHuanxinMgr(const ZVHuanxinMgr&) = delete;
    ZVHuanxinMgr& operator=(const ZVHuanxinMgr&) = delete;
};
