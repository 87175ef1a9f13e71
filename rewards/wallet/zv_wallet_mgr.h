#pragma once

// The wallet manager: the user's wallet data. One instance per process, made
// by the user-state hub (ZVUserInstance::walletMgr) with the plain
// constructor, which sets nothing.
class ZVWalletMgr {
public:
    ZVWalletMgr();
    ZVWalletMgr(const ZVWalletMgr&) = delete;
    ZVWalletMgr& operator=(const ZVWalletMgr&) = delete;
};
