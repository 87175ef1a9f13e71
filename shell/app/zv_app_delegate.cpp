/*
 * Drives the app from launch to termination and hands what the system reports (URLs, quick
 * actions, pushes, location fixes) to the manager or kit that deals with it. The launch runs once,
 * in a fixed order: wiring comes before any hub is asked, the stored sign-in before the window,
 * and the window before the first screen. Two flags, awaitingSignIn_ and firstScreenWaiting_, hold
 * the first screen back while an automatic sign-in is unanswered. User defaults carry state
 * between launches and between a request sent to another app and its return URL. Launch callbacks
 * hold the delegate weakly, so it must be owned by a shared_ptr.
 */
#include "shell/app/zv_app_delegate.h"

#include <algorithm>
#include <ctime>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_account_manager.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/ms_url_cache.h"
#include "api/legacy/zv_network_service.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_location_share_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/analytics/analytics.h"
#include "platform/graphics/font.h"
#include "platform/location/geocoder.h"
#include "platform/maps/baidu_map.h"
#include "platform/net/form_request.h"
#include "platform/payment/payment_kits.h"
#include "platform/push/cloud_push.h"
#include "platform/render/render.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/runtime/widget_center.h"
#include "platform/signin/facebook_app_delegate.h"
#include "platform/signin/qq_kit.h"
#include "platform/signin/twitter_kit.h"
#include "platform/signin/wechat_kit.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/webview/web_view.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/base/zv_prompt.h"
#include "shell/hud/loading_view_manager.h"
#include "shell/inbox/zv_message_item.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/pay/zv_pay_tool.h"
#include "shell/pay/zv_wx_pay_client.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace answer = platform::answer;

using platform::UserDefaults;

namespace {

// Pairs an online parameter's name with the defaults key it is stored under; the two may differ,
// as "share_runner_text" lands in "umsharerunnertext". onlineConfigCallBack walks the rows, so a
// parameter that needs a defaults key of its own needs a row here.
constexpr const char* kAppDelegateOnlineKeys[][2] = {
    {"share_runner_text", "umsharerunnertext"},
    {"ap_accelerometer_update_interval_four", "um_ap_accelerometer_update_interval_four"},
    {"ap_accelerometer_update_interval_five", "um_ap_accelerometer_update_interval_five"},
    {"ap_magnetic_parameter", "um_ap_magnetic_parameter"},
    {"share_auto_step_text", "umshareautosteptext"},
    {"outdoor_run_max_cheat_num", "outdoor_run_max_cheat_num"},
    {"big_reward", "big_reward"},
    {"share_grounp_run_text", "umsharegroupruntext"},
    {"run_base_distance_outside", "run_base_distance_outside"},
    {"run_add_distance_by_mile", "run_add_distance_by_mile"},
    {"run_min_temp_distance", "run_min_temp_distance"},
    {"filter_url", "filter_url"},
    {"zv_share_rule", "zv_share_rule"},
    {"zv_share_text_default", "zv_share_text_default"},
};
// onlineConfigCallBack takes this parameter out of the answer before the rest goes into user
// defaults.
constexpr const char* kAppDelegateSecretKey = "hmac_sha1";
constexpr float kFailureMessageSeconds = 1.5f;
constexpr const char* kAppDelegateAppGroup = "group.zelvo";

// Shown while no first-screen class is registered: the window is never left
// without a screen.
class ZVLaunchFallbackScreen : public platform::ui::ViewController {
public:
    // Takes the name of the class that was asked for, so the fallback carries that name and not
    // its own.
    explicit ZVLaunchFallbackScreen(std::string name) { setClassName(std::move(name)); }
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::hex(0x1FA463));
        auto bounds = platform::Device::current().screenBounds;
        // Leaves 20 points free on both sides: on a screen 375 wide the label is 335 wide, and the
        // centred text stays in the middle.
        auto title = std::make_shared<platform::ui::Label>(platform::Rect::make(20, 220, bounds.width() - 40, 50));
        title->setText("Zelvo");
        title->font = platform::Font::boldSystemFont(34);
        title->textColor = platform::Color::hex(0xFFFFFF);
        title->textAlignment = platform::ui::TextAlignment::Center;
        view()->addSubview(title);
    }
};

// The id is raw JSON and may be a number or a text. Numbers count when above 0 and texts when
// neither empty nor "0", so 0, "0", "" and null all mean that no user is there, while 42 and "42"
// both count.
bool appDelegateHasUserId() {
    auto m = UserModel::shareUserModel();
    const Json& id = m->userID;
    if (id.is_number()) return id.get<double>() > 0;
    if (id.is_string()) return !id.get<std::string>().empty() && id.get<std::string>() != "0";
    return false;
}

// An empty prefix matches nothing, which matters for prefixes cut from settings: without the test
// an unset one would match any URL. The search from position 0 backwards looks at the start of the
// text alone.
bool appDelegateStartsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.rfind(prefix, 0) == 0;
}

bool appDelegateRecording() { return ZVSportTool::shareSportTool()->isSportRecording(); }

// Sets "Mytag" once a bind succeeded (the service answers on its threads).
void appDelegateSetPushTag() {
    platform::push::CloudPush::shared().setTag("Mytag", [](const Json&, const std::string& e) {
        if (e.empty()) platform::RunLoop::main().post([] { MSLOG_INFO("设置tag成功"); });
    });
}

// The launch report's answers go to the delegate while it lives.
class ZVLaunchReportListener : public platform::net::FormRequestDelegate {
public:
    explicit ZVLaunchReportListener(std::weak_ptr<ZVAppDelegate> owner) : owner_(std::move(owner)) {}
    void requestFinished(platform::net::FormRequest& request) override {
        // The locked pointer keeps the delegate alive until the call returns; once the delegate is
        // gone the answer is dropped.
        if (auto owner = owner_.lock()) owner->requestFinished(request);
    }
    void requestFailed(platform::net::FormRequest& request) override {
        if (auto owner = owner_.lock()) owner->requestFailed(request);
    }

private:
    // Weak, because the delegate owns this listener through reportListener_: a strong pointer back
    // would form a cycle and neither would be destroyed.
    std::weak_ptr<ZVAppDelegate> owner_;
};

// Every bar made from now on: black with a green tint and the white
// condensed title.
void appDelegateStyleNavigationBar() {
    auto& look = platform::ui::NavigationBar::appearance();
    look.barTintColor = platform::Color::black();
    look.tintColor = platform::Color::rgb(0, 1, 0);
    // The divisor must be a double: 245 / 255.0 is about 0.96, while the integer division 245 /
    // 255 would give 0, which is black.
    const double grey = 245 / 255.0;
    look.titleTextAttributes.color = platform::Color::rgb(grey, grey, grey, 1);
    look.titleTextAttributes.shadowColor = platform::Color::white(0, 0.8);
    look.titleTextAttributes.shadowOffset = platform::Size{0, 1};
    look.titleTextAttributes.font = platform::Font::named("HelveticaNeue-CondensedBlack", 21);
}

}  // namespace

// Gives the names of the hooks still empty, in the order tested here; an empty list means the
// launch may go on. A hook that the launch calls without testing it first belongs in this list.
std::vector<std::string> ZVAppLaunchServices::missing() const {
    std::vector<std::string> out;
    if (!wireApp) out.emplace_back("wireApp");
    if (!startHeartbeat) out.emplace_back("startHeartbeat");
    if (!startMessaging) out.emplace_back("startMessaging");
    if (!messagingDeviceToken) out.emplace_back("messagingDeviceToken");
    if (!messagingTokenFailed) out.emplace_back("messagingTokenFailed");
    if (!checkOfflineMaps) out.emplace_back("checkOfflineMaps");
    if (!keepLaunchFix) out.emplace_back("keepLaunchFix");
    return out;
}

// Nothing here may call weak_from_this(): it yields an empty pointer until a shared_ptr owns the
// object, so delegates and callbacks are set up in didFinishLaunching.
ZVAppDelegate::ZVAppDelegate(ZVAppLaunchServices services) : services_(std::move(services)) {}

// Undoes the process-wide registrations of the launch. The notification handlers capture a plain
// this, so they must be removed before the object goes. The shared main window is cleared only
// while it is still this delegate's, so that a window set by someone else stays in place.
ZVAppDelegate::~ZVAppDelegate() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::render::setCurrentScreenProvider(nullptr);
    // The process-wide holders let go of the window while the toolkit
    // still exists.
    if (window_ && ZVTools::getMainWindow() == window_) ZVTools::setMainWindow(nullptr);
    ZVPushServiceHandler::sharedInstance().setAppWindow(nullptr);
    ZVPushServiceHandler::sharedInstance().cancelPushSeviceDelegate();
    if (reportTimer_) reportTimer_->invalidate();
    if (heartbeatTimer_) heartbeatTimer_->invalidate();
    if (offlineMapTimer_) offlineMapTimer_->invalidate();
}

// Records the name before telling the observer, so steps_ already holds the step when the observer
// looks at it.
void ZVAppDelegate::step(const char* name) {
    steps_.emplace_back(name);
    if (stepObserver_) stepObserver_(steps_.back());
}

bool ZVAppDelegate::didFinishLaunching(const Json& options) {
    auto& d = UserDefaults::standard();
    auto& settings = platform::Settings::shared();
    // A second call returns here without repeating anything. The flag is raised before the work
    // starts, so a call that comes in during the launch is turned away too.
    if (launched_) return true;
    launched_ = true;

    // The one place the app is wired: the hubs' managers and the services'
    // hooks, before anything asks a hub.
    // A launch service left empty stops the launch, naming it.
    if (auto empty = services_.missing(); !empty.empty()) {
        // Joins the names with commas: with startHeartbeat and checkOfflineMaps empty, the message
        // ends in "startHeartbeat, checkOfflineMaps".
        std::string list;
        for (const auto& name : empty) list += (list.empty() ? "" : ", ") + name;
        ZVHubWiringFailure("launch services not set by the wiring: " + list);
    }
    services_.wireApp();
    step("wiring");

    d.synchronize();
    step("defaults");
    MSLog::logIntial();
    MSLog::setLogLevel(MSLog::Info);
    step("logger");

    ZVAppInstance::langMgr()->destroySystemLangChange();
    // Shared by the sign-in answer and the launch timers, so that none of them keeps the delegate
    // alive or reaches it after its end.
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    MSLog::logI("current language: %@ %@", MSLocalizable::shared().language(),
                MSLocalizable::shared().localizedStringForKey("common.language"));
    step("language");

    // An older version's sign-in, the older login state, the stored sign-in
    // (profile or automatic sign-in) and the profile fetch.
    forgetOlderVersionSignIn();
    // Raised before the call below, because an answer that arrives during that call lowers it
    // through autoSignInEnded. Raised afterwards, it would hide that answer and the first screen
    // would wait for one that had already come.
    awaitingSignIn_ = true;
    // The result passed to the callback is ignored: a failed sign-in ends the wait just as a good
    // one does. With an outcome other than AutoSignInSent there is no answer to wait for, so the
    // flag is lowered at once.
    if (ZVSignInSession::restoreAtLaunch([weak](bool) {
            if (auto self = weak.lock()) self->autoSignInEnded();
        }) != ZVSignInSession::LaunchOutcome::AutoSignInSent)
        awaitingSignIn_ = false;
    step("migration");

    platform::signin::Twitter::sharedInstance().startWithConsumerKey(settings.text("twitter.consumer_key"),
                                                                     settings.text("twitter.consumer_secret"));
    // Only notes the pushed message as the current one; the screen that belongs to it is opened
    // later by routeLaunchPush, once there is a window.
    if (ZVAppInstance::hasUserId()) pushHandler(options);

    // Starts with a blank controller as its root. The first-screen step replaces it, or leaves it
    // in place while the automatic sign-in is unanswered.
    window_ = std::make_shared<platform::ui::Window>(platform::Device::current().screenBounds);
    window_->setRootViewController(std::make_shared<platform::ui::ViewController>());
    ZVTools::setMainWindow(window_);
    std::weak_ptr<platform::ui::Window> weakWindow = window_;
    // The provider holds the window weakly, so it does not prolong its life. The pointer it
    // returns lives as long as window_ or another owner does, not as long as the provider.
    platform::render::setCurrentScreenProvider([weakWindow]() -> platform::ui::Window* {
        auto w = weakWindow.lock();
        return w ? w.get() : nullptr;
    });
    step("window");

    // The date is written once, by the first launch that finds none. The counter below goes up by
    // one on each launch that gets this far.
    if (!d.contains(kInstallDateKey)) d.setDate(kInstallDateKey, platform::now());
    d.setInteger(kOpenNumKey, d.integerForKey(kOpenNumKey) + 1);
    MSJsonKit::setShouldLog(false);

    MSURLCache::initURLCache();
    MSAFHttpKit::startMonitoringNetwork();
    // Comes after the window, which the failure messages are shown on, and before umengTrack,
    // whose online parameters arrive as a notification that would be missed without an observer.
    subscribe();
    step("http");

    ZVAppInstance::statisticsMgr();
    auto& app = platform::Application::shared();
    if (options.is_object() && options.contains(platform::kLaunchOptionsShortcutItemKey)) {
        // The quick action comes either as an object with a "type" or as the bare type itself.
        const Json& it = options[platform::kLaunchOptionsShortcutItemKey];
        platform::ShortcutItem item;
        item.type = it.is_object() ? it.value("type", "") : answer::textOrNumber(it).value_or("");
        // No root is replaced here: the destination is noted and the first-screen step, which
        // comes later, builds the tab bar.
        handleShortCut(item, false);
    } else {
        // Emptied before the entries are made again, so that they do not pile up. A launch that
        // came from a quick action leaves the list as it was.
        app.shortcutItems.clear();
        ZVAppInstance::shortCutMgr()->initShortCutItem();
    }
    step("quick-actions");

    platform::push::CloudPush::shared().start(settings.text("push.baidu_api_key"));
    step("push");
    umengTrack();
    step("analytics");

    locationManager_ = std::make_shared<platform::location::LocationManager>();
    // Setting up the manager does not start it. Updates begin below once the guide has been
    // passed, and didUpdateLocations stops them again after the first fix.
    locationManager_->delegate = weak_from_this();
    locationManager_->requestAlwaysAuthorization();
    locationManager_->desiredAccuracy = platform::location::kAccuracyHundredMeters;
    locationManager_->distanceFilter = 1000;
    step("location-manager");

    app.statusBarStyle = platform::StatusBarStyle::LightContent;
    platform::analytics::Feedback::shared().start(settings.text("analytics.app_key"));
    platform::analytics::SecondAnalytics::shared().start(settings.text("analytics.second_app_key"));
    appDelegateStyleNavigationBar();
    platform::signin::WechatKit::shared().registerApp(settings.text("wechat.app_id"));
    step("vendor-kits");

    copyLocalPositionDb();
    changeUserAgent();
    step("city-db");

    // A value other than 0 means the guide is behind the user: the location is asked for, the push
    // permission is requested and a launch push is routed. With 0 the guide becomes the root,
    // voice broadcast is switched on as the starting value, and a launch push is not routed.
    if (d.integerForKey(kFirstGuideKey) != 0) {
        locationManager_->startUpdatingLocation();
        ZVTools::requestPushPermission();
        routeLaunchPush(options);
    } else {
        d.setBool(kVoiceBroadcastKey, true);
        viewGuid();
    }
    step("first-screen");

    d.setBool(kLoginAlertShownKey, false);
    // Shown after the first-screen step, so the user does not see the blank root unless a sign-in
    // is still being waited for.
    window_->makeKeyAndVisible();
    // Both uploads are left out when nobody is signed in.
    if (ZVAppInstance::hasUserId()) {
        ZVTools::uploadBaiduChannelId();
        ZVTools::uploadDeviceToken();
    }
    showTodayExtension();

    // Fires once, as the false says. The timer is kept in a member so that the destructor can
    // cancel it.
    reportTimer_ = platform::Timer::scheduled(kLaunchReportDelay, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->reportLaunch();
    });
    heartbeatTimer_ = platform::Timer::scheduled(kHeartbeatDelay, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->services_.startHeartbeat();
    });
    step("timers");

    connectionState_ = 0;
    // Called without a test because missing() at the top has already made sure that the hook is
    // set.
    services_.startMessaging(options);
    step("messaging");
    // The user's choice is kept across launches, so the counting may be on.
    if (autoCountingGateOpen(true)) initShareModelWithOptions(options);
    platform::signin::FBApplicationDelegate::sharedInstance().didFinishLaunching(options);
    step("facebook");
    return true;
}

// Must run before the stored sign-in is restored, or the older version's account would be signed
// in again before it is cleared. On a fresh install nobody is signed in, so the marker is all that
// gets written.
void ZVAppDelegate::forgetOlderVersionSignIn() {
    auto& d = UserDefaults::standard();
    // The marker is there from the second start on: the sign-in is left alone and a signed-in
    // account may report its old user id.
    if (d.boolForKey(kUpdateFirstOpenedKey)) {
        if (ZVTools::isLogin()) ZVUserInstance::accountMgr()->checkAndReportOldUserID();
        return;
    }
    // The first start after an update from an older version: its sign-in is
    // not carried over; its user id is kept for the report.
    if (ZVTools::isLogin()) {
        // Read before the account is cleared, since clearing is what takes the sign-in away.
        d.setInteger(kOldUserIdKey, ZVAppInstance::userId());
        ZVUserInstance::accountMgr()->clearAccountInfo();
    }
    // Written last, so a start that is cut short before this point does the clean-up again. The
    // account may be cleared by then, in which case the old id already stored is not overwritten.
    d.setBool(kUpdateFirstOpenedKey, true);
    d.synchronize();
}

// The handlers capture a plain this and rely on the destructor to remove them. A second call would
// add them again; the launched_ guard in didFinishLaunching prevents that.
void ZVAppDelegate::subscribe() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    // Makes one handler per text key. The key is captured as a pointer, so it must be a string
    // literal or something else that lives as long as the observer.
    auto hud = [this](const char* key) {
        return [this, key](const platform::Notification&) {
            if (!window_) return;
            LoadingViewManager::sharedInstance().showHUDWithText(MSLocalizable::shared().localizedStringForKey(key),
                                                                 window_.get(), kFailureMessageSeconds);
        };
    };
    nc.addObserver(this, "ms_http_net_error_notify", hud("NETWORK_ERROR"));
    nc.addObserver(this, "ms_http_server_error_notify", hud("SERVER_ERROR"));
    nc.addObserver(this, "ms_http_net_canceled_notify", hud("NETWORK_CANCEL"));
    // popSingleBtnMsg takes the message first and the title second, so the longer tip text comes
    // first here.
    nc.addObserver(this, "ms_http_token_timeout_notify", [this](const platform::Notification&) {
        auto& loc = MSLocalizable::shared();
        popSingleBtnMsg(loc.localizedStringForKey("TOKEN_TIMEOUT_TIP"), loc.localizedStringForKey("TOKEN_TIMEOUT"),
                        loc.localizedStringForKey("CONFIRM"));
    });
    nc.addObserver(this, "NTF_HTTP_REPORT_RUNNER_INFO_BRACELET", [this](const platform::Notification& n) {
        // The type is tested before the cast, because an any_cast to the wrong type throws. A null
        // pointer of the right type is skipped as well.
        if (n.object.has_value() && n.object.type() == typeid(std::shared_ptr<MSBaseResult>))
            if (auto result = std::any_cast<std::shared_ptr<MSBaseResult>>(n.object))
                msReportRunnerInfoBraceletFinished(*result);
    });
    nc.addObserver(this, platform::analytics::kOnlineConfigDidFinishedNotification,
                   [this](const platform::Notification& n) { onlineConfigCallBack(n.userInfo); });
}

// Starts the statistics under the app's short version and then asks for the online parameters
// under the same key. Their answer comes back through the observer set in subscribe, which passes
// it to onlineConfigCallBack.
void ZVAppDelegate::umengTrack() {
    auto& settings = platform::Settings::shared();
    const std::string key = settings.text("analytics.app_key");
    const std::string version = platform::Bundle::main().shortVersion();
    auto& a = platform::analytics::Analytics::shared();
    a.setAppVersion(version);
    a.start(key, platform::analytics::SendPolicy::RealTime, version);
    platform::analytics::OnlineParams::shared().updateWithKey(key);
}

// Each answer replaces the one before as a whole. An answer that is not an object changes nothing,
// so the parameters of an earlier launch stay in force.
void ZVAppDelegate::onlineConfigCallBack(const Json& params) {
    if (!params.is_object()) return;
    auto& d = UserDefaults::standard();
    Json cached = params;
    // The secret is stored twice, once in the app's own store and once in the app group's, and is
    // then erased from the copy that goes to the defaults and the hub. An answer without it leaves
    // the stored one as it is.
    if (auto secret = params.find(kAppDelegateSecretKey); secret != params.end()) {
        // The signing secret lives only in the credential stores.
        const std::string value = answer::textOrNumber(*secret).value_or("");
        platform::SecureStore::shared().set(kAppDelegateSecretKey, value);
        platform::SecureStore::shared().set(kAppDelegateSecretKey, value, kAppDelegateAppGroup);
        cached.erase(kAppDelegateSecretKey);
    }
    d.setDictionary(ZVOnlineConfig::kDefaultsKey, cached);
    ZVAppInstance::setUMOnlineConfig(cached);
    // A parameter missing from the answer loses its defaults key, so no outdated value survives.
    // If the answer holds just "big_reward", that one is stored and the keys of the other rows are
    // removed.
    for (const auto& row : kAppDelegateOnlineKeys) {
        auto it = cached.find(row[0]);
        if (it == cached.end()) d.remove(row[1]);
        else d.setObject(row[1], *it);
    }
}

// Runs from the launch timer and reports the push channel for a signed-in user. A known channel is
// reported at once; otherwise the channel is bound first and the report follows the answer.
void ZVAppDelegate::reportLaunch() {
    if (!appDelegateHasUserId()) return;
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // User and channel are tested again here, since the user may have signed out, or the delegate
    // may have gone, while the binding was under way.
    auto send = [weak] {
        auto self = weak.lock();
        const std::string channel = platform::push::CloudPush::shared().channelId();
        if (!self || channel.empty() || !appDelegateHasUserId()) return;
        // Made once and reused by later reports.
        if (!self->reportListener_) self->reportListener_ = std::make_shared<ZVLaunchReportListener>(weak);
        // The request is kept because requestFinished recognises its answer by the request's
        // address.
        self->reportLaunchRequest_ = ZVNetworkService::reportLaunchWithUserId(UserModel::shareUserModel()->userID, 3,
                                                                              "baidu", channel, self->reportListener_);
    };
    auto& push = platform::push::CloudPush::shared();
    if (!push.channelId().empty()) {
        send();
        return;
    }
    // The callback owns a copy of send, so it still works after reportLaunch has returned. If the
    // binding fails, nothing is reported in this launch.
    push.bindChannel([send](const Json&, const std::string& error) {
        if (!error.empty()) return;
        platform::RunLoop::main().post([send] {
            appDelegateSetPushTag();
            send();
        });
    });
}

// Answers to requests other than the latest launch report are ignored, and so are answers that are
// not JSON objects.
void ZVAppDelegate::requestFinished(platform::net::FormRequest& request) {
    const Json answer = platform::parseJson(request.responseString());
    if (&request != reportLaunchRequest_.get() || !answer.is_object()) return;
    // Reads the code as text, so 0 and "0" both count as success.
    if (answer::textOrNumber(answer, "code") == "0") MSLog::logI("report_launch_ok");
}

void ZVAppDelegate::requestFailed(platform::net::FormRequest& request) {
    MSLog::logI("request fail:%@", request.error().description);
}

// Stamps the time at which the answer arrived. A failure, or the answer to another request, leaves
// the last date untouched.
void ZVAppDelegate::msReportRunnerInfoBraceletFinished(const MSBaseResult& result) {
    if (result.mid != 1 || !result.success) return;
    UserDefaults::standard().setDate(kLastReportStepDateKey, platform::now());
}

void ZVAppDelegate::showTodayExtension() {
    platform::WidgetCenter::shared().setHasContent(true, platform::Settings::shared().text(kTodayExtensionSetting));
}

void ZVAppDelegate::hiddeTodayExtension() {
    platform::WidgetCenter::shared().setHasContent(false, platform::Settings::shared().text(kTodayExtensionSetting));
}

// Copies the bundled database on the first launch; a copy that already exists is left alone.
void ZVAppDelegate::copyLocalPositionDb() {
    const std::string target = platform::Sandbox::shared().documentsPath() + kCityDbName;
    if (platform::files::exists(target)) return;
    const std::string source = platform::Sandbox::shared().bundlePath() + kCityDbName;
    // The write must be atomic, because the mere existence of the file counts as done: half a file
    // left by an interrupted write would block the copy on later launches.
    auto bytes = platform::files::read(source);
    if (bytes && platform::files::writeAtomic(target, *bytes)) MSLog::logI("copy db file success");
    else MSLog::logW("copy db file fail:%@", std::string(bytes ? "cannot write " + target : "no " + source));
}

// Done once per installation. The marker is written after the agent, so an interruption between
// the two leads to another try and not to a missing agent.
void ZVAppDelegate::changeUserAgent() {
    auto& d = UserDefaults::standard();
    if (d.stringForKey(kUserAgentChangedKey).value_or("") == "YES") return;
    // The agent a fresh web view sends, with the app's token after it.
    auto fresh = std::make_shared<platform::webview::WebView>();
    d.setString(kUserAgentKey, fresh->evaluateJavaScript("navigator.userAgent") + " zelvo");
    d.setString(kUserAgentChangedKey, "YES");
}

// Falls back to the plain title screen when no screen is registered under the name, so callers
// need not handle that case.
std::shared_ptr<platform::ui::ViewController> ZVAppDelegate::makeFirstScreen(const char* className) {
    if (platform::ui::ScreenFactory::isRegistered(className)) return platform::ui::ScreenFactory::create(className);
    return std::make_shared<ZVLaunchFallbackScreen>(className);
}

// Rebuilds the tab bar from scratch. The shared main window comes first and the delegate's own is
// the fallback; without either nothing happens.
void ZVAppDelegate::gotoNewTab() {
    auto window = ZVTools::getMainWindow();
    if (!window) window = window_;
    if (!window) return;
    // Lets go of the old root before the new one is made, so that the window does not hold the old
    // screens while the new ones are set up.
    window->setRootViewController(nullptr);
    window->setRootViewController(makeFirstScreen(kRootTabBarClass));
}

void ZVAppDelegate::gotoMainView() { gotoNewTab(); }
void ZVAppDelegate::viewNormalFirstController() { gotoNewTab(); }

void ZVAppDelegate::viewGuid() {
    if (window_) window_->setRootViewController(makeFirstScreen(kGuideClass));
}

// Returns the alert already shown. The message comes before the title here, the other way round
// from AlertView::make, and an empty button title becomes the localized "common.ok".
std::shared_ptr<platform::ui::AlertView> ZVAppDelegate::popSingleBtnMsg(const std::string& message,
                                                                        const std::string& title,
                                                                        const std::string& buttonTitle) {
    std::string button = buttonTitle.empty() ? MSLocalizable::shared().localizedStringForKey("common.ok") : buttonTitle;
    auto alert = platform::ui::AlertView::make(title, message, {}, button);
    alert->show();
    return alert;
}

// ---- the Baidu map kit's states and the feedback check

void ZVAppDelegate::onGetNetworkState(int state) { MSLog::logI("onGetNetworkState %d", state); }

void ZVAppDelegate::onGetPermissionState(int state) { MSLog::logI("onGetPermissionState %d", state); }

// Shows one alert for the whole batch: a plain notice when there are no replies, otherwise a
// numbered list with a button that opens the feedback screen. The alert is returned already shown
// or as ZVPrompt gives it.
std::shared_ptr<platform::ui::AlertView> ZVAppDelegate::umCheck(const std::vector<Json>& newReplies) {
    namespace ui = platform::ui;
    if (newReplies.empty()) {
        auto alert =
            ui::AlertView::make("", MSLocalizedString("app.feedback.noNewReply"), {}, MSLocalizedString("common.ok"));
        alert->show();
        return alert;
    }
    std::string message;
    int n = 0;
    for (const auto& reply : newReplies) {
        if (!message.empty()) message += "\n";
        // The stamp is in milliseconds and the formatter is given seconds: 1500000000000 becomes
        // 1500000000. A reply without a stamp counts as 0.
        const double ms = answer::number(reply, "created_at").value_or(0);
        // Numbering starts at 1 because n is raised before it is used; two replies give lines that
        // begin with "1. " and "2. ".
        message += std::to_string(++n) + ". " + TimeConversion::getyyyyMMddHHmmWithDate(ms / 1000) + " " +
                   answer::text(reply, "content").value_or("");
    }
    std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
    // Holds the delegate weakly, as the alert may stay open longer than the delegate lives.
    auto lookUp = [weak] {
        auto self = weak.lock();
        if (!self || !self->window()) return;
        auto root = self->window()->rootViewController();
        auto screen = ui::ScreenFactory::create("UMFeedbackViewController");
        if (!root || !screen) return;
        while (root->presentedViewController()) root = root->presentedViewController();
        // Presented from the topmost screen, found by following presentedViewController above. A
        // controller that is already presenting cannot present a second one.
        root->presentViewController(std::make_shared<ui::NavigationController>(screen), true);
    };
    return ZVPrompt::alert(std::to_string(newReplies.size()) + MSLocalizedString("app.feedback.newReplies"), message,
                           {MSLocalizedString("common.cancel"), nullptr},
                           {{MSLocalizedString("app.feedback.lookUp"), lookUp}});
}

// ---- state changes

void ZVAppDelegate::willResignActive() { platform::maps::BaiduMapView::willBackground(); }

void ZVAppDelegate::didEnterBackground() {
    MSLog::logI("applicationDidEnterBackground");
    backGroundRecordForApplicationDidEnterBackground();
}

void ZVAppDelegate::willEnterForeground() { platform::Application::shared().iconBadgeNumber = 0; }

// Brings everything that may have changed while the app was away up to date: the inbox, the map,
// the share and sign-in kits, a pending WeChat payment and the counting's location manager.
void ZVAppDelegate::didBecomeActive() {
    UserDefaults::standard().synchronize();
    platform::maps::BaiduMapView::didForeground();
    MSLog::logI("applicationDidBecomeActive");
    // During the launch's re-sign-in the inbox waits: the tab bar asks for it
    // as the signed-in user once the answer is in.
    if (ZVAppInstance::hasUserId() && !awaitingSignIn_) ZVUserInstance::userMsgMgr()->syncUserMsg();
    platform::share::SocialShareKit::shared().applicationDidBecomeActive();
    platform::signin::FBAppEvents::activateApp();
    auto status = platform::Application::shared().backgroundRefreshStatus();
    // The value is wrapped in a std::string because notification objects are typed: a bare literal
    // would travel as a char pointer, and an observer casting to std::string would fail.
    platform::NotificationCenter::defaultCenter().post(
        "ShowBackgroundRefreshStatus",
        std::string(status == platform::BackgroundRefreshStatus::Available ? "YES" : "NO"));
    auto& wxPay = ZVWXPayClient::shareInstance();
    // The mark is lowered first, so that one return from the payment is announced once. The
    // defaults flag is set before the post, so an observer that reads it finds it in place.
    if (wxPay.isWXPayBack) {
        wxPay.setIsWXPayBack(false);
        UserDefaults::standard().setBool(kWeixinPayBackKey, true);
        platform::NotificationCenter::defaultCenter().post(kWeixinPayBackNotification, std::string("YES"));
    }
    backGroundRecordForApplicationDidBecomeActive();
}

void ZVAppDelegate::willTerminate() {
    MSLog::logI("applicationWillTerminate");
    // The widget and the watch must see that no run goes on.
    UserDefaults::appGroup().setString(kRunStateKey, "stop");
    // Written out at once, because the process may end before a later save.
    UserDefaults::appGroup().synchronize();
    backGroundRecordForApplicationWillTerminate();
    MSAFHttpKit::stopMonitoringNetwork();
}

// ---- automatic counting

bool ZVAppDelegate::autoCountingGateOpen(bool needsMotion) {
    // The counting runs only if the online switch is "YES" and the stored choice is "yes"; the two
    // spellings differ on purpose of the comparison. With needsMotion, ZVTools::isMC() must agree
    // too.
    if (ZVOnlineConfig::text(kTerminateRecordOnlineKey).value_or("") != "YES") return false;
    auto& d = UserDefaults::standard();
    // Asking the gate can write: with no stored choice and an online default of "YES", "yes" is
    // stored and counts from then on. A choice already stored is not overruled, so a stored "no"
    // keeps the gate closed whatever the online default says.
    if (!d.contains(kAutoPedometerKey) && ZVOnlineConfig::text(kAutoPedometerOnlineKey).value_or("") == "YES")
        d.setString(kAutoPedometerKey, "yes");
    if (d.stringForKey(kAutoPedometerKey).value_or("") != "yes") return false;
    return !needsMotion || ZVTools::isMC();
}

// Makes the counting's own manager, apart from locationManager_. It watches significant changes
// only, and its fixes arrive in the same didUpdateLocations because the delegate is the same
// object.
std::shared_ptr<platform::location::LocationManager> ZVAppDelegate::makeSecondManager(
    double accuracy, platform::location::ActivityType activity) {
    auto manager = std::make_shared<platform::location::LocationManager>();
    manager->delegate = weak_from_this();
    manager->desiredAccuracy = accuracy;
    manager->activityType = activity;
    manager->requestAlwaysAuthorization();
    manager->startMonitoringSignificantLocationChanges();
    return manager;
}

void ZVAppDelegate::initShareModelWithOptions(const Json& options) {
    // Points at the process-wide model and does not own it. Setting it also switches the trace on,
    // since addEntryToPList adds entries only while it is set; it must therefore come before the
    // first status entry.
    shareModel_ = &LocationShareModel::sharedModel();
    shareModel_->afterResume = false;
    addApplicationStatusToPList("didFinishLaunchingWithOptions");
    // The rest applies to a relaunch for a location event, and then only if background refresh is
    // available.
    const auto refresh = platform::Application::shared().backgroundRefreshStatus();
    // The system relaunched the app for a location event.
    if (refresh != platform::BackgroundRefreshStatus::Available || !options.is_object() ||
        !options.contains(platform::kLaunchOptionsLocationKey))
        return;
    MSLog::logI("UIApplicationLaunchOptionsLocationKey");
    // Marks the following fixes as "AddFromResume": "YES" until the app becomes active and lowers
    // the flag.
    shareModel_->afterResume = true;
    shareModel_->anotherLocationManager =
        makeSecondManager(platform::location::kAccuracyNearestTenMeters, platform::location::ActivityType::Fitness);
    addResumeLocationToPList();
}

void ZVAppDelegate::backGroundRecordForApplicationDidEnterBackground() {
    if (!autoCountingGateOpen(false)) return;
    if (shareModel_) {
        // Stopped and started again, so that the monitoring is requested afresh as the app leaves
        // the foreground. Without a manager there is nothing to renew.
        if (auto& manager = shareModel_->anotherLocationManager) {
            manager->stopMonitoringSignificantLocationChanges();
            manager->requestAlwaysAuthorization();
            manager->startMonitoringSignificantLocationChanges();
        }
    }
    addApplicationStatusToPList("applicationDidEnterBackground");
}

void ZVAppDelegate::backGroundRecordForApplicationDidBecomeActive() {
    if (!autoCountingGateOpen(false)) return;
    addApplicationStatusToPList("applicationDidBecomeActive");
    // The gate can open after the launch, when the online parameters arrive. The model was not set
    // in that case, and there is no manager to exchange.
    if (!shareModel_) return;
    shareModel_->afterResume = false;
    // The old manager is stopped before it is replaced, so that two of them do not report the same
    // movement.
    if (auto& old = shareModel_->anotherLocationManager) old->stopMonitoringSignificantLocationChanges();
    shareModel_->anotherLocationManager = makeSecondManager(platform::location::kAccuracyBestForNavigation,
                                                            platform::location::ActivityType::OtherNavigation);
}

void ZVAppDelegate::backGroundRecordForApplicationWillTerminate() {
    if (!autoCountingGateOpen(false)) return;
    addApplicationStatusToPList("applicationWillTerminate");
}

void ZVAppDelegate::backGroundRecordForDidUpdateLocations(const std::vector<platform::location::Location>& locations) {
    if (!autoCountingGateOpen(true)) return;
    // The last fix of the batch wins, and a single entry is written for the batch: three fixes
    // give one entry with the coordinates and accuracy of the third.
    for (const auto& l : locations) {
        myLocation_ = l.coordinate;
        myLocationAccuracy_ = l.horizontalAccuracy;
    }
    addLocationToPList(shareModel_ && shareModel_->afterResume);
}

namespace {

// The return after the switch covers a value outside the enumeration. With no default branch, a
// compiler can point out a state added later.
const char* appDelegateStateText(platform::ApplicationState s) {
    switch (s) {
        case platform::ApplicationState::Active: return "UIApplicationStateActive";
        case platform::ApplicationState::Inactive: return "UIApplicationStateInactive";
        case platform::ApplicationState::Background: return "UIApplicationStateBackground";
    }
    return "UIApplicationStateActive";
}

// Gives UTC in whole seconds, the fraction cut off: 0.9 becomes "1970-01-01T00:00:00Z". gmtime_r
// fills the local tm, not a buffer shared between threads.
std::string appDelegateIsoTime(double seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

void ZVAppDelegate::addApplicationStatusToPList(const std::string& status) {
    addEntryToPList(Json{{"applicationStatus", status}});
}

void ZVAppDelegate::addResumeLocationToPList() {
    addEntryToPList(Json{{"Resume", "UIApplicationLaunchOptionsLocationKey"}});
}

void ZVAppDelegate::addLocationToPList(bool fromResume) {
    addEntryToPList(Json{{"Latitude", myLocation_.latitude},
                         {"Longitude", myLocation_.longitude},
                         {"Accuracy", myLocationAccuracy_},
                         {"AddFromResume", fromResume ? "YES" : "NO"}});
}

void ZVAppDelegate::addStepToPList(bool fromResume, std::int64_t steps) {
    addEntryToPList(Json{{"steps", steps}, {"AddFromResume", fromResume ? "YES" : "NO"}});
}

// Reads the whole trace, appends one entry and writes the whole file back, so its cost grows with
// the trace.
void ZVAppDelegate::addEntryToPList(Json entry) {
    const std::string path = platform::Sandbox::shared().documentsPath() + kLocationTraceFile;
    Json file = Json::object();
    if (platform::files::exists(path)) {
        std::string error;
        // A file that cannot be parsed and one whose top level is not a dictionary are treated
        // alike: both are set aside and an empty trace is begun.
        auto read = platform::readPropertyListFile(path, &error);
        if (read && read->is_object()) {
            file = std::move(*read);
        } else {
            // A damaged trace is kept beside the new one, not overwritten.
            MSLog::logW("LocationArray.plist unreadable (%@): kept as .damaged", error);
            platform::files::rename(path, path + ".damaged");
        }
    }
    // Without the model nothing is appended, and the file is written back with the content just
    // read.
    if (shareModel_) {
        // The state and time are added here for every kind of entry, so the callers pass just what
        // is special to theirs.
        entry["AppState"] = appDelegateStateText(platform::Application::shared().state());
        entry["Time"] = appDelegateIsoTime(platform::now());
        shareModel_->myLocationDictInPlist = std::move(entry);
        Json list =
            file.contains("LocationArray") && file["LocationArray"].is_array() ? file["LocationArray"] : Json::array();
        list.push_back(shareModel_->myLocationDictInPlist);
        // The model gets its copy first, because the next line moves the list away and leaves it
        // empty for further use.
        shareModel_->myLocationArrayInPlist = list;
        file["LocationArray"] = std::move(list);
    }
    if (!platform::files::write(path, platform::writePropertyList(file)))
        MSLog::logW("Couldn't save LocationArray.plist");
}

// ---- URLs and quick actions

Json ZVAppDelegate::getUrlDicWithUrl(const std::string& text) {
    // Keeps the pieces between '&' that hold exactly one '=': "a=1&b=2&c&d=x=y" gives a and b, and
    // drops the other two. Nothing is decoded, a repeated key keeps its last value, and text
    // before the first key, such as a scheme, becomes part of that key.
    Json dic = Json::object();
    size_t start = 0;
    // The last piece has no '&' after it, so the end of the text stands in for one and start then
    // passes the end. For "a=1", of size 3, start goes from 0 to 4 and the loop stops.
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        std::string piece = text.substr(start, amp - start);
        size_t eq = piece.find('=');
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos)
            dic[piece.substr(0, eq)] = piece.substr(eq + 1);
        start = amp + 1;
    }
    return dic;
}

bool ZVAppDelegate::handleQQReturn(const std::string& url, const std::string& source) {
    auto& d = UserDefaults::standard();
    // Says which request QQ is answering. It was stored when the request was sent, so it is still
    // known if the app was restarted in between.
    const std::string type = d.stringForKey(ZVQQMgr::kCallbackTypeKey).value_or("");
    // Sign-in data is taken only from QQ itself.
    if (source != kQQSourceApp) {
        MSLog::logW("QQ return refused: source application '%@'", source);
        return false;
    }
    if (type == "qq_login" || type == "qq_bind") {
        // Removed before the URL is handled, so that it serves for one return and a later one is
        // not taken for a sign-in.
        d.remove(ZVQQMgr::kCallbackTypeKey);
        return platform::signin::TencentOAuth::HandleOpenURL(url);
    }
    if (type == "um_share") return platform::share::SocialShareKit::shared().handleOpenURL(url);
    // A return from QQ health: the open id signs in or switches the account.
    ZVTools::setMainWindow(window_);
    // Three tries in order: the account manager may take the URL itself; if it does not, but a
    // switch of account is under way, the user id is looked up by open id; otherwise the sign-in
    // kit gets the URL.
    auto account = ZVAccountManager::shareAccountManager();
    if (account->handleQQHealthURL(url)) return true;
    if (account->isSwithAccount) {
        account->userIDByOpenID();
        return true;
    }
    return platform::signin::TencentOAuth::HandleOpenURL(url);
}

// Decides by the start of the URL, and the first branch that matches wins. The result says whether
// the URL was accepted, which is also true for some that lead to no further action. Whatever
// matches no branch goes to the share kit.
bool ZVAppDelegate::openURL(const std::string& url, const std::string& source, const Json& annotation) {
    auto& d = UserDefaults::standard();
    auto& settings = platform::Settings::shared();
    // The scheme is the text before the first colon; a URL without one skips this test.
    if (const auto colon = url.find(':');
        colon != std::string::npos && platform::signin::FBApplicationDelegate::isKitScheme(url.substr(0, colon)))
        return platform::signin::FBApplicationDelegate::sharedInstance().openURL(url, source, annotation);
    // Only the scheme is logged: these URLs carry open ids and tokens.
    MSLog::logI("sourceApplicationurlStr == %@ from %@", url.substr(0, std::min<size_t>(7, url.size())), source);
    if (appDelegateStartsWith(url, "tencent")) return handleQQReturn(url, source);
    // Opening the app is all that the widget's URL asks for.
    if (appDelegateStartsWith(url, "todayEx")) return true;
    if (appDelegateStartsWith(url, "watchEx")) {
        // With no run going on and no user present, an outdoor run started on the watch takes over
        // the user id left in the app group, in the defaults and in the user model. In other cases
        // the URL changes nothing but is accepted.
        Json q = ZVTools::getUrlDicWithUrl(url);
        if (q.value("action", "") == "outsiderun" && !appDelegateRecording() && !appDelegateHasUserId()) {
            if (auto id = UserDefaults::appGroup().jsonForKey("device_userid")) {
                d.setObject("mydeviceuserid", *id);
                UserModel::shareUserModel()->userID = *id;
            }
        }
        return true;
    }
    // Returns from WeChat use the app id as their scheme, and its first seven characters are
    // compared. Sign-in and payment have separate id settings, so either may match; an id that is
    // not set gives an empty prefix and is passed over.
    const std::string wxPrefix = settings.text("wechat.app_id").substr(0, 7);
    const std::string wxPayPrefix = settings.text(ZVPayTool::kPayAppIdSetting).substr(0, 7);
    if ((!wxPrefix.empty() && appDelegateStartsWith(url, wxPrefix)) ||
        (!wxPayPrefix.empty() && appDelegateStartsWith(url, wxPayPrefix))) {
        if (source != kWechatSourceApp) {
            MSLog::logW("WeChat return refused: source application '%@'", source);
            return false;
        }
        // The stored type separates sign-in, payment and sharing, which come back under the same
        // kind of URL. It is removed before a sign-in or payment is handled, so each serves one
        // return.
        const std::string type = d.stringForKey(ZVWechatMgr::kCallbackTypeKey).value_or("");
        if (type == "wx_login" || type == "wx_bind") {
            d.remove(ZVWechatMgr::kCallbackTypeKey);
            return ZVUserInstance::wechatMgr()->handleOpenURL(url);
        }
        if (type == "wx_pay") {
            d.remove(ZVWechatMgr::kCallbackTypeKey);
            return platform::payment::WechatPayKit::shared().handleOpenURL(
                url, [](const platform::payment::WechatPayResponse& response) {
                    // Payments have an app id setting of their own, so the general one is
                    // registered again, whatever the outcome.
                    platform::signin::WechatKit::shared().registerApp(
                        platform::Settings::shared().text("wechat.app_id"));
                    // Code 0 is success; any other, a payment cancelled by the user included,
                    // counts as failed.
                    if (response.errCode != 0) {
                        MSLog::logI("错误，retcode = %@, retstr = %@", std::to_string(response.errCode),
                                    response.errStr);
                        ZVPayTool::sharePayTool().wxpayFailed();
                    } else {
                        MSLog::logI("支付成功－PaySuccess，retcode = %@", std::to_string(response.errCode));
                        ZVPayTool::sharePayTool().wxpaySucceed();
                    }
                });
        }
        return platform::share::SocialShareKit::shared().handleOpenURL(url);
    }
    if (appDelegateStartsWith(url, kOwnScheme)) {
        // During a run the URL is accepted but ignored, since a new root would replace the screens
        // of the run. Otherwise the parameters are stored first, so they are in place when the new
        // tab bar is built.
        if (!appDelegateRecording()) {
            ZVTools::shareTool().setOpenDic(ZVTools::getUrlDicWithUrl(url));
            MSLog::logI("app_openDic == %@", ZVTools::shareTool().openDic.dump());
            gotoNewTab();
        }
        return true;
    }
    if (appDelegateStartsWith(url, kAlipayScheme)) {
        // A payment result is believed only from the payment app.
        if (source != kAlipaySourceApp) {
            MSLog::logW("payment return refused: source application '%@'", source);
            return false;
        }
        // The kit hands the result to the waiting payment, or (after a restart
        // in between) to the standby callback; either way the pay tool asks
        // the server before the payment counts as paid.
        return platform::payment::AlipaySDK::defaultService().processOrderWithPaymentResult(
            url, [](const Json& result) {
                MSLog::logI("alipay_result = %@", result.contains("resultStatus") ? result["resultStatus"].dump() : "");
                ZVPayTool::sharePayTool().handleWithCallBackDic(result);
            });
    }
    return platform::share::SocialShareKit::shared().handleOpenURL(url);
}

void ZVAppDelegate::handleWatchKitExtensionRequest(const Json& userInfo, std::function<void(const Json&)> reply) {
    // The watch gets its answer first and with the same content for any action, so it does not
    // wait for the work below.
    if (reply) reply(Json{{"replyInfo", "reply"}});
    const std::string action = answer::textOrNumber(userInfo, "action").value_or("");
    auto& app = platform::Application::shared();
    // The address begins with "watchEx", so when it reaches openURL it takes the watch branch
    // there.
    if (action == "run") app.openURL("watchExtenstion://?action=outsiderun");
    else if (action == "run_end")
        platform::NotificationCenter::defaultCenter().post(kOutsideRunEndNotification, std::string("YES"));
    else if (action == "drawReward") app.openURL("watchExtenstion://?action=drawReward");
}

void ZVAppDelegate::performActionForShortcutItem(const platform::ShortcutItem& item,
                                                 std::function<void(bool)> completion) {
    handleShortCut(item, true);
    if (completion) completion(true);
}

// Ignored during a run or without a user. The destination must be set before the tab bar is
// rebuilt. The launch passes false because its first-screen step builds the root anyway; a running
// app passes true.
void ZVAppDelegate::handleShortCut(const platform::ShortcutItem& item, bool shouldReplaceRoot) {
    if (appDelegateRecording() || !appDelegateHasUserId()) return;
    ZVAppInstance::shortCutMgr()->configGoWhere(item.type);
    if (shouldReplaceRoot) gotoNewTab();
}

// ---- pushes

Json ZVAppDelegate::normalizedLaunchPush(const Json& p) {
    // Brings the known payload shapes into the one the push router reads; anything that is not an
    // object becomes null.
    if (!p.is_object()) return Json();
    if (p.value("source", "") == "baidu") return p;
    // A chat message is recognised by its f, t and m keys. With f "u1" and no g it becomes from
    // "u1" and message_type 0; with g "g7" it becomes from "g7" and message_type 1. The title is
    // set only when the sender's nick is there.
    if (p.contains("f") && p.contains("t") && p.contains("m")) {
        Json out{{"source", "huanxin"}, {"notify_type", "hx_message_notify"}};
        const bool group = p.contains("g");
        out["from"] = group ? p["g"] : p["f"];
        out["message_type"] = group ? 1 : 0;
        if (p.contains("ext") && p["ext"].is_object() && p["ext"].contains("chat_attr_user_nick"))
            out["chat_title"] = p["ext"]["chat_attr_user_nick"];
        return out;
    }
    return ZVPushServiceHelper::parsePushServiceAppInfo(p);
}

// A launch without a push, or with an empty or malformed one, leaves the current message alone,
// and so does a payload that cannot be turned into a message item.
void ZVAppDelegate::pushHandler(const Json& options) {
    if (!options.is_object()) return;
    auto it = options.find(platform::kLaunchOptionsRemoteNotificationKey);
    if (it == options.end() || !it->is_object() || it->empty()) return;
    auto item = MSJsonKit::jsonObjToObj(*it, platform::classOf<ZvMessageItem>()).as<ZvMessageItem>();
    if (item) ZVUserInstance::userMsgMgr()->currentMsg = item;
}

// Two orders are possible. If the answer comes before routeLaunchPush, only the flag is lowered
// and that method shows the screen itself. If it comes later, firstScreenWaiting_ is set and the
// screen is shown here, once.
void ZVAppDelegate::autoSignInEnded() {
    awaitingSignIn_ = false;
    if (!firstScreenWaiting_) return;
    firstScreenWaiting_ = false;
    viewNormalFirstController();
}

void ZVAppDelegate::routeLaunchPush(const Json& options) {
    Json payload;
    if (options.is_object() && options.contains(platform::kLaunchOptionsRemoteNotificationKey))
        payload = options[platform::kLaunchOptionsRemoteNotificationKey];
    if (!payload.is_object() || payload.empty()) {
        // A re-sign-in under way keeps the blank screen until it ends, so the
        // tab bar's first requests go out as the signed-in user. (A launch
        // push waits for it in the push router.)
        if (awaitingSignIn_) firstScreenWaiting_ = true;
        else viewNormalFirstController();
        return;
    }
    MSLog::logI("launch push with keys %@", std::to_string(payload.size()));
    auto& router = ZVPushServiceHandler::sharedInstance();
    // The router needs the window before it is given a push.
    router.setAppWindow(window_);
    // A push that the router does not take must still leave the user with a screen, so the
    // ordinary first one is shown.
    if (!router.handlePushInfo(normalizedLaunchPush(payload), false, true)) viewNormalFirstController();
    // The push service gets the payload as it arrived, not the normalized form.
    platform::push::CloudPush::shared().handleNotification(payload);
}

void ZVAppDelegate::didRegisterUserNotificationSettings(const platform::UserNotificationSettings&) {
    // The device token is asked for whatever the user chose in the settings, which go unread here.
    platform::Application::shared().registerForRemoteNotifications();
}

void ZVAppDelegate::didRegisterForRemoteNotifications(const std::string& tokenBytes) {
    // Strips the brackets and blanks of a printed token: "<ab12 cd34>" becomes "ab12cd34".
    std::string token;
    for (char c : tokenBytes)
        if (c != '<' && c != '>' && c != ' ') token += c;
    // The token identifies the device to the push service: not logged.
    auto& d = UserDefaults::standard();
    d.setString(ZVTools::kPushTokenKey, token);
    d.synchronize();
    if (services_.messagingDeviceToken) services_.messagingDeviceToken(token);
    auto& push = platform::push::CloudPush::shared();
    // The token is registered before the channel is bound; the tag follows only once the binding
    // has succeeded.
    push.registerDeviceToken(token);
    // The service answers on its own threads; the tag is set from main.
    push.bindChannel([](const Json&, const std::string& error) {
        if (!error.empty()) return;
        platform::RunLoop::main().post(&appDelegateSetPushTag);
    });
}

void ZVAppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
    MSLog::logW("remote notification registration failed: %@", error);
    if (services_.messagingTokenFailed) services_.messagingTokenFailed(error);
}

void ZVAppDelegate::didReceiveRemoteNotification(const Json& payload) {
    // The inbox is refreshed in any state of the app. The rest turns the push into a local
    // notification and applies only while the app is not active.
    if (ZVAppInstance::hasUserId()) ZVUserInstance::userMsgMgr()->syncUserMsg();
    auto& app = platform::Application::shared();
    if (app.state() == platform::ApplicationState::Active) return;
    // Nothing is shown for an empty payload, during a run, or without a user.
    if (!payload.is_object() || payload.empty() || appDelegateRecording() || !appDelegateHasUserId()) return;
    std::string body;
    if (payload.value("source", "") == "baidu") {
        body = payload.contains("description") ? answer::textOrNumber(payload["description"]).value_or("")
                                               : MSLocalizable::shared().localizedStringForKey("common.appName1");
    } else if (payload.contains("aps") && payload["aps"].is_object()) {
        // With {"alert": {"title": "Hi", "body": "Run?"}} the text is "Run?"; with {"alert":
        // "Run?"} it is the same. Without an alert the text stays empty.
        const Json& aps = payload["aps"];
        // An alert is its text or a dictionary with a title and a body.
        if (aps.contains("alert"))
            body = aps["alert"].is_object() ? answer::textOrNumber(aps["alert"], "body").value_or("")
                                            : answer::textOrNumber(aps["alert"]).value_or("");
    }
    platform::LocalNotification n;
    n.fireDate = platform::now();
    n.alertBody = body;
    n.soundName = "default";
    // The payload travels along unchanged, so didReceiveLocalNotification can route it when the
    // notification comes back.
    n.userInfo = payload;
    app.scheduleLocalNotification(std::move(n));
}

void ZVAppDelegate::didReceiveLocalNotification(const platform::LocalNotification& n) {
    MSLog::logI("local notification received");
    const Json& info = n.userInfo;
    if (info.is_object() && !info.empty()) {
        auto& router = ZVPushServiceHandler::sharedInstance();
        router.setAppWindow(window_);
        // Payloads that name baidu or huanxin as their source are passed on as they are; others
        // are parsed into the router's form first.
        const std::string source = info.value("source", "");
        Json normalized =
            (source == "baidu" || source == "huanxin") ? info : ZVPushServiceHelper::parsePushServiceAppInfo(info);
        // Opened while the app runs: the screen goes onto the current stack.
        router.handlePushInfo(normalized, false, false);
        platform::push::CloudPush::shared().handleNotification(info);
    }
    // Cleared even when the notification carried nothing to route.
    platform::Application::shared().iconBadgeNumber = 0;
}

// ---- launch location fix

void ZVAppDelegate::didUpdateLocations(platform::location::LocationManager&,
                                       const std::vector<platform::location::Location>& locations) {
    // Fixes of the launch manager and of the counting's manager both arrive here. An empty batch
    // has no last element, so it must be turned away before back() is called.
    if (locations.empty()) return;
    const auto& last = locations.back();
    if (services_.keepLaunchFix) services_.keepLaunchFix(last.coordinate.latitude, last.coordinate.longitude);
    // The launch manager takes one fix; the counting's manager keeps on.
    if (locationManager_) locationManager_->stopUpdatingLocation();
    auto& d = UserDefaults::standard();
    d.setDouble("location_latitude", last.coordinate.latitude);
    d.setDouble("location_longitude", last.coordinate.longitude);
    MSLog::logI("location:(lat:%@,lng:%@)", last.coordinate.latitude, last.coordinate.longitude);
    // Kept in a member so that it outlives this call while its answer is pending.
    if (!geocoder_) geocoder_ = std::make_unique<platform::location::Geocoder>();
    geocoder_->reverseGeocodeLocation(last, [](const std::vector<platform::location::Placemark>& marks,
                                               const std::optional<platform::location::LocationError>&) {
        // Without a result the place found earlier stays stored.
        if (marks.empty()) return;
        auto& ud = UserDefaults::standard();
        // An empty part removes its key, so that, say, an old district is not left beside a new
        // city.
        auto keep = [&ud](const char* key, const std::string& v) {
            if (v.empty()) ud.remove(key);
            else ud.setString(key, v);
        };
        keep("location_province", marks[0].administrativeArea);
        keep("location_city", marks[0].locality);
        keep("LOCATION_DISTRICT", marks[0].subLocality);
        MSLog::logI("location province %@ city %@", marks[0].administrativeArea, marks[0].locality);
    });
    auto model = UserModel::shareUserModel();
    if (!appDelegateHasUserId()) {
        // Without a user the model is filled from the stored profile. That may bring a user id
        // with it, which is why the id is tested again below.
        if (auto stored = d.dictionaryForKey("myusermodel")) {
            model->customWithDic(*stored);
            auto account = d.stringForKey("user_account");
            if (account && !account->empty()) model->phone = *account;
        }
    }
    if (appDelegateHasUserId()) {
        // The longitude comes before the latitude in this call, unlike in the other calls here.
        Json params =
            ZVDataSolver::reportLocationWithUserID(model->userID, last.coordinate.longitude, last.coordinate.latitude);
        ZVUserInstance::sportMgr()->reportLocationOfMid(2, params);
    }
    // The city is stored when the geocoder answers; the check reads it later.
    if (services_.checkOfflineMaps) {
        // A pending check is cancelled first, so several fixes in a row lead to one check, counted
        // from the last of them.
        if (offlineMapTimer_) offlineMapTimer_->invalidate();
        offlineMapTimer_ = platform::Timer::scheduled(
            kOfflineMapDelay, false, [check = services_.checkOfflineMaps](platform::Timer&) { check(); });
    }
    // Goes on to the counting's trace, which has its own gate and takes the whole batch.
    backGroundRecordForDidUpdateLocations(locations);
}
