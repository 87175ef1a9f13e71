/*
 * Moves the app through its life cycle and plays the part of the system around it. A transition
 * such as launch() or enterBackground() changes state_, calls the delegate and posts a
 * notification; whether state_ changes before or after the delegate call decides what the delegate
 * sees. The deliver methods bring outside events to the delegate, and a missing delegate is
 * tolerated throughout. URL checks rest on one normalised scheme, compared with the system's
 * schemes, installed_ and the main bundle's own. Local notifications wait in scheduled_ until
 * deliverDueLocalNotifications() is called, as no timer runs here.
 */
#include "platform/runtime/application.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"

namespace platform {

namespace {

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string s = url.substr(0, colon);
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Schemes the system itself answers: the browser, settings, the store, mail,
// phone and messages.
bool systemScheme(const std::string& s) {
    for (const char* known : {"http", "https", "prefs", "app-settings", "itms", "itms-apps", "itms-appss", "mailto",
                              "tel", "sms", "telprompt"})
        if (s == known) return true;
    return false;
}

}  // namespace

Application& Application::shared() {
    static Application a;
    return a;
}

// Assigning a fresh object also drops the delegate and restarts nextNotificationId_, so generated
// identifiers begin at "local-1" again.
void Application::reset() { *this = Application(); }

void Application::post(const char* name) { NotificationCenter::defaultCenter().post(name, {}, nullptr, this); }

const char* Application::stateName(ApplicationState s) {
    switch (s) {
        case ApplicationState::Active: return "active";
        case ApplicationState::Inactive: return "inactive";
        case ApplicationState::Background: return "background";
    }
    return "inactive";
}

bool Application::launch(const Json& launchOptions, bool intoBackground) {
    platform::requireMainThread("Application::launch");
    if (launched_) return true;
    // Set before the delegate runs, so a launch() made from within didFinishLaunching returns at
    // once instead of starting over.
    launched_ = true;
    state_ = intoBackground ? ApplicationState::Background : ApplicationState::Inactive;
    // The delegate's answer is only passed back to the caller; false does not keep the app from
    // becoming active below.
    bool ok = delegate_ ? delegate_->didFinishLaunching(launchOptions) : true;
    post(kApplicationDidFinishLaunchingNotification);
    if (!intoBackground) becomeActive();
    return ok;
}

void Application::becomeActive() {
    platform::requireMainThread("Application::becomeActive");
    if (state_ == ApplicationState::Active) return;
    // Changed first, so the delegate already reads Active from state() in didBecomeActive.
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive();
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    platform::requireMainThread("Application::resignActive");
    if (state_ != ApplicationState::Active) return;
    if (delegate_) delegate_->willResignActive();
    post(kApplicationWillResignActiveNotification);
    // Changed last, so state() still reads Active while the delegate handles willResignActive.
    state_ = ApplicationState::Inactive;
}

void Application::enterBackground() {
    platform::requireMainThread("Application::enterBackground");
    if (state_ == ApplicationState::Background) return;
    // Does nothing unless the app is Active, so an Inactive app goes to Background without a
    // second will-resign-active.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground();
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    platform::requireMainThread("Application::enterForeground");
    if (state_ != ApplicationState::Background) return;
    if (delegate_) delegate_->willEnterForeground();
    post(kApplicationWillEnterForegroundNotification);
    // Until here state() reads Background, also inside willEnterForeground.
    state_ = ApplicationState::Inactive;
    becomeActive();
}

// Only announces the end: state_ and launched_ keep their values.
void Application::terminate() {
    platform::requireMainThread("Application::terminate");
    if (delegate_) delegate_->willTerminate();
    post(kApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (delegate_) delegate_->didReceiveMemoryWarning();
    post(kApplicationDidReceiveMemoryWarningNotification);
}

void Application::setBackgroundRefreshStatus(BackgroundRefreshStatus s) {
    if (s == refreshStatus_) return;
    refreshStatus_ = s;
    post(kApplicationBackgroundRefreshStatusDidChangeNotification);
}

namespace {
// Appending ":" lets schemeOf() normalise the bundle's entry like a URL, so an entry "MyApp"
// matches the scheme "myapp". Entries that are not texts are passed over.
bool ownScheme(const std::string& s) {
    const Json schemes = Bundle::main().objectForInfoDictionaryKey("CFBundleURLSchemes");
    if (!schemes.is_array()) return false;
    for (const auto& own : schemes)
        if (own.is_string() && schemeOf(own.get<std::string>() + ":") == s) return true;
    return false;
}
}  // namespace

bool Application::canOpenURL(const std::string& url) const {
    std::string s = schemeOf(url);
    // An invalid entry in the bundle's list also normalises to "", so an empty scheme has to stop
    // before ownScheme() compares it.
    if (s.empty()) return false;
    return systemScheme(s) || installed_.count(s) > 0 || ownScheme(s);
}

bool Application::openURL(const std::string& url) {
    platform::requireMainThread("Application::openURL");
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    if (ownScheme(schemeOf(url))) {
        // Posted rather than called, so the delegate is not entered from inside openURL(). The
        // delegate is looked up when the task runs, and the local shared pointer keeps it alive
        // during the call.
        RunLoop::main().post([this, url] {
            if (auto d = delegate_) d->openURL(url, Bundle::main().identifier(), nullptr);
        });
    }
    return true;
}

void Application::deliverWatchKitExtensionRequest(const Json& userInfo, std::function<void(const Json&)> reply) {
    if (delegate_) delegate_->handleWatchKitExtensionRequest(userInfo, std::move(reply));
}

void Application::installApp(const std::string& scheme) {
    std::string s = schemeOf(scheme.find(':') == std::string::npos ? scheme + ":" : scheme);
    if (!s.empty()) installed_.insert(s);
}

void Application::uninstallApp(const std::string& scheme) {
    std::string s = schemeOf(scheme.find(':') == std::string::npos ? scheme + ":" : scheme);
    installed_.erase(s);
}

// Calls the delegate directly, unlike openURL(), and records nothing in opened_. Without a
// delegate the answer is false.
bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation) {
    return delegate_ && delegate_->openURL(url, sourceApplication, annotation);
}

bool Application::chooseShortcutItem(const ShortcutItem& item) {
    bool handled = false;
    if (delegate_) delegate_->performActionForShortcutItem(item, [&handled](bool ok) { handled = ok; });
    return handled;
}

void Application::scheduleLocalNotification(LocalNotification n) {
    // Shares its counter with presentLocalNotificationNow(), so generated identifiers do not
    // repeat across the two lists.
    if (n.identifier.empty()) n.identifier = "local-" + std::to_string(nextNotificationId_++);
    scheduled_.push_back(std::move(n));
}

void Application::presentLocalNotificationNow(LocalNotification n) {
    if (n.identifier.empty()) n.identifier = "local-" + std::to_string(nextNotificationId_++);
    n.fireDate = now();
    presented_.push_back(n);
    // An app that is not Active gets no call, but the notification is still recorded as presented.
    if (delegate_ && state_ == ApplicationState::Active) delegate_->didReceiveLocalNotification(n);
}

void Application::cancelLocalNotification(const std::string& identifier) {
    // Scheduling does not check for duplicates, so one call may remove several entries; presented_
    // is left alone.
    scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(),
                                    [&](const LocalNotification& n) { return n.identifier == identifier; }),
                     scheduled_.end());
}

void Application::cancelAllLocalNotifications() { scheduled_.clear(); }

size_t Application::deliverDueLocalNotifications() {
    double t = now();
    std::vector<LocalNotification> due;
    // Moves what is still to come to the front and keeps the order within both groups. At time
    // 100, fire dates 50, 200 and 80 leave 200 scheduled and make 50 and 80 due, in that order. A
    // fireDate of 0 is due at once.
    auto it = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                    [&](const LocalNotification& n) { return n.fireDate > t; });
    due.assign(it, scheduled_.end());
    // Removed before the delegate is called, so a callback may schedule or cancel without
    // disturbing the loop; what it schedules waits for the next call.
    scheduled_.erase(it, scheduled_.end());
    for (const auto& n : due) {
        presented_.push_back(n);
        if (delegate_) delegate_->didReceiveLocalNotification(n);
    }
    return due.size();
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& s) {
    notificationSettings_ = s;
    if (delegate_) delegate_->didRegisterUserNotificationSettings(s);
}

void Application::registerForRemoteNotifications() { remoteRequested_ = true; }

void Application::deliverDeviceToken(const std::string& tokenBytes) {
    // Stored before the delegate hears of it, so deviceToken() is already current inside the
    // callback.
    deviceToken_ = tokenBytes;
    if (delegate_) delegate_->didRegisterForRemoteNotifications(tokenBytes);
}

void Application::failRemoteRegistration(const std::string& error) {
    if (delegate_) delegate_->didFailToRegisterForRemoteNotifications(error);
}

void Application::deliverRemoteNotification(const Json& userInfo) {
    if (delegate_) delegate_->didReceiveRemoteNotification(userInfo);
}

std::string Application::networkStatusName(NetworkStatus s) {
    switch (s) {
        case NetworkStatus::NotReachable: return "none";
        case NetworkStatus::ViaWiFi: return "wifi";
        case NetworkStatus::ViaWWAN: return "wwan";
    }
    return "none";
}

void Application::setNetworkStatus(NetworkStatus s) {
    if (s == network_) return;
    // Must precede the post, whose payload calls internetReachable() and wifiReachable(), which
    // read network_. A change to ViaWWAN sends "wwan", internet true and wifi false.
    network_ = s;
    NotificationCenter::defaultCenter().post(
        kReachabilityChangedNotification, {},
        Json{{"status", networkStatusName(s)}, {"internet", internetReachable()}, {"wifi", wifiReachable()}}, this);
}

}  // namespace platform
