#pragma once

// The app's front for analytics events and the one-time install report. One
// instance per process, made by the app-state hub (ZVAppInstance::statisticsMgr).
class ZVStatisticsMgr {
public:
    // Set to "YES" in the standard user defaults once the install report went out.
    static constexpr const char* kNewUserAddedKey = "ZV_NEW_USER_ADDED_EVENT_KEY";

    // Until the install report is marked sent, watches for the app entering
    // the background, when the report goes out.
    ZVStatisticsMgr();
    ~ZVStatisticsMgr();
    ZVStatisticsMgr(const ZVStatisticsMgr&) = delete;
    ZVStatisticsMgr& operator=(const ZVStatisticsMgr&) = delete;

    bool watchesBackground() const { return watching_; }

private:
    void didEnterBackground();

    bool watching_ = false;
};
