/*
 * Gives the tests a screen whose overridden hooks do little more than count. Two notification
 * names used for probing are bound through the hooks for HTTP and manager notifications, so a test
 * posts one of them and reads the matching counter. Request outcomes and language set-up are
 * counted the same way.
 */
#pragma once
// Small derived screens the base-screen tests drive.
#include <string>
#include <vector>

#include "platform/runtime/notification_center.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_m_base_view_controller.h"

inline constexpr const char* kProbeHttpNtf = "NTF_HTTP_PROBE_RESULT";
inline constexpr const char* kProbeMgrNtf = "NTF_MGR_PROBE_STATE";

// Subscribes to one result and one manager notification and counts what it gets.
class ProbeScreen : public ZVBaseViewController {
public:
    explicit ProbeScreen(int mode = kShowNone) {
        setClassName("ProbeScreen");
        showModel = mode;
    }
    void msBindHttpNotifycation() override {
        // Filed under the observer owner, as the callback uses a bare pointer to this screen.
        platform::NotificationCenter::defaultCenter().addObserver(
            observerOwner(), kProbeHttpNtf, [this](const platform::Notification&) { ++httpSeen; });
    }
    void msBindMgrNotification() override {
        platform::NotificationCenter::defaultCenter().addObserver(observerOwner(), kProbeMgrNtf,
                                                                  [this](const platform::Notification&) { ++mgrSeen; });
    }
    void msLangInit() override { ++langInits; }
    void requestFinished(platform::net::FormRequest&) override { ++finished; }
    void requestFailed(platform::net::FormRequest& r) override {
        ++failed;
        // A failure is also passed on to the base screen, while a finished request is only
        // counted.
        ZVBaseViewController::requestFailed(r);
    }

    int httpSeen = 0, mgrSeen = 0, langInits = 0, finished = 0, failed = 0;
};
