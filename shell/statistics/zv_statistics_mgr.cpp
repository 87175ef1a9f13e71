/*
 * Passes analytics events on and posts reports to the app's server, among them an install report
 * that is repeated until the server accepts it. The constructor checks the stored mark and, if it
 * is unset, registers a background observer that sends the report. Acceptance logs the new-user
 * event, stores the mark and removes the observer; failure only clears the in-flight flag, so the
 * observer stays for another try. watching_ mirrors whether the observer is registered, and
 * installInFlight_ holds back a second report while one is unanswered.
 */
#include "shell/statistics/zv_statistics_mgr.h"

#include "api/kit/zv_api_request.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/analytics/analytics.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"

namespace {

// Reports: no protocol cache, no global failure notices, no local answer cache.
const ZVEndpoint kStatisticsReportRow{"report", &ZVURL::REPORT, nullptr, false, ZVNoticeNone, -1};

bool installReportMarkedSent() {
    auto sent = platform::UserDefaults::standard().stringForKey(ZVStatisticsMgr::kNewUserAddedKey);
    return sent && *sent == "YES";
}

}  // namespace

ZVStatisticsMgr::ZVStatisticsMgr() {
    if (installReportMarkedSent()) return;
    watching_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationDidEnterBackgroundNotification,
        [this](const platform::Notification&) { didEnterBackground(); });
}

ZVStatisticsMgr::~ZVStatisticsMgr() { stopWatching(); }

// May be called repeatedly: after acceptance the destructor calls it again and the flag turns that
// into a no-op. The observer captures this, so it must be removed before the manager is gone.
void ZVStatisticsMgr::stopWatching() {
    if (!watching_) return;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    watching_ = false;
}

void ZVStatisticsMgr::event(const std::string& name) { platform::analytics::Analytics::shared().event(name); }

void ZVStatisticsMgr::event(const std::string& name, const Json& attributes) {
    platform::analytics::Analytics::shared().event(name, attributes);
}

void ZVStatisticsMgr::eventNewAddUser() { event(ZVEvent::kNewAddUser); }

void ZVStatisticsMgr::eventFacebookInviteFriends() { event(ZVEvent::kFacebookInviteFriends); }

void ZVStatisticsMgr::eventWeekReport() {
    report(ZVEvent::kWeekReport, "enter_week_report=onclick");
    event(ZVEvent::kWeekReport, {{"enter_week_report", "onclick"}});
}

void ZVStatisticsMgr::report(const std::string& cmd, const std::string& data) {
    // The user ID is read at the moment of the call, so a report belongs to whoever the shared
    // profile holds then. The 0 is the time argument, and such reports go out without a time.
    Json params = ZVDataSolver::reportWithUserId(UserModel::shareUserModel()->userID, cmd, 0, data);
    ZVApiRequest::call(kStatisticsReportRow, params, nullptr, nullptr);
}

void ZVStatisticsMgr::didEnterBackground() {
    // The stored mark is read again because it can have been set since the constructor looked.
    if (installReportMarkedSent()) {
        stopWatching();
        return;
    }
    // Going to the background twice before the answer arrives would otherwise post two install
    // reports.
    if (installInFlight_) return;
    installInFlight_ = true;
    Json params = {
        {"cmd", kInstallReportCmd},
        {"ios_new_idfa", MSAppKit::getIDFA()},
        {"ios_new_count", 1},
        {"ios_new_time", static_cast<long long>(platform::now())},
    };
    std::weak_ptr<bool> alive = alive_;
    ZVApiRequest::call(
        kStatisticsReportRow, params,
        [this, alive](const Json&) {
            // alive_ holds the only strong reference, so expiry means the manager has been
            // destroyed. This must be tested before any member is touched through this.
            if (alive.expired()) return;
            installReportAccepted();
        },
        [this, alive](const std::shared_ptr<MSError>& error) {
            if (alive.expired()) return;
            installInFlight_ = false;
            // Not marked: the next entry to the background tries again.
            MSLOG_INFO("install report not accepted: %@", error ? error->description() : std::string("none"));
        });
}

void ZVStatisticsMgr::installReportAccepted() {
    installInFlight_ = false;
    // Counted once per installation, with the report the server kept.
    eventNewAddUser();
    platform::UserDefaults::standard().setString(kNewUserAddedKey, "YES");
    // With the mark stored, later managers do not watch either; this ends the watching for the
    // current one.
    stopWatching();
}
