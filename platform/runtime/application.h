#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

// Platform notifications of the application object (object: none).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationProtectedDataWillBecomeUnavailable =
    "ApplicationProtectedDataWillBecomeUnavailable";
inline constexpr const char* kApplicationProtectedDataDidBecomeAvailable = "ApplicationProtectedDataDidBecomeAvailable";
inline constexpr const char* kApplicationBackgroundRefreshStatusDidChangeNotification =
    "ApplicationBackgroundRefreshStatusDidChangeNotification";
// userInfo: {"status": "wifi" | "wwan" | "none", "internet": bool, "wifi": bool}.
inline constexpr const char* kReachabilityChangedNotification = "ReachabilityChangedNotification";

// Launch option keys (launchOptions is a Json object).
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "remoteNotification";
inline constexpr const char* kLaunchOptionsLocalNotificationKey = "localNotification";
inline constexpr const char* kLaunchOptionsShortcutItemKey = "shortcutItem";
inline constexpr const char* kLaunchOptionsLocationKey = "location";
inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "sourceApplication";

enum class ApplicationState { Active, Inactive, Background };
enum class BackgroundRefreshStatus { Restricted = 0, Denied = 1, Available = 2 };
enum class NetworkStatus { NotReachable, ViaWiFi, ViaWWAN };
enum class StatusBarStyle { Default = 0, LightContent = 1 };

// A home-screen quick action.
struct ShortcutItem {
    std::string type;
    std::string localizedTitle;
    std::string localizedSubtitle;
    std::string iconName;  // template image name; "" = none
    Json userInfo;         // null when none
    bool operator==(const ShortcutItem&) const = default;
};

struct LocalNotification {
    double fireDate = 0;  // seconds since 1970; 0 = now
    std::string alertBody;
    std::string alertAction;
    std::string soundName;  // "default" = the default sound
    int badgeNumber = 0;
    Json userInfo;
    std::string identifier;  // made when scheduled if empty
};

struct UserNotificationSettings {
    bool badge = false, sound = false, alert = false;
    std::vector<std::string> categories;
};

// Application events, as the app delegate gets them. Every method has a
// default doing nothing.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(const Json& /*launchOptions*/) { return true; }
    virtual void didBecomeActive() {}
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void willTerminate() {}
    virtual void didReceiveMemoryWarning() {}
    // An URL handed to the app by another app; true when handled.
    virtual bool openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/,
                         const Json& /*annotation*/) {
        return false;
    }
    virtual void didRegisterUserNotificationSettings(const UserNotificationSettings&) {}
    virtual void didRegisterForRemoteNotifications(const std::string& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(const Json& /*userInfo*/) {}
    virtual void didReceiveLocalNotification(const LocalNotification&) {}
    virtual void performActionForShortcutItem(const ShortcutItem&, std::function<void(bool)> completion) {
        if (completion) completion(false);
    }
    // A request of the app's watch extension; `reply` answers it (at most once).
    virtual void handleWatchKitExtensionRequest(const Json& /*userInfo*/, std::function<void(const Json&)> /*reply*/) {}
};

// The application object: state and transitions (each calls the delegate,
// then posts the platform notification), and the system surfaces the app
// uses: badge, URLs, quick actions, notifications, reachability, pasteboard.
// Tests drive the transitions and the system's answers and inspect the
// records. Main thread only.
class Application {
public:
    static Application& shared();
    void reset();  // a freshly installed app: not launched, everything empty

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

    ApplicationState state() const { return state_; }
    bool launched() const { return launched_; }
    // Transitions. launch(): Inactive, did-finish-launching, then becomeActive
    // (or Background when `intoBackground`, e.g. a location relaunch).
    bool launch(const Json& launchOptions = Json::object(), bool intoBackground = false);
    void becomeActive();     // -> Active, did-become-active
    void resignActive();     // Active -> Inactive, will-resign-active
    void enterBackground();  // resigns first if active; -> Background, did-enter-background
    void enterForeground();  // Background -> will-enter-foreground, Inactive, then becomeActive
    void terminate();        // will-terminate
    void receiveMemoryWarning();

    int iconBadgeNumber = 0;
    // The status bar's style for the whole app.
    StatusBarStyle statusBarStyle = StatusBarStyle::Default;
    bool idleTimerDisabled = false;
    std::string pasteboardString;
    BackgroundRefreshStatus backgroundRefreshStatus() const { return refreshStatus_; }
    void setBackgroundRefreshStatus(BackgroundRefreshStatus s);  // posts its change

    // --- URLs leaving the app. http(s) always opens (the browser), as do the
    // system's "prefs:" and store links; other schemes only when an installed
    // app claims them. Every opened URL is recorded. An URL of the app's own
    // schemes (the main bundle's CFBundleURLSchemes) comes back into the app:
    // the delegate's openURL gets it from the main run loop, with the app's
    // bundle identifier as the source.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void installApp(const std::string& scheme);  // "mqq", "weixin", "fb"
    void uninstallApp(const std::string& scheme);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    void clearOpenedURLs() { opened_.clear(); }
    // Another app opens an URL into ours (delegate's openURL).
    bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = "",
                        const Json& annotation = nullptr);

    // --- Quick actions.
    std::vector<ShortcutItem> shortcutItems;
    // The user picks one from the home screen; returns what the delegate said.
    bool chooseShortcutItem(const ShortcutItem& item);

    // --- The watch extension's requests (platform/runtime/watch_extension.h).
    void deliverWatchKitExtensionRequest(const Json& userInfo, std::function<void(const Json&)> reply);

    // --- Local notifications.
    void scheduleLocalNotification(LocalNotification n);
    void presentLocalNotificationNow(LocalNotification n);  // delivered at once when active
    void cancelLocalNotification(const std::string& identifier);
    void cancelAllLocalNotifications();
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return scheduled_; }
    const std::vector<LocalNotification>& presentedLocalNotifications() const { return presented_; }
    // Delivers due notifications (fire date <= now) to the delegate; returns how many.
    size_t deliverDueLocalNotifications();

    // --- Remote notifications.
    void registerUserNotificationSettings(const UserNotificationSettings& s);
    const UserNotificationSettings& userNotificationSettings() const { return notificationSettings_; }
    void registerForRemoteNotifications();
    bool remoteRegistrationRequested() const { return remoteRequested_; }
    bool isRegisteredForRemoteNotifications() const { return !deviceToken_.empty(); }
    const std::string& deviceToken() const { return deviceToken_; }
    // The system's answers to the registration, and an incoming push.
    void deliverDeviceToken(const std::string& tokenBytes);
    void failRemoteRegistration(const std::string& error);
    void deliverRemoteNotification(const Json& userInfo);

    // --- Reachability (settable; a change posts kReachabilityChangedNotification).
    NetworkStatus networkStatus() const { return network_; }
    bool internetReachable() const { return network_ != NetworkStatus::NotReachable; }
    bool wifiReachable() const { return network_ == NetworkStatus::ViaWiFi; }
    void setNetworkStatus(NetworkStatus s);
    static std::string networkStatusName(NetworkStatus s);

    static const char* stateName(ApplicationState s);

private:
    Application() = default;
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    BackgroundRefreshStatus refreshStatus_ = BackgroundRefreshStatus::Available;
    std::set<std::string> installed_;
    std::vector<std::string> opened_;
    std::vector<LocalNotification> scheduled_;
    std::vector<LocalNotification> presented_;
    UserNotificationSettings notificationSettings_;
    bool remoteRequested_ = false;
    std::string deviceToken_;
    NetworkStatus network_ = NetworkStatus::ViaWiFi;
    int nextNotificationId_ = 1;
};

}  // namespace platform
