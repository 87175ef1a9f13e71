#pragma once
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "shell/statistics/zv_statistics_events.h"

// The app's front for analytics events (ZVEvent names) and the one-time
// install report to the app's server. One instance per process, made by the
// app-state hub (ZVAppInstance::statisticsMgr). Main thread.
//
// The install report goes out when the app first enters the background and
// counts as sent only once the server accepted it; a refused or failed
// report goes out again at the next entry to the background.
class ZVStatisticsMgr {
public:
    // Set to "YES" in the standard user defaults once the server accepted
    // the install report.
    static constexpr const char* kNewUserAddedKey = "ZV_NEW_USER_ADDED_EVENT_KEY";
    static constexpr const char* kInstallReportCmd = "ios_new_count";

    // Until the install report is marked sent, watches for the app entering
    // the background.
    ZVStatisticsMgr();
    ~ZVStatisticsMgr();
    ZVStatisticsMgr(const ZVStatisticsMgr&) = delete;
    ZVStatisticsMgr& operator=(const ZVStatisticsMgr&) = delete;

    // To the analytics service unchanged.
    void event(const std::string& name);
    void event(const std::string& name, const Json& attributes);
    void eventNewAddUser();
    void eventFacebookInviteFriends();
    // The server report "week_report" / "enter_week_report=onclick", then the
    // event with the attribute "enter_week_report": "onclick".
    void eventWeekReport();
    // One "/sport/report" post for the shared profile's user (the answer is
    // not looked at).
    void report(const std::string& cmd, const std::string& data);

    bool watchesBackground() const { return watching_; }
    bool installReportInFlight() const { return installInFlight_; }

private:
    void didEnterBackground();
    void installReportAccepted();
    void stopWatching();

    bool watching_ = false;
    bool installInFlight_ = false;
    // Lets answers that arrive after the manager went away find nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
