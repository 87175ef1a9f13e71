#pragma once
#include <cstdint>
#include <string>

// The home-screen quick actions (systems from version 9) and the target of a
// chosen one until the root tab bar and the home screen have acted on it.
// One instance per process, made by the app-state hub
// (ZVAppInstance::shortCutMgr). Main thread.
class ZVShortCutMgr {
public:
    static constexpr const char* kOutdoorRunType = "com.sport.zelvo.run.outdoor";
    static constexpr const char* kIndoorRunType = "com.sport.zelvo.run.indoor";
    static constexpr const char* kRideBikeType = "com.sport.zelvo.ride.bike";
    static constexpr const char* kChallengeTabType = "com.sport.zelvo.tab.challenge";

    // Nothing pending: goTab -1, goWhere 0.
    ZVShortCutMgr();
    ZVShortCutMgr(const ZVShortCutMgr&) = delete;
    ZVShortCutMgr& operator=(const ZVShortCutMgr&) = delete;

    // The four items (outdoor run, indoor run, ride, challenge tab), titles
    // only.
    void initShortCutItem();
    // The single item of the sport being recorded, with title and subtitle.
    void outdoorRuningShortCutItem();
    void indoorRuningShortCutItem();
    void rideBikeShortCutItem();

    // The targets of a chosen item's type: outdoor run 2 / tab 0, indoor run
    // 1 / 0, ride 3 / 0, challenge tab 4 / 1; any other type 0 / -1.
    void configGoWhere(const std::string& type);
    void resetGoWhere() { goWhere = 0; }
    void resetGoTab() { goTab = -1; }

    std::int64_t goWhere = 0;  // pending home-screen target; 0 none
    std::int64_t goTab = -1;   // pending root tab; -1 none
};
