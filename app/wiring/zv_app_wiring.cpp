// The one place that knows every manager class and every hook: it fills the
// hubs' slots (ZVWireHubs) and the hooks the lower layers call (ZVWireApp),
// registers every screen opened by class name, and checks that nothing is
// left empty. The launch calls ZVWireApp(); test fixtures call the same.
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sporttool/zv_sport_tool.h"

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_account_manager.h"
#include "account/session/zv_sign_out.h"
#include "api/legacy/zv_network_service.h"
#include "api/managers/zv_auth_mgr.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/managers/zv_mall_mgr.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_out_mgr.h"
#include "api/managers/zv_pay_mgr.h"
#include "api/managers/zv_shuiyin_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/call/call_session_view_controller.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/chatview/location_view_controller.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/contacts/contacts_view_controller.h"
#include "chat/groups/chat_group_screens.h"
#include "chat/home/msg_home_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "chat/im/zv_im_start.h"
#include "chat/im/zv_tab_bar_chat.h"
#include "chat/screen/push_notification_view_controller.h"
#include "foundation/tools/zv_tools.h"
#include "platform/feedback/um_feedback.h"
#include "platform/im/im_client.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/sandbox.h"
#include "profile/edit/zv_profile_edit_screens.h"
#include "profile/feedback/um_feedback_view_controller.h"
#include "profile/imagebrowser/zv_image_browser_view_controller.h"
#include "profile/me/zv_me_view_controller.h"
#include "profile/metable/zv_m_me_view_controller.h"
#include "profile/settings/zv_settings_screens.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "recording/config/zv_um_config.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"
#include "recording/offlinemap/offline_demo_view_controller.h"
#include "recording/offlinemap/zv_offline_map_tool.h"
#include "recording/recorder/zv_location_holder.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "records/health/zv_health_entries.h"
#include "records/home/zv_footprint_view_controller.h"
#include "records/pace/zv_pace_view_controller.h"
#include "records/ridestats/zv_user_ride_info_view_controller.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/share/zv_record_share.h"
#include "records/weekreport/zv_health_week.h"
#include "records/yearrecord/zv_year_record.h"
#include "rewards/invite/zv_invite_reward_rank_view_controller.h"
#include "rewards/purse/zv_purse_screens.h"
#include "rewards/redpacket/zv_red_packet_screens.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "sharing/collage/zv_group_image_controller.h"
#include "sharing/filter/zv_filter_view_controller.h"
#include "sharing/medal/zv_draw_medal_view_controller.h"
#include "sharing/outside/zv_outside_share_view_controller.h"
#include "sharing/share/zv_share_mgr.h"
#include "sharing/share/zv_umeng_helper.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"
#include "shell/app/zv_app_delegate.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/base/zv_screen_services.h"
#include "shell/guide/zv_guide_view_controller.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/login/zv_login_flow.h"
#include "shell/messages/zv_message_screens.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/circle/zv_social_screens.h"
#include "social/circle/zv_trends_view_controller.h"
#include "social/invite/zv_social_invite_screens.h"
#include "social/rank/zv_social_rank_screens.h"
#include "social/rank/zv_wechat_rank_view.h"
#include "social/search/zv_social_friend_screens.h"

namespace {

template <class T>
ZVHubMaker<T> plainMaker() {
    return [] { return std::make_shared<T>(); };
}

// The quick actions follow the recording flag of the sport tool.
void wiringSwitchQuickActions(ZVSportTool::QuickActions which) {
    auto mgr = ZVAppInstance::shortCutMgr();
    switch (which) {
        case ZVSportTool::QuickActions::Defaults: mgr->initShortCutItem(); break;
        case ZVSportTool::QuickActions::OutdoorRun: mgr->outdoorRuningShortCutItem(); break;
        case ZVSportTool::QuickActions::IndoorRun: mgr->indoorRuningShortCutItem(); break;
        case ZVSportTool::QuickActions::Ride: mgr->rideBikeShortCutItem(); break;
    }
}

// The recorder stamps its records with the app hub's user id (unless a test
// gave it its own).
void wiringRecorderUserId() {
    ZVRunMgrServices services = ZVRunMgr::services();
    if (!services.userId) services.userId = [] { return static_cast<double>(ZVAppInstance::userId()); };
    if (!services.hasUserId) services.hasUserId = [] { return ZVAppInstance::hasUserId(); };
    ZVRunMgr::setServices(std::move(services));
}

ZVAppHubWiring appHubWiring() {
    ZVAppHubWiring w;
    w.statisticsMgr = plainMaker<ZVStatisticsMgr>();
    w.shortCutMgr = plainMaker<ZVShortCutMgr>();
    w.langMgr = plainMaker<ZVLangMgr>();
    w.onlineConfig = [](const Json& params) { return ZVUMConfig::instanceByDic(params); };
    w.m7StepSpeed = [](const ZVUMConfig& config) { return static_cast<std::int64_t>(config.m7StepSpeed()); };
    return w;
}

ZVUserHubWiring userHubWiring() {
    ZVUserHubWiring w;
    w.accountMgr = plainMaker<ZVAccountMgr>();
    w.sportMgr = plainMaker<ZVSportMgr>();
    w.payMgr = plainMaker<ZVPayMgr>();
    w.circleMgr = plainMaker<ZVCircleMgr>();
    w.mallMgr = plainMaker<ZVMallMgr>();
    w.bindMgr = plainMaker<ZVBindMgr>();
    w.shuiyinMgr = plainMaker<ZVShuiyinMgr>();
    w.notifyMgr = plainMaker<ZVNotifyMgr>();
    w.inviteMgr = plainMaker<ZVInviteMgr>();
    w.huanxinMgr = plainMaker<ZVHuanxinMgr>();
    w.outMgr = plainMaker<ZVOutMgr>();
    w.qqMgr = plainMaker<ZVQQMgr>();
    w.wechatMgr = plainMaker<ZVWechatMgr>();
    w.authMgr = plainMaker<ZVAuthMgr>();
    w.walletMgr = plainMaker<ZVWalletMgr>();
    w.runMgr = [] {
        wiringRecorderUserId();
        return std::make_shared<ZVRunMgr>();
    };
    w.shareMgr = plainMaker<ZVShareMgr>();
    w.userMsgMgr = plainMaker<ZVUserMsgMgr>();
    w.getUserInfo = [](ZVAccountMgr& mgr) { mgr.getUserInfo(); };
    w.clearLogin = [](ZVAccountMgr& mgr) { mgr.clearLogin(); };
    w.logout = [] { ZVSignOut::signOut(ZVSignOut::Cause::InternationalSettings); };
    return w;
}

}  // namespace

void ZVWireHubs() {
    ZVAppInstance::install(appHubWiring());
    ZVUserInstance::install(userHubWiring());
    // The fix filter reads the app hub's online configuration.
    ZVUMConfig::setInUseSource(&ZVAppInstance::UMOnlineConfig);
    wiringRecorderUserId();
    // The quick actions follow the recorder from the start, not only once
    // the quick-action manager has been asked for.
    ZVSportTool::setQuickActionSwitch(wiringSwitchQuickActions);
    // The guide's first fix becomes the phone's last known position.
    ZVGuideViewController::setLocationSink([](double latitude, double longitude) {
        auto location = ZVLocationHolder::getLocation();
        location->setLatitude(latitude);
        location->setLongitude(longitude);
    });
    // The sign-in screens open each other (and are opened) by class name.
    ZVRegisterLoginScreens();
    // So do the recording screens (home, web pages and quick actions open them).
    ZVRegisterRecordingScreens();
    // The settings screen opens the offline city lists and preview by class name.
    ZVRegisterOfflineMapScreens();
    // The home tab, made by the tab bar by class name.
    ZVRegisterHomeScreens();
    // The Me tab, made by the tab bar by class name; the image browser that
    // user pages open by name.
    ZVMeViewController::registerScreen();
    ZVRegisterProfileEditScreens();
    ZVImageBrowserViewController::registerScreen();
    // The settings of both editions, the language choice (the sign-in
    // screens open it) and the about, developer and feedback screens.
    ZVRegisterSettingsScreens();
    // The feedback conversation the settings and the Me tab open by name;
    // each user of the device (signed in, or the device user) has their own.
    UMFeedbackViewController::registerScreen();
    UMFeedback::setOwnerSource(
        [] { return ZVAppInstance::hasUserId() ? std::to_string(ZVAppInstance::userId()) : std::string(); });
    // The chat push settings the settings screen opens.
    PushNotificationViewController::registerScreen();
    // The chat home the Me tab's messages entry opens, and the contacts its
    // conversation list opens.
    MsgHomeViewController::registerScreen();
    ContactsViewController::registerScreen();
    // The chat screen every conversation opens by name, and its map.
    ChatViewController::registerScreen();
    LocationViewController::registerScreen();
    // The group screens: the group list the contacts open by name, group
    // creation and the public groups it opens, the group detail, its message
    // settings, the subject change, the black list and the choosers of buddies.
    ZVRegisterChatGroupScreens();
    // The call screen, shown over any screen for a call that rings.
    CallSessionViewController::registerScreen();
    // The root tab bar makes the discover and circle tabs by class name, the
    // web bridge the feed; the feed shares its page through the share helper.
    ZVRegisterSocialCircleScreens();
    // The follow lists, the address book and the invitations, opened by the
    // Me screens, users' pages and the circle pages' bridge by name.
    ZVRegisterSocialInviteScreens();
    // The challenge and rank screens; the home tab's WeChat rank prompt is
    // the social layer's view, loaded from its layout.
    ZVRegisterSocialRankScreens();
    ZVFootprintViewController::setWechatRankViewLoader([] { return ZVWechatRankView::loadFromNib(); });
    // The friend list and the friend requests the push router opens by name,
    // and the add-friends screen the friend list opens.
    ZVRegisterSocialFriendScreens();
    ZVTrendsViewController::setSocialShare([](const std::shared_ptr<platform::ui::ViewController>& screen,
                                              std::shared_ptr<platform::gfx::Image> image, const std::string& text,
                                              const std::string& link) {
        ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, std::move(image), text, link);
    });
    // The table-driven Me screen, the fourth tab where the deployment asks for it.
    ZVMMeViewController::registerScreen();
    // A user's home page, opened by name from the Me screens, lists and pages;
    // the user it shows goes into the chat's display cache.
    ZVUserInfoViewController::registerScreen();
    ZVUserInfoViewController::setSaveUserInfo(
        [](const std::shared_ptr<UserModel>& user) { ZVCacheManager::shareCacheManager()->saveUserInfo(user); });
    // The launch's first screen: the tab bar, or the guide on a first start.
    ZVRootTabBarController::registerScreen();
    ZVGuideViewController::registerScreen();
    // The home tab's background-mode guide, and the map page an interface
    // description of the guide reaches.
    ZVOperateGuideViewController::registerScreen();
    ZVGuidMapAuthenticationViewController::registerScreen();
    // Screens of every layer open the web screens by class name.
    ZVRegisterWebScreens();
    // The share kit knows the app and its targets from launch on; the record
    // pages share through the share helper's picture-and-text entry.
    ZVUmengHelper::sharedInstance().initUmengInfo();
    ZVUmengHelper::sharedInstance().initSocialShareInfo();
    ZVRecordShareEntry::setSocialShare([](const std::shared_ptr<platform::ui::ViewController>& screen,
                                          std::shared_ptr<platform::gfx::Image> image, const std::string& text,
                                          const std::string& url) {
        ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, std::move(image), text, url);
    });
    // The sport calendar opens the year record by class name.
    ZVYearRecordViewController::registerScreen();
    // A finished recording, the sport calendar and the developer screen open
    // the record screen by class name.
    ZVRideRunRecordViewController::registerScreen();
    // Its "运动数据" row opens the record data page by class name.
    ZVPaceViewController::registerScreen();
    // The home, record and report screens open the red-packet popup and the
    // list of red packets not drawn by class name.
    ZVRegisterRedPacketScreens();
    ZVRegisterMedalScreens();
    ZVRegisterPurseScreens();
    ZVRegisterInviteScreens();
    // Its share panel opens the sharing screens by class name.
    ZVOutsideShareViewController::registerScreen();
    ZVFilterViewController::registerScreen();
    ZVWatermarkShareViewController::registerScreen();
    ZVGroupImageController::registerScreen();
    // Health export of finished records, the QQ-health landing and the WeChat rank.
    ZVRegisterHealthScreens();
    // The Me and home screens open the ride statistics and the weekly report
    // by class name; the report shares a page through the share helper.
    ZVUserRideInfoViewController::registerScreen();
    ZVRegisterWeekReportScreens();
    ZVHealthWeekPagerController::setSocialShare(
        [](const std::shared_ptr<platform::ui::ViewController>& screen, std::shared_ptr<platform::gfx::Image> image,
           const std::string& title, const std::string& text, const std::string& url, int shareType) {
            ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, std::move(image), title, text, url,
                                                                        shareType);
        });
    // The Me screen opens the inbox, pushes and friend screens a thread, by
    // class name; their pictures (head pictures, notices) come through the
    // shared downloader, cached in Library/Caches/images.
    ZVRegisterMessageScreens();
    platform::net::ImageDownloader::setShared(
        std::make_shared<platform::net::ImageDownloader>(std::make_shared<platform::net::UrlCache>(
            4u << 20, 50u << 20, platform::Sandbox::shared().cachesPath() + "images")));
    // Web pages share through the share helper (simplified Chinese and the
    // long picture) or the international share manager, and hear of a share
    // that went out.
    ZVWebBridgeFeatures::setSharer([](ZVWebViewController& screen, const ZVWebShareContent& content) {
        auto presenting = std::static_pointer_cast<platform::ui::ViewController>(screen.shared_from_this());
        if (content.longPicture || MSLocalizable::shared().isZhHans()) {
            ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(presenting, content.image, content.title,
                                                                        content.text, content.link);
        } else {
            ZVUserInstance::shareMgr()->socialShareInfoByScreenShot(presenting, content.image, content.title,
                                                                    content.text, content.link, 0, -1);
        }
    });
    ZVUmengHelper::setWebShareFinished([](platform::ui::ViewController& screen) {
        if (auto* web = dynamic_cast<ZVWebViewController*>(&screen)) web->gameShareFinish();
    });
}

// The messaging client: a web page's chat and the Me screens' chat entries
// open chat at once while "hx_login_status" is YES, else first run the
// messaging manager's chain that reports the read time; signing out of the
// app signs it off ("hx_login_status" NO).
void wireMessaging() {
    auto imSignIn = [](std::function<void(bool)> done) {
        ZVUserInstance::huanxinMgr()->setHuanxinFlagShouldLogin(true, std::move(done));
    };
    ZVWebBridgeFeatures::setImHooks([] { return ZVAccountManager::judgeHxLoginStatus(); }, imSignIn);
    ZVMMeViewController::setImSignIn(imSignIn);
    ZVMeViewController::setImSignIn(imSignIn);
    ZVAccountMgr::setImLogoff([] {
        const bool was = platform::im::ImClient::shared()->isLoggedIn();
        ZVUserInstance::huanxinMgr()->logout();
        return was;
    });
    // Each appearance of the root tab bar: the IM sign-in and the unread total.
    ZVRootTabBarController::setChatAppear([] { ZVTabBarChat::shared()->tabBarWillAppear(); });
}

void ZVWireApp() {
    ZVWireHubs();
    // Base screens: the push router takes a visible screen's pushes, the
    // analytics front their events.
    ZVScreenHooks::setPushServiceDelegateHook([](std::weak_ptr<ZVPushServiceDelegate> delegate) {
        ZVPushServiceHandler::sharedInstance().setPushServiceDelegate(std::move(delegate));
    });
    ZVScreenHooks::setEventHook([](const std::string& eventId) { ZVAppInstance::statisticsMgr()->event(eventId); });
    // A language switch and a QQ sign-in put a fresh root tab bar on the
    // main window; the QQ sign-in also refreshes the inbox.
    ZVLangMgr::setRootRebuild(&ZVPushServiceHandler::gotoNewTab);
    ZVAccountManager::setGotoMainView(&ZVPushServiceHandler::gotoNewTab);
    ZVAccountManager::setSyncInbox([] {
        if (ZVAppInstance::hasUserId()) ZVUserInstance::userMsgMgr()->syncUserMsg();
    });
    // The year record shares its calendar picture through the share helper.
    ZVYearRecordViewController::setShareSink(
        [](ZVYearRecordViewController& screen, std::shared_ptr<platform::gfx::Image> image, const std::string& text) {
            auto presenting = std::static_pointer_cast<platform::ui::ViewController>(screen.shared_from_this());
            ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(presenting, std::move(image), text, "");
        });
    wireMessaging();
    // The push-token and cloud-push channel uploads.
    ZVToolsServices tools;
    tools.uploadPushToken = [](int mid, const Json& userId, const std::string& token) {
        ZVUserInstance::sportMgr()->pusherIndexIosOfMid(mid, ZVDataSolver::pusherIndexIos(userId, token));
    };
    tools.reportLaunch = [](const Json& userId, int notifyType, const std::string& typeName,
                            const std::string& launchId) {
        if (auto r = ZVNetworkService::reportLaunchWithUserId(userId, notifyType, typeName, launchId, nullptr))
            r->startAsynchronous();
    };
    ZVTools::setServices(std::move(tools));
    // Nothing the app calls is left empty.
    ZVHooks::check();
}

ZVAppLaunchServices ZVAppLaunchWiring() {
    ZVAppLaunchServices s;
    s.wireApp = &ZVWireApp;
    // 30 s after launch: the heartbeat that reports and uploads the records
    // not yet on the server.
    s.startHeartbeat = [] { ZVHeartbeatTool::shareHeartbeatTool(); };
    // The launch fix's offline-map check of the current city.
    s.checkOfflineMaps = &ZVOfflineMapLaunchCheck;
    s.keepLaunchFix = [](double latitude, double longitude) {
        auto location = ZVLocationHolder::getLocation();
        location->setLatitude(latitude);
        location->setLongitude(longitude);
    };
    // The IM client starts once the first screen is up; the applications
    // it brings are recorded from then on, and a call that rings shows the
    // call screen over whatever is on top.
    s.startMessaging = [](const Json& launchOptions) {
        ZVStartImClient(launchOptions);
        ApplyViewController::startListening();
        CallSessionViewController::startListening();
    };
    // The IM server keeps the push token with the account.
    s.messagingDeviceToken = [](const std::string& token) {
        platform::im::ImClient::shared()->registerDeviceToken(token);
    };
    s.messagingTokenFailed = [](const std::string& error) {
        platform::im::ImClient::shared()->didFailToRegisterForRemoteNotifications(error);
    };
    return s;
}
