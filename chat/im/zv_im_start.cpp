#include "chat/im/zv_im_start.h"

#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_tab_bar_chat.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/im/im_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/ui/alert.h"

platform::im::ImOptions ZVImOptionsFromSettings() {
    auto& settings = platform::Settings::shared();
    platform::im::ImOptions options;
    options.host = settings.text("im.host", "");
    options.port = static_cast<int>(settings.integer("im.port", 0));
    options.domain = settings.text("im.domain", "im.zelvo");
    options.appKey = settings.text("im.app_key", "");
    options.apnsCertName = settings.text("im.apns_cert_name", "");
    options.requestTimeoutSeconds = settings.real("im.request_timeout_seconds", 15);
    options.enableConsoleLog = false;
    options.storeRoot = platform::Sandbox::shared().libraryPath() + "im";
    return options;
}

void ZVImClientFollowSettings() {
    auto client = platform::im::ImClient::shared();
    if (client->isLoggedIn()) return;
    const auto wanted = ZVImOptionsFromSettings();
    const auto& now = client->options();
    if (!client->isRegistered() || now.host != wanted.host || now.port != wanted.port || now.domain != wanted.domain)
        client->registerSDK(wanted);
}

namespace {

// The app-wide listener of the client's events: of them only a device token
// the service could not keep is shown.
class ZVImAppEvents : public platform::im::ImChatDelegate {
public:
    void didBindDeviceWithError(const std::optional<platform::im::ImError>& error) override {
        if (!error) return;
        platform::ui::AlertView::make("", MSLocalizedString("apns.failToBindDeviceToken"), {}, "OK")->show();
    }
};

std::shared_ptr<ZVImAppEvents>& imAppEvents() {
    static auto events = std::make_shared<ZVImAppEvents>();
    return events;
}

void registerEaseMobNotification() {
    auto client = platform::im::ImClient::shared();
    client->removeDelegate(imAppEvents().get());
    client->addDelegate(imAppEvents());
}

// The application's life-cycle, each event passed to the client's entry
// for it (the client of the moment: tests may put in another).
void setupNotifiers() {
    using platform::im::ImClient;
    static const char owner = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(&owner);
    const std::pair<const char*, void (ImClient::*)()> forwards[] = {
        {platform::kApplicationDidEnterBackgroundNotification, &ImClient::applicationDidEnterBackground},
        {platform::kApplicationWillEnterForegroundNotification, &ImClient::applicationWillEnterForeground},
        {platform::kApplicationDidBecomeActiveNotification, &ImClient::applicationDidBecomeActive},
        {platform::kApplicationWillResignActiveNotification, &ImClient::applicationWillResignActive},
        {platform::kApplicationDidReceiveMemoryWarningNotification, &ImClient::applicationDidReceiveMemoryWarning},
        {platform::kApplicationWillTerminateNotification, &ImClient::applicationWillTerminate},
        {platform::kApplicationProtectedDataWillBecomeUnavailable,
         &ImClient::applicationProtectedDataWillBecomeUnavailable},
        {platform::kApplicationProtectedDataDidBecomeAvailable, &ImClient::applicationProtectedDataDidBecomeAvailable},
    };
    for (const auto& [name, entry] : forwards)
        center.addObserver(&owner, name, [entry](const platform::Notification&) { (*ImClient::shared().*entry)(); });
    // Subscribed after the launch finished: it runs on no normal launch.
    center.addObserver(
        &owner, platform::kApplicationDidFinishLaunchingNotification,
        [](const platform::Notification& n) { ImClient::shared()->applicationDidFinishLaunching(n.userInfo); });
}

}  // namespace

void ZVStartImClient(const Json& launchOptions) {
    // Opened from an IM push: the screens that listen already open its chat.
    if (launchOptions.is_object()) {
        auto push = launchOptions.find(platform::kLaunchOptionsRemoteNotificationKey);
        if (push != launchOptions.end() && push->is_object())
            platform::NotificationCenter::defaultCenter().post(ZVTabBarChat::kPushMessageInfo, {}, *push);
    }
    // The badge shows the unread total again at the next count.
    platform::Application::shared().iconBadgeNumber = 0;
    auto client = platform::im::ImClient::shared();
    if (!client->isRegistered()) {
        client->setIsAutoLoginEnabled(false);
        client->registerSDK(ZVImOptionsFromSettings());
        client->setIsAutoFetchBuddyList(true);
    }
    registerEaseMobNotification();
    client->applicationDidFinishLaunching(launchOptions);
    setupNotifiers();
    // The app's reactions to chat hear the client for the life of the process.
    ZVTabBarChat::shared()->start();
    ZVCacheManager::shareCacheManager();
}
