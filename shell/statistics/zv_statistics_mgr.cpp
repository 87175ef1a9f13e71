#include "shell/statistics/zv_statistics_mgr.h"

#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"

ZVStatisticsMgr::ZVStatisticsMgr() {
    auto sent = platform::UserDefaults::standard().stringForKey(kNewUserAddedKey);
    if (sent && *sent == "YES") return;
    watching_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationDidEnterBackgroundNotification,
        [this](const platform::Notification&) { didEnterBackground(); });
}

ZVStatisticsMgr::~ZVStatisticsMgr() {
    if (watching_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The install report itself belongs to the analytics events; until they are
// wired in, entering the background changes nothing.
void ZVStatisticsMgr::didEnterBackground() {}
