#pragma once

// Applies an interface-language choice and what goes with it. It keeps no
// state; one instance per process, made by the app-state hub
// (ZVAppInstance::langMgr) with the plain constructor, which sets nothing.
class ZVLangMgr {
public:
    ZVLangMgr();
    ZVLangMgr(const ZVLangMgr&) = delete;
    ZVLangMgr& operator=(const ZVLangMgr&) = delete;
};
