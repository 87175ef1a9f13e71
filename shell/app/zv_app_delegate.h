#pragma once
// The application delegate: the ordered launch, the state changes, the URLs
// other apps open into the app, quick actions and pushes. One per process;
// the device's main job makes it and hands it to the platform. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/location/location_manager.h"
#include "platform/maps/baidu_general_delegate.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json.h"

class MSBaseResult;
namespace platform {
class Timer;
}
namespace platform::net {
class FormRequest;
class FormRequestDelegate;
}  // namespace platform::net
namespace platform::location {
class Geocoder;
}
namespace platform::ui {
class AlertView;
class ViewController;
class Window;
}  // namespace platform::ui

// What the launch asks of the layers above the shell. The program's top
// fills it; each empty hook is skipped.
struct ZVAppLaunchServices {
    // Fills the hubs' slots and the services' hooks (app/wiring ZVWireApp);
    // run once, first thing in the launch.
    std::function<void()> wireApp;
    // The 30 s one-shot: the heartbeat tool's first use.
    std::function<void()> startHeartbeat;
    // The instant-messaging start with the launch options.
    std::function<void(const Json& launchOptions)> startMessaging;
    // The device token for pushes (hex digits), handed to the IM client.
    std::function<void(const std::string& token)> messagingDeviceToken;
    // The platform gave no device token (its error), told to the IM client.
    std::function<void(const std::string& error)> messagingTokenFailed;
    // The offline-map check, 10 s after a launch location fix.
    std::function<void()> checkOfflineMaps;
    // The launch fix becomes the phone's last known position.
    std::function<void(double latitude, double longitude)> keepLaunchFix;

    // The names of the empty services; the launch stops on any.
    std::vector<std::string> missing() const;
};

// The launch's services as the app fills them (wireApp = ZVWireApp).
ZVAppLaunchServices ZVAppLaunchWiring();

class LocationShareModel;

class ZVAppDelegate : public platform::ApplicationDelegate,
                      public platform::location::LocationManagerDelegate,
                      public platform::maps::BaiduGeneralDelegate,
                      public std::enable_shared_from_this<ZVAppDelegate> {
public:
    // Standard user defaults the launch writes.
    static constexpr const char* kInstallDateKey = "ZV_INSTALL_DATE";
    static constexpr const char* kOpenNumKey = "ZV_OPEN_NUM";
    static constexpr const char* kFirstGuideKey = "first_guid";
    static constexpr const char* kVoiceBroadcastKey = "VOICE_BROADCAST_IS_ON_KEY";
    static constexpr const char* kAutoPedometerKey = "autopedometeropen";
    static constexpr const char* kLoginAlertShownKey = "is_login_alert_show";
    static constexpr const char* kUserAgentChangedKey = "is_change_user_agent";
    static constexpr const char* kUserAgentKey = "UserAgent";
    // Set once the first start after an update has been handled; the older
    // version's user id is kept under kOldUserIdKey.
    static constexpr const char* kUpdateFirstOpenedKey = "IS_UPDATE_FIRST_OPENED";
    static constexpr const char* kOldUserIdKey = "ACCOUNT_OLD_USERID";
    static constexpr const char* kCityDbName = "my_city.db";
    // When the bracelet step report last went up.
    static constexpr const char* kLastReportStepDateKey = "app_delegate_last_report_step_date";
    // Setting: the bundle identifier of the Today widget.
    static constexpr const char* kTodayExtensionSetting = "today.extension_bundle_id";
    // The automatic counting's switches: the online key and the user's.
    static constexpr const char* kTerminateRecordOnlineKey = "is_terminate_record_three";
    static constexpr const char* kAutoPedometerOnlineKey = "is_auto_pedometer_open";
    // Its diagnostic trace in Documents.
    static constexpr const char* kLocationTraceFile = "LocationArray.plist";
    // Application-group default the widget and the watch read.
    static constexpr const char* kRunStateKey = "run_state";
    // Delays of the launch's one-shots, seconds.
    static constexpr double kLaunchReportDelay = 20;
    static constexpr double kHeartbeatDelay = 30;
    static constexpr double kOfflineMapDelay = 10;
    // Screen classes of the first screen (made by the screen factory).
    static constexpr const char* kRootTabBarClass = "ZVRootTabBarController";
    static constexpr const char* kGuideClass = "ZVGuideViewController";
    // The apps whose returns carry sign-in or payment data.
    static constexpr const char* kQQSourceApp = "com.tencent.mqq";
    static constexpr const char* kWechatSourceApp = "com.tencent.xin";
    static constexpr const char* kAlipaySourceApp = "com.alipay.iphoneclient";
    static constexpr const char* kOwnScheme = "zelvoRid";
    static constexpr const char* kAlipayScheme = "alipayzelvo";
    // The recording screen ends the run on it (object "YES").
    static constexpr const char* kOutsideRunEndNotification = "OutsideRunEnd";

    explicit ZVAppDelegate(ZVAppLaunchServices services = {});
    ~ZVAppDelegate() override;

    // The launch as the platform reports it: the steps in their fixed order.
    bool didFinishLaunching(const Json& launchOptions) override;
    void didBecomeActive() override;
    void willResignActive() override;

    // The Baidu map kit's states are only logged.
    void onGetNetworkState(int state) override;
    void onGetPermissionState(int state) override;
    // The feedback service's new replies in an alert: a count title, each
    // reply numbered with its date and content, cancel and look up (which
    // opens the conversation); with none, an alert saying so.
    std::shared_ptr<platform::ui::AlertView> umCheck(const std::vector<Json>& newReplies);
    // Acts only on systems before iOS 7, so it does nothing here.
    void loginStateChange() {}
    void didEnterBackground() override;
    void willEnterForeground() override;
    void willTerminate() override;
    bool openURL(const std::string& url, const std::string& sourceApplication, const Json& annotation) override;
    void didRegisterUserNotificationSettings(const platform::UserNotificationSettings&) override;
    void didRegisterForRemoteNotifications(const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;
    void didReceiveRemoteNotification(const Json& userInfo) override;
    void didReceiveLocalNotification(const platform::LocalNotification& n) override;
    void performActionForShortcutItem(const platform::ShortcutItem& item,
                                      std::function<void(bool)> completion) override;
    // The watch: replied to at once; "run" opens the outside run, "run_end"
    // ends the recording, "drawReward" comes back changing nothing.
    void handleWatchKitExtensionRequest(const Json& userInfo, std::function<void(const Json&)> reply) override;

    // The launch location fix.
    void didUpdateLocations(platform::location::LocationManager& manager,
                            const std::vector<platform::location::Location>& locations) override;

    // The names of the launch steps done so far, in order (diagnostics).
    const std::vector<std::string>& launchSteps() const { return steps_; }
    // Told each step's name as the step ends (diagnostics).
    void setLaunchStepObserver(std::function<void(const std::string&)> observer) {
        stepObserver_ = std::move(observer);
    }

    const std::shared_ptr<platform::ui::Window>& window() const { return window_; }
    // A new root tab bar (or the guide on a first launch) in the window.
    void gotoMainView();
    void gotoNewTab();
    void viewNormalFirstController();
    void viewGuid();
    // The sign-in screen of the current language ("vc.login"), given the
    // window as "appWindow", as the root inside a navigation screen. Nothing
    // in the app calls it.
    void gotoLoginController();
    std::shared_ptr<platform::ui::AlertView> popSingleBtnMsg(const std::string& message, const std::string& title,
                                                             const std::string& buttonTitle = "");

    // A quick action: only without a recording and with a user id; a new
    // root tab bar when asked.
    void handleShortCut(const platform::ShortcutItem& item, bool shouldReplaceRoot);
    // The online parameters' answer: cached, the recording configuration
    // rebuilt, single values copied, the signing secret kept apart.
    void onlineConfigCallBack(const Json& params);
    // The 20 s one-shot.
    void reportLaunch();
    // The launch report in flight (or last sent), none before the first.
    const std::shared_ptr<platform::net::FormRequest>& reportLaunchRequest() const { return reportLaunchRequest_; }
    // The launch report's answer: only logged.
    void requestFinished(platform::net::FormRequest& request);
    void requestFailed(platform::net::FormRequest& request);
    // The bracelet step report's result: a success of request 1 keeps its date.
    void msReportRunnerInfoBraceletFinished(const MSBaseResult& result);
    // The Today widget's has-content flag.
    void showTodayExtension();
    void hiddeTodayExtension();

    // Push payloads: the router's form of a launch push.
    static Json normalizedLaunchPush(const Json& payload);
    // "a=b&c=d" into {"a": "b", "c": "d"}.
    static Json getUrlDicWithUrl(const std::string& text);

    const std::shared_ptr<platform::location::LocationManager>& locationManager() const { return locationManager_; }

    // ---- automatic counting: significant-change monitoring across the
    // state changes and its trace file, behind the gate (the online key
    // "YES", the user's "yes", and for the launch and location hooks a phone
    // with motion hardware).
    bool autoCountingGateOpen(bool needsMotion);
    void initShareModelWithOptions(const Json& launchOptions);
    void backGroundRecordForApplicationDidEnterBackground();
    void backGroundRecordForApplicationDidBecomeActive();
    void backGroundRecordForApplicationWillTerminate();
    void backGroundRecordForDidUpdateLocations(const std::vector<platform::location::Location>& locations);
    // Trace writers: each adds its entry (with "AppState" and "Time") to the
    // model and writes the whole trace; without a model the file is written
    // back as it was.
    void addApplicationStatusToPList(const std::string& status);
    void addResumeLocationToPList();
    void addLocationToPList(bool fromResume);
    void addStepToPList(bool fromResume, std::int64_t steps);
    // None until the launch hook made it.
    LocationShareModel* shareModel() const { return shareModel_; }
    const platform::location::Coordinate& myLocation() const { return myLocation_; }
    double myLocationAccuracy() const { return myLocationAccuracy_; }

    // The launch's copy of the city database into Documents, when none is there.
    void copyLocalPositionDb();

private:
    void step(const char* name);
    void subscribe();
    void forgetOlderVersionSignIn();
    void routeLaunchPush(const Json& launchOptions);
    // The launch's automatic sign-in has its answer (or gave up waiting):
    // the first screen held back for it is shown now.
    void autoSignInEnded();
    void pushHandler(const Json& launchOptions);
    void changeUserAgent();
    void addEntryToPList(Json entry);
    std::shared_ptr<platform::location::LocationManager> makeSecondManager(double accuracy,
                                                                           platform::location::ActivityType activity);
    void umengTrack();
    bool handleQQReturn(const std::string& url, const std::string& sourceApplication);
    std::shared_ptr<platform::ui::ViewController> makeFirstScreen(const char* className);

    ZVAppLaunchServices services_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<platform::location::LocationManager> locationManager_;
    std::shared_ptr<platform::Timer> reportTimer_;
    // The launch report in flight and the listener its answer goes to.
    std::shared_ptr<platform::net::FormRequest> reportLaunchRequest_;
    std::shared_ptr<platform::net::FormRequestDelegate> reportListener_;
    std::shared_ptr<platform::Timer> heartbeatTimer_;
    std::shared_ptr<platform::Timer> offlineMapTimer_;
    std::unique_ptr<platform::location::Geocoder> geocoder_;
    std::vector<std::string> steps_;
    std::function<void(const std::string&)> stepObserver_;
    std::uint64_t connectionState_ = 0;
    LocationShareModel* shareModel_ = nullptr;
    platform::location::Coordinate myLocation_;
    double myLocationAccuracy_ = 0;
    bool launched_ = false;
    // The automatic sign-in is under way; the first screen waits for it.
    bool awaitingSignIn_ = false;
    bool firstScreenWaiting_ = false;
};
